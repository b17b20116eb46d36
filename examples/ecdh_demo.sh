#!/usr/bin/env bash
# Alice and Bob, each step its own contract fed the outputs of the steps before it: both
# make a key ring and publish its public key, Alice signs a message and encrypts it for
# Bob, Bob decrypts it and checks Alice's signature. Usage: ecdh_demo.sh [build directory]
here=$(cd "$(dirname "$0")" && pwd)
. "$here/demo_steps.sh" "$@"

step "Alice makes her key ring" ecdh_alice_keygen.kor alice.keys.json
step "Bob makes his key ring" ecdh_bob_keygen.kor bob.keys.json
step "Alice publishes her public key" ecdh_alice_public.kor alice.public.json -k "$work/alice.keys.json"
step "Bob publishes his public key" ecdh_bob_public.kor bob.public.json -k "$work/bob.keys.json"

echo '{"message":"Meet me at the station at noon"}' >"$work/message.json"
join_objects "$work/message.json" "$work/bob.public.json" >"$work/send.data.json"
step "Alice signs the message and encrypts it for Bob" ecdh_alice_send.kor sent.json \
  -k "$work/alice.keys.json" -a "$work/send.data.json"

join_objects "$work/sent.json" "$work/alice.public.json" >"$work/receive.data.json"
step "Bob decrypts it and checks Alice's signature" ecdh_bob_receive.kor received.json \
  -k "$work/bob.keys.json" -a "$work/receive.data.json"
