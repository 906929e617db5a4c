// The client game's per-frame hub: the clock, the snapshot step and the conditions that end a
// frame early, then the frame's systems in their order, and the hand-over of the user command's
// weapons and buttons. Systems the client game does not have yet are named where they would run.

#include "cgame/cg_active_frame.h"

#include <cstring>

#include "bgame/bg_callbacks.h"
#include "bgame/bg_weapons.h"
#include "cgame/cg_events.h"
#include "cgame/cg_media.h"
#include "cgame/cg_scriptable.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_gamemsg.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/math/math_quat.h"
#include "database/db_stream.h"
#include "fx/fx_commands.h"
#include "fx/fx_frame.h"
#include "game/g_snapshot_parts.h"
#include "net/omnvar.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_scene_ents.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr uint32_t kAntiAliasingHash = 0x2CF72D9E;  // the renderer's anti-aliasing mode
constexpr int kSnapFlagNotActive = 0x4;
constexpr float kMaxStreamEyeDistanceSq = 4194304.0f;  // 2048 units
constexpr int kStreamOriginSlots = 18;

// Where the HUD menu would place the notices window: left edge, a third down the virtual
// screen, lines 18 units high, stacking down and fading.
constexpr float CG_GAMEMSG_X = 8.0f;
constexpr float CG_GAMEMSG_Y = 160.0f;
constexpr float CG_GAMEMSG_SCALE = 0.375f;
constexpr int CG_GAMEMSG_MODE_STACK_DOWN = 0;

struct CgStreamOrigin {
  uint8_t used;
  float origin[3];
};

struct CgFrameGlobals {
  CgActiveFrameState clients[CG_MAX_LOCAL_CLIENTS];
  GameModuleContext contexts[CG_MAX_LOCAL_CLIENTS];
  int lightingStateIndex = -1;
  const GfxSceneDef* currentScene;
  CgStreamOrigin streamOrigins[3][kStreamOriginSlots];
};
CgFrameGlobals s_cgFrame;

void CG_DrawGameMessageStandIn(int localClientNum) {
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  CL_DrawGameMessageWindow(localClientNum, 0, CG_GAMEMSG_X, CG_GAMEMSG_Y, SCREEN_ALIGN_TITLE_LEFT,
                           SCREEN_ALIGN_TITLE_LEFT, UI_GetFontHandle(mapping, 0), CG_GAMEMSG_SCALE, kWhite, 0x7FFFFFFF,
                           0, CG_GAMEMSG_MODE_STACK_DOWN);
}

// The global omnvar "lighting_state": its index found once (again every frame while none
// exists), its value the definition's minimum plus client 0's stored integer.
int CG_ReadLightingState() {
  if (s_cgFrame.lightingStateIndex < 0) s_cgFrame.lightingStateIndex = Omnvar_FindIndexByName("lighting_state");
  if (s_cgFrame.lightingStateIndex < 0) return 0;
  const OmnvarDef* def = Omnvar_GetDef(s_cgFrame.lightingStateIndex);
  const OmnvarSlot* slot = Omnvar_GetValueForClient(0, s_cgFrame.lightingStateIndex);
  if (!def || !slot) return 0;
  return def->minValue + static_cast<int32_t>(slot->value);
}

void CG_CopyAntiAliasing(GfxSceneDef* scene) {
  const Dvar* mode = Dvar_FindByHash(kAntiAliasingHash);
  scene->antiAliasMode = static_cast<uint16_t>(mode ? Dvar_GetInt(mode) : 1);
  memset(scene->antiAliasing, 0, sizeof(scene->antiAliasing));
  memset(scene->antiAliasExtra, 0, sizeof(scene->antiAliasExtra));
  if (scene->antiAliasMode != 0) {
    // The tuning values at their defaults: sharpness, then the two threshold pairs.
    const float tuning[5] = {0.33f, 0.1f, 0.1f, 0.4f, 0.8f};
    memcpy(scene->antiAliasing + 2, tuning, 12);
    memcpy(scene->antiAliasExtra, tuning + 3, 8);
  }
  memset(scene->passThrough, 0, sizeof(scene->passThrough));
}

