/* A C host with globals of its own named like the engine's internal ones: a call must
 * neither write to them nor read them (the library exports only its API), and the header
 * and the library agree on the version. */
#include <stdio.h>
#include <string.h>

#include <korvid.h>

double Z = 2.5;
char hexes[17] = "host's own table";
const char *lualibs = "host's own list";

int main(void) {
  char out[256] = "", log[4096] = "";
  int failures = 0;
  int rc = korvid_exec_tobuf("print(OCTET.from_hex('00ff'):hex())", "debug=0", NULL, NULL, out,
                             sizeof out, log, sizeof log);
  if (rc != 0 || strcmp(out, "00ff\n") != 0) {
    fprintf(stderr, "call failed: rc %d, output '%s', log '%s'\n", rc, out, log);
    failures++;
  }
  if (Z != 2.5 || strcmp(hexes, "host's own table") != 0 ||
      strcmp(lualibs, "host's own list") != 0) {
    fprintf(stderr, "the call changed the host's globals: Z = %g\n", Z);
    failures++;
  }
  if (strcmp(korvid_version(), KORVID_VERSION_STRING) != 0) {
    fprintf(stderr, "library %s, header %s\n", korvid_version(), KORVID_VERSION_STRING);
    failures++;
  }
  return failures ? 1 : 0;
}
