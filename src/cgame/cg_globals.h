#pragma once
// The client game's record of one local client and its per-entity records: the snapshot
// window, the server command position, the client slots' network info and the client entities.

#include <cstddef>
#include <cstdint>

#include "bgame/bg_state.h"
#include "bgame/bg_turret_spin.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_pose.h"
#include "cgame/view/cg_shellshock.h"
#include "client/cl_cgame.h"

constexpr int CG_MAX_ENTITIES = 2048;
constexpr int CG_MAX_CLIENTS = 18;
constexpr int MAX_CHARACTERS = 42;  // clients 0-17, agents 18-41
constexpr int CG_ENTITY_NONE = 2047;
constexpr int CG_NET_NAME_SIZE = 32;
constexpr int CG_CLAN_TAG_SIZE = 5;

// What the client game keeps of a client slot's network record between snapshots.
struct ClientNetInfo {
  uint8_t clientNum;
  char name[CG_NET_NAME_SIZE];
  int32_t rank;
  int32_t prestige;
  uint32_t rankIconWords[2];  // cleared whenever the rank icon is looked up again
  uint32_t patch;
  uint32_t patchBacking;
  uint8_t byte0;
  char clanTag[CG_CLAN_TAG_SIZE];
  uint32_t word0;
  uint8_t byte1;
  int32_t value0;
  const struct Material* rankIcon;
  uint32_t division;
  uint8_t flags;  // bit 0 master prestige
};

// The part of an entity state that interpolation reads: flags, both trajectories and the type
// words up to the linked-entity word.
struct CgEntityLerpSpan {
  int32_t eFlags;
  Trajectory pos;
  Trajectory apos;
  uint32_t typeData[11];
};
static_assert(sizeof(CgEntityLerpSpan) == offsetof(EntityState, linkWord) - offsetof(EntityState, eFlags),
              "the span runs from the entity flags to the linked-entity word");

constexpr uint32_t CG_ENTITY_IN_NEXT_SNAPSHOT = 0x1;  // the entity is in nextSnapshot
constexpr uint32_t CG_ENTITY_RESET_CLEARS = 0xFD2;    // the flags a reset clears
// The previous-state span, client number, type and other-entity number equal the current
// state's, so a promotion has nothing to take: set when they are taken, kept by an advance that
// brings the same values, cleared by whatever else writes the current state.
constexpr uint32_t CG_ENTITY_LERP_TAKEN = 0x80000000;
// Flags the events and shots set for the entity's next update.
constexpr uint32_t CG_ENTITY_FIRED_RIGHT = 0x4;
constexpr uint32_t CG_ENTITY_FIRED_LEFT = 0x8;
constexpr uint32_t CG_ENTITY_GRENADE_AT_REST = 0x40;
constexpr uint32_t CG_ENTITY_BRASS_RIGHT = 0x4000;
constexpr uint32_t CG_ENTITY_BRASS_LEFT = 0x8000;
constexpr uint32_t CG_ENTITY_BRASS_LAST_SHOT = 0x10000;

struct CgTurretSoundState {
  uint8_t lastSpinState;
  uint8_t stepTimed;
  int32_t stepEndTime;  // 0: not started
  uint8_t step;
  uint8_t stopped;
};

