-- What a plain script can and cannot reach.
for _, name in ipairs({"dofile", "loadfile", "os", "package"}) do
  assert(_G[name] == nil, name .. " must not be reachable")
end
assert(io.open == nil and io.read == nil and io.lines == nil)
assert(io.write == write)
assert(loadstring == load)
assert(_VERSION == "Lua 5.3")
for _, name in ipairs({"coroutine", "table", "string", "math", "utf8", "debug", "bit32"}) do
  assert(type(_G[name]) == "table", name .. " is opened")
end
assert(bit32.band(0xff, 0x0f) == 0x0f)

-- Build globals.
assert(VERSION == "2.0.0")
assert(type(COMMIT) == "string" and #COMMIT == 8)
assert(BRANCH == nil)
assert(ARCH == "LINUX" and MAKETARGET == "android-arm")
assert(type(CFLAGS) == "string")
assert(DEBUG == 2)
assert(DATA == nil and KEYS == nil)
assert(type(CODE) == "string" and CODE:find("What a plain script", 1, true))

-- Numbers: 32-bit integers, single-precision floats.
assert(math.maxinteger == 2147483647)
assert(math.type(2147483647) == "integer")
assert(math.type(2147483648) == "float")
assert(tostring(100.0) == "100.0" and tostring(100) == "100")
assert(tostring(1e7) == "1e+07")
assert(tostring(0.1) == "0.1")

-- require: standard libraries by exact name only, unknown names give nothing.
assert(require("coroutine") == coroutine)
assert(require("Coroutine") == nil)
assert(require("no_such_module_anywhere") == nil)
assert(require(true) == nil)
