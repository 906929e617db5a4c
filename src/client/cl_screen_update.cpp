#include "client/cl_screen_update.h"

#include "cgame/cg_active_frame.h"
#include "cgame/cg_commands.h"
#include "cgame/cg_helpers.h"
#include "client/cl_cgame.h"
#include "client/cl_chat.h"
#include "client/cl_draw2d.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "client/cl_usercmd.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_stream.h"
#include "physics/phys_step.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_zone.h"
#include "render/frontend/r_cinematic.h"
#include "render/frontend/r_dobj_skin.h"
#include "render/frontend/r_scene_ents.h"
#include "render/resources/r_material.h"
#include "sound/snd.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_start.h"

namespace {

constexpr int CL_MENU_COMMAND_NONE = 0;
constexpr int CL_MENU_COMMAND_MAIN = 1;

uint32_t s_clLastScreenUpdate;

constexpr float CL_LOADING_ANIMATION_SIZE = 64.0f;  // virtual units from the bottom-right corner
constexpr int CL_CLEAR_COLOUR_BUFFER = 4;
constexpr int CL_CLIENT_GAME_SCENE_FLAGS = 3;

// The sound update the client game's frame marked as owed, run once.
void CL_RunOwedSoundUpdate() {
  GfxSceneLists* lists = R_GetSceneLists();
  if (!lists->soundRefreshRequest) return;
  lists->soundRefreshRequest = 0;
  CL_SoundUpdateLocked(0);
}

void CL_ClearScreen() {
  static const float kClear[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  R_AddCmdClearScreen(CL_CLEAR_COLOUR_BUFFER, kClear, 0.0f, 0);
}

}  // namespace

void CL_UpdateScreen() {
  if (g_clFlags.screenUpdateSuppressed) return;
  const int state = CL_GetConnectionState(0);
  if (state < CA_ACTIVE) {
    const uint32_t now = Sys_GetTimeMs();
    const uint32_t interval = state >= CA_LOADING ? CL_SCREEN_UPDATE_MS_LOADING : CL_SCREEN_UPDATE_MS_EARLY;
    if (now - s_clLastScreenUpdate < interval) return;
    s_clLastScreenUpdate = now;
  }
  if (!g_clFlags.screenUpdateEnabled || Com_ErrorIsPending()) return;
  g_clFlags.screenUpdateSuppressed = 1;
  CL_UpdateScreenBody();
  g_clFlags.screenUpdateSuppressed = 0;
}

void CL_UpdateScreenBody() {
  const bool main = Sys_IsMainThread();
  if (main) DB_StreamQueuePriorityJob();
  // The front end's frame is filled on the main thread only. The render thread keeping the
  // screen alive during a load has no frame of its own: its screen field would write into the
  // list the main thread fills and the render thread itself runs.
  const bool frame = main && R_IsDeviceUsable() && R_GetCurrentCommandList();
  if (frame) R_BeginFrame();
  const bool drew = CL_DrawFrameContent(0, 3, frame);
  if (main) SCR_DrawScreenField(0, drew);
  CL_SetPlacementMode3();
  if (frame) {
    R_EndCommandList();
    R_IssueFrame();
  }
  R_EndFrame();
  if (main && R_IsSkinnedCacheNearFull()) CG_InvalidateCorpseForSkinCache(0);
}

bool CL_DrawFrameContent(int localClient, int flags) {
  const bool main = Sys_IsMainThread();
  return CL_DrawFrameContent(localClient, flags, main && R_IsDeviceUsable() && R_GetCurrentCommandList());
}

bool CL_DrawFrameContent(int localClient, int flags, bool frame) {
  if (Sys_IsMainThread() && CL_DrawClientGameFrame(localClient, flags)) {
    // The client game began the frame and handed its scene on; the renderer's scene set-up
    // neither runs the sound update the frame owes nor hands the frame on yet.
    CL_RunOwedSoundUpdate();
    if (frame) R_HandOffFrameEarly(GFX_ISSUE_BEGIN_DONE | GFX_ISSUE_PRESENT);
    return true;
  }
  if (!frame) return false;
  CL_SoundUpdateLocked(0);
  R_BeginFrontEndFrame();
  R_HandOffFrameEarly(GFX_ISSUE_BEGIN_DONE | GFX_ISSUE_PRESENT);
  return false;
}

bool CL_DrawClientGameFrame(int localClient, int) {
  Phys_FlushWorkerJobs();
  LocalClientStatus* status = &g_clLocal[localClient];
  if (status->connectionState != CA_ACTIVE || status->migrationMode == 2 || !CL_IsCGameRunning(localClient)) {
    return false;
  }
  CG_UpdateSceneFadeIn(localClient, g_clRuntime.frameMsec);
  const int drew = CG_RunActiveFrame(localClient, g_clCGameTime[localClient].serverTime, 0, 0, 0,
                                     UI_AnyMenuVisible(localClient) ? 0 : 1, CL_CLIENT_GAME_SCENE_FLAGS);
  CL_SetPlacementMode3();
  if (drew) {
    // The client game's 2-D HUD pass drew the menus over the scene.
    R_AddCmdEndOfList();
    return true;
  }
  // Without a frame of its own the client game still builds and sends the user command.
  CL_StoreNewUserCmd(localClient);
  CL_SendPacketIfDue(localClient);
  return false;
}

void SCR_DrawScreenField(int localClient, bool clientGameDrew) {
  CL_SetPlacementMode0();
  // Without a frame being filled the commands below have no list and are dropped.
  if (R_GetCurrentFrontEndFrame()) R_MarkUI3DCommandStart();
  if (!g_clRuntime.uiStarted) {
    CL_ClearScreen();
    CL_DrawLoadingAnimation();
    return;
  }
  const int state = g_clLocal[localClient].connectionState;
  if (state < CA_DISCONNECTED || state > CA_ACTIVE) Com_Error(ERR_FATAL, "\x1fSCR_DrawScreenField: bad clcState");
  if (!UI_AnyMenuVisible(localClient)) {
    switch (state) {
      case CA_DISCONNECTED:
        CL_ClearScreen();
        if (UI_GetActiveMenu(localClient) == UIMENU_NONE) CL_DrawLoadingAnimation();
        break;
      case CA_CINEMATIC:
        CL_ClearScreen();
        CL_UpdateCinematic(localClient);
        break;
      case CA_LOGO: CL_ClearScreen(); break;
      case CA_ACTIVE:
        if (CL_IsCinematicActive()) CL_UpdateCinematic(localClient);
        break;
      default:
        // Connecting and loading: the loading screen and the Lua UI, nothing more.
        CL_ClearScreen();
        UI_DrawLoadingScreen();
        UI_DrawConnectionMessage(localClient);
        LUI_Frame(localClient, 0);
        return;
    }
  } else if (state < CA_ACTIVE) {
    CL_ClearScreen();
  }
  // The old menus, then over what the client game did not draw the Lua UI's frame.
  UI_UpdateTime(localClient, g_clRuntime.realtime);
  UI_Refresh(localClient);
  UI_TouchRememberedMaterials();
  if (!clientGameDrew) LUI_Frame(localClient, 0);
}

void CL_DrawLoadingAnimation() {
  R_SetMaterialTime(Sys_GetTimeMs());
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(0);
  const float w = CL_LOADING_ANIMATION_SIZE * mapping->scaleX * CL_GetScreenScaleX();
  const float h = CL_LOADING_ANIMATION_SIZE * mapping->scaleY * CL_GetScreenScaleY();
  const float right = mapping->originX + mapping->width;
  const float bottom = mapping->originY + mapping->height;
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  CL_DrawStretchedMaterial(right - w, bottom - h, w, h, 0.0f, 0.0f, 1.0f, 1.0f, kWhite,
                           g_clRuntime.consoleMaterials[CL_CONSOLE_MATERIAL_LOADING]);
}

// The menu-definition system and the Lua UI hold no effect weights yet, so every case weighs 0.
float CL_GetUIEffectWeight(int) { return 0.0f; }

void CL_SkipIntro(int localClient) {
  LocalClientStatus* status = &g_clLocal[localClient];
  const int state = status->connectionState;
  if (state == CA_CINEMATIC) {
    if (R_Cinematic_IsPlaying()) CL_StopCinematicOnKey(localClient);
  } else {
    status->connectionState = CA_DISCONNECTED;
  }
  SND_StopSounds(0);
  UI_SetActiveMenu(localClient, state != CA_DISCONNECTED ? CL_MENU_COMMAND_NONE : CL_MENU_COMMAND_MAIN);
}
