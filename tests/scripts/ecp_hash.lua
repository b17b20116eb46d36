-- Hashing to G1: the 64-byte map, hashtopoint over SHA-512, random points, and the SALT
-- point and Fiat-Shamir challenge that the bootstrap builds on them.
local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

local G, r = ECP.generator(), ECP.order()

-- 64 zero bytes map to the generator; only the first 48 bytes count.
assert(ECP.mapit(O.zero(64)) == G)
local w = O.from_hex('0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f20'
  .. '2122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f40')
assert(ECP.mapit(w):octet():hex() == '0205b4dc6b6719adc7ba9c809016ecbcddc33e2a3401213425c7'
  .. '32a068806a3dca5042e672ce9a83e7b111075486362da3')
assert(ECP.mapit(w:sub(1, 48) .. O.from_hex(string.rep('ff', 16))) == ECP.mapit(w))
-- Any other length is not a digest.
for _, n in ipairs({32, 48, 63, 65}) do
  raises('Invalid argument to ECP.mapit(), not an hash', ECP.mapit, O.zero(n))
end
raises('Invalid argument to ECP.mapit(), not an hash', ECP.mapit, O.new())
raises('Invalid argument to ECP.mapit(), not an hash', ECP.mapit, 'abc')

-- hashtopoint: the map of the SHA-512 digest of any bytes; deterministic, in G1.
local h = ECP.hashtopoint('abc')
assert(h == ECP.mapit(sha512('abc')) and h == ECP.hashtopoint(O.from_string('abc')))
assert(h:octet():hex() == '03045c4f08aba4135aaeee9491364f61613d3d03e81a62c398a0'
  .. '79addef90336edd8b9566c4947fb1c7a3e76ce87d924b6')
assert((h * r):isinf() and h ~= ECP.hashtopoint('abd'))
assert(ECP.hashtopoint(G) == ECP.mapit(sha512(G:octet())))

-- Random points: from the context generator, in G1, different each time.
local p, q = ECP.random(), ECP.random()
assert(type(p) == 'korvid.ecp' and p ~= q and (p * r):isinf() and (q * r):isinf())

-- The bootstrap's constants.
assert(type(SALT) == 'korvid.ecp' and not SALT:isinf() and (SALT * r):isinf())
assert(SALT == ECP.hashtopoint(O.from_string(PROVENANCE .. LICENSE)))
local list = {x = BIG.new(5), p = G, q = {ECP2.generator(), 'text'}}
local c = ZKP_challenge(list)
assert(type(c) == 'korvid.big' and c < r and c == ZKP_challenge(list))
local expect = sha256(G:octet() .. ECP2.generator():octet() .. SALT:octet()
  .. serialize(list).octets .. O.from_string(serialize(list).strings))
assert(c == BIG.new(expect) % r)
list.x = BIG.new(6)
assert(c ~= ZKP_challenge(list))
print('ok')
