-- Debug statements: the trace and the state of a run written to the error channel, from
-- any section of a contract; nothing reaches the output document.

-- The execution trace, one line each.
function debug_traceback()
  for _, line in ipairs(KOR.traceback) do warn(line) end
end

-- The four heap tables, named in the order they fill.
function debug_heap_dump()
  I.warn({ a_GIVEN_in = IN, b_GIVEN_in = KIN, c_WHEN_ack = ACK, d_THEN_out = OUT })
end

-- The heap's shape: names and types, no values.
function debug_heap_schema()
  I.schema({ SCHEMA = KOR.heap() })
end

function debug_codec()
  I.warn({ CODEC = KOR.CODEC })
end

local function debug_config()
  I.warn(CONF)
end

local statements = {
  backtrace = debug_traceback,
  trace = debug_traceback,
  debug = function() KOR.debug() end,
  schema = debug_heap_schema,
  codec = debug_codec,
  config = debug_config,
}

for _, word in ipairs({ 'backtrace', 'trace', 'debug', 'schema', 'codec', 'config' }) do
  Given(word, statements[word])
  When(word, statements[word])
  Then(word, statements[word])
end
