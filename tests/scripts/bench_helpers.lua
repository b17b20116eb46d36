-- BENCH: the monotonic clock reaches scripts through BENCH only; timers and timing runs
-- count what they should.

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- Two integers, never going back.
local s0, n0 = BENCH.clock()
assert(math.type(s0) == 'integer' and math.type(n0) == 'integer' and n0 >= 0 and n0 < 1000000000)
local s1, n1 = BENCH.clock()
assert(s1 > s0 or (s1 == s0 and n1 >= n0))

-- No other way to the clock: no global holds it, and loading the module anew hands the
-- clock to that module alone.
for name, v in pairs(_G) do
  assert(v ~= BENCH.clock or name == nil, name)
end
local again = require('korvid_bench')
assert(again ~= BENCH and math.type((again.clock())) == 'integer')

-- A timer counts up; reset returns what it had and starts again.
local t = BENCH.timer()
local calls = 0
local total, mean = BENCH.time(function() calls = calls + 1 end, 25)
assert(calls == 25 and math.type(total) == 'integer' and total >= 0 and mean == total / 25)
assert(t:us() >= total and t:ms() >= 0 and t:seconds() >= 0)
assert(t:reset() >= total and t:us() >= 0)
assert(BENCH.report('noop', function() calls = calls + 1 end, 3) >= 0 and calls == 28)
assert(BENCH.memory(true) > 0)

raises('BENCH count must be a positive integer: 0', BENCH.time, function() end, 0)
raises('BENCH count must be a positive integer: 1.5', BENCH.report, 'x', function() end, 1.5)
raises('BENCH.time needs a function', BENCH.time, 'f')
print('bench checked')
