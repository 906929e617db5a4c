/*
 * Lays out the shared global state that the client code reads and writes directly, and fixes the
 * sizes of its rings and buffers. The records have different lifetimes: clearing the snapshot
 * state also wipes the baselines and the server clock, the shutdown for all clients wipes the
 * runtime record, and neither touches the local client's status. The per-frame code steers by that
 * status: its connection state decides whether the client game starts and whether commands go out,
 * and the one-byte flags carry requests from one step to a later one. Several records are cleared
 * with memset, so their members must stay plain data.
 */
#pragma once
// The client's records: the one local client, its connection, its game state and its
// snapshot rings, and the runtime record that outlives connections.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "bgame/bg_agent_state.h"
#include "bgame/bg_client_state.h"
#include "bgame/bg_state.h"
#include "net/msg_delta.h"
#include "net/net_adr.h"
#include "net/net_chan.h"
#include "net/omnvar.h"
#include "render/backend/r_device.h"

constexpr int CL_MAX_LOCAL_CLIENTS = 1;

// ClientConnectionState.
constexpr int CA_CINEMATIC = 1;
constexpr int CA_LOGO = 2;
constexpr int CA_CONNECTING = 3;
constexpr int CA_CHALLENGING = 4;
// The numeric order of the states is a rule, because the code compares ranges. From here to
// CA_PRIMED a frame stores and sends user commands, and from here upward the client counts as
// connected. A new state must be placed where all these comparisons still hold.
constexpr int CA_CONNECTED = 5;
constexpr int CA_SENDINGSTATS = 6;
constexpr int CA_SYNCING = 7;
constexpr int CA_LOADING = 8;
constexpr int CA_PRIMED = 9;
constexpr int CA_ACTIVE = 10;

// Settings read by the connection code.
constexpr uint32_t CL_DVAR_TIMEOUT = 0xEEC1F288;
constexpr uint32_t CL_DVAR_CONNECT_TIMEOUT = 0x5DA8DB7E;
constexpr uint32_t CL_DVAR_CONNECT_TRIES = 0x6488C403;
constexpr uint32_t CL_DVAR_ACTIVE_MIRROR = 0xCEBFFF62;
constexpr uint32_t CL_DVAR_PAUSE = 0x58E43615;
constexpr uint32_t CL_DVAR_PAUSE_ACK = 0xB37EEDEF;
constexpr uint32_t CL_DVAR_MAX_CLIENTS = 0x1EB0FF97;

constexpr int CL_RESEND_NOW = -99999;
constexpr int CL_FRAME_MSEC_CAP = 200;
constexpr int CL_TIMEOUT_STRIKES = 5;

constexpr int CL_MAX_RELIABLE_COMMANDS = 128;
// Masking equals a remainder only while the count is a power of two: 130 & 127 is 2, the same as
// 130 % 128.
constexpr int CL_RELIABLE_MASK = CL_MAX_RELIABLE_COMMANDS - 1;
constexpr int CL_COMMAND_SIZE = 1024;
constexpr int CL_BINARY_COMMAND_MAX = 1020;  // the command slot less its 4-byte head
constexpr int CL_STAT_BLOCK_COUNT = 31;
constexpr int CL_STAT_BLOCK_SIZE = 1240;
constexpr int CL_SERVER_MESSAGE_SIZE = 256;
constexpr int CL_SERVER_NAME_SIZE = 256;

// The network protocol value sent in the user info.
constexpr int CL_NET_PROTOCOL = 1;

// Game state.
constexpr int CL_MAX_CONFIGSTRINGS = 4977;
constexpr int CL_MAX_GAMESTATE_CHARS = 0x20000;
constexpr int CL_CONFIGSTRING_SYSTEMINFO = 1;
constexpr int CL_CONFIGSTRING_SERVERID = 3;
constexpr int CL_CONFIGSTRING_VECTOR = 8;
constexpr int CL_CONFIGSTRING_MODELS = 1240;
// With the first index 1240 this block covers configstrings 1240 to 2263.
constexpr int CL_CONFIGSTRING_MODEL_COUNT = 1024;
constexpr int CL_CONFIGSTRING_EFFECTS = 2904;
constexpr int CL_CONFIGSTRING_EFFECT_COUNT = 512;

