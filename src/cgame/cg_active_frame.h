#pragma once
// The client game's per-frame hub, run by the client's screen update for each active local client.

#include <cstdint>

// Not built yet: 1 when the frame was built and handed to the renderer, 0 when the caller only
// builds and sends the user command.
int CG_RunActiveFrame(int localClientNum, int32_t serverTime, int noPrediction, int cubeFace, int cubeFaceSize,
                      int drawFrame, int sceneFlags);
