// Console and configuration-file text set on variables of every type, and the text conversions
// read back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"

// Gives each input a registry of its own: ten variables, one per registration function, take the
// text and are read back, then go through a list load and write, and last a name made from the
// text is set and registered over. The first byte steers the choices and the rest is the text. An
// error jump skips the remaining steps.
static const char* const kNames[] = {"low", "medium", "high", "16bit", nullptr};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Com_InitParse();
    Dvar_SetPermittedFlags(DVAR_ALL_FLAGS);
    ready = true;
  }
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  ComErrorJumpPoint jumpPoint;
  try {
    // An earlier input that left through the catch never reached the shutdown at the end of the
    // try, so its variables go here.
    Dvar_Shutdown();
    Dvar* vars[] = {
        Dvar_RegisterBool(1, "", false, 0),
        Dvar_RegisterFloat(2, "", 0.5f, -1.0f, 1.0f, 0),
        Dvar_RegisterVec2(3, "", 0, 0, -5, 5, 0),
        Dvar_RegisterVec3(4, "", 0, 0, 0, -5, 5, DVAR_LATCH),
        Dvar_RegisterVec4(5, "", 0, 0, 0, 0, -5, 5, 0),
        Dvar_RegisterInt(6, "", 3, -10, 10, DVAR_PROTECTED),
        Dvar_RegisterEnum(7, "", kNames, 1, 0),
        Dvar_RegisterString(8, "", "x", 0),
        Dvar_RegisterColor(9, "", 1, 1, 1, 1, 0),
        Dvar_RegisterVec3Color(10, "", 0, 0, 0, 2, 0),
    };
    for (Dvar* d : vars) {
      Dvar_SetFromStringWithSource(d, text.c_str(), static_cast<DvarSetSource>(flags % 5));
      Dvar_GetValueText(d);
      Dvar_GetLatchedText(d);
      Dvar_GetString(d);
      Dvar_GetInt(d);
      Dvar_GetFloat(d);
      // vars[6] is the enum variable, whatever d is.
      Dvar_EnumNameFromIndexText(vars[6], text.c_str());
    }
    // The same text as a list file (sun and shock settings).
    const DvarListEntry list[] = {{2, 0, "f"}, {4, 0, "v3"}, {7, 0, "e"}, {8, 0, "s"}};
    Com_ResetParseSessions();
    Dvar_LoadTableFromText(list, 4, text.c_str(), "fuzz.sun", (flags & 1) != 0);
    char written[256];
    Dvar_WriteTableToText(list, 4, written, sizeof(written));

    // A set of an unregistered name, then a registration of every type over it.
    uint32_t hash = Dvar_HashName(text.c_str());
    // Hash 0 is replaced by 11, the first number after the ten registered above.
    hash = hash == 0 ? 11 : hash;
    Dvar_SetCommand(hash, "", text.c_str());
    Dvar* external = Dvar_FindByHash(hash);
    if (external && (flags & 0x80)) Dvar_AddFlags(external, DVAR_ARCHIVE);
    // With flags 0x88, 17 % 5 = 2 registers a colour vector; bit 7 is also set, so a variable
    // found above has already got the archive flag.
    switch ((flags >> 3) % 5) {
      case 0:
        Dvar_RegisterInt(hash, "", 0, 0, 10, 0);
        break;
      case 1:
        Dvar_RegisterEnum(hash, "", kNames, 2, DVAR_ARCHIVE);
        break;
      case 2:
        Dvar_RegisterVec3Color(hash, "", 0, 0, 0, 1, 0);
        break;
      case 3:
        Dvar_RegisterColor(hash, "", 0, 0, 0, 0, DVAR_INIT);
        break;
      default:
        Dvar_RegisterString(hash, "", "d", DVAR_LATCH);
        break;
    }
    Dvar_Shutdown();
  } catch (const ComErrorJump&) {
    // Error state and locks outlive the input, so both are reset before the next one.
    Com_ResetErrorState();
    Dvar_ResetLocks();
  }
  return 0;
}
