-- The contract being run, as the runtime sees it. The runtime loads first and serves plain
-- scripts too, so it reads none of the contract engine's globals: the engine puts its own
-- answers into this table as it loads (korscript.lua the heap and its check,
-- korscript_data.lua the codecs and encodings). The defaults are those of a plain script, which has no heap, no
-- codec records and no encodings by name. Modules reach the table with
-- require_once('korvid_contract'), so every one of them sees what the engine registered.

local CONTRACT = {}

-- The heap tables IN, KIN (the KEYS document), ACK and OUT, in that order.
function CONTRACT.heap() end

-- The kind ('array', 'dictionary', 'schema'...) of the codec recorded for the heap object
-- of that name, or nil.
function CONTRACT.kortype(_name) return nil end

-- The encoder of the heap object of that name, and whether it takes the whole value (a
-- schema's own export) rather than each leaf; nil when values stay as they are.
function CONTRACT.outcast(_name) return nil, false end

-- The encoder of an encoding name ('hex', 'base64', a schema...), or nil.
function CONTRACT.encoder(_name) return nil end

-- A failed check of a predicate (the crypto modules' verify functions), which answers: the
-- engine's check (KOR.check) answers false inside an If block; anywhere else, and without the
-- engine, the failure is an error placed at the predicate's caller.
function CONTRACT.check(condition, message)
  if condition then return true end
  error(message, 3)
end

-- A failed check of a runtime helper: an error placed at the helper's caller. The engine's
-- check (KOR.assert) fails a contract's statement the same way, and inside an If block
-- makes the block false instead; neither returns when the condition does not hold.
function CONTRACT.assert(condition, message)
  if condition then return true end
  error(message, 3)
end

return CONTRACT
