-- TIME: fixed dates on both sides of 2038 and of the epoch, leap years, weekdays, RFC 3339
-- parsing and printing with offsets and fractions, and the refusals of invalid dates.

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Text, epoch seconds, ISO weekday, day of the year.
for _, c in ipairs({
  { '1970-01-01T00:00:00Z', '0', 4, 1 },
  { '1969-12-31T23:59:59Z', '-1', 3, 365 },
  { '2000-02-29T00:00:00Z', '951782400', 2, 60 },
  { '2038-01-19T03:14:07Z', '2147483647', 2, 19 },
  { '2038-01-19T03:14:08Z', '2147483648', 2, 19 },
  { '2100-03-01T00:00:00Z', '4107542400', 1, 60 },
  { '0000-01-01T00:00:00Z', '-62167219200', 6, 1 },
  { '9999-12-31T23:59:59Z', '253402300799', 5, 365 },
}) do
  local text, epoch, weekday, yearday = c[1], c[2], c[3], c[4]
  local d = TIME.parse(text)
  assert(TIME.epoch(d) == epoch, text .. ' epoch ' .. TIME.epoch(d))
  assert(TIME.format(d) == text, text)
  assert(TIME.weekday(d) == weekday, text .. ' weekday ' .. TIME.weekday(d))
  assert(TIME.yearday(d) == yearday, text .. ' yearday ' .. TIME.yearday(d))
  assert(TIME.format(TIME.from_epoch(epoch)) == text, text .. ' from epoch text')
  assert(TIME.compare(TIME.from_epoch(epoch), d) == 0)
end
assert(TIME.weekday_name(TIME.date(2000, 2, 29)) == 'Tuesday')
-- Epoch seconds as script integers and as BIG.
assert(TIME.format(TIME.from_epoch(2147483647)) == '2038-01-19T03:14:07Z')
assert(TIME.format(TIME.from_epoch(-86400)) == '1969-12-31T00:00:00Z')
assert(TIME.format(TIME.from_epoch(BIG.from_decimal('4107542400'))) == '2100-03-01T00:00:00Z')
local days, secs = TIME.epoch_pair(TIME.parse('2100-03-01T00:00:01Z'))
assert(days == 47541 and secs == 1)

-- Leap years: every fourth, not every hundredth, every four hundredth.
for year, leap in pairs({ [1900] = false, [2000] = true, [2004] = true, [2100] = false,
    [2400] = true, [2023] = false, [0] = true }) do
  assert(TIME.is_leap(year) == leap, tostring(year))
  assert(TIME.days_in_month(year, 2) == (leap and 29 or 28))
end

-- Days read back to dates and back: over the whole range in strides, and day by day
-- across the epoch, 2038 and 2100, where consecutive days follow and weekdays cycle.
local first, last = TIME.days(TIME.date(0, 1, 1)), TIME.days(TIME.date(9999, 12, 31))
for day = first, last, 997 do assert(TIME.days(TIME.from_days(day)) == day, day) end
assert(TIME.days(TIME.from_days(last)) == last)
for _, start in ipairs({ -800, TIME.days(TIME.date(2037, 6, 1)), TIME.days(TIME.date(2099, 6, 1)) }) do
  local prev = TIME.from_days(start)
  for day = start + 1, start + 800 do
    local d = TIME.from_days(day)
    assert(TIME.days(d) == day and TIME.compare(prev, d) == -1, day)
    assert(TIME.weekday(d) == TIME.weekday(prev) % 7 + 1, day)
    prev = d
  end
end
assert(last - first + 1 == 3652425, 'days of 10000 Gregorian years')

-- Offsets move the date to UTC; fractions are kept; "t", "z" and a blank are accepted.
local d = TIME.parse('2000-03-01T00:30:00.125+01:00')
assert(TIME.format(d) == '2000-02-29T23:30:00.125Z' and d.offset == 60 and d.frac == '125')
assert(TIME.format(TIME.parse('2037-12-31T20:00:00-05:30')) == '2038-01-01T01:30:00Z')
assert(TIME.format(TIME.parse('2000-01-01t00:00:00z')) == '2000-01-01T00:00:00Z')
assert(TIME.format(TIME.parse('2000-01-01 00:00:00Z')) == '2000-01-01T00:00:00Z')

-- Refusals, each with its reason.
for _, c in ipairs({
  { '2001-02-29T00:00:00Z', 'Invalid date: day 29 does not exist in 2001-02' },
  { '2100-02-29T00:00:00Z', 'Invalid date: day 29 does not exist in 2100-02' },
  { '2000-04-31T00:00:00Z', 'Invalid date: day 31 does not exist in 2000-04' },
  { '2000-00-10T00:00:00Z', 'Invalid date: month must be an integer from 1 to 12: 0' },
  { '2000-13-01T00:00:00Z', 'Invalid date: month must be an integer from 1 to 12: 13' },
  { '2000-01-00T00:00:00Z', 'Invalid date: day 0 does not exist in 2000-01' },
  { '2000-01-01T24:00:00Z', 'Invalid time: hour must be an integer from 0 to 23: 24' },
  { '2000-01-01T00:60:00Z', 'Invalid time: minute must be an integer from 0 to 59: 60' },
  { '2016-12-31T23:59:60Z', 'second must be an integer from 0 to 59 (there are no leap seconds)' },
  { '2000-01-01T00:00:00', 'Invalid RFC 3339 time offset in: 2000-01-01T00:00:00' },
  { '2000-01-01T00:00:00+24:00', 'Invalid RFC 3339 time offset' },
  { '2000-01-01T00:00:00.Z', 'Invalid RFC 3339 time offset' },
  { '20000-01-01T00:00:00Z', 'Invalid RFC 3339 date and time: 20000-01-01T00:00:00Z' },
  { '2000-1-01T00:00:00Z', 'Invalid RFC 3339 date and time' },
  { '0000-01-01T00:00:00+00:01', 'Date out of the range 0000 to 9999 in UTC' },
}) do
  raises(c[2], TIME.parse, c[1])
end
raises('Invalid date: year must be an integer from 0 to 9999: 10000', TIME.date, 10000, 1, 1)
raises('Invalid date: month must be an integer from 1 to 12: 1.5', TIME.date, 2000, 1.5, 1)
raises('Epoch seconds beyond the year 9999', TIME.from_epoch, '253402300800')
raises('Epoch seconds before the year 0000', TIME.from_epoch, '-62167219201')
raises('Epoch seconds must be an integer: 1.5', TIME.from_epoch, 1.5)
raises('Epoch seconds must be decimal text', TIME.from_epoch, '12a')
raises('Invalid fraction of a second', TIME.format, { year = 2000, month = 1, day = 1, frac = 'x' })
print('timetable checked')
