-- Anonymous petitions: every accepted signature adds an encrypted vote of exactly one to the
-- petition's scores (exponential ElGamal on G1 under the owner's key G1·s, with a proof that
-- the vote is 0 or 1); the owner decrypts the sums with a proof of correct decryption and
-- finds the count by looking the decrypted point up among the first multiples of SALT.
--
-- The tally proves that the owner's key made both decryptions of exactly these scores. It
-- does not prove how many distinct holders signed: the scores are a running total that
-- whoever holds the petition between runs can change (docs/security.md).
-- Random values are drawn, and challenge lists hashed, in the order written.

local contract = require_once('korvid_contract')
local G1 = ECP.generator()
local ORDER = ECP.order()

-- Counts the table can find: 1 to MAX_COUNT signatures.
local MAX_COUNT = 1000

local P = {}

-- The vote: an encryption of m and of 1 - m, the commitment cv to m, and pi_vote.
-- Draws k, o1, wk, wm, wr1, wr2.
function P.prove_sign_petition(pub, m)
  m = INT.new(m)
  local k = INT.random()
  local left = G1 * k
  local right = pub * k + SALT * m
  local o1 = INT.random()
  local o2 = o1 * (INT.new(1) - m)
  local cv = G1 * m + SALT * o1
  local wk, wm, wr1, wr2 = INT.random(), INT.random(), INT.random(), INT.random()
  local Aw = G1 * wk
  local Bw = pub * wk + SALT * wm
  local Cw = G1 * wm + SALT * wr1
  local Dw = cv * wm + SALT * wr2
  local c = ZKP_challenge({ left, right, cv, Aw, Bw, Cw, Dw }) % ORDER
  return {
    scores = {
      pos = { left = left, right = right },
      neg = { left = left:negative(), right = right:negative() + SALT },
    },
    cv = cv,
    pi_vote = { c = c, rk = wk - c * k, rm = wm - c * m, rr1 = wr1 - c * o1, rr2 = wr2 - c * o2 },
  }
end

-- The vote's proof, on its positive pair: the relation of Dw holds only when m·(m - 1) = 0.
function P.verify_sign_petition(pub, vote)
  local pi, pos, cv = vote.pi_vote, vote.scores.pos, vote.cv
  local c = pi.c
  local Aw = G1 * pi.rk + pos.left * c
  local Bw = pub * pi.rk + SALT * pi.rm + pos.right * c
  local Cw = G1 * pi.rm + SALT * pi.rr1 + cv * c
  local Dw = cv * pi.rm + SALT * pi.rr2 + cv * c
  return contract.check(c == ZKP_challenge({ pos.left, pos.right, cv, Aw, Bw, Cw, Dw }),
    'verify_sign_petition: challenge fails')
end

-- The tally's statement: the owner's key, every score point (pos.right and neg.right too,
-- though the equations do not use them: else the tally would decrypt any right-hand side),
-- both decryptions and the petition's identifier, then the witnesses.
local function tally_statement(owner, scores, dec, uid, A1, A2, A3)
  local pos, neg = scores.pos, scores.neg
  return { owner, pos.left, pos.right, neg.left, neg.right, dec.pos, dec.neg, uid, A1, A2, A3 }
end

local function uid_octet(uid)
  if luatype(uid) == 'string' then return O.from_string(uid) end
  if type(uid) ~= 'korvid.octet' then error('Petition tally: the petition identifier is missing', 3) end
  return uid
end

-- The decryption shares of both sums with a proof (Chaum-Pedersen) that the secret s of the
-- owner's key G1·s made both. Draws wx.
function P.prove_tally_petition(s, scores, uid)
  uid = uid_octet(uid)
  local wx = INT.random()
  local minus_wx = wx:modneg(ORDER)
  local minus_s = s:modneg(ORDER)
  local dec = { pos = scores.pos.left * minus_s, neg = scores.neg.left * minus_s }
  local A1, A2, A3 = scores.pos.left * minus_wx, scores.neg.left * minus_wx, G1 * wx
  local c = ZKP_challenge(tally_statement(G1 * s, scores, dec, uid, A1, A2, A3))
  return { dec = dec, rx = wx - c * s, c = c, uid = uid }
end

-- The tally holds for the owner's key and these scores of this petition, or it is refused.
function P.verify_tally_petition(scores, t, owner, uid)
  if type(owner) ~= 'korvid.ecp' then error('Petition tally: the owner\'s key is missing', 2) end
  uid = uid_octet(uid)
  local n = t.rx:modneg(ORDER)
  local A1 = scores.pos.left * n + t.dec.pos * t.c
  local A2 = scores.neg.left * n + t.dec.neg * t.c
  local A3 = G1 * t.rx + owner * t.c
  return contract.check(t.c == ZKP_challenge(tally_statement(owner, scores, t.dec, uid, A1, A2, A3)),
    'verify_tally_petition: challenge fails')
end

-- multiples[i] = i·SALT, made by successive additions as far as a count has needed them
-- (once per call). Points compare in their projective form: walking the table costs far
-- less than printing 1000 points to look their octets up, and finds the same counts.
local multiples = {}
local function count_of(point)
  if point:isinf() then return nil end
  for i = 1, MAX_COUNT do
    local m = multiples[i]
    if not m then
      m = i == 1 and SALT or multiples[i - 1] + SALT
      multiples[i] = m
    end
    if m == point then return i end
  end
  return nil
end

-- The counts of both sums: nil for zero (infinity) and for more than MAX_COUNT.
function P.count_signatures_petition(scores, t)
  return {
    pos = count_of(scores.pos.right + t.dec.pos),
    neg = count_of(scores.neg.right + t.dec.neg),
  }
end

return P
