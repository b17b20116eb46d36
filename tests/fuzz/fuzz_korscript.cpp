// Fuzz target: the contract text itself (parser state machine, rules, scenarios, statement
// lookup and the handlers it reaches), against a fixed DATA document that holds objects of
// every input encoding and collection. Seeds are contracts of the contract tests;
// fuzz_korscript.dict holds the language's words.
#include "fuzz_common.h"

static const char DATA[] =
    R"({"b64": "aGVsbG8=", "hex": "68656c6c6f", "u64": "aGVsbG8", "b58": "Cn8eVZg",)"
    R"( "bin": "01101000", "str": "hello", "num": 42, "neg": -7, "f": 1.5,)"
    R"( "mn": "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",)"
    R"( "list": ["a", "b", "c"], "nums": [1, 2, 3], "dict": {"a": {"n": 1}, "b": {"n": 2}},)"
    R"( "public_key": "BJmXpJfZZPwaYohbBaURZqZakN8ASSyNfPYdasz1SAO+IpiF1QfArYU/nwACVk2CG+cc7YIDi3ifrQxx4ooCJXU=",)"
    R"( "Alice": {"public_key": "BJmXpJfZZPwaYohbBaURZqZakN8ASSyNfPYdasz1SAO+IpiF1QfArYU/nwACVk2CG+cc7YIDi3ifrQxx4ooCJXU="}})";
static const char KEYS[] = R"({"keys": {"ecdh": "gbY32PzSxtpjWeaWMROhFw3nleS3JbhNHgtM/Z7FjOk="}})";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string contract = fuzz::text(data, size);
  if (contract.empty()) return 0;
  fuzz::call(true, contract.c_str(), DATA, KEYS);
  return 0;
}
