#pragma once
// The game's fixed records that the server and the rest of the game read: entities, clients,
// agents, the level, and the entity handler table. Fields are in the order the game logic
// relies on; blocks that other modules own are kept at their sizes so that the records have their
// final layout.

#include <cstddef>
#include <cstdint>

#include "ai/ai_agent.h"
#include "ai/ai_enthandle.h"
#include "bgame/bg_objective.h"
#include "bgame/bg_pmove.h"
#include "bgame/bg_state.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "collision/cm_trace.h"
#include "game/g_client_state.h"

constexpr int MAX_GENTITIES = 2048;
constexpr uint16_t ENTITYNUM_WORLD = 2046;
constexpr uint16_t ENTITYNUM_NONE = 2047;
constexpr int MAX_GAME_CLIENTS = 18;  // entity numbers 0 to 17
constexpr int FIRST_AGENT_ENTITY = MAX_GAME_CLIENTS;
constexpr int MAX_GAME_AGENTS = 24;  // entity numbers 18 to 41
constexpr int FIRST_REUSED_ENTITY = 116;  // numbers below are reserved
constexpr int MAX_OBJECTIVES = 36;
constexpr int MAX_PENDING_TRIGGERS = 256;
constexpr int MAX_SCRIPT_ENTITY_HANDLES = 64;
constexpr int POSITION_HISTORY_SIZE = 8;
constexpr int WEAPON_SWAY_VALUES = 22;
constexpr int GAME_CLIENT_NAME_SIZE = 32;
constexpr int ENTITY_HANDLER_COUNT = 25;
constexpr int MAX_SPAWN_VARS = 64;
constexpr int MAX_SPAWN_VARS_CHARS = 2048;

constexpr uint32_t MOD_NUM = MOD_COUNT;

struct PositionHistoryEntry {
  float origin[3];
  float yaw;
};
struct PositionHistory {
  PositionHistoryEntry entries[POSITION_HISTORY_SIZE];
};
static_assert(sizeof(PositionHistory) == 128);

struct PendingTrigger {
  uint16_t triggerNum;
  uint16_t activatorNum;
  uint32_t triggerUseCount;
  uint32_t activatorUseCount;
};
static_assert(sizeof(PendingTrigger) == 12);

struct SpawnKeyValues {
  uint8_t valid;
  int32_t count;
  uint32_t keys[MAX_SPAWN_VARS];
  const char* values[MAX_SPAWN_VARS];
  int32_t usedChars;
  char buffer[MAX_SPAWN_VARS_CHARS];
};

struct GameEntity;
struct GameClient;
struct AgentRecord;
struct Sentient;
struct Vehicle;
// An entity's link to a tag of another, 128 bytes of the script memory tree. The server's
// traces read only its head.
struct TagLink {
  GameEntity* parent;
  GameEntity* nextSibling;
  uint32_t tag;  // script string, 0 without tag
  uint8_t blend;
  // The parent's bone of the tag, -1 without tag; for a player or agent parent the tag's
  // network constant index.
  int32_t index;
  float axis[3][3];  // the child relative to the parent tag
  float origin[3];
  uint8_t reserved[48];
};
static_assert(sizeof(TagLink) == 128);
struct OmnvarRecord;
struct BotData;

// References kept in records hold the entity number + 1, 0 for none.
using EntityRef = uint16_t;

struct TurretInfo;

// What players meet of an entity they may use: its cursor hint, who may use it, and whether
// somebody uses it now.
struct EntityUseInfo {
  uint8_t hintType;    // low 7 bits the hint, bit 7: the text is for the hint owner only
  uint8_t hintString;  // hint-string configstring index
  uint8_t secondaryHintString;  // a second hint-string index, 0 none
  uint16_t allowedUser;  // entity number, 2047 anybody
  uint32_t hintValues[2];
  EntityRef hintOwner;
  uint8_t mustFace;   // the player must look at it
  uint8_t itemFlags;  // 0x1 hint flag, 0x2 a planted shield's item
  uint32_t itemClientMask;  // with item flag 0x2: a set bit keeps that client from using it
  uint8_t activeUse;  // 1 in use (a turret held), 2 about to be let go
};

// The stages of a script mover's position or angle move: accelerate to A, cruise to B at the
// peak speed, decelerate to C (seconds, units or degrees per second).
struct ScriptMoverMoveInfo {
  float decelTime;
  float linearTime;
  float speed;
  float pointA[3];
  float pointB[3];
  float pointC[3];
};
static_assert(sizeof(ScriptMoverMoveInfo) == 48);

