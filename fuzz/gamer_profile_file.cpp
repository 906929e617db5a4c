// A gamer profile settings file from the player's folder: any bytes of at most 1500, as the
// common or the multiplayer file. A parsed file is applied to a profile, which is then written
// back; what is written stays within the buffer and parses again.
//   byte 0: bit 0 the multiplayer file; the rest: the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "client/cl_gamer_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 + GAMER_PROFILE_FILE_SIZE) return 0;
  const GamerProfileFile which = (data[0] & 1) ? GAMER_PROFILE_FILE_MP : GAMER_PROFILE_FILE_COMMON;
  static GamerProfile profile;
  GamerProfile_ResetToDefaults(&profile);
  GamerProfileFileData* file = which == GAMER_PROFILE_FILE_MP ? &profile.mp : &profile.common;
  if (!GamerProfile_ParseSettingsBuffer(data + 1, static_cast<int>(size - 1), file)) return 0;
  GamerProfile_ApplySlots(&profile, which);
  GamerProfile_FillSlots(&profile, which);
  static uint8_t buffer[GAMER_PROFILE_FILE_SIZE];
  const int written = GamerProfile_SerializeSlots(file, buffer, sizeof(buffer));
  if (written < 12 || written > GAMER_PROFILE_FILE_SIZE) abort();
  static GamerProfileFileData again;
  memset(&again, 0, sizeof(again));
  if (!GamerProfile_ParseSettingsBuffer(buffer, written, &again)) abort();
  return 0;
}
