-- The Ethereum scenario: keys and addresses, legacy transactions built from gas, nonce,
-- value and address objects, signed for a chain id, verified against the signer's public
-- key, and carrying storage data. The secret key lives in the key ring under "ethereum".
-- What its checks prove, assume and leave unprotected: docs/security.md.
ETH = require_once('crypto_ethereum')

-- Wei in an ether and in a gwei.
weimult = BIG.from_decimal('1000000000000000000')
gweimult = BIG.from_decimal('1000000000')

local DEFAULT_CHAIN = '1337'
local ADDRESS_BYTES = 20

-- Conversions ------------------------------------------------------------------------------

local function from_hex(text, what)
  local o = text == '' and O.new() or O.from_hex(text)
  if not o then error('Invalid hex for ' .. what .. ': ' .. tostring(text), 3) end
  return o
end

-- Hex of a byte string or a BIG; nothing for an empty one.
local function hex_or_nil(v)
  if type(v) == 'korvid.big' then return v:hex() end
  if v == nil or #v == 0 then return nil end
  return v:hex()
end

-- A whole number as a BIG, exactly: decimal text or a script integer (a JSON number too
-- large for a script integer arrives as a float, which is refused as it may be inexact).
local function exact_big(v, what) return BIG.from_natural(v, what) end

-- A decimal text of whole units as a BIG of wei: the digits followed by the zeros.
local function units_to_wei(zeros)
  return function(v)
    local n = exact_big(v, 'amount')
    if n:bits() == 0 then return n end
    return BIG.from_decimal(n:decimal() .. zeros)
  end
end

local function decimal_schema(import)
  return { import = import, export = function(n) return n:decimal() end }
end

local function hex_schema(what, check)
  return {
    import = function(obj)
      local o = from_hex(obj, what)
      if check then check(o) end
      return o
    end,
    export = function(o) return o:hex() end,
  }
end

local function check_address(o)
  KOR.assert(#o == ADDRESS_BYTES, 'Invalid ethereum address: ' .. #o .. ' bytes, expected '
    .. ADDRESS_BYTES)
end

-- Schemas ----------------------------------------------------------------------------------

local function amount_of(obj, key)
  return exact_big(KOR.get(obj, key, nil, function(s) return s end), key)
end

local function import_transaction(obj)
  local tx = {
    nonce = amount_of(obj, 'nonce'),
    gas_price = amount_of(obj, 'gas_price'),
    gas_limit = amount_of(obj, 'gas_limit'),
    value = amount_of(obj, 'value'),
    to = from_hex(KOR.get(obj, 'to', nil, function(s) return s end), 'to'),
    data = O.new(),
  }
  for _, name in ipairs({ 'data', 'v', 'r', 's' }) do
    if obj[name] ~= nil then tx[name] = from_hex(obj[name], name) end
  end
  check_address(tx.to)
  if tx.v ~= nil then tx.v = ETH.o2n(tx.v) end
  return tx
end

local function export_transaction(tx)
  local value = tx.value
  if type(value) ~= 'korvid.big' then value = ETH.o2n(value) end
  return {
    nonce = tx.nonce:decimal(),
    gas_price = tx.gas_price:decimal(),
    gas_limit = tx.gas_limit:decimal(),
    to = tx.to:hex(),
    value = value:decimal(),
    data = hex_or_nil(tx.data),
    v = hex_or_nil(tx.v),
    r = hex_or_nil(tx.r),
    s = hex_or_nil(tx.s),
  }
end

local function divided(unit)
  return function(n) return (n / unit):decimal() end
end

SchemaDoc('ethereum_public_key', "A SECP256K1 public key as hex: 33 bytes compressed or 65"
  .. " uncompressed. Printed as hex.",
  '"024bc2a31265153f07e70e0bab08724e6b85e217f8cd628ceb62974247bb493382"')
SchemaDoc('ethereum_address', "An address: 20 bytes as 40 hex digits, without `0x` and without"
  .. " the mixed-case checksum. Printed as lower-case hex.",
  '"3535353535353535353535353535353535353535"')
SchemaDoc('ethereum_nonce', "The sender's transaction count: a whole number as decimal text, or a"
  .. " JSON integer of at most 31 bits.", '0')
