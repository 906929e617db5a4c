#pragma once
// Script agents: AI characters that game scripts create on the server without a client. Each is a
// game entity with a player state of its own; slot i always uses entity number i + 18. Server
// thread only.

#include <cstdint>

#include "ai/ai_enthandle.h"
#include "bgame/bg_agent_state.h"
#include "bgame/bg_pmove.h"

struct GameEntity;
struct AgentRecord;

constexpr int AGENT_MAX_AGENTS = 24;
constexpr int AGENT_FIRST_ENTITY = 18;
constexpr uint16_t AGENT_ENTITY_NONE = 2047;
constexpr int AGENT_NAME_SIZE = 8;  // "agent23" and its terminating zero
constexpr int AGENT_SWAY_VALUES = 22;

// Agent client flags (the game record's flag word).
constexpr uint32_t AGENT_FLAG_IN_PLAY = 0x1;
constexpr uint32_t AGENT_FLAG_DIED = 0x2;
constexpr uint32_t AGENT_FLAG_SCRIPT_BUTTONS = 0x4;  // crouch, prone and 0x8 come from the last command
constexpr uint32_t AGENT_FLAG_USE_BUTTONS = 0x8;

constexpr uint32_t AGENT_CLIP_MASK_PLAYER_LIKE = 0x2814011;
constexpr uint32_t AGENT_CONTENTS_PLAYER_LIKE = 0x2000000;
constexpr uint32_t AGENT_CLIP_MASK_ANIMATED = 0x2820011;
constexpr uint32_t AGENT_CONTENTS_ANIMATED = 0x4000;
constexpr int AGENT_DEFAULT_VIEW_HEIGHT = 60;

// Player-state status bit from which the entity-state conversion gives the entity type Agent.
constexpr uint32_t AGENT_PS_STATUS_AGENT = 0x1000000;

// The agent state's fields as the snapshots carry them.
inline int32_t& AgentState_Team(AgentState* s) { return *reinterpret_cast<int32_t*>(&s->asMember47); }
inline int32_t& AgentState_NameIndex(AgentState* s) { return s->asMember58; }

struct AgentSlot {
  uint16_t entityNum;  // slot + 18 in use, 2047 free
  GameEntity* ent;
  UserCmd cmd;  // the latest command; a player-like brain reads it as its previous one
  // Non-zero while the agent movement state holds the brain area: the animated agent kind.
  uint32_t animated;
  int32_t spawnCount;  // kept across respawns; the player state has no field for it
};

struct AgentBox {
  float centre[3];
  float halfExtents[3];
};

// What an agent's client holds beyond the game's agent record (player state, agent state, flag
// and button words), indexed like the slots.
struct AgentClient {
  UserCmd cmd;  // current command
  UserCmd oldCmd;
  float sway[AGENT_SWAY_VALUES];
  float damageFlash;  // fraction 0..1
  float aimPitch;
  float aimYaw;
  // Damage feedback since the last time it was shown.
  float kickPitch;
  float kickYaw;
  int32_t damageTime;
  int32_t damageTaken;
  int32_t damageAbsorbed;
  float damageDir[3];
  uint8_t damageFromWorld;
  int32_t maxHealth;  // "agenthealth"
  int32_t lastCmdTime;
  char name[AGENT_NAME_SIZE];
  int32_t values[2];
  uint32_t oldButtons;
  uint32_t newButtons;
  EntHandle handle;
  uint32_t heldUse;  // a held use button counts once until released
  uint16_t usable[2] = {AGENT_ENTITY_NONE, AGENT_ENTITY_NONE};  // entities the agent may use
};

// Pool and lifecycle.
void SV_AgentInit();
// The agent limit of the current map: the match rules' setting for the game type, at most 24.
int SV_AgentGetMaxAgents();
// Stores the limit into the active match rules and returns it.
int SV_AgentSetMaxAgents();
// Null when every usable slot is taken.
GameEntity* SV_AgentSentientInit();
// (Re)spawns an agent. animClass and box may be null; ownerNum is an entity number or 2047.
void SV_AgentSpawn(GameEntity* ent, const float* origin, const float* angles, const char* animClass,
                   const AgentBox* box, int ownerNum, bool copyOwnerLook, bool scriptButtons);
