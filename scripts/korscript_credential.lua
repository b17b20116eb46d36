-- The credential scenario: holders request credentials, issuers sign them blindly, holders
-- aggregate them and prove possession to verifiers who know only the issuers' public keys.
-- The holder's secret is the key ring's "credential", the issuer's the ring's "issuer".
-- What its checks prove, assume and leave unprotected: docs/security.md.

local ABC = require_once('crypto_credential')
local F = require_once('korscript_fields')

local G2 = ECP2.generator()
local ORDER = ECP.order()

-- Schemas ----------------------------------------------------------------------------------

-- The records the schemas import and the statements read (korscript_fields), in the order
-- their members are read.
local ISSUER_PUBLIC_KEY = KOR.record_shape('issuer_public_key', {
  { 'alpha', 'ecp2' }, { 'beta', 'ecp2' },
})
local CREDENTIAL_REQUEST = KOR.record_shape('credential_request', {
  { 'sign', { { 'a', 'ecp' }, { 'b', 'ecp' } } },
  { 'pi_s', { { 'rr', 'big' }, { 'rm', 'big' }, { 'rk', 'big' }, { 'commit', 'big' } } },
  { 'commit', 'ecp' },
  { 'public', 'ecp' },
})
local CREDENTIAL_SIGNATURE = KOR.record_shape('credential_signature', {
  { 'h', 'finite_ecp' }, { 'b_tilde', 'ecp' }, { 'a_tilde', 'ecp' },
})
local CREDENTIALS = KOR.record_shape('credentials', { { 'h', 'ecp' }, { 's', 'ecp' } })
local CREDENTIAL_PROOF = KOR.record_shape('credential_proof', {
  { 'nu', 'ecp' },
  { 'kappa', 'ecp2' },
  { 'pi_v', { { 'c', 'big' }, { 'rm', 'big' }, { 'rr', 'big' } } },
  { 'sigma_prime', { { 'h_prime', 'ecp' }, { 's_prime', 'ecp' } } },
})

-- A request is imported only with a proof that holds: an issuer answering a request of the
-- older form would give its key away.
local read_credential_request = F.import(CREDENTIAL_REQUEST)
local function import_credential_request(obj)
  local req = read_credential_request(obj)
  if ABC.verify_pi_s(req) then return req end
  if ABC.is_old_form_request(req) then
    KOR.assert(false, ABC.OLD_FORM_REQUEST)
  else
    KOR.assert(false, 'Error in credential request: proof is invalid (verify_pi_s)')
  end
  return req
end

SchemaDoc('issuer_public_key', "The public key of a credential issuer: a dictionary of `alpha`"
  .. " and `beta`, points of G2." .. F.ENCODINGS)
SchemaDoc('credential_request', "A holder's request for a credential: `sign`, a dictionary of the"
  .. " ElGamal pair `a` and `b` (points of G1); `pi_s`, the proof of knowledge, a dictionary of the"
  .. " scalars `rr`, `rm`, `rk` and `commit`; `commit` and `public`, points of G1. The proof must"
  .. " verify, and a request of the older form is refused." .. F.ENCODINGS)
SchemaDoc('credential_signature', "The issuer's blind signature of a request: `h` (a point of G1"
  .. " other than infinity), `a_tilde` and `b_tilde` (points of G1)." .. F.ENCODINGS)
SchemaDoc('credentials', "The holder's credential, unblinded from the signature: a dictionary"
  .. " of `h` and `s`, points of G1." .. F.ENCODINGS)
SchemaDoc('credential_proof', "A zero-knowledge proof of a credential: `nu` (G1), `kappa` (G2),"
  .. " `pi_v`, a dictionary of the scalars `c`, `rm` and `rr`, and `sigma_prime`, a dictionary of"
  .. " `h_prime` and `s_prime` (G1)." .. F.ENCODINGS)
KOR.add_schema({
  issuer_public_key = F.import(ISSUER_PUBLIC_KEY),
  credential_request = import_credential_request,
  credential_signature = F.import(CREDENTIAL_SIGNATURE),
  credentials = F.import(CREDENTIALS),
  credential_proof = F.import(CREDENTIAL_PROOF),
})

-- Issuer keys ------------------------------------------------------------------------------

