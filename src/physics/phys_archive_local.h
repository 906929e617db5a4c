#pragma once
// What the two blocks of the server world's archive share: typed reads and writes through the
// memory file, the error of a malformed block and the world lock held across a block.

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_world.h"

namespace phys_archive {

constexpr int kWorld = PHYS_WORLD_SERVER;

template <class T>
void Put(uint8_t* record, int offset, const T& value) {
  std::memcpy(record + offset, &value, sizeof(T));
}
template <class T>
T Get(const uint8_t* record, int offset) {
  T value;
  std::memcpy(&value, record + offset, sizeof(T));
  return value;
}

template <class T>
void Write(MemFile* file, const T& value) {
  MemFile_WriteData(file, sizeof(T), &value);
}
// A short file has already raised its error; the zero keeps the caller's checks defined.
template <class T>
T Read(MemFile* file) {
  T value{};
  MemFile_ReadData(file, sizeof(T), &value);
  if (file->failed) value = T{};
  return value;
}

inline void Fail(const char* what) {
  Com_Error(ERR_DROP, "Invalid physics %s for world %i.  Savegame is invalid.", what, kWorld);
}

inline wqWorld* LibraryWorld() {
  wqWorld* lw = wqWorld_Get(Phys_GetLibraryWorld(kWorld));
  if (!lw) Com_Error(ERR_DROP, "Physics world %i does not exist.", kWorld);
  return lw;
}

// Released on every way out, an error's unwinding included.
struct WorldLock {
  WorldLock() { Phys_LockWorld(kWorld); }
  ~WorldLock() { Phys_UnlockWorld(kWorld); }
  WorldLock(const WorldLock&) = delete;
  WorldLock& operator=(const WorldLock&) = delete;
};

// The states the world block made its bodies from. Giving the bodies their shapes again between
// the blocks rebuilds their mass properties from the fixtures, which also restarts their
// sweeps; the contacts block puts the saved centre, inertia and sweep back.
struct RestoredBody {
  wqBodyHandle body;
  PhysBodyState state;
};
std::vector<RestoredBody>* RestoredBodies();

}  // namespace phys_archive
