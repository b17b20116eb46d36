-- Bitcoin statements: keys, public keys, addresses, transactions built from unspent
-- outputs, their signing and their raw form, each for the main network ("bitcoin") and
-- the test network ("testnet"). The secret keys live in the key ring under those names.
-- What its checks prove, assume and leave unprotected: docs/security.md.

local SECP256K1_ORDER = BIG.new(O.from_hex(
  'fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141'))

-- The human-readable part of each network's addresses.
local NETWORKS = { bitcoin = 'bc', testnet = 'tb' }
local NETWORK_NAMES = { 'bitcoin', 'testnet' }

-- Amounts ----------------------------------------------------------------------------------

-- A JSON number is a single-precision float unless it is an integer that fits the script's
-- integers: only the latter is exact, so amounts otherwise come as decimal text.
local function exact_number(v, what)
  if math.type(v) ~= 'integer' or v < 0 then
    error(what .. ' given as the number ' .. tostring(v) .. ' is not exact: '
      .. 'give a non-negative integer of 32 bits, or decimal text', 3)
  end
  return v
end

-- A satoshi amount: decimal text to BIG, an exact JSON number kept as a number.
local function import_satoshi(v, what)
  if luatype(v) == 'number' then return exact_number(v, what) end
  if luatype(v) ~= 'string' or not v:match('^%d+$') or #v:gsub('^0+', '') > 16 then
    error(what .. ' is not a decimal integer of satoshi: ' .. tostring(v), 3)
  end
  return BTC.check_money(BIG.from_decimal(v), what)
end

-- A bitcoin amount (decimal text with a point) to satoshi; an exact JSON number counts
-- whole bitcoin.
local function import_btc(v)
  if luatype(v) == 'number' then v = tostring(exact_number(v, 'Bitcoin amount')) end
  return BTC.value_btc_to_satoshi(v)
end

-- Unspent outputs --------------------------------------------------------------------------

local function import_txid(v)
  local txid = luatype(v) == 'string' and O.is_hex(v) and O.from_hex(v)
  if not txid or #txid ~= 32 then
    error('Invalid transaction id, not 32 bytes of hex: ' .. tostring(v), 3)
  end
  return txid
end

local function import_vout(v)
  return exact_number(v, 'Output index')
end

-- The address record of a SegWit text of one network: program, version and network.
local function import_address(text, network)
  local hrp = NETWORKS[network]
  if luatype(text) ~= 'string' or text:sub(1, 3):lower() ~= hrp .. '1' then
    error('Invalid ' .. network .. ' address, expected a segwit address starting with "'
      .. hrp .. '1": ' .. tostring(text), 3)
  end
  local raw, version = O.from_segwit(text)
  if not raw then error('Invalid ' .. network .. ' address: ' .. text, 3) end
  return { raw = raw, version = version, network = O.from_string(hrp) }
end

-- Only version 0 programs of 20 bytes can be spent by the witnesses made here.
local function import_spendable(text, network)
  local address = import_address(text, network)
  if address.version ~= 0 or #address.raw ~= 20 then
    error('Unspent output address is not P2WPKH (version 0, 20 bytes): ' .. text, 3)
  end
  return address.raw
end

local function export_address(address, network)
  local raw = luatype(address) == 'table' and address.raw or address
  local version = luatype(address) == 'table' and address.version or 0
  return O.to_segwit(raw, version, NETWORKS[network])
end

-- An entry's field by its name, else by its alternative name.
local function field(entry, name, alternative)
  if entry[name] ~= nil then return entry[name] end
  return entry[alternative]
end

