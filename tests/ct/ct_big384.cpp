// Constant-time check of big384's secret arithmetic (see ct.h): every operand is marked
// secret. The one published value, whether an inverse exists, is declassified inside
// big384.cpp, built with BIG384_CT_VALGRIND for this program (tests/CMakeLists.txt). "leaky"
// runs the variable-time functions on the same data, which must be reported.
#include "ct.h"

#include "crypto/big384.h"

namespace {

template <typename T>
void secret(T *v) {
  ct_secret(v);
}

// Fixed operand patterns (the values do not matter to memcheck, only that they vary).
big384 pattern(uint64_t seed, int limbs) {
  big384 a;
  big384_zero(&a);
  uint64_t x = seed;
  for (int i = 0; i < limbs; i++) {
    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
    a.w[i] = x;
  }
  return a;
}

unsigned char secret_bytes[128];
size_t secret_pos;
unsigned char next_secret_byte(void *) {
  return secret_bytes[secret_pos++ % sizeof secret_bytes];
}

// Results go to memory that nothing reads back: storing undefined data is not reported.
volatile uint64_t sink;
void keep(const big384 &r) {
  for (uint64_t w : r.w) sink = w;
}

void run_constant_time(const big384 &m, uint64_t seed) {
  big384_modulus md;
  big384_modulus_init_vartime(&md, &m); // the modulus is public
  big384 a = pattern(seed, 7), b = pattern(seed + 1, 4), e = pattern(seed + 2, 7), r;
  big384 zero;
  big384_zero(&zero);
  dbig384 d;
  big384_mul(&d, &a, &e);
  secret(&a);
  secret(&b);
  secret(&e);
  secret(&d);
  secret(&zero);

  big384_mod(&r, &a, &md);
  keep(r);
  dbig384_mod(&r, &d, &md);
  keep(r);
  big384_modmul(&r, &a, &b, &md);
  keep(r);
  big384_modsqr(&r, &a, &md);
  keep(r);
  big384_modadd(&r, &a, &b, &md);
  keep(r);
  big384_modsub(&r, &a, &b, &md);
  keep(r);
  big384_modneg(&r, &a, &md);
  keep(r);
  big384_modpow(&r, &a, &e, &md);
  keep(r);
  // An inverse that exists and one that does not (zero): only the answer is published.
  if (big384_modinv(&r, &a, &md)) keep(r);
  if (big384_modinv(&r, &zero, &md)) keep(r);
  if (big384_moddiv(&r, &b, &a, &md)) keep(r);

  uint64_t mask = big384_less(&a, &b) & ~big384_is_zero(&a);
  dbig384 d2 = d;
  d2.w[3] ^= 1;
  mask ^= dbig384_less(&d, &d2);
  big384_select(&r, &a, &b, mask);
  keep(r);

  secret(&secret_bytes);
  big384_randomnum(&r, &m, next_secret_byte, nullptr);
  keep(r);
}

// The variable-time functions on the same secrets: memcheck must flag them, or the check
// above proves nothing.
void run_variable_time(const big384 &m, uint64_t seed) {
  big384 a = pattern(seed, 7), b = pattern(seed + 1, 4), r;
  secret(&a);
  secret(&b);
  big384_modmul_vartime(&r, &a, &b, &m);
  keep(r);
  if (big384_modinv_vartime(&r, &a, &m)) keep(r);
}

} // namespace

int main(int argc, char **argv) {
  if (!ct_under_valgrind("ct_big384")) return 2;
  bool leaky = ct_leaky(argc, argv);
  big384 moduli[7] = {BIG384_CURVE_ORDER, BIG384_FIELD_PRIME};
  big384_from_u64(&moduli[2], 1000003);
  big384_from_u64(&moduli[3], 1);
  moduli[4] = BIG384_CURVE_ORDER; // 2^100 r: the even inverse
  for (int i = 0; i < 100; i++) big384_add(&moduli[4], &moduli[4], &moduli[4]);
  big384_zero(&moduli[5]); // 2^256: the widest Barrett constant
  moduli[5].w[4] = 1;
  for (uint64_t &w : moduli[6].w) w = ~0ULL; // 2^448 - 1: all seven limbs
  for (int i = 0; i < 7; i++) {
    if (leaky)
      run_variable_time(moduli[i], 100 + i);
    else
      run_constant_time(moduli[i], 100 + i);
  }
  std::printf("ct_big384: %s operations run on 7 moduli\n",
              leaky ? "variable-time" : "constant-time");
  return 0;
}