void SV_AgentMakePlayerLike(GameEntity* ent);
void SV_AgentMakeAnimated(GameEntity* ent);
void SV_AgentKilled(int slot);
// Releases what the agent holds; the slot stays with the entity.
void SV_AgentFree(GameEntity* ent);
void SV_AgentsResetAll();
void SV_AgentsShutdownAll();
void SV_AgentClearRecords();
// A restored agent's animation info, as its entity's animation word names it: the tree of its
// animation class, else of the player animations. False for a class this host lacks.
bool SV_AgentRestoreAnimInfo(GameEntity* ent);

// The agent frame's, which a spawn runs once.
void SV_AgentEndFrame(GameEntity* ent);
void SV_AgentClientThink(GameEntity* ent, UserCmd* cmd);
// The agent movement's: pushes what the agent's box would hit along its velocity.
void Agent_PushObstacles(GameEntity* ent, const float* velocity, const Bounds* bounds);

// Predicates and accessors.
bool SV_IsActiveAgentNum(int n);  // a player-like agent
bool SV_IsAnimatedAgent(const GameEntity* ent);
bool SV_AgentIsAnimatedNum(int n);
AgentRecord* SV_AgentRecordByIndex(int i);
AgentRecord* SV_AgentRecordForEntity(const GameEntity* ent);
bool SV_AgentHasScriptButtons(const GameEntity* ent);
struct PathNode;
// Whether an animated agent may take the traverse from one node to the other: always.
bool SV_AnimatedAgentAllowsPass(const PathNode* from, const PathNode* to, const GameEntity* agent);
// The pool's own records: null outside 0..23 or for an entity that is no agent.
AgentSlot* SV_AgentSlotByIndex(int i);
AgentClient* SV_AgentClientByIndex(int i);
AgentClient* SV_AgentClientForEntity(const GameEntity* ent);
// The slot of an agent entity, -1 for anything else.
int SV_AgentSlotForEntity(const GameEntity* ent);
// A player-like agent that the pool runs.
bool Agent_IsActive(const GameEntity* ent);
// The agent's name as an index among the localized agent names, 0 for none.
int Agent_GetNameIndex(const AgentState* agent);
// The "agent%i" name, null for an entity that is no agent.
const char* SV_AgentGetName(const GameEntity* ent);

// Setters used by the game logic.
void SV_AgentSetViewAngles(GameEntity* ent, const float* angles);
void SV_AgentSetOrigin(GameEntity* ent, const float* origin, bool teleport);
int SV_AgentRememberEntity(GameEntity* ent, int n);
void SV_AgentForgetEntity(GameEntity* ent, int n);
bool SV_AgentRemembersEntity(const GameEntity* ent, int n);
void SV_AgentSetBrainFlag(GameEntity* ent, bool on);
void SV_AgentSetWarning(GameEntity* ent, bool on, bool second);
void SV_AgentNoteShot(GameEntity* ent, const float* muzzle, const float* values);
void SV_AgentRestoreDestructible(GameEntity* ent);

// The physics step of an animated agent. move is the agent movement's move record, its player
// state pointer first. Returns 1 when the agent was stuck and the delta was applied directly.
enum AgentPhysicsMode : int { AGENT_PHYSICS_NOCLIP = 0, AGENT_PHYSICS_NO_GRAVITY = 1, AGENT_PHYSICS_GRAVITY = 2 };
struct AgentMove {
  PlayerMoveState pm;  // its player-state pointer comes first
  PlayerMoveLocals pml;
  uint8_t contact[2];     // either set: probe for a step before moving in the air
  uint8_t hasContactPlane;
  float contactPlane[3];
};
int SV_AgentPhysicsStep(GameEntity* ent, AgentMove* move, const float* delta, int mode, int time, bool pushOthers,
                        int* surfaceOut);
