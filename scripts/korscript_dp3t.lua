-- The DP-3T proximity tracing scenario: a secret day key renewed each day by hashing, the
-- ephemeral ids a device broadcasts during the day, and the day keys of infected users
-- whose ids were observed. The objects have fixed names in ACK.

-- The scenario's own SHA-256 object: the global SHA256 is the shared one of korvid_hash.
local day_hash = HASH.new('sha256')

local MINUTES_PER_DAY = 1440
local ID_BYTES = 16

-- The epoch length in minutes, when it is one: a whole number that divides the day into at
-- least one epoch (anything else would divide by zero or ask for endless ids).
local function epoch_minutes(missing)
  local epoch = ACK.epoch
  KOR.assert(luatype(epoch) == 'number', missing)
  local minutes = math.tointeger(epoch)
  KOR.assert(minutes and minutes >= 1 and minutes <= MINUTES_PER_DAY,
      'Epoch length (minutes) must be a whole number from 1 to 1440: ' .. tostring(epoch))
  return minutes
end

-- The ids of one day key, i = 0 up to the number of epochs in a day: AES-256 under
-- HMAC-SHA256(day key, broadcast key) of the counter block of i (eight zero bytes, then
-- i as 64 bits big-endian), which is block i of the counter-mode keystream.
local function ephemeral_ids(day_key, broadcast_key, minutes)
  local prf = day_hash:hmac(day_key, broadcast_key)
  local zero = O.zero(ID_BYTES)
  local ids = {}
  for i = 0, MINUTES_PER_DAY // minutes do
    ids[i + 1] = AES.ctr(prf, zero, O.from_number(i))
  end
  return ids
end

Doc("Replaces secret_day_key by its SHA-256 hash.",
  "When I renew the secret day key to a new day", "secret_day_key")
When('renew the secret day key to a new day', function()
  local key = ACK.secret_day_key
  KOR.assert(key, 'Secret day key not found')
  local renewed = day_hash:process(key)
  KOR.assert(renewed, 'Error renewing secret day key (SHA256)')
  ACK.secret_day_key = renewed
end)

Doc("Computes the ephemeral ids of secret_day_key for every epoch of the day (epoch in minutes, "
  .. "broadcast_key).",
  "When I create the ephemeral ids for today", "ephemeral_ids")
When('create the ephemeral ids for today', function()
  KOR.assert(ACK.secret_day_key, 'Secret day key not found')
  KOR.assert(ACK.broadcast_key, 'Broadcast key not found')
  local minutes = epoch_minutes('Epoch length (minutes) not found')
  ACK.ephemeral_ids = ephemeral_ids(ACK.secret_day_key, ACK.broadcast_key, minutes)
end)

Doc("Lists the day keys of list_of_infected whose ephemeral ids are among ephemeral_ids.",
  "When I create the proximity tracing of infected ids", "proximity_tracing")
When('create the proximity tracing of infected ids', function()
  local minutes = epoch_minutes('Number of moments not found')
  local infected, observed = ACK.list_of_infected, ACK.ephemeral_ids
  KOR.assert(luatype(infected) == 'table', 'List of infected not found')
  KOR.assert(luatype(observed) == 'table', 'List of ephemeral ids not found')
  KOR.assert(ACK.broadcast_key, 'Broadcast key not found')
  -- Observed ids by their bytes, with how often each was seen: a key is listed once per
  -- matching observation.
  local seen = {}
  for _, id in ipairs(observed) do
    local hex = O.to_hex(id)
    seen[hex] = (seen[hex] or 0) + 1
  end
  local found = {}
  for _, key in ipairs(infected) do
    for _, id in ipairs(ephemeral_ids(key, ACK.broadcast_key, minutes)) do
      for _ = 1, seen[id:hex()] or 0 do found[#found + 1] = key end
    end
  end
  ACK.proximity_tracing = found
end)
