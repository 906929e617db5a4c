// A composite message from outside (a server's error or print command, a script's text), with
// translations that carry parameter markers, put together the way errors and menus show it.
#include "core/config/loc_message.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"

static const char* FuzzTranslation(const char* key) {
  // Keys beginning with 'K' translate to a text full of markers, so that parameters land.
  if (key[0] != 'K') return nullptr;
  static const char* const s_texts[] = {"&&1 &&2 &&3", "&&2&&1", "x&&9y&&1&&1", "&&&&1&&"};
  return s_texts[static_cast<unsigned char>(key[1]) % 4];
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(FuzzTranslation);
    ready = true;
  }
  std::string text(reinterpret_cast<const char*>(data), size);
  for (int mode = 0; mode < 2; mode++) {
    const char* out = Loc_LocalizeTextMessage(text.c_str(), "fuzz", mode);
    if (out && strlen(out) >= LOC_TEXT_SIZE) __builtin_trap();
  }
  UI_SafeLocalizeTextMessage(text.c_str());
  Loc_TranslateOrCopy(text.c_str());

  char output[64];
  LocParams params = {static_cast<int32_t>(size % 12), {"a", "bb", text.c_str(), "", "&&1"}};
  for (int i = 5; i < LOC_MAX_PARAMS; i++) params.texts[i] = "p";
  Loc_SubstituteParams(text.c_str(), &params, output, sizeof(output));
  if (strlen(output) >= sizeof(output)) __builtin_trap();
  Loc_CountPrintableChars(text.c_str());
  char number[32];
  Loc_FormatThousands(text.c_str(), number, sizeof(number));
  return 0;
}
