// The client game started on the test map, as a client that took a server's game state: the
// engine's own start in this process (a recording graphics device, no window), the game state
// naming the map and the game type, the map's zones (its models and effects among their
// constant strings) and the client game's start (its settings, the level and its media). Each
// input then is a run of snapshots the client took, whatever their entity states, player state
// (with its HUD elements and events) and reliable commands (configstrings of every range, any
// text): each goes through the snapshot window, the entity pass and the scene of the client's
// frame. A drop error is recovered as the engine's frame recovers it, and the client connects
// again with the next input.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_parse.h"
#include "client/cl_screen_update.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/text/info_string.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_chan.h"
#include "net/net_loopback.h"
#include "net/net_const_strings.h"
#include "platform/gpu_device.h"
#include "render/backend/r_init.h"
#include "support/engine_in_process.h"

namespace {

constexpr uint32_t kMapNameHash = 0x86B15458;   // "mapname"
constexpr uint32_t kGameTypeHash = 0x8B8C71AD;  // "g_gametype"
constexpr int kMaxSnapshots = 4;
constexpr int kMaxEntities = 32;
constexpr int kMaxCommands = 4;
constexpr int kMaxPatches = 24;

// The input, read from its start; past its end every read is 0.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint8_t U8() { return at < size ? data[at++] : 0; }
  uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
  uint32_t U32() { return U16() | (static_cast<uint32_t>(U16()) << 16); }
  std::string Text() {
    const int length = U8() % 48;
    std::string out;
    for (int i = 0; i < length; i++) out.push_back(static_cast<char>(U8() | 1));  // no NUL inside
    return out;
  }
};

struct Session {
  bool connected = false;
  int32_t serverTime = 100000;
  int32_t messageNum = 0;
};
Session s_session;

// A word of a record replaced, at a word-aligned place inside it.
template <typename Record>
void Patch(Record* record, Reader* in) {
  const uint32_t words = sizeof(Record) / 4;
  const uint32_t at = in->U16() % words;
  const uint32_t value = in->U32();
  memcpy(reinterpret_cast<uint8_t*>(record) + at * 4, &value, 4);
}

// The game state a server sends on connecting: the map and the game type.
void ParseGameState() {
  std::vector<uint8_t> buffer(1 << 16);
  NetMsg msg;
  MSG_Init(&msg, buffer.data(), static_cast<int>(buffer.size()));
  char info[1024] = "";
  Info_SetValueForKey(info, kMapNameHash, "mp_testmap");
  Info_SetValueForKey(info, kGameTypeHash, "war");
  // The level's models and effects are its constant strings, which its zones bring.
  const std::vector<std::pair<int, std::string>> strings = {{0, info}};
  if (!NetConstStrings_IsLoaded()) NetConstStrings_Load(nullptr);
  MSG_WriteBits(&msg, SVOP_GAMESTATE, 3);
  MSG_WriteLong(&msg, 0);
  MSG_WriteString(&msg, "mp_testmap");
  MSG_WriteLong(&msg, 0);
  MSG_WriteString(&msg, "war");
  MSG_WriteLong(&msg, static_cast<int32_t>(NetConstStrings_GetChecksum()));
  MSG_WriteBits(&msg, SVOP_CONFIGSTRINGS, 3);
  MSG_WriteShort(&msg, static_cast<int>(strings.size()));
  int previous = -1;
  for (const auto& [index, text] : strings) {
    if (index == previous + 1) {
      MSG_WriteBit1(&msg);
    } else {
      MSG_WriteBit0(&msg);
      MSG_WriteBits(&msg, static_cast<uint32_t>(index), 13);
    }
    MSG_WriteLongString(&msg, text.c_str());
    previous = index;
  }
  MSG_WriteBits(&msg, SVOP_EOF, 3);
  MSG_WriteLong(&msg, 0);  // the client number
  MSG_WriteLong(&msg, 0x5EED);
  MSG_WriteBit1(&msg);
  MSG_WriteBits(&msg, SVOP_EOF, 3);
  NetMsg decoded;
  MSG_InitReadOnly(&decoded, buffer.data(), msg.cursize);
  MSG_BeginReading(&decoded);
  uint8_t outer[8] = {};
  NetMsg received;
  MSG_InitReadOnly(&received, outer, sizeof(outer));
  MSG_BeginReading(&received);
  CL_ParseServerOps(0, &decoded, &received);
}

// The client connects to a server that is not there: only the game state and the snapshots of
// the inputs reach it.
void Connect() {
  // What the client sends goes into the loopback ring that no server reads.
  ClientConnection* conn = &g_clConn[0];
  NetAdr nobody{};
  nobody.type = NA_LOOPBACK;
  Netchan_Setup(NET_SourceForLocalClient(0), &conn->netchan, nobody, static_cast<int>(conn->qport), conn->netchanUnsent,
                sizeof(conn->netchanUnsent), conn->netchanFragments, sizeof(conn->netchanFragments));
  conn->serverAddress = nobody;
  g_clLocal[0].connectionState = CA_CONNECTED;
  conn->serverCommandSequence = 0;
  ParseGameState();
  if (g_clLocal[0].connectionState == CA_LOADING) CL_StartClientGame(0);
  if (g_clLocal[0].connectionState != CA_PRIMED) {
    fprintf(stderr, "the client game did not start on the test map (state %d)\n", g_clLocal[0].connectionState);
    abort();
  }
  s_session.connected = true;
}

