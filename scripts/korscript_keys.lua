-- The key ring: ACK.keys holds every private key of a contract, one member per key type,
-- read and printed through the schema "keys"; scenarios add keys with initkeys and read
-- them with havekey.

-- The closed list of key types.
local KEY_TYPES = {
  ecdh = true, credential = true, issuer = true, bls = true, reflow = true,
  bitcoin = true, testnet = true, ethereum = true,
}

-- Members held as BIG, imported from the input encoding and printed in the output one.
local BIG_MEMBERS = { 'credential', 'bls', 'reflow' }
local BITCOIN_NETWORKS = { 'bitcoin', 'testnet' }

local function to_big(v) return BIG.new(v) end

-- A key comes in as text in its encoding (or as a native value from a binary document): a
-- number, a boolean or a table would reach the key arithmetic as something it is not.
local function key_member(obj, name, where, conversion, encoding)
  local v = obj[name]
  if v ~= nil and luatype(v) ~= 'string' and not iskor(type(v)) then
    error('Invalid field keys.' .. where .. ': expected an encoded text, found a ' .. type(v), 3)
  end
  return KOR.get(obj, name, conversion, encoding)
end

local function import_keys(obj)
  if luatype(obj) ~= 'table' then
    error('Invalid field keys: expected a dictionary, found a ' .. type(obj), 2)
  end
  local keys = {}
  if obj.ecdh ~= nil then keys.ecdh = key_member(obj, 'ecdh', 'ecdh') end
  for _, name in ipairs(BIG_MEMBERS) do
    if obj[name] ~= nil then keys[name] = key_member(obj, name, name, to_big) end
  end
  if obj.issuer ~= nil then
    if luatype(obj.issuer) ~= 'table' then
      error('Invalid field keys.issuer: expected a dictionary, found a ' .. type(obj.issuer), 2)
    end
    keys.issuer = {
      x = key_member(obj.issuer, 'x', 'issuer.x', to_big),
      y = key_member(obj.issuer, 'y', 'issuer.y', to_big),
    }
  end
  for _, net in ipairs(BITCOIN_NETWORKS) do
    if obj[net] ~= nil then keys[net] = key_member(obj, net, net, BTC.wif_to_sk, O.from_base58) end
  end
  if obj.ethereum ~= nil then
    keys.ethereum = key_member(obj, 'ethereum', 'ethereum', nil, O.from_hex)
  end
  return keys
end

local function export_keys(keys)
  local encode = guess_outcast(CONF.output.encoding.name)
  local out = {}
  if keys.ecdh ~= nil then out.ecdh = encode(keys.ecdh) end
  for _, name in ipairs(BIG_MEMBERS) do
    if keys[name] ~= nil then out[name] = encode(keys[name]) end
  end
  if keys.issuer ~= nil then
    out.issuer = { x = encode(keys.issuer.x), y = encode(keys.issuer.y) }
  end
  for _, net in ipairs(BITCOIN_NETWORKS) do
    if keys[net] ~= nil then out[net] = O.to_base58(BTC.sk_to_wif(keys[net], net)) end
  end
  if keys.ethereum ~= nil then out.ethereum = O.to_hex(keys.ethereum) end
  return out
end

SchemaDoc('keys', "The key ring, normally the KEYS document's `keys` member: a dictionary with"
  .. " one member per key type, each optional. `ecdh`, the SECP256K1 secret key (32 bytes);"
  .. " `credential`, `bls` and `reflow`, secret scalars of BLS12-381; `issuer`, a dictionary of"
  .. " the issuer's scalars `x` and `y`: all these as texts in the input encoding (Base64 unless"
  .. " configured otherwise). `bitcoin` and `testnet`, secret keys in Wallet Import Format;"
  .. " `ethereum`, the secret key as 64 hex digits. Other members are refused. Printed with the"
  .. " same members, the BLS and ECDH members in the output encoding (Base64 by default).",
  '{"ecdh": "K9gGyX8OAK8aH8Myj6djqSaXI8jbj6xPk69x2xhtbpA=",'
  .. ' "bitcoin": "KwdMAjGmerYanjeui5SHS7JkmpZvVipYvB2LJGU1ZxJwYvP98617",'
  .. ' "ethereum": "4646464646464646464646464646464646464646464646464646464646464646"}')
KOR.add_schema({ keys = { import = import_keys, export = export_keys } })

-- Makes sure the key ring exists; with a type, that it holds no key of that type yet.
-- Returns true.
function initkeys(ktype)
  if ACK.keys == nil then
    ACK.keys = {}
    KOR.CODEC.keys = { name = 'keys', kortype = 'schema', luatype = 'table', encoding = 'complex' }
  elseif luatype(ACK.keys) ~= 'table' then
    error('Keys table is corrupted', 2)
  end
  if ktype ~= nil then
    local name = uscore(ktype)
    return KOR.assert(ACK.keys[name] == nil, 'Cannot overwrite existing key: ' .. name)
  end
  return true
end

-- What the ring holds and how the missing key gets there: read from KEYS with the key
-- ring's Given, or made by its statement.
local function missing_key_hint(name)
  local held = KOR.sorted_keys(ACK.keys)
  local holds = #held == 0 and 'the key ring is empty'
    or 'the key ring holds: ' .. table.concat(held, ', ')
  local maker = name == 'bls' and ''
    or " or made by the statement When I create the " .. name .. " key"
  return '\n  ' .. holds .. '\n  the ' .. name .. " key is read from KEYS under keys." .. name
    .. " (Given I have the 'keys')" .. maker
end

-- The key of a type from the ring.
function havekey(ktype)
  local name = luatype(ktype) == 'string' and uscore(ktype) or ktype
  KOR.assert(KEY_TYPES[name], 'Unknown key type: ' .. tostring(ktype))
  initkeys()
  local key = ACK.keys[name]
  if key == nil then
    KOR.assert(false, 'Key not found: ' .. tostring(ktype) .. missing_key_hint(name))
  end
  return key
end

Doc("Creates the empty key ring.", "When I create the keys", "keys")
When('create the keys', function()
  empty('keys')
  initkeys()
end)