SchemaDoc('ethereum_transaction', "A legacy (EIP-155) transaction: a dictionary of `nonce`,"
  .. " `gas_price` (wei), `gas_limit` (gas) and `value` (wei), each decimal text or a JSON"
  .. " integer of at most 31 bits; `to`, the recipient's address as 40 hex digits; and"
  .. " optionally `data` (call data as hex) and, once signed, `v`, `r` and `s` as hex. Printed with"
  .. " the numbers as decimal text and the byte strings as hex, empty members left out.",
  '{"nonce": "0", "gas_price": "1000000000", "gas_limit": "21000", "value": "1000000000000000000",'
  .. ' "to": "3535353535353535353535353535353535353535"}')
SchemaDoc('signed_ethereum_transaction', "A signed transaction in its raw form, the RLP list of its"
  .. " nine fields, as hex: what a node's `eth_sendRawTransaction` takes (without `0x`).",
  '"f86c098504a817c800825208943535353535353535353535353535353535353535880de0b6b3a7640000802'
  .. '5a028ef61340bd939bc2195fe537567866003e1a15d3c71ff63e1590620aa636276a067cbe9d8997f761aecb7033'
  .. '04b3800ccf555c9f3dc64214b297fb1966a3b6d83"')
SchemaDoc('gas_price', "The price of a unit of gas in **wei**: a whole number as decimal text or"
  .. " a JSON integer of at most 31 bits. Printed as decimal text.", '"1000000000"')
SchemaDoc('gas_limit', "The most gas the transaction may use: a whole number as decimal text or"
  .. " a JSON integer. Printed as decimal text.", '"100000"')
SchemaDoc('wei_value', "An amount in **wei** (10^-18 ether): a whole number as decimal text or a"
  .. " JSON integer. Printed as decimal text of wei.", '"1000000000000000000"')
SchemaDoc('ethereum_value', "An amount in whole **ether**: a whole number as decimal text or a"
  .. " JSON integer, read into wei (times 10^18). Printed as decimal text of whole ether"
  .. " (rounded down).", '"2"')
SchemaDoc('gwei_value', "An amount in whole **gwei** (10^9 wei): a whole number as decimal text"
  .. " or a JSON integer, read into wei. Printed as decimal text of whole gwei.", '"30"')
KOR.add_schema({
  ethereum_public_key = hex_schema('ethereum public key'),
  ethereum_address = hex_schema('ethereum address', check_address),
  ethereum_nonce = function(obj) return exact_big(obj, 'ethereum nonce') end,
  ethereum_transaction = { import = import_transaction, export = export_transaction },
  signed_ethereum_transaction = hex_schema('signed ethereum transaction'),
  gas_price = decimal_schema(function(obj) return exact_big(obj, 'gas price') end),
  gas_limit = decimal_schema(function(obj) return exact_big(obj, 'gas limit') end),
  wei_value = decimal_schema(function(obj) return exact_big(obj, 'wei value') end),
  ethereum_value = { import = units_to_wei('000000000000000000'), export = divided(weimult) },
  gwei_value = { import = units_to_wei('000000000'), export = divided(gweimult) },
})

-- Keys and addresses -----------------------------------------------------------------------

Doc("Creates a random SECP256K1 secret key in the key ring as the ethereum key.",
  "When I create the ethereum key", "keys.ethereum")
When('create the ethereum key', function()
  initkeys('ethereum')
  ACK.keys.ethereum = ECDH.keygen().private
end)

Doc("Computes the address (Keccak-256 of the public key, last 20 bytes) of the ethereum public "
  .. "key, or of the key.",
  "When I create the ethereum address", "ethereum_address")
When('create the ethereum address', function()
  empty('ethereum address')
  local pk = ACK.ethereum_public_key
  if pk == nil then
    local sk = havekey('ethereum')
    pk = ECDH.pubgen(sk)
  end
  local address = ETH.address_from_public_key(pk)
  create('ethereum address', address, { kortype = 'element', encoding = 'hex' })
end)

-- Transactions -----------------------------------------------------------------------------

-- A value is a uint256: 2^256 wei or more cannot be written into a transaction.
local function check_value(value)
  local n = type(value) == 'korvid.big' and value or ETH.o2n(O.new(value))
  KOR.assert(n:bits() <= 256, 'Ethereum transaction value of 2^256 wei or more: ' .. n:decimal())
end

