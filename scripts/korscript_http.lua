-- The HTTP statements: an http or https URL checked for a valid host (registered name,
-- IPv4, IPv6 or IPvFuture literal), and query parameters appended to it with their names
-- and values percent-normalised.

local UNRESERVED = "[%w%-%._~]"
local SUB_DELIMS = "[!%$&'%(%)%*%+,;=]"

local function unreserved(c) return c:match(UNRESERVED) ~= nil end

local function sub_delim(c) return c:match(SUB_DELIMS) ~= nil end

-- Host checks ---------------------------------------------------------------------------

-- A dotted IPv4 address: four decimal parts of up to three digits, no leading zero, each
-- at most 255.
local function ipv4(s)
  local parts = { s:match('^(%d+)%.(%d+)%.(%d+)%.(%d+)$') }
  if #parts ~= 4 then return false end
  for _, p in ipairs(parts) do
    if #p > 3 or (#p > 1 and p:sub(1, 1) == '0') or tonumber(p) > 255 then return false end
  end
  return true
end

-- The groups of a run of h16 separated by ":" (the empty run has none); an IPv4 address
-- is allowed as the last group when last is set, and counts as two. Nothing when a group
-- is malformed.
local function h16_groups(run, last)
  if run == '' then return 0 end
  local groups = {}
  for g in (run .. ':'):gmatch('([^:]*):') do groups[#groups + 1] = g end
  local count = 0
  for i, g in ipairs(groups) do
    if last and i == #groups and g:find('.', 1, true) then
      if not ipv4(g) then return end
      count = count + 2
    elseif g:match('^%x%x?%x?%x?$') then
      count = count + 1
    else
      return
    end
  end
  return count
end

-- An IPv6 address of RFC 3986: eight groups, or at most seven around one "::".
local function ipv6(s)
  local at = s:find('::', 1, true)
  if not at then
    return h16_groups(s, true) == 8
  end
  local left, right = s:sub(1, at - 1), s:sub(at + 2)
  if right:find('::', 1, true) then return false end
  local l, r = h16_groups(left, false), h16_groups(right, true)
  return l ~= nil and r ~= nil and l + r <= 7
end

-- "v", hex digits, ".", then unreserved characters, sub-delimiters or ":".
local function ipvfuture(s)
  local tail = s:match('^v%x+%.(.+)$')
  if not tail then return false end
  for c in tail:gmatch('.') do
    if not (unreserved(c) or sub_delim(c) or c == ':') then return false end
  end
  return true
end

-- A registered name: unreserved characters, sub-delimiters and percent escapes.
local function reg_name(s)
  local i = 1
  while i <= #s do
    local c = s:sub(i, i)
    if c == '%' then
      if not s:sub(i + 1, i + 2):match('^%x%x$') then return false end
      i = i + 3
    elseif unreserved(c) or sub_delim(c) then
      i = i + 1
    else
      return false
    end
  end
  return true
end

-- The message for an invalid host, or nothing when it is valid.
local function host_fault(host)
  local literal = host:match('^%[(.*)%]$')
  if literal then
    if literal:sub(1, 1) == 'v' then
      if not ipvfuture(literal) then return "invalid IPvFuture literal '" .. host .. "'" end
    elseif not ipv6(literal) then
      return "invalid IPv6 address '" .. host .. "'"
    end
    return
  end
  -- A name of digits and dots that is no IPv4 address is still a registered name.
  if host == '' or not (ipv4(host) or reg_name(host)) then
    return "invalid host value '" .. host .. "'"
  end
end

-- Percent normalisation -----------------------------------------------------------------

-- text with its escapes of unreserved characters decoded, its other escapes in upper-case
-- hex, and every character outside the unreserved set escaped, so that a parameter cannot
-- carry "&", "=", "#" or a blank into the URL. The message of a malformed escape, if any.
local function percent_normalise(text)
  local out = {}
  local i = 1
  while i <= #text do
    local c = text:sub(i, i)
    if c == '%' then
      local hex = text:sub(i + 1, i + 2)
      if #hex < 2 then
        return nil, "unfinished percent encoding at end of URI '" .. text .. "'"
      end
      if not hex:match('^%x%x$') then
        return nil, "invalid percent encoding '%" .. hex .. "' in URI '" .. text .. "'"
      end
      local decoded = string.char(tonumber(hex, 16))
      out[#out + 1] = unreserved(decoded) and decoded or '%' .. hex:upper()
      i = i + 3
    else
      out[#out + 1] = unreserved(c) and c or string.format('%%%02X', c:byte())
      i = i + 1
    end
  end
  return table.concat(out)
end

-- Statements ----------------------------------------------------------------------------

Doc("Checks that the object is an http or https URL with a valid host and keeps it as the url.",
  "When I create the url from 'endpoint'", "url")
When("create the url from ''", function(src)
  local value = have(src)
  empty('url')
  local text = O.to_string(value):lower()
  KOR.assert(text:find('^https?://'), 'Invalid http prefix in url: ' .. text)
  local host = text:match('^https?://([^/]*)')
  local fault = host_fault(host)
  KOR.assert(not fault, fault)
  -- An object moved into a dictionary leaves its record behind; the url's replaces it.
  KOR.CODEC.url = nil
  create('url', value, { encoding = 'string', kortype = 'element', content = 'url' })
end)

Doc("Appends the object as a query parameter, named after it and percent-escaped, to the url.",
  "When I append 'page' as http request to 'url'")
When("append '' as http request to ''", function(param, dest)
  local value = have(param)
  local url = have(dest)
  local codec = KOR.CODEC[uscore(dest)]
  KOR.assert(codec and codec.content == 'url',
      'Cannot append http request to invalid url: ' .. dest)
  local name, fault = percent_normalise(param)
  KOR.assert(name, fault)
  local text
  text, fault = percent_normalise(O.to_string(value):lower())
  KOR.assert(text, fault)
  -- Lower-case, keeping the escapes of parameters appended before in upper-case hex.
  local base = O.to_string(url):lower():gsub('%%(%x%x)', function(hex) return '%' .. hex:upper() end)
  local join = base:find('?', 1, true) and '&' or '?'
  ACK[uscore(dest)] = O.from_string(base .. join .. name .. '=' .. text)
end)
