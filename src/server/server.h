#pragma once
// The server's records: the statics that live as long as the process, the state of the served
// map, one record per client slot and the challenge table. Written by the server thread, and
// by the main thread only while the server thread is held (SV_WaitForServerThread).

#include <cstddef>
#include <cstdint>

#include "bgame/bg_pmove.h"
#include "net/net_adr.h"
#include "net/msg_delta.h"
#include "net/net_chan.h"

struct GameEntity;

constexpr int SV_MAX_CLIENTS = 18;
constexpr int SV_USERINFO_SIZE = 1024;
constexpr int SV_NAME_SIZE = 32;
constexpr int SV_PLAYER_ID_TEXT_SIZE = 17;
constexpr int SV_MAX_CONFIGSTRINGS = 4977;
constexpr int SV_MAX_CONFIGSTRING_CHARS = 1015;
constexpr int SV_LOWERCASE_CONFIGSTRINGS = 1192;  // from here on stored lower-cased

constexpr int SV_PROTOCOL = 58;
constexpr int SV_TICK_MSEC = 50;
constexpr int SV_MAX_CHALLENGES = 1024;
constexpr int SV_MAX_RELIABLE_COMMANDS = 128;
constexpr int SV_RELIABLE_COMMAND_SIZE = 1024;
constexpr int SV_MAX_BINARY_COMMAND = 1024;  // 'Z', 0, the length short and the bytes
constexpr int SV_CMD_QUEUE_SIZE = 8;
constexpr int SV_ACK_RING_SIZE = 32;
constexpr int SV_MAX_FRAME_BACKUP = 16;
constexpr int SV_CLIENT_MESSAGE_SIZE = 2048;
constexpr int SV_OUTGOING_BUFFER_SIZE = 0x20000;
constexpr int SV_FRAGMENT_BUFFER_SIZE = 2048;
constexpr int SV_BAD_TICK_RING_SIZE = 400;
constexpr int SV_GAME_TYPE_SIZE = 64;

// Persistent stats: 31 packets of 1240 bytes, the last one 688.
constexpr int SV_STATS_SIZE = 37888;
constexpr int SV_STAT_PACKET_SIZE = 1240;
constexpr int SV_STAT_PACKET_COUNT = 31;
constexpr uint32_t SV_ALL_STAT_PACKETS = (1u << SV_STAT_PACKET_COUNT) - 1;

constexpr int SV_RATE_LOOPBACK = 99999;
constexpr int SV_RATE_DEFAULT = 25000;
constexpr int SV_RATE_MIN = 1000;
constexpr int SV_RATE_MAX = 90000;
constexpr int SV_PING_UNKNOWN = 999;

enum ServerClientState : int32_t {
  CS_FREE = 0,
  CS_ZOMBIE = 1,
  CS_MIGRATED = 2,
  CS_CONNECTED = 3,
  CS_PRIMED = 4,
  CS_ACTIVE = 5,
};

enum ServerMapRunState : int32_t {
  SS_DEAD = 0,
  SS_LOADING = 1,
  SS_GAME = 2,
};

constexpr uint32_t SV_CLIENT_KIND_HUMAN = 0;
constexpr uint32_t SV_CLIENT_KIND_BOT = 2;

// Pure (content consistency) states.
constexpr uint32_t SV_PURE_UNCHECKED = 0;
constexpr uint32_t SV_PURE_CONSISTENT = 1;
constexpr uint32_t SV_PURE_INCONSISTENT = 2;

struct ServerChallenge {
  NetAdr adr;
  uint32_t challenge;
  int32_t time;
  uint8_t used;
  char playerIdText[SV_PLAYER_ID_TEXT_SIZE];
};

struct ReliableCommand {
  int32_t time;
  uint32_t reliable;
  char text[SV_RELIABLE_COMMAND_SIZE];
};

constexpr int SV_SNAPSHOT_CODER_STATE_SIZE = 72;
// The firstEntity of a frame that holds the initial entity list.
constexpr int32_t SV_INITIAL_SNAPSHOT_ENTITIES = -10000000;
constexpr int32_t SV_NO_SCRIPTABLES = 0x7FFFFFFF;
// snapFlags
constexpr uint32_t SNAPFLAG_RATE_DELAYED = 0x1;
constexpr uint32_t SNAPFLAG_NOT_ACTIVE = 0x2;
constexpr uint32_t SNAPFLAG_SERVERCOUNT = 0x4;
constexpr uint32_t SNAPFLAG_INITIAL = 0x8;
constexpr uint32_t SNAPFLAG_CONST_BASELINES = 0x10;

