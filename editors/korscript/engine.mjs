// What the editors ask the engine itself, through a loaded Korvid instance or worker (the
// WebAssembly package; calls may answer at once or as promises): the statement reference
// with the modules each scenario loads, and the contract check, which parses a contract as a
// run would (rules applied, scenarios loaded, every line matched) without running a
// statement. So they see exactly the statements of the engine they run on.
import { contractError } from './language.mjs';

// A plain script printing { statements, requires }: the reference of `korvid
// --statements=json` and, for every module that loads others while it loads (petition loads
// credential), their names, recorded by wrapping load_scenario (which answers the module's
// table: petition and reflow read credential's shared helpers from it).
const REFERENCE_SCRIPT = `
local requires, loading = {}, {}
local load_module = load_scenario
load_scenario = function(name)
  local outer = loading[#loading]
  if outer then
    requires[outer] = requires[outer] or {}
    table.insert(requires[outer], name)
  end
  loading[#loading + 1] = name
  local module = load_module(name)
  loading[#loading] = nil
  return module
end
local statements = require('korvid_reference').json()
print('{"statements":' .. statements .. ',"requires":' .. JSON.encode(requires) .. '}')
`;

export async function loadReference(korvid) {
  return JSON.parse(await korvid.script(REFERENCE_SCRIPT, { conf: 'debug=0' }));
}

// The contract's problems, as the engine reads it without running it (Korvid's inspect): one
// { line, message, hint, severity } per line that does not parse ('error') or parses but
// cannot succeed ('warning'); see contractError. line is null for the text as a whole. An
// empty text has none here (its run fails as too short to parse).
export async function checkContract(korvid, text) {
  if (text.trim() === '') return [];
  const { errors, warnings } = await korvid.inspect(text, { conf: 'debug=0' });
  const problem = (severity) => (e) => ({ ...contractError(e.message), line: e.line || null, severity });
  return [...errors.map(problem('error')), ...(warnings ?? []).map(problem('warning'))];
}
