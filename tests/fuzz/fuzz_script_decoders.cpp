// Fuzz target: the native decoders and operations that scripts reach, through a fixed
// plain script. The input is split into a selector byte, two 32-bit numbers (lengths,
// positions and versions for the operations that take them) and the bytes, which reach the
// script in DATA as hex. Every operation runs under pcall: refusing hostile input is fine,
// crashing, hanging or breaking one of the round trips below is not.
#include "fuzz_common.h"

static const char SCRIPT[] = R"lua(
local sel, a, b, hx = DATA:match('^(%d+) (%-?%d+) (%-?%d+) (%x*)$')
sel, a, b = tonumber(sel), tonumber(a), tonumber(b)
local o = hx ~= '' and OCTET.from_hex(hx) or nil
local s = o and o:str() or ''
local function fault(what, detail)
  print('FAULT ' .. what .. ': ' .. tostring(detail))
end
local function try(f, ...)
  local ok, r1, r2 = pcall(f, ...)
  if ok then return r1, r2 end
  return nil
end
local half = o and math.max(1, #o // 2) or 1
local left = o and o:sub(1, half) or nil
local right = o and #o > half and o:sub(half + 1, #o) or nil
local sk = OCTET.from_hex('c3a8b4f1d2e6970a5b8c9d0e1f2a3b4c5d6e7f8091a2b3c4d5e6f708192a3b4c')
local pk = ECDH.pubgen(sk)

local decoders = {
  -- text decoders of OCTET
  function()
    local r = try(OCTET.from_base64, s)
    if r then try(r.base64, r) end
  end,
  function()
    local r = try(OCTET.from_url64, s)
    if r and #r > 0 and OCTET.from_url64(r:url64()) ~= r then fault('url64', s) end
  end,
  function()
    local r = try(OCTET.from_base45, s)
    if r and #r > 0 and r:base45() ~= s then fault('base45 re-encoding', s) end
  end,
  function()
    local r = try(OCTET.from_base58, s)
    if r and #r > 0 and r:base58() ~= s then fault('base58 re-encoding', s) end
  end,
  function()
    local r = try(OCTET.from_hex, s)
    if r and r:hex() ~= s:lower() then fault('hex re-encoding', s) end
  end,
  function()
    local r = try(OCTET.from_bin, s)
    if r and #r > 0 then try(r.bin, r) end
  end,
  function()
    local r = try(OCTET.from_mnemonic, s)
    if r and #r > 0 and r:mnemonic() ~= s then fault('mnemonic re-encoding', s) end
  end,
  function()
    local r, v = try(OCTET.from_segwit, s)
    if r then try(OCTET.to_segwit, r, v, 'bc') end
  end,
  function() try(OCTET.from_rawlen, s, a) end,
  function() try(OCTET.from_number, a) try(OCTET.from_number, b) end,
  -- OCTET operations with hostile lengths and positions
  function()
    if not o then return end
    try(o.sub, o, a, b) try(o.chop, o, a) try(o.pad, o, a) try(o.fill, o, a, right or 'x')
    try(OCTET.zero, a) try(o.reverse, o) try(o.entropy, o) try(o.bytefreq, o)
    try(o.array, o) try(o.bin, o) try(o.base45, o) try(o.base58, o) try(o.url64, o)
    try(o.segwit, o, a, 'bc') try(o.mnemonic, o)
    if right then
      try(OCTET.xor, left, right) try(left.hamming, left, right)
      try(left.popcount_hamming, left, right) try(OCTET.concat, left, right)
    end
  end,
  -- BIG from bytes and from decimal text, arithmetic with a hostile modulus
  function()
    local x = try(BIG.new, left)
    if not x then return end
    if BIG.new(x:octet()) ~= x then fault('BIG octet round trip', hx) end
    if BIG.from_decimal(x:decimal()) ~= x then fault('BIG decimal round trip', hx) end
    local m = right and try(BIG.new, right)
    if not m then return end
    local q, r = try(BIG.div, x, m), try(BIG.mod, x, m)
    -- a * b is taken mod r, so the quotient cannot be checked by multiplying back.
    if r and not (r < m) then fault('BIG remainder not below the modulus', hx) end
    if q and q > x then fault('BIG quotient above the dividend', hx) end
    try(BIG.modmul, x, x, m) try(BIG.modsqr, x, m) try(BIG.modneg, x, m) try(BIG.modsub, x, m, m)
    try(BIG.modinv, x, m) try(BIG.moddiv, x, m, m) try(BIG.jacobi, x, m)
    try(x.modpower, x, x, m) try(BIG.modrand, m) try(BIG.new, 'x', m)
    local d = try(BIG.mul, x, m)
    if d then try(BIG.mod, d, m) try(BIG.monty, d) try(BIG.div, d, m) end
    try(x.fixed, x, a) try(x.int, x) try(BIG.bits, x) try(BIG.parity, x)
  end,
  function()
    local x = try(BIG.from_decimal, s)
    if x and BIG.from_decimal(x:decimal()) ~= x then fault('BIG decimal text', s) end
  end,
  -- curve points and pairing values from bytes
  function()
    local p = try(ECP.new, o)
    if not p then return end
    if ECP.new(p:octet()) ~= p then fault('ECP octet round trip', hx) end
    if p + p ~= p:double() then fault('ECP double', hx) end
    if p * BIG.new(3) ~= p + p + p then fault('ECP mul', hx) end
    try(ECP.validate, o) try(p.affine, p) try(p.x, p) try(p.y, p)
  end,
  function()
    local p = try(ECP2.new, o)
    if not p then return end
    if ECP2.new(p:octet()) ~= p then fault('ECP2 octet round trip', hx) end
    if p * BIG.new(2) ~= p + p then fault('ECP2 mul', hx) end
    try(ECP2.pair, p, ECP.generator())
  end,
  function()
    -- The class is registered with the first pairing value.
    local FP12 = fp12 or (ECP2.miller(ECP2.generator(), ECP.generator()) and fp12)
    local f = try(FP12.new, o)
    if not f then return end
    if FP12.new(f:octet()) ~= f then fault('FP12 octet round trip', hx) end
    if f * f ~= f:sqr() then fault('FP12 square', hx) end
    local i = try(f.inv, f)
    if i and f * i ~= i * f then fault('FP12 inverse', hx) end
    try(f.pow, f, BIG.new(a >= 0 and a or -a))
  end,
  -- SECP256K1 public keys, signatures and sessions
  function()
    if not ECDH.checkpub(o) then return end
    try(ECDH.public_xy, o) try(ECDH.add, o, pk) try(ECDH.add, o, o)
    local k1 = try(ECDH.session, sk, o)
    local k2 = try(ECDH.session, o, sk)
    if k1 ~= k2 then fault('ECDH session symmetry', hx) end
    try(ECDH.verify, o, 'message', {r = left, s = right})
  end,
  function()
    local sig = {r = left, s = right}
    try(ECDH.verify, pk, 'message', sig)
    try(ECDH.verify_hashed, pk, o, sig, o and #o or 0)
    try(ECDH.sign, left, 'message', right)
    try(ECDH.sign_hashed, sk, o, o and #o or 0, right)
  end,
  -- AES-GCM and counter mode with hostile keys, IVs and lengths
  function()
    if not o then return end
    local n = #o
    local kl = ({16, 24, 32})[(a % 3) + 1]
    local key, iv = o:sub(1, math.min(n, kl)), o:sub(1, math.min(n, 12 + (b % 8)))
    local c, tag = try(AES.gcm_encrypt, key, o, iv, right)
    if c then
      local p, tag2 = AES.gcm_decrypt(key, c, iv, right)
      if p ~= o or tag2 ~= tag then fault('AES-GCM round trip', hx) end
    end
    try(AES.gcm_decrypt, key, o, iv, left)
    local x = try(AES.ctr, key, o, iv)
    if x and AES.ctr(key, x, iv) ~= o then fault('AES-CTR round trip', hx) end
    try(ECDH.aead_decrypt, o, o, o, o)
  end,
}

-- Errors are refusals; only the FAULT lines above are faults.
local ok, err = pcall(decoders[sel % #decoders + 1])
if not ok then print('refused: ' .. tostring(err)) end
)lua";

static int32_t number_at(const uint8_t *p) {
  uint32_t v = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  return static_cast<int32_t>(v);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 9) return 0;
  std::string args = std::to_string(data[0]) + " " + std::to_string(number_at(data + 1)) + " " +
                     std::to_string(number_at(data + 5)) + " " + fuzz::hex(data + 9, size - 9);
  fuzz::result r = fuzz::run_fixed(SCRIPT, args);
  fuzz::check_output(r, "fuzz_script_decoders");
  if (r.status != 0) fuzz::fault("the fixed script failed", args + "\n" + r.out);
  return 0;
}
