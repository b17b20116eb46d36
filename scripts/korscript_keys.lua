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

local function import_keys(obj)
  local keys = {}
  if obj.ecdh ~= nil then keys.ecdh = KOR.get(obj, 'ecdh') end
  for _, name in ipairs(BIG_MEMBERS) do
    if obj[name] ~= nil then keys[name] = KOR.get(obj, name, to_big) end
  end
  if obj.issuer ~= nil then
    keys.issuer = {
      x = KOR.get(obj.issuer, 'x', to_big),
      y = KOR.get(obj.issuer, 'y', to_big),
    }
  end
  for _, net in ipairs(BITCOIN_NETWORKS) do
    if obj[net] ~= nil then keys[net] = KOR.get(obj, net, BTC.wif_to_sk, O.from_base58) end
  end
  if obj.ethereum ~= nil then keys.ethereum = KOR.get(obj, 'ethereum', nil, O.from_hex) end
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

KOR.add_schema({ keys = { import = import_keys, export = export_keys } })

-- Makes sure the key ring exists; with a type, that it holds no key of that type yet.
-- Returns true, or nothing when the check failed inside an If block.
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

-- The key of a type from the ring; nothing when a check failed inside an If block.
function havekey(ktype)
  local name = luatype(ktype) == 'string' and uscore(ktype) or ktype
  if not KOR.assert(KEY_TYPES[name], 'Unknown key type: ' .. tostring(ktype)) then return end
  initkeys()
  local key = ACK.keys[name]
  if not KOR.assert(key, 'Key not found: ' .. tostring(ktype)) then return end
  return key
end

Doc("Creates the empty key ring.", "When I create the keys", "keys")
When('create the keys', function()
  empty('keys')
  initkeys()
end)