// The ammunition a weapon item carries for one mode of its weapon.
struct WeaponItemAmmo {
  int32_t stock;
  int32_t clip;   // first hand; -1 none
  int32_t clip2;  // second hand of a dual-wielded weapon
  WeaponValue weapon;
  uint32_t flags;  // bit 0 dual-wielded
};
static_assert(sizeof(WeaponItemAmmo) == 20);

struct GameEntity {
  EntityState s;
  uint8_t linked;
  uint8_t linkByte;
  // Bit 0 not sent to clients (and not solid when linked), bit 1 sent as a player, bit 2 linked
  // as a 64-unit square and traced by hit boxes, bit 4 linked by its model radius and traced by
  // collision parts.
  uint8_t svFlags;
  uint8_t inUse;
  Bounds box;  // centre offset and half extents
  uint32_t contents;
  Bounds absBounds;  // written by SV_LinkEntity
  float currentOrigin[3];
  float currentAngles[3];
  EntHandle owner;
  EntHandle protector;  // damage is ignored while the protector is in god mode
  int32_t lastEventTime;
  GameClient* client;
  AgentRecord* agent;
  Sentient* sentient;
  Vehicle* vehicle;
  uint8_t isWeaponItem;
  uint8_t takeDamage;
  uint8_t handlerId;  // row of the entity handler table
  uint8_t freeAfterEvent;
  uint32_t classname;  // script strings
  uint32_t targetname;
  uint32_t flags;
  int32_t eventTime;
  uint32_t clipmask;
  int32_t lastRunFrame;
  EntityRef entityRef;
  int32_t nextThink;
  int32_t health;
  int32_t maxHealth;
  TagLink* tagLink;
  GameEntity* firstChild;
  uint32_t useCount;
  int32_t birthTime;
  uint16_t modelIndex;
  uint16_t modelNameIndex;
  uint8_t shapeKind;  // 0 capsule box, 3 trigger volume (modelIndex the volume), 4 brush model
  uint32_t spawnFlags;
  uint16_t groundEntityNum;
  int32_t team;
  WeaponValue weapon;
  uint8_t weaponAlt;
  uint8_t surfaceType;
  uint32_t stuckTo;
  uint32_t physObjectId;
  uint8_t pickupArmed;
  WeaponItemAmmo item[2];  // the main and the alternate mode
  GameEntity* nextFree;
  float slideVelocity[3];  // while game flag 0x20000 (slide mode) is set
  // Script movers: the running position and angle moves. The position move's storage is the
  // slide box while slide mode is on; a position move ends slide mode.
  union {
    ScriptMoverMoveInfo posMove;
    Bounds slideBox;
  };
  ScriptMoverMoveInfo angleMove;
  uint8_t noKinematicBody;  // a script mover keeps no body in the server physics world
  uint32_t codeClassname;  // script strings: the spawner's class, the target and link names
  uint32_t target;
  uint32_t scriptLinkname;
  int32_t dmg;
  // Attached models: indices with no gaps, the tags of the first 16, one ignore-collision bit
  // per slot.
  uint16_t attachModelNames[20];
  uint32_t attachTagNames[16];
  uint32_t attachIgnoreCollision;
  // Triggers: the damage a damage trigger gathers before it fires, the least hit it takes,
  // and the next time a hurt trigger hurts.
  int32_t triggerAccumulate;
  int32_t triggerThreshold;
  int32_t nextHurtTime;
  EntityUseInfo use;
  TurretInfo* turret;  // the turret record of a turret entity
  EntHandle turretUser;
};
static_assert(offsetof(GameEntity, s) == 0, "the networked state heads every entity");

// The handlers of one kind of entity; an empty slot means nothing to do (but a due think).
struct EntityCallbackSet {
  void (*think)(GameEntity* ent);
  void (*reached)(GameEntity* ent);
  void (*blocked)(GameEntity* ent, GameEntity* other);
  void (*touch)(GameEntity* ent, GameEntity* other, int touched);
  void (*use)(GameEntity* ent, GameEntity* other, GameEntity* activator);
  void (*pain)(GameEntity* ent, GameEntity* attacker, int damage, const float* point);
  void (*die)(GameEntity* ent, GameEntity* inflictor, GameEntity* attacker, int damage, uint32_t meansOfDeath,
              WeaponValue weapon, bool alt, const float* dir, uint32_t hitLoc, int timeOffset);
  void (*controller)(const GameEntity* ent, int* partBits);
  uint32_t impactMeansOfDeath;
  uint32_t splashMeansOfDeath;
};

