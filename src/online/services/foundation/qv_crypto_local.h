#pragma once
// LibTomCrypt for the middleware's crypto files: LibTomMath as the math provider and every
// cipher, hash and generator the middleware uses registered once per process (the library's
// tables have no lock of their own).

#define LTM_DESC
#include <tomcrypt.h>

struct qvCryptoIndices {
  int aes;
  int des3;
  int sha256;
  int sha1;
  int tiger;
  int md5;
  int yarrow;
};

// Null when a registration failed.
const qvCryptoIndices* qvCrypto_Registered();
