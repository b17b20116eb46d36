-- conf: debug=1,rngseed=hex:0f0e0d0c0b0a09080706050403020100000102030405060708090a0b0c0d0e0f0f0e0d0c0b0a09080706050403020100000102030405060708090a0b0c0d0e0f
-- The credential protocol: issuance, proofs with and without identifier, their failures,
-- and the single pairing product behind every pairing comparison.
local ABC = require_once('crypto_credential')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

local G1, G2 = ECP.generator(), ECP2.generator()

-- One pairing product says what two pairings compared say, infinity included.
local a, b = BIG.random(), BIG.random()
local P, Q = G1 * a, G2 * b
local cases = {
  { P * b, G2, G1 * a, Q, true },
  { P, Q, G1, G2 * (a * b), true },
  { P, Q, G1, G2 * a, false },
  { ECP.infinity(), Q, P, ECP2.infinity(), true },
  { ECP.infinity(), Q, P, G2, false },
}
for i, c in ipairs(cases) do
  local product = ECP2.pairing_eq(c[2], c[1], c[4], c[3])
  assert(product == c[5], 'pairing case ' .. i)
  assert(product == (ECP2.miller(c[2], c[1]) == ECP2.miller(c[4], c[3])), 'pairing agrees ' .. i)
end
raises('korvid.ecp2', ECP2.pairing_eq, P, Q, G1, G2)

-- Issuance by two issuers of one request, and the holder's aggregated credential.
local s = BIG.random()
local request = ABC.prepare_blind_sign(s)
assert(ABC.verify_pi_s(request))
local issuers = { ABC.issuer_keygen(), ABC.issuer_keygen() }
local keys, sigmas = {}, {}
for i, isk in ipairs(issuers) do
  keys[i] = { alpha = G2 * isk.x, beta = G2 * isk.y }
  sigmas[i] = ABC.blind_sign(isk, request)
end
local one = ABC.aggregate_creds(s, { sigmas[1] })
local m = BIG.new(sha256(s)) % ECP.order()
assert(one.s == one.h * (issuers[1].x + issuers[1].y * m), 'unblinded: h·(x + m·y)')
local both = ABC.aggregate_creds(s, sigmas)
local vk = ABC.aggregate_keys(keys)
assert(vk.alpha == keys[1].alpha + keys[2].alpha and vk.beta == keys[1].beta + keys[2].beta)

-- Two proofs of one credential share no field and both verify; the key may come in an array.
local t1, t2 = ABC.prove_cred(keys[1], one, s), ABC.prove_cred(keys[1], one, s)
assert(t1.kappa ~= t2.kappa and t1.nu ~= t2.nu and t1.pi_v.c ~= t2.pi_v.c and t1.pi_v.rr ~= t2.pi_v.rr)
assert(t1.sigma_prime.h_prime ~= t2.sigma_prime.h_prime and t1.pi_v.rm ~= t2.pi_v.rm)
assert(ABC.verify_cred(keys[1], t1) and ABC.verify_cred({ keys[1] }, t2))
assert(ABC.verify_cred(vk, ABC.prove_cred(vk, both, s)))

-- The failures, each at its own check.
raises('credential verification: invalid challenge', ABC.verify_cred, keys[2], t1)
raises('credential verification: invalid signature (miller loop)', ABC.verify_cred, vk,
  ABC.prove_cred(vk, one, s))
raises('credential verification: invalid signature (infinite sigma)', ABC.verify_cred, keys[1],
  ABC.prove_cred(keys[1], { h = ECP.infinity(), s = one.s }, s))
local tampered = ABC.prepare_blind_sign(s)
tampered.pi_s.rk = tampered.pi_s.rk + BIG.new(1)
assert(not ABC.verify_pi_s(tampered))
raises('Zero knowledge proof does not verify (Lambda.pi_s)', ABC.blind_sign, issuers[1], tampered)

-- Identifier-bound proofs: one fingerprint per holder and identifier.
local p1, z1 = ABC.prove_cred_uid(keys[1], one, s, 'petition 1')
local p2, z2 = ABC.prove_cred_uid(keys[1], one, s, 'petition 1')
local _, z3 = ABC.prove_cred_uid(keys[1], one, s, 'petition 2')
assert(z1 == z2 and z1 ~= z3 and p1.pi_v.c ~= p2.pi_v.c)
assert(ABC.verify_cred_uid(keys[1], p1, z1, 'petition 1') and ABC.verify_cred_uid({ keys[1] }, p2, z2, 'petition 1'))
raises('credential verification: invalid challenge for UID', ABC.verify_cred_uid, keys[1], p1, z1, 'petition 2')
raises('credential verification: invalid challenge for UID', ABC.verify_cred_uid, keys[1], p1, z3, 'petition 1')
raises('credential verification: invalid challenge for UID', ABC.verify_cred_uid, keys[2], p1, z1, 'petition 1')
raises('credential verification: invalid signature (miller loop) for UID', ABC.verify_cred_uid, vk,
  ABC.prove_cred_uid(vk, one, s, 'x'), ECP.hashtopoint('x') * m, 'x')
local pinf, zinf = ABC.prove_cred_uid(keys[1], { h = ECP.infinity(), s = one.s }, s, 'x')
raises('credential verification: invalid signature (infinite sigma) for UID', ABC.verify_cred_uid,
  keys[1], pinf, zinf, 'x')
