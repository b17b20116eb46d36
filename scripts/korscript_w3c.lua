-- W3C verifiable credentials signed with Korvid's own proof: a detached signature over
-- the credential's JSON text, made with the SECP256K1 key of the keypair.
--
-- The proof format, which stored credentials and peers depend on (it looks like a detached
-- JWS but is not one):
--   proof.type                "Korvid"
--   proof.proofPurpose        "authenticate"
--   proof.jws                 URL64 of {"alg":"ES256K","b64":true,"crit":"b64"}, "..",
--                             URL64 of r followed by s (32 bytes each)
--   proof.verificationMethod  optional, set by a statement
-- r and s are ECDSA over SECP256K1 of the first 32 bytes of SHA-512 of the JSON text of
-- the credential without its proof (keys sorted, no blanks, leaves in the configured output
-- encoding). The header is fixed and never read: the signed payload is that raw JSON text,
-- not its Base64URL form, and crit is a text rather than an array.

local HEADER = '{"alg":"ES256K","b64":true,"crit":"b64"}'
local SIGNATURE_BYTES = 64

-- Every leaf becomes the OCTET of its text, and is printed as that text again: a printed
-- credential reads back as the same credential, so its proof still verifies.
SchemaDoc('verifiable_credential', "A W3C verifiable credential: any JSON dictionary (`@context`,"
  .. " `type`, `issuer`, `credentialSubject`, ...) whose leaves are all read as texts, and once"
  .. " signed its `proof` of Korvid's own format: `type` \"Korvid\", `proofPurpose`"
  .. " \"authenticate\", `jws` (URL64 of the fixed header, `..`, URL64 of r and s) and optionally"
  .. " `verificationMethod`. Printed with every leaf as the same text, so that a printed credential"
  .. " reads back and still verifies.",
  '{"@context": ["https://www.w3.org/2018/credentials/v1"], "type": ["VerifiableCredential"],'
  .. ' "issuer": "https://example.edu/issuers/14", "issuanceDate": "2010-01-01T19:23:24Z",'
  .. ' "credentialSubject": {"id": "did:example:ebfeb1f712ebc6f1c276e12ec21"}}')
KOR.add_schema({
  verifiable_credential = {
    import = function(obj)
      return deepmap(function(v) return O.from_string(tostring(v)) end, obj)
    end,
    export = function(obj)
      return deepmap(function(v)
        if iskor(type(v)) and type(v) ~= 'korvid.octet' then v = v:octet() end
        return O.to_string(v)
      end, obj)
    end,
  },
})

-- The JSON text the signature covers: the credential without its proof, which is put back
-- even when encoding fails.
local function signed_text(cred)
  local proof = cred.proof
  cred.proof = nil
  local ok, text = pcall(JSON.encode, cred)
  cred.proof = proof
  if not ok then error(text, 0) end
  return text
end

-- r and s from the part after "..", or nothing when the jws is not of that form.
local function signature_of(jws)
  if type(jws) ~= 'korvid.octet' then return end
  local part = (O.to_string(jws) or ''):match('^[^.]*%.%.([^.]+)$')
  if not part or not O.is_url64(part) then return end
  local ok, sig = pcall(O.from_url64, part)
  if not ok or not sig or #sig ~= SIGNATURE_BYTES then return end
  return { r = sig:sub(1, 32), s = sig:sub(33, 64) }
end

-- The verifying key: an OCTET, or the first key of a dictionary in sorted key order.
local function verifying_key()
  local pk = have('public_key')
  if luatype(pk) == 'table' then
    for _, v in sort_pairs(pk) do return v end -- luacheck: ignore 512 (the first in order)
  end
  return pk
end

-- The credentials the statements read: dictionaries.
local CREDENTIAL = KOR.record_shape('verifiable_credential', {})

Doc("Signs the credential object (its JSON) with the keypair's secret key and adds the proof with "
  .. "a detached jws.",
  "When I sign the verifiable credential named 'vc'")
When("sign the verifiable credential named ''", function(name)
  local cred = have_record(name, CREDENTIAL)
  KOR.assert(not cred.proof, 'The object is already signed: ' .. name)
  local keypair = have('keypair')
  KOR.assert(luatype(keypair) == 'table' and type(keypair.private_key) == 'korvid.octet',
      'Keypair has no private key: keypair')
  local sig = ECDH.sign(keypair.private_key, JSON.encode(cred))
  local jws = O.from_string(HEADER):url64() .. '..' .. (sig.r .. sig.s):url64()
  cred.proof = {
    type = O.from_string('Korvid'),
    proofPurpose = O.from_string('authenticate'),
    jws = O.from_string(jws),
  }
end)

Doc("Succeeds when the jws of the credential's proof verifies with public_key (or its first key "
  .. "in sorted order).",
  "When I verify the verifiable credential named 'vc'")
IfWhen("verify the verifiable credential named ''", function(name)
  local cred = have_record(name, CREDENTIAL)
  local proof = cred.proof
  KOR.assert(luatype(proof) == 'table' and proof.jws,
      'The object has no signature: ' .. name)
  local sig = signature_of(proof.jws)
  KOR.assert(sig and ECDH.verify(verifying_key(), signed_text(cred), sig),
    'The signature does not validate: ' .. name)
end)

Doc("Sets the verificationMethod of the credential's proof to the object.",
  "When I set the verification method in 'vc' to 'method'")
When("set the verification method in '' to ''", function(name, method)
  local cred = have_record(name, CREDENTIAL)
  local value = have(method)
  KOR.assert(luatype(cred.proof) == 'table', 'The object is not signed: ' .. name)
  cred.proof.verificationMethod = value
end)

Doc("Copies the verificationMethod of the credential's proof.",
  "When I get the verification method in 'vc'", "verification_method")
When("get the verification method in ''", function(name)
  empty('verification_method')
  local cred = have_record(name, CREDENTIAL)
  KOR.assert(luatype(cred.proof) == 'table', 'The object is not signed: ' .. name)
  create('verification_method', cred.proof.verificationMethod, false)
end)
