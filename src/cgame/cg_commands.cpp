/*
 * Registers the console commands, keeps one scene fade per local client and paints the waiting
 * line while a map load is pending. CG_UpdateSceneFadeIn accumulates the fade and copies it into
 * the active frame's scene, until CG_ResetSceneFadeIn starts it again from 0. The waiting screen
 * relies on a per-client flag held by the client code, so that its stopping work runs on the first
 * paint only.
 */
#include "cgame/cg_commands.h"

#include <cstdio>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_menu_state.h"
#include "client/cl_cgame.h"
#include "client/cl_scrn.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_time.h"
#include "core/text/va.h"
#include "database/db_progress.h"
#include "sound/snd.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_commands.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr float kVirtualWidth = 640.0f;
constexpr unsigned kDotStepMs = 500;
constexpr char kWaitingKey[] = "CGAME_WAITINGFORSERVERLOAD";

constexpr char kFadeInTimeName[] = "cg_sceneFadeInTime";

// Cmd_AddCommand is handed the addresses of these command records, so they sit in static storage
// rather than on a stack.
struct CgCommands {
  CmdFunction hideHud;
  CmdFunction showHud;
  CmdFunction menuResponse;
  float sceneFade[CG_MAX_LOCAL_CLIENTS];
};
CgCommands s_cgCommands;

void CG_HudCommand() {}

}  // namespace

void CG_RegisterCommands() {
  Cmd_AddCommand("hidehud", CG_HudCommand, &s_cgCommands.hideHud);
  Cmd_AddCommand("showhud", CG_HudCommand, &s_cgCommands.showHud);
  Cmd_AddCommand("mr", nullptr, &s_cgCommands.menuResponse);
}

void CG_UnregisterCommands() {}

void CG_RegisterSceneFadeIn() {
  // The minimum of 0.01 keeps the division in CG_UpdateSceneFadeIn away from zero.
  Dvar_RegisterFloat(Dvar_HashName(kFadeInTimeName), kFadeInTimeName, CG_SCENE_FADE_IN_SECONDS, 0.01f, 1.0f, 0);
}

void CG_ResetSceneFadeIn(int localClient) {
  if (localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS) s_cgCommands.sceneFade[localClient] = 0.0f;
}

void CG_UpdateSceneFadeIn(int localClient, int frameMsec) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS) return;
  const Dvar* time = Dvar_FindByHash(Dvar_HashName(kFadeInTimeName));
  const float seconds = time ? Dvar_GetFloat(time) : CG_SCENE_FADE_IN_SECONDS;
  // At 0.5 seconds a 16 ms frame adds 0.032, so the fade is full after 32 frames. It advances even
  // while there is no active frame state to receive it.
  float& fade = s_cgCommands.sceneFade[localClient];
  // A clock that went back adds nothing.
  if (frameMsec > 0) fade += static_cast<float>(frameMsec) * 0.001f / seconds;
  if (fade > 1.0f) fade = 1.0f;
  if (CgActiveFrameState* cg = CG_GetActiveFrameState(localClient)) {
    cg->scene.sceneFade = fade;
    cg->scene.sceneFadeSecond = 0.0f;
  }
}

float CG_GetSceneFadeIn(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? s_cgCommands.sceneFade[localClient] : 0.0f;
}

void CG_GetServerLoadLine(unsigned nowMs, CgServerLoadLine* out) {
  static const char* const kDots[] = {"", ".", "..", "..."};
  const char* text = Loc_TranslateOrCopy(kWaitingKey);
  const FontHandle* font = UI_GetFontHandle(nullptr, 0);
  // Centred on the text alone, so that the dots grow to the right without moving it.
  out->x = (kVirtualWidth - UI_TextWidth(text, 0, font, CG_LOAD_SCREEN_SCALE)) * 0.5f;
  // The dots step every 500 ms and repeat every 2000: at 1700 ms the index is 3, which gives three
  // dots.
  snprintf(out->text, sizeof(out->text), "%s", va("%s%s", text, kDots[(nowMs / kDotStepMs) % 4]));
}

void CG_DrawServerLoadScreen(int localClient) {
  // Clearing the flag once nothing is pending lets the next waiting period stop sounds and menus
  // again.
  if (!CL_IsMapLoadPending()) {
    CL_SetWaitingScreenFlag(localClient, 0);
  } else if (!CL_GetWaitingScreenFlag(localClient)) {
    // Once per waiting period: what played and what was open before stops here.
    CG_ResetGameMenuState(localClient, 0);
    UI_CloseAllMenus(localClient);
    SND_StopSounds(0);
    CL_SetWaitingScreenFlag(localClient, 1);
  }
  UI_OpenConnectMenu(localClient);
  // The connect menu is opened in every case; only the text line depends on these three
  // conditions.
  if (DB_GetLoadProgress() > 0.0f || !CL_IsMapLoadPending() || !CL_IsLoadingScreenFlagSet()) return;
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  CgServerLoadLine line;
  CG_GetServerLoadLine(Sys_GetTimeMs(), &line);
  UI_DrawText(CL_GetActiveScreenMapping(localClient), line.text, CG_LOAD_SCREEN_TEXT_SIZE, UI_GetFontHandle(nullptr, 0),
              line.x, CG_LOAD_SCREEN_Y, 0, 0, CG_LOAD_SCREEN_SCALE, kWhite, CG_LOAD_SCREEN_STYLE);
}
