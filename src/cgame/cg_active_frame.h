#pragma once
// The client game's per-frame hub, run by the client's screen update for each active local client.

#include <cstdint>

#include "render/frontend/r_scene.h"

constexpr int CG_MAX_LOCAL_CLIENTS = 1;

// What the hub keeps of the client game's per-local-client state.
struct CgActiveFrameState {
  int32_t time;       // this frame's (the server time given)
  int32_t oldTime;    // the previous frame's
  int32_t frameTime;  // time - oldTime, never negative
  int noPrediction;
  int cubeFace;
  int cubeFaceSize;
  int drawFrame;  // 0 while a menu covers the screen
  int killCamState;
  int ownBodyVisible;
  uint8_t ownBodyUpdateRequest;
  float waterDistance;  // -1 at the start of every frame
  int turretShotCount;
  uint32_t weaponSelect;  // the WeaponValue the next user command selects
  uint32_t weaponSelectAlternate;
  uint32_t extraButtons;
  int lightingState;
  GfxSceneDef scene;
};

// 1 when the frame was built and handed to the renderer, 0 when the caller only builds and
// sends the user command (as after a covered screen, a missing or inactive snapshot). The thread's
// game context points at the client game's for the frame and is null on every return.
int CG_RunActiveFrame(int localClientNum, int32_t serverTime, int noPrediction, int cubeFace, int cubeFaceSize,
                      int drawFrame, int sceneFlags);
// The hub's last step: what the frame raised for the user command.
void CG_SubmitFrame(int localClientNum, int sceneFlags);
// The clock step: time = serverTime; a clock going back gives frameTime 0 and oldTime = time, and
// returns true with the (negative) difference in rewound.
bool CG_AdvanceClock(CgActiveFrameState* cg, int32_t serverTime, int drawFrame, int cubeFaceSize, int noPrediction,
                     int cubeFace, int32_t* rewound);
CgActiveFrameState* CG_GetActiveFrameState(int localClientNum);
// The scene of the local client whose frame runs (other client-game code reads it).
const GfxSceneDef* CG_GetCurrentScene();
