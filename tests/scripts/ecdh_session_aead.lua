-- conf: rngseed=hex:000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f
-- Diffie-Hellman sessions with their KDF2 key, and AES-GCM through the class: the
-- reference vectors, the argument checks and the computed (not checked) decryption tag.
local O = require('octet')
local E = require('korvid_ecdh')

local function raises(text, f, ...)
  local ok, err = pcall(f, ...)
  assert(not ok, 'no error, expected: ' .. text)
  assert(string.find(tostring(err), text, 1, true), 'got "' .. tostring(err) .. '", expected: ' .. text)
end

-- The reference session: secrets SHA-256("alice") and SHA-256("bob").
local ska = O.from_hex('2bd806c97f0e00af1a1fc3328fa763a9269723c8db8fac4f93af71db186d6e90')
local skb = O.from_hex('81b637d8fcd2c6da6359e6963113a1170de795e4b725b84d1e0b4cfd9ec58ce9')
local pka, pkb = E.pubgen(ska), E.pubgen(skb)
assert(pkb:hex() == '044edfcf9dfe6c0b5c83d1ab3f78d1b39a46ebac6798e08e19761f5ed89ec83c10' ..
                    '8172c4776865f02047b39cd704135c00c1b00085e0d1b9255405ac7079fa50a2')
local key, z = E.session(ska, pkb)
assert(z:hex() == '05aaea3882116920f603246a563cc2f3da5704bdf9d33ca60a29298956c26cf9')
assert(key:hex() == 'bb4a41ff71db9a83ab574342e4867191221e329b5dc2d370f89ff45bb5db8e28')
-- Either order, either side, either encoding of the public key: the same two results.
for _, args in ipairs({{pkb, ska}, {skb, pka}, {pka, skb}, {ska, E.compress_public_key(pkb)}}) do
  local k2, z2 = E.session(args[1], args[2])
  assert(k2 == key and z2 == z)
end
raises('ecdh_session: public key not found in any argument', E.session, ska, skb)
raises('ecdh_session: secret key of 31 bytes, must be 32', E.session, O.zero(31), pkb)
raises('ecdh_session: secret key is zero modulo the curve order', E.session, O.zero(32), pkb)

-- GCM reference vectors (the GCM specification's cases 4, 6, 16, 18 and three more).
local vectors = {
  {'feffe9928665731c6d6a8f9467308308', 'cafebabefacedbaddecaf888',
   'feedfacedeadbeeffeedfacedeadbeefabaddad2',
   'd9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39',
   '42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091',
   '5bc94fbc3221a5db94fae95ae7121a47'},
  {'feffe9928665731c6d6a8f9467308308',
   '9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b',
   'feedfacedeadbeeffeedfacedeadbeefabaddad2',
   'd9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39',
   '8ce24998625615b603a033aca13fb894be9112a5c3a211a8ba262a3cca7e2ca701e4a9a4fba43c90ccdcb281d48c7c6fd62875d2aca417034c34aee5',
   '619cc5aefffe0bfa462af43c1699d050'},
  {'feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308', 'cafebabefacedbaddecaf888',
   'feedfacedeadbeeffeedfacedeadbeefabaddad2',
   'd9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39',
   '522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662',
   '76fc6ece0f4e1768cddf8853bb2d551b'},
  {'feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308',
   '9313225df88406e555909c5aff5269aa6a7a9538534f7da1e4c303d2a318a728c3c0c95156809539fcf0e2429a6b525416aedbf5a0de6a57a637b39b',
   'feedfacedeadbeeffeedfacedeadbeefabaddad2',
   'd9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39',
   '5a8def2f0c9e53f1f75d7853659e2a20eeb2b22aafde6419a058ab4f6f746bf40fc0c3b780f244452da3ebf1c5d82cdea2418997200ef82e44ae7e3f',
   'a44a8266ee1c8eb0c8b5d4cf5ae9f19a'},
  {'feffe9928665731c6d6a8f9467308308feffe9928665731c', 'cafebabefacedbaddecaf888', nil,
   'd9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72',
   '3980ca0b3c00e841eb06fac4872a2757859e1ceaa6efd984628593b40ca1e19c',
   'e92b64660f7b18621181c2d8ebb3ac08'},
  {'00000000000000000000000000000000', '000000000000000000000000', '616263', nil, nil,
   '258281014dcf7bc2eac3be27cc039fb4'},
  {'000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f',
   '000102030405060708090a0b0c0d0e0f', '68656164', '68656c6c6f', '0f09cc1a56',
   'e8506f5ea81a7d7d9d22b493581753b8'},
}
local function bytes(hex) return hex and O.from_hex(hex) or O.new() end
for _, v in ipairs(vectors) do
  local k, iv, header, pt = O.from_hex(v[1]), O.from_hex(v[2]), v[3] and O.from_hex(v[3]), bytes(v[4])
  local ct, tag = E.aead_encrypt(k, pt, iv, header)
  assert(ct:hex() == v[5] and tag:hex() == v[6], v[6])
  local back, tag2 = E.aead_decrypt(k, ct, iv, header)
  assert(back == pt and tag2 == tag)
  local ct2, tag3 = E.aesgcm_encrypt(k, pt, iv, header)
  assert(ct2 == ct and tag3 == tag)
  ct2, tag3 = E.aes_encrypt(k, pt, iv, header)
  assert(ct2 == ct and tag3 == tag)
  assert(E.aesgcm_decrypt(k, ct, iv, header) == pt and E.aes_decrypt(k, ct, iv, header) == pt)
end

-- A round trip without header; tampering changes the computed tag and nothing is refused.
local k, iv = O.random(32), O.random(12)
local ct, tag = E.aead_encrypt(k, 'attack at dawn', iv)
assert(#ct == 14 and #tag == 16)
local pt, tag2 = E.aead_decrypt(k, ct, iv)
assert(pt:string() == 'attack at dawn' and tag2 == tag)
local flipped = O.xor(ct, O.from_hex('01'))
local bad, badtag = E.aead_decrypt(k, flipped, iv)
assert(#bad == 14 and badtag ~= tag)
assert(select(2, E.aead_decrypt(k, ct, iv, 'other header')) ~= tag)
assert(select(2, E.aead_decrypt(O.random(32), ct, iv)) ~= tag)

-- Keys of 16, 24 or 32 bytes; IVs of 12 bytes or more (a 300-byte one too).
raises('ECDH encryption aborted', E.aead_encrypt, O.random(20), 'text', iv)
raises('ECDH encryption aborted', E.aead_encrypt, k, 'text', O.random(11))
raises('ECDH decryption aborted', E.aead_decrypt, O.random(20), 'text', iv)
raises('ECDH decryption aborted', E.aead_decrypt, k, 'text', O.random(11))
local long_iv = O.random(300)
local lct, ltag = E.aead_encrypt(k, 'long iv', long_iv, 'h')
local lpt, ltag2 = E.aead_decrypt(k, lct, long_iv, 'h')
assert(lpt:string() == 'long iv' and ltag2 == ltag)
