// The sound system's routing files: any text either loads its buses and groups or is refused
// with the file's error; the loaded names fit their records and every bus keeps 1 to 174 voices.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "sound/snd_buses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Com_InitParse();
    Com_EnterErrorJumpPoint();
    ready = true;
  }
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  Com_ResetParseSessions();
  SND_ClearBusesAndGroups();
  try {
    SND_ParseDspBuses(text.data(), "buses.csv");
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  try {
    SND_ParseVolModGroups(text.data(), "groups.def");
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
  }
  if (SND_GetDspBusCount() > SND_MAX_DSP_BUSES || SND_GetVolModGroupCount() > SND_MAX_VOLMOD_GROUPS) abort();
  for (int i = 0; i < SND_GetDspBusCount(); i++) {
    const SndDspBus* bus = SND_GetDspBus(i);
    if (strlen(bus->name) > SND_DSP_BUS_NAME_CHARS || bus->maxVoices < 1 || bus->maxVoices > SND_MAX_VOICES) abort();
  }
  for (int i = 0; i < SND_GetVolModGroupCount(); i++) {
    if (strlen(SND_GetVolModGroup(i)->name) > SND_VOLMOD_GROUP_NAME_CHARS) abort();
  }
  return 0;
}
