// Bitcoin transactions: building, signing and serialising a P2WPKH spend of 1, 10 and 100
// unspent outputs as whole calls (context, bootstrap, contract, teardown), beside a trivial
// contract; and the parsing of raw transactions of 1, 10 and 100 signed inputs alone, in a
// context kept open.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "scenario_bench.h"

namespace {

// The signing key of both halves: keys() wraps it in JSON for the whole calls, and parse_setup
// decodes it to sign its transactions.
const char WIF[] = "KwdMAjGmerYanjeui5SHS7JkmpZvVipYvB2LJGU1ZxJwYvP98617";
// The address spend_data writes on each unspent output. parse_setup does not use it but derives
// its own from the key.
const char OWN_ADDRESS[] = "bc1qmy63mjadtw8nhzl69ukdepwzsyvv4yex5qlmkd";
const char RECIPIENT[] = "bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4";

// The Given lines must match the JSON names that keys() and spend_data supply, such as
// satoshi_amount for 'satoshi amount'. The transaction is created, then signed, then serialised,
// each step working on the result of the one before.
const char SPEND[] = "rule check version 2.0.0\n"
                     "Given I have the 'keys'\n"
                     "Given I have a 'bitcoin address' named 'recipient'\n"
                     "Given I have a 'satoshi amount'\n"
                     "Given I have a 'satoshi fee'\n"
                     "Given I have a 'bitcoin unspent'\n"
                     "When I create the bitcoin transaction\n"
                     "When I sign the bitcoin transaction\n"
                     "When I create the bitcoin raw transaction\n"
                     "Then print the 'bitcoin raw transaction' as 'hex'\n";

// n unspent outputs of 0.001 bitcoin each; the payment needs all of them.
std::string spend_data(int n) {
  std::string list;
  for (int i = 0; i < n; i++) {
    // Large enough for one entry: with a 42-character address, a 64-digit txid and a leading comma
    // the text takes 157 characters and its ending zero. snprintf would cut a longer entry short
    // and spoil the JSON.
    char entry[200];
    // The txid is i + 1 as 64 hex digits, so no two entries share one and none is zero; vout runs
    // through 0 to 3. The comma is left out before the first entry.
    std::snprintf(entry, sizeof entry,
                  "%s{\"address\":\"%s\",\"amount\":\"0.001\",\"txid\":\"%064x\",\"vout\":%d}",
                  i ? "," : "", OWN_ADDRESS, i + 1, i % 4);
    list += entry;
  }
  // For n = 10 the payment is 950000 satoshi and the fee 1000. Nine outputs hold only 900000, so
  // the tenth is needed too, and 49000 are left over.
  return "{\"recipient\":\"" + std::string(RECIPIENT) + "\",\"satoshi_amount\":\"" +
         std::to_string(n * 100000 - 50000) + "\",\"satoshi_fee\":\"1000\",\"bitcoin_unspent\":[" +
         list + "]}";
}

const std::string &keys() {
  // Built on the first call and then shared, so the reference stays valid for the whole run.
  static const std::string k = std::string("{\"keys\":{\"bitcoin\":\"") + WIF + "\"}}";
  return k;
}

void BM_TrivialContract(benchmark::State &state) {
  const std::string contract =
      "rule check version 2.0.0\nGiven nothing\nThen print the string 'hello'\n";
  // The contract asks for nothing, hence the empty texts; its time is the base cost to subtract
  // from the signing calls.
  for (auto _ : state) benchmark::DoNotOptimize(scenario_bench::run_contract(contract, "", ""));
}
BENCHMARK(BM_TrivialContract)->Unit(benchmark::kMillisecond);

void BM_BuildAndSignInputs(benchmark::State &state) {
  // Built before the loop, so putting the JSON together is not timed, though parsing it within the
  // call is.
  const std::string data = spend_data(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(scenario_bench::run_contract(SPEND, keys(), data));
}
BENCHMARK(BM_BuildAndSignInputs)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// Signed raw transactions of 1, 10 and 100 inputs, built once; each function parses one.
std::string parse_setup() {
  // These locals stand at the top of the script, where the blocks appended below can all reach
  // them.
  std::string setup = "local sk = BTC.wif_to_sk(O.from_base58('" + std::string(WIF) +
                      "'))\n"
                      "local me = BTC.address_from_public_key(ECDH.sk_to_pubc(sk))\n"
                      "local to = O.from_segwit('" +
                      RECIPIENT + "')\n";
  // Each size gets its own do block. Its raw transaction and amounts are local, and the function
  // keeps them alive as upvalues; only the function, such as parse_inputs_10, is global.
  for (int n : {1, 10, 100}) {
    std::string name = std::to_string(n);
    setup += "do\n"
             "  local unspent, amounts = {}, {}\n"
             "  for i = 1, " +
             name +
             " do\n"
             "    amounts[i] = BIG.from_decimal('100000')\n"
             "    unspent[i] = { amount = amounts[i], address = me, vout = i % 4,\n"
             "      txid = sha256(O.from_string('unspent ' .. i)) }\n"
             "  end\n"
             "  local tx = BTC.build_tx_from_unspent(unspent, to, BIG.from_decimal('" +
             std::to_string(n * 100000 - 50000) +
             "'), BIG.from_decimal('1000'))\n"
             "  tx.witness = BTC.build_witness(tx, sk)\n"
             "  local raw = BTC.build_raw_transaction(tx)\n"
             "  function parse_inputs_" +
             name +
             "() BTC.decode_raw_transaction(raw, me, amounts) end\n"
             "end\n";
  }
  return setup;
}

} // namespace

int main(int argc, char **argv) {
  // Must outlive the benchmarks, since the registration below takes its address; as a local of
  // main it lasts until after the run.
  scenario_bench::live_context parsing(parse_setup());
  // The names must be those parse_setup generates: a size added to its list needs its name here
  // too. Registration has to come before RunSpecifiedBenchmarks.
  scenario_bench::register_functions(&parsing, "BM_ParseRawTransaction/",
                                     {"parse_inputs_1", "parse_inputs_10", "parse_inputs_100"});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
