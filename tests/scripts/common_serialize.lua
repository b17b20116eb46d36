-- serialize, the deterministic flattening hashed by the proofs and signatures: keys and
-- plain values into one text, native values into one OCTET, in sorted key order.

local function check(ser)
  local r = ser({})
  assert(r.octets:hex() == '00' and r.strings == 'K')

  r = ser({a = OCTET.from_hex('0102'), b = 5})
  assert(r.octets:hex() == '000102' and r.strings == 'Kab5')

  -- nested tables are entered without their own key; order is by key at every level
  r = ser({z = {y = 'last', x = 1.5}, m = {OCTET.from_hex('aa'), BIG.new(OCTET.from_hex('bb')), true}})
  assert(r.octets:hex() == '00aabb', r.octets:hex())
  assert(r.strings == 'K123truex1.5ylast', r.strings)

  -- the same content inserted in another order gives the same result
  local a, b = {}, {}
  for i = 1, 50 do a['k' .. i] = i end
  for i = 50, 1, -1 do b['k' .. i] = i end
  assert(ser(a).strings == ser(b).strings)

  local ok, err = pcall(ser, 'text')
  assert(not ok and err:find('Cannot serialize: not a table', 1, true))
  local loop = {}
  loop.self = loop
  ok, err = pcall(ser, loop)
  assert(not ok and err:find('Cannot serialize: circular reference', 1, true))
  ok, err = pcall(ser, {1, a = 2})
  assert(not ok and err:find('attempt to compare', 1, true))
end

-- The global as the bootstrap leaves it, then the common helpers' own definition.
check(serialize)
require('korvid_common')
check(serialize)
