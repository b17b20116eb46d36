-- The ECDH scenario: SECP256K1 key pairs, signatures over any object, and AES-GCM
-- encryption either under a password or from one key holder to another through a
-- Diffie-Hellman session key. The secret key lives in the key ring under "ecdh".

local DEFAULT_HEADER = 'DefaultHeader'
local IV_BYTES = 32

local function deprecation()
  warn("Use of 'keypair' is deprecated in favor of 'keyring'")
  warn("Examples: I have my 'keyring' or I create the keyring")
end

-- Schemas ----------------------------------------------------------------------------------

-- Only a text is decoded: a table or a number in its place is no key either.
local function import_public_key(obj)
  local pk = luatype(obj) == 'string' and CONF.input.encoding.fun(obj) or obj
  KOR.assert(type(pk) == 'korvid.octet' and ECDH.pubcheck(pk),
    'Public key is not a valid point on curve')
  return pk
end

SchemaDoc('public_key', "A SECP256K1 public key: a text in the input encoding (Base64 unless"
  .. " configured otherwise) of its 65 uncompressed or 33 compressed bytes, which must be a point"
  .. " of the curve. A dictionary of public keys by owner is read member by member.",
  '"BJmXpJfZZPwaYohbBaURZqZakN8ASSyNfPYdasz1SAO+IpiF1QfArYU/nwACVk2CG+cc7YIDi3ifrQxx4ooCJXU="')
SchemaDoc('ecdh_public_key', "A SECP256K1 public key, read as `public_key`.",
  '"BJmXpJfZZPwaYohbBaURZqZakN8ASSyNfPYdasz1SAO+IpiF1QfArYU/nwACVk2CG+cc7YIDi3ifrQxx4ooCJXU="')
SchemaDoc('keypair', "The former form of an ECDH key (use the key ring `keys` instead): a"
  .. " dictionary of `public_key` and `private_key`, texts in the input encoding; the public key"
  .. " must be that of the private key.",
  '{"private_key": "K9gGyX8OAK8aH8Myj6djqSaXI8jbj6xPk69x2xhtbpA=",'
  .. ' "public_key": "BJmXpJfZZPwaYohbBaURZqZakN8ASSyNfPYdasz1SAO+IpiF1QfArYU/nwACVk2CG+cc7YIDi3ifrQxx4ooCJXU="}')
SchemaDoc('secret_message', "A message encrypted with AES-256-GCM: a dictionary of `checksum`"
  .. " (the 16-byte tag), `header` (the authenticated header), `iv` (32 bytes) and `text` (the"
  .. " ciphertext), each a text in the input encoding, as the encryption statements print it.",
  '{"checksum": "6hE6Kj0blh8vYdkCzgHuqg==", "header": "RGVmYXVsdEhlYWRlcg==",'
  .. ' "iv": "FpO1bUcVX0B2l7Tws1IKuxu9iaBO3W/z6Pfkcg4gwYY=", "text": "ZW5jcnlwdGVk"}')
SchemaDoc('signature', "An ECDSA signature over SECP256K1: a dictionary of `r` and `s`, 32 bytes"
  .. " each, texts in the input encoding.",
  '{"r": "+XOguHBiw4nRJdgZnoA7gytqxr94Z6T2zYdQYGD8TFg=",'
  .. ' "s": "2MEuLS6T4rJ9sChs0KyTweVf98paTRwOUaxviPoYtxE="}')
KOR.add_schema({
  public_key = import_public_key,
  ecdh_public_key = import_public_key,
  keypair = function(obj)
    local pk = KOR.get(obj, 'public_key')
    KOR.assert(ECDH.pubcheck(pk), 'Public key is not a valid point on curve')
    local sk = KOR.get(obj, 'private_key')
    KOR.assert(pk == ECDH.pubgen(sk), 'Public key does not belong to secret key in keypair')
    deprecation()
    return { public_key = pk, private_key = sk }
  end,
  secret_message = function(obj)
    return {
      checksum = KOR.get(obj, 'checksum'),
      header = KOR.get(obj, 'header'),
      iv = KOR.get(obj, 'iv'),
      text = KOR.get(obj, 'text'),
    }
  end,
  signature = function(obj)
    return { r = KOR.get(obj, 'r'), s = KOR.get(obj, 's') }
  end,
})

-- Keys and parameters ----------------------------------------------------------------------

-- The ECDH secret: the key ring's, else the deprecated keypair's.
local function secret_key()
  initkeys()
  local sk = ACK.keys.ecdh
  if sk == nil and ACK.keypair ~= nil then
    deprecation()
    sk = luatype(ACK.keypair) == 'table' and ACK.keypair.private_key or nil
  end
  KOR.assert(sk, 'ECDH Private key not found anywhere in keyring or keypair')
  return sk
end

-- The public key of an owner: an object of that name, else the first public-key object
-- present, which may hold keys by owner.
local function public_key_of(owner)
  local pk = ACK[owner]
  if pk == nil then
    for _, name in ipairs({ 'public_key', 'public_key_session', 'ecdh_public_key' }) do
      local obj = ACK[name]
      if obj ~= nil then
        if luatype(obj) == 'table' then pk = obj[owner] else pk = obj end
        break
      end
    end
  end
  KOR.assert(pk, 'Public key not found for: ' .. tostring(owner))
  return pk
end

local function default_header()
  return ACK.header or O.from_string(DEFAULT_HEADER)
end

