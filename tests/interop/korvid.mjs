// Runs the Korvid command-line host for the interoperability tests: a contract or a plain
// script with its DATA, KEYS and configuration, through temporary files.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

const KORVID = process.env.KORVID_CLI;
if (!KORVID) throw new Error('KORVID_CLI must name the korvid binary (tests/interop/run.sh sets it)');

// The repository, for tests that read its fixtures.
export const SOURCE = process.env.KORVID_SOURCE;

// A fixed seed: the same run gives the same bytes.
export const SEED = 'rngseed=hex:' + '11'.repeat(64);

function asText(doc) {
  return typeof doc === 'string' ? doc : JSON.stringify(doc);
}

// Runs one call; mode is '-z' (contract) or '-l' (plain script). Returns the exit status,
// the standard output and the log.
export function run(mode, text, { data, keys, conf = `debug=1,${SEED}` } = {}) {
  const dir = mkdtempSync(join(tmpdir(), 'korvid-interop-'));
  try {
    const args = [mode, '-c', conf];
    if (data !== undefined) {
      writeFileSync(join(dir, 'data.json'), asText(data));
      args.push('-a', join(dir, 'data.json'));
    }
    if (keys !== undefined) {
      writeFileSync(join(dir, 'keys.json'), asText(keys));
      args.push('-k', join(dir, 'keys.json'));
    }
    writeFileSync(join(dir, 'script'), text);
    args.push(join(dir, 'script'));
    const res = spawnSync(KORVID, args, { encoding: 'utf8' });
    if (res.error) throw res.error;
    return { status: res.status, stdout: res.stdout, stderr: res.stderr };
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

function succeed(res) {
  if (res.status !== 0) {
    throw new Error(`korvid exited with ${res.status}:\n${res.stderr}`);
  }
  return res;
}

// The JSON document a contract prints; throws with the log when the call failed.
export function contract(text, options) {
  return JSON.parse(succeed(run('-z', text, options)).stdout);
}

// What a plain script prints (trimmed); throws with the log when the call failed.
export function script(text, options) {
  return succeed(run('-l', text, options)).stdout.trim();
}

export const hex = (bytes) => Buffer.from(bytes).toString('hex');
export const unhex = (text) => Uint8Array.from(Buffer.from(text, 'hex'));
