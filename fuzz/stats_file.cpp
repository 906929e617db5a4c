// An offline stats file as it is read from disk: deciphered and its digest checked for the user
// and name it claims, at the length it has and at the record size the engine asks. Whatever the
// bytes, the reads stay inside the file and the record, and a file that opens seals back to
// the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/platform/qz_steam_stats_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  uint64_t user = 0;
  memcpy(&user, data, 8);
  const std::vector<uint8_t> bytes(data + 8, data + size);
  static uint8_t record[QZSTEAM_STATS_FILE_MAX];
  for (const uint32_t wanted : {static_cast<uint32_t>(bytes.size() >= 16 ? bytes.size() - 16 : 0),
                                static_cast<uint32_t>(QZSTEAM_STATS_FILE_MAX)}) {
    std::vector<uint8_t> file = bytes;
    const int result = QZSteam_OpenStatsFile(file.data(), static_cast<uint32_t>(file.size()), "q7_mfuzz", user, record,
                                             wanted);
    if (result != QZSTEAM_STATS_READ) continue;
    std::vector<uint8_t> sealed(wanted + 16);
    if (!QZSteam_SealStatsFile(record, wanted, "q7_mfuzz", user, sealed.data()) || sealed != bytes) __builtin_trap();
  }
  return 0;
}
