// korvid: runs a contract or a plain script through the library.
//
//   korvid [-z | -l] [-c CONF] [-k KEYS_FILE] [-a DATA_FILE] SCRIPT_FILE|-
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <korvid.h>

static void usage(FILE *to) {
  std::fputs("usage: korvid [-z | -l] [-c CONF] [-k KEYS_FILE] [-a DATA_FILE] SCRIPT_FILE|-\n"
             "  -z  run the script as a Korscript contract\n"
             "  -l  run the script as a plain script\n"
             "      (without either: a name ending in .kor is a contract)\n"
             "  -c  configuration string, e.g. debug=3,rngseed=hex:<128 hex digits>\n"
             "  -k  file holding the KEYS document\n"
             "  -a  file holding the DATA document\n"
             "  -   as a file name reads standard input (for one of them at most)\n"
             "  -h  this help\n",
             to);
}

static std::optional<std::string> read_all(const char *path) {
  FILE *f = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
  if (!f) return std::nullopt;
  std::string text;
  char chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  bool failed = std::ferror(f);
  if (f != stdin) std::fclose(f);
  if (failed) return std::nullopt;
  return text;
}

int main(int argc, char **argv) {
  enum { guess, contract, plain } kind = guess;
  const char *conf = nullptr, *keys_path = nullptr, *data_path = nullptr, *script_path = nullptr;
  for (int i = 1; i < argc; i++) {
    const char *arg = argv[i];
    auto value = [&](const char *opt) -> const char * {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "korvid: option %s needs a value\n", opt);
        return nullptr;
      }
      return argv[++i];
    };
    if (!std::strcmp(arg, "-h")) {
      usage(stdout);
      return 0;
    } else if (!std::strcmp(arg, "-z")) {
      kind = contract;
    } else if (!std::strcmp(arg, "-l")) {
      kind = plain;
    } else if (!std::strcmp(arg, "-c")) {
      if (!(conf = value(arg))) return 1;
    } else if (!std::strcmp(arg, "-k")) {
      if (!(keys_path = value(arg))) return 1;
    } else if (!std::strcmp(arg, "-a")) {
      if (!(data_path = value(arg))) return 1;
    } else if (arg[0] == '-' && arg[1]) {
      std::fprintf(stderr, "korvid: unknown option %s\n", arg);
      usage(stderr);
      return 1;
    } else if (script_path) {
      std::fprintf(stderr, "korvid: more than one script given: %s\n", arg);
      return 1;
    } else {
      script_path = arg;
    }
  }
  if (!script_path) {
    usage(stderr);
    return 1;
  }
  int from_stdin = 0;
  for (const char *p : {script_path, keys_path, data_path}) from_stdin += p && !std::strcmp(p, "-");
  if (from_stdin > 1) {
    std::fputs("korvid: standard input can feed one file only\n", stderr);
    return 1;
  }

  std::optional<std::string> script = read_all(script_path), keys, data;
  if (!script) {
    std::fprintf(stderr, "korvid: cannot read script %s: %s\n", script_path, std::strerror(errno));
    return 1;
  }
  if (keys_path && !(keys = read_all(keys_path))) {
    std::fprintf(stderr, "korvid: cannot read keys %s: %s\n", keys_path, std::strerror(errno));
    return 1;
  }
  if (data_path && !(data = read_all(data_path))) {
    std::fprintf(stderr, "korvid: cannot read data %s: %s\n", data_path, std::strerror(errno));
    return 1;
  }
  if (kind == guess) {
    size_t n = std::strlen(script_path);
    kind = n > 4 && !std::strcmp(script_path + n - 4, ".kor") ? contract : plain;
  }
  const char *k = keys ? keys->c_str() : nullptr;
  const char *d = data ? data->c_str() : nullptr;
  int rc = kind == contract ? korscript_exec(script->c_str(), conf, k, d)
                            : korvid_exec(script->c_str(), conf, k, d);
  std::fflush(stdout);
  return rc == 0 ? 0 : 1;
}
