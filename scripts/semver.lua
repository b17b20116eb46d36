-- Semantic versions: parsing of "major.minor.patch-prerelease+build" texts and their
-- ordering by the Semantic Versioning 2.0.0 precedence rules.

local semver = {}
local mt = {}
mt.__index = semver

-- Numbers are kept as digit texts without leading zeros and compared by length, then
-- lexically, so that no version part can overflow the 32-bit integers of the interpreter.
local function canon(digits)
  local s = digits:gsub("^0+", "")
  if s == "" then return "0" end
  return s
end

local function cmp_numeric(a, b)
  if #a ~= #b then return #a < #b and -1 or 1 end
  if a == b then return 0 end
  return a < b and -1 or 1
end

local function parse(text)
  if type(text) == "number" then text = tostring(math.tointeger(text) or text) end
  if type(text) ~= "string" then
    error("Invalid version: not a text but a " .. type(text), 3)
  end
  local s = text:match("^%s*(.-)%s*$")
  local major, rest = s:match("^(%d+)(.*)$")
  if not major then
    error("Invalid version: does not start with a number: " .. text, 3)
  end
  local minor, patch = "0", "0"
  local m, r = rest:match("^%.(%d+)(.*)$")
  if m then
    minor, rest = m, r
    local p, r2 = rest:match("^%.(%d+)(.*)$")
    if p then patch, rest = p, r2 end
  end
  local prerelease, build
  local pre, r3 = rest:match("^%-([%w%.%-]+)(.*)$")
  if pre then prerelease, rest = pre, r3 end
  local b, r4 = rest:match("^%+([%w%.%-]+)(.*)$")
  if b then build, rest = b, r4 end
  if rest ~= "" then error("Invalid version: unexpected text after version: " .. text, 3) end
  if prerelease then
    for id in (prerelease .. "."):gmatch("(.-)%.") do
      if id == "" then error("Invalid version: empty prerelease identifier: " .. text, 3) end
    end
  end
  return canon(major), canon(minor), canon(patch), prerelease, build
end

local function new(major, minor, patch)
  local v = {}
  if minor == nil and patch == nil then
    v.major, v.minor, v.patch, v.prerelease, v.build = parse(major)
  else
    local text = tostring(major) .. "." .. tostring(minor or 0) .. "." .. tostring(patch or 0)
    v.major, v.minor, v.patch, v.prerelease, v.build = parse(text)
  end
  return setmetatable(v, mt)
end

local function split_ids(pre)
  local ids = {}
  for id in (pre .. "."):gmatch("(.-)%.") do ids[#ids + 1] = id end
  return ids
end

-- Prerelease precedence: numeric identifiers compare numerically and below alphanumeric
-- ones, alphanumeric ones in byte order; a longer list wins when all shared fields match.
local function cmp_prerelease(a, b)
  if a == b then return 0 end
  if not a then return 1 end
  if not b then return -1 end
  local ia, ib = split_ids(a), split_ids(b)
  for i = 1, math.min(#ia, #ib) do
    local x, y = ia[i], ib[i]
    local xn, yn = x:match("^%d+$") ~= nil, y:match("^%d+$") ~= nil
    local c
    if xn and yn then
      c = cmp_numeric(canon(x), canon(y))
    elseif xn then
      c = -1
    elseif yn then
      c = 1
    elseif x ~= y then
      c = x < y and -1 or 1
    else
      c = 0
    end
    if c ~= 0 then return c end
  end
  if #ia == #ib then return 0 end
  return #ia < #ib and -1 or 1
end

function semver.compare(a, b)
  local c = cmp_numeric(a.major, b.major)
  if c == 0 then c = cmp_numeric(a.minor, b.minor) end
  if c == 0 then c = cmp_numeric(a.patch, b.patch) end
  if c == 0 then c = cmp_prerelease(a.prerelease, b.prerelease) end
  return c
end

mt.__eq = function(a, b) return semver.compare(a, b) == 0 end
mt.__lt = function(a, b) return semver.compare(a, b) < 0 end
mt.__le = function(a, b) return semver.compare(a, b) <= 0 end
mt.__tostring = function(v)
  local s = v.major .. "." .. v.minor .. "." .. v.patch
  if v.prerelease then s = s .. "-" .. v.prerelease end
  if v.build then s = s .. "+" .. v.build end
  return s
end

return setmetatable(semver, { __call = function(_, ...) return new(...) end })
