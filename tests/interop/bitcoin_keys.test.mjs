// Keys, wallet import format and addresses made by Korvid, read by independent clients.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import bs58check from 'bs58check';
import { bech32 } from 'bech32';
import * as bitcoin from 'bitcoinjs-lib';
import { secp256k1 } from '@noble/curves/secp256k1';
import { script, hex, unhex } from './korvid.mjs';

// Secrets at the edges of the range and in between.
const SECRETS = [
  '0000000000000000000000000000000000000000000000000000000000000001',
  '0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d',
  'fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140',
];

function korvidKeys(skHex) {
  return JSON.parse(script(`
    local sk = O.from_hex('${skHex}')
    local pk = ECDH.sk_to_pubc(sk)
    local program = BTC.address_from_public_key(pk)
    print(JSON.encode({
      wif = O.to_base58(BTC.sk_to_wif(sk, 'bitcoin')),
      wif_testnet = O.to_base58(BTC.sk_to_wif(sk, 'testnet')),
      public_key = pk:hex(),
      address = O.to_segwit(program, 0, 'bc'),
      address_testnet = O.to_segwit(program, 0, 'tb'),
      from_uncompressed = O.to_segwit(BTC.address_from_public_key(ECDH.pubgen(sk)), 0, 'bc'),
    }))
  `));
}

for (const skHex of SECRETS) {
  test(`keys and addresses of secret ${skHex.slice(0, 8)}...`, () => {
    const k = korvidKeys(skHex);
    for (const [text, version] of [[k.wif, 0x80], [k.wif_testnet, 0xef]]) {
      const payload = bs58check.decode(text);
      assert.equal(payload.length, 34);
      assert.equal(payload[0], version);
      assert.equal(hex(payload.slice(1, 33)), skHex);
      assert.equal(payload[33], 0x01, 'compressed-key flag');
    }
    const pk = secp256k1.getPublicKey(unhex(skHex), true);
    assert.equal(k.public_key, hex(pk));
    const main = bitcoin.payments.p2wpkh({ pubkey: pk, network: bitcoin.networks.bitcoin });
    const testnet = bitcoin.payments.p2wpkh({ pubkey: pk, network: bitcoin.networks.testnet });
    assert.equal(k.address, main.address);
    assert.equal(k.address_testnet, testnet.address);
    assert.equal(k.from_uncompressed, main.address, '65-byte keys hash in compressed form');
    assert.equal(bech32.decode(k.address).prefix, 'bc');
  });
}

test('a WIF made by an independent client is read back to its secret', () => {
  const sk = '0c28fca386c7a227600b2fe50b7cae11ec86d3bf1fbe471be89827e19d72aa1d';
  const wif = bs58check.encode(unhex('ef' + sk + '01'));
  assert.equal(script(`print(BTC.wif_to_sk(O.from_base58('${wif}')):hex())`), sk);
});
