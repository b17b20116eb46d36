-- Every registered statement is described beside its registration, with one line of
-- meaning and an example that is a line of that very statement.
local R = require('korvid_reference')
local problems = R.problems(R.entries())
if #problems > 0 then
  error(#problems .. ' statements are not described. Write Doc(meaning, example) right before'
    .. ' each registration, then run make docs:\n' .. table.concat(problems, '\n'), 0)
end
