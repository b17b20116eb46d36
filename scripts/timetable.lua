-- TIME: the proleptic Gregorian calendar in pure script code, for years 0000 to 9999. Days
-- are counted from 1970-01-01 (day 0) and fit script integers; seconds since the epoch do
-- not after 2038, so they travel as decimal text (or BIG) and as (day, second) pairs.
-- Dates are UTC and carry no leap seconds, as POSIX time does. There is no current time:
-- a call reads no clock here, so its output repeats.

local TIME = {}

local luatype = luatype or type

local SECONDS_PER_DAY = 86400
local MIN_YEAR, MAX_YEAR = 0, 9999
-- Days from 0000-03-01 to 1970-01-01, and days of a 400-year cycle.
local EPOCH_SHIFT = 719468
local DAYS_PER_ERA = 146097

TIME.WEEKDAYS = { 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday', 'Sunday' }

local MONTH_DAYS = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 }

local TIME_FIELDS = {
  { key = 'hour', name = 'hour', max = 23, note = '' },
  { key = 'min', name = 'minute', max = 59, note = '' },
  { key = 'sec', name = 'second', max = 59, note = ' (there are no leap seconds)' },
}

local function is_int(v) return math.type(v) == 'integer' end

function TIME.is_leap(year)
  if not is_int(year) then error('Invalid year, not an integer: ' .. tostring(year), 2) end
  return year % 4 == 0 and (year % 100 ~= 0 or year % 400 == 0)
end

function TIME.days_in_month(year, month)
  if month == 2 and TIME.is_leap(year) then return 29 end
  return MONTH_DAYS[month]
end

-- Raises the first thing wrong with a date; returns it when all is well.
function TIME.check(date)
  if luatype(date) ~= 'table' then error('Invalid date, not a table: ' .. type(date), 2) end
  local y, m, d = date.year, date.month, date.day
  if not is_int(y) or y < MIN_YEAR or y > MAX_YEAR then
    error('Invalid date: year must be an integer from 0 to 9999: ' .. tostring(y), 2)
  end
  if not is_int(m) or m < 1 or m > 12 then
    error('Invalid date: month must be an integer from 1 to 12: ' .. tostring(m), 2)
  end
  if not is_int(d) or d < 1 or d > TIME.days_in_month(y, m) then
    error(string.format('Invalid date: day %s does not exist in %04d-%02d', tostring(d), y, m), 2)
  end
  for _, f in ipairs(TIME_FIELDS) do
    local v = date[f.key] or 0
    if not is_int(v) or v < 0 or v > f.max then
      error('Invalid time: ' .. f.name .. ' must be an integer from 0 to ' .. f.max .. f.note
        .. ': ' .. tostring(v), 2)
    end
  end
  return date
end

-- A checked date table; hour, minute and second default to 0.
function TIME.date(year, month, day, hour, min, sec)
  return TIME.check({ year = year, month = month, day = day, hour = hour or 0, min = min or 0,
    sec = sec or 0 })
end

-- Days from 1970-01-01 to the date (negative before it). Years are shifted to begin in
-- March, so that the leap day ends the year and each 400-year era repeats exactly.
local function days_from_civil(y, m, d)
  if m <= 2 then y = y - 1 end
  local era = y // 400
  local yoe = y - era * 400
  local doy = (153 * (m > 2 and m - 3 or m + 9) + 2) // 5 + d - 1
  local doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
  return era * DAYS_PER_ERA + doe - EPOCH_SHIFT
end

local function civil_from_days(z)
  z = z + EPOCH_SHIFT
  local era = z // DAYS_PER_ERA
  local doe = z - era * DAYS_PER_ERA
  local yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
  local doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
  local mp = (5 * doy + 2) // 153
  local d = doy - (153 * mp + 2) // 5 + 1
  local m = mp < 10 and mp + 3 or mp - 9
  local y = yoe + era * 400
  if m <= 2 then y = y + 1 end
  return y, m, d
end

local MIN_DAY = days_from_civil(MIN_YEAR, 1, 1)
local MAX_DAY = days_from_civil(MAX_YEAR, 12, 31)

function TIME.days(date)
  TIME.check(date)
  return days_from_civil(date.year, date.month, date.day)
end

-- The date at the start of a day counted from 1970-01-01.
function TIME.from_days(days)
  if not is_int(days) or days < MIN_DAY or days > MAX_DAY then
    error('Day out of the range of years 0000 to 9999: ' .. tostring(days), 2)
  end
  local y, m, d = civil_from_days(days)
  return { year = y, month = m, day = d, hour = 0, min = 0, sec = 0 }
end

-- ISO weekday: 1 for Monday to 7 for Sunday (1970-01-01 was a Thursday).
function TIME.weekday(date)
  return (TIME.days(date) + 3) % 7 + 1
end

function TIME.weekday_name(date)
  return TIME.WEEKDAYS[TIME.weekday(date)]
end

-- Day of the year, 1 to 366.
function TIME.yearday(date)
  return TIME.days(date) - days_from_civil(date.year, 1, 1) + 1
end

-- Epoch seconds --------------------------------------------------------------------------

-- The day and the second within it of a date.
function TIME.epoch_pair(date)
  local days = TIME.days(date)
  return days, (date.hour or 0) * 3600 + (date.min or 0) * 60 + (date.sec or 0)
end

