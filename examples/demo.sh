#!/usr/bin/env bash
# Runs the demonstrations with the CLI of the build directory given as $1.
set -euo pipefail
build=${1:-build/release}
here=$(cd "$(dirname "$0")" && pwd)
korvid="$build/korvid"
seed="rngseed=hex:$(printf '%0128d' 0)"

echo "== random bytes, unseeded: different every run"
"$korvid" -c debug=0 -l "$here/random.lua"
echo "== random bytes, seeded: the same every run"
"$korvid" -c "debug=0,$seed" -l "$here/random.lua"
"$korvid" -c "debug=0,$seed" -l "$here/random.lua"

echo "== HD wallet keys (hdwallet.lua)"
"$korvid" -c debug=0 -l "$here/hdwallet.lua"

for contract in "$here"/*.kor; do
  [ -e "$contract" ] || continue
  # The steps of the multi-party demonstrations feed each other: they run as chains below.
  case $(basename "$contract") in ecdh_* | credential_* | petition_*) continue ;; esac
  name=${contract%.kor}
  args=()
  [ -f "$name.data.json" ] && args+=(-a "$name.data.json")
  [ -f "$name.keys.json" ] && args+=(-k "$name.keys.json")
  echo "== $(basename "$contract")"
  "$korvid" -c "debug=0,$seed" -z "${args[@]}" "$contract"
done

echo "== two parties: key rings, signature and encryption (ecdh_demo.sh)"
bash "$here/ecdh_demo.sh" "$build"

echo "== an anonymous credential: issuance, proof and verification (credential_demo.sh)"
bash "$here/credential_demo.sh" "$build"

echo "== an anonymous petition: signatures, a duplicate refused, tally and count (petition_demo.sh)"
bash "$here/petition_demo.sh" "$build"
