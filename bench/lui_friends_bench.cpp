// A friends list of 100 entries refreshed and read every frame for 60 frames, from a script
// (the count, the cursor row, then each friend's name and online state), against bare C
// functions doing the same work through the friends list's and the platform's getters for the
// same script, and that work in a C loop for scale.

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
#include "online/platform/qz_steam.h"
#include "ui/lui/lui.h"
#include "ui/lui/lui_memory.h"
#include "ui/lui/lui_vm.h"

namespace {

constexpr int kFrames = 60;
constexpr int kFriends = FRIENDS_LIST_MAX;
// The scripts carry the same value as a literal 10 in their cursor call; the two must agree for
// the C loop to do the same work.
constexpr int kVisibleRows = 10;
// The script over the functions of table T.
#define FRIENDS_SCRIPT(T)                                                   \
  "local F, frames = " T ", ...; local n, top, cursor = 0, 0, 0; "          \
  "for f = 1, frames do "                                                   \
  "  local count = F.GetOnlineFriendsCount(0); "                            \
  "  top, cursor = F.GetOnlineFriendsCursorPos(0, 10, (cursor + 1) % count, top); " \
  "  for i = 0, count - 1 do "                                              \
  "    n = n + #F.GetOnlineFriendGamertag(0, i); "                          \
  "    if F.GetOnlineFriendIsOnline(0, i) then n = n + 1 end "              \
  "  end "                                                                  \
  "end; return n"
// The two scripts differ only in the table they take their functions from, so both pay the same
// loop, call and string-length costs.
constexpr char kScript[] = FRIENDS_SCRIPT("Friends");
constexpr char kBareScript[] = FRIENDS_SCRIPT("BareFriends");

alignas(16) uint8_t s_block[LUI_MAIN_BLOCK_SIZE];
// Static storage keeps the pointers handed to QZSteam_SetFriendForTest valid after FillFriends
// returns.
char s_names[kFriends][16];

// 100 friends "Friend000" .. "Friend099", every other one online; the names and online
// states summed over the frames.
int FillFriends() {
  FriendEntry entries[kFriends] = {};
  QZSteam_ClearFriendsForTest();
  int total = 0;
  for (int i = 0; i < kFriends; i++) {
    entries[i].playerId = 0x7000 + static_cast<uint64_t>(i);
    // The list entry and the platform's record are set from the same parity, so the two sources
    // agree that even indices are online.
    entries[i].state = i % 2 ? FRIEND_STATE_OFFLINE : 5;
    snprintf(s_names[i], sizeof(s_names[i]), "Friend%03d", i);
    QZSteam_SetFriendForTest(entries[i].playerId, s_names[i], i % 2 ? 0 : 1, 0, 0);
    // Each name is 9 characters long and 50 friends are online, so a frame adds 900 + 50 = 950 and
    // 60 frames give 57000.
    total += static_cast<int>(strlen(s_names[i])) + (i % 2 ? 0 : 1);
  }
  FriendsList_SetForTest(0, entries, kFriends);
  return total * kFrames;
}

int Controller(lua_State* L) { return static_cast<int>(lua_tonumber(L, 1)); }
// The second argument is a friend's index for the name and online functions, but the number of
// visible rows for the cursor function.
int Index(lua_State* L) { return static_cast<int>(lua_tonumber(L, 2)); }

int BareCount(lua_State* L) {
  lua_pushnumber(L, static_cast<lua_Number>(FriendsList_GetCount(Controller(L))));
  return 1;
}

// Arguments arrive as cursor, then top, while the results go back as top, then cursor, the order
// in which the script assigns them. Swapping either pair would feed the wrong values into the next
// frame.
int BareCursorPos(lua_State* L) {
  int cursor = static_cast<int>(lua_tonumber(L, 3));
  int top = static_cast<int>(lua_tonumber(L, 4));
  // Both values are passed by address, and the updated ones are what the script gets back.
  FriendsList_UpdateCursor(Controller(L), Index(L), &cursor, &top);
  lua_pushnumber(L, static_cast<lua_Number>(top));
  lua_pushnumber(L, static_cast<lua_Number>(cursor));
  return 2;
}

int BareGamertag(lua_State* L) {
  const int controller = Controller(L);
  // The friend is reached through the list's selection: choose the index, then ask for the
  // selected id. The two calls must stay together, as the selection is state held outside this
  // function.
  FriendsList_Select(controller, Index(L));
  char name[LIVE_FRIEND_TEXT_SIZE];
  Friends_GetName(controller, FriendsList_GetSelectedId(controller), name, sizeof(name));
  // Lua makes its own copy of the string, so the local buffer may go out of scope.
  lua_pushstring(L, name);
  return 1;
}

int BareIsOnline(lua_State* L) {
  const int controller = Controller(L);
  // The script's name and online calls are independent, so this one selects the friend again and
  // doesn't rely on an earlier selection.
  FriendsList_Select(controller, Index(L));
  lua_pushboolean(L, FriendsList_IsOnline(controller, FriendsList_GetSelectedId(controller)));
  return 1;
}

void BM_FriendsListInC(benchmark::State& state) {
  const int expected = FillFriends();
  for (auto _ : state) {
    int n = 0, top = 0, cursor = 0;
    for (int f = 0; f < kFrames; f++) {
      const int count = FriendsList_GetCount(0);
      // The cursor moves one row a frame and wraps to 0 at the end. The modulo needs a non-empty
      // list, which FillFriends has set up.
      cursor = (cursor + 1) % count;
      FriendsList_UpdateCursor(0, kVisibleRows, &cursor, &top);
      for (int i = 0; i < count; i++) {
        char name[LIVE_FRIEND_TEXT_SIZE];
        FriendsList_Select(0, i);
        const uint64_t id = FriendsList_GetSelectedId(0);
        Friends_GetName(0, id, name, sizeof(name));
        n += static_cast<int>(strlen(name));
        // The repeated selection is deliberate work: it matches the separate selections made by
        // BareGamertag and BareIsOnline.
        FriendsList_Select(0, i);
        n += FriendsList_IsOnline(0, FriendsList_GetSelectedId(0)) ? 1 : 0;
      }
      benchmark::DoNotOptimize(n);
    }
    // A total other than the one FillFriends worked out means that a name or online state was read
    // wrongly, so the timing is rejected.
    if (n != expected) state.SkipWithError("wrong friends");
  }
  // One name and one online state per friend and frame: 60 * 100 * 2 = 12000 reads in each
  // iteration.
  state.counters["reads"] = kFrames * kFriends * 2;
  FriendsList_SetForTest(0, nullptr, 0);
}

// Runs either script against the same friends and runtime. The bare functions are registered in
// both cases, so the chosen script is the only difference.
void ScriptReads(benchmark::State& state, const char* script) {
  Sys_InitMainThread();
  Dvar_Init();
  const int expected = FillFriends();
  lua_State* L = BenchStartLuiRuntime(s_block, sizeof(s_block),
                                      {{"BareFriends", "GetOnlineFriendsCount", BareCount},
                                       {"BareFriends", "GetOnlineFriendsCursorPos", BareCursorPos},
                                       {"BareFriends", "GetOnlineFriendGamertag", BareGamertag},
                                       {"BareFriends", "GetOnlineFriendIsOnline", BareIsOnline}});
  for (auto _ : state) {
    // The script receives the frame count as its argument, and its returned total is held to the
    // same expected value as in the C loop.
    if (!BenchRunLuiScript(state, L, script, {kFrames}, expected)) break;
  }
  state.counters["reads"] = kFrames * kFriends * 2;
  BenchStopLuiRuntime();
  Dvar_Shutdown();
  // Empties the list for controller 0, so the test friends don't outlast the benchmark.
  FriendsList_SetForTest(0, nullptr, 0);
}

void BM_LuaBareFriendsFunctions(benchmark::State& state) { ScriptReads(state, kBareScript); }
void BM_FriendsRows(benchmark::State& state) { ScriptReads(state, kScript); }

}  // namespace

BENCHMARK(BM_FriendsListInC)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LuaBareFriendsFunctions)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FriendsRows)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