local function new_transaction(value, to)
  KOR.assert(type(to) == 'korvid.octet', 'Invalid ethereum address: a ' .. type(to))
  check_address(to)
  check_value(value)
  create('ethereum transaction', {
    nonce = have('ethereum nonce'),
    gas_price = have('gas price'),
    gas_limit = have('gas limit'),
    value = value,
    to = to,
    data = O.new(),
  }, { kortype = 'schema', encoding = 'complex' })
end

Doc("Builds a transaction of the value object to the address object with ethereum nonce, gas "
  .. "price and gas limit.",
  "When I create the ethereum transaction of 'wei value' to 'ethereum address'",
  "ethereum_transaction")
When("create the ethereum transaction of '' to ''", function(quantity, address)
  new_transaction(have(quantity), have(address))
end)

Doc("Builds a transaction of no value to the address object with ethereum nonce, gas price and "
  .. "gas limit.",
  "When I create the ethereum transaction to 'ethereum address'", "ethereum_transaction")
When("create the ethereum transaction to ''", function(address)
  new_transaction(O.new(), have(address))
end)

-- The transaction the statements build or the schema imports: a table of its fields (absent
-- data counts as empty). An object of that name taken from the input as one value is refused.
local TRANSACTION = KOR.record_shape('ethereum_transaction', {})

Doc("Puts the object into the data of the ethereum transaction as storage call data.",
  "When I use the ethereum transaction to store 'document'")
When("use the ethereum transaction to store ''", function(content)
  local c = have(content)
  local tx = have_record('ethereum transaction', TRANSACTION)
  KOR.assert(tx.data == nil or #tx.data == 0, 'Cannot overwrite transaction data')
  tx.data = ETH.make_storage_data(c)
end)

-- The chain id of a statement: decimal text exactly, any other text as the big-endian
-- integer of its bytes.
local function chain_id(text)
  local id
  -- 0x1 would read as the bytes of the text, chain 3176497.
  KOR.assert(not text:match('^0[xX]'), 'Invalid chain id, write it in decimal: ' .. text)
  if text:match('^%d+$') then
    id = BIG.from_decimal(text)
  elseif #text <= 48 then
    id = BIG.new(O.from_string(text))
  end
  KOR.assert(id and id:bits() > 0, 'Invalid chain id: ' .. text)
  return id
end

local function sign_transaction(chain)
  local id = chain_id(chain)
  local sk = havekey('ethereum')
  local tx = have_record('ethereum transaction', TRANSACTION)
  tx.v, tx.r, tx.s = id, O.new(), O.new()
  ACK.signed_ethereum_transaction = ETH.encodeSignedTransaction(sk, tx)
  if not KOR.CODEC.signed_ethereum_transaction then
    new_codec('signed ethereum transaction', { kortype = 'schema', encoding = 'complex' })
  end
end

Doc("Signs the ethereum transaction with the ethereum key for chain 1337 (EIP-155, low s).",
  "When I create the signed ethereum transaction", "signed_ethereum_transaction")
When('create the signed ethereum transaction', function() sign_transaction(DEFAULT_CHAIN) end)

Doc("Signs the ethereum transaction for the chain id written as the argument (decimal, or the "
  .. "bytes of a text).",
  "When I create the signed ethereum transaction for chain '1'", "signed_ethereum_transaction")
When("create the signed ethereum transaction for chain ''", sign_transaction)

-- The signature must verify with low s, its recovery bit must be the key's (another v
-- recovers another sender), and it must be for the chain the contract names.
local function verify_transaction(signer, chain)
  local id = chain_id(chain)
  local pk = have(signer)
  local raw = have('signed ethereum transaction')
  KOR.assert(ETH.verifySignatureTransaction(pk, ETH.decodeTransaction(raw), id),
    'The signed ethereum transaction does not verify with the public key of ' .. signer
    .. ' for chain ' .. id:decimal())
end

Doc("Succeeds when the signed ethereum transaction verifies with the public key object for chain "
  .. "1337 (low s, the key's recovery bit).",
  "When I verify the signed ethereum transaction from 'ethereum public key'")
When("verify the signed ethereum transaction from ''", function(signer)
  verify_transaction(signer, DEFAULT_CHAIN)
end)

Doc("Succeeds when the signed ethereum transaction verifies with the public key object for the "
  .. "chain id written as the argument (low s, the key's recovery bit).",
  "When I verify the signed ethereum transaction from 'ethereum public key' for chain '1'")
When("verify the signed ethereum transaction from '' for chain ''", verify_transaction)
