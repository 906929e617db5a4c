#pragma once
// Streams over disk-cache entries and the steps that run downloaded patch files through them:
// copy, decrypt (AES-256-CBC), inflate (zlib), SHA-256 and the RSA-PSS signature check.

#ifndef LTM_DESC
#define LTM_DESC  // LibTomMath is the math provider of the RSA check
#endif
#include <tomcrypt.h>
#include <zlib.h>

#include <cstdint>

#include "online/community/disk_cache.h"
#include "online/services/foundation/qv_cipher.h"

constexpr uint32_t CACHEDCONTENT_MODE_READ = 1;
constexpr uint32_t CACHEDCONTENT_MODE_WRITE = 2;
constexpr uint32_t CACHEDCONTENT_COPY_CHUNK = 131072;
constexpr uint32_t CACHEDCONTENT_CRYPT_CHUNK = 1024;
constexpr uint32_t CACHEDCONTENT_KEY_MATERIAL_SIZE = 48;  // AES-256 key, then the IV
constexpr uint32_t CACHEDCONTENT_SIGNATURE_SIZE = 256;
constexpr uint32_t CACHEDCONTENT_PUBLIC_KEY_MAX = 1024;
constexpr int CACHEDCONTENT_PSS_SALT = 8;

struct CachedContentDescriptor {
  uint32_t cache;
  DiskCacheEntry entry;
};

class CachedContentIOStreamBase {
 public:
  virtual uint32_t Read(void* buffer, uint32_t length) = 0;
  virtual uint32_t Write(const void* data, uint32_t length) = 0;
  virtual bool Close() = 0;
  virtual bool Open(uint32_t mode) = 0;
  virtual bool GetSize(uint32_t* size) = 0;
  virtual bool GetPosition(uint32_t* position) = 0;
  virtual bool Seek(uint32_t position) = 0;

 protected:
  ~CachedContentIOStreamBase() = default;
};

class CachedContentIOStreamDCache final : public CachedContentIOStreamBase {
 public:
  // Read mode finds the entry by its key; write mode places a pending entry of the
  // descriptor's key, size, name, tag and stamps (an older one of that key goes first).
  CachedContentIOStreamDCache(const CachedContentDescriptor& descriptor, uint32_t mode);
  ~CachedContentIOStreamDCache();
  CachedContentIOStreamDCache(const CachedContentIOStreamDCache&) = delete;
  CachedContentIOStreamDCache& operator=(const CachedContentIOStreamDCache&) = delete;
  uint32_t Read(void* buffer, uint32_t length) override;
  uint32_t Write(const void* data, uint32_t length) override;
  // A write stream completes its entry; a failed completion leaves it open.
  bool Close() override;
  bool Open(uint32_t mode) override;
  bool GetSize(uint32_t* size) override;
  bool GetPosition(uint32_t* position) override;
  bool Seek(uint32_t position) override;

 private:
  uint32_t m_mode = 0;
  uint32_t m_position = 0;
  CachedContentDescriptor m_descriptor{};
};

// Reads the source in 131072-byte pieces into the destination.
bool CachedContent_CopyStream(CachedContentIOStreamBase* source, CachedContentIOStreamBase* destination);

class CachedContentCompressor {
 public:
  virtual ~CachedContentCompressor();
  // Inflates the whole zlib stream of the source; a source ending before the stream's end fails.
  bool Decompress(CachedContentIOStreamBase* source, CachedContentIOStreamBase* destination);

 private:
  bool m_active = false;
  z_stream m_stream{};
};

CachedContentCompressor* CachedContentCompressor_Get();

class CachedContentCrypto {
 public:
  virtual ~CachedContentCrypto();
  // Registers SHA-256 and the big-number library with the cipher library.
  void Init();
  bool BeginHash();
  bool UpdateHash(const void* data, uint32_t length);
  bool EndHash(uint8_t* digest);
  // Each 1024-byte chunk is decrypted from the key material's IV; the output is cut to
  // outputSize. A source ending early fails.
  bool Decrypt(const uint8_t* keyMaterial, CachedContentIOStreamBase* source, CachedContentIOStreamBase* destination,
               uint32_t outputSize);
  // RSA-PSS (SHA-256, salt 8) over the digest with the public key set last.
  bool VerifySignature(const uint8_t* digest, const uint8_t* signature);
  // A DER-encoded RSA public key (from a file: none is built in); a refused one leaves no key.
  bool SetPublicKey(const uint8_t* der, uint32_t length);

 private:
  bool m_hashBusy = false;
  bool m_decryptActive = false;
  hash_state m_hash{};
  qvAESCipher m_cipher;
  uint8_t m_keyMaterial[CACHEDCONTENT_KEY_MATERIAL_SIZE] = {};
  uint8_t m_publicKey[CACHEDCONTENT_PUBLIC_KEY_MAX] = {};
  uint32_t m_publicKeyLength = 0;
};

CachedContentCrypto* CachedContentCrypto_Get();

// Two hexadecimal digits per byte; fails when the text buffer is under twice the byte count
// or a pair is not hexadecimal.
bool CachedContent_HexToBytes(const char* text, uint32_t textSize, uint8_t* out, uint32_t byteCount);
