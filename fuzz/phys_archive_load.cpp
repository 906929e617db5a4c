// A server world block from a migrating host: the bytes become the data of one raw segment and
// are loaded into world 35, which then steps. A malformed block may only raise its error.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_archive.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Dvar_Init();
    Phys_Startup();
    Phys_CreateServerWorld();
    ready = true;
  }
  static std::vector<uint8_t> buffer;
  buffer.assign(size + 256, 0);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  MemFile_WriteData(&file, size, data);
  MemFile_StartSegment(&file, -1, 0);
  if (file.failed) return 0;
  MemFile_InitForReading(&file, file.size, buffer.data(), false);
  try {
    ComErrorJumpPoint jumpPoint;
    MemFile_BeginSegmentRead(&file, 1);
    Phys_ArchiveServerWorld(&file);
    MemFile_BeginSegmentRead(&file, -1);
    PhysWorld* w = Phys_GetWorld(PHYS_WORLD_SERVER);
    w->previousTime = w->currentTime = 0;
    Phys_StepWorldNow(PHYS_WORLD_SERVER, 50);
  } catch (const ComErrorJump&) {
    MemFile_BeginSegmentRead(&file, -1);
    Com_ResetErrorState();
  }
  return 0;
}
