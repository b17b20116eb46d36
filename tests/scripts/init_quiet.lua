-- conf: debug=3
-- The bootstrap writes nothing on the script output, at any verbosity.
assert(DEBUG == 3 and CONF.heapguard == true)
