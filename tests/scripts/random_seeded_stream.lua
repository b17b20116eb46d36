-- conf: rngseed=hex:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f
-- The generator's stream with a configured seed: four bytes seed the interpreter's string
-- hashing, the next 256 are the runtime_random256 snapshot, then scripts draw in order.
assert(#RNGSEED == 64 and RNGSEED:hex() == "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f")
local snapshot = runtime_random256()
assert(#snapshot == 256)
local again = runtime_random256()
for i = 1, 256 do assert(snapshot[i] == again[i]) end
print(table.concat(snapshot, " "))
print(random_int8(), random8(), random_int16(), random16(), random())
print(random_int32(), random32())
