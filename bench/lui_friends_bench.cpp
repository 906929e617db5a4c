// A friends list of 100 entries refreshed and read every frame for 60 frames, from a script
// (the count, the cursor row, then each friend's name and online state), against the same
// work in C through the friends list's and the platform's getters.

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
#include "online/community/friends_list.h"
#include "online/platform/live_friends.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kFrames = 60;
constexpr int kFriends = FRIENDS_LIST_MAX;
constexpr int kVisibleRows = 10;
constexpr char kScript[] =
    "local F, frames = Friends, ...; local n, top, cursor = 0, 0, 0; "
    "for f = 1, frames do "
    "  local count = F.GetOnlineFriendsCount(0); "
    "  top, cursor = F.GetOnlineFriendsCursorPos(0, 10, (cursor + 1) % count, top); "
    "  for i = 0, count - 1 do "
    "    n = n + #F.GetOnlineFriendGamertag(0, i); "
    "    if F.GetOnlineFriendIsOnline(0, i) then n = n + 1 end "
    "  end "
    "end; return n";

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];
char s_names[kFriends][16];

// 100 friends "Friend000" .. "Friend099", every other one online; the names and online
// states summed over the frames.
int FillFriends() {
  FriendEntry entries[kFriends] = {};
  LiveFriendsForTest* live = Live_GetFriendsForTest();
  int total = 0;
  for (int i = 0; i < kFriends; i++) {
    entries[i].playerId = 0x7000 + static_cast<uint64_t>(i);
    entries[i].state = i % 2 ? FRIEND_STATE_OFFLINE : 5;
    snprintf(s_names[i], sizeof(s_names[i]), "Friend%03d", i);
    live->known[i] = {entries[i].playerId, s_names[i], ""};
    total += static_cast<int>(strlen(s_names[i])) + (i % 2 ? 0 : 1);
  }
  FriendsList_SetForTest(0, entries, kFriends);
  return total * kFrames;
}

void BM_FriendsListInC(benchmark::State& state) {
  const int expected = FillFriends();
  for (auto _ : state) {
    int n = 0, top = 0, cursor = 0;
    for (int f = 0; f < kFrames; f++) {
      const int count = FriendsList_GetCount(0);
      cursor = (cursor + 1) % count;
      FriendsList_UpdateCursor(0, kVisibleRows, &cursor, &top);
      for (int i = 0; i < count; i++) {
        char name[LIVE_FRIEND_TEXT_SIZE];
        FriendsList_Select(0, i);
        const uint64_t id = FriendsList_GetSelectedId(0);
        Live_GetFriendName(0, id, name, sizeof(name));
        n += static_cast<int>(strlen(name));
        FriendsList_Select(0, i);
        n += FriendsList_IsOnline(0, FriendsList_GetSelectedId(0)) ? 1 : 0;
      }
      benchmark::DoNotOptimize(n);
    }
    if (n != expected) state.SkipWithError("wrong friends");
  }
  state.counters["reads"] = kFrames * kFriends * 2;
  FriendsList_SetForTest(0, nullptr, 0);
}

void BM_FriendsRows(benchmark::State& state) {
  Sys_InitMainThread();
  Dvar_Init();
  const int expected = FillFriends();
  LUI_SetMainBlockForTest(s_block, sizeof(s_block));
  LUI_CreateRuntime(BenchCreateLuiState, LUI_CloseLuaState);
  lua_State* L = LUI_GetLuaState();
  for (auto _ : state) {
    luaL_loadstring(L, kScript);
    lua_pushnumber(L, kFrames);
    if (LUI_PCall(L, 1, 1) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_tonumber(L, -1) != expected) state.SkipWithError("wrong friends");
    lua_pop(L, 1);
  }
  state.counters["reads"] = kFrames * kFriends * 2;
  LUI_DestroyState();
  LUI_ClearMemoryFlags();
  Dvar_Shutdown();
  FriendsList_SetForTest(0, nullptr, 0);
}

}  // namespace

BENCHMARK(BM_FriendsListInC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FriendsRows)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
