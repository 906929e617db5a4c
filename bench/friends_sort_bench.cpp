// A friends list of 100 built from the platform's list (each friend inserted at its place by
// the list's order) against std::sort of the same 100 entries by the same order. Goal: at most
// 2x the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "core/config/dvar.h"
#include "online/platform/live_friends.h"
#include "online/platform/qz_steam.h"

namespace {

constexpr int kFriends = FRIENDS_MAX;
constexpr uint64_t kBase = 76561197960400000ull;

// Mixed names, states and games, in no order.
void FillPlatform(std::vector<FriendSortEntry>* keys) {
  QZSteam_ClearFriendsForTest();
  keys->clear();
  uint32_t seed = 0x9E3779B9u;
  for (int i = 0; i < kFriends; i++) {
    seed = seed * 1664525u + 1013904223u;
    char name[16];
    snprintf(name, sizeof(name), "%c%c%05u", 'a' + (seed >> 27) % 26, 'A' + (seed >> 22) % 26, seed % 100000);
    const uint32_t state = (seed >> 8) % 7;
    const uint64_t game = (seed >> 12) % 4 == 0 ? FRIENDS_APP_ID_MP : (seed >> 12) % 4 == 1 ? 999 : 0;
    QZSteam_SetFriendForTest(kBase + static_cast<uint64_t>(i), name, state, game, 0);
    FriendSortEntry e = {};
    snprintf(e.name, sizeof(e.name), "%s", name);
    e.personaState = state;
    e.inGame = game != 0;
    e.appId = static_cast<uint32_t>(game);
    keys->push_back(e);
  }
}

void BM_BuildFriendsList(benchmark::State& state) {
  Dvar_Init();
  Friends_InitPlatform();
  std::vector<FriendSortEntry> keys;
  FillPlatform(&keys);
  for (auto _ : state) {
    Friends_ResetForTest();
    Friends_RefreshStep(0);
    benchmark::DoNotOptimize(Friends_GetList(0)->ids[0]);
  }
  if (Friends_GetList(0)->count != kFriends) std::abort();
}

void BM_BuildFriendsListBaseline(benchmark::State& state) {
  std::vector<FriendSortEntry> keys;
  FillPlatform(&keys);
  std::vector<FriendSortEntry> work;
  for (auto _ : state) {
    work = keys;
    std::sort(work.begin(), work.end(),
              [](const FriendSortEntry& a, const FriendSortEntry& b) { return Friends_Compare(a, b) < 0; });
    benchmark::DoNotOptimize(work.data());
  }
}

BENCHMARK(BM_BuildFriendsList);
BENCHMARK(BM_BuildFriendsListBaseline);

}  // namespace

BENCHMARK_MAIN();
