-- The key ring's functions as scenarios call them: creation on first use, one key per
-- type, the closed list of types, and the schema's import and export.
local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

KOR:begin()
assert(ACK.keys == nil)
assert(initkeys() and type(ACK.keys) == 'table')
local codec = KOR.CODEC.keys
assert(codec.kortype == 'schema' and codec.encoding == 'complex' and codec.luatype == 'table')
raises('Key not found: ecdh', havekey, 'ecdh')
raises('Unknown key type: foo', havekey, 'foo')

-- A key of a type can be added once; the ring stays the same table.
local ring = ACK.keys
assert(initkeys('ecdh'))
ACK.keys.ecdh = ECDH.keygen().private
assert(ACK.keys == ring and havekey('ecdh') == ring.ecdh)
raises('Cannot overwrite existing key: ecdh', initkeys, 'ecdh')
assert(initkeys('credential')) -- another type is still free

ACK.keys = 'not a table'
raises('Keys table is corrupted', initkeys)
raises('Keys table is corrupted', havekey, 'ecdh')

-- Import keeps the listed types only, reading BIG members as big-endian integers; export
-- writes them back in the output encoding. (The failed checks above cleared KOR.OK, as a
-- failed statement does; the runner sets it again before each statement.)
KOR.OK = true
local schema = KOR.schemas.keys
local sk = ECDH.keygen().private
local imported = schema.import({ ecdh = sk:base64(), credential = O.from_hex('0102'):base64(),
                                 issuer = { x = 'AQ==', y = 'Ag==' }, ethereum = 'ab' .. string.rep('00', 31),
                                 foo = 'YmFy' })
assert(imported.ecdh == sk and imported.foo == nil)
assert(imported.credential == BIG.new(258) and imported.issuer.y == BIG.new(2))
assert(#imported.ethereum == 32)
local exported = schema.export(imported)
assert(exported.ecdh == sk:base64() and exported.credential == 'AQI=' and exported.issuer.x == 'AQ==')
assert(exported.ethereum == 'ab' .. string.rep('00', 31) and exported.foo == nil)
