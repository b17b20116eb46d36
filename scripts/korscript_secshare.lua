-- The secret sharing scenario: a secret split into shares of which a quorum recompose it
-- (the arithmetic is in crypto_lagrange_interpolation, published as LAG).
-- What its checks prove, assume and leave unprotected: docs/security.md.

LAG = require_once('crypto_lagrange_interpolation')

-- A share: x and y decoded with the input encoding and read as big-endian BIGs. JSON
-- numbers come through KOR.get unconverted, so they are made BIGs here.
local function import_share(obj)
  if luatype(obj) ~= 'table' then
    error('Invalid share: expected a dictionary of x and y, found a ' .. type(obj), 0)
  end
  local function coordinate(key)
    local t = luatype(obj[key])
    if t ~= 'nil' and t ~= 'string' and t ~= 'number' then
      error('Invalid share: ' .. key .. ' is a ' .. t .. ', expected a number or an encoded text', 0)
    end
    local v = KOR.get(obj, key, BIG.new)
    if type(v) ~= 'korvid.big' then v = BIG.new(v) end
    return v
  end
  return { x = coordinate('x'), y = coordinate('y') }
end

SchemaDoc('single_share', "One share of a secret: a dictionary of the coordinates `x` and `y`,"
  .. " numbers modulo 2^256 - 189, each a text in the input encoding (Base64 unless configured"
  .. " otherwise) of the big-endian bytes, or a JSON integer. Printed with `x` and `y` in the"
  .. " output encoding.",
  '{"x": "xBfNgddb8su5eYDhLvbVWda+XF6dRpRNdX3PzlJl5Q8=",'
  .. ' "y": "GpRPGYPqh6OzW434eHOknSnVYFKQN9kene4m5Ns1m7c="}')
SchemaDoc('secret_shares', "Shares of one secret, as `When I create the secret shares` prints"
  .. " them: an array (or a dictionary, by holder) of `single_share` dictionaries; composing"
  .. " needs at least the quorum of them.",
  '[{"x": "xBfNgddb8su5eYDhLvbVWda+XF6dRpRNdX3PzlJl5Q8=",'
  .. ' "y": "GpRPGYPqh6OzW434eHOknSnVYFKQN9kene4m5Ns1m7c="},'
  .. ' {"x": "zG/b+Ypu9NB4eTlyLvABcotWPQeSWQJXq6TFQR/qDKk=",'
  .. ' "y": "p/IrhAuQN63JqIL8Kl+mbmcmQ1ujPcMAb2VdhR6az78="}]')
KOR.add_schema({
  single_share = import_share,
  secret_shares = function(obj)
    if luatype(obj) ~= 'table' then
      error('Invalid secret shares: expected an array of shares, found a ' .. type(obj), 0)
    end
    local shares = {}
    for k, v in sort_pairs(obj) do shares[k] = import_share(v) end
    return shares
  end,
})

-- A result replaces any object of its name, and the old codec record goes with it (replace):
-- the result prints in the configured output encoding.

Doc("Splits the secret object into the given total of shares, of which the quorum recomposes it.",
  "When I create the secret shares of 'secret' with '9' quorum '5'", "secret_shares")
When("create the secret shares of '' with '' quorum ''", function(sec, total, quorum)
  local s = have(sec)
  KOR.assert(tonumber(total), 'Total shares is not a number: ' .. tostring(total))
  KOR.assert(tonumber(quorum), 'Quorum shares is not a number: ' .. tostring(quorum))
  replace('secret_shares', (LAG.create_shared_secret(tonumber(total), tonumber(quorum), s)))
end)

Doc("Recomposes the secret from an array of at least a quorum of shares.",
  "When I compose the secret using 'secret shares'", "secret")
When("compose the secret using ''", function(shares)
  replace('secret', LAG.compose_shared_secret(have(shares)))
end)
