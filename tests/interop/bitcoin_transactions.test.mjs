// Transactions built and signed by Korvid, parsed and verified by bitcoinjs-lib and
// @noble/curves; and transactions signed by those clients, verified by Korvid.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import * as bitcoin from 'bitcoinjs-lib';
import { secp256k1 } from '@noble/curves/secp256k1';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { contract, script, hex, unhex, SOURCE } from './korvid.mjs';

const SK = unhex('1e99423a4ed27608a15a2616a2b0e9e52ced330ac530edcc32c8ffc6a526aedd');
const PK = secp256k1.getPublicKey(SK, true);
const WIF = { bitcoin: null, testnet: null };
const NETWORKS = { bitcoin: bitcoin.networks.bitcoin, testnet: bitcoin.networks.testnet };
const RECIPIENT_PK = secp256k1.getPublicKey(unhex('11'.repeat(32)), true);
const HALF_ORDER = secp256k1.CURVE.n >> 1n;

function wif(network) {
  if (!WIF[network]) {
    WIF[network] = script(`print(O.to_base58(BTC.sk_to_wif(O.from_hex('${hex(SK)}'), '${network}')))`);
  }
  return WIF[network];
}

// Satoshi as decimal text of bitcoin.
function btc(sat) {
  const s = String(sat).padStart(9, '0');
  return `${s.slice(0, -8)}.${s.slice(-8)}`;
}

function txid(i) {
  return hex(bitcoin.crypto.sha256(Buffer.from(`unspent ${i}`)));
}

// A contract paying amount to the recipient from unspent outputs of our key.
function spend(network, amounts, amount, fee) {
  const me = bitcoin.payments.p2wpkh({ pubkey: PK, network: NETWORKS[network] });
  const to = bitcoin.payments.p2wpkh({ pubkey: RECIPIENT_PK, network: NETWORKS[network] });
  const unspent = amounts.map((a, i) => ({ address: me.address, amount: btc(a), txid: txid(i), vout: i % 3 }));
  const out = contract(`rule check version 2.0.0
Scenario 'bitcoin': pay from unspent outputs
Given I have the 'keys'
Given I have a '${network} address' named 'recipient'
Given I have a 'satoshi amount'
Given I have a 'satoshi fee'
Given I have a '${network} unspent'
When I create the ${network} transaction
When I sign the ${network} transaction
When I create the ${network} raw transaction
Then print the '${network} raw transaction' as 'hex'
`, {
    keys: { keys: { [network]: wif(network) } },
    data: { recipient: to.address, satoshi_amount: String(amount), satoshi_fee: String(fee), [`${network}_unspent`]: unspent },
  });
  return { raw: out[`${network}_raw_transaction`], me, to, unspent };
}

// Checks every input's witness against the BIP-143 hash bitcoinjs computes.
function verifyWitnesses(tx, amounts, ownerHash) {
  const scriptCode = bitcoin.payments.p2pkh({ hash: ownerHash }).output;
  tx.ins.forEach((input, i) => {
    assert.equal(input.witness.length, 2, `input ${i}: two witness items`);
    const [sigItem, pk] = input.witness;
    const { signature, hashType } = bitcoin.script.signature.decode(sigItem); // strict DER
    assert.equal(hashType, bitcoin.Transaction.SIGHASH_ALL);
    assert.equal(hex(bitcoin.crypto.hash160(pk)), hex(ownerHash), `input ${i}: key owns the input`);
    const hash = tx.hashForWitnessV0(i, scriptCode, BigInt(amounts[i]), bitcoin.Transaction.SIGHASH_ALL);
    assert.ok(secp256k1.verify(signature, hash, pk, { lowS: true }), `input ${i}: signature verifies`);
    assert.ok(BigInt('0x' + hex(signature.slice(32))) <= HALF_ORDER, `input ${i}: low s`);
  });
}

