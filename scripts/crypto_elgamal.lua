-- Additively homomorphic commitments on BLS12-381 G1 (exponential ElGamal) with proofs of
-- knowledge: commit to scalars under a public key, add and subtract committed values, and
-- let the holder of the private key decrypt the sum (tally) and count it.
--
-- What the protocol does not give, and users must know:
-- - No proof of possession of keys: a public key summed from several parties' keys can be
--   cancelled by a party that publishes its key last (it picks its key minus the others').
--   Summed keys must be checked by other means before values are committed under them.
-- - The tally does not bind the owner's key: verify_tally proves that the decryption was
--   made with one private key applied to both left points, but not that this key belongs
--   to the public key of the commitments. A tally made with another key verifies and then
--   counts nothing (count returns nil); only the count shows the right key was used.
-- - verify checks the positive pair only; the negative pair is not proved, and add and sub
--   take their second operand as a plain value, without checking it.
-- Checks fail through the contract's check: false inside a contract's If block, raised
-- outside one.

local elgamal = {
  _VERSION = "crypto_elgamal.lua 0.5",
  _DESCRIPTION = "Elgamal based Additive Homomorphic commitment scheme ",
}

local contract = require_once('korvid_contract')
local G = ECP.generator()
local O = ECP.order()

-- The second generator hs is the point of a fixed text, so nobody knows its logarithm to G.
-- The text enters every commitment and every proof: it never changes.
local HS_TEXT = "Korvid crypto_elgamal second generator, fixed on 21 December 2026.\n" ..
  "Korvid may be used, copied, modified and redistributed under the terms of the licence " ..
  "it is distributed with. It is provided as is, without warranty of any kind."
local hs = ECP.hashtopoint(OCTET.from_string(HS_TEXT))

elgamal.G, elgamal.O, elgamal.hs = G, O, hs

local PREFIX = G:octet() .. hs:octet()

-- The Fiat-Shamir challenge of a list of points: SHA-256 of the prefix and the list's
-- serialisation, read as an integer and not reduced.
local function challenge(list)
  local ser = serialize(list)
  return INT.new(sha256(PREFIX .. ser.octets .. OCTET.from_string(ser.strings)))
end

-- A scalar from a BIG or a non-negative script integer (read exactly, through its digits).
local function scalar(m)
  if type(m) == "korvid.big" then return m end
  local i = math.tointeger(m)
  if i and i >= 0 then return INT.from_decimal(tostring(i)) end
  error("ELGAH.new: the value must be a BIG or a non-negative integer", 3)
end

local function is_pair(pair)
  return luatype(pair) == "table" and type(pair.left) == "korvid.ecp" and
    type(pair.right) == "korvid.ecp"
end

local function is_value(v)
  return luatype(v) == "table" and is_pair(v.pos) and is_pair(v.neg)
end

function elgamal.keygen()
  local x = INT.random()
  return { private = x, public = G * x }
end

function elgamal.new(pub, m)
  m = scalar(m)
  local k = INT.random()
  local left, right = G * k, pub * k + hs * m
  local o = INT.random()
  local cv = G * o + hs * m
  local wk, wm, wr = INT.random(), INT.random(), INT.random()
  local Aw = G * wk
  local Bw = pub * wk + hs * wm
  local Cw = G * wr + hs * wm
  local c = challenge({ left, right, cv, Aw, Bw, Cw })
  return {
    value = {
      pos = { left = left, right = right },
      neg = { left = left:negative(), right = right:negative() + hs },
    },
    cv = cv,
    pi = { c = c, rk = wk - c * k, rm = wm - c * m, rr = wr - c * o },
  }
end

function elgamal.verify(pub, theta)
  local pi = luatype(theta) == "table" and theta.pi
  local proved = luatype(pi) == "table" and type(pi.c) == "korvid.big" and
    type(pi.rk) == "korvid.big" and type(pi.rm) == "korvid.big" and type(pi.rr) == "korvid.big"
  if not contract.check(proved, "ELGAH.verify 1st argument has no proof") then return false end
  local valued = is_value(theta.value) and type(theta.cv) == "korvid.ecp"
  if not contract.check(valued, "ELGAH.verify 2nd argument has no value") then return false end
  local left, right = theta.value.pos.left, theta.value.pos.right
  local Aw = G * pi.rk + left * pi.c
  local Bw = pub * pi.rk + hs * pi.rm + right * pi.c
  local Cw = G * pi.rr + hs * pi.rm + theta.cv * pi.c
  local c = challenge({ left, right, theta.cv, Aw, Bw, Cw })
  return contract.check(c == pi.c, "ELGAH.verify: challenge fails") or false
end

function elgamal.zero()
  local inf = ECP.infinity
  return { pos = { left = inf(), right = inf() }, neg = { left = inf(), right = inf() } }
end

-- The value of the commitment a combined point by point with the value b.
local function combine(pub, a, b, op)
  if not elgamal.verify(pub, a) then return nil end
  if not contract.check(is_value(b), "ELGAH: 2nd operand is not a value") then return nil end
  local v = a.value
  return {
    pos = { left = op(v.pos.left, b.pos.left), right = op(v.pos.right, b.pos.right) },
    neg = { left = op(v.neg.left, b.neg.left), right = op(v.neg.right, b.neg.right) },
  }
end

function elgamal.add(pub, a, b)
  return combine(pub, a, b, function(p, q) return p + q end)
end

function elgamal.sub(pub, a, b)
  return combine(pub, a, b, function(p, q) return p - q end)
end

-- The two left points as one list, each multiplied by a scalar.
local function lefts_times(n, s)
  return { n.pos.left * s, n.neg.left * s }
end

function elgamal.tally(_pub, priv, n)
  local wx = INT.random()
  local c = challenge(lefts_times(n, wx:modneg(O)))
  local dec = lefts_times(n, priv:modneg(O))
  return { dec = { pos = dec[1], neg = dec[2] }, rx = wx - c * priv, c = c }
end

local function is_tally(t)
  return luatype(t) == "table" and type(t.rx) == "korvid.big" and type(t.c) == "korvid.big" and
    luatype(t.dec) == "table" and type(t.dec.pos) == "korvid.ecp" and
    type(t.dec.neg) == "korvid.ecp"
end

function elgamal.verify_tally(tally, value)
  if not contract.check(is_tally(tally), "ELGAH.verify_tally: 1st argument is not a tally") then
    return false
  end
  if not contract.check(is_value(value), "ELGAH.verify_tally: 2nd argument is not a value") then
    return false
  end
  local Aw = lefts_times(value, tally.rx:modneg(O))
  Aw[1] = Aw[1] + tally.dec.pos * tally.c
  Aw[2] = Aw[2] + tally.dec.neg * tally.c
  return contract.check(challenge(Aw) == tally.c, "ELGAH.verify_tally: challenge fails") or false
end

-- The count i in 1..max with i·hs equal to the decrypted positive point, or nil.
function elgamal.count(tally, value, max)
  if not elgamal.verify_tally(tally, value) then return nil end
  local target = value.pos.right + tally.dec.pos
  local limit = max == nil and 1000 or math.tointeger(max)
  if not limit then error("ELGAH.count: the maximum must be an integer", 2) end
  local point = ECP.infinity()
  for i = 1, limit do
    point = point + hs
    if point == target then return i end
  end
  return nil
end

return elgamal
