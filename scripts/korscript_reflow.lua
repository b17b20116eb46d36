-- The reflow scenario: multisignatures on BLS12-381 over the identity of a document. The
-- participants' public keys are summed, a seal is opened over the identity, every
-- participant adds a signature with a credential proof bound to the same identity, and one
-- pairing equation shows that the seal carries all their signatures. The material passport
-- seals an object with the chain of fingerprints of the agents that handled it.
--
-- A seal's verifier is the participants' summed key itself, and a checking run compares it
-- with the key it sums from the participants' keys: a seal checked only against what it
-- holds proves nothing, since anyone can make SM = I·log(verifier) for a verifier of their
-- choice. The summed keys carry no proof of possession: whoever chooses its key after
-- seeing the others' can cancel them, so the participants' keys must be known to be theirs.
-- What each check proves and assumes: docs/security.md.

local CREDENTIAL = load_scenario('korscript_credential')
local ABC = require_once('crypto_credential')
local G2 = ECP2.generator()
local F = require_once('korscript_fields')

-- The identity of an object: the point of its serialisation (tables) or of its bytes.
local function uid(o)
  if luatype(o) == 'table' then return ECP.hashtopoint(KOR.serialize(o)) end
  return ECP.hashtopoint(o)
end

-- Schemas ----------------------------------------------------------------------------------

-- The records the schemas import and the statements read (korscript_fields), in the order
-- their members are read.
local SEAL = {
  { 'identity', 'finite_ecp' },
  { 'SM', 'ecp' },
  { 'verifier', 'finite_ecp2' },
  { 'fingerprints', 'ecp_array', optional = true },
}
local REFLOW_SEAL = KOR.record_shape('reflow_seal', SEAL)
local REFLOW_SIGNATURE = KOR.record_shape('reflow_signature', {
  { 'identity', 'finite_ecp' },
  { 'signature', 'finite_ecp' },
  { 'zeta', 'ecp' },
  { 'proof', CREDENTIAL.CREDENTIAL_PROOF },
})
local MATERIAL_PASSPORT = KOR.record_shape('material_passport', {
  { 'seal', SEAL }, { 'proof', CREDENTIAL.CREDENTIAL_PROOF }, { 'zeta', 'ecp' },
})

SchemaDoc('reflow_public_key', "A participant's public key of the reflow scenario: a point of G2"
  .. " other than infinity." .. F.ENCODINGS)
SchemaDoc('reflow_seal', "A seal over a document's identity: `identity` (G1, not infinity), `SM`"
  .. " (G1, the summed signatures), `verifier` (G2, not infinity, the summed public keys) and"
  .. " `fingerprints`, the array of the signers' fingerprints (G1)." .. F.ENCODINGS)
SchemaDoc('reflow_signature', "A participant's signature of a seal: `identity` and `signature`"
  .. " (G1, not infinity), `zeta` (G1, the fingerprint) and `proof`, a `credential_proof` of the"
  .. " participant's credential." .. F.ENCODINGS)
SchemaDoc('reflow_identity', "The identity of a document: a point of G1 other than infinity."
  .. F.ENCODINGS)
SchemaDoc('material_passport', "A sealed document's passport: `seal` (a `reflow_seal`), `proof`"
  .. " (a `credential_proof`) and `zeta` (G1)." .. F.ENCODINGS)
KOR.add_schema({
  reflow_public_key = function(obj) return F.finite_ecp2_value(obj, 'reflow_public_key') end,
  reflow_seal = F.import(REFLOW_SEAL),
  reflow_signature = F.import(REFLOW_SIGNATURE),
  reflow_identity = function(obj) return F.finite_ecp_value(obj, 'reflow_identity') end,
  material_passport = F.import(MATERIAL_PASSPORT),
})

-- The sum of an array of points, which must be a proper array.
local function sum_points(points, zero)
  if luatype(points) ~= 'table' or not isarray(points) then error('Cannot aggregate invalid array', 3) end
  local sum = zero
  for _, p in ipairs(points) do sum = sum + p end
  return sum
end

-- Keys and identities ----------------------------------------------------------------------

Doc("Creates a random reflow secret key (a BIG) in the key ring.",
  "When I create the reflow key", "keys.reflow")
When('create the reflow key', function()
  initkeys('reflow')
  ACK.keys.reflow = INT.random()
end)

Doc("Computes the reflow public key (on G2) of the reflow key.",
  "When I create the reflow public key", "reflow_public_key")
When('create the reflow public key', function()
  empty('reflow public key')
  local key = havekey('reflow')
  create('reflow public key', G2 * key)
end)

