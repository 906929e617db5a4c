#include "client/cl_main.h"

#include "client/cl_local.h"
#include "core/platform/sys_thread.h"
#include "database/db_stream.h"
#include "render/backend/r_backend_data.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_device.h"
#include "render/backend/r_zone.h"
#include "ui/menus/ui_main.h"

void CL_UpdateProfileDvars() {}
// Not built yet: nothing is drawn; of the renderer's frame set-up only the streaming job is
// queued (on the main thread: the render thread keeps the screen alive through here during
// loads), and of the UI only the loading screen runs while the client connects and loads. The
// main thread hands an empty frame that presents to the back end.
void CL_UpdateScreen() {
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
  R_EndFrame();
}
// Not built yet: the intro and sound do nothing.
void CL_SkipIntro(int) {}
void CL_SoundFrame(int) {}
bool Party_IsLobbyActive() { return false; }
