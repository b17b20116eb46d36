-- Debug statements: the trace and the state of a run written to the error channel, from
-- any section of a contract; nothing reaches the output document.

-- The execution trace, one line each.
function debug_traceback()
  for _, line in ipairs(KOR.traceback) do warn(line) end
end

-- The four heap tables, named in the order they fill; key material as markers of its length.
function debug_heap_dump()
  I.warn(heap_for_log())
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

local meanings = {
  backtrace = 'Writes the execution trace to the log.',
  trace = 'Writes the execution trace to the log.',
  debug = 'Writes the execution trace and the heap (IN, KIN, ACK, OUT) to the log.',
  schema = 'Writes the names and types of the heap objects to the log, without values.',
  codec = 'Writes the encoding records of the heap objects to the log.',
  config = 'Writes the configuration table CONF to the log.',
}

for _, word in ipairs({ 'backtrace', 'trace', 'debug', 'schema', 'codec', 'config' }) do
  Doc(meanings[word], 'Given ' .. word)
  Given(word, statements[word])
  Doc(meanings[word], 'When ' .. word)
  When(word, statements[word])
  Doc(meanings[word], 'Then ' .. word)
  Then(word, statements[word])
end
