#include "core/config/dvar_info.h"

#include <cinttypes>

#include "core/config/dvar.h"
#include "core/text/info_string.h"

// The server thread builds its info strings while the main thread builds the user's: each
// thread has buffers of its own, and each build passes its mask along instead of leaving it
// where the other thread's build would overwrite it.
struct DvarInfoBuffers {
  char info[MAX_INFO_STRING];
  char infoBig[BIG_INFO_STRING];
};

static thread_local DvarInfoBuffers t_dvarInfo;

struct DvarInfoBuild {
  char* text;
  uint32_t mask;
};

static void Dvar_AddInfoPair(Dvar* dvar, void* userData) {
  const auto* build = static_cast<const DvarInfoBuild*>(userData);
  if (dvar->flags & build->mask) {
    Info_SetValueForKey(build->text, dvar->hash, Dvar_GetCurrentText(dvar));
  }
}

static void Dvar_AddInfoPairBig(Dvar* dvar, void* userData) {
  const auto* build = static_cast<const DvarInfoBuild*>(userData);
  if (dvar->flags & build->mask) {
    Info_SetValueForKey_Big(build->text, dvar->hash, Dvar_GetCurrentText(dvar));
  }
}

// Set once as the client starts.
static DvarUserInfoBuilder s_userInfoBuilder;

void Dvar_SetUserInfoBuilder(DvarUserInfoBuilder builder) { s_userInfoBuilder = builder; }

const char* Dvar_InfoString(int localClient, uint32_t mask) {
  DvarInfoBuild build = {t_dvarInfo.info, mask};
  build.text[0] = '\0';
  Dvar_ForEach(Dvar_AddInfoPair, &build);
  if ((mask & DVAR_USERINFO) && s_userInfoBuilder) {
    s_userInfoBuilder(build.text, localClient);
  }
  return build.text;
}

const char* Dvar_InfoStringBig(uint32_t mask) {
  DvarInfoBuild build = {t_dvarInfo.infoBig, mask};
  build.text[0] = '\0';
  Dvar_ForEach(Dvar_AddInfoPairBig, &build);
  return build.text;
}
