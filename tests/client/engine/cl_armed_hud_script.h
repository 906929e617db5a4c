#pragma once
// In a running match: waits until the player holds a weapon with rounds in its clip, then runs a
// HUD script in the UI's Lua state. Each failed step is a scenario check.

#include <lauxlib.h>
#include <lua.h>

#include <string>

#include "bgame/bg_player_util.h"
#include "cgame/predict/cg_predict.h"
#include "support/engine_listen_play.h"
#include "ui/lui/lui.h"

namespace q7test {

inline void RunArmedPlayerHudScript(const char* script, const char* lockOwner) {
  const bool armed = RunEngineFramesUntil(
      []() {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        return ps && ps->weapon && BG_PlayerClipAmmo(ps, ps->weapon, false, 0) > 0;
      },
      kEngineStartPatienceMs);
  Check(armed, "the player holds the rifle with rounds in its clip");
  lua_State* L = LUI_GetLuaState();
  Check(L != nullptr, "the UI runs");
  if (!L) return;
  LUI_Lock(lockOwner);
  const int failed = luaL_dostring(L, script);
  Check(failed == 0, std::string("the HUD script runs: ") + (failed ? lua_tostring(L, -1) : ""));
  if (failed) lua_pop(L, 1);
  LUI_Unlock();
}

}  // namespace q7test
