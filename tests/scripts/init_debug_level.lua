-- conf: debug=1
-- At verbosity 1 the heap guard is off.
assert(DEBUG == 1 and CONF.heapguard == false)