// The fields every snapshot pass touches fill the record's first six cache lines: the flags and
// previous values with the span the promotion writes in two, the current state in four. A pass
// over a snapshot's entities moves no other line of the record.
struct alignas(64) ClientEntity {
  uint32_t flags;
  uint8_t prevEType;  // the type when last reset or promoted; 0 holds nothing
  uint8_t prevClientNum;
  int16_t prevOtherEntityNum;  // a helicopter or vehicle under another owner is set up again
  CgEntityLerpSpan prevState;
  EntityState currentState;
  uint8_t interpSlot;
  uint32_t lastEventSequence;
  float lerpOrigin[3];
  float lerpAngles[3];
  float prevLerpOrigin[3];
  float prevLerpAngles[3];
  uint32_t typeWords[8];  // the per-type pointer and state words a type reset clears
  uint8_t effectState;    // 254 once an effect entity is reset
  int32_t moverTimer;
  float lastLinkedPos[3];
  uint32_t eventParm;     // the parameter of the event being handled
  uint8_t secondBarrel;   // the last shot came from the second barrel
  int32_t throwValue;     // the grenade throw's parameter
  // The entity passes' own fields.
  ClientEntity* nextDeferred;  // the deferred-children list threads through the entities
  EntityPose pose;
  int32_t physicsBody;  // 0 none, -1 creation failed
  int32_t ragdollHandles[2];  // normal play, killcam
  uint8_t ragdollStarted;
  int32_t flickerStart;  // system milliseconds
  uint32_t flickerState;  // CG_FLICKER_* bits
  uint8_t throttleCountdown;
  uint8_t boltBone;  // an effect's bone on a player parent, 254 none
  // Turrets.
  float turretAngles[3];
  float turretDelta[2];
  float barrelSpin;
  uint8_t turretLinked;
  uint8_t turretInUse;
  uint8_t turretSecondUse;
  uint8_t turretBones[6];
  uint8_t tracerShotCount;
  // A carried object (a turret being placed) and the entity carrying it; nothing sets them yet.
  uint32_t carriedObject;
  uint16_t carrierEntity;
  // The spin of a turret's weapon: its state and record from the snapshot (nothing decodes
  // them yet), and the sound steps that follow it.
  uint8_t turretSpinState;  // 1 spinning up, 0 down
  TurretSpinRecord turretSpin;
  CgTurretSoundState turretSound;
  // Players and agents: the bone controllers the skeleton step reads.
  uint8_t controllerKind;
  uint8_t controllerBones[4];  // back_low, back_mid, back_up, pelvis
  uint8_t groundSurface;
  BoneControllerRecord animScript;
  // The model the instance was built with, and its tree (owned here, freed with the model).
  const struct XModel* shownModel;
  uint8_t shownType;
  struct XAnimTree* tree;
  int32_t fofBoxStartTime;  // when its friend-or-foe box started to fade in
  uint8_t fofDesignation;   // bit 0: designated
};
static_assert(offsetof(ClientEntity, currentState) == 128 && sizeof(CgEntityLerpSpan) + offsetof(ClientEntity, prevState) == 128,
              "the snapshot passes' fields end at the second cache line, the current state at the sixth");

// A character's strength, blended from one value to another over a duration from a start.
struct CgStrengthBlend {
  int32_t startTime;
  int32_t duration;
  float from;
  float to;
};

struct ClientGameGlobals {
  PlayerState localPredictedState;
  int localClientNum;
  int clientNum;
  ClientGameSnapshot* currentSnapshot;
  ClientGameSnapshot* nextSnapshot;
  ClientGameSnapshot snapshots[2];
  int32_t latestSnapshotNum;
  int32_t latestSnapshotArrival;
  int32_t requestedSnapshotNum;
  int32_t serverCommandSequence;
  int32_t lastServerCommandRun;
  int32_t time;
  int32_t previousTime;
  int32_t animResetTime;  // the copy of time that player animation resets read
  int32_t snapshotStartTime;  // the server time of the first snapshot after a start or restart
  float snapshotLerpFraction;
  int32_t levelRestartPending;
  int32_t newSnapshotThisFrame;
  uint8_t firstSnapshotPending;
  uint8_t localPlayerEntityReset;
  uint8_t localPlayerTeleported;
  uint64_t appearanceChanged;  // one bit per character whose body model changed
  ClientNetInfo netInfo[CG_MAX_CLIENTS];
  CgStrengthBlend strengthBlends[MAX_CHARACTERS];
  CgShellShockState shellShock;
  // The times a weapon action waits for (CG_ActionAllowed); 0 until something records them.
  int32_t actionStartTime;
  int32_t actionEarliestTime;
  // The entity numbers of the snapshot last advanced to, in its order: the next advance and the
  // promotion read them here rather than one line of each 256-byte entity record. A snapshot
  // buffer is not written while it is the next or the current one.
  const ClientGameSnapshot* numberedSnapshot;
  int32_t numberedCount;
  uint16_t entityNumbers[CG_MAX_SNAPSHOT_ENTITIES];
  // The server hid the view weapon (its command '7' with a non-zero argument).
  uint8_t serverHidesViewWeapon;
};

extern ClientGameGlobals cgameGlob[CG_MAX_LOCAL_CLIENTS];
extern ClientEntity g_cgEntities[CG_MAX_LOCAL_CLIENTS][CG_MAX_ENTITIES];

// Null for a local client number out of range. Inline: the snapshot passes look up every
// entity of every snapshot.
inline ClientGameGlobals* CG_GetLocalClientGlobals(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &cgameGlob[localClient] : nullptr;
}
inline ClientEntity* CG_GetClientEntity(int localClient, int entityNum) {
  if (localClient < 0 || localClient >= CG_MAX_LOCAL_CLIENTS || entityNum < 0 || entityNum >= CG_MAX_ENTITIES) {
    return nullptr;
  }
  return &g_cgEntities[localClient][entityNum];
}
