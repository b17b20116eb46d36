-- The petition scenario: holders of a credential sign a petition once each without saying
-- who they are; the owner checks each signature, refuses a second one of the same holder
-- (same fingerprint), adds an encrypted vote of one, and at the end tallies and counts.
-- A signature names the petition it was made for: contracts compare that identifier with
-- the petition's before adding it (see "verify the signature proof is correct").
-- What its checks prove, assume and leave unprotected: docs/security.md.

local CREDENTIAL = load_scenario('korscript_credential')
local ABC = require_once('crypto_credential')
local PET = require_once('crypto_petition')
local F = require_once('korscript_fields')

local G1 = ECP.generator()

-- Schemas ----------------------------------------------------------------------------------

-- The records the schemas import and the statements read (korscript_fields), in the order
-- their members are read.
local PAIR = { { 'left', 'ecp' }, { 'right', 'ecp' } }
local SCORES = { { 'pos', PAIR }, { 'neg', PAIR } }
local PETITION_SCORES = KOR.record_shape('petition_scores', SCORES)
local PETITION = KOR.record_shape('petition', {
  { 'uid', 'octet' },
  { 'scores', SCORES },
  { 'owner', 'ecp', optional = true },
  { 'issuer_public_key', CREDENTIAL.ISSUER_PUBLIC_KEY, optional = true },
  { 'list', 'ecp_array', optional = true },
  { 'signature', { { 'r', 'octet' }, { 's', 'octet' } }, optional = true },
})
local PETITION_SIGNATURE = KOR.record_shape('petition_signature', {
  { 'proof', CREDENTIAL.CREDENTIAL_PROOF },
  { 'uid_signature', 'ecp' },
  { 'uid_petition', 'octet' },
})
local PETITION_TALLY = KOR.record_shape('petition_tally', {
  { 'uid', 'octet' },
  { 'c', 'big' },
  { 'dec', { { 'neg', 'ecp' }, { 'pos', 'ecp' } } },
  { 'rx', 'big' },
})

SchemaDoc('petition_scores', "The encrypted tally of a petition: `pos` and `neg`, each an ElGamal"
  .. " pair, a dictionary of `left` and `right` (points of G1)." .. F.ENCODINGS)
SchemaDoc('petition', "A petition: `uid`, its identifier (bytes in the input encoding); `scores`"
  .. " (as `petition_scores`); `list`, the array of the fingerprints of its signatures (points of"
  .. " G1); optionally `owner` (G1), `issuer_public_key` (as the credential scenario's) and"
  .. " `signature`, the owner's ECDSA signature, a dictionary of `r` and `s`." .. F.ENCODINGS)
SchemaDoc('petition_signature', "An anonymous signature of a petition: `proof` (a"
  .. " `credential_proof`), `uid_signature`, the signature's fingerprint (G1), and `uid_petition`,"
  .. " the petition's identifier (bytes)." .. F.ENCODINGS)
SchemaDoc('petition_tally', "The owner's tally: `uid`, the petition's identifier (bytes); `c` and"
  .. " `rx`, scalars of the proof; `dec`, a dictionary of the partial decryptions `pos` and `neg`"
  .. " (G1)." .. F.ENCODINGS)
KOR.add_schema({
  petition_scores = F.import(PETITION_SCORES),
  petition = F.import(PETITION),
  petition_signature = F.import(PETITION_SIGNATURE),
  petition_tally = F.import(PETITION_TALLY),
})

-- The owner's petition ---------------------------------------------------------------------

local function empty_pair() return { left = ECP.infinity(), right = ECP.infinity() } end

Doc("Creates an empty petition with the identifier written as the argument, owned by the "
  .. "credential key.",
  "When I create the petition 'more parks'", "petition")
When("create the petition ''", function(uid)
  local s = havekey('credential')
  create('petition', {
    uid = O.from_string(uid),
    owner = G1 * s,
    scores = { pos = empty_pair(), neg = empty_pair() },
  }, { kortype = 'schema', encoding = CONF.output.encoding.name })
end)

Doc("Checks that every score of the petition is zero.",
  "When I verify the new petition to be empty")
When('verify the new petition to be empty', function()
  local scores = have_record('petition', PETITION).scores
  local checks = {
    { scores.pos.left, 'positive left' },
    { scores.pos.right, 'positive right' },
    { scores.neg.left, 'negative left' },
    { scores.neg.right, 'negative right' },
  }
  for _, check in ipairs(checks) do
    KOR.assert(check[1]:isinf(), 'Invalid new petition: ' .. check[2] .. ' score is not zero')
  end
end)

-- Signatures -------------------------------------------------------------------------------

-- The signature of a holder on the petition named by the argument (blanks are "_").
Doc("Signs the petition of that identifier anonymously with the credentials, bound to the "
  .. "identifier.",
  "When I create the petition signature 'more parks'", "petition_signature")
