#include "online/platform/qz_steam_stats_file.h"

#include <cstdio>
#include <cstring>

#include "core/files/fs.h"
#include "platform/thread.h"

namespace {

constexpr const char* QZSTEAM_STATS_FOLDER = "players2";
constexpr int QZSTEAM_STATS_RETRIES = 15;
constexpr int QZSTEAM_STATS_RETRY_MS = 100;
constexpr int QZSTEAM_STATS_NAME_SIZE = 128;

bool PlaceName(int place, const char* name, const char* extension, char* out, int size) {
  if (place < 0 || place >= QZSTEAM_STATS_PLACES || !name || !name[0]) return false;
  const int n = snprintf(out, static_cast<size_t>(size), "%s%s%s", place == 1 ? "remote/" : "", name, extension);
  return n > 0 && n < size;
}

int ReadOnce(const char* path, uint8_t* buffer, int size, bool* exists) {
  void* data = nullptr;
  const int length = FS_ReadFile(path, &data);
  *exists = length >= 0;
  if (length < 0 || !data) return QZSTEAM_STATS_MISSING;
  int result = QZSTEAM_STATS_READ;
  if (length > size || length > QZSTEAM_STATS_FILE_MAX || length % 4) {
    result = QZSTEAM_STATS_BAD_SIZE;
  } else {
    memcpy(buffer, data, static_cast<size_t>(length));
  }
  FS_FreeFile(data);
  return result;
}

int ReadWithRetries(const char* path, uint8_t* buffer, int size, bool retry) {
  bool exists = false;
  int result = ReadOnce(path, buffer, size, &exists);
  for (int attempt = 0; retry && exists && result == QZSTEAM_STATS_MISSING && attempt < QZSTEAM_STATS_RETRIES; attempt++) {
    Plat_SleepMs(QZSTEAM_STATS_RETRY_MS);
    result = ReadOnce(path, buffer, size, &exists);
  }
  return result;
}

}  // namespace

int QZSteam_ReadStatsFileSlot(int place, const char* name, uint8_t* buffer, int size, bool retry) {
  char path[QZSTEAM_STATS_NAME_SIZE];
  if (!buffer || size <= 0 || !PlaceName(place, name, "", path, sizeof(path))) return QZSTEAM_STATS_MISSING;
  memset(buffer, 0, static_cast<size_t>(size));
  const int result = ReadWithRetries(path, buffer, size, retry);
  if (result == QZSTEAM_STATS_READ) return result;
  char backup[QZSTEAM_STATS_NAME_SIZE];
  if (!PlaceName(place, name, ".bak", backup, sizeof(backup))) return result;
  memset(buffer, 0, static_cast<size_t>(size));
  return ReadWithRetries(backup, buffer, size, retry);
}

bool QZSteam_WriteStatsFileSlot(int place, const char* name, const uint8_t* data, int size) {
  char path[QZSTEAM_STATS_NAME_SIZE];
  char backup[QZSTEAM_STATS_NAME_SIZE];
  if (!data || size < 0 || size > QZSTEAM_STATS_FILE_MAX) return false;
  if (!PlaceName(place, name, "", path, sizeof(path)) || !PlaceName(place, name, ".bak", backup, sizeof(backup))) return false;
  if (!FS_ReplaceWholeFileInDir(path, QZSTEAM_STATS_FOLDER, data, size)) return false;
  FS_ReplaceWholeFileInDir(backup, QZSTEAM_STATS_FOLDER, data, size);
  return true;
}
