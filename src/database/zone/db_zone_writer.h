#pragma once
// The zone writer: the inverse of the zone reader, for the engine's own content and for tests.
// Assets are given as header records in memory with real pointers; the writer walks them
// through the same record tables that the loaders read with, so the payload it emits is laid
// out exactly where the loaders look for it. Every pointer target is written inline where it is
// first met; a shared pointer to a target written before names it by offset, and an asset
// referenced more than once is written once, with an alias slot that later references name.
// Script-string fields of the records hold indices into the script strings given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum ZoneWriteCompression : uint8_t {
  ZONE_WRITE_ZLIB_STREAM,  // compression mode 1
  ZONE_WRITE_STORED,       // mode 3
  ZONE_WRITE_ZLIB_BLOCKS,  // mode 4, zlib blocks
  ZONE_WRITE_LZ4_BLOCKS,   // mode 4, LZ4 blocks
};

struct ZoneWriteAsset {
  uint32_t type;
  const void* header;
};

struct ZoneWriteOptions {
  ZoneWriteCompression compression;
  const char* zoneName;          // at most 31 characters when signed
  const uint8_t* signingKey;     // DER RSA private key; null writes an unsigned file
  size_t signingKeySize;
  // The part records of the zone's streamed images, four per image in registration order.
  const struct StreamFileRecord* streamRecords = nullptr;
  uint32_t streamRecordCount = 0;
};

constexpr uint32_t ZONE_WRITE_VERSION = 66;
constexpr uint32_t ZONE_WRITE_CHUNK_SIZE = 16384;
constexpr uint32_t ZONE_WRITE_BLOCK_SIZE = 65536;

// The decompressed payload: zone-memory record, asset list and every asset, and the zone's
// renderer-state record (104 bytes, in memory with real pointers) when one is given. images
// receives the image headers written, in the order the loader registers them (the order of
// the part records of the streamed ones).
bool DB_WriteZonePayload(const ZoneWriteAsset* assets, int count, std::vector<uint8_t>* payload,
                         std::string* error, const char* const* scriptStrings = nullptr,
                         int scriptStringCount = 0, const void* rendererState = nullptr,
                         std::vector<const void*>* images = nullptr);
// A payload made into a zone file: header, compression and, with a key, the signed chunks.
bool DB_WrapZonePayload(const std::vector<uint8_t>& payload, const ZoneWriteOptions* options,
                        std::vector<uint8_t>* file, std::string* error);
bool DB_WriteZoneFile(const ZoneWriteAsset* assets, int count, const ZoneWriteOptions* options,
                      std::vector<uint8_t>* file, std::string* error);

// An image pack ("imagefile%d.pak"): each part's decoded bytes compressed as a stream of its own
// in the zone compression mode, behind the index of their start offsets and CRC-32s, which is
// signed with the zone key and enciphered with the build's pack index key. ranges receives each
// part's [start, end) in the file, for the zones that name the parts.
struct ImagePackWritePart {
  const uint8_t* data;
  uint64_t size;
};
struct ImagePackWriteRange {
  uint64_t start;
  uint64_t end;
};
bool DB_WriteImagePack(const ImagePackWritePart* parts, int count, ZoneWriteCompression compression,
                       const uint8_t* signingKey, size_t signingKeySize, std::vector<uint8_t>* file,
                       std::vector<ImagePackWriteRange>* ranges, std::string* error);
