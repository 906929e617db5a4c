// The middleware's crypto: published known answers, and agreement with the test services'
// Python code (python3-cryptography) for CBC, the key derivation, RSA-PSS and P-224 ECDH.
#include <gtest/gtest.h>

#define LTM_DESC
#include <tomcrypt.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_cipher.h"
#include "online/services/foundation/qv_ecc.h"
#include "online/services/foundation/qv_hash.h"
#include "online/services/foundation/qv_hmac.h"
#include "online/services/foundation/qv_random.h"
#include "online/services/foundation/qv_rsa.h"
#include "qv_test_support.h"

namespace {

using q7test::QvBytes;
using q7test::QvHex;
using q7test::QvRunTestPeer;

// Hex of the characters without the closing 0 byte, since the helpers and the peer script take
// their data as hex.
std::string Text(const char* text) { return QvHex(text, strlen(text)); }

// hexByte is one byte as two digits, so Repeat("0b", 20) is a 20-byte key.
std::string Repeat(const char* hexByte, int count) {
  std::string out;
  for (int i = 0; i < count; i++) out += hexByte;
  return out;
}

// Returns the result as hex, or "failed", which no hex text can equal, so one EXPECT_EQ covers
// both the result and the bytes. The output is as long as the input: nothing here pads, so callers
// bring whole blocks except where a refusal is wanted.
std::string Encrypt(qvCipher& cipher, const std::string& ivHex, const std::string& dataHex) {
  const std::vector<uint8_t> iv = QvBytes(ivHex);
  const std::vector<uint8_t> data = QvBytes(dataHex);
  std::vector<uint8_t> out(data.size());
  if (!cipher.encrypt(iv.data(), data.data(), out.data(), static_cast<uint32_t>(data.size()))) return "failed";
  return QvHex(out);
}

// The counterpart of Encrypt, with the same IV that was used to encrypt.
std::string Decrypt(qvCipher& cipher, const std::string& ivHex, const std::string& dataHex) {
  const std::vector<uint8_t> iv = QvBytes(ivHex);
  const std::vector<uint8_t> data = QvBytes(dataHex);
  std::vector<uint8_t> out(data.size());
  if (!cipher.decrypt(iv.data(), data.data(), out.data(), static_cast<uint32_t>(data.size()))) return "failed";
  return QvHex(out);
}

TEST(QvCipherTest, AesCbcKnownAnswersOfEveryKeySize) {
  // NIST SP 800-38A, F.2.1, F.2.3 and F.2.5.
  const std::string iv = "000102030405060708090a0b0c0d0e0f";
  const std::string plain =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";
  struct Case {
    int kind;
    const char* key;
    const char* cipher;
  };
  const Case cases[] = {
      {QV_CIPHER_KIND_AES128, "2b7e151628aed2a6abf7158809cf4f3c",
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
       "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
      {QV_CIPHER_KIND_AES192, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
       "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
      {QV_CIPHER_KIND_AES256, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
       "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
  };
  for (const Case& c : cases) {
    qvCipherFactory factory(c.kind);
    ASSERT_NE(factory.get(), nullptr);
    const std::vector<uint8_t> key = QvBytes(c.key);
    // init reads as many bytes as it is told, so the table's key is first checked against the
    // length the library names for its kind.
    ASSERT_EQ(key.size(), qvCrypto::getCipherKeyLength(c.kind));
    ASSERT_TRUE(factory.get()->init(key.data(), static_cast<uint32_t>(key.size())));
    EXPECT_EQ(factory.get()->getBlockSize(), 16u);
    // Twice: each call starts from the IV it is given.
    EXPECT_EQ(Encrypt(*factory.get(), iv, plain), c.cipher);
    EXPECT_EQ(Encrypt(*factory.get(), iv, plain), c.cipher);
    // The same object decrypts after encrypting, so one init has to prepare both directions.
    EXPECT_EQ(Decrypt(*factory.get(), iv, c.cipher), plain);
  }
}

TEST(QvCipherTest, TripleDesKnownAnswerAndCbcAsTheTestServicesComputeIt) {
  // NIST SP 800-67's example, one block at a time from a zero IV (CBC of one block is ECB).
  const std::string key = "0123456789abcdef23456789abcdef01456789abcdef0123";
  const char* plain[] = {"5468652071756663", "6b2062726f776e20", "666f78206a756d70"};
  const char* cipher[] = {"a826fd8ce53b855f", "cce21c8112256fe6", "68d5c05dd9b6b900"};
  qvCipherFactory factory(QV_CIPHER_KIND_3DES);
  ASSERT_NE(factory.get(), nullptr);
  EXPECT_EQ(factory.get()->getBlockSize(), 8u);
  EXPECT_EQ(qvCrypto::getCipherKeyLength(QV_CIPHER_KIND_3DES), 24u);
  const std::vector<uint8_t> k = QvBytes(key);
  ASSERT_TRUE(factory.get()->init(k.data(), 24));
  // The object is used three times with the zero IV passed anew. If chaining carried over, the
  // second and third blocks would not match their published values.
  for (int i = 0; i < 3; i++) EXPECT_EQ(Encrypt(*factory.get(), "0000000000000000", plain[i]), cipher[i]);

  const std::string iv = "f0e1d2c3b4a59687";
  // 24 bytes and 16 more make 40, five blocks of 8, so that chaining across blocks is covered as
  // well.
  const std::string data = std::string(plain[0]) + plain[1] + plain[2] + Text("and then 16 more");
  // at(0) throws if the peer script gave no answer, which fails the test at this point instead of
  // reading past an empty vector.
  const std::string expected = QvRunTestPeer("qvcrypto.py", "cbc 3des encrypt " + key + " " + iv + " " + data).at(0);
  EXPECT_EQ(Encrypt(*factory.get(), iv, data), expected);
  const std::vector<uint8_t> ivBytes = QvBytes(iv);
  const std::vector<uint8_t> in = QvBytes(data);
  std::vector<uint8_t> out(in.size());
  // The one-call form takes no key length, so the caller must have 24 bytes behind the pointer. It
  // has to give the same bytes as the object.
  ASSERT_TRUE(qvCrypto::encrypt3DES(k.data(), ivBytes.data(), in.data(), out.data(), static_cast<uint32_t>(in.size())));
  EXPECT_EQ(QvHex(out), expected);
  std::vector<uint8_t> back(in.size());
  ASSERT_TRUE(qvCrypto::decrypt3DES(k.data(), ivBytes.data(), out.data(), back.data(), static_cast<uint32_t>(in.size())));
  EXPECT_EQ(QvHex(back), data);
  // 12 is not a multiple of the 8-byte block.
  EXPECT_FALSE(qvCrypto::encrypt3DES(k.data(), ivBytes.data(), in.data(), out.data(), 12));
}

TEST(QvCipherTest, AesCbcAgreesWithTheTestServicesOnLongerFrames) {
  std::vector<uint8_t> bytes;
  // 37 is odd, so i * 37 + 11 runs through each of the 256 byte values once. That makes 16 blocks
  // with no two alike.
  for (int i = 0; i < 256; i++) bytes.push_back(static_cast<uint8_t>(i * 37 + 11));
  const std::string data = QvHex(bytes);
  const std::string key = "000102030405060708090a0b0c0d0e0f";
  const std::string iv = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
  qvAESCipher aes;
  const std::vector<uint8_t> k = QvBytes(key);
  ASSERT_TRUE(aes.init(k.data(), 16));
  const std::string expected = QvRunTestPeer("qvcrypto.py", "cbc aes encrypt " + key + " " + iv + " " + data).at(0);
  EXPECT_EQ(Encrypt(aes, iv, data), expected);
  EXPECT_EQ(QvRunTestPeer("qvcrypto.py", "cbc aes decrypt " + key + " " + iv + " " + expected).at(0), data);
}

TEST(QvCipherTest, KeysLengthsAndKindsThatAreRefused) {
  const uint8_t key[32] = {};
  const uint8_t iv[16] = {};
  uint8_t data[32] = {};
  qvAESCipher aes;
  // Without a key the call has to report failure rather than encrypt with whatever the object
  // holds.
  EXPECT_FALSE(aes.encrypt(iv, data, data, 16)) << "before init";
  // AES knows keys of 16, 24 and 32 bytes. 20 lies between two of them and must not be rounded.
  EXPECT_FALSE(aes.init(key, 20));
  EXPECT_TRUE(aes.init(key, 24));
  // 20 bytes are one block and a quarter. The 32 below are two whole blocks, encrypted in place.
  EXPECT_FALSE(aes.encrypt(iv, data, data, 20));
  EXPECT_TRUE(aes.encrypt(iv, data, data, 32));
  qv3DESCipher des;
  // The three-key form with 24 bytes is the one in use: neither 16 bytes nor 32 are accepted.
  EXPECT_FALSE(des.init(key, 16));
  EXPECT_FALSE(des.init(key, 32));
  struct Kind {
    int kind;
    uint32_t block;  // 0: no cipher
    uint32_t keyLength;
  };
  // The numbers just outside the range, 4 and -1, must give a null cipher and a key length of 0.
  // Callers have to check get() before using it.
  const Kind kinds[] = {{0, 16, 16}, {1, 16, 24}, {2, 16, 32}, {3, 8, 24}, {4, 0, 0}, {-1, 0, 0}};
  for (const Kind& k : kinds) {
    qvCipherFactory factory(k.kind);
    EXPECT_EQ(factory.get() ? factory.get()->getBlockSize() : 0u, k.block) << k.kind;
    EXPECT_EQ(qvCrypto::getCipherKeyLength(k.kind), k.keyLength) << k.kind;
  }
}

TEST(QvCipherTest, ReKeyingTakesTheNewKeyARefusedKeyKeepsTheOldAndInPlaceRoundTrips) {
  uint8_t keyA[16];
  uint8_t keyB[32];
  for (uint32_t i = 0; i < sizeof(keyA); i++) keyA[i] = static_cast<uint8_t>(i + 1);
  for (uint32_t i = 0; i < sizeof(keyB); i++) keyB[i] = static_cast<uint8_t>(0xF0 - i);
  const uint8_t iv[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  uint8_t plain[48];
  for (uint32_t i = 0; i < sizeof(plain); i++) plain[i] = static_cast<uint8_t>(i * 13);
  // Encrypts under a key in an object that has seen no other, which gives the reference for the
  // re-keyed object. An ASSERT inside a lambda leaves just the lambda, so a failure here does not
  // stop the test by itself.
  auto encryptFresh = [&](const uint8_t* key, uint32_t keyLength, uint8_t* out) {
    qvAESCipher fresh;
    ASSERT_TRUE(fresh.init(key, keyLength));
    ASSERT_TRUE(fresh.encrypt(iv, plain, out, sizeof(plain)));
  };
  uint8_t underA[48];
  uint8_t underB[48];
  encryptFresh(keyA, sizeof(keyA), underA);
  encryptFresh(keyB, sizeof(keyB), underB);
  // If both keys gave the same bytes, the comparisons below could not tell which key is in use.
  ASSERT_NE(std::memcmp(underA, underB, sizeof(underA)), 0);

  qvAESCipher aes;
  uint8_t out[48];
  ASSERT_TRUE(aes.init(keyA, sizeof(keyA)));
  // No use in between: the second init alone has to replace the first key completely.
  ASSERT_TRUE(aes.init(keyB, sizeof(keyB)));
  ASSERT_TRUE(aes.encrypt(iv, plain, out, sizeof(plain)));
  EXPECT_EQ(std::memcmp(out, underB, sizeof(out)), 0) << "re-keyed";
  // 15 bytes are refused before the key in use is touched, so the object goes on under keyB and is
  // not left half set up.
  EXPECT_FALSE(aes.init(keyA, 15));
  ASSERT_TRUE(aes.encrypt(iv, plain, out, sizeof(plain)));
  EXPECT_EQ(std::memcmp(out, underB, sizeof(out)), 0) << "after a refused key";

  // In place both ways, the context's chaining never carried from one call to the next.
  std::memcpy(out, plain, sizeof(out));
  ASSERT_TRUE(aes.encrypt(iv, out, out, sizeof(out)));
  EXPECT_EQ(std::memcmp(out, underB, sizeof(out)), 0);
  // The first of three blocks, decrypted on its own with the original IV.
  ASSERT_TRUE(aes.decrypt(iv, out, out, 16));
  EXPECT_EQ(std::memcmp(out, plain, 16), 0);
  // In CBC the IV of a later block is the ciphertext block before it. The third block starts at
  // 32, so its IV is the second, at underB + 16. It is taken from underB, a copy that the in-place
  // calls do not change.
  ASSERT_TRUE(aes.decrypt(underB + 16, out + 32, out + 32, 16));
  EXPECT_EQ(std::memcmp(out + 32, plain + 32, 16), 0);
}

// Returns the digest as hex, or a word for the step that failed. room is what the hash is told it
// may write and can be at most 64, the size of out. Empty data is passed as a null pointer.
std::string Hash(uint32_t kind, const std::string& dataHex, uint32_t room = 64) {
  qvHashFactory factory(kind);
  if (!factory.get()) return "no hash";
  const std::vector<uint8_t> data = QvBytes(dataHex);
  uint8_t out[64];
  // Goes in as the room and comes back as the digest's size, which sets how much of out is turned
  // into hex.
  uint32_t length = room;
  if (!factory.get()->hash(data.empty() ? nullptr : data.data(), static_cast<uint32_t>(data.size()), out, length)) {
    return "failed";
  }
  return QvHex(out, length);
}

TEST(QvHashTest, KnownAnswersOfEveryKind) {
  struct Case {
    uint32_t kind;
    std::string data;
    const char* digest;
  };
  const std::string million = Repeat("61", 1000);
  const Case cases[] = {
      // FIPS 180-2's examples.
      {QV_HASH_KIND_SHA1, Text("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {QV_HASH_KIND_SHA1, Text("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {QV_HASH_KIND_SHA256, Text("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      // RFC 1321's test suite.
      {QV_HASH_KIND_MD5, Text("a"), "0cc175b9c0f1b6a831c399e269772661"},
      {QV_HASH_KIND_MD5, Text("abc"), "900150983cd24fb0d6963f7d28e17f72"},
      {QV_HASH_KIND_MD5, Text("message digest"), "f96b697d7cb7938d525a2f31aaf161d0"},
      // The Tiger authors' vectors.
      {QV_HASH_KIND_TIGER, "", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
      {QV_HASH_KIND_TIGER, Text("abc"), "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
      {QV_HASH_KIND_TIGER, Text("Tiger"), "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
  };
  // The kind and the data are printed on failure, because the digests alone would not say which
  // row it was.
  for (const Case& c : cases) EXPECT_EQ(Hash(c.kind, c.data), c.digest) << c.kind << " " << c.data;
}

TEST(QvHashTest, EmptyInputsRoomAndKinds) {
  // SHA-1, SHA-256 and MD5 of nothing fail; Tiger of nothing is its digest.
  EXPECT_EQ(Hash(QV_HASH_KIND_SHA1, ""), "failed");
  EXPECT_EQ(Hash(QV_HASH_KIND_SHA256, ""), "failed");
  EXPECT_EQ(Hash(QV_HASH_KIND_MD5, ""), "failed");
  // One byte less than the digest needs, 19 of 20 and below 23 of 24. The digest is not cut to
  // fit.
  EXPECT_EQ(Hash(QV_HASH_KIND_SHA1, Text("abc"), 19), "failed");
  EXPECT_EQ(Hash(QV_HASH_KIND_TIGER, Text("abc"), 23), "failed");
  // More room than the digest: the length comes back as the digest's size.
  EXPECT_EQ(Hash(QV_HASH_KIND_MD5, Text("abc"), 64).size(), 32u);
  EXPECT_EQ(Hash(QV_HASH_KIND_TIGER, Text("abc"), 64).size(), 48u);
  EXPECT_EQ(Hash(4, Text("abc")), "no hash");
  struct Kind {
    uint32_t kind, size;
  };
  // The sizes in order of kind are 32, 24, 20 and 16 bytes. Kind 4, tried above, is the first
  // without a hash.
  for (const Kind& k : {Kind{0, 32}, Kind{1, 24}, Kind{2, 20}, Kind{3, 16}}) {
    qvHashFactory factory(k.kind);
    ASSERT_NE(factory.get(), nullptr);
    EXPECT_EQ(factory.get()->getKind(), k.kind);
    EXPECT_EQ(factory.get()->getDigestSize(), k.size);
  }
  // Tiger of a number is Tiger of its four little-endian bytes.
  uint8_t out[24];
  // 0x64636261 in little-endian order is 61 62 63 64, the characters "abcd", so the result does
  // not depend on how the number is written in the source.
  ASSERT_TRUE(qvCrypto::tigerOfUInt32(0x64636261, out));
  EXPECT_EQ(QvHex(out, 24), Hash(QV_HASH_KIND_TIGER, Text("abcd")));
}

// Computes the MAC through a factory object: update first, then final. The || skips final if
// update failed. length is the number of MAC bytes wanted, and a value above the digest's size has
// to be refused, since out holds 32.
std::string Hmac(int kind, const std::string& keyHex, const std::string& dataHex, uint32_t length) {
  const std::vector<uint8_t> key = QvBytes(keyHex);
  const std::vector<uint8_t> data = QvBytes(dataHex);
  qvHMACFactory factory(kind, key.data(), static_cast<uint32_t>(key.size()));
  if (!factory.get()) return "no hmac";
  uint8_t out[32];
  if (!factory.get()->update(data.data(), static_cast<uint32_t>(data.size())) || !factory.get()->final(out, length)) {
    return "failed";
  }
  return QvHex(out, length);
}

// The same MAC through a key set up once, the data cut in two where it falls; a second message
// under the key shows that the first left the key as it was.
std::string KeyedHmac(int kind, const std::string& keyHex, const std::string& dataHex, uint32_t length) {
  const std::vector<uint8_t> key = QvBytes(keyHex);
  const std::vector<uint8_t> data = QvBytes(dataHex);
  qvHMACKey keyed;
  if (!keyed.init(kind, key.data(), static_cast<uint32_t>(key.size()))) return "no hmac";
  std::string mac;
  // For the eight bytes of "Hi There" the first pass cuts 4 + 4, the second 0 + 8. Where the cut
  // falls must not change the MAC, and an empty first part has to be accepted.
  for (const uint32_t head : {static_cast<uint32_t>(data.size() / 2), 0u}) {
    uint8_t out[32];
    if (!keyed.compute(data.data(), head, data.data() + head, static_cast<uint32_t>(data.size()) - head, out, length)) {
      return "failed";
    }
    // mac is empty on the first pass, so the comparison starts with the second.
    if (!mac.empty() && mac != QvHex(out, length)) return "changed by use";
    mac = QvHex(out, length);
  }
  return mac;
}

TEST(QvHMACTest, KnownAnswersAndTruncation) {
  struct Case {
    int kind;
    std::string key, data;
    uint32_t length;
    const char* mac;
  };
  // A shorter length gives the start of the full MAC: 8 bytes are b617318655057264 from the first
  // row's 20. One byte more than the digest, 21 or 33, fails. Kind 1 has no HMAC and yields no
  // object.
  const Case cases[] = {
      // RFC 2202.
      {QV_HMAC_KIND_SHA1, Repeat("0b", 20), Text("Hi There"), 20, "b617318655057264e28bc0b6fb378c8ef146be00"},
      {QV_HMAC_KIND_SHA1, Text("Jefe"), Text("what do ya want for nothing?"), 20,
       "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {QV_HMAC_KIND_SHA1, Repeat("aa", 20), Repeat("dd", 50), 20, "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {QV_HMAC_KIND_SHA1, Repeat("0c", 20), Text("Test With Truncation"), 12, "4c1a03424b55e07fe7f27be1"},
      {QV_HMAC_KIND_SHA1, Repeat("aa", 80), Text("Test Using Larger Than Block-Size Key - Hash Key First"), 20,
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      // RFC 4231.
      {QV_HMAC_KIND_SHA256, Repeat("0b", 20), Text("Hi There"), 32,
       "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
      {QV_HMAC_KIND_SHA256, Text("Jefe"), Text("what do ya want for nothing?"), 32,
       "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
      {QV_HMAC_KIND_SHA256, Repeat("0c", 20), Text("Test With Truncation"), 16, "a3b6167473100ee06e0c796c2955552b"},
      {QV_HMAC_KIND_SHA256, Repeat("aa", 131), Text("Test Using Larger Than Block-Size Key - Hash Key First"), 32,
       "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
      // The frames' tag: the first 8 bytes.
      {QV_HMAC_KIND_SHA1, Repeat("0b", 20), Text("Hi There"), 8, "b617318655057264"},
      {QV_HMAC_KIND_SHA1, Repeat("0b", 20), Text("Hi There"), 21, "failed"},
      {QV_HMAC_KIND_SHA256, Repeat("0b", 20), Text("Hi There"), 33, "failed"},
      {1, Repeat("0b", 20), Text("Hi There"), 20, "no hmac"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Hmac(c.kind, c.key, c.data, c.length), c.mac) << c.kind << " " << c.length;
    // Both ways of computing share one expected value, so the prepared key cannot drift from the
    // plain one, including for keys longer than a block, which are hashed first.
    EXPECT_EQ(KeyedHmac(c.kind, c.key, c.data, c.length), c.mac) << "keyed " << c.kind << " " << c.length;
  }
  const std::vector<uint8_t> key = QvBytes(Repeat("0b", 20));
  uint8_t out[20];
  // The key's length is not passed. The result matches the 20-byte key, so that is how many bytes
  // the caller must supply.
  ASSERT_TRUE(qvCrypto::hmacSHA1(key.data(), "Hi There", 8, out));
  EXPECT_EQ(QvHex(out, 20), "b617318655057264e28bc0b6fb378c8ef146be00");
}

// Returns the derived bytes as hex, or "failed" when deriveKey refuses the key, the label or the
// length.
std::string Derive(const std::string& keyHex, const std::string& labelHex, uint32_t length) {
  const std::vector<uint8_t> key = QvBytes(keyHex);
  const std::vector<uint8_t> label = QvBytes(labelHex);
  // One byte more than asked for, set to 0xEE, so that writing past the end is noticed without
  // leaving the vector.
  std::vector<uint8_t> out(length + 1, 0xEE);
  if (!qvKeyDerivation::deriveKey(key.data(), static_cast<uint32_t>(key.size()), label.data(),
                                  static_cast<uint32_t>(label.size()), out.data(), length)) {
    return "failed";
  }
  EXPECT_EQ(out[length], 0xEE) << "written past the output";
  out.resize(length);
  return QvHex(out);
}

TEST(QvKeyDerivationTest, HkdfExpandOverHmacSha1) {
  // RFC 5869, test cases 4 and 6 (their pseudo-random keys and infos).
  EXPECT_EQ(Derive("9b6c18c432a7bf8f0e71c8eb88f4b30baa2ba243", "f09d82478f0519d27ef4", 42),
            "085a01ea1b10f36933068b56efa5ad81a4f14b822f5b091568a9cdd4f155fda2c22e422478d305f3f896");
  EXPECT_EQ(Derive("da8c8a73c7fa77288ec6f5e7c297786aa0d32d01", "", 42),
            "0ac1af7002b3d761d1e55298da9d0506b9ae52057220a306e07b6b87e8df21d0ea00033de03984d34918");
  // Labels as long as the handshake's (10 and 6 characters): 16 bytes are the start of T(1); 72
  // are T(1) to T(3) and 12 bytes of T(4).
  const std::string key = "00112233445566778899aabbccddeeff";
  for (const char* label : {"proof-lbl1", "keylbl"}) {
    // The lengths sit around the 20-byte HMAC-SHA1 block: part of one, exactly one, three and 12
    // bytes of a fourth, and 1999, the longest that is accepted, as the next test shows.
    for (uint32_t length : {16u, 20u, 72u, 1999u}) {
      const std::string expected =
          QvRunTestPeer("qvcrypto.py", "derive " + key + " " + Text(label) + " " + std::to_string(length)).at(0);
      EXPECT_EQ(Derive(key, Text(label), length), expected) << label << " " << length;
    }
  }
  // A shorter output is the beginning of a longer one, here 16 bytes or 32 hex digits. Two keys
  // that must be independent therefore need different labels, not just different lengths.
  EXPECT_EQ(Derive(key, Text("keylbl"), 16), Derive(key, Text("keylbl"), 72).substr(0, 32));
}

TEST(QvKeyDerivationTest, RefusesShortKeysLongOutputsAndLabelsPastTheWorkBuffer) {
  const std::string label = Text("keylbl");
  // Each limit is tried on both sides: 8 key bytes fail and 9 pass, 2000 output bytes fail while
  // 1999 passed above, and a label of 379 bytes fails where 378 passes.
  EXPECT_EQ(Derive("0001020304050607", label, 16), "failed");
  EXPECT_NE(Derive("000102030405060708", label, 16), "failed");
  EXPECT_EQ(Derive("000102030405060708", label, 2000), "failed");
  EXPECT_EQ(Derive("000102030405060708", Repeat("41", 379), 16), "failed");
  EXPECT_NE(Derive("000102030405060708", Repeat("41", 378), 16), "failed");
}

TEST(QvRSAPublicKeyTest, VerifiesPssSignaturesFromTheTestServices) {
  const std::string data = Text("the signed reply of the authentication server");
  for (int bits : {1024, 2048, 4096}) {
    SCOPED_TRACE(bits);
    // The answer holds three hex strings: the same public key in two encodings, then the signature
    // over data. A new key may come each time, so the checks rely on nothing but the answer
    // itself.
    const std::vector<std::string> answer = QvRunTestPeer("qvcrypto.py", "rsa-pss " + std::to_string(bits) + " " + data);
    ASSERT_EQ(answer.size(), 3u);
    const std::vector<uint8_t> signature = QvBytes(answer[2]);
    const std::vector<uint8_t> message = QvBytes(data);
    // Both encodings have to import to a key that accepts the one signature.
    for (int form = 0; form < 2; form++) {
      const std::vector<uint8_t> der = QvBytes(answer[form]);
      qvRSAPublicKey key;
      ASSERT_TRUE(key.import(der.data(), static_cast<uint32_t>(der.size())));
      // An object takes one key. The second import fails even for the same bytes, and the checks
      // below show that the first key still works.
      EXPECT_FALSE(key.import(der.data(), static_cast<uint32_t>(der.size()))) << "a second key";
      EXPECT_EQ(key.getModulusSize(), static_cast<uint32_t>(bits / 8));
      const uint32_t size = static_cast<uint32_t>(signature.size());
      EXPECT_TRUE(key.verify(signature.data(), size, message.data(), static_cast<uint32_t>(message.size()), QV_RSA_PADDING_PSS));
      std::vector<uint8_t> other = message;
      // One bit of the message is changed, which must be enough to fail, and below one bit in the
      // middle of the signature.
      other[3] ^= 1;
      EXPECT_FALSE(key.verify(signature.data(), size, other.data(), static_cast<uint32_t>(other.size()), QV_RSA_PADDING_PSS));
      std::vector<uint8_t> forged = signature;
      forged[size / 2] ^= 0x10;
      EXPECT_FALSE(key.verify(forged.data(), size, message.data(), static_cast<uint32_t>(message.size()), QV_RSA_PADDING_PSS));
      // The signature has to be exactly as long as the modulus, for example 128 bytes for 1024
      // bits.
      EXPECT_FALSE(key.verify(signature.data(), size - 1, message.data(), static_cast<uint32_t>(message.size()), QV_RSA_PADDING_PSS));
      // The signature was made with PSS, so asking for the other padding must fail though key and
      // message are right.
      EXPECT_FALSE(key.verify(signature.data(), size, message.data(), static_cast<uint32_t>(message.size()),
                              QV_RSA_PADDING_PKCS1_V1_5));
    }
  }
}

TEST(QvRSAPublicKeyTest, AModulusOf192BytesNeverVerifies) {
  const std::string data = Text("data");
  const std::vector<std::string> answer = QvRunTestPeer("qvcrypto.py", "rsa-pss 1536 " + data);
  ASSERT_EQ(answer.size(), 3u);
  const std::vector<uint8_t> der = QvBytes(answer[0]);
  const std::vector<uint8_t> signature = QvBytes(answer[2]);
  qvRSAPublicKey key;
  // Importing succeeds and reports 1536 / 8 = 192 bytes, so a successful import does not tell a
  // caller that the size can be used. That comes out in verify, which refuses even this genuine
  // signature.
  ASSERT_TRUE(key.import(der.data(), static_cast<uint32_t>(der.size())));
  EXPECT_EQ(key.getModulusSize(), 192u);
  EXPECT_FALSE(key.verify(signature.data(), 192, "data", 4, QV_RSA_PADDING_PSS));
}

TEST(QvRSAPublicKeyTest, EveryCutOrDamagedKeyFailsToImport) {
  const std::vector<std::string> answer = QvRunTestPeer("qvcrypto.py", "rsa-pss 1024 00");
  ASSERT_EQ(answer.size(), 3u);
  for (int form = 0; form < 2; form++) {
    const std::vector<uint8_t> der = QvBytes(answer[form]);
    // Runs through each proper prefix, from no bytes to all but the last. A new object is used
    // each time, since one that had taken a key would refuse the next for that reason alone.
    for (uint32_t length = 0; length < der.size(); length++) {
      qvRSAPublicKey key;
      EXPECT_FALSE(key.import(der.data(), length)) << form << " " << length;
    }
    std::vector<uint8_t> damaged = der;
    // The second byte of a DER encoding begins the outer length. Flipping its low seven bits, for
    // example 0x81 to 0xFE, leaves the bytes present but the length false.
    damaged[1] ^= 0x7F;
    qvRSAPublicKey key;
    EXPECT_FALSE(key.import(damaged.data(), static_cast<uint32_t>(damaged.size())));
  }
}

TEST(QvECCKeyTest, SharedSecretsAgreeWithTheTestServicesOnTheP224Curve) {
  qvECCKey key;
  EXPECT_EQ(key.getState(), 0u);
  ASSERT_TRUE(key.makeKey());
  EXPECT_EQ(key.getState(), 1u);
  EXPECT_FALSE(key.makeKey()) << "one pair per object";
  // Eight bytes more than an export needs, filled with 0xEE, so that the check at index 100 shows
  // whether zero-filling stops in time.
  uint8_t exported[QV_ECC_EXPORT_SIZE + 8];
  memset(exported, 0xEE, sizeof(exported));
  // Goes in as the room, 108, and comes back as the exported size, 100. The size is fixed whatever
  // the length of the encoded key inside.
  uint32_t length = sizeof(exported);
  ASSERT_TRUE(key.exportPublicKey(exported, length));
  EXPECT_EQ(length, 100u);
  EXPECT_EQ(exported[99], 0) << "zero-filled to 100 bytes";
  EXPECT_EQ(exported[100], 0xEE);

  // The peer gets the key with its zero filling, makes a pair of its own and answers with its
  // public key and the secret it computed.
  const std::vector<std::string> answer = QvRunTestPeer("qvcrypto.py", "ecdh " + QvHex(exported, 100));
  ASSERT_EQ(answer.size(), 2u);
  const std::vector<uint8_t> peer = QvBytes(answer[0]);
  ASSERT_EQ(peer.size(), 100u);
  uint8_t secret[32];
  memset(secret, 0xEE, sizeof(secret));
  ASSERT_TRUE(key.computeSharedSecret(peer.data(), 100, secret, sizeof(secret)));
  // A P-224 secret is 224 / 8 = 28 bytes. The other four bytes of the room are set to 0 and do not
  // keep their 0xEE, while a room of 27 is refused rather than given a shortened secret.
  EXPECT_EQ(QvHex(secret, 28), answer[1]);
  EXPECT_EQ(QvHex(secret + 28, 4), "00000000");
  EXPECT_FALSE(key.computeSharedSecret(peer.data(), 100, secret, 27));

  // Two keys of our own meet at the same secret too.
  qvECCKey other;
  ASSERT_TRUE(other.makeKey());
  uint8_t otherExported[100];
  uint32_t otherLength = sizeof(otherExported);
  ASSERT_TRUE(other.exportPublicKey(otherExported, otherLength));
  uint8_t a[28];
  uint8_t b[28];
  // Each side combines its own private key with the other's exported public key, and neither sees
  // more of the other than those 100 bytes.
  ASSERT_TRUE(key.computeSharedSecret(otherExported, 100, a, 28));
  ASSERT_TRUE(other.computeSharedSecret(exported, 100, b, 28));
  EXPECT_EQ(QvHex(a, 28), QvHex(b, 28));
}

TEST(QvECCKeyTest, NoPairNoRoomCutPeersAndOtherCurvesFail) {
  qvECCKey key;
  uint8_t out[100];
  uint32_t length = sizeof(out);
  EXPECT_FALSE(key.exportPublicKey(out, length));
  qvECCKey peer;
  ASSERT_TRUE(peer.makeKey());
  uint8_t peerKey[100];
  uint32_t peerLength = 99;
  // 99 is one byte short of the fixed export size. It is refused even though the encoded key
  // itself would fit in less.
  EXPECT_FALSE(peer.exportPublicKey(peerKey, peerLength)) << "less than 100 bytes of room";
  peerLength = sizeof(peerKey);
  ASSERT_TRUE(peer.exportPublicKey(peerKey, peerLength));
  uint8_t secret[28];
  EXPECT_FALSE(key.computeSharedSecret(peerKey, 100, secret, 28)) << "no key pair of our own";
  ASSERT_TRUE(key.makeKey());
  // Shows that this peer key works with this object, so the failures below are due to the changes
  // made to it.
  EXPECT_TRUE(key.computeSharedSecret(peerKey, 100, secret, 28));
  // Every cut of the peer's key, and a point moved off the curve.
  const uint32_t derLength = 2u + peerKey[1];
  for (uint32_t cut = 0; cut < derLength; cut++) {
    EXPECT_FALSE(key.computeSharedSecret(peerKey, cut, secret, 28)) << cut;
  }
  uint8_t moved[100];
  memcpy(moved, peerKey, 100);
  // The last byte belongs to the point's last coordinate. For a given x at most two values of y
  // lie on the curve, so a change of one there leaves it.
  moved[derLength - 1] ^= 1;
  EXPECT_FALSE(key.computeSharedSecret(moved, 100, secret, 28));

  // A valid key of the 256-bit curve.
  ltc_mp = ltm_desc;
  const int yarrow = register_prng(&yarrow_desc);
  prng_state prng;
  ASSERT_EQ(yarrow_start(&prng), CRYPT_OK);
  uint8_t seed[64];
  ASSERT_TRUE(qvSystemRandom::fill(seed, sizeof(seed)));
  // The generator has to be started, given entropy and made ready in this order before a key can
  // be drawn from it.
  yarrow_add_entropy(seed, sizeof(seed), &prng);
  yarrow_ready(&prng);
  ecc_key wide;
  // 32 is the key size in bytes, which selects a 256-bit curve.
  ASSERT_EQ(ecc_make_key(&prng, yarrow, 32, &wide), CRYPT_OK);
  uint8_t wideKey[120];
  unsigned long wideLength = sizeof(wideKey);
  ASSERT_EQ(ecc_export(wideKey, &wideLength, PK_PUBLIC, &wide), CRYPT_OK);
  // The exported bytes are a copy, so the key can be released before they are used.
  ecc_free(&wide);
  yarrow_done(&prng);
  uint8_t wideSecret[32];
  // The room of 32 would hold a 256-bit secret and the encoding is valid, so the refusal is about
  // the curve.
  EXPECT_FALSE(key.computeSharedSecret(wideKey, static_cast<uint32_t>(wideLength), wideSecret, sizeof(wideSecret)));
}

}  // namespace
