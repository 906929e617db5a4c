// Transient asset lists and the transient synchronisation's lists: bytes from a zone's raw file
// or from the server either pass the checks whole or are refused, never read out of bounds.
// The first byte chooses: asset list, connect response (plain or migrating), or list update.

#include <cstdint>
#include <vector>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_asslist.h"
#include "database/db_transient.h"
#include "database/db_transient_sync.h"
#include "net/msg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (Sys_InitMainThread(), DB_InitTransient(), DB_InitTransientSync(), true);
  (void)ready;
  if (size < 1) return 0;
  const uint8_t choice = data[0] % 4;
  // An exact copy, so that a read past the end is one past the input.
  std::vector<uint8_t> bytes(data + 1, data + size);
  if (choice == 0) {
    std::string why;
    DB_CheckTransientAssetList(bytes.data(), static_cast<uint32_t>(bytes.size()), &why);
    return 0;
  }
  NetMsg msg;
  MSG_InitReadOnly(&msg, bytes.data(), static_cast<int>(bytes.size()));
  MSG_BeginReading(&msg);
  ComErrorJumpPoint point;
  try {
    if (choice == 3) {
      DB_ParseTransientListUpdate(0, &msg);
    } else {
      TransientSyncLists lists;
      if (DB_ReadTransientSyncLists(0, &msg, &lists, choice == 2)) DB_ApplyTransientSyncLists(0, &lists, choice == 2);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  return 0;
}