-- The keys of an array or dictionary, in key order: an entry is a key, or holds one under
-- "reflow_public_key" (as the participants print theirs).
Doc("Sums the participants' reflow public keys (entries, or entries holding reflow_public_key), "
  .. "which carry no proof of possession.",
  "When I aggregate the reflow public key from array 'public keys'", "reflow_public_key")
When("aggregate the reflow public key from array ''", function(name)
  empty('reflow public key')
  local arr = have(name)
  KOR.assert(luatype(arr) == 'table' and next(arr) ~= nil, 'Empty array: ' .. name)
  local sum = ECP2.infinity()
  for _, k in ipairs(KOR.sorted_keys(arr)) do
    local v = arr[k]
    local key
    if type(v) == 'korvid.ecp2' then
      key = v
    elseif luatype(v) == 'table' and type(v.reflow_public_key) == 'korvid.ecp2' then
      key = v.reflow_public_key
    end
    KOR.assert(key, 'Reflow public key not found in array: ' .. name .. '[' .. #arr
        .. '] at key ' .. tostring(k))
    sum = sum + key
  end
  create('reflow public key', sum)
end)

Doc("Hashes the object (serialised when a table) to a point of G1, its identity.",
  "When I create the reflow identity of 'contract'", "reflow_identity")
When("create the reflow identity of ''", function(name)
  create('reflow identity', uid(have(name)))
end)

-- The sum of the identities of the elements: an element's own "reflow_identity" when it
-- has one, else its uid.
Doc("Sums the identities of the elements of the table (an element's own reflow_identity when it "
  .. "has one).",
  "When I create the reflow identity of objects in 'documents'", "reflow_identity")
When("create the reflow identity of objects in ''", function(name)
  empty('reflow identity')
  local objects = have(name)
  KOR.assert(luatype(objects) == 'table', 'Object is not an array or dictionary: ' .. name)
  local sum = ECP.infinity()
  for _, k in ipairs(KOR.sorted_keys(objects)) do
    local v = objects[k]
    local id
    if luatype(v) == 'table' and v.reflow_identity ~= nil then
      local ok, p = pcall(ECP.new, v.reflow_identity)
      local bad = 'Object ' .. name .. '[' .. tostring(k) .. '] has an invalid reflow identity'
      KOR.assert(ok and not p:isinf(), bad)
      id = p
    else
      id = uid(v)
    end
    sum = sum + id
  end
  create('reflow identity', sum)
end)

-- Seals ------------------------------------------------------------------------------------

