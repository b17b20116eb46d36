-- The byte-level claims of docs/interoperability.md, so that the page cannot drift from
-- what the engine does.
local msg = O.from_string('interoperability')
local kp = ECDH.keygen()

-- Message ECDSA: the digest is the first 32 bytes of SHA-512; with the same nonce the
-- message signature is the digest signature.
local k = O.random(32)
local a = ECDH.sign(kp.private, msg, k)
local b = ECDH.sign_hashed(kp.private, sha512(msg):sub(1, 32), 32, k)
assert(a.r == b.r and a.s == b.s, 'sign is not ECDSA over the first half of SHA-512')
assert(#a.r == 32 and #a.s == 32, 'signature parts are not 32 bytes')

-- Diffie-Hellman: SHA-256 of x followed by 00 00 00 01.
local other = ECDH.keygen()
local key, x = ECDH.session(kp.private, other.public)
assert(key == sha256(x .. O.from_hex('00000001')), 'session key is not KDF2-SHA-256 of x')

-- BLS12-381 forms.
local G1, G2 = ECP.generator(), ECP2.generator()
local g1 = G1:octet()
assert(#g1 == 49 and (g1:sub(1, 1):hex() == '02' or g1:sub(1, 1):hex() == '03'), 'G1 form')
assert(BIG.new(g1:sub(2, 49)) == G1:x(), 'G1 form does not carry x')
assert(#G2:octet() == 192, 'G2 form')
assert(ECP.infinity():octet():hex() == '7f7f' and ECP2.infinity():octet():hex() == '7f7f',
  'infinity form')
assert(#ECP2.pair(G2, G1):octet() == 576, 'FP12 form')
assert(ECP.mapit(O.zero(64)) == G1, '64 zero bytes do not map to the generator')
assert(ECP.hashtopoint(msg) == ECP.mapit(sha512(msg)), 'hashtopoint is not mapit of SHA-512')
assert(ECP2.hashtopoint(msg) == ECP2.mapit(sha512(msg)), 'G2 hashtopoint')

-- Tables: the text of keys and plain values, then a zero byte and the native bytes.
local t = { b = { c = 'x' }, a = 1, p = O.from_hex('abcd') }
local want = O.from_string('Ka1cxp') .. O.from_hex('00abcd')
assert(KOR.serialize(t) == want, 'table serialisation: ' .. KOR.serialize(t):hex())