// Snapshot rings.
constexpr int CL_PACKET_BACKUP = 16;
constexpr int CL_PACKET_MASK = CL_PACKET_BACKUP - 1;
constexpr int CL_MAX_PARSE_ENTITIES = 16384;
// Neither 288 nor the 384 below is a power of two, so a running number cannot be wrapped into
// these rings with a mask as it can for the 16 snapshots.
constexpr int CL_MAX_PARSE_CLIENTS = 288;
constexpr int CL_MAX_PARSE_AGENTS = 384;
constexpr int CL_MAX_PARSE_OMNVARS = 16;
constexpr int CL_SIDE_BLOCK_RING = 16;
constexpr int CL_SIDE_BLOCK_WORDS = 250;
constexpr int CL_MAX_BASELINE_ENTITIES = 1024;
constexpr int CL_MAX_ZERO_ORIGIN = 100;
constexpr int CL_PREDICTION_HISTORY = 256;
constexpr int CL_NO_PING = 999;
constexpr int CL_ENTITY_LIST_END = 99999;
constexpr int CL_MATCH_LIST_MAX = 54;
constexpr int CL_MATCH_DATA_SIZE = 1744;
constexpr int CL_MATCH_DATA_NAME_SIZE = 64;

constexpr int CL_COMPRESSED_BUFFER_SIZE = 16384;
constexpr int CL_DECODED_BUFFER_SIZE = 0x20000;

// Per-frame skeleton memory.
constexpr int CL_SKELETON_AREA_SIZE = 512 * 1024;
// CL_SkeletonFrameBegin switches halves by the parity of the frame stamp, so the matrices of the
// previous frame stay intact while the new ones are built.
constexpr int CL_SKELETON_HALF_SIZE = CL_SKELETON_AREA_SIZE / 2;
// 16 bytes short of the half's 0x40000. Requests are rounded up to 16 bytes (100 becomes 112), and
// CL_AllocSkeletonMemory returns null once the running total would pass this limit.
constexpr uint32_t CL_SKELETON_HALF_LIMIT = 0x3FFF0;

// Server message operations.
enum ServerOp {
  SVOP_GAMESTATE = 0,
  SVOP_CONFIGSTRINGS = 1,
  SVOP_SERVERCOMMAND = 2,
  SVOP_SERVERCOMMANDS = 3,
  SVOP_MATCHLIST = 4,
  SVOP_MATCHDATA = 5,
  SVOP_SNAPSHOT = 6,
  SVOP_EOF = 7,
};

// Snapshot flags.
constexpr int CL_SNAPFLAG_BASELINE = 0x8;
constexpr int CL_SNAPFLAG_CONST_BASELINES = 0x10;
constexpr int CL_SNAPFLAG_ACQUISITION = 0x20;

struct FontHandle;
struct Material;
constexpr int CL_CONSOLE_MATERIAL_COUNT = 3;
constexpr int CL_CONSOLE_FONT_COUNT = 3;
constexpr int CL_CONSOLE_MATERIAL_LOADING = 2;

struct ClientRuntime {
  int32_t realtime;
  int32_t frameMsec;
  float frameSeconds;
  int32_t clientMsec;       // the frame's msec with the 200 ms cap
  int32_t lastFrameTime;    // the frame time the client msec was taken against
  // Set by CL_SyncRendererFrame when it waits for the back end. CL_RunClientFrame waits itself
  // only if this is still 0, then clears it for the next frame.
  uint8_t rendererSynced;
  uint8_t mouseUpdated;
  uint8_t rendererStarted;
  // Not enough to tell that the UI runs, since the UI can go down with its zones while this stays
  // 1. The start code asks LUI_IsRunning as well.
  uint8_t uiStarted;
  uint8_t mediaStarted;
  // 0 only until the first client frame, which sets it and skips the online services' frame work;
  // the shutdown for all clients clears it again.
  uint8_t onlineFramePassed;
  char serverName[CL_SERVER_NAME_SIZE];
  int32_t screenWidth;
  int32_t screenHeight;
  float aspectFactor;  // of the display's pixels; 1 for square pixels
  // 48 pixels above the screen's lower edge: 1032 on a 1080-pixel screen. Set again at each start
  // of the renderer's media.
  int32_t consoleBottom;
  GfxVidConfig vidConfig;  // what the renderer's start returned
  const Material* consoleMaterials[CL_CONSOLE_MATERIAL_COUNT];  // "white", "console", "loading_animation"
  const FontHandle* consoleFonts[CL_CONSOLE_FONT_COUNT];       // regular 18 and 12, bold 24
};