// Rows by handler id; the handlers are filled in by the code of their entity kinds.
extern const EntityCallbackSet g_entityHandlers[ENTITY_HANDLER_COUNT];

constexpr int GAME_CLIENT_SIZE = 20448;
constexpr int G_USE_BLOCK_WORDS = MAX_GENTITIES / 32;
constexpr int GAME_VISION_CHANNEL_COUNT = 6;
constexpr int GAME_VISION_NAME_SIZE = 64;
constexpr int AGENT_RECORD_SIZE = 19208;

struct GameClient {
  PlayerState ps;
  int32_t sessionstate;  // 0 playing, 1 dead, 2 spectator, 3 intermission
  int8_t forcespectatorclient;
  int32_t spectatekillcam;
  int16_t killcamentity;
  int16_t killcamentitylookat;
  int32_t archivetime;
  uint16_t pers;  // script object kept across the connection
  int32_t connected;  // 0 free, 1 connecting, 2 connected
  UserCmd cmd;
  UserCmd oldCmd;
  uint32_t localClient;
  char name[GAME_CLIENT_NAME_SIZE];
  int32_t maxhealth;
  float moveSpeedScale;
  int32_t playerStateValue;
  uint32_t spectatePermissions;
  ClientState cs;
  uint16_t scoreboard[8];
  int32_t psoffsettime;
  uint32_t hasradar;
  uint32_t isradarblocked;
  uint32_t radarstrength;
  uint32_t radarshowenemydirection;
  uint32_t radarmode;
  uint32_t enemyradarmode;
  uint32_t displayValues[10];
  OmnvarRecord* omnvars;
  int32_t gameExtraInfo;  // the game type's own value for the client
  uint8_t sessionStateByte;  // a byte copy of the session state as scripts set it
  uint32_t clientFlags;
  int8_t follow[3];  // followed, pending target, last followed (-1 none)
  int32_t followStartTime;
  int32_t followDirection;
  int32_t lastCmdLevelTime;
  uint32_t buttons;
  uint32_t oldButtons;
  uint32_t buttonsPressed;
  uint32_t latchedButtons;
  float oldOrigin[3];
  float kickedViewAngles[2];
  PositionHistory positionHistory;
  float damageDir[3];
  uint32_t damageNoDir;
  int32_t inactivityTime;
  uint32_t inactivityWarning;
  float damageBlend;
  uint32_t frameWord;
  uint32_t fireButtonLatch;
  int32_t compassTarget;  // 2047 none
  int32_t flagClearTime;
  int32_t damageKickTime;
  float damageKickParts[2];
  float weaponSway[WEAPON_SWAY_VALUES];  // see G_FillFireState
  int32_t lastServerTime;
  uint32_t lastWeapon;
  uint32_t weaponNotifyBits;
  uint32_t moveResult;
  uint32_t statusFlag;
  // Last stand: while in it and the level time is below the protection end, damage is ignored.
  uint32_t inLastStand;
  int32_t lastStandProtectEnd;
  // Damage accounting of the hits applied by the game type's scripts.
  int32_t damageTakenTotal;
  int32_t damageAbsorbedTotal;
  int32_t recentSpawnTime;  // level time until which the player counts as just spawned
  // The damage of this frame that the end of the frame turns into view feedback.
  int32_t damageBlood;
  int32_t damageArmor;
  // Where the nearest tracked client or agent is (see the tracked-entity word), 0 none.
  uint32_t trackedEntityWord;
  // The fields that only other modules use (fire-state details, the view-limit record, the radar
  // display words).
  uint32_t perks[4];  // a copy of the player state's perk words that the perk methods keep
  uint16_t viewModelIndex;
  uint8_t riotShieldPresent[2];  // a shield in the left hand, one on the back
  // The last vision set sent on each of the client's vision channels, and its blend time.
  char visionNames[GAME_VISION_CHANNEL_COUNT][GAME_VISION_NAME_SIZE];
  int32_t visionDurations[GAME_VISION_CHANNEL_COUNT];
  // Values scripts set for code outside the script library, and the client's member slot in
  // the game session.
  uint32_t intValue;
  int32_t windowStartTime;
  uint16_t rank;
  uint8_t prestige;
  uint8_t flagByteB;
  uint8_t sessionMemberIndex;
  uint8_t costume[32];  // the client's costume record (CustomizationCostume)
  uint8_t hudPulseCounter;  // the pulse effect counter of the client's own HUD elements (1 to 15)
  // The damage-direction indicator scripts set, and the float pair the bot grenade logic reads.
  int32_t damageIndicatorAmount;
  float damageIndicatorDir[3];
  float grenadePair[2];
  // Two values scripts keep for the code that reads them.
  int32_t scriptValueC;
  float scriptValueD;
  // One bit per entity number: the entities scripts keep this player from using.
  uint32_t useBlockMask[G_USE_BLOCK_WORDS];
  uint8_t otherParts[184];
};
static_assert(sizeof(GameClient) == GAME_CLIENT_SIZE, "GameClient is 20448 bytes");
static_assert(offsetof(GameClient, sessionstate) == sizeof(PlayerState));

