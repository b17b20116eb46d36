-- BIP-32 keys: the master key of a mnemonic, the default wallet layout, and a public
-- child derived from the extended public key alone.
local HD = require('hdwallet')
local master = HD.mnemonic_master_key(
  'abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about', '')
print('master        ' .. HD.format_extkey(master, HD.MAINSK))
local account = HD.standard_child(master, BIG.new(0), nil, true) -- 0'/0/0
print("m/0'/0/0      " .. HD.format_extkey(account, HD.MAINPK))
local xpub = HD.format_extkey(HD.ckd_priv(master, BIG.new(O.from_hex('80000000'))), HD.TESTPK)
print("m/0'   (test) " .. xpub)
print("m/0'/1 (test) " .. HD.format_extkey(HD.ckd_pub(HD.parse_extkey(xpub), BIG.new(1)), HD.TESTPK))