// The effects advance to the frame's time, seen from the player's origin and view angles (the
// client game's view is not built: a quarter-turn field of view, no thermal view).
void CG_RunEffectsFrame(int localClientNum, int32_t time, const PlayerState& ps) {
  GfxSceneDef scene{};
  memcpy(scene.viewOrigin, ps.origin, sizeof(scene.viewOrigin));
  Math_AnglesToAxis(ps.viewAngles, scene.viewAxis);
  scene.tanHalfFovX = scene.tanHalfFovY = 1.0f;
  FX_ClearFrameLists(localClientNum);
  FX_BeginFrame(localClientNum, time, scene.viewOrigin, 0.001f);
  FX_QueueGlassJob(localClientNum);
  FX_QueuePass2(localClientNum, &scene, 0.0f, 0, 0);
  FX_QueuePasses4And5(localClientNum);
  FX_QueuePhysicsStep(localClientNum);
}

// The snapshot step: the events of a new snapshot's event entities and the networked parts of
// its scriptables (the client game's own snapshot processing is not built).
void CG_ProcessSnapshotsStandIn(int localClientNum, int32_t serverTime) {
  CG_CheckSnapshotEvents(localClientNum);
  const ClientSnapshotState& st = g_clSnap[localClientNum];
  ScriptablePartNetState block{};
  if (st.snap.valid && st.snap.sideBlockPresent) {
    memcpy(&block, st.sideBlocks[st.snap.sideBlockPosition & (CL_SIDE_BLOCK_RING - 1)].words, sizeof(block));
  }
  CG_UpdateScriptables(localClientNum, st.snap.sideBlockPresent ? &block : nullptr, serverTime, st.snap.serverTime, -1);
}

// Step 40: a selected weapon the weapon table does not have gives way to the first weapon the
// player holds. Until the client game's weapon cycling exists the selection follows the weapon
// the newest snapshot holds, which keeps it raised on the server.
void CG_RepairWeaponSelect(CgActiveFrameState* cg, const PlayerState& ps) {
  cg->weaponSelect = ps.weapon;
  // A client that registered no weapons (the client game's weapon table is not loaded) has
  // nothing to check the selection against.
  const uint32_t known = BG_GetNumWeapons();
  if (known <= 1 || BG_GetWeaponIndex(cg->weaponSelect) < known) return;
  cg->weaponSelect = 0;
  cg->weaponSelectAlternate = 0;
  for (WeaponValue held : ps.weapons) {
    if (held && BG_GetWeaponIndex(held) < known) {
      cg->weaponSelect = held;
      return;
    }
  }
}

// Step 42: the view origin always; the eye when it is far from the view; the server's streaming
// position while the player moves normally or is in the status that allows it.
void CG_UpdateStreamOrigins(int localClientNum, const CgActiveFrameState& cg, const PlayerState& ps) {
  CgStreamOrigin* view = &s_cgFrame.streamOrigins[1][localClientNum];
  view->used = 1;
  memcpy(view->origin, cg.scene.viewOrigin, sizeof(view->origin));
  const float eye[3] = {ps.origin[0], ps.origin[1], ps.origin[2] + ps.viewHeightCurrent};
  float distanceSq = 0;
  for (int i = 0; i < 3; i++) distanceSq += (eye[i] - view->origin[i]) * (eye[i] - view->origin[i]);
  if (distanceSq > kMaxStreamEyeDistanceSq) {
    CgStreamOrigin* far = &s_cgFrame.streamOrigins[2][localClientNum];
    far->used = 1;
    memcpy(far->origin, eye, sizeof(eye));
  }
  CgStreamOrigin* server = &s_cgFrame.streamOrigins[0][localClientNum];
  server->used = ps.pm_type <= 1 && !(ps.statusFlags & 0x4000) ? 0 : server->used;
}

}  // namespace

CgActiveFrameState* CG_GetActiveFrameState(int localClientNum) {
  return localClientNum >= 0 && localClientNum < CG_MAX_LOCAL_CLIENTS ? &s_cgFrame.clients[localClientNum] : nullptr;
}