// An agent's player state, networked state and the AI's own data.
constexpr size_t AGENT_RECORD_AI_OFFSET = sizeof(PlayerState) + sizeof(AgentState) + 4 + 6 * sizeof(uint32_t) + 1;
struct AgentRecord {
  PlayerState ps;
  AgentState state;  // its first member is the agent's entity number (2047 for none)
  uint16_t viewModelIndex;
  uint8_t riotShieldPresent[2];  // as a client's
  // What the player methods keep of an agent where a player has client fields: the perk copy,
  // the buttons the agent's brain holds and its flag word (0x4, 0x8 set by scripts).
  uint32_t perks[4];
  uint32_t buttons;
  uint32_t flags;
  uint8_t flagByteB;  // as a client's
  uint8_t ai[AGENT_RECORD_SIZE - AGENT_RECORD_AI_OFFSET];
};
static_assert(offsetof(AgentRecord, ai) == AGENT_RECORD_AI_OFFSET);
static_assert(sizeof(AgentRecord) == AGENT_RECORD_SIZE, "an agent record is 19208 bytes");

struct GameLevel {
  GameClient* clients;
  OmnvarRecord* clientOmnvars;
  OmnvarRecord* globalOmnvars;
  GameEntity* gentities;
  int32_t num_entities;  // highest entity number in use + 1
  GameEntity* firstFreeEnt;
  GameEntity* lastFreeEnt;
  BotData* bots;
  AgentRecord* agents;
  uint32_t initializing;
  uint32_t clientIsSpawning;
  ObjectiveSlot objectives[MAX_OBJECTIVES];
  int32_t maxclients;
  int32_t maxagents;
  int32_t framenum;
  int32_t time;
  int32_t previousTime;
  int32_t frameTime;
  int32_t startTime;
  int32_t levelValues[2];  // configstrings 4 and 5
  uint8_t teamHasRadar[4];
  uint8_t teamRadarBlocked[4];
  int32_t teamRadarStrength[4];
  // The manual team-change mode: a connected client's new name waits as its given name until
  // scripts apply the pending names.
  uint32_t keepStoredNames;
  int32_t numConnectedClients;
  uint8_t sortedClients[MAX_GAME_CLIENTS];
  SpawnKeyValues spawnVar;
  uint32_t savePersist;  // keep the script objects the game variable reaches at shutdown
  uint32_t entityHandles[MAX_SCRIPT_ENTITY_HANDLES];
  float atmosphereLimits[2];
  uint32_t cloneCounters[2];
  PendingTrigger pendingTriggers[MAX_PENDING_TRIGGERS];
  PendingTrigger currentTriggers[MAX_PENDING_TRIGGERS];
  int32_t pendingTriggerCount;
  int32_t currentTriggerCount;
  int32_t currentEntityThink;  // -1 outside the entity frames
  void* logFile;
  void* memoryReservation;
  uint32_t reservedEntityNum;
  uint32_t levelString;
  int32_t count;
  float locationSelector[6];
  int32_t corpseCursor;  // next entity of the corpse ring: 42 + cursor
  float northSin;  // the map's north direction
  float northCos;
  Sentient* sentients;  // the AI's pool
  uint32_t freeForAll;  // every team is every team's enemy (the game-type mode flag)
  int32_t teamScores[4];  // by team number: 1 axis, 2 allies
  uint32_t exitPending;  // 0 none, 1 restart, 3 exit; a level start clears it
  int32_t exitArg;
  int32_t radiusDamageParam;  // set by scripts; read during their radius damage (0 none)
};
