-- Integer statistics over the values of a table, computed with BIG integers: average,
-- sample variance and standard deviation, each rounded down.

local ltype = luatype or type
local sorted_keys = require_once("korvid_common").sorted_keys

local stats = {}

-- A value as a BIG: numbers and byte strings are read as decimal digits only.
local function to_big(v)
  local t = type(v)
  if t == "number" then return BIG.from_decimal(tostring(v)) end
  if t == "korvid.big" then return v end
  if iskor(t) then return BIG.from_decimal(v:octet():string()) end
  error("Unknown type for number", 3)
end

-- The values in key order: the sums do not depend on it, but the first failure does.
local function values(t)
  if ltype(t) ~= "table" then error("Unknown type for number", 3) end
  local res = {}
  for _, k in ipairs(sorted_keys(t)) do res[#res + 1] = to_big(t[k]) end
  return res
end

local function big_of_count(n) return BIG.from_decimal(tostring(n)) end

-- A sum that no longer grows has wrapped past the capacity of a BIG.
local function add_checked(sum, v)
  local res = sum + v
  if res < sum then error("Overflow in sum", 3) end
  return res
end

local function average_of(vals)
  if #vals == 0 then error("No numbers in array", 3) end
  local sum = BIG.new(0)
  for _, v in ipairs(vals) do sum = add_checked(sum, v) end
  return sum / big_of_count(#vals)
end

function stats.average(t) return average_of(values(t)) end

function stats.variance(t)
  local vals = values(t)
  local m = average_of(vals)
  if #vals < 2 then error("Not enough numbers (at least 2)", 2) end
  local sum = BIG.new(0)
  for _, v in ipairs(vals) do
    -- The distance from the mean, whichever side the value is on.
    local d = v < m and m - v or v - m
    sum = add_checked(sum, d * d)
  end
  return sum / big_of_count(#vals - 1)
end

function stats.standardDeviation(t) return BIG.sqrt(stats.variance(t)) end

return stats
