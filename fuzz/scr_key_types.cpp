// The spawn-key type list as a zone's raw file carries it: every record inside the file, the
// count and the filled records agree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/platform/sys_thread.h"
#include "script/scr_canonical.h"
#include "script/scr_class.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Sys_InitMainThread(), true);
  (void)ready;
  const uint32_t length = static_cast<uint32_t>(size);
  uint32_t count = 0;
  if (!Scr_ParseKeyTypeList(data, length, nullptr, &count)) return 0;
  if (count > length / 3) abort();
  std::vector<ScriptKeyType> records(count);
  uint32_t filled = 0;
  if (!Scr_ParseKeyTypeList(data, length, records.data(), &filled) || filled != count) abort();
  // Each input names its keys afresh: the canonical names fill up across inputs otherwise.
  Scr_FreeCanonicalNames();
  return 0;
}
