-- The AES class: counter mode with its little-endian counter, its key and IV checks, and
-- GCM as the ECDH class's AEAD.
local O = require('octet')
local AES = require('aes')
local E = require('korvid_ecdh')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

assert(AES == aes)
for _, name in ipairs({'gcm_encrypt', 'gcm_decrypt', 'ctr_process', 'ctr'}) do
  assert(type(AES[name]) == 'function', name)
end

-- Keystream blocks for the counters IV, IV + 1, IV + 2, counted from byte 0 (the counter
-- carries through all sixteen bytes here).
local key = O.from_hex('2b7e151628aed2a6abf7158809cf4f3c')
local iv = O.from_hex('fffffffffffffffffffffffffffffffe')
local stream = AES.ctr_process(key, O.zero(48), iv)
assert(stream:hex() == 'd1b714b6fbf5fff1289aee2a4c4eeda3a18c80e3b93a86d370cfef49ce429bd5' ..
                       'ad37b47ab5926180fe8dcb998c113450')
assert(AES.ctr(key, O.zero(16), O.from_hex('000000000000000000000000000000ff')) == stream:sub(17, 32))
assert(AES.ctr(key, O.zero(16), O.from_hex('010000000000000000000000000000ff')) == stream:sub(33, 48))
-- 16 zero bytes give AES(key, IV): SP 800-38A's first CTR block for AES-128 and AES-256.
assert(AES.ctr(key, O.zero(16), O.from_hex('f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff')):hex() ==
       'ec8cdf7398607cb0f2d21675ea9ea1e4')
local key256 = O.from_hex('603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4')
assert(AES.ctr(key256, O.zero(16), O.from_hex('f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff')):hex() ==
       '0bdf7df1591716335e9a8b15c860c502')

-- Applying twice restores the data; any length, the last block partial.
local data = O.from_string('five!')
local once = AES.ctr(key, data, iv)
assert(#once == 5 and once == O.xor(data, stream))
assert(AES.ctr(key, once, iv) == data)
local long = O.random(1000)
assert(AES.ctr_process(key256, AES.ctr_process(key256, long, iv), iv) == long)

-- Keys of 16 or 32 bytes only, IVs of 12 bytes or more; a short IV is completed with
-- zero bytes, a long one contributes its first 16.
raises('AES-CTR process aborted', AES.ctr, O.random(24), data, iv)
raises('AES-CTR process aborted', AES.ctr, O.random(20), data, iv)
raises('AES-CTR process aborted', AES.ctr, key, data, O.random(11))
local iv12 = O.random(12)
assert(AES.ctr(key, data, iv12) == AES.ctr(key, data, iv12 .. O.zero(4)))
assert(AES.ctr(key, data, iv .. O.random(8)) == AES.ctr(key, data, iv))

-- GCM is the ECDH class's AEAD, checks and messages included; it takes 24-byte keys.
local k24, giv = O.random(24), O.random(12)
local ct, tag = AES.gcm_encrypt(k24, 'plain text', giv, 'hdr')
local ect, etag = E.aead_encrypt(k24, 'plain text', giv, 'hdr')
assert(ct == ect and tag == etag)
local pt, dtag = AES.gcm_decrypt(k24, ct, giv, 'hdr')
assert(pt:string() == 'plain text' and dtag == tag)
raises('ECDH encryption aborted', AES.gcm_encrypt, O.random(20), 'x', giv)
raises('ECDH decryption aborted', AES.gcm_decrypt, k24, 'x', O.random(8))
