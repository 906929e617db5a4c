#include "online/party/party_bandwidth.h"

#include "core/config/dvar.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_info.h"

namespace {

// The settings are registered at start-up; an engine without them (a module test) reads 0.
int IntSetting(uint32_t hash) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetInt(d) : 0;
}
float FloatSetting(uint32_t hash) {
  const Dvar* d = Dvar_FindByHash(hash);
  return d ? Dvar_GetFloat(d) : 0.0f;
}

float CpuCapacity() {
  SysInfo info{};
  Sys_GetSystemInfo(&info);
  return static_cast<float>(info.configureGHz);
}

}  // namespace

int Party_GetRequiredBandwidth(int players) {
  if (players < 3) return IntSetting(COM_DVAR_HOST_BANDWIDTH_2);
  if (players < 5) return IntSetting(COM_DVAR_HOST_BANDWIDTH_4);
  if (players < 9) return IntSetting(COM_DVAR_HOST_BANDWIDTH_8);
  if (players < 13) return IntSetting(COM_DVAR_HOST_BANDWIDTH_12);
  return IntSetting(COM_DVAR_HOST_BANDWIDTH_18);
}

float Party_GetRequiredCpuCapacity(int players) {
  if (players < 9) return FloatSetting(COM_DVAR_HOST_GHZ_8);
  if (players < 13) return FloatSetting(COM_DVAR_HOST_GHZ_12);
  return FloatSetting(COM_DVAR_HOST_GHZ_18);
}

int Party_GetHostablePlayerCount() {
  const float c = CpuCapacity();
  if (c < FloatSetting(COM_DVAR_HOST_GHZ_8)) return 2;
  if (c < FloatSetting(COM_DVAR_HOST_GHZ_12)) return 8;
  if (c < FloatSetting(COM_DVAR_HOST_GHZ_18)) return 12;
  return 18;
}
