#include "cgame/cg_active_frame.h"

#include <cstring>

#include "cgame/cg_events.h"
#include "cgame/cg_scriptable.h"
#include "cgame/cg_media.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/math/math_quat.h"
#include "database/db_stream.h"
#include "fx/fx_commands.h"
#include "fx/fx_frame.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "game/g_snapshot_parts.h"
#include "ui/menus/ui_main.h"

namespace {

// Where the HUD menu would place the notices window: left edge, a third down the virtual
// screen, lines 18 units high, stacking down and fading.
constexpr float CG_GAMEMSG_X = 8.0f;
constexpr float CG_GAMEMSG_Y = 160.0f;
constexpr float CG_GAMEMSG_SCALE = 0.375f;
constexpr int CG_GAMEMSG_MODE_STACK_DOWN = 0;

void CG_DrawGameMessageStandIn(int localClientNum) {
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  CL_DrawGameMessageWindow(localClientNum, 0, CG_GAMEMSG_X, CG_GAMEMSG_Y, SCREEN_ALIGN_TITLE_LEFT,
                           SCREEN_ALIGN_TITLE_LEFT, UI_GetFontHandle(mapping, 0), CG_GAMEMSG_SCALE, kWhite, 0x7FFFFFFF,
                           0, CG_GAMEMSG_MODE_STACK_DOWN);
}

}  // namespace

// The effects advance to the frame's time, seen from the player's origin and view angles (the
// client game's view is not built: a quarter-turn field of view, no thermal view).
static void CG_RunEffectsFrame(int localClientNum, int32_t time, const PlayerState& ps) {
  GfxSceneDef scene{};
  std::memcpy(scene.viewOrigin, ps.origin, sizeof(scene.viewOrigin));
  Math_AnglesToAxis(ps.viewAngles, scene.viewAxis);
  scene.tanHalfFovX = scene.tanHalfFovY = 1.0f;
  FX_ClearFrameLists(localClientNum);
  const int32_t previous = FX_GetSystem(localClientNum)->prevTime;
  if (previous >= 0 && time < previous) FX_RewindTime(localClientNum, time, time - previous);
  FX_BeginFrame(localClientNum, time, scene.viewOrigin, 0.001f);
  FX_QueueGlassJob(localClientNum);
  FX_QueuePass2(localClientNum, &scene, 0.0f, 0, 0);
  FX_QueuePasses4And5(localClientNum);
  FX_QueuePhysicsStep(localClientNum);
}

// Not built yet: of the HUD only the notices window (game-message window 0) is drawn; the user
// commands select the weapon the newest snapshot holds, so that the server keeps it raised (the
// client game's weapon selection is not built), the event entities of a new snapshot are
// handled, and the HUD materials are used for texture streaming (there is no virtual lobby
// yet), whose frame ends with the client game's.
int CG_RunActiveFrame(int localClientNum, int32_t serverTime, int, int, int, int, int) {
  // The frame's scene starts empty; the client game's entity adds join with its entity code.
  R_ClearScene();
  R_BeginScene(localClientNum);
  const PlayerState& ps = g_clSnap[localClientNum].snap.ps;
  CL_SetWeapons(localClientNum, ps.weapon, ps.offHandWeapon, 0);
  CG_CheckSnapshotEvents(localClientNum);
  // The networked scriptable parts of the newest snapshot; no playback time is known here.
  const ClientSnapshotState& st = g_clSnap[localClientNum];
  ScriptablePartNetState block{};
  if (st.snap.valid && st.snap.sideBlockPresent) {
    std::memcpy(&block, st.sideBlocks[st.snap.sideBlockPosition & (CL_SIDE_BLOCK_RING - 1)].words, sizeof(block));
  }
  CG_UpdateScriptables(localClientNum, st.snap.sideBlockPresent ? &block : nullptr, serverTime, st.snap.serverTime, -1);
  CG_TouchHudMaterials();
  CG_DrawGameMessageStandIn(localClientNum);
  CG_RunEffectsFrame(localClientNum, serverTime, ps);
  DB_StreamEndFrame(false);
  return 0;
}
