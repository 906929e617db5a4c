/*
 * Moves downloaded patch data between disk-cache entries as a stream: plain copy, zlib inflate or
 * AES decrypt, with hashing, a signature check and hex parsing beside them. The three transforms
 * share one shape: OpenPair checks both streams and takes the source's size, then a loop reads a
 * chunk, transforms it and writes it. A stream takes its mode and entry in its constructor, so
 * Open only confirms them, and a written entry is completed by Close. Copying and inflating share
 * static buffers, so two such calls must not overlap. The crypto object keeps one running digest
 * and one public key, which must be set before a signature can verify.
 */
#include "online/community/cached_content.h"

#include <cstring>
#include <new>

namespace {

alignas(8) uint8_t s_copyScratch[CACHEDCONTENT_COPY_CHUNK];
alignas(8) uint8_t s_inflateIn[CACHEDCONTENT_COPY_CHUNK];
alignas(8) uint8_t s_inflateOut[CACHEDCONTENT_COPY_CHUNK];

// Returns -1 for a character that is no hexadecimal digit, which callers test as a negative value.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Opens both ends and takes the source's size.
bool OpenPair(CachedContentIOStreamBase* source, CachedContentIOStreamBase* destination, uint32_t* size) {
  // The order matters: the size is asked for only once both streams have accepted their modes, so
  // a failed pair never reaches a transform loop.
  return source && destination && source->Open(CACHEDCONTENT_MODE_READ) &&
         destination->Open(CACHEDCONTENT_MODE_WRITE) && source->GetSize(size);
}

}  // namespace

// Streams

CachedContentIOStreamDCache::CachedContentIOStreamDCache(const CachedContentDescriptor& descriptor, uint32_t mode) {
  const DiskCacheEntry& key = descriptor.entry;
  if (mode == CACHEDCONTENT_MODE_READ) {
    // Returning here leaves m_mode at 0, and the other methods then refuse to work; a caller
    // learns of the failure from Open.
    if (!DiskCache_GetEntry(static_cast<int>(descriptor.cache), key.id, key.kind, &m_descriptor.entry)) return;
  } else if (mode == CACHEDCONTENT_MODE_WRITE) {
    const int cache = static_cast<int>(descriptor.cache);
    if (DiskCache_HasEntry(cache, key.id, key.kind)) DiskCache_RemoveEntry(cache, key.id, key.kind);
    const int nameLength = static_cast<int>(strnlen(key.name, DISKCACHE_NAME_SIZE));
    // The data pointer is null because only the size is known yet; the bytes follow through Write.
    if (!DiskCache_WriteEntry(cache, key.id, key.kind, key.name, nameLength, key.tag, key.stamp1, key.stamp2, true,
                              key.size, nullptr)) {
      return;
    }
    m_descriptor.entry = key;
  } else {
    return;
  }
  m_descriptor.cache = descriptor.cache;
  m_mode = mode;
  m_position = 0;
}

CachedContentIOStreamDCache::~CachedContentIOStreamDCache() { Close(); }

uint32_t CachedContentIOStreamDCache::Read(void* buffer, uint32_t length) {
  // Reaching the end of the entry and failing both give 0, so callers compare against GetSize to
  // tell them apart.
  if (m_mode != CACHEDCONTENT_MODE_READ || m_position >= m_descriptor.entry.size) return 0;
  uint32_t got = 0;
  if (!DiskCache_ReadRange(static_cast<int>(m_descriptor.cache), m_descriptor.entry.id, m_descriptor.entry.kind,
                           m_position, length, buffer, &got, true)) {
    return 0;
  }
  m_position += got;
  return got;
}

uint32_t CachedContentIOStreamDCache::Write(const void* data, uint32_t length) {
  if (m_mode != CACHEDCONTENT_MODE_WRITE) return 0;
  const uint32_t put = DiskCache_WriteRange(static_cast<int>(m_descriptor.cache), m_descriptor.entry.id,
                                            m_descriptor.entry.kind, m_position, length, data);
  // Advances by what the cache took, not by what was asked, so a short write leaves the position
  // at the first byte not stored.
  m_position += put;
  return put;
}

bool CachedContentIOStreamDCache::Close() {
  if (m_mode == 0) return false;
  // On failure the mode and key are kept, so Close can be called again, and the destructor makes
  // one more attempt. After a success m_mode is 0 and the destructor's call does nothing.
  if (m_mode == CACHEDCONTENT_MODE_WRITE &&
      !DiskCache_FinishEntry(static_cast<int>(m_descriptor.cache), m_descriptor.entry.id, m_descriptor.entry.kind,
                             m_descriptor.entry.size)) {
    return false;
  }
  m_mode = 0;
  m_position = 0;
  memset(&m_descriptor, 0, sizeof(m_descriptor));
  return true;
}

