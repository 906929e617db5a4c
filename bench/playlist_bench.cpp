// Playlists. Parse: Playlist_ParseFile on a 100 KB playlist file (40 game types, 40 playlists
// of 50 entries, their texts and rules) against a strtok_r split of the same text into lines
// and words, in the same run. Balance: the by-skill team balance of 18 players who each came
// alone against a brute-force search of all 2^18 splits for the smallest skill difference
// among the even ones. Compare the items per second of each pair.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "online/party/party_teams.h"
#include "online/party/playlist.h"

namespace {

// Generates a playlist text and a set of solo players, then times the game's parser and team
// balancer against simple loops over the same input. The text declares gt0 to gt39 before the
// playlists whose entries name them, and comment lines fill it up to 100 KB. Each parse benchmark
// builds its own identical text before timing starts, and both balance benchmarks fill their
// groups by one formula. Setup has to run before the parser or the balancer is called; the two
// baselines do without it.
std::string PlaylistFile() {
  std::string t = "version 12\nrule scr_xpscale 1\n";
  for (int g = 0; g < 40; g++) {
    t += "gametype gt" + std::to_string(g) + "\nscript gt" + std::to_string(g % 10) +
         "\nname english \"Game type " + std::to_string(g) + "\"\nname french \"Mode " + std::to_string(g) +
         "\"\nabbrv english GT" + std::to_string(g) + "\nteambased\nrule scr_gt_scorelimit " +
         std::to_string(g * 100) + "\n";
  }
  for (int p = 1; p <= 40; p++) {
    // The doubled backslash puts a backslash and an n into the text rather than a line break, so
    // the description stays on one line of the file.
    t += "playlist " + std::to_string(p) + "\nname english \"Playlist " + std::to_string(p) +
         "\"\ndescription english \"" + std::string(300, 'd') + "\\nsecond line\"\nimage playlist_img_" +
         std::to_string(p) + "\nunlockxp 1000\nmaxparty 6\nrule party_maxplayers 12\nrule party_minplayers 2\n";
    for (int e = 0; e < 50; e++) {
      // Entry 20 of playlist 3 reads mp_map41,gt23,1: (21 + 20) % 100, (3 + 20) % 40 and 1 + 20 %
      // 5. With 50 entries over 40 game types, each playlist names all of them and ten twice.
      t += "mp_map" + std::to_string((p * 7 + e) % 100) + ",gt" + std::to_string((p + e) % 40) + "," +
           std::to_string(1 + e % 5) + "\n";
    }
  }
  while (t.size() < 100 * 1024) t += "// padding comment line that the parser skips as a whole\n";
  return t;
}

void Setup() {
  // The comma expression runs its calls from left to right, and the static runs it once, however
  // often the library re-enters the benchmark functions.
  static const bool ready = (Sys_InitMainThread(), Com_InitParse(), Dvar_Init(), true);
  (void)ready;
}

void BM_PlaylistParseFile(benchmark::State& state) {
  Setup();
  const std::string text = PlaylistFile();
  for (auto _ : state) {
    const int errors = Playlist_ParseFile(text.c_str());
    if (errors) state.SkipWithError("the file did not parse");
    benchmark::DoNotOptimize(errors);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlaylistParseFile)->Unit(benchmark::kMicrosecond);

void BM_StrtokLineSplit(benchmark::State& state) {
  const std::string text = PlaylistFile();
  std::string copy;
  for (auto _ : state) {
    // strtok_r overwrites separators with zero bytes, so each pass needs a fresh copy. That copy
    // is part of the timed work.
    copy = text;
    int words = 0;
    char* lineSave = nullptr;
    for (char* line = strtok_r(copy.data(), "\n", &lineSave); line; line = strtok_r(nullptr, "\n", &lineSave)) {
      // The inner scan keeps its own position; sharing lineSave would lose the outer scan's place
      // after the first line.
      char* wordSave = nullptr;
      for (char* w = strtok_r(line, " \t,", &wordSave); w; w = strtok_r(nullptr, " \t,", &wordSave)) words++;
    }
    benchmark::DoNotOptimize(words);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StrtokLineSplit)->Unit(benchmark::kMicrosecond);

constexpr int kPlayers = 18;

void Singletons(PartyGroup* groups, PartyMember* members) {
  for (int i = 0; i < kPlayers; i++) {
    groups[i] = {};
    groups[i].count = 1;
    groups[i].slots[0] = static_cast<int8_t>(i);
    // Gives 0, 37, 74, then 111 % 101 = 10, and so on, with no skill repeated among the 18. The
    // member gets the same value, so a group's sum agrees with its only player.
    groups[i].skillSum = (i * 37) % 101;
    members[i].info.skill = static_cast<int16_t>(groups[i].skillSum);
  }
}

void BM_BalanceBySkill(benchmark::State& state) {
  Setup();
  Dvar_RegisterBool(Dvar_HashName("party_playersCoop"), "party_playersCoop", false, 0);
  Dvar_RegisterInt(Dvar_HashName("party_teamBalanceMode"), "party_teamBalanceMode", 2, 0, 2, 0);
  static PartyGroup groups[kPlayers];
  static PartyMember members[PARTY_MEMBER_SLOTS];
  Singletons(groups, members);
  for (auto _ : state) benchmark::DoNotOptimize(PartyTeams_Balance(groups, kPlayers, members, kPlayers, 0, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BalanceBySkill)->Unit(benchmark::kMicrosecond);

void BM_BruteForceSplit(benchmark::State& state) {
  static PartyGroup groups[kPlayers];
  static PartyMember members[PARTY_MEMBER_SLOTS];
  Singletons(groups, members);
  for (auto _ : state) {
    // Above any reachable difference: 18 skills of at most 100 can't differ by more than 1800.
    int best = 1 << 30;
    uint32_t bestMask = 0;
    // Bit i picks the team of player i. Each split comes up twice with the teams swapped, and the
    // strict comparison below keeps the first one found.
    for (uint32_t mask = 0; mask < (1u << kPlayers); mask++) {
      int heads = 0, diff = 0;
      for (int i = 0; i < kPlayers; i++) {
        const bool two = mask & (1u << i);
        // Adds for one team and subtracts for the other, so heads ends at 0 only for nine against
        // nine; ten against eight leaves 2 or -2 and is passed over.
        heads += two ? groups[i].count : -groups[i].count;
        diff += two ? groups[i].skillSum : -groups[i].skillSum;
      }
      if (heads == 0 && std::abs(diff) < best) {
        best = std::abs(diff);
        bestMask = mask;
      }
    }
    benchmark::DoNotOptimize(bestMask);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BruteForceSplit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
