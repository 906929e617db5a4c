#pragma once
// A manifest signing key made for the test run; its public half is installed as the key the
// engine checks manifests with.

#include <cstdio>
#include <string>

#include "online/community/cached_content.h"
#include "online/community/patch_manifest.h"

// A key made for the test run; its public half is the one the engine checks with.
struct SigningKey {
  SigningKey() {
    prng = register_prng(&sprng_desc);
    CachedContentCrypto_Get();
    made = rsa_make_key(nullptr, prng, 256, 65537, &key);
    exported = rsa_export(der, &derLength, PK_PUBLIC, &key);
  }
  // Other tests install keys of their own.
  void Install() { installed = CachedContentCrypto_Get()->SetPublicKey(der, static_cast<uint32_t>(derLength)); }
  std::string Sign(const PatchManifestRecord& record) {
    uint8_t digest[32];
    hash_state md;
    sha256_init(&md);
    sha256_process(&md, reinterpret_cast<const unsigned char*>(&record), PATCH_MANIFEST_SIGNED_SIZE);
    sha256_done(&md, digest);
    uint8_t signature[256];
    unsigned long length = sizeof(signature);
    signedResult = rsa_sign_hash_ex(digest, 32, signature, &length, LTC_PKCS_1_PSS, nullptr, prng, find_hash("sha256"),
                     CACHEDCONTENT_PSS_SALT, &key);
    std::string hex;
    char pair[3];
    for (unsigned long i = 0; i < length; ++i) {
      snprintf(pair, sizeof(pair), "%02x", signature[i]);
      hex += pair;
    }
    return hex;
  }
  uint8_t der[1024];
  unsigned long derLength = sizeof(der);
  int prng;
  int made = -1, exported = -1;
  bool installed = false;
  int signedResult = -1;
  rsa_key key;
};

inline SigningKey& Key() {
  static SigningKey key;
  key.Install();
  return key;
}

