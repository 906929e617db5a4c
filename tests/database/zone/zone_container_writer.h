#pragma once
// A small writer of the zone container for the reader's tests, fuzz seeds and benchmarks,
// written from the file format alone (it shares no code with the reader): header, compression
// modes and, with a private key, the signed chunks.

#define LTM_DESC
#include <lz4.h>
#include <tomcrypt.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace zonetest {

enum Codec { STREAM_ZLIB, STORED, BLOCKS_ZLIB, BLOCKS_LZ4 };

struct ContainerOptions {
  Codec codec = STORED;
  uint32_t version = 66;
  const std::vector<uint8_t>* privateKey = nullptr;  // DER; null: unsigned
  std::string signedName;                            // the name in the signed header
  uint8_t segmentCodec = 0;                          // 0: the codec's own (1 zlib, 3 LZ4)
};

inline void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Put64(std::vector<uint8_t>* out, uint64_t v) {
  for (int i = 0; i < 8; i++) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& payload, const ContainerOptions& o) {
  std::vector<uint8_t> out;
  if (o.codec == STORED) return payload;
  if (o.codec == STREAM_ZLIB) {
    uLongf size = compressBound(payload.size());
    out.resize(size);
    compress2(out.data(), &size, payload.data(), payload.size(), 6);
    out.resize(size);
    return out;
  }
  // One segment for the whole payload, 64 KiB blocks, each padded to 4 bytes.
  Put64(&out, payload.size());
  out.insert(out.end(), {0, 0, 0});
  out.push_back(o.segmentCodec ? o.segmentCodec : (o.codec == BLOCKS_ZLIB ? 1 : 3));
  for (size_t at = 0; at < payload.size(); at += 65536) {
    const size_t n = std::min<size_t>(65536, payload.size() - at);
    std::vector<uint8_t> block;
    if (o.codec == BLOCKS_ZLIB) {
      uLongf size = compressBound(n);
      block.resize(size);
      compress2(block.data(), &size, payload.data() + at, n, 6);
      block.resize(size);
    } else {
      block.resize(LZ4_compressBound(static_cast<int>(n)));
      const int size = LZ4_compress_default(reinterpret_cast<const char*>(payload.data() + at),
                                            reinterpret_cast<char*>(block.data()), static_cast<int>(n),
                                            static_cast<int>(block.size()));
      block.resize(size);
    }
    Put32(&out, static_cast<uint32_t>(block.size()));
    Put32(&out, static_cast<uint32_t>(n));
    out.insert(out.end(), block.begin(), block.end());
    out.resize(out.size() + ((4 - block.size() % 4) % 4), 0);
  }
  return out;
}

inline void Sha256(const uint8_t* data, size_t size, uint8_t* digest) {
  hash_state state;
  sha256_init(&state);
  sha256_process(&state, data, static_cast<unsigned long>(size));
  sha256_done(&state, digest);
}

// Signed header, then per 512 data chunks a hash block and the chunks; the last chunk padded.
inline std::vector<uint8_t> Sign(std::vector<uint8_t> data, const ContainerOptions& o) {
  constexpr size_t CHUNK = 16384;
  data.resize((data.size() + CHUNK - 1) / CHUNK * CHUNK, 0);
  const size_t chunks = data.size() / CHUNK;
  std::vector<uint8_t> header(CHUNK, 0);
  memcpy(header.data(), "Y4ffs100", 8);
  strncpy(reinterpret_cast<char*>(header.data() + 300), o.signedName.c_str(), 31);
  std::vector<std::vector<uint8_t>> hashBlocks;
  for (size_t first = 0; first < chunks; first += 512) {
    std::vector<uint8_t> hb(CHUNK, 0);
    for (size_t i = first; i < std::min(chunks, first + 512); i++) Sha256(&data[i * CHUNK], CHUNK, &hb[(i - first) * 32]);
    Sha256(hb.data(), CHUNK, &header[336 + 32 * hashBlocks.size()]);
    hashBlocks.push_back(hb);
  }
  Sha256(&header[300], 8144 - 300, &header[12]);

  ltc_mp = ltm_desc;
  const int hash = register_hash(&sha256_desc);
  const int prng = register_prng(&sprng_desc);
  rsa_key key;
  rsa_import(o.privateKey->data(), static_cast<unsigned long>(o.privateKey->size()), &key);
  unsigned long sigSize = 256;
  rsa_sign_hash_ex(&header[12], 32, &header[44], &sigSize, LTC_PKCS_1_PSS, nullptr, prng, hash, 8, &key);
  rsa_free(&key);

  std::vector<uint8_t> out = header;
  for (size_t b = 0; b < hashBlocks.size(); b++) {
    out.insert(out.end(), hashBlocks[b].begin(), hashBlocks[b].end());
    const size_t first = b * 512;
    const size_t last = std::min(chunks, first + 512);
    out.insert(out.end(), data.begin() + first * CHUNK, data.begin() + last * CHUNK);
  }
  return out;
}

inline std::vector<uint8_t> BuildContainer(const std::vector<uint8_t>& payload, const ContainerOptions& o) {
  std::vector<uint8_t> file;
  const char* magic = o.privateKey ? "Y4ff0100" : "Y4ffu100";
  file.insert(file.end(), magic, magic + 8);
  Put32(&file, o.version);
  const uint8_t mode = o.codec == STREAM_ZLIB ? 1 : o.codec == STORED ? 3 : 4;
  file.insert(file.end(), {0, mode, 0, 0});
  Put32(&file, 0);
  Put32(&file, 0);
  Put32(&file, 0);  // no stream-file records
  Put64(&file, 0);
  Put64(&file, payload.size());
  std::vector<uint8_t> body = Compress(payload, o);
  if (o.privateKey) body = Sign(body, o);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// Payload pieces: zone-memory record, asset list, strings.
constexpr uint64_t PTR_INLINE = 0xFDFDFDFFFFFFFFFFull;

// A payload of script strings only: block 3 holds the list and the texts.
inline std::vector<uint8_t> ScriptStringPayload(const std::vector<std::string>& strings) {
  std::vector<uint8_t> p;
  uint64_t block3 = 8 * strings.size();
  for (const std::string& s : strings) block3 += s.size() + 1;
  Put64(&p, 0);
  Put64(&p, 0);
  for (int i = 0; i < 7; i++) Put64(&p, i == 3 ? block3 : 0);
  Put32(&p, static_cast<uint32_t>(strings.size()));
  Put32(&p, 0);
  Put64(&p, strings.empty() ? 0 : PTR_INLINE);
  Put32(&p, 0);  // no assets
  Put32(&p, 0);
  Put64(&p, 0);
  Put64(&p, 0);
  for (size_t i = 0; i < strings.size(); i++) Put64(&p, PTR_INLINE);
  for (const std::string& s : strings) p.insert(p.end(), s.c_str(), s.c_str() + s.size() + 1);
  return p;
}

}  // namespace zonetest
