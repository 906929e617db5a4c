#include "render/backend/r_ui3d.h"

// Not built yet: no UI draws into a 3-D window, so none is current unless a test makes one.
static int s_ui3dCurrent = -1;
static int s_ui3dCommands[R_UI3D_WINDOW_COUNT];
static int s_ui3dDraws[R_UI3D_WINDOW_COUNT];

int R_GetCurrentUI3DWindow() { return s_ui3dCurrent; }

void R_CountUI3DCommand(int window, int drawWeight) {
  if (window < 0 || window >= R_UI3D_WINDOW_COUNT) return;
  s_ui3dCommands[window]++;
  s_ui3dDraws[window] += drawWeight;
}

void R_GetUI3DWindowCounts(int window, int* commands, int* draws) {
  bool valid = window >= 0 && window < R_UI3D_WINDOW_COUNT;
  *commands = valid ? s_ui3dCommands[window] : 0;
  *draws = valid ? s_ui3dDraws[window] : 0;
}

void R_SetCurrentUI3DWindowForTest(int window) {
  s_ui3dCurrent = window;
  for (int i = 0; i < R_UI3D_WINDOW_COUNT; i++) s_ui3dCommands[i] = s_ui3dDraws[i] = 0;
}
