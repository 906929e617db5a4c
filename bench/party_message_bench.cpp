// Party messages. Dispatch: Party_DispatchMessage over the 45 names of the four tables (in
// mixed case, as senders write them) against a std::unordered_map<std::string_view, handler>
// over the case-folded names, in the same run; both call the same handlers on a record that is
// not in use, so the difference is the look-up. Decode: an 18-member party state in three
// fragments taken through the dispatcher and applied, against a memcpy of the same three
// packets. Compare the items per second of each pair.
#include <benchmark/benchmark.h>

#include <cctype>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_thread.h"
#include "net/msg.h"
#include "net/net_peer.h"
#include "net/net_reliable.h"
#include "online/party/party_data.h"
#include "online/party/party_frame.h"
#include "online/party/party_host_members.h"
#include "online/party/party_host_qos.h"
#include "online/party/party_messages.h"
#include "online/party/party_migration.h"
#include "online/platform/live_main.h"
#include "online/platform/live_session.h"
#include "online/platform/live_user.h"
#include "online/platform/zq_memory.h"
#include "support/party_state_writer.h"

namespace {

// Compares party message look-up with a hash map, and the decoding of a full party state with a
// raw copy of its packets. Every benchmark first runs a shared one-time engine setup, and all but
// the copy work on the same global party record. The dispatch pair therefore marks that record
// unused at its start, while the decode benchmark turns it into a member of a remote host's party.
// The state packets are built once, on first use, and their sequence number and host identity must
// match what the decode benchmark sets up and checks.
constexpr uint64_t kHostId = 0x3300000000000001ull;

// The senders' spellings: the rows' names with their case changed here and there.
const char* const kNames[] = {
    "voicefail", "getinfo", "pa_joinfailed", "pha", "psack", "clientInfo", "ihear", "canthear", "pa_clientpres",
    "qosres", "pa_joinrequest", "pa_memberjoin", "pa_membercommit", "pa_memberjoinresponse", "pa_dis", "findbest",
    "nominee", "migrateto", "nomigrate", "sessinfo", "sessack", "mpng", "mpck", "bandtest", "bandpack", "bandres",
    "makehost", "makehosttest", "makehosterror", "ph", "endparty", "kickedFromParty", "partystate", "go",
    "notpresent", "keepalive", "doqos", "stopqos", "pa_presence", "pa_accept", "pa_joined",
    "pa_joinlobbyrequest", "pa_actionresponse", "kickedFromLobby", "skill"};
constexpr int kNameCount = sizeof(kNames) / sizeof(kNames[0]);
// Ties the list to the expected number of names. It does not count kHandlers, where a missing
// entry would compile and leave a null pointer at the end.
static_assert(kNameCount == 45);

// Paired with kNames by index, so both lists must change together. The fourteen migration entries
// cover "findbest" to "makehosterror", which share one handler.
const PartyMessageHandler kHandlers[kNameCount] = {
    Party_HandleVoiceFail, Party_HandleGetInfo, Party_HandleJoinFailed, PartyHost_HandleHeartbeat,
    PartyHost_HandleStateAck, PartyHost_HandleClientInfo, PartyHost_HandleIHear, PartyHost_HandleCantHear,
    PartyHost_HandleClientPresence, PartyHost_HandleQosResults, PartyHost_HandleJoinRequest, PartyHost_HandleMemberJoin,
    PartyHost_HandleMemberCommit, PartyHost_HandleMemberJoinResponse, PartyHost_HandleDisconnect, Party_DispatchMigrationMessage,
    Party_DispatchMigrationMessage, Party_DispatchMigrationMessage, Party_DispatchMigrationMessage,
    Party_DispatchMigrationMessage, Party_DispatchMigrationMessage, Party_DispatchMigrationMessage,
    Party_DispatchMigrationMessage, Party_DispatchMigrationMessage, Party_DispatchMigrationMessage,
    Party_DispatchMigrationMessage, Party_DispatchMigrationMessage, Party_DispatchMigrationMessage,
    Party_DispatchMigrationMessage, Party_HandlePing, Party_HandleEndParty, Party_HandleKickedFromParty,
    Party_HandlePartyState, Party_HandleGo, Party_HandleNotPresent, Party_HandleKeepAlive, Party_HandleDoQos,
    Party_HandleStopQos, Party_HandlePresence, Party_HandleAccept, Party_HandleJoined,
    Party_HandleJoinLobbyRequest, Party_HandleActionResponse, Party_HandleKickedFromLobby, Party_HandleSkill};

void Setup() {
  // The library may call a benchmark function several times while it settles the iteration count.
  // A function-local static runs this sequence only on the first call.
  static const bool ready = [] {
    Sys_InitMainThread();
    Dvar_Init();
    Com_InitDvars();
    Live_RegisterSessionSettings();
    Live_SetSystemLink(true);
    Live_SetUserForTest(0, "Local", 0x3300000000000002ull);
    // As at the engine's start, before any network: the key store allocates through these hooks.
    zqMemory_InstallHooks();
    NET_StartPeerNetwork(false);
    NET_PeerNetworkFrame();
    Session_Init();
    Party_InitLobbyInstance();
    Party_Init();
    return true;
  }();
  (void)ready;
}

// Puts the instance digit in front of each name, giving heads such as "1pa_dis". The map baseline
// compares that digit with party->instance. The heads are built outside the timed loops.
std::vector<std::string> Heads() {
  std::vector<std::string> heads;
  for (const char* name : kNames) heads.push_back(std::string("1") + name);
  return heads;
}

void BM_PartyDispatch(benchmark::State& state) {
  Setup();
  PartyData* party = Party_GetPartyRecord();
  // Set on every entry, because BM_PartyStateDecode leaves the record in use.
  party->inUse = 0;
  const std::vector<std::string> heads = Heads();
  NetAdr from{};
  NET_SetAddressType(&from, NA_LOOPBACK);
  uint8_t empty[4] = {};
  for (auto _ : state) {
    for (const std::string& head : heads) {
      NetMsg msg;
      // A fresh zero-length message for each call, so no handler sees the read state left by the
      // one before.
      MSG_InitReadOnly(&msg, empty, 0);
      benchmark::DoNotOptimize(Party_DispatchMessage(party, head.c_str(), 0, from, &msg));
    }
  }
  state.SetItemsProcessed(state.iterations() * kNameCount);
}

void BM_UnorderedMapDispatch(benchmark::State& state) {
  Setup();
  PartyData* party = Party_GetPartyRecord();
  party->inUse = 0;
  // The map's keys are views into these strings, so they must outlive the table and must not move
  // once it is filled. That is why all the names are stored before the first emplace.
  static std::vector<std::string> folded;
  std::unordered_map<std::string_view, PartyMessageHandler> table;
  folded.clear();
  folded.reserve(kNameCount);
  for (const char* name : kNames) {
    std::string f(name);
    // The cast to unsigned char is required, since tolower is undefined for negative values other
    // than EOF.
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    folded.push_back(f);
  }
  for (int i = 0; i < kNameCount; ++i) table.emplace(folded[static_cast<size_t>(i)], kHandlers[i]);
  const std::vector<std::string> heads = Heads();
  NetAdr from{};
  NET_SetAddressType(&from, NA_LOOPBACK);
  uint8_t empty[4] = {};
  const PartyLocalClientRef ref = Party_GetLocalClientRef(party, 0);
  for (auto _ : state) {
    for (const std::string& head : heads) {
      // '1' - '0' gives 1. A character below '0' wraps to a large unsigned number and cannot match
      // a small instance.
      if (static_cast<uint32_t>(head[0] - '0') != party->instance) continue;
      char key[32];
      size_t n = 0;
      // Folds the name while copying it, as the senders' case varies. The longest name here has 21
      // characters, so none is cut at 32, and no terminator is needed because the view carries its
      // length.
      for (const char* p = head.c_str() + 1; *p && n < sizeof(key); ++p) {
        key[n++] = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
      }
      auto it = table.find(std::string_view(key, n));
      if (it == table.end()) continue;
      NetMsg msg;
      MSG_InitReadOnly(&msg, empty, 0);
      // Handlers take the address by non-const pointer, so each gets its own copy and cannot alter
      // the one used for the next call.
      NetAdr sender = from;
      it->second(party, &ref, &sender, &msg);
      benchmark::DoNotOptimize(it);
    }
  }
  state.SetItemsProcessed(state.iterations() * kNameCount);
}

// Three fragments of six members each, as a host sends an 18-member party state.
struct StatePackets {
  std::vector<std::vector<uint8_t>> packets;
  size_t bytes = 0;
};

// Needs Setup to have run, since it fetches the party record. BM_PartyStateDecode also calls
// BecomeMember first, so the record passed to WriteHeader is by then a member's.
const StatePackets& Packets() {
  static const StatePackets built = [] {
    StatePackets out;
    PartyData* party = Party_GetPartyRecord();
    for (int fragment = 0; fragment < 3; ++fragment) {
      std::vector<uint8_t> data(PARTY_FRAGMENT_SIZE);
      NetMsg m;
      MSG_Init(&m, data.data(), static_cast<int>(data.size()));
      MSG_WriteLong(&m, -1);
      MSG_WriteString(&m, "1partystate");
      partytest::WriteFragmentHead(&m, 5, fragment, 3);
      // Only the first fragment carries the header, which announces 18 members.
      if (fragment == 0) partytest::WriteHeader(&m, party, partytest::StateHeader{18, 0, false, false, 0, 0, 0});
      for (int i = 0; i < 6; ++i) {
        // Numbers the members across fragments: fragment 1 starts at slot 6, and fragment 2 ends
        // at 2 * 6 + 5 = 17. Slot 0 is the host and gets kHostId; slot 7 gets 0x3300000000000107.
        const int slot = fragment * 6 + i;
        partytest::StateMember e{slot, 5, slot == 0 ? kHostId : 0x3300000000000100ull + static_cast<uint64_t>(slot),
                                 "MemberNameOfSomeLength", -1, 8};
        e.copiesSessionHostInfo = slot == 0;
        partytest::WriteMember(&m, e);
      }
      // A truncated packet would make both timings meaningless, so the run stops here.
      if (m.overflowed) std::abort();
      // Shrinks the packet to the bytes actually written, so the totals and the memcpy cover the
      // encoded size and not the buffer size.
      data.resize(static_cast<size_t>(m.cursize));
      out.bytes += data.size();
      out.packets.push_back(std::move(data));
    }
    return out;
  }();
  return built;
}

// Makes the record a running, non-hosting member whose host sits in slot 0. The host's address and
// xuid agree with the sender passed to the dispatcher and with slot 0 of the packets. The wait
// keeps session creation out of the timed loop.
void BecomeMember(PartyData* party, const NetAdr& host) {
  party->inUse = 1;
  party->running = 1;
  party->hosting = 0;
  party->hostSlot = 0;
  party->hostAddress = host;
  party->members[0].status = PARTYSTATUS_PRESENT;
  party->members[0].xuid = kHostId;
  party->sessionInfo.keyId[0] = 0x41;
  Session_Create(party->session, 0, 33, 2, 16);
  Session_WaitForCreate(party->session);
}

void BM_PartyStateDecode(benchmark::State& state) {
  Setup();
  PartyData* party = Party_GetPartyRecord();
  NetAdr host{};
  NET_SetAddressType(&host, NA_BOT);
  BecomeMember(party, host);
  const StatePackets& p = Packets();
  for (auto _ : state) {
    for (const std::vector<uint8_t>& packet : p.packets) {
      NetMsg msg;
      MSG_InitReadOnly(&msg, packet.data(), static_cast<int>(packet.size()));
      MSG_BeginReading(&msg);
      // The leading long and the name string are consumed first, in the order they were written,
      // so the dispatcher starts at the fragment head and gets the name as an argument.
      MSG_ReadLong(&msg);
      MSG_ReadString(&msg);
      Party_DispatchMessage(party, "1partystate", 0, host, &msg);
    }
    // Runs after every state inside the timed loop, so its cost is part of the decode figure.
    NET_ReliableDropPeer(host);
    // 5 is the sequence number that Packets() writes into each fragment head.
    if (!party->inUse || party->stateSequence != 5) state.SkipWithError("the state was not applied");
  }
  // Items are member slots and not packets, in both benchmarks of this pair.
  state.SetItemsProcessed(state.iterations() * PARTY_MEMBER_SLOTS);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.bytes));
}

void BM_MemcpyState(benchmark::State& state) {
  Setup();
  const StatePackets& p = Packets();
  // Used only as raw storage: the packets are laid end to end from its start, so it has to hold
  // p.bytes bytes.
  static PartyData copy;
  for (auto _ : state) {
    size_t at = 0;
    auto* out = reinterpret_cast<uint8_t*>(&copy);
    for (const std::vector<uint8_t>& packet : p.packets) {
      std::memcpy(out + at, packet.data(), packet.size());
      at += packet.size();
    }
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * PARTY_MEMBER_SLOTS);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(p.bytes));
}

}  // namespace

// Any of these can be run alone through the library's filter, since each calls Setup and prepares
// the record state it depends on.
BENCHMARK(BM_PartyDispatch);
BENCHMARK(BM_UnorderedMapDispatch);
BENCHMARK(BM_PartyStateDecode);
BENCHMARK(BM_MemcpyState);
BENCHMARK_MAIN();
