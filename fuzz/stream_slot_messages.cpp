// A client's acknowledgement of its streamed slots, and a migrated slot archive, from outside:
// the first input byte chooses which.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_server_stream.h"
#include "net/msg.h"

// Sets up client 0 as active with references added to its slot lists, then runs the remaining
// bytes through the acknowledgement reader or the archive restore. An engine error thrown by
// either is caught and its state reset, so the next input can run in the same process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    ready = true;
  }
  if (size < 1) return 0;
  SV_StreamInit();
  StreamServerSlots* slots = SV_StreamGetSlots();
  slots->enabled = true;
  StreamClientSlots* record = &slots->clients[0];
  record->active = 1;
  for (int category = 0; category < DB_STREAM_SLOT_CATEGORY_COUNT; category++) {
    // One add per unit of capacity, with distinct keys: a capacity of 4 adds keys 1, 2, 3 and 4.
    for (uint32_t key = 1; key <= record->lists[category].capacity; key++) DB_StreamSlotListAddRef(&record->lists[category], category, key);
  }
  std::vector<uint8_t> buffer(data + 1, data + size);
  ComErrorJumpPoint jumpPoint;
  try {
    // Only bit 0 counts: 3 reads an acknowledgement, 2 restores an archive.
    if (data[0] & 1) {
      NetMsg msg;
      MSG_InitReadOnly(&msg, buffer.data(), static_cast<int>(buffer.size()));
      MSG_BeginReading(&msg);
      SV_StreamReadAck(0, &msg);
    } else {
      MemFile file;
      MemFile_InitForReading(&file, buffer.size(), buffer.data(), false);
      SV_StreamRestore(&file);
      MemFile_BeginSegmentRead(&file, -1);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  // Runs after both outcomes, since a throw skips the rest of the try block.
  Com_ReleaseCompressionLockForError();
  return 0;
}