// One per frame-backup slot of every client: the world as that client is to see it.
struct ClientSnapshotFrame {
  PlayerState ps;
  ClientScoreBlock matchState;  // team scores, scoreboard, connection qualities
  int32_t omnvarIndex;
  int32_t numEntities;
  int32_t numClients;
  int32_t firstEntity;
  int32_t firstClient;
  int32_t sentTime;  // system clock ms, 0 until sent
  int32_t messageNum;
  int32_t ackTime;  // -1 until acknowledged
  int32_t messageSize;
  int32_t serverTime;
  int32_t archiveTime;  // 0 for a live frame
  uint32_t snapFlags;
  int32_t numAgents;
  int32_t firstAgent;
  uint32_t hasScriptables;
  int32_t scriptableIndex;
  uint8_t coderState[SV_SNAPSHOT_CODER_STATE_SIZE];
  uint8_t entitiesSaved;
};

// What the snapshot builder keeps per client between frames; reset at connect.
struct ClientSnapshotBookkeeping {
  uint32_t sentMessages[32];
  uint32_t sentKillcam[32];
  uint8_t killcamSwitch;
  uint8_t lastSpectateKillcam;
  int32_t killcamBaseMessage;  // -1 at connect
  int32_t killcamChosenAt;
  int32_t sendCounter;         // 0 at connect
  uint32_t rateLimited;
  uint32_t inWorldFlag;
};

struct ClientViewReport {
  float values[3];
  uint32_t word;
};

// What the lobby's matchmaking placed the client by; the match data records it. Zero for a
// client that came without a lobby.
struct ServerClientMatchmaking {
  int16_t skillRating;
  uint8_t skillRatingType;
  uint8_t skillBucket;
  uint8_t assignedBucket;
  uint8_t lobbyBucket;
  uint8_t partyBucket;
  uint8_t forcePartySkillIgnore;
  uint8_t teamBalanced;
  uint8_t lobbyHost;
};

struct ServerClient {
  int32_t state;  // ServerClientState
  int32_t deltaMessage;
  uint32_t initialSnapshotAcked;
  uint32_t snapshotAcked;
  uint32_t oversize;
  NetChan netchan;
  ClientViewReport view;
  int32_t priorState;
  uint32_t ackRing[SV_ACK_RING_SIZE];
  uint32_t ackCount;
  ClientSnapshotBookkeeping snapshot;
  const char* pendingDropReason;
  char userinfo[SV_USERINFO_SIZE];
  int32_t reliableSequence;
  int32_t reliableAcknowledge;
  int32_t reliableSent;
  int32_t messageAcknowledge;
  int32_t gamestateMessageNum;
  uint32_t challenge;
  // A bot's AI record lies over the ring and both channel buffers, which bots never use.
  ReliableCommand reliableCommands[SV_MAX_RELIABLE_COMMANDS];
  uint8_t netchanOutgoingBuffer[SV_OUTGOING_BUFFER_SIZE];
  uint8_t netchanFragmentBuffer[SV_FRAGMENT_BUFFER_SIZE];
  int32_t budgetUsed;
  int32_t cmdQueueHead;
  int32_t cmdQueueTail;
  UserCmd lastUsercmd;
  UserCmd cmdQueue[SV_CMD_QUEUE_SIZE];
  int32_t lastClientCommand;
  GameEntity* gentity;
  char name[SV_NAME_SIZE];
  int32_t lastPacketTime;
  int32_t lastConnectTime;
  int32_t nextSnapshotTime;  // -1 stops snapshots
  uint32_t absenceCount;
  int32_t medianPing;
  int32_t ping;
  int32_t lastRoundTrip;
  int32_t snapshotIntervalMultiplier;
  int32_t rate;
  uint32_t pureState;
  uint32_t kickKind;
  char playerIdText[SV_PLAYER_ID_TEXT_SIZE];
  uint16_t scriptId;  // the client's script array
  uint32_t clientKind;
  uint32_t serverId;  // as the client last echoed it
  uint8_t sessionFlag;
  uint8_t stats[SV_STATS_SIZE];
  uint8_t statsChanged[SV_STATS_SIZE / 8];
  uint8_t statsDirty;
  uint32_t statPacketsReceived;
  uint64_t playerId;
  uint8_t platformApproved;  // the platform game server approved the player's ticket
  uint8_t reauthTries;       // ticket requests unanswered since the last approval pass
  uint8_t matchDataFlag;
  int32_t matchDataSendTime;
  ServerClientMatchmaking matchmaking;
  uint32_t assetStreamValue;  // 18 bits, kept by the server's asset streaming
  int32_t roundTrips[SV_MAX_FRAME_BACKUP];
  ClientSnapshotFrame frames[SV_MAX_FRAME_BACKUP];
};

