// Lobby.GetMemberName for the 18 members of a lobby over 60 frames, from a script, against a bare
// C function making the same lookups through the party's getters (the list count, the
// visibility test and the member at the position) for the same script, and those lookups and the
// name's length in a C loop for scale.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "bench_lui.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "online/party/party_lobby_members.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"
#include "ui/menus/ui_lobby_members.h"
#include "support/party_lobby_records.h"

namespace {

// One run reads 60 * 18 = 1,080 names. The scripts get both counts as arguments, so the C loop and
// the script loops change size together.
constexpr int kFrames = 60;
constexpr int kMembers = PARTY_MAX_MEMBERS;
// The function is fetched once into a local, so the loops time calls and not table reads. Summing
// the name lengths gives a result to check against FillLobby's total.
constexpr char kScriptNames[] =
    "local name, frames, members = Lobby.GetMemberName, ...; local n = 0; "
    "for f = 1, frames do for p = 0, members - 1 do n = n + #name(0, p, 0) end end; return n";
// Apart from the function it fetches, this has to match kScriptNames, or the difference in time is
// no longer the cost of the row.
constexpr char kBareNames[] =
    "local name, frames, members = BareGetMemberName, ...; local n = 0; "
    "for f = 1, frames do for p = 0, members - 1 do n = n + #name(0, p, 0) end end; return n";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

// 18 present members named "Member00" .. "Member17" on two teams.
int FillLobby() {
  PartyTestRecord lobby;
  lobby.inParty = lobby.running = true;
  int total = 0;
  for (int slot = 0; slot < kMembers; slot++) {
    PartyLobbyMember& m = lobby.members[slot];
    m.status = PARTY_STATUS_PRESENT;
    m.playerId = 0x5000 + static_cast<uint64_t>(slot);
    m.team = 1 + slot % 2;
    snprintf(m.name, sizeof(m.name), "Member%02d", slot);
    total += static_cast<int>(strlen(m.name));
  }
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, &lobby);
  // Names have 8 characters, so 18 of them add up to 144 and the result is 144 * 60 = 8,640, the
  // sum expected of one run.
  return total * kFrames;
}

int BareGetMemberName(lua_State* L) {
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  const int p = static_cast<int>(lua_tonumber(L, 2));
  // The count is tested first and && stops there, so a position past the list does not reach the
  // member lookups. An unlisted position gives an empty string, which adds 0 to the script's sum.
  const bool shown = p < UI_CountLobbyMembers() && Party_IsMemberListed(lobby, 0, p);
  lua_pushstring(L, shown ? Party_GetMemberAtPosition(lobby, p)->name : "");
  return 1;
}

void BM_MemberNamesInC(benchmark::State& state) {
  const int expected = FillLobby();
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  for (auto _ : state) {
    int n = 0;
    for (int f = 0; f < kFrames; f++) {
      for (int p = 0; p < kMembers; p++) {
        // A skipped position leaves n below the expected total, so a lobby listing too few members
        // ends in an error, not in a faster time.
        if (p >= UI_CountLobbyMembers() || !Party_IsMemberListed(lobby, 0, p)) continue;
        n += static_cast<int>(strlen(Party_GetMemberAtPosition(lobby, p)->name));
        benchmark::DoNotOptimize(n);
      }
    }
    if (n != expected) state.SkipWithError("wrong names");
  }
  state.counters["names"] = kFrames * kMembers;
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
}

void ScriptNames(benchmark::State& state, const char* script) {
  Sys_InitMainThread();
  Dvar_Init();
  const int expected = FillLobby();
  // The function is registered without a table name because kBareNames reads it as a global.
  lua_State* L = BenchStartLuiRuntime(s_block, sizeof(s_block), {{nullptr, "BareGetMemberName", BareGetMemberName}});
  for (auto _ : state) {
    // A false return leaves the loop early; the teardown below still runs.
    if (!BenchRunLuiScript(state, L, script, {kFrames, kMembers}, expected)) break;
  }
  state.counters["names"] = kFrames * kMembers;
  BenchStopLuiRuntime();
  Dvar_Shutdown();
  PartyTest_SetRecord(PARTY_LOBBY_INSTANCE, nullptr);
}

void BM_LuaBareGetMemberName(benchmark::State& state) { ScriptNames(state, kBareNames); }
void BM_LobbyGetMemberName(benchmark::State& state) { ScriptNames(state, kScriptNames); }

}  // namespace

BENCHMARK(BM_MemberNamesInC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaBareGetMemberName)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LobbyGetMemberName)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
