-- The BIG class as scripts see it: the native class table with the integer square root.
local big = require('big')

-- floor(sqrt(n)) by Newton's iteration on integers: plain additions (never reduced) and
-- integer divisions, stopping when the estimate no longer decreases.
function big.sqrt(n)
  if n:bits() == 0 then return n end
  local two = big.new(2)
  local x = n
  local y = (x + n / x) / two
  while y < x do
    x = y
    y = (x + n / x) / two
  end
  return x
end

return big