local function big(n) return BIG.from_decimal(tostring(n)) end

-- Seconds since 1970-01-01T00:00:00Z as decimal text, "-" before the epoch; the fraction
-- of a second, if any, is left out.
function TIME.epoch(date)
  local days, secs = TIME.epoch_pair(date)
  if days >= 0 then return (big(days) * big(SECONDS_PER_DAY) + big(secs)):decimal() end
  -- Before the epoch: the magnitude is the whole days back less the seconds into the day.
  local back = big(-days) * big(SECONDS_PER_DAY) - big(secs)
  local text = back:decimal()
  return text == '0' and text or '-' .. text
end

-- The date of epoch seconds given as an integer, decimal text (with "-" before the epoch)
-- or a BIG.
function TIME.from_epoch(value)
  local negative, magnitude = false, nil
  local t = type(value)
  if t == 'number' then
    if not is_int(value) then error('Epoch seconds must be an integer: ' .. tostring(value), 2) end
    negative, magnitude = value < 0, big(value < 0 and -value or value)
  elseif t == 'string' then
    local sign, digits = value:match('^(%-?)(%d+)$')
    if not digits or #digits > 15 then
      error('Epoch seconds must be decimal text of at most 15 digits: ' .. value, 2)
    end
    negative, magnitude = sign == '-', BIG.from_decimal(digits)
  elseif t == 'korvid.big' then
    magnitude = value
  else
    error('Epoch seconds must be an integer, decimal text or BIG, not ' .. t, 2)
  end
  local day_bytes = big(SECONDS_PER_DAY)
  local whole, rest = magnitude / day_bytes, (magnitude % day_bytes):int()
  if whole > big(MAX_DAY) then error('Epoch seconds beyond the year 9999: ' .. tostring(value), 2) end
  local days = whole:int()
  if negative then
    days = -days
    if rest > 0 then days, rest = days - 1, SECONDS_PER_DAY - rest end
    if days < MIN_DAY then error('Epoch seconds before the year 0000: ' .. tostring(value), 2) end
  end
  local date = TIME.from_days(days)
  date.hour, date.min, date.sec = rest // 3600, rest % 3600 // 60, rest % 60
  return date
end

-- RFC 3339 -------------------------------------------------------------------------------

-- Parses "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" (T or t or a blank, Z or z)
-- into a UTC date; the fraction digits are kept as text in "frac", the offset the text
-- carried in "offset" (minutes east of UTC).
function TIME.parse(text)
  if luatype(text) ~= 'string' then error('Invalid RFC 3339 text, not a string: ' .. type(text), 2) end
  local y, mo, d, h, mi, s, rest = text:match('^(%d%d%d%d)%-(%d%d)%-(%d%d)[Tt ](%d%d):(%d%d):(%d%d)(.*)$')
  if not y then error('Invalid RFC 3339 date and time: ' .. text, 2) end
  local frac, zone = rest:match('^%.(%d+)(.*)$')
  zone = zone or rest
  local offset
  if zone == 'Z' or zone == 'z' then
    offset = 0
  else
    local sign, oh, om = zone:match('^([+-])(%d%d):(%d%d)$')
    if not sign then error('Invalid RFC 3339 time offset in: ' .. text, 2) end
    oh, om = tonumber(oh), tonumber(om)
    if oh > 23 or om > 59 then error('Invalid RFC 3339 time offset in: ' .. text, 2) end
    offset = (sign == '-' and -1 or 1) * (oh * 60 + om)
  end
  local local_time = { year = tonumber(y), month = tonumber(mo), day = tonumber(d),
    hour = tonumber(h), min = tonumber(mi), sec = tonumber(s) }
  local ok, err = pcall(TIME.check, local_time)
  if not ok then error(tostring(err):gsub('^.-:%d+: ', '') .. ' in ' .. text, 2) end
  -- To UTC: subtract the offset from the seconds of the day, moving the day as needed.
  local days, secs = TIME.epoch_pair(local_time)
  secs = secs - offset * 60
  days, secs = days + secs // SECONDS_PER_DAY, secs % SECONDS_PER_DAY
  if days < MIN_DAY or days > MAX_DAY then error('Date out of the range 0000 to 9999 in UTC: ' .. text, 2) end
  local date = TIME.from_days(days)
  date.hour, date.min, date.sec = secs // 3600, secs % 3600 // 60, secs % 60
  date.frac, date.offset = frac, offset
  return date
end

-- The RFC 3339 text of a date in UTC, with its fraction digits when it has some.
function TIME.format(date)
  TIME.check(date)
  local frac = date.frac
  if frac ~= nil and (luatype(frac) ~= 'string' or not frac:match('^%d+$')) then
    error('Invalid fraction of a second, not decimal digits: ' .. tostring(frac), 2)
  end
  return string.format('%04d-%02d-%02dT%02d:%02d:%02d%sZ', date.year, date.month, date.day,
    date.hour or 0, date.min or 0, date.sec or 0, frac and '.' .. frac or '')
end

-- -1, 0 or 1 as date a is before, at or after date b (fractions left out).
function TIME.compare(a, b)
  local da, sa = TIME.epoch_pair(a)
  local db, sb = TIME.epoch_pair(b)
  if da ~= db then return da < db and -1 or 1 end
  if sa ~= sb then return sa < sb and -1 or 1 end
  return 0
end

return TIME
