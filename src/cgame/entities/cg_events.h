#pragma once
// Entity events as the client game takes them: the dispatch of one event of an entity into
// sounds, effects, view and HUD changes, and the kill notice of a death.

#include <cstdint>

struct ClientEntity;
struct ClientGameSnapshot;
struct EntityState;

constexpr int CG_MAX_OBITUARY_CLIENT = 41;  // victims and attackers are clients 0..41
constexpr int CG_KILL_ICON_MOD_BASE = 200;  // an event parameter from here on is 200 + means of death
constexpr int CG_EVENT_FLAG_OWN = 0x1;      // raised from the local player's predicted state
constexpr int CG_LANDING_DIP_CAP = 24;

// The hint codes of the HUD hint state.
enum CgHudHint {
  CG_HINT_NONE = 0,
  CG_HINT_NO_LETHAL = 2,
  CG_HINT_STANCE_FIRST = 3,  // 3..5 for stance parameters 1..3
  CG_HINT_TARGET_TOO_CLOSE = 6,
  CG_HINT_LOCKON_REQUIRED = 7,
  CG_HINT_NO_CLEARANCE = 8,
  CG_HINT_NO_TACTICAL = 9,
  CG_HINT_EMP_OFFHAND = 10,
  CG_HINT_CANNOT_PLANT = 11,
};

// What the events leave for the view and the HUD of a local client.
struct CgEventViewState {
  int32_t landTime;
  int32_t landChange;  // the landing dip, negative down
  uint32_t offhandSelection;
  int weaponSwitchUi;
  bool detonatePrompt;
};
CgEventViewState* CG_GetEventViewState(int localClientNum);

// One event of the entity, whose current event parameter is cent->eventParm.
void CG_HandleEntityEvent(int localClientNum, ClientEntity* cent, int event, int flags);
// The name shown for an event number; past the name table the number itself ("183").
const char* CG_EventName(int event, char* buffer, int size);
// The dip an own landing of fall fraction (hundredths) starts; 0 when none.
int CG_LandingPainDip(int fractionHundredths, bool highJump);

// The kill notice of one death, from the obituary event's entity state and the
// event parameter.
void CG_Obituary(int localClientNum, const EntityState* es, int parameter);
// The local player's last kills (a ring of 8, newest at `next` - 1) and the last killer of him.
constexpr int CG_OBITUARY_VICTIMS = 8;
struct CgObituaryRecord {
  int32_t victims[CG_OBITUARY_VICTIMS];
  int32_t victimTimes[CG_OBITUARY_VICTIMS];
  int32_t next;
  int32_t killer;  // -1 none
  int32_t killedTime;
};
CgObituaryRecord* CG_GetObituaryRecord(int localClientNum);
// A victim's or killer's name with its clan tag; an agent's own name, "?" when its entity is gone.
constexpr int CG_OBITUARY_NAME_SIZE = 42;
void CG_GetObituaryName(int localClient, int clientNum, char* out);
