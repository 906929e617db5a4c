#pragma once
// Every level the renderer's streaming makes resident, with a checksum of its own texel bytes.

#include <zlib.h>

#include <cstdint>

#include "render/resources/r_image_stream.h"

namespace q7test {

struct StreamUpload {
  uint32_t part;
  uint32_t size;
  uint32_t crc;
};

struct StreamLog {
  static constexpr int kCapacity = 4096;
  StreamUpload uploads[kCapacity];
  int uploadCount;
};

inline StreamLog& GetStreamLog() {
  static StreamLog log;
  return log;
}

inline void RecordStreamUpload(const GfxImage*, uint32_t part, const uint8_t* bytes, uint32_t size) {
  StreamLog& log = GetStreamLog();
  const uint32_t crc = bytes ? static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), bytes, size)) : 0;
  if (log.uploadCount < StreamLog::kCapacity) log.uploads[log.uploadCount++] = {part, size, crc};
}

// From now on every level made resident is logged.
inline StreamLog& BeginStreamLog() {
  GetStreamLog().uploadCount = 0;
  R_StreamSetResidentHookForTest(RecordStreamUpload);
  return GetStreamLog();
}

}  // namespace q7test
