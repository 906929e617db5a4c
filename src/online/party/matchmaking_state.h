#pragma once
// Public matchmaking's state as the program keeps it: the state machine itself lives in the UI
// scripts, which the program notifies of party and match changes and asks questions through
// their global functions; the program keeps whether it searches, since when, and the timeline
// key the scripts set.

#include <cstdint>

constexpr int MATCHMAKING_DEBUG_STATE_SIZE = 64;

struct MatchmakingData {
  uint8_t active;
  uint8_t searching;
  uint32_t startTime;  // ms
  uint64_t timeline;   // timeline index in the high 32 bits, elapsed seconds in the low 32
  uint32_t lobbyPingType;
};
const MatchmakingData* Matchmaking_GetData();

enum MatchmakingState : int {
  MATCHMAKING_STATE_IDLE = 0,
  MATCHMAKING_STATE_SEARCHING = 1,
  MATCHMAKING_STATE_ACQUIRING = 2,
  MATCHMAKING_STATE_QOSING = 3,
  MATCHMAKING_STATE_JOINING = 4,
  MATCHMAKING_STATE_STARTING = 5,
};
enum MatchmakingSpace : int {
  MATCHMAKING_SPACE_NONE = 0,
  MATCHMAKING_SPACE_DEDICATED = 1,
  MATCHMAKING_SPACE_LISTEN = 2,
};

// One integer field of a UI event.
struct MatchmakingUiField {
  const char* name;
  int value;
};
// What the layers above give: the UI scripts' global functions and events, and two facts of
// the client and server. Unset entries answer 0 and send nothing (the UI is not running).
struct MatchmakingHooks {
  int (*callGlobalInt)(const char* name);
  bool (*callGlobalBool)(const char* name);
  void (*sendEvent)(int controller, const char* name, const MatchmakingUiField* fields, int count);
  bool (*isClientConnected)();
  bool (*isMapStarting)();
};
void Matchmaking_SetHooks(const MatchmakingHooks& hooks);

int Matchmaking_CallScriptInt(const char* name);
bool Matchmaking_CallScriptBool(const char* name);
void Matchmaking_Notify(int controller, const char* event);
// A UI event with "immediate" and the fields, for the controller's local client.
void Matchmaking_RaiseEvent(int controller, const char* event, const MatchmakingUiField* fields, int count);

void Matchmaking_Init();
void Matchmaking_Start(int controller);
void Matchmaking_Stop(int controller);
void Matchmaking_Frame(int controller);
void Matchmaking_OnMatchStarted(int controller);
void Matchmaking_OnMatchEnded(int controller);
void Matchmaking_OnHostMigrated(const struct PartyData* party, int controller);
void Matchmaking_OnLobbyMigrated(int controller);
void Matchmaking_OnServerDisconnected(int controller);

bool Matchmaking_IsSearching();
bool Matchmaking_IsIdle();
bool Matchmaking_IsActive();
bool Matchmaking_IsInDedicatedServerSpace();
// "INACTIVE" while not searching, else the script's state and space names.
const char* Matchmaking_GetDebugState();
void Matchmaking_SetTimeline(uint64_t key);
uint64_t Matchmaking_GetTimeline();
int Matchmaking_GetSecondsSinceStart();
uint8_t Matchmaking_GetLobbyPing();
int Matchmaking_ClampPing(int value);

const char* Matchmaking_StateName(int state);
const char* Matchmaking_SpaceName(int space);

// Tests start from a cleared record.
void Matchmaking_ResetStateForTest();
