#pragma once
// The client game's life cycle for one local client: start-up when the client has loaded the
// level and received the game state, shutdown when it leaves the level.

#include <cstdint>

struct XModel;

constexpr int CG_MAX_LEVEL_MODELS = 1024;  // model configstrings 1241..2263 are indices 1..1023
constexpr int CG_CS_MODELS = 1240;         // configstring of model index 0
constexpr int CG_CS_MUSIC_FIRST = 1192;
constexpr int CG_CS_MUSIC_SECOND = 1193;

// The client game's record of the level, one per process.
struct ClientGameStatic {
  int32_t requestedSnapshotNum;
  int32_t serverCommandSequence;
  char mapPath[64];
  char mapBaseName[64];
  uint8_t localServer;
  float viewScale;
  int32_t viewScaleState;
  int32_t screenWidth;
  int32_t screenHeight;
  float screenAspect;
  float compassWidth, compassHeight, compassY;
  int32_t playerOutlineMode;
  int32_t highlightedClient;
  XModel* models[CG_MAX_LEVEL_MODELS];
  XModel* ikTargetModel;
};

// The view's depth of field, as start-up and a map restart leave it.
struct CgDepthOfField {
  float nearStart, nearEnd, farStart, farEnd;
  float nearBlur, farBlur;
  uint8_t focusOverride;
  float targetNearStart, targetFarStart, targetFarEnd, targetNearBlur;
  float viewModelStart, viewModelEnd;
  float aperture[3];
  float adsBlur, adsFocusDistance, adsMinimum;
  float adsLimits[2][2];
  int32_t flags;
  int32_t timers[2];
};

// Observes the life cycle: each step's number as it runs, start-up's from 1 and shutdown's as
// 100 + its number; null stops observing.
void CG_SetLifecycleObserver(void (*observer)(int localClient, int step));

void CG_InitClientGame(int localClient, int serverMessageNum, int serverCommandSequence, int clientNum);
void CG_ShutdownClientGame(int localClient);
// The client game's menu context of the HUD menus.
struct UiContext;
UiContext* CG_GetHudContext(int localClient);
// The shared rules' view of the client game's entities (the context's slots).
bool CG_GetEntityAngles(int entityNum, float* outAngles);
XModel* CG_RegisterModelCallback(const char* name);
struct DObj* CG_GetEntityDObjCallback(int entityNum);
struct DObj* CG_CreateEntityDObj(const struct DObjModelEntry* models, int count, struct XAnimTree* tree, int entityNum,
                                 int clientNum);
// The entities' ragdolls and physics objects (local client 0 with its ragdolls set up only).
void CG_FreeEntityPhysics(int localClient);
// The level's lists and breakable glass, for the first local client only.
void CG_ResetLevelLists(int localClient);
void CG_FreeCharacterAnimTrees(int localClient);
void CG_ResetDepthOfField(int localClient);
// View scale 1 and the client's screen size.
void CG_UpdateScreenDimensions();
void CG_ApplyMusicConfigstrings(int localClient);
void CG_ApplyMusicConfigstring(int localClient, int index);

const ClientGameStatic* CG_GetStatic();
// The spectator HUD's choices: the player-outline mode (0, 1, 2) and the highlighted client.
void CG_SetPlayerOutlineMode(int mode);
void CG_SetHighlightedClient(int clientNum);
// A level model changed by its configstring (index 1..1023; others change nothing).
void CG_SetLevelModel(int index, XModel* model);
const CgDepthOfField* CG_GetDepthOfField(int localClient);
// The renderer world of this level is loaded: further start-ups on the level skip it.
bool CG_IsWorldLoaded();
bool CG_IsMusicApplied();
