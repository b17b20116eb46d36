// Fuzz target: the CBOR and MessagePack decoders on any bytes (the first byte picks the
// codec: CBOR, MessagePack, MessagePack with native values), passed in DATA as hex. A decoded value
// must encode, and its encoding must decode and encode again to the same bytes.
#include "fuzz_common.h"

static const char SCRIPT[] = R"lua(
local which, hx = DATA:match('^(%d) (%x*)$')
which = tonumber(which)
-- The plain CBOR codec, the plain MessagePack codec, and MessagePack with native values.
-- The native-value codec is built once per context: require runs a module anew each time.
if which == 2 then NATIVE_MPACK = NATIVE_MPACK or require('korvid_msgpack') end
local codec = ({CBOR, MPACK, NATIVE_MPACK})[which + 1]
local name = ({'CBOR', 'MessagePack', 'MessagePack with native values'})[which + 1]
local function hex(x) return #x > 0 and OCTET.from_rawlen(x, #x):hex() or '' end
local s = hx ~= '' and OCTET.from_hex(hx):str() or ''
local ok, v = pcall(codec.raw_decode or codec.decode, s)
if not ok then return end
local encode = codec.raw_encode or codec.encode
local ok1, a = pcall(encode, v)
if not ok1 then return end -- some decoded values have no encoding (nil, holes)
local ok2, v2 = pcall(codec.raw_decode or codec.decode, a)
if not ok2 then print('FAULT ' .. name .. ' decoding its own encoding: ' .. tostring(v2)) return end
local ok3, b = pcall(encode, v2)
if not ok3 then print('FAULT ' .. name .. ' encoding a decoded encoding: ' .. tostring(b)) return end
if a ~= b then
  print('FAULT ' .. name .. ' encoding not stable: ' .. hex(a) .. ' then ' .. hex(b))
end
)lua";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  std::string args = std::to_string(data[0] % 3) + " " + fuzz::hex(data + 1, size - 1);
  fuzz::result r = fuzz::run_fixed(SCRIPT, args);
  fuzz::check_output(r, "fuzz_cbor");
  if (r.status != 0) fuzz::fault("the fixed script failed", args + "\n" + r.out);
  return 0;
}
