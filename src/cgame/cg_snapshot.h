#pragma once
// The snapshot window: the two snapshots the client game works between each frame, taken from
// the client's stream, with the per-entity resets of entities that enter, leave or teleport.

struct ClientEntity;
struct ClientGameSnapshot;
struct ClientGameGlobals;

// Snapshot flag values.
constexpr unsigned CG_SNAPFLAG_NOT_ACTIVE = 0x2;  // not in the world: never starts play
constexpr unsigned CG_SNAPFLAG_RESTART = 0x4;     // toggled by the server at each restart
constexpr unsigned CG_SNAPFLAG_EFFECTS_HELD = 0x8;
// The window holds while time is no more than this behind the current snapshot.
constexpr int CG_SNAPSHOT_LAG_LIMIT = 1000;

// Once a frame, after the frame has set the clock.
void CG_ProcessSnapshots(int localClient);
void CG_BeginFromSnapshot(int localClient, ClientGameSnapshot* snap);
// Null drops every entity and clears the current snapshot.
void CG_AdvanceToSnapshot(int localClient, ClientGameSnapshot* snap);
void CG_PromoteNextSnapshot(int localClient);
void CG_RemoveClientEntity(int localClient, ClientEntity* cent);
void CG_ResetClientEntity(int localClient, ClientEntity* cent, bool newEntity, bool replayEvents, bool teleported,
                          bool killcamEnd);
void CG_ResetEntityTypeState(ClientEntity* cent);
void CG_ResetScriptMover(int localClient, ClientEntity* cent, bool relink, bool keepAttachment);
void CG_NotifyOmnvarChanges(int localClient, const ClientGameSnapshot* oldSnap, const ClientGameSnapshot* newSnap);
bool CG_HasSnapshot(int localClient);
// The frame fraction between the current and next snapshots, not below 0.
void CG_UpdateLerpFraction(ClientGameGlobals* cgs);
