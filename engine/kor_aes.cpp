// The AES class for scripts: AES-GCM (the same functions as the ECDH class's AEAD) and
// counter mode as a keystream over OCTETs.
#include "kor_aes.h"

#include <cstring>

#include "crypto/aes_modes.h"
#include "kor_ecdh.h"
#include "kor_error.h"
#include "kor_octet.h"
#include "lua_functions.h"

namespace {

// ctr_process(key, data, iv): the counter block is the IV's first 16 bytes; an IV of 12 to
// 15 bytes is completed with zero bytes.
int aes_ctr_process(lua_State *L) {
  const octet *key = o_arg(L, 1);
  const octet *data = o_arg(L, 2);
  const octet *iv = o_arg(L, 3);
  if (key->len != 16 && key->len != 32) {
    lerror_with_detail(L, "AES-CTR process aborted",
                       "AES.ctr_process accepts only keys of 16 or 32 bytes, this is %u",
                       static_cast<unsigned>(key->len));
  }
  if (iv->len < 12) {
    lerror_with_detail(L, "AES-CTR process aborted",
                       "AES.ctr_process accepts an iv of 12 bytes minimum, this is %u",
                       static_cast<unsigned>(iv->len));
  }
  unsigned char counter[AES_BLOCK_BYTES] = {0};
  std::memcpy(counter, iv->val,
              iv->len < static_cast<int>(AES_BLOCK_BYTES) ? iv->len : AES_BLOCK_BYTES);
  octet *out = o_new(L, data->len);
  if (aes_ctr_le(reinterpret_cast<const unsigned char *>(key->val), static_cast<size_t>(key->len),
                 counter, reinterpret_cast<const unsigned char *>(data->val),
                 static_cast<size_t>(data->len), reinterpret_cast<unsigned char *>(out->val)) != 0)
    lerror(L, "AES-CTR process aborted");
  out->len = data->len;
  return 1;
}

} // namespace

int luaopen_aes(lua_State *L) {
  static const luaL_Reg class_functions[] = {{"gcm_encrypt", ecdh_aead_encrypt},
                                             {"gcm_decrypt", ecdh_aead_decrypt},
                                             {"ctr_process", aes_ctr_process},
                                             {"ctr", aes_ctr_process},
                                             {nullptr, nullptr}};
  static const luaL_Reg methods[] = {{nullptr, nullptr}};
  return kor_add_class(L, "aes", class_functions, methods);
}
