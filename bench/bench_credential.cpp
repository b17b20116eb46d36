// Speed of the credential scenario: every step of an issuance as a whole call (context,
// bootstrap, contract, teardown), the verification equations alone inside one context, and
// one pairing of the same run to compare them with.
#include "bench/scenario_bench.h"

namespace {

using namespace scenario_bench;

// The issuance of examples/credential_demo.sh, step by step.
void register_issuance() {
  // Runs the whole issuance once, untimed, to obtain the real input of each step. The order
  // matters: every output is passed on to a later contract.
  std::string alice_keys = run_contract(example("credential_holder_keygen.kor"), "", "");
  std::string request = run_contract(example("credential_holder_request.kor"), alice_keys, "");
  // The issuer's keys are separate from the holder's; from here on each contract gets only the
  // keys of the party that runs it.
  std::string issuer_keys = run_contract(example("credential_issuer_keygen.kor"), "", "");
  std::string issuer_public =
      run_contract(example("credential_issuer_public.kor"), issuer_keys, "");
  // The issuer signs with its own keys as the second argument and the holder's request as the
  // third.
  std::string signature = run_contract(example("credential_issuer_sign.kor"), issuer_keys, request);
  // Needs the same holder keys that made the request, because the signature was issued for it.
  std::string credentials =
      run_contract(example("credential_holder_credentials.kor"), alice_keys, signature);
  // The prover needs two documents but a call has one data argument, so they are joined into one.
  std::string prove_data = join(credentials, issuer_public);
  std::string proof = run_contract(example("credential_holder_prove.kor"), alice_keys, prove_data);
  // The verifier sees the proof and the issuer's public key, and nothing from the holder's keys.
  std::string verify_data = join(proof, issuer_public);

  // From here the stored texts are the inputs, so a step is timed without those before it. Key
  // generation that runs again while being timed does not change the keys the other steps use.
  register_step("call/credential/holder_keygen", example("credential_holder_keygen.kor"), "", "");
  register_step("call/credential/holder_request", example("credential_holder_request.kor"),
                alice_keys, "");
  register_step("call/credential/issuer_keygen", example("credential_issuer_keygen.kor"), "", "");
  register_step("call/credential/issuer_public_key", example("credential_issuer_public.kor"),
                issuer_keys, "");
  register_step("call/credential/issuer_sign", example("credential_issuer_sign.kor"), issuer_keys,
                request);
  register_step("call/credential/holder_credentials", example("credential_holder_credentials.kor"),
                alice_keys, signature);
  register_step("call/credential/holder_prove", example("credential_holder_prove.kor"), alice_keys,
                prove_data);
  // The keys argument is empty, as verification works from public data alone.
  register_step("call/credential/verify", example("credential_verify.kor"), "", verify_data);
}

// The equations alone: the request check, a proof's verification, with and without an
// identifier, and the pairing comparison inside them.
const char *const EQUATIONS = R"(
ABC = require_once('crypto_credential')
local G1, G2 = ECP.generator(), ECP2.generator()
local s, isk = INT.random(), ABC.issuer_keygen()
local vk = { alpha = G2 * isk.x, beta = G2 * isk.y }
local request = ABC.prepare_blind_sign(s)
local sigma = ABC.aggregate_creds(s, { ABC.blind_sign(isk, request) })
local theta = ABC.prove_cred(vk, sigma, s)
local theta_uid, zeta = ABC.prove_cred_uid(vk, sigma, s, 'petition')
function verify_pi_s() assert(ABC.verify_pi_s(request)) end
function verify_cred() ABC.verify_cred(vk, theta) end
function verify_cred_uid() ABC.verify_cred_uid(vk, theta_uid, zeta, 'petition') end
function prove_cred() ABC.prove_cred(vk, sigma, s) end
local h, k, sn = theta.sigma_prime.h_prime, theta.kappa, theta.sigma_prime.s_prime + theta.nu
function pairing_eq() assert(ECP2.pairing_eq(k, h, G2, sn)) end
function two_pairings() assert(ECP2.miller(k, h) == ECP2.miller(G2, sn)) end
function one_pairing() ECP2.miller(G2, G1) end
)";

} // namespace

int main(int argc, char **argv) {
  // Each name in the list must be a global function defined by EQUATIONS. two_pairings and
  // pairing_eq test the same equality in two ways, and one_pairing gives the unit to measure them
  // by.
  return scenario_bench::scenario_main(argc, argv, register_issuance, EQUATIONS,
                                       "equation/credential/",
                                       {"verify_pi_s", "verify_cred", "verify_cred_uid",
                                        "prove_cred", "pairing_eq", "two_pairings", "one_pairing"});
}