-- A seal over an identity: no signature yet, and the participants' summed key as verifier.
-- (A blinding first signature would hide nothing, every signature being published, and a
-- blinded verifier cannot be compared with the participants' key.)
local function open_seal(name)
  empty('reflow seal')
  local id = have(name)
  local pk = have('reflow public key')
  local t = type(id)
  KOR.assert(t == 'korvid.ecp', 'Invalid reflow identity: ' .. name .. ' (' .. t .. ')')
  KOR.assert(not id:isinf(), 'Invalid reflow identity: ' .. name .. ' (point at infinity)')
  KOR.assert(type(pk) == 'korvid.ecp2' and not pk:isinf(), 'Invalid reflow public key')
  create('reflow seal', { identity = id, SM = ECP.infinity(), verifier = pk })
end

Doc("Opens a seal over the identity object with the aggregated reflow public key.",
  "When I create the reflow seal with identity 'reflow identity'", "reflow_seal")
When("create the reflow seal with identity ''", open_seal)
Doc("Opens a seal over the reflow identity with the aggregated reflow public key.",
  "When I create the reflow seal", "reflow_seal")
When('create the reflow seal', function() open_seal('reflow identity') end)

Doc("Signs the seal's identity with the reflow key, with a credential proof bound to that "
  .. "identity.",
  "When I create the reflow signature", "reflow_signature")
When('create the reflow signature', function()
  empty('reflow signature')
  local seal = have_record('reflow seal', REFLOW_SEAL)
  local vk = CREDENTIAL.have_issuer_public_key('issuer public key')
  local key = havekey('reflow')
  local s = havekey('credential')
  local proof, zeta = ABC.prove_cred_uid(vk, have('credentials'), s, seal.identity)
  create('reflow signature', {
    identity = seal.identity,
    signature = seal.identity * key,
    proof = proof,
    zeta = zeta,
  })
end)

-- The same as "aggregate the issuer public keys": only the issuer keys are read, and the
-- signatures' proofs are checked against their sum.
Doc("Sums the issuer public keys into the verifiers (as aggregate the issuer public keys).",
  "When I prepare credentials for verification", "verifiers")
When('prepare credentials for verification', KOR.when_steps['aggregate the issuer public keys'])

Doc("Checks the credential proof of the reflow signature against the verifiers and the seal's "
  .. "identity.",
  "When I verify the reflow signature credential")
IfWhen('verify the reflow signature credential', function()
  local sig = have_record('reflow signature', REFLOW_SIGNATURE)
  local vk = CREDENTIAL.have_issuer_public_key('verifiers')
  local seal = have_record('reflow seal', REFLOW_SEAL)
  KOR.assert(sig.identity == seal.identity, 'Reflow signature is not on the seal identity')
  ABC.verify_cred_uid(vk, sig.proof, sig.zeta, seal.identity)
end)

Doc("Succeeds when the signature's fingerprint is not yet in the seal.",
  "When I check the reflow signature fingerprint is new")
IfWhen('check the reflow signature fingerprint is new', function()
  local sig = have_record('reflow signature', REFLOW_SIGNATURE)
  local seal = have_record('reflow seal', REFLOW_SEAL)
  if not seal.fingerprints then return end
  for _, seen in ipairs(seal.fingerprints) do
    KOR.assert(seen ~= sig.zeta, 'Signature fingerprint is not new')
  end
end)

Doc("Adds the signature's fingerprint to the seal's list.",
  "When I add the reflow fingerprint to the reflow seal")
When('add the reflow fingerprint to the reflow seal', function()
  local sig = have_record('reflow signature', REFLOW_SIGNATURE)
  local seal = have_record('reflow seal', REFLOW_SEAL)
  if not seal.fingerprints then seal.fingerprints = {} end
  table.insert(seal.fingerprints, sig.zeta)
end)

Doc("Adds the reflow signature to the seal's sum.",
  "When I add the reflow signature to the reflow seal")
When('add the reflow signature to the reflow seal', function()
  local seal = have_record('reflow seal', REFLOW_SEAL)
  local sig = have_record('reflow signature', REFLOW_SIGNATURE)
  KOR.assert(sig.identity == seal.identity, 'Reflow signature is not on the seal identity')
  KOR.assert(not sig.signature:isinf(), 'Reflow signature is the point at infinity')
  seal.SM = seal.SM + sig.signature
end)

-- The seal is checked against the reflow public key this run summed from the participants'
-- keys, and against the contract's reflow identity when it has one: e(identity, key) =
-- e(SM, G2) holds when SM = identity·Σ keys, that is when every participant signed.
Doc("Succeeds when the seal carries the signatures of every participant of the reflow public "
  .. "key (summed by this run) over the reflow identity, when there is one (one pairing "
  .. "equation).",
  "When I verify the reflow seal is valid")
IfWhen('verify the reflow seal is valid', function()
  local seal = have_record('reflow seal', REFLOW_SEAL)
  local pk = have('reflow public key')
  KOR.assert(type(pk) == 'korvid.ecp2' and not pk:isinf(), 'Invalid reflow public key')
  KOR.assert(not seal.identity:isinf(), 'Reflow seal identity is the point at infinity')
  KOR.assert(seal.verifier == pk, 'Reflow seal verifier is not the reflow public key')
  local id = ACK.reflow_identity
  if id ~= nil then
    KOR.assert(id == seal.identity, 'Reflow seal identity is not the reflow identity')
  end
  KOR.assert(ABC.pairings_equal(seal.identity, pk, seal.SM, G2), "reflow seal doesn't validates")
end)

-- Seals of one identity summed into one, with all their fingerprints in array order: seals
-- opened for disjoint groups of participants become the seal of them all, its verifier the
-- sum of their keys. Seals of different identities could never validate together and are
-- refused.
Doc("Sums an array of seals of one identity into one, with all their fingerprints.",
  "When I aggregate the reflow seal array in 'seals'", "reflow_seal")
When("aggregate the reflow seal array in ''", function(name)
  local seals = have(name)
  empty('reflow seal')
  KOR.assert(luatype(seals) == 'table' and isarray(seals) and #seals > 0, 'Empty array: ' .. name)
  local res = { SM = ECP.infinity(), verifier = ECP2.infinity() }
  for i, seal in ipairs(seals) do
    KOR.check_record(seal, REFLOW_SEAL, uscore(name) .. '[' .. i .. ']')
    res.identity = res.identity or seal.identity
    KOR.assert(seal.identity == res.identity,
        'Cannot aggregate reflow seals of different identities: ' .. name .. '[' .. i .. ']')
    res.SM = res.SM + seal.SM
    res.verifier = res.verifier + seal.verifier
    for _, f in ipairs(seal.fingerprints or {}) do
      res.fingerprints = res.fingerprints or {}
      table.insert(res.fingerprints, f)
    end
  end
  create('reflow seal', res)
end)

-- Material passports -----------------------------------------------------------------------

-- The identity a passport seals: the object's plus the fingerprints of its agents.
local function passport_identity(object_id, fingerprints)
  return object_id + sum_points(fingerprints, ECP.infinity())
end

Doc("Seals the object with the chain of fingerprints of the agents that handled it, the reflow "
  .. "key and a credential proof.",
  "When I create the material passport of 'product'", "material_passport, fingerprints")
When("create the material passport of ''", function(name)
  local key = havekey('reflow')
  local s = havekey('credential')
  local sigma = have('credentials')
  local agent = have('reflow identity')
  local vk = CREDENTIAL.have_issuer_public_key('issuer public key')
  local obj = have(name)
  empty('material passport')
  if ACK.fingerprints == nil then create('fingerprints', {}, { kortype = 'array' }) end
  KOR.assert(luatype(ACK.fingerprints) == 'table' and isarray(ACK.fingerprints),
      'Cannot aggregate invalid array')
  table.insert(ACK.fingerprints, agent)
  local object_id = uid(obj)
  local sid = passport_identity(object_id, ACK.fingerprints)
  local proof, zeta = ABC.prove_cred_uid(vk, sigma, s, sid)
  create('material passport', {
    seal = {
      identity = object_id,
      fingerprints = ACK.fingerprints,
      SM = sid * key,
      verifier = G2 * key,
    },
    proof = proof,
    zeta = zeta,
  })
end)

-- A passport's verifier must be the key of the agent that sealed it, the reflow public key
-- the checking run holds: checked only against itself, any SM = SID·t with verifier G2·t
-- would pass.
local function passport_sealed_by_agent(seal, message)
  local pk = have('reflow public key')
  KOR.assert(type(pk) == 'korvid.ecp2' and not pk:isinf(), 'Invalid reflow public key')
  return KOR.assert(seal.verifier == pk, message .. ' (not sealed by the reflow public key)')
end

-- Whether the proof of issuance holds for the sealed identity; its own error is dropped for
-- the statement's message.
local function issuance_holds(vk, mp, sid)
  return (pcall(ABC.verify_cred_uid, vk, mp.proof, mp.zeta, sid))
end

Doc("Checks that the material passport belongs to the object and that its seal (by the agent's "
  .. "reflow public key) and proof hold.",
  "When I verify the material passport of 'product'")
IfWhen("verify the material passport of ''", function(name)
  local obj = have(name)
  local mp = have('material passport')
  local vk = CREDENTIAL.have_issuer_public_key('issuer public key')
  local seal = mp.seal
  KOR.assert(luatype(seal) == 'table' and luatype(seal.fingerprints) == 'table',
      'No fingerprints found in material passport seal: ' .. name)
  local object_id = uid(obj)
  KOR.assert(object_id == seal.identity,
      'Object does not match material passport identity (needs track and trace?): ' .. name)
  local sid = passport_identity(object_id, seal.fingerprints)
  passport_sealed_by_agent(seal, 'Object matches, but seal is invalid: ' .. name)
  KOR.assert(ABC.pairings_equal(sid, seal.verifier, seal.SM, G2),
      'Object matches, but seal is invalid: ' .. name)
  KOR.assert(issuance_holds(vk, mp, sid), 'Object and seal are valid, but proof of issuance fails: ' .. name)
end)

-- The passport on its own: its seal over identity plus fingerprints, then its proof of
-- issuance, whose failures raise as every credential verification does.
Doc("Checks the seal (by the agent's reflow public key) and the credential proof of the named "
  .. "material passport.",
  "When I verify the material passport of 'material passport' is valid")
IfWhen("verify the material passport of '' is valid", function(name)
  local mp = have_record(name, MATERIAL_PASSPORT)
  local vk = CREDENTIAL.have_issuer_public_key('issuer public key')
  local seal = mp.seal
  local sid = passport_identity(seal.identity, seal.fingerprints or {})
  passport_sealed_by_agent(seal, 'Material passport seal is invalid: ' .. name)
  KOR.assert(ABC.pairings_equal(sid, seal.verifier, seal.SM, G2),
      'Material passport seal is invalid: ' .. name)
  ABC.verify_cred_uid(vk, mp.proof, mp.zeta, sid)
end)
