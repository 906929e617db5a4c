// An image pack file from outside (a damaged or crafted download): its header, count block,
// signature and index read as the zone loader reads them, then one part looked up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/files/db_filesys.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "database/db_stream_local.h"

namespace {

// One file, "imagefile1.pak", served from the input.
class InputFileSys final : public DB_FileSysInterface {
 public:
  std::vector<uint8_t> bytes;
  uint64_t last = 0;
  char handle = 0;
  DBFile* OpenFile(int, const char*) override { return reinterpret_cast<DBFile*>(&handle); }
  int BeginRead(DBFile*, uint64_t offset, uint64_t size, void* buffer) override {
    last = offset < bytes.size() ? std::min<uint64_t>(size, bytes.size() - offset) : 0;
    if (last) memcpy(buffer, bytes.data() + offset, last);
    return last ? DB_READ_OK : DB_READ_EOF;
  }
  int WaitRead(DBFile*, uint64_t* bytesRead) override {
    if (bytesRead) *bytesRead = last;
    return DB_READ_OK;
  }
  uint64_t GetFileSize(DBFile*) override { return bytes.size(); }
  void CloseFile(DBFile*) override {}
  bool FileExists(int, const char*) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static InputFileSys fileSys;
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    DB_ActiveFileSys = &fileSys;
    ready = true;
  }
  fileSys.bytes.assign(data, data + size);
  ComErrorJumpPoint jumpPoint;
  try {
    if (DB_StreamUsePackSlot(1, 0)) {
      DB_LoadImagePackIndexes();
      DB_StreamCheckPartIndex(1, 316, 0);
    }
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  DB_StreamClosePackFiles();
  return 0;
}
