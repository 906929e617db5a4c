// A saved-state buffer from outside (migrated host state, a damaged archive): its segments read
// with the byte and text transfers, plain or deflate by the first input byte.
#include "core/memory/mem_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    ready = true;
  }
  if (size < 1) return 0;
  const bool compressed = data[0] & 1;
  std::vector<uint8_t> buffer(data + 1, data + size);

  ComErrorJumpPoint jumpPoint;
  try {
    MemFile file;
    MemFile_InitForReading(&file, buffer.size(), buffer.data(), compressed);
    uint8_t bytes[300];
    for (int segment = 0; segment < 4; segment++) {
      if (segment > 0) MemFile_BeginSegmentRead(&file, segment);
      MemFile_ReadData(&file, 4, bytes);
      MemFile_ReadCString(&file);
      MemFile_ReadData(&file, sizeof(bytes), bytes);
      MemFile_ReadCString(&file);
    }
    MemFile_BeginSegmentRead(&file, -1);
    MemFile_CopyFromSegment(&file, 1, nullptr);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  // As the error recovery does.
  Com_ReleaseCompressionLockForError();
  return 0;
}