// Client flags.
struct ClientFlags {
  uint8_t localServerRunning;
  uint8_t waitingForServerLoad;
  uint8_t loadZoneRequested;
  // A client in CA_LOADING starts its client game only once this is set. CL_VidRestart clears it.
  uint8_t mapMediaLoaded;
  // CL_VidRestart clears this at its start and tests it at its end, so a 1 there means another
  // restart was requested meanwhile, and the player data is read again.
  uint8_t rendererRestartPending;
  // Wins over a pending resize: CL_ApplyPendingVideoChange then does only the reconfigure, returns
  // 2 instead of 1 and clears both requests.
  uint8_t vidReconfigPending;
  uint8_t vidResizePending;
  uint8_t screenUpdateEnabled;
  uint8_t screenUpdateSuppressed;
  uint8_t localShutdownGuard;
  uint8_t allShutdownGuard;
  uint8_t localServerRestart;
  // Works once: the next CL_KillLocalServer clears it and returns before ending the server, though
  // the party size may already have been copied to the client limit.
  uint8_t killSkip;
  uint8_t tearingDown;  // the teardown's goodbye packets: a failed send is no error
  // The local server of this process reads the local players' stored data directly: the client
  // game's picture of the unlocked items is not retaken. Nothing sets it yet.
  uint8_t localPlayerDataShared;
};

struct LocalClientStatus {
  uint8_t active;
  // Set last in CL_InitLocalClient, after the queued commands have run, and cleared after the
  // disconnect at shutdown. While it is 0 the client's frame does nothing for the connection.
  uint8_t initialised;
  uint8_t archiveOnRestart;
  uint8_t clientGameStarted;
  // At 2 the client's frame ends right after the migration step, so no resend, timeout check or
  // packet follows.
  uint32_t migrationMode;
  int32_t savedMovement[7];
  int32_t migrationStage;
  int32_t migrationProgress;
  // CL_FOCUS_* bits, several of which can be set together. Shutting down the UI clears 16 and 64
  // and leaves the others, such as the console's.
  uint32_t keyFocus;
  int32_t connectionState;
  uint32_t localConnect;
  uint8_t waitingScreen;
};

struct ClientConnection {
  uint32_t qport;
  // Compared with a player's number only from CA_PRIMED upward; before that CL_IsClientNumLocal
  // answers false for every number.
  uint32_t clientNum;
  int32_t lastPacketTime;
  int32_t lastPacketSentTime;
  NetAdr serverAddress;
  int32_t lastResendTime;
  int32_t connectPacketCount;
  int32_t timeoutStrikes;
  char serverMessage[CL_SERVER_MESSAGE_SIZE];
  int32_t challenge;
  int32_t checksumFeed;
  int32_t reliableSequence;
  int32_t reliableAcknowledge;
  char reliableCommands[CL_MAX_RELIABLE_COMMANDS][CL_COMMAND_SIZE];
  int32_t serverMessageSequence;
  int32_t serverCommandSequence;
  char serverCommands[CL_MAX_RELIABLE_COMMANDS][CL_COMMAND_SIZE];
  uint8_t serverCommandFlags[CL_MAX_RELIABLE_COMMANDS];
  uint8_t gameStateBit;
  uint8_t fastRestart;
  NetChan netchan;
  uint8_t netchanUnsent[NET_OOB_BUFFER_SIZE];
  uint8_t netchanFragments[NETCHAN_MAX_MESSAGE];
  uint32_t statsNeededMask;
  int32_t statsSendTimes[CL_STAT_BLOCK_COUNT];
  int32_t serverIsLocal;
};

struct Configstrings {
  int32_t offsets[CL_MAX_CONFIGSTRINGS];
  int32_t dataCount;
  char text[CL_MAX_GAMESTATE_CHARS];
  int32_t serverId;
  char mapName[64];
  char gameType[64];
  float vector[3];
};

struct ClientZeroOriginList {
  int count;
  int numbers[CL_MAX_ZERO_ORIGIN];
};

struct ClientSnapshot {
  PlayerState ps;
  ClientScoreBlock scores;
  int32_t valid;
  uint8_t newEntity;
  ClientZeroOriginList* zeroOrigins;
  int32_t snapFlags;
  int32_t serverTime;
  int32_t messageNum;
  int32_t deltaNum;
  int32_t ping;
  int32_t numEntities;
  int32_t numClients;
  int32_t firstEntity;
  int32_t firstClient;
  int32_t firstOmnvar;
  int32_t numAgents;
  int32_t firstAgent;
  int32_t sideBlockPresent;
  int32_t sideBlockPosition;
  int32_t serverCommandNum;
};

