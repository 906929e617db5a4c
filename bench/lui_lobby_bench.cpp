// Lobby.GetMemberName for the 18 members of a lobby over 60 frames, from a script, against the
// same lookups made in C through the party's getters (the list count, the visibility test and
// the member at the position, and the name's length).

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

namespace {

constexpr int kFrames = 60;
constexpr int kMembers = PARTY_MAX_MEMBERS;
constexpr char kScriptNames[] =
    "local name, frames, members = Lobby.GetMemberName, ...; local n = 0; "
    "for f = 1, frames do for p = 0, members - 1 do n = n + #name(0, p, 0) end end; return n";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];

// 18 present members named "Member00" .. "Member17" on two teams.
int FillLobby() {
  PartyRecordForTest lobby;
  lobby.inParty = lobby.running = true;
  int total = 0;
  for (int slot = 0; slot < kMembers; slot++) {
    PartyMember& m = lobby.members[slot];
    m.status = PARTY_STATUS_PRESENT;
    m.playerId = 0x5000 + static_cast<uint64_t>(slot);
    m.team = 1 + slot % 2;
    snprintf(m.name, sizeof(m.name), "Member%02d", slot);
    total += static_cast<int>(strlen(m.name));
  }
  Party_SetRecordForTest(PARTY_LOBBY_INSTANCE, &lobby);
  return total * kFrames;
}

void BM_MemberNamesInC(benchmark::State& state) {
  const int expected = FillLobby();
  const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
  for (auto _ : state) {
    int n = 0;
    for (int f = 0; f < kFrames; f++) {
      for (int p = 0; p < kMembers; p++) {
        if (p >= UI_CountLobbyMembers() || !Party_CanShowMember(lobby, 0, p)) continue;
        n += static_cast<int>(strlen(Party_GetMemberAtPosition(lobby, p)->name));
        benchmark::DoNotOptimize(n);
      }
    }
    if (n != expected) state.SkipWithError("wrong names");
  }
  state.counters["names"] = kFrames * kMembers;
  Party_SetRecordForTest(PARTY_LOBBY_INSTANCE, nullptr);
}

void BM_LobbyGetMemberName(benchmark::State& state) {
  Sys_InitMainThread();
  Dvar_Init();
  const int expected = FillLobby();
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(BenchCreateLuiState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  for (auto _ : state) {
    luaL_loadstring(L, kScriptNames);
    lua_pushnumber(L, kFrames);
    lua_pushnumber(L, kMembers);
    if (LUI_PCall(L, 2, 1) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_tonumber(L, -1) != expected) state.SkipWithError("wrong names");
    lua_pop(L, 1);
  }
  state.counters["names"] = kFrames * kMembers;
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
  Dvar_Shutdown();
  Party_SetRecordForTest(PARTY_LOBBY_INSTANCE, nullptr);
}

}  // namespace

BENCHMARK(BM_MemberNamesInC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LobbyGetMemberName)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
