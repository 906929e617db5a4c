#include "net/net_signature.h"

#include <cstring>

namespace {

// No receiver acts on the value; it only has to stay the same.
constexpr uint32_t NET_PLATFORM_SIGNATURE = 0x51374C58;

struct NetMigrationGlobals {
  uint8_t* buffer;  // null while not handed out
  uint32_t size;    // 0 while not handed out
  uint8_t area[NET_MIGRATION_BUFFER_SIZE];
};

NetMigrationGlobals s_migration;

}  // namespace

uint32_t NET_GetPlatformSignature() {
  return NET_PLATFORM_SIGNATURE;
}

void NET_AllocMigrationBuffer() {
  s_migration.size = NET_MIGRATION_BUFFER_SIZE;
  s_migration.buffer = s_migration.area;
  std::memset(s_migration.area, NET_MIGRATION_FILL_BYTE, sizeof(s_migration.area));
}

uint8_t* NET_GetMigrationBuffer() {
  return s_migration.buffer;
}

uint32_t NET_GetMigrationBufferSize() {
  return s_migration.size;
}

void NET_FreeMigrationBuffer() {
  s_migration.buffer = nullptr;
  s_migration.size = 0;
}

bool Com_IsMemFilled(const void* data, int length, uint8_t byte) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  if (length <= 0) return true;
  if (p[0] != byte) return false;
  for (int i = 1; i < length; i++) {
    if (p[i] != p[i - 1]) return false;
  }
  return true;
}