const GfxSceneDef* CG_GetCurrentScene() { return s_cgFrame.currentScene; }

bool CG_AdvanceClock(CgActiveFrameState* cg, int32_t serverTime, int drawFrame, int cubeFaceSize, int noPrediction,
                     int cubeFace, int32_t* rewound) {
  cg->oldTime = cg->time;
  cg->drawFrame = drawFrame;
  cg->cubeFaceSize = cubeFaceSize;
  cg->noPrediction = noPrediction;
  cg->cubeFace = cubeFace;
  cg->time = serverTime;
  cg->frameTime = cg->time - cg->oldTime;
  *rewound = 0;
  if (cg->frameTime >= 0) return false;
  *rewound = cg->frameTime;
  cg->frameTime = 0;
  cg->oldTime = cg->time;
  return true;
}

int CG_RunActiveFrame(int localClientNum, int32_t serverTime, int noPrediction, int cubeFace, int cubeFaceSize,
                      int drawFrame, int sceneFlags) {
  if (localClientNum < 0 || localClientNum >= CG_MAX_LOCAL_CLIENTS) return 0;
  CgActiveFrameState* cg = &s_cgFrame.clients[localClientNum];
  const ClientSnapshotState& st = g_clSnap[localClientNum];
  const PlayerState& ps = st.snap.ps;

  // Preparation: the frame's scene starts empty.
  R_ClearScene();
  R_BeginScene(localClientNum);
  CG_TouchHudMaterials();
  CG_DrawGameMessageStandIn(localClientNum);
  cg->lightingState = CG_ReadLightingState();
  s_cgFrame.currentScene = &cg->scene;
  CG_CopyAntiAliasing(&cg->scene);
  int32_t rewound;
  const bool wentBack = CG_AdvanceClock(cg, serverTime, drawFrame, cubeFaceSize, noPrediction, cubeFace, &rewound);
  GameModuleContext* context = &s_cgFrame.contexts[localClientNum];
  context->module = 0;
  context->localClient = localClientNum;
  BG_SetThreadGameContext(context);
  cg->waterDistance = -1.0f;
  cg->ownBodyUpdateRequest = 0;
  const int killCamBefore = cg->killCamState;
  CG_ProcessSnapshotsStandIn(localClientNum, serverTime);
  if (wentBack && cg->killCamState == killCamBefore) FX_RewindTime(localClientNum, cg->time, rewound);
  CG_RunEffectsFrame(localClientNum, cg->time, ps);

  // The user command keeps its weapons whether or not the frame goes on.
  CG_RepairWeaponSelect(cg, ps);
  CL_SetWeapons(localClientNum, cg->weaponSelect, ps.offHandWeapon, static_cast<int>(cg->weaponSelectAlternate));
  DB_StreamEndFrame(false);

  const bool noNextSnap = !st.snap.valid;
  if (!drawFrame || noNextSnap || (st.snap.snapFlags & kSnapFlagNotActive)) {
    BG_SetThreadGameContext(nullptr);
    return 0;
  }

  // The frame body: the view's origin and time, and the streaming origins; the systems of the
  // frame (prediction, view, entities, weapons, sound, physics, lasers, motion tracker, aim
  // assist) and the scene's hand-over to the renderer come with their own code.
  memcpy(cg->scene.viewOrigin, ps.origin, sizeof(cg->scene.viewOrigin));
  cg->scene.viewOrigin[2] += ps.viewHeightCurrent;
  cg->scene.time = static_cast<uint32_t>(cg->time);
  cg->turretShotCount = 0;
  CG_UpdateStreamOrigins(localClientNum, *cg, ps);
  CG_SubmitFrame(localClientNum, sceneFlags);
  BG_SetThreadGameContext(nullptr);
  // Without the scene handed to the renderer the caller draws as for a frame of its own.
  return 0;
}

// The user command's buttons raised this frame go with it, once.
void CG_SubmitFrame(int localClientNum, int) {
  CgActiveFrameState* cg = CG_GetActiveFrameState(localClientNum);
  if (!cg) return;
  cg->extraButtons = 0;
}
