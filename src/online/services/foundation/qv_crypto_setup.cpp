/*
 * Registers the LibTomCrypt algorithms on first use and hands out their table indices.
 */
#include "online/services/foundation/qv_crypto_local.h"

static qvCryptoIndices qvCrypto_Register() {
  ltc_mp = ltm_desc;
  qvCryptoIndices indices;
  indices.aes = register_cipher(&aes_desc);
  indices.des3 = register_cipher(&des3_desc);
  indices.sha256 = register_hash(&sha256_desc);
  indices.sha1 = register_hash(&sha1_desc);
  indices.tiger = register_hash(&tiger_desc);
  indices.md5 = register_hash(&md5_desc);
  indices.yarrow = register_prng(&yarrow_desc);
  return indices;
}

const qvCryptoIndices* qvCrypto_Registered() {
  // The language runs this initialiser once, even when threads race to it. A failed registration,
  // marked by a negative index, is therefore not retried.
  static const qvCryptoIndices s_indices = qvCrypto_Register();
  const qvCryptoIndices& i = s_indices;
  const bool complete = i.aes >= 0 && i.des3 >= 0 && i.sha256 >= 0 && i.sha1 >= 0 && i.tiger >= 0 && i.md5 >= 0 && i.yarrow >= 0;
  return complete ? &s_indices : nullptr;
}