When("create the petition signature ''", function(uid)
  local sigma = have('credentials')
  local vk = CREDENTIAL.have_issuer_public_key('issuer public key')
  local s = havekey('credential')
  local id = O.from_string(uid)
  local theta, zeta = ABC.prove_cred_uid(vk, sigma, s, id)
  create('petition signature', { proof = theta, uid_signature = zeta, uid_petition = id })
end)

-- The proof is checked on the identifier the signature carries: that this identifier is
-- the petition's is for the contract to verify, or a signature made for one petition could
-- be added to another. Failures raise, also inside an If block.
Doc("Checks the credential proof of the petition signature against the issuer public key; a false "
  .. "proof fails even inside an If block.",
  "When I verify the signature proof is correct")
IfWhen('verify the signature proof is correct', function()
  local sig = have_record('petition signature', PETITION_SIGNATURE)
  local vk = CREDENTIAL.have_issuer_public_key('issuer public key')
  ABC.verify_cred_uid(vk, sig.proof, sig.uid_signature, sig.uid_petition)
end)

-- The signatures this run accepted as new, by petition and fingerprint: true once accepted,
-- 'added' once their vote is in. Kept here, not in ACK, so that no input can set it and no
-- output shows it; it ends with the call. Without it one signature added twice in one run
-- would count twice.
local accepted = {}
local function accepted_key(petition, zeta)
  return petition.uid:hex() .. ':' .. zeta:octet():hex()
end

-- The fingerprint joins the petition's list whether or not it was new, so that a false
-- condition inside an If block still records it.
Doc("Succeeds when the signature's fingerprint is not yet in the petition's list, and adds it.",
  "When the petition signature is not a duplicate")
IfWhen('the petition signature is not a duplicate', function()
  local petition = have_record('petition', PETITION)
  local zeta = have_record('petition signature', PETITION_SIGNATURE).uid_signature
  local list = petition.list
  local fresh = true
  if list then
    for _, seen in ipairs(list) do
      if seen == zeta then fresh = false end
    end
  else
    list = {}
    petition.list = list
  end
  list[#list + 1] = zeta
  KOR.assert(fresh, 'Duplicate petition signature detected')
  local key = accepted_key(petition, zeta)
  if accepted[key] == nil then accepted[key] = true end
end)

Doc("Proves and checks that the signature adds exactly one vote.",
  "When the petition signature is just one more")
IfWhen('the petition signature is just one more', function()
  local sig = have_record('petition signature', PETITION_SIGNATURE)
  local petition = have_record('petition', PETITION)
  local owner = have({ 'petition', 'owner' })
  local key = accepted_key(petition, sig.uid_signature)
  KOR.assert(accepted[key] ~= 'added', 'Petition signature already added')
  sig.one = PET.prove_sign_petition(owner, 1)
  KOR.assert(PET.verify_sign_petition(owner, sig.one),
    'ABC petition signature adds more than one signature')
end)

Doc("Adds the signature's encrypted vote to the petition's scores.",
  "When I add the signature to the petition")
When('add the signature to the petition', function()
  local petition = have_record('petition', PETITION)
  local sig = have_record('petition signature', PETITION_SIGNATURE)
  local vote = have({ 'petition signature', 'one' }).scores
  local key = accepted_key(petition, sig.uid_signature)
  KOR.assert(accepted[key], 'Petition signature not checked for duplicates')
  KOR.assert(accepted[key] ~= 'added', 'Petition signature already added')
  accepted[key] = 'added'
  local scores = petition.scores
  for _, side in ipairs({ 'pos', 'neg' }) do
    scores[side].left = scores[side].left + vote[side].left
    scores[side].right = scores[side].right + vote[side].right
  end
end)

-- Tally and count --------------------------------------------------------------------------

Doc("Creates the owner's tally of the petition, with its proof of decryption.",
  "When I create a petition tally", "petition_tally")
When('create a petition tally', function()
  local s = havekey('credential')
  local petition = ACK.petition
  KOR.assert(petition, 'Petition not found')
  KOR.check_record(petition, PETITION, 'petition')
  create('petition tally', PET.prove_tally_petition(s, petition.scores, petition.uid))
end)

-- The tally's proof is verified before the count: a tally by another key than the owner's,
-- or of other scores, is refused. The count is
-- that of the positive votes, from 1 to 1000; for none, and for more than 1000,
-- petition_results stays absent.
Doc("Checks the tally's proof and counts the positive votes (1 to 1000).",
  "When I count the petition results", "petition_results")
When('count the petition results', function()
  local petition, tally = ACK.petition, ACK.petition_tally
  KOR.assert(petition, 'Petition not found')
  KOR.assert(tally, 'Tally not found')
  KOR.check_record(petition, PETITION, 'petition')
  KOR.check_record(tally, PETITION_TALLY, 'petition_tally')
  KOR.assert(petition.uid == tally.uid, 'Tally does not correspond to petition')
  KOR.assert(type(petition.owner) == 'korvid.ecp', 'Petition owner not found')
  if not PET.verify_tally_petition(petition.scores, tally, petition.owner, petition.uid) then return end
  empty('petition results')
  local results = PET.count_signatures_petition(petition.scores, tally).pos
  if results ~= nil then create('petition results', results) end
end)