function checkSpend(network, amounts, amount, fee, { change }) {
  const { raw, me, to, unspent } = spend(network, amounts, amount, fee);
  const tx = bitcoin.Transaction.fromHex(raw);
  assert.equal(tx.toHex(), raw, 'written back byte for byte');
  assert.equal(tx.version, 2);
  assert.equal(tx.locktime, 0);
  assert.ok(tx.hasWitnesses());
  tx.ins.forEach((input, i) => {
    assert.equal(hex(Buffer.from(input.hash).reverse()), unspent[i].txid);
    assert.equal(input.index, unspent[i].vout);
    assert.equal(input.sequence, 0xffffffff);
    assert.equal(input.script.length, 0);
  });
  assert.equal(hex(tx.outs[0].script), hex(to.output));
  assert.equal(tx.outs[0].value, BigInt(amount));
  const spent = amounts.slice(0, tx.ins.length).reduce((a, b) => a + b, 0);
  if (change) {
    assert.equal(tx.outs.length, 2);
    assert.equal(hex(tx.outs[1].script), hex(me.output));
    assert.equal(tx.outs[1].value, BigInt(spent - amount - fee));
  } else {
    assert.equal(tx.outs.length, 1);
  }
  assert.equal(bitcoin.address.fromOutputScript(tx.outs[0].script, NETWORKS[network]), to.address);
  verifyWitnesses(tx, amounts, me.hash);
  return tx;
}

test('P2WPKH spend with change', () => {
  checkSpend('bitcoin', [60000, 70000], 100000, 1500, { change: true });
});

test('testnet spend paid exactly, no change', () => {
  checkSpend('testnet', [30000, 20000], 48000, 2000, { change: false });
});

test('several inputs: every signature strict DER, low s, valid', () => {
  const amounts = Array.from({ length: 24 }, (_, i) => 10000 + i * 137);
  const tx = checkSpend('bitcoin', amounts, 270000, 3000, { change: true });
  assert.equal(tx.ins.length, 24);
});

test('change below the dust limit goes to the fee', () => {
  const tx = checkSpend('bitcoin', [50000], 48707, 1000, { change: false });
  assert.equal(tx.outs[0].value, 48707n);
});

// A transaction bitcoinjs builds with its own version, lock time and sequences, some
// outputs that are not P2WPKH, signed with @noble/curves.
function foreignTransaction(amounts) {
  const me = bitcoin.payments.p2wpkh({ pubkey: PK });
  const tx = new bitcoin.Transaction();
  tx.version = 1;
  tx.locktime = 654321;
  amounts.forEach((_, i) => tx.addInput(Buffer.from(unhex(txid(100 + i))).reverse(), i, 0xfffffffd - i));
  tx.addOutput(bitcoin.payments.p2wpkh({ pubkey: RECIPIENT_PK }).output, 12345n);
  tx.addOutput(bitcoin.payments.p2wsh({ hash: bitcoin.crypto.sha256(Buffer.from('script')) }).output, 777n);
  tx.addOutput(bitcoin.payments.p2pkh({ pubkey: RECIPIENT_PK }).output, 888n);
  const scriptCode = bitcoin.payments.p2pkh({ hash: me.hash }).output;
  const hashes = amounts.map((a, i) => tx.hashForWitnessV0(i, scriptCode, BigInt(a), bitcoin.Transaction.SIGHASH_ALL));
  hashes.forEach((h, i) => {
    const sig = secp256k1.sign(h, SK, { lowS: true });
    tx.setWitness(i, [bitcoin.script.signature.encode(sig.toCompactRawBytes(), bitcoin.Transaction.SIGHASH_ALL), PK]);
  });
  return { tx, me, hashes };
}

// Korvid reads a raw transaction and answers its sighashes, its re-serialisation and the
// verification of its witnesses.
function korvidReads(raw, owner, amounts) {
  return JSON.parse(script(`
    local amounts = {}
    for i, a in ipairs({ ${amounts.map((a) => `'${a}'`).join(', ')} }) do amounts[i] = BIG.from_decimal(a) end
    local tx = BTC.decode_raw_transaction(O.from_hex('${raw}'), O.from_hex('${hex(owner)}'), amounts)
    local hashes = {}
    for i = 1, #tx.txIn do hashes[i] = BTC.sighash(tx, i):hex() end
    print(JSON.encode({ hashes = hashes, raw = BTC.build_raw_transaction(tx):hex(),
      valid = BTC.verify_witness(tx) }))
  `));
}

