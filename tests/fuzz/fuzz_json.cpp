// Fuzz target: the JSON decoder as contracts use it (JSON.decode of DATA: documents cut by
// jsontok, each decoded and merged). A decoded document must encode, decode again, and
// encode to the same text the second time.
#include "fuzz_common.h"

static const char SCRIPT[] = R"lua(
local ok, doc = pcall(JSON.decode, DATA)
if not ok then return end
local ok1, a = pcall(JSON.encode, doc)
-- A null element leaves a hole, and a table with holes is refused; a numeral beyond single
-- precision reads as infinity, which has no JSON form and is refused: both are documented
-- refusals, not faults.
if not ok1 and tostring(a):find('sparse array', 1, true) then return end
if not ok1 and tostring(a):find('unexpected number value', 1, true) then return end
if not ok1 then print('FAULT encoding a decoded document: ' .. tostring(a)) return end
local ok2, doc2 = pcall(JSON.decode, a)
if not ok2 then print('FAULT decoding an encoded document: ' .. tostring(doc2) .. ' in ' .. a) return end
local b = JSON.encode(doc2)
if a ~= b then print('FAULT encoding not stable: ' .. a .. ' then ' .. b) end
)lua";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string doc = fuzz::text(data, size);
  if (doc.empty()) return 0;
  fuzz::result r = fuzz::run_fixed(SCRIPT, doc);
  fuzz::check_output(r, "fuzz_json");
  if (r.status != 0) fuzz::fault("the fixed script failed", doc);
  return 0;
}