struct ServerStatic {
  int32_t time;
  int32_t localPacketDeadline;
  int32_t snapFlagBits;
  // Flipped at every spawn (a fast restart keeps it): the game state and every reliable command
  // carry it, so that a client tells the commands of its game state from older ones.
  uint8_t spawnToggle;
  int32_t clientCount;
  ServerClient clients[SV_MAX_CLIENTS];
  int32_t frameBackup;
  int32_t frameMask;
  // Snapshot store sizes, set here for the snapshot builder.
  int32_t numSnapshotEntities;
  int32_t numSnapshotEntityBlocks;
  int32_t numSnapshotClients;
  int32_t numSnapshotAgents;
  int32_t numSnapshotScriptables;
  int32_t numSnapshotOmnvars;
  int32_t snapshotHeaderValue;
  // Counters of the snapshot stores and caches: they only grow.
  int32_t nextSnapshotEntities;
  int32_t nextCachedSnapshotEntities;
  int32_t nextCachedSnapshotClients;
  int32_t nextArchivedSnapshotFrames;
  int32_t nextCachedSnapshotFrames;
  int32_t nextSnapshotClients;
  int32_t nextSnapshotAgents;
  uint32_t nextSnapshotScriptables;
  int32_t nextCachedSnapshotScriptables;
  // The snapshot archive: the byte counter of its ring (runs modulo 40 rings), the agent
  // cache counter and the last playable history in ms.
  int32_t nextArchivedSnapshotBuffer;
  int32_t nextCachedSnapshotAgents;
  int32_t maxArchiveTime;
  ServerChallenge challenges[SV_MAX_CHALLENGES];
};

struct ServerMapState {
  int32_t state;  // ServerMapRunState
  int32_t timeResidual;
  int32_t targetTime;
  uint8_t runFlag;
  uint32_t restarting;
  uint32_t restartFrame;
  uint32_t configstrings[SV_MAX_CONFIGSTRINGS];  // script string ids; 0: no store
  uint32_t emptyConfigstring;
  uint8_t badTicks[SV_BAD_TICK_RING_SIZE];
  int32_t badTickCursor;
  int32_t mapChecksum;
  char gameType[SV_GAME_TYPE_SIZE];
  // Game data handed over by the game module.
  GameEntity* gentities;
  int32_t gentitySize;
  int32_t numEntities;
  uint8_t* gameClients;
  int32_t gameClientSize;
  // The skeleton scratch frame.
  uint32_t skelTimeStamp;  // never 0
  uint32_t skelMemPos;
  uint8_t killRequested;
  const char* killReason;
  // Bytes sent to each client since the last packet pass, and their total.
  uint32_t bytesSent[SV_MAX_CLIENTS];
  uint32_t bytesSentTotal;
  // The random value of this map that keys user commands (sent in the game state).
  int32_t checksumFeed;
  // Set once a local client showed an old server id (cleared at every spawn and restart).
  uint8_t localClientSawOldServerId;
  // No host migration starts before this server time.
  int32_t migrationGraceDeadline;
};

extern ServerStatic g_svs;
extern ServerMapState g_sv;

// Low 4 bits count fast restarts, high 4 bits spawns (never 0); kept across shutdowns and
// echoed by the clients in every packet.
extern uint32_t g_svServerId;
