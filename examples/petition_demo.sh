#!/usr/bin/env bash
# An anonymous petition: Alice and Bob hold credentials of the Mad Hatter and sign the
# owner's petition without saying who they are; Alice's second signature is refused, since
# its fingerprint repeats; the owner tallies and anyone counts. Each step is its own
# contract fed the outputs of the steps before it. Usage: petition_demo.sh [build dir]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/demo_steps.sh" "$@"

step "The Mad Hatter makes his issuer key" credential_issuer_keygen.kor issuer.keys.json
step "The Mad Hatter publishes his public key" credential_issuer_public.kor issuer.public.json \
  -k "$work/issuer.keys.json"

for holder in Alice Bob; do
  step "$holder makes a secret" credential_holder_keygen.kor $holder.keys.json
  step "$holder asks for a credential" credential_holder_request.kor $holder.request.json \
    -k "$work/$holder.keys.json"
  step "The Mad Hatter signs $holder's request" credential_issuer_sign.kor $holder.signature.json \
    -k "$work/issuer.keys.json" -a "$work/$holder.request.json"
  step "$holder makes the credentials" credential_holder_credentials.kor $holder.credentials.json \
    -k "$work/$holder.keys.json" -a "$work/$holder.signature.json"
  join_objects "$work/$holder.credentials.json" "$work/issuer.public.json" >"$work/$holder.sign.data.json"
done

step "The owner makes the key of the petition" credential_holder_keygen.kor owner.keys.json
step "The owner opens the petition" petition_create.kor petition.0.json -k "$work/owner.keys.json"

n=0
for holder in Alice Bob; do
  step "$holder signs" petition_sign.kor $holder.petition.json \
    -k "$work/$holder.keys.json" -a "$work/$holder.sign.data.json"
  join_objects "$work/petition.$n.json" "$work/$holder.petition.json" "$work/issuer.public.json" \
    >"$work/add.data.json"
  n=$((n + 1))
  step "The owner adds $holder's signature" petition_add.kor petition.$n.json -a "$work/add.data.json"
done

step "Alice signs a second time" petition_sign.kor alice.again.json \
  -k "$work/Alice.keys.json" -a "$work/Alice.sign.data.json"
join_objects "$work/petition.$n.json" "$work/alice.again.json" "$work/issuer.public.json" \
  >"$work/add.data.json"
if step "The owner refuses it: the same fingerprint" petition_add.kor refused.json \
  -a "$work/add.data.json" 2>"$work/refused.log"; then
  echo "a second signature of Alice was accepted" >&2
  exit 1
fi
grep -o 'Duplicate petition signature detected' "$work/refused.log" | head -1

step "The owner tallies" petition_tally.kor tally.json -k "$work/owner.keys.json" \
  -a "$work/petition.$n.json"
join_objects "$work/petition.$n.json" "$work/tally.json" >"$work/count.data.json"
step "Anyone counts" petition_count.kor count.json -a "$work/count.data.json"
