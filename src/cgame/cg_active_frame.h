#pragma once
// The client game's per-frame hub, run by the client's screen update for each active local client.

#include <cstdint>

#include "render/frontend/r_scene.h"

struct ClientGameSnapshot;
struct PlayerState;

constexpr int CG_MAX_LOCAL_CLIENTS = 1;
// The deferred entity lists of the snapshot-entity pass.
constexpr int CG_MAX_USED_TURRET_ENTITIES = 5;
constexpr int CG_MAX_CARRIED_ENTITIES = 4;

// What the snapshot-entity pass leaves for later in the frame: the turrets the local player uses
// and the entities carried by its vehicle or turret.
struct CgDeferredEntities {
  int usedTurrets[CG_MAX_USED_TURRET_ENTITIES];
  int usedTurretCount;
  int carried[CG_MAX_CARRIED_ENTITIES];
  int carriedCount;
  bool pendingEvents;  // the pass flagged entity events still to raise
};

// What the hub keeps of the client game's per-local-client state.
struct CgActiveFrameState {
  int32_t time;       // this frame's (the server time given)
  int32_t oldTime;    // the previous frame's
  int32_t frameTime;  // time - oldTime, never negative
  int noPrediction;
  int cubeFace;
  int cubeFaceSize;
  int drawFrame;  // 0 while a menu covers the screen
  ClientGameSnapshot* snap;
  ClientGameSnapshot* nextSnap;
  uint8_t newSnapshot;  // the snapshot step took a new one
  float listenerOrigin[3];
  float hudViewOrigin[3];
  float fovSensitivity;  // the view's vertical half-angle tangent, which the mouse scale follows
  int killCamState;
  int ownBodyVisible;
  uint8_t specialView;   // a remote view took this frame's view over
  uint8_t allNamesMode;  // every player is named as an enemy; no rule sets it yet
  uint8_t ownBodyUpdateRequest;
  float waterDistance;  // -1 at the start of every frame
  int turretShotCount;
  uint32_t weaponSelect;  // the WeaponValue the next user command selects
  uint32_t weaponSelectAlternate;
  uint32_t lastWeaponSelect;  // the last selected weapon of inventory type 0
  uint32_t heldWeapon;        // the newest snapshot's, as the selection last followed it
  uint32_t extraButtons;
  int lightingState;
  // The view kick: angles, their velocities and the last shot's spring speeds (aimed, hip).
  float kickAngles[3];
  float kickVelocities[2][3];
  uint8_t scopeOverlayDrawn;
  uint8_t thermalViewOn;
  uint8_t secondViewFlag;
  uint8_t motionTrackerOn;
  int32_t screenEffectStart;  // the server command's timed screen effect: start, 0 off
  int32_t screenEffectDuration;
  uint8_t hudEffectsEnabled;
  int32_t hudEffectsTime;
  uint32_t prevWeaponFlags;  // the player state's, as the last frame left them
  uint32_t prevStatusFlags;
  CgDeferredEntities deferred;
  int sceneModelCount;  // the scene models the client game added
  uint8_t serverStreamSet;  // the server gave a streaming position ('Q')
  float serverStreamOrigin[3];
  GfxSceneDef scene;
};

// 1 when the frame was built and handed to the renderer, 0 when the caller only builds and
// sends the user command (a covered screen, a missing or inactive snapshot, a map load on the
// way). The thread's game context points at the client game's for the frame and is null on
// every return.
int CG_RunActiveFrame(int localClientNum, int32_t serverTime, int noPrediction, int cubeFace, int cubeFaceSize,
                      int drawFrame, int sceneFlags);
// The hub's last step: the mouse scale, view kick, weapons and buttons of the next user
// command, then the scene to the renderer.
void CG_SubmitFrame(int localClientNum, int sceneFlags);
// The frame step that ends the server command's timed screen effect after its duration.
void CG_UpdateTimedScreenEffects(CgActiveFrameState* cg);
// The streaming step: the view origin; the player's eye when more than 2048 units from it; the
// server's streaming position unless the player moves normally.
void CG_UpdateStreamOrigins(int localClientNum, const CgActiveFrameState& cg, const PlayerState& ps);
// The clock step: time = serverTime; a clock going back gives frameTime 0 and oldTime = time, and
// returns true with the (negative) difference in rewound.
bool CG_AdvanceClock(CgActiveFrameState* cg, int32_t serverTime, int drawFrame, int cubeFaceSize, int noPrediction,
                     int cubeFace, int32_t* rewound);
CgActiveFrameState* CG_GetActiveFrameState(int localClientNum);
// The shared code's context of the client game for a local client, made current each frame.
struct GameModuleContext* CG_GetModuleContext(int localClientNum);
// The local client whose frame runs, -1 between frames.
int CG_GetCurrentLocalClient();
// The local client whose frame runs now, -1 between frames.
void CG_SetCurrentLocalClient(int localClient);