-- Registers a codec unless the object has one (decryption may replace its text).
local function codec(name, parameters)
  if not KOR.CODEC[uscore(name)] then new_codec(name, parameters) end
end

-- A secret message of text under key: the default header, a fresh IV.
local SECRET_MESSAGE = KOR.record_shape('secret_message', {})
local function seal(key, text)
  local msg = { header = default_header(), iv = O.random(IV_BYTES) }
  msg.text, msg.checksum = ECDH.aead_encrypt(key, text, msg.iv, msg.header)
  return msg
end

-- Keys -------------------------------------------------------------------------------------

Doc("Creates a SECP256K1 key pair (deprecated: use the key ring).",
  "When I create the keypair", "keypair")
When('create the keypair', function()
  local kp = ECDH.keygen()
  create('keypair', { public_key = kp.public, private_key = kp.private }, { kortype = 'schema' })
  deprecation()
end)

Doc("Creates a random SECP256K1 secret key in the key ring.",
  "When I create the ecdh key", "keys.ecdh")
When('create the ecdh key', function()
  initkeys('ecdh')
  ACK.keys.ecdh = ECDH.keygen().private
end)

Doc("Computes the uncompressed public key of the ecdh key.",
  "When I create the ecdh public key", "ecdh_public_key")
When('create the ecdh public key', function()
  empty('ecdh public key')
  local sk = havekey('ecdh')
  create('ecdh public key', ECDH.pubgen(sk))
end)

Doc("Puts a 32-byte secret key object in the key ring as the ecdh key.",
  "When I create the ecdh key with secret key 'secret'", "keys.ecdh")
When("create the ecdh key with secret key ''", function(sec)
  local sk = have(sec)
  initkeys('ecdh')
  -- Only a 32-byte OCTET is a secret key; pubgen also refuses zero modulo the order.
  KOR.assert(type(sk) == 'korvid.octet' and #sk == 32,
      'Invalid ecdh secret key: ' .. tostring(sec) .. ' must be 32 bytes')
  ECDH.pubgen(sk)
  ACK.keys.ecdh = sk
end)

Doc("Creates a key pair from a secret key object (deprecated: use the key ring).",
  "When I create the keypair with secret key 'secret'", "keypair")
When("create the keypair with secret key ''", function(sec)
  local sk = have(sec)
  create('keypair', { public_key = ECDH.pubgen(sk), private_key = sk }, false)
  deprecation()
end)

-- Encryption -------------------------------------------------------------------------------

Doc("Encrypts the object with AES-256-GCM under a key derived from the password object (KDF2 over "
  .. "SHA-256), with the header object or \"DefaultHeader\".",
  "When I encrypt the secret message 'message' with 'password'", "secret_message")
When("encrypt the secret message '' with ''", function(msg, sec)
  local text = have(msg)
  local password = have(sec)
  create('secret message', seal(KDF(password), text), { kortype = 'dictionary' })
end)

Doc("Decrypts a secret message with the password object and checks its checksum.",
  "When I decrypt the text of 'secret message' with 'password'", "text, checksum")
When("decrypt the text of '' with ''", function(msg, sec)
  local message = have_record(msg, SECRET_MESSAGE)
  local password = have(sec)
  empty('text')
  empty('checksum')
  ACK.text, ACK.checksum = ECDH.aead_decrypt(KDF(password), message.text, message.iv,
    message.header)
  codec('text')
  codec('checksum')
  KOR.assert(ACK.checksum == message.checksum,
    'Decryption error: authentication failure, checksum mismatch')
end)

Doc("Encrypts the object for the holder of the named public key with the Diffie-Hellman session "
  .. "key of the ecdh key.",
  "When I encrypt the secret message of 'message' for 'Bob'", "secret_message")
When("encrypt the secret message of '' for ''", function(msg, dest)
  local sk = secret_key()
  local text = have(msg)
  local pk = public_key_of(dest)
  create('secret message', seal(ECDH.session(sk, pk), text), { kortype = 'dictionary' })
end)

Doc("Decrypts a secret message from the holder of the named public key and checks its checksum.",
  "When I decrypt the text of 'secret message' from 'Alice'", "text")
When("decrypt the text of '' from ''", function(msg, sender)
  local sk = secret_key()
  local message = have(msg)
  local pk = public_key_of(sender)
  -- Messages from several senders are kept by sender.
  if luatype(message) == 'table' and message[sender] ~= nil then message = message[sender] end
  local checksum
  ACK.text, checksum = ECDH.aead_decrypt(ECDH.session(sk, pk), message.text, message.iv,
    message.header)
  codec('text')
  KOR.assert(checksum == message.checksum, 'Failed verification of integrity for secret message')
end)

-- Signatures -------------------------------------------------------------------------------

Doc("Signs the object (serialised) with the ecdh key: ECDSA over SHA-512, s not normalised.",
  "When I create the signature of 'message'", "signature")
When("create the signature of ''", function(obj)
  local sk = secret_key()
  local o = have(obj)
  create('signature', ECDH.sign(sk, KOR.serialize(o)), { encoding = CONF.output.encoding.name })
end)

Doc("Succeeds when the signature object (second) over the object (first) verifies with the named "
  .. "public key.",
  "When I verify the 'message' has a signature in 'signature' by 'Alice'")
IfWhen("verify the '' has a signature in '' by ''", function(msg, sig, by)
  local pk = public_key_of(by)
  local o = have(msg)
  local s = have(sig)
  KOR.assert(ECDH.verify(pk, KOR.serialize(o), s), 'The signature by ' .. by .. ' is not authentic')
end)
