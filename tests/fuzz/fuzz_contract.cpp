// Fuzz target: the DATA and KEYS documents of a fixed set of contracts, taken from the
// contract tests (their own documents are the seeds). The first byte picks the contract
// and which document the rest of the input replaces; the other document is the test's.
#include <fstream>
#include <sstream>
#include <vector>

#include "fuzz_common.h"

namespace {

// Contracts that import every kind of input: encodings, schemas, collections, numbers,
// keys, ECDH objects, CBOR documents.
const char *const CONTRACTS[] = {
    "given/encodings",
    "given/collections",
    "given/keys_first",
    "dictionary/filter",
    "dictionary/collections",
    "verify/emails",
    "verify/comparisons",
    "when/arithmetic",
    "when/objects",
    "when/cbor",
    "hash/digests",
    "array/containers",
    "array/statistics",
    "ecdh/decrypt_from_alice",
    "ecdh/verify",
    "ecdh/sign_and_verify_object",
    "data/cbor_input",
    "random/randomize_dictionary",
};
constexpr size_t COUNT = sizeof CONTRACTS / sizeof CONTRACTS[0];

struct contract {
  std::string text, data, keys;
};
std::vector<contract> loaded;

std::string slurp(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  const std::string dir = KORVID_SOURCE_DIR "/tests/contracts/";
  for (const char *name : CONTRACTS) {
    contract c{slurp(dir + name + ".kor"), slurp(dir + name + ".data.json"),
               slurp(dir + name + ".keys.json")};
    if (c.text.empty()) fuzz::fault("contract not found", dir + name);
    loaded.push_back(c);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  const contract &c = loaded[data[0] % COUNT];
  bool keys = (data[0] / COUNT) % 2 == 1;
  std::string doc = fuzz::text(data + 1, size - 1);
  fuzz::call(true, c.text.c_str(), keys ? c.data : doc, keys ? doc : c.keys);
  return 0;
}
