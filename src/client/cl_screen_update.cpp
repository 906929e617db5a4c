#include "client/cl_screen_update.h"

#include "client/cl_chat.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "database/db_stream.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_zone.h"
#include "render/frontend/r_cinematic.h"
#include "sound/snd.h"
#include "ui/lui/lui.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr int CL_MENU_COMMAND_NONE = 0;
constexpr int CL_MENU_COMMAND_MAIN = 1;

uint32_t s_clLastScreenUpdate;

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

// Of the renderer's frame set-up only the streaming job is queued (on the main thread: the
// render thread keeps the screen alive through here during loads), and of the UI only the
// loading screen runs while the client connects and loads; the client game's frame and the
// screen field by connection state wait for the renderer's frame. The main thread hands an
// empty frame that presents to the back end.
void CL_UpdateScreenBody() {
  const bool main = Sys_IsMainThread();
  if (main) DB_StreamQueuePriorityJob();
  const int state = CL_GetConnectionState(0);
  if (main && R_IsDeviceUsable() && R_GetCurrentCommandList()) {
    R_BeginFrame();
    R_BeginFrontEndFrame();
    if (state >= CA_CONNECTING && state < CA_ACTIVE) UI_DrawLoadingScreen();
    R_HandOffFrameEarly(GFX_ISSUE_PRESENT);
    R_EndCommandList();
    R_IssueFrame();
  } else if (state >= CA_CONNECTING && state < CA_ACTIVE) {
    UI_DrawLoadingScreen();
  }
  // The Lua UI's frame of the local client (off the main thread it skips a busy UI).
  LUI_Frame(0, 0);
  R_EndFrame();
}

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