-- A complex schema of an array (it says so with "list", for the Then statements) whose
-- entries are dictionaries, imported and printed one by one.
local function list_schema(name, import_entry, export_entry)
  return {
    list = true,
    import = function(list)
      if luatype(list) ~= 'table' or (#list == 0 and next(list) ~= nil) then
        error(name .. ' must be an array of entries', 3)
      end
      local out = {}
      for i, entry in ipairs(list) do
        if luatype(entry) ~= 'table' then error(name .. ' entry ' .. i .. ' is not a dictionary', 3) end
        out[i] = import_entry(entry)
      end
      return out
    end,
    export = function(list)
      local out = {}
      for i, entry in ipairs(list) do out[i] = export_entry(entry) end
      return out
    end,
  }
end

-- Entries without an address are printed without one.
local function unspent_schema(network)
  return list_schema(network .. ' unspent', function(entry)
    return {
      amount = import_btc(field(entry, 'amount', 'value')),
      txid = import_txid(field(entry, 'txid', 'prevout_hash')),
      vout = import_vout(field(entry, 'vout', 'prevout_n')),
      address = entry.address and import_spendable(entry.address, network),
    }
  end, function(entry)
    return {
      amount = BTC.value_satoshi_to_btc(entry.amount),
      txid = entry.txid:hex(),
      vout = entry.vout,
      address = entry.address and export_address(entry.address, network),
    }
  end)
end

-- Schemas ----------------------------------------------------------------------------------

local function key_schema(network)
  return {
    import = function(text)
      if luatype(text) ~= 'string' then
        error('Invalid ' .. network .. ' key, not a Base58 text: ' .. type(text), 3)
      end
      return BTC.wif_to_sk(O.from_base58(text))
    end,
    export = function(sk) return O.to_base58(BTC.sk_to_wif(sk, network)) end,
  }
end

local function address_schema(network)
  return {
    import = function(text) return import_address(text, network) end,
    export = function(address) return export_address(address, network) end,
  }
end

SchemaDoc('bitcoin_key', "A secret key of the main network in Wallet Import Format: Base58Check"
  .. " text (`K...` or `L...` for compressed keys, `5...` for uncompressed ones). Read into the"
  .. " 32-byte secret, printed back as WIF of the main network.",
  '"KwdMAjGmerYanjeui5SHS7JkmpZvVipYvB2LJGU1ZxJwYvP98617"')
SchemaDoc('testnet_key', "A secret key of the test network in Wallet Import Format (Base58Check"
  .. " text, `c...` for compressed keys). Read into the 32-byte secret, printed back as WIF of the"
  .. " test network.", '"cMahea7zqjxrtgAbB7LSGbcQUr1uX1ojuat9jZodMN87JcbXMTcA"')
SchemaDoc('satoshi_amount', "An amount in satoshi (1 bitcoin is 100000000 satoshi): decimal"
  .. " digits as text, or a JSON integer of at most 31 bits; a fraction or a negative number is"
  .. " refused. Larger amounts must be text.", '"25000"')
SchemaDoc('satoshi_fee', "The fee of a transaction in satoshi, read as `satoshi_amount`.", '1000')
SchemaDoc('satoshi_unspent', "The unspent outputs a transaction may spend, amounts in satoshi:"
  .. " an array of dictionaries with `amount` (or `value`), satoshi as decimal text or a JSON"
  .. " integer; `txid`, the 32-byte transaction id as 64 hex digits; `vout`, the output index, an"
  .. " integer. Printed with `amount` as decimal text of satoshi.",
  '[{"amount": "20000", "txid": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa01", "vout": 1}]')
SchemaDoc('bitcoin_unspent', "The unspent outputs on the main network that a transaction spends,"
  .. " amounts in **bitcoin**: an array of dictionaries with `amount` (or `value`), bitcoin as"
  .. " decimal text with at most 8 decimals (`\"0.0002\"`) or a whole number of bitcoin as a JSON"
  .. " integer; `txid` (or `prevout_hash`), 64 hex digits; `vout` (or `prevout_n`), the output"
  .. " index; and optionally `address`, the P2WPKH address (`bc1q...`, 20-byte program) holding"
  .. " the output. Printed with `amount` as decimal text of bitcoin without trailing zeros.",
  '[{"amount": "0.0002", "txid": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa01",'
  .. ' "vout": 1}, {"amount": 1, "txid": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb02",'
  .. ' "vout": 0}]')
SchemaDoc('testnet_unspent', "The unspent outputs on the test network, read and printed as"
  .. " `bitcoin_unspent` (amounts in bitcoin), with addresses of the test network (`tb1q...`).",
  '[{"amount": "0.0002", "txid": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa01",'
  .. ' "vout": 1, "address": "tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"}]')
SchemaDoc('bitcoin_address', "A SegWit address of the main network: Bech32 (version 0) or"
  .. " Bech32m (versions 1 to 16) text starting with `bc1`. Read into its witness program and"
  .. " version, printed back as the same text.", '"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"')
SchemaDoc('testnet_address', "A SegWit address of the test network, starting with `tb1`, read and"
  .. " printed as `bitcoin_address`.", '"tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx"')
KOR.add_schema({
  bitcoin_key = key_schema('bitcoin'),
  testnet_key = key_schema('testnet'),
  satoshi_amount = function(v) return import_satoshi(v, 'Satoshi amount') end,
  satoshi_fee = function(v) return import_satoshi(v, 'Satoshi fee') end,
  -- "amount" as well as "value", so that the printed list reads back.
  satoshi_unspent = list_schema('satoshi unspent', function(entry)
    return {
      amount = import_satoshi(field(entry, 'amount', 'value'), 'Satoshi amount'),
      txid = import_txid(entry.txid),
      vout = import_vout(entry.vout),
    }
  end, function(entry)
    return { amount = BIG.from_natural(entry.amount):decimal(), txid = entry.txid:hex(), vout = entry.vout }
  end),
  bitcoin_unspent = unspent_schema('bitcoin'),
  testnet_unspent = unspent_schema('testnet'),
  bitcoin_address = address_schema('bitcoin'),
  testnet_address = address_schema('testnet'),
})

-- Statements -------------------------------------------------------------------------------

-- An address record of the other network is refused: its program would be paid on this one.
local function check_network(address, network, what)
  local hrp = NETWORKS[network]
  if luatype(address) == 'table' and address.network ~= nil and address.network ~= O.from_string(hrp) then
    error('The ' .. what .. ' is an address of another network than ' .. network, 3)
  end
end

-- The address that spends and takes the change: the key's own when the key ring holds it,
-- else the sender's. Every input must be of it.
local function owner_address(network)
  local sk = ACK.keys and ACK.keys[network]
  if sk ~= nil then return BTC.address_from_public_key(ECDH.sk_to_pubc(sk)) end
  return ACK.sender
end

local function create_transaction(network, recipient)
  local to = have(recipient)
  check_network(to, network, 'recipient')
  check_network(ACK.sender, network, 'sender')
  local amount = have('satoshi amount')
  local fee = have('satoshi fee')
  local unspent = have(network .. ' unspent')
  local tx = BTC.build_tx_from_unspent(unspent, to, amount, fee, owner_address(network))
  KOR.assert(tx, 'Not enough ' .. network .. ' in the unspent list')
  ACK[network .. '_transaction'] = tx
end

for _, network in ipairs(NETWORK_NAMES) do
  local hrp = NETWORKS[network]
  -- The transaction as the transaction statements build it: a table with its lists of
  -- inputs and outputs. An object of that name taken from the input is no such record.
  local TRANSACTION = KOR.record_shape(network .. '_transaction', {
    { 'txIn', 'table' }, { 'txOut', 'table' },
  })
  Doc('Creates a random ' .. network .. ' secret key in the key ring.',
    'When I create the ' .. network .. ' key', 'keys.' .. network)
  When('create the ' .. network .. ' key', function()
    initkeys(network)
    ACK.keys[network] = ECDH.keygen().private
  end)

  Doc('Puts a secret key (32 bytes, or a 38-byte WIF) in the key ring as the ' .. network
    .. ' key.',
    'When I create the ' .. network .. " key with secret key 'secret'", 'keys.' .. network)
  When('create the ' .. network .. " key with secret key ''", function(name)
    local s = have(name)
    local size = type(s) == 'korvid.octet' and #s or 0
    KOR.assert(size == 38 or size == 32,
        'Invalid ' .. network .. ' key size for ' .. name .. ': ' .. size)
    local sk = size == 38 and BTC.wif_to_sk(s) or s
    -- Zero and values of the group order or more are no secret keys (the curve arithmetic
    -- would reduce them, the WIF would not).
    KOR.assert(BIG.new(sk) < SECP256K1_ORDER and BIG.new(sk):bits() > 0,
        'Invalid ' .. network .. ' key for ' .. name .. ': not in [1, n)')
    initkeys(network)
    ACK.keys[network] = sk
  end)

  Doc('Computes the compressed public key of the ' .. network .. ' key.',
    'When I create the ' .. network .. ' public key', network .. '_public_key')
  When('create the ' .. network .. ' public key', function()
    local name = network .. ' public key'
    empty(name)
    local sk = havekey(network)
    create(name, ECDH.sk_to_pubc(sk), { kortype = 'schema' })
  end)

  Doc('Creates the SegWit (P2WPKH) address of the ' .. network .. ' public key, or of the key.',
    'When I create the ' .. network .. ' address', network .. '_address')
  When('create the ' .. network .. ' address', function()
    local name = network .. ' address'
    empty(name)
    local pk = ACK[network .. '_public_key']
    if pk == nil then
      local sk = havekey(network)
      pk = ECDH.sk_to_pubc(sk)
    end
    create(name, {
      raw = BTC.address_from_public_key(pk), version = 0, network = O.from_string(hrp),
    }, { kortype = 'schema', encoding = 'complex', schema = uscore(name) })
  end)

  Doc('Builds a transaction from the ' .. network .. ' unspent list paying the satoshi amount to'
    .. ' recipient, with the satoshi fee and the change back to the key\'s address (the'
    .. ' sender\'s without the key).',
    'When I create the ' .. network .. ' transaction', network .. '_transaction')
  When('create the ' .. network .. ' transaction', function()
    create_transaction(network, 'recipient')
  end)

  Doc('Builds a transaction from the ' .. network .. ' unspent list paying the satoshi amount to'
    .. ' the named address, with the satoshi fee and the change back to the key\'s address (the'
    .. ' sender\'s without the key).',
    'When I create the ' .. network .. " transaction to 'shop'", network .. '_transaction')
  When('create the ' .. network .. " transaction to ''", function(recipient)
    create_transaction(network, recipient)
  end)

  Doc('Signs every input of the ' .. network .. ' transaction with the key (BIP-143, low s).',
    'When I sign the ' .. network .. ' transaction')
  When('sign the ' .. network .. ' transaction', function()
    local sk = havekey(network)
    local tx = have_record(network .. ' transaction', TRANSACTION)
    KOR.assert(not tx.witness, 'The ' .. network .. ' transaction is already signed')
    tx.witness = BTC.build_witness(tx, sk)
  end)

  Doc('Serialises the ' .. network .. ' transaction in the raw SegWit format.',
    'When I create the ' .. network .. ' raw transaction', network .. '_raw_transaction')
  When('create the ' .. network .. ' raw transaction', function()
    local tx = have_record(network .. ' transaction', TRANSACTION)
    create(network .. ' raw transaction', BTC.build_raw_transaction(tx), false)
  end)
end