-- One issuer public key from the object of that name: a key {alpha, beta} as it is, or
-- keys by issuer name (as "Given I have a 'issuer public key' from 'Issuer'" stores them)
-- summed into one, against which a proof needs a credential of every issuer. Shared by the
-- petition and reflow scenarios.
local function have_issuer_public_key(object)
  local keys, name = have(object), uscore(object)
  if luatype(keys) ~= 'table' or KOR.has_shape(keys, ISSUER_PUBLIC_KEY) then
    return KOR.check_record(keys, ISSUER_PUBLIC_KEY, name)
  end
  local list = {}
  for _, issuer in ipairs(KOR.sorted_keys(keys)) do
    local entry = name .. '.' .. tostring(issuer)
    list[#list + 1] = KOR.check_record(keys[issuer], ISSUER_PUBLIC_KEY, entry)
  end
  if #list == 0 then error('No issuer public key in: ' .. name, 2) end
  return ABC.aggregate_keys(list)
end

-- The credential signatures to unblind: one, or several by issuer name (in name order),
-- all on the same request.
local function credential_signatures(sig)
  local name = 'credential_signature'
  if luatype(sig) ~= 'table' or KOR.has_shape(sig, CREDENTIAL_SIGNATURE) then
    return { KOR.check_record(sig, CREDENTIAL_SIGNATURE, name) }
  end
  local list = {}
  for _, issuer in ipairs(KOR.sorted_keys(sig)) do
    local s = KOR.check_record(sig[issuer], CREDENTIAL_SIGNATURE, name .. '.' .. tostring(issuer))
    if #list > 0 and s.h ~= list[1].h then
      error('Credential signatures are not on the same request: ' .. tostring(issuer), 2)
    end
    list[#list + 1] = s
  end
  if #list == 0 then error('No credential signature in: ' .. name, 2) end
  return list
end

-- Keys -------------------------------------------------------------------------------------

Doc("Creates a random credential secret (a BIG modulo the group order) in the key ring.",
  "When I create the credential key", "keys.credential")
When('create the credential key', function()
  initkeys('credential')
  ACK.keys.credential = INT.random()
end)

-- The named object, as bytes or a number, becomes the holder's secret modulo r.
Doc("Puts the object (bytes or number) modulo the group order in the key ring as the credential "
  .. "secret; zero is refused.",
  "When I create the credential key with secret key 'seed'", "keys.credential")
When("create the credential key with secret key ''", function(sec)
  local obj = have(sec)
  initkeys('credential')
  local s = INT.new(obj) % ORDER
  KOR.assert(s ~= INT.new(0), 'Credential secret key is zero modulo the group order: ' .. sec)
  ACK.keys.credential = s
end)

Doc("Creates a random issuer secret key (x, y) in the key ring.",
  "When I create the issuer key", "keys.issuer")
When('create the issuer key', function()
  initkeys('issuer')
  ACK.keys.issuer = ABC.issuer_keygen()
end)

local function public_of(isk)
  return { alpha = G2 * isk.x, beta = G2 * isk.y }
end

Doc("Computes the issuer public key (alpha, beta on G2) of the issuer key.",
  "When I create the issuer public key", "issuer_public_key")
When('create the issuer public key', function()
  local isk = havekey('issuer')
  create('issuer public key', public_of(isk))
end)

-- Issuance ---------------------------------------------------------------------------------

Doc("Creates the blind signature request of the credential secret, with its proof of knowledge.",
  "When I create the credential request", "credential_request")
When('create the credential request', function()
  local s = havekey('credential')
  create('credential request', ABC.prepare_blind_sign(s))
end)

Doc("Signs a credential request with the issuer key, checking its proof first.",
  "When I create the credential signature", "credential_signature, verifier")
When('create the credential signature', function()
  local request = have('credential request')
  local isk = havekey('issuer')
  empty('credential signature')
  empty('verifier')
  create('credential signature', ABC.blind_sign(isk, request))
  create('verifier', public_of(isk))
end)

Doc("Unblinds the credential signatures into the holder's credential.",
  "When I create the credentials", "credentials")
When('create the credentials', function()
  local sig = have('credential signature')
  local s = havekey('credential')
  empty('credentials')
  create('credentials', ABC.aggregate_creds(s, credential_signatures(sig)))
end)

Doc("Sums the issuer public keys into the verifiers of the credentials.",
  "When I aggregate the issuer public keys", "verifiers")
When('aggregate the issuer public keys', function()
  create('verifiers', have_issuer_public_key('issuer public key'))
end)

-- Proofs -----------------------------------------------------------------------------------

Doc("Creates a zero-knowledge proof of possession of the credentials for the verifiers.",
  "When I create the credential proof", "credential_proof")
When('create the credential proof', function()
  local vk = have_issuer_public_key('verifiers')
  local sigma = have('credentials')
  local s = havekey('credential')
  create('credential proof', ABC.prove_cred(vk, sigma, s))
end)

-- Failures raise: they abort the run even inside an If block.
Doc("Checks the credential proof against the verifiers; a false proof fails even inside an If "
  .. "block.",
  "When I verify the credential proof")
IfWhen('verify the credential proof', function()
  local proof = have('credential proof')
  local vk = have_issuer_public_key('verifiers')
  ABC.verify_cred(vk, proof)
end)

-- What the petition and reflow scenarios share (load_scenario returns it): the records of the
-- proofs and keys inside their own objects, and the issuer key of what a contract holds.
return {
  CREDENTIAL_PROOF = CREDENTIAL_PROOF,
  ISSUER_PUBLIC_KEY = ISSUER_PUBLIC_KEY,
  have_issuer_public_key = have_issuer_public_key,
}
