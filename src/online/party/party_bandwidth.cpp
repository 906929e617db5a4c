/*
 * Gives the upload rate and processor capacity a host needs for a player count, and turns this
 * machine's capacity back into a player count, using settings with built-in defaults.
 */
#include "online/party/party_bandwidth.h"

#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_info.h"

namespace {

// The settings are registered at start-up; without them (a module's own test) their defaults.
int IntSetting(uint32_t hash, int fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetInt(d) : fallback;
}
float FloatSetting(uint32_t hash, float fallback) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : fallback;
}
float Ghz8() { return FloatSetting(COM_DVAR_HOST_GHZ_8, 5.7f); }
float Ghz12() { return FloatSetting(COM_DVAR_HOST_GHZ_12, 6.0f); }
float Ghz18() { return FloatSetting(COM_DVAR_HOST_GHZ_18, 9.0f); }

float CpuCapacity() {
  SysInfo info{};
  Sys_GetSystemInfo(&info);
  return static_cast<float>(info.configureGHz);
}

}  // namespace

// Upper bounds are exclusive: 5 players need the third rate, 256000 by default. Counts above 18
// get the last rate too.
int Party_GetRequiredBandwidth(int players) {
  if (players < 3) return IntSetting(COM_DVAR_HOST_BANDWIDTH_2, 64000);
  if (players < 5) return IntSetting(COM_DVAR_HOST_BANDWIDTH_4, 128000);
  if (players < 9) return IntSetting(COM_DVAR_HOST_BANDWIDTH_8, 256000);
  if (players < 13) return IntSetting(COM_DVAR_HOST_BANDWIDTH_12, 576000);
  return IntSetting(COM_DVAR_HOST_BANDWIDTH_18, 725000);
}

float Party_GetRequiredCpuCapacity(int players) {
  if (players < 9) return Ghz8();
  if (players < 13) return Ghz12();
  return Ghz18();
}

int Party_GetHostablePlayerCount() {
  const float c = CpuCapacity();
  // Tests from the lowest threshold up, so the settings have to rise. With the defaults a capacity
  // of 6.5 gives 12.
  if (c < Ghz8()) return 2;
  if (c < Ghz12()) return 8;
  if (c < Ghz18()) return 12;
  return 18;
}
