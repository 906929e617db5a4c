#pragma once
// Entity events as the client game takes them, and the kill notice of a death.

#include <cstdint>

struct ClientGameSnapshot;
struct EntityState;

constexpr int CG_MAX_OBITUARY_CLIENT = 41;  // victims and attackers are clients 0..41
constexpr int CG_KILL_ICON_MOD_BASE = 200;  // an event parameter from here on is 200 + means of death

// Not built yet: the snapshot the window takes, whose players the obituary names.
void CG_CheckSnapshotEvents(int localClientNum, const ClientGameSnapshot* snap);
// Not built yet: forgets the snapshot (a client game start).
void CG_ClearSnapshotEvents(int localClientNum);
// Not built yet: one event of an entity, whose state is given.
void CG_HandleEntityEvent(int localClientNum, const EntityState* es, int event, int flags);
// Not built yet: the kill notice of one death, from the obituary event's entity state and the
// event parameter.
void CG_Obituary(int localClientNum, const EntityState* es, int parameter);