bool CachedContentIOStreamDCache::Open(uint32_t mode) {
  return m_mode != 0 && m_mode == mode &&
         DiskCache_HasEntry(static_cast<int>(m_descriptor.cache), m_descriptor.entry.id, m_descriptor.entry.kind);
}

bool CachedContentIOStreamDCache::GetSize(uint32_t* size) {
  if (m_mode == 0 || !size) return false;
  *size = m_descriptor.entry.size;
  return true;
}

bool CachedContentIOStreamDCache::GetPosition(uint32_t* position) {
  if (m_mode == 0 || !position) return false;
  *position = m_position;
  return true;
}

bool CachedContentIOStreamDCache::Seek(uint32_t position) {
  // The end itself is refused: in a 100-byte entry 99 is the last valid position, and an empty
  // entry has none.
  if (m_mode == 0 || position >= m_descriptor.entry.size) return false;
  m_position = position;
  return true;
}

// Copy

bool CachedContent_CopyStream(CachedContentIOStreamBase* source, CachedContentIOStreamBase* destination) {
  uint32_t size = 0;
  if (!OpenPair(source, destination, &size)) return false;
  uint32_t written = 0;
  // A 300000-byte source goes over as 131072, 131072 and 37856 bytes. An empty source succeeds
  // without a write.
  while (written < size) {
    const uint32_t got = source->Read(s_copyScratch, CACHEDCONTENT_COPY_CHUNK);
    // A source that stops early ends the copy short, and the caller's digest check refuses it.
    if (got == 0) return false;
    const uint32_t put = destination->Write(s_copyScratch, got);
    if (put != got) return false;
    written += put;
  }
  return true;
}

// Decompression

CachedContentCompressor::~CachedContentCompressor() {
  if (m_active) inflateEnd(&m_stream);
}

bool CachedContentCompressor::Decompress(CachedContentIOStreamBase* source, CachedContentIOStreamBase* destination) {
  uint32_t size = 0;
  if (!OpenPair(source, destination, &size)) return false;
  // Zeroed allocator fields make zlib use its own allocator, and avail_in at 0 tells the first
  // pass that no input is left over.
  memset(&m_stream, 0, sizeof(m_stream));
  if (inflateInit(&m_stream) != Z_OK) return false;
  m_active = true;
  uint32_t consumed = 0;  // source bytes read so far
  uint32_t held = 0;      // bytes in the input buffer
  bool ok = false;
  for (;;) {
    // Keep what inflate left, fill the rest.
    if (m_stream.avail_in && m_stream.next_in != s_inflateIn) memmove(s_inflateIn, m_stream.next_in, m_stream.avail_in);
    held = m_stream.avail_in;
    // Once the source is used up, passes go on with the held input alone, since inflate may still
    // have output to deliver.
    if (consumed < size && held < CACHEDCONTENT_COPY_CHUNK) {
      const uint32_t got = source->Read(s_inflateIn + held, CACHEDCONTENT_COPY_CHUNK - held);
      consumed += got;
      held += got;
    }
    m_stream.next_in = s_inflateIn;
    m_stream.avail_in = held;
    m_stream.next_out = s_inflateOut;
    m_stream.avail_out = CACHEDCONTENT_COPY_CHUNK;
    const int result = inflate(&m_stream, Z_NO_FLUSH);
    if (result == Z_NEED_DICT || result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_STREAM_ERROR) break;
    const uint32_t produced = CACHEDCONTENT_COPY_CHUNK - m_stream.avail_out;
    if (produced && destination->Write(s_inflateOut, produced) != produced) break;
    // Only the stream's own end marker counts as success; source bytes after it are ignored.
    if (result == Z_STREAM_END) {
      ok = true;
      break;
    }
    // No progress possible: the source ended before the stream did.
    if (result == Z_BUF_ERROR) break;
  }
  inflateEnd(&m_stream);
  m_active = false;
  return ok;
}

CachedContentCompressor* CachedContentCompressor_Get() {
  static CachedContentCompressor* s_compressor = new (std::nothrow) CachedContentCompressor();
  return s_compressor;
}

// Crypto

CachedContentCrypto::~CachedContentCrypto() = default;

void CachedContentCrypto::Init() {
  ltc_mp = ltm_desc;
  // The lookup first makes a repeated Init harmless.
  if (find_hash("sha256") < 0) register_hash(&sha256_desc);
}

bool CachedContentCrypto::BeginHash() {
  m_hashBusy = true;
  return sha256_init(&m_hash) == CRYPT_OK;
}

bool CachedContentCrypto::UpdateHash(const void* data, uint32_t length) {
  return m_hashBusy && sha256_process(&m_hash, static_cast<const unsigned char*>(data), length) == CRYPT_OK;
}

bool CachedContentCrypto::EndHash(uint8_t* digest) {
  if (!m_hashBusy) return false;
  // Cleared before finishing, so a second EndHash fails until BeginHash runs again. The digest
  // buffer must hold 32 bytes.
  m_hashBusy = false;
  return sha256_done(&m_hash, digest) == CRYPT_OK;
}

