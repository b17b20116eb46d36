/* A program built against an installed (or embedded) Korvid: one call, its output and the
 * library's version. */
#include <stdio.h>
#include <string.h>

#include <korvid.h>

int main(void) {
  char out[256] = "", log[4096] = "";
  int rc = korscript_exec_tobuf("Given nothing\nThen print the string 'installed'\n", "debug=0",
                                NULL, NULL, out, sizeof out, log, sizeof log);
  printf("korvid %s: %s", korvid_version(), out);
  if (rc != 0 || strcmp(out, "{\"output\":[\"installed\"]}\n") != 0) {
    fprintf(stderr, "rc %d, log:\n%s", rc, log);
    return 1;
  }
  return 0;
}
