-- The shuffle of the random statements against its plain definition: each step draws
-- r = random_int16() % i + 1 and moves the r-th remaining element to the result.

-- The plain definition, moving the later elements down at every step.
local function plain_shuffle(t, draw)
  local rest, res = {}, {}
  for i = 1, #t do rest[i] = t[i] end
  for i = #rest, 2, -1 do
    local r = draw() % i + 1
    res[#res + 1] = rest[r]
    table.remove(rest, r)
  end
  res[#res + 1] = rest[1]
  return res
end

-- A reproducible stream of 16-bit draws, replayed for both shuffles.
local function stream(seed)
  local x = seed
  return function()
    x = (x * 1103515245 + 12345) & 0x7fffffff
    return (x >> 8) & 0xffff
  end
end

local saved = random_int16
for _, n in ipairs({1, 2, 3, 7, 64, 100, 1000, 4097}) do
  local t = {}
  for i = 1, n do t[i] = i * 3 end
  local expected = plain_shuffle(t, stream(n))
  local draws = 0
  local replay = stream(n)
  random_int16 = function()
    draws = draws + 1
    return replay()
  end
  local got = shuffle_array_f(t)
  random_int16 = saved
  assert(draws == n - 1, "draws for " .. n .. ": " .. draws)
  assert(#got == n, "length for " .. n)
  for i = 1, n do assert(got[i] == expected[i], "element " .. i .. " of " .. n) end
  -- The argument keeps its elements.
  for i = 1, n do assert(t[i] == i * 3) end
end

-- Tables that are not arrays with at least one element are refused.
for _, bad in ipairs({{}, {a = 1}, {[1] = 1, [3] = 3}, {1, 2, x = 3}}) do
  local ok, err = pcall(shuffle_array_f, bad)
  assert(not ok and err:find("Randomized object is not an array", 1, true), tostring(err))
end
print("ok")
