-- BENCH: timing of script code over the engine's monotonic clock, which this module alone
-- receives. Every other value of a call repeats exactly with the same seed; clock
-- readings do not, so what BENCH measures is the one thing that makes output differ.

local clock = ...
local luatype = luatype or type

local BENCH = {}

local NS_PER_US = 1000
local US_PER_S = 1000000

-- The clock as two integers, seconds and nanoseconds from an arbitrary fixed origin.
function BENCH.clock()
  if luatype(clock) ~= 'function' then error('BENCH clock not available', 2) end
  return clock()
end

-- Microseconds from the reading s0, n0 to the reading s1, n1, as an integer (32 bits hold
-- about 35 minutes).
local function span_us(s0, n0, s1, n1)
  return (s1 - s0) * US_PER_S + (n1 - n0) // NS_PER_US
end

local Timer = {}
Timer.__index = Timer

-- A timer running from now.
function BENCH.timer()
  local s, n = BENCH.clock()
  return setmetatable({ s = s, n = n }, Timer)
end

-- Microseconds since the timer started, as an integer.
function Timer:us()
  local s, n = BENCH.clock()
  return span_us(self.s, self.n, s, n)
end

-- Milliseconds and seconds since the timer started, as floats.
function Timer:ms() return self:us() / 1000 end

function Timer:seconds() return self:us() / US_PER_S end

-- Starts the timer again; returns the microseconds it had run.
function Timer:reset()
  local s, n = BENCH.clock()
  local us = span_us(self.s, self.n, s, n)
  self.s, self.n = s, n
  return us
end

local function check_count(n)
  n = n or 1
  if math.type(n) ~= 'integer' or n < 1 then
    error('BENCH count must be a positive integer: ' .. tostring(n), 3)
  end
  return n
end

-- Runs f n times (once by default): the total microseconds and the mean per call.
function BENCH.time(f, n)
  n = check_count(n)
  if luatype(f) ~= 'function' then error('BENCH.time needs a function', 2) end
  local t = BENCH.timer()
  for _ = 1, n do f() end
  local total = t:us()
  return total, total / n
end

-- Times f as BENCH.time does and logs "label: X us per call (n calls)" at the act level;
-- returns the mean per call in microseconds.
function BENCH.report(label, f, n)
  n = check_count(n)
  local _, mean = BENCH.time(f, n)
  act(string.format('%s: %.3f us per call (%d calls)', tostring(label), mean, n))
  return mean
end

-- Kilobytes the interpreter holds now, after a full collection when collect is true.
function BENCH.memory(collect)
  if collect then collectgarbage('collect') end
  return collectgarbage('count')
end

return BENCH
