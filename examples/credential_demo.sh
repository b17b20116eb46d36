#!/usr/bin/env bash
# Alice obtains an anonymous credential from the Mad Hatter and proves she holds it, each
# step its own contract fed the outputs of the steps before it: the issuer signs a
# commitment to Alice's secret without seeing it, and the verifier learns only that the
# proof comes from a holder of one of his credentials. Usage: credential_demo.sh [build dir]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/demo_steps.sh" "$@"

step "Alice makes her secret" credential_holder_keygen.kor alice.keys.json
step "Alice asks for a credential" credential_holder_request.kor request.json \
  -k "$work/alice.keys.json"
step "The Mad Hatter makes his issuer key" credential_issuer_keygen.kor issuer.keys.json
step "The Mad Hatter publishes his public key" credential_issuer_public.kor issuer.public.json \
  -k "$work/issuer.keys.json"
step "The Mad Hatter signs the request blindly" credential_issuer_sign.kor signature.json \
  -k "$work/issuer.keys.json" -a "$work/request.json"
step "Alice makes her credentials" credential_holder_credentials.kor credentials.json \
  -k "$work/alice.keys.json" -a "$work/signature.json"
join_objects "$work/credentials.json" "$work/issuer.public.json" >"$work/prove.data.json"
step "Alice proves she holds one" credential_holder_prove.kor proof.json \
  -k "$work/alice.keys.json" -a "$work/prove.data.json"
join_objects "$work/proof.json" "$work/issuer.public.json" >"$work/verify.data.json"
step "Anyone checks the proof" credential_verify.kor verified.json -a "$work/verify.data.json"