test('witnesses signed by an independent client verify in Korvid', () => {
  const amounts = [40000, 50000, 60000];
  const { tx, me, hashes } = foreignTransaction(amounts);
  const raw = tx.toHex();
  const seen = korvidReads(raw, me.hash, amounts);
  assert.deepEqual(seen.hashes, hashes.map((h) => hex(h)), 'same BIP-143 hashes');
  assert.equal(seen.raw, raw, 'written back byte for byte');
  assert.equal(seen.valid, true);
  // One satoshi more spent by the second input changes its hash: the witness fails.
  assert.equal(korvidReads(raw, me.hash, [40000, 50001, 60000]).valid, false);
  // A key that does not own the inputs fails even with valid signatures.
  const other = bitcoin.crypto.hash160(RECIPIENT_PK);
  assert.equal(korvidReads(raw, other, amounts).valid, false);
});

test('the record\'s own version, sequence and lock time are signed and written', () => {
  const me = bitcoin.payments.p2wpkh({ pubkey: PK });
  const raw = script(`
    local sk = O.from_hex('${hex(SK)}')
    local me = BTC.address_from_public_key(ECDH.sk_to_pubc(sk))
    local unspent = { { amount = BIG.from_decimal('90000'), address = me, vout = 7,
      txid = O.from_hex('${txid(7)}') } }
    local tx = BTC.build_tx_from_unspent(unspent, O.from_hex('${hex(bitcoin.crypto.hash160(RECIPIENT_PK))}'),
      BIG.from_decimal('50000'), BIG.from_decimal('1000'))
    tx.version, tx.nLockTime, tx.txIn[1].sequence = 1, BIG.from_decimal('4000000000'), O.from_hex('fffffffe')
    tx.witness = BTC.build_witness(tx, sk)
    print(BTC.build_raw_transaction(tx):hex())
  `);
  const tx = bitcoin.Transaction.fromHex(raw);
  assert.equal(tx.version, 1);
  assert.equal(tx.locktime, 4000000000);
  assert.equal(tx.ins[0].sequence, 0xfffffffe);
  assert.equal(tx.toHex(), raw);
  verifyWitnesses(tx, [90000], me.hash);
});

test('signatures whose r or s has leading zero bytes are minimal DER', () => {
  // About one signature in 128 has such a value; 3000 give a few dozen.
  const found = JSON.parse(script(`
    local sk = O.from_hex('${hex(SK)}')
    local found = {}
    for i = 1, 3000 do
      local h = sha256(O.from_string('message ' .. i))
      local sig = ECDH.sign_ecdh(sk, h)
      if sig.r:sub(1, 1):hex() == '00' or sig.s:sub(1, 1):hex() == '00' then
        found[#found + 1] = { hash = h:hex(), der = BTC.encode_der_signature(sig):hex() }
      end
      if #found == 8 then break end
    end
    print(JSON.encode(found))
  `));
  assert.ok(found.length >= 4, `only ${found.length} signatures with a short value`);
  for (const { hash, der } of found) {
    const item = Buffer.from(der + '01', 'hex');
    assert.ok(bitcoin.script.isCanonicalScriptSignature(item), `strict DER: ${der}`);
    const { signature } = bitcoin.script.signature.decode(item);
    assert.ok(secp256k1.verify(signature, unhex(hash), PK, { lowS: true }), der);
  }
});

test('every raw transaction of the contract tests parses and is written back alike', () => {
  const dir = join(SOURCE, 'tests', 'contracts', 'bitcoin');
  let count = 0;
  for (const name of readdirSync(dir).filter((f) => f.endsWith('.expect'))) {
    const text = readFileSync(join(dir, name), 'utf8').trim();
    if (!text) continue;
    for (const [key, value] of Object.entries(JSON.parse(text))) {
      if (!key.endsWith('_raw_transaction')) continue;
      const tx = bitcoin.Transaction.fromHex(value);
      assert.equal(tx.toHex(), value, name);
      for (const out of tx.outs) {
        const network = key.startsWith('testnet') ? NETWORKS.testnet : NETWORKS.bitcoin;
        assert.ok(bitcoin.address.fromOutputScript(out.script, network).startsWith(network.bech32 + '1q'));
      }
      count++;
    }
  }
  assert.ok(count >= 3, `${count} raw transactions found`);
});
