-- MessagePack with the native values: an OCTET, a BIG and the two kinds of curve point are
-- written as a marker byte and the URL64 text of their bytes with a 4-byte big-endian
-- length in front, and read back into values of their class. Every require builds these
-- on a fresh copy of the plain codec, so MPACK and earlier copies keep the plain forms.

local MP = require('msgpack')

local byte = string.byte
local char = string.char
local sub = string.sub
local pack = string.pack
local unpack = string.unpack
local need = MP.need

local function url64_of(o)
  return OCTET.to_url64(o)
end

-- The encoder of marker for values whose bytes are bytes_of(v).
local function encoder(marker, bytes_of)
  local m = char(marker)
  return function(v) return m .. pack('>s4', url64_of(bytes_of(v))) end
end

local function itself(v) return v end
local function octet_of(v) return v:octet() end

MP.encoder_functions['korvid.octet'] = encoder(0xc7, itself)
MP.encoder_functions['korvid.big'] = encoder(0xc8, octet_of)
MP.encoder_functions['korvid.ecp'] = encoder(0xd4, octet_of)
MP.encoder_functions['korvid.ecp2'] = encoder(0xd5, octet_of)

-- The length-prefixed text after a marker, its length checked against the input first.
local function read_text(s, pos)
  need(s, pos, 4)
  -- a length of 2^31 or more cannot be met by any text this interpreter holds
  if byte(s, pos) >= 0x80 then need(s, pos, math.maxinteger) end
  local n = unpack('>I4', s, pos)
  need(s, pos + 4, n)
  return sub(s, pos + 4, pos + 3 + n), pos + 4 + n
end

local function decoder(build)
  return function(s, pos)
    local text
    text, pos = read_text(s, pos)
    return build(OCTET.from_url64(text)), pos
  end
end

MP.decoder_functions[0xc7] = decoder(itself)
MP.decoder_functions[0xc8] = decoder(function(o) return BIG.new(o) end)
MP.decoder_functions[0xd4] = decoder(function(o) return ECP.new(o) end)
MP.decoder_functions[0xd5] = decoder(function(o) return ECP2.new(o) end)
-- Extension values are written in forms these four markers leave to them.
for _, marker in ipairs({0xc7, 0xc8, 0xd4, 0xd5}) do MP.taken_markers[marker] = true end

return MP