bool CachedContentCrypto::Decrypt(const uint8_t* keyMaterial, CachedContentIOStreamBase* source,
                                  CachedContentIOStreamBase* destination, uint32_t outputSize) {
  uint8_t cipherText[CACHEDCONTENT_CRYPT_CHUNK];
  uint8_t plainText[CACHEDCONTENT_CRYPT_CHUNK];
  uint32_t size = 0;
  if (!keyMaterial || !OpenPair(source, destination, &size)) return false;
  // The copy lives in the object only for the run; failures inside the loop also fall through to
  // the wipe below.
  memcpy(m_keyMaterial, keyMaterial, sizeof(m_keyMaterial));
  m_decryptActive = true;
  bool ok = m_cipher.init(m_keyMaterial, 32);
  uint32_t read = 0;
  uint32_t owed = outputSize;
  while (ok && read < size) {
    const uint32_t got = source->Read(cipherText, CACHEDCONTENT_CRYPT_CHUNK);
    if (got == 0) {
      ok = false;
      break;
    }
    // The last chunk may be short: the bytes past it decrypt to padding that is cut off.
    if (got < CACHEDCONTENT_CRYPT_CHUNK) memset(cipherText + got, 0, CACHEDCONTENT_CRYPT_CHUNK - got);
    read += got;
    // Every chunk restarts from the IV at byte 32, so CACHEDCONTENT_CRYPT_CHUNK must match the
    // piece size used for encryption. With another size, the first block of a chunk would decrypt
    // wrongly.
    ok = m_cipher.decrypt(m_keyMaterial + 32, cipherText, plainText, CACHEDCONTENT_CRYPT_CHUNK);
    // With outputSize 1500 and a 2048-byte source, the writes are 1024 and then 476 bytes, and
    // owed ends at 0.
    const uint32_t out = owed < CACHEDCONTENT_CRYPT_CHUNK ? owed : CACHEDCONTENT_CRYPT_CHUNK;
    if (ok && out && destination->Write(plainText, out) != out) ok = false;
    owed -= out;
  }
  memset(m_keyMaterial, 0, sizeof(m_keyMaterial));
  memset(plainText, 0, sizeof(plainText));
  m_decryptActive = false;
  return ok;
}

bool CachedContentCrypto::SetPublicKey(const uint8_t* der, uint32_t length) {
  m_publicKeyLength = 0;
  if (!der || length == 0 || length > sizeof(m_publicKey)) return false;
  rsa_key key;
  // A trial import: the parsed key is dropped, and the DER bytes are kept and imported again for
  // each check.
  if (rsa_import(der, length, &key) != CRYPT_OK) return false;
  rsa_free(&key);
  memcpy(m_publicKey, der, length);
  m_publicKeyLength = length;
  return true;
}

bool CachedContentCrypto::VerifySignature(const uint8_t* digest, const uint8_t* signature) {
  const int hash = find_hash("sha256");
  if (hash < 0 || !m_publicKeyLength || !digest || !signature) return false;
  rsa_key key;
  if (rsa_import(m_publicKey, m_publicKeyLength, &key) != CRYPT_OK) return false;
  int valid = 0;
  const int result = rsa_verify_hash_ex(signature, CACHEDCONTENT_SIGNATURE_SIZE, digest, 32, LTC_PKCS_1_PSS, hash,
                                        CACHEDCONTENT_PSS_SALT, &valid, &key);
  rsa_free(&key);
  // Both tests are needed: the library can return CRYPT_OK for a signature that does not match and
  // reports the verdict in valid.
  return result == CRYPT_OK && valid == 1;
}

CachedContentCrypto* CachedContentCrypto_Get() {
  static CachedContentCrypto* s_crypto = [] {
    CachedContentCrypto* crypto = new (std::nothrow) CachedContentCrypto();
    // Init runs before the pointer is first handed out, so callers find the hash and math provider
    // ready.
    if (crypto) crypto->Init();
    return crypto;
  }();
  return s_crypto;
}

// Hexadecimal

bool CachedContent_HexToBytes(const char* text, uint32_t textSize, uint8_t* out, uint32_t byteCount) {
  // The 64-bit product keeps a huge byteCount from wrapping: 0x80000000 doubled in 32 bits would
  // be 0 and pass.
  if (!text || !out || textSize < 2ull * byteCount) return false;
  for (uint32_t i = 0; i < byteCount; ++i) {
    const int high = HexDigit(text[2 * i]);
    // A bad high digit forces low to -1, so one test covers both. "a7" gives 10 and 7, stored as
    // 167. On failure, bytes already converted stay in out.
    const int low = high < 0 ? -1 : HexDigit(text[2 * i + 1]);
    if (low < 0) return false;
    out[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}