void Command(const std::string& text) {
  ClientConnection* conn = &g_clConn[0];
  const int n = ++conn->serverCommandSequence;
  snprintf(conn->serverCommands[n & CL_RELIABLE_MASK], CL_COMMAND_SIZE, "%s", text.c_str());
  conn->serverCommandFlags[n & CL_RELIABLE_MASK] = conn->gameStateBit;
}

// One snapshot from the input into the client's rings, then the client's frame at its time.
void Frame(Reader* in, bool empty) {
  ClientSnapshotState* st = &g_clSnap[0];
  const int commands = empty ? 0 : in->U8() % (kMaxCommands + 1);
  for (int c = 0; c < commands; c++) {
    const uint8_t kind = in->U8();
    // Mostly configstrings, of any index; else any text the command table reads.
    if (kind & 1) {
      Command("d " + std::to_string(in->U16() % CL_MAX_CONFIGSTRINGS) + " " + in->Text());
    } else {
      Command(in->Text());
    }
  }
  ClientSnapshot snap{};
  memcpy(static_cast<void*>(&snap.ps), MSG_DefaultPlayerState(), sizeof(snap.ps));
  snap.ps.clientNum = 0;
  snap.valid = 1;
  snap.messageNum = ++s_session.messageNum;
  s_session.serverTime += empty ? 50 : 1 + in->U8();
  snap.serverTime = s_session.serverTime;
  snap.ps.commandTime = snap.serverTime;
  snap.snapFlags = empty ? 0 : in->U8() & 0x7;
  snap.serverCommandNum = g_clConn[0].serverCommandSequence;
  const int patches = empty ? 0 : in->U8() % (kMaxPatches + 1);
  for (int p = 0; p < patches; p++) Patch(&snap.ps, in);
  snap.firstEntity = st->parseEntitiesNum;
  snap.firstClient = st->parseClientsNum;
  const int entities = empty ? 0 : in->U8() % (kMaxEntities + 1);
  uint16_t last = 0;
  for (int e = 0; e < entities; e++) {
    // The client's lists hold ascending numbers below the world's.
    const uint16_t number = static_cast<uint16_t>(last + 1 + in->U8() % 64);
    if (number >= 2046) break;
    last = number;
    EntityState& es = st->parseEntities[st->parseEntitiesNum++ & (CL_MAX_PARSE_ENTITIES - 1)];
    es = {};
    es.number = number;
    es.eType = static_cast<uint8_t>(in->U8() % 32);
    es.otherEntityNum = 2047;
    const int fields = in->U8() % 8;
    for (int f = 0; f < fields; f++) Patch(&es, in);
    es.number = number;
    snap.numEntities++;
  }
  st->snapshots[snap.messageNum & CL_PACKET_MASK] = snap;
  st->snap = snap;
  st->newSnapshots = 1;
  // Active from the first snapshot on, as the client enters play (the menus close).
  if (g_clLocal[0].connectionState != CA_ACTIVE) CL_EnterActiveState(0);
  g_clLocal[0].connectionState = CA_ACTIVE;
  g_clCGameTime[0].serverTime = snap.serverTime - (empty ? 0 : in->U8() % 50);
  g_clRuntime.frameMsec = 16;
  CL_UpdateScreenBody();
}

// The engine starts in a folder of its own, so the corpus folders of the command line (and the
// folder for a crash's input) are named from the folder the target started in.
void NameFoldersFromTheStart(int* argc, char*** argv) {
  static std::vector<std::string> texts;
  static std::vector<char*> args;
  char cwd[4096];
  if (!getcwd(cwd, sizeof(cwd))) return;
  bool prefixGiven = false;
  for (int i = 0; i < *argc; i++) {
    const std::string arg = (*argv)[i];
    if (i > 0 && !arg.empty() && arg[0] != '-' && arg[0] != '/') {
      texts.push_back(std::string(cwd) + "/" + arg);
    } else {
      texts.push_back(arg);
    }
    prefixGiven = prefixGiven || arg.rfind("-artifact_prefix=", 0) == 0;
  }
  if (!prefixGiven) texts.push_back(std::string("-artifact_prefix=") + cwd + "/");
  for (std::string& text : texts) args.push_back(text.data());
  args.push_back(nullptr);
  *argc = static_cast<int>(texts.size());
  *argv = args.data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  NameFoldersFromTheStart(argc, argv);
  R_SetCreateDeviceHookForTest([](int) { return Gpu_CreateDevice(GPU_BACKEND_RECORDING); });
  q7test::StartEngineInProcess("q7fuzzcg", "+unattended");
  // The engine never runs the destructors of its statics (its threads are still running then):
  // the process leaves as the engine's own quit does.
  atexit([] {
    fflush(stdout);
    fflush(stderr);
    _exit(0);
  });
  int frames = 0;
  q7test::RunEngineFramesUntil([&]() { return ++frames > 10; }, 60000);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  try {
    ComErrorJumpPoint jumpPoint;
    if (!s_session.connected) Connect();
    // Each input starts from a snapshot without entities: what the last one left goes.
    Frame(&in, true);
    const int snapshots = 1 + in.U8() % kMaxSnapshots;
    for (int i = 0; i < snapshots; i++) Frame(&in, false);
  } catch (const ComErrorJump&) {
    // Outside input drops the connection at worst.
    if (Com_GetErrorLevel() == ERR_FATAL) {
      fprintf(stderr, "a fatal error: %s\n", Com_GetErrorText());
      abort();
    }
  }
  if (Com_ErrorIsPending()) {
    // As the engine's frame recovers: the client leaves, and connects again with the next input.
    Com_ErrorCleanup();
    Com_ReleaseErrorLock();
    Com_ErrorRecovery();
    Com_PostInit();
    s_session.connected = false;
  }
  return 0;
}