struct ClientPredictionEntry {
  int32_t time;
  float values[6];
  int32_t words[2];
};

struct ClientOutPacket {
  int32_t cmdNumber;
  int32_t serverTime;
  int32_t realtime;
};

struct ClientOmnvarSet {
  OmnvarSlot slots[OMNVAR_MAX_COUNT];
};

struct ClientSideBlock {
  uint16_t words[CL_SIDE_BLOCK_WORDS];
};

// Must be an element of g_clSnap for a full clear: CL_ClearSnapshotState derives the client's
// index from the address to find the matching baselines and game clock.
struct ClientSnapshotState {
  ClientSnapshot snap;
  int32_t oldFrameServerTime;
  int32_t latestArrivalTime;  // the client's time when snap arrived
  uint8_t newSnapshots;
  int32_t parseEntitiesNum;
  int32_t parseClientsNum;
  int32_t parseOmnvarsNum;
  float predictedSent[3];
  float predictedMore[3];
  int32_t predictedWords[2];
  int32_t predictedCommandTime;
  ClientPredictionEntry history[CL_PREDICTION_HISTORY];
  int32_t historyIndex;
  // This count, the mask and the capacities are data, not constants, so a bare memset leaves them
  // 0. CL_ClearSnapshotState fills them in again after its wipe.
  int32_t snapshotCount;
  int32_t snapshotMask;
  int32_t entityCapacity;
  int32_t clientCapacity;
  int32_t omnvarCapacity;
  int32_t sideBlockCapacity;
  ClientOutPacket outPackets[CL_PACKET_BACKUP];
  ClientSnapshot snapshots[CL_PACKET_BACKUP];
  EntityState parseEntities[CL_MAX_PARSE_ENTITIES];
  ClientState parseClients[CL_MAX_PARSE_CLIENTS];
  ClientOmnvarSet parseOmnvars[CL_MAX_PARSE_OMNVARS];
  int32_t agentCapacity;
  int32_t parseAgentsNum;
  AgentState parseAgents[CL_MAX_PARSE_AGENTS];
  int32_t parseSideBlocksNum;
  ClientSideBlock sideBlocks[CL_SIDE_BLOCK_RING];
};

// Baseline snapshot and its entity list.
struct ClientBaselines {
  ClientSnapshot snap;
  int32_t entityCount;
  EntityState entities[CL_MAX_BASELINE_ENTITIES];
  ClientSideBlock sideBlock;
};

struct ClientMatchList {
  int32_t count;
  uint64_t playerIds[CL_MATCH_LIST_MAX];
  uint16_t values[CL_MATCH_LIST_MAX];
};

struct ClientMatchData {
  char ddlName[CL_MATCH_DATA_NAME_SIZE];
  uint8_t data[CL_MATCH_DATA_SIZE];
  uint8_t present;
};

extern ClientRuntime g_clRuntime;
extern ClientFlags g_clFlags;
extern LocalClientStatus g_clLocal[CL_MAX_LOCAL_CLIENTS];
extern ClientConnection g_clConn[CL_MAX_LOCAL_CLIENTS];
extern Configstrings g_clConfigstrings[CL_MAX_LOCAL_CLIENTS];
extern ClientSnapshotState g_clSnap[CL_MAX_LOCAL_CLIENTS];
extern ClientBaselines g_clBaselines[CL_MAX_LOCAL_CLIENTS];
extern ClientMatchList g_clMatchList;
extern ClientMatchData g_clMatchData;

// Start-up, frame and shutdown helpers shared by the client's files.
void CL_ClearSnapshotState(ClientSnapshotState* state);
// Clears through CL_ClearSnapshotState; the connection record, configstrings and key focus keep
// their values.
void CL_ClearState(int localClient);
void CL_ClearConfigstrings(int localClient);
const char* CL_GetConfigstring(int localClient, int index);
// Each call moves lastFrameTime to `now`, so call it once a frame: a second call with the same
// time returns 1. A step of 16 ms gives 16, and one of 350 gives 200, with the other 150 dropped
// rather than carried over.
int CL_ComputeClientMsec(int now);
