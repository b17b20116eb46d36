-- Bootstrap run before every script: the interim form, until the runtime modules exist.
-- It sets the defaults table and loads what is available.
CONF = CONF or {}
return true
