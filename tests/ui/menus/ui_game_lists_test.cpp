// The lists a player sees in a game: the in-game player and mute lists, rebuilt on a clock, and
// the talkers the voice owner draws and the Lua UI list.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cgame/cg_globals.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "core/platform/sys_thread.h"
#include "core/text/info_string.h"
#include "online/party/party_members.h"
#include "online/party/party_voice.h"
#include "online/party/voice_capture.h"
#include "support/game_session_members.h"
#include "support/voice_talkers.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_player_lists.h"
#include "ui/menus/ui_voice.h"

namespace {

constexpr uint32_t kInfoClientCount = 0x1EB0FF97;

// The server info of configstring 0 giving the client count, the lobby party naming each slot.
void SeatPlayers(const std::vector<std::string>& names) {
  Configstrings& cs = g_clConfigstrings[0];
  memset(&cs, 0, sizeof(cs));
  char info[256] = "";
  Info_SetValueForKey(info, kInfoClientCount, std::to_string(names.size()).c_str());
  const size_t n = strlen(info) + 1;
  cs.dataCount = 1;
  cs.offsets[0] = cs.dataCount;
  memcpy(cs.text + cs.dataCount, info, n);
  cs.dataCount += static_cast<int32_t>(n);
  Party_SetMemberNamesForTest(true, 0, nullptr);
  for (size_t slot = 0; slot < names.size(); slot++) {
    PartyMemberNames m{};
    snprintf(m.name, sizeof(m.name), "%s", names[slot].c_str());
    Party_SetMemberNamesForTest(true, static_cast<int>(slot), &m);
  }
}

class GameListsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static const bool ready = (Sys_InitMainThread(), true);
    (void)ready;
    Clear();
  }
  void TearDown() override { Clear(); }
  static void Clear() {
    memset(&g_clConfigstrings[0], 0, sizeof(g_clConfigstrings[0]));
    Party_SetMemberNamesForTest(true, 0, nullptr);
    Voice_ClearLastVoiceTimes();
    g_clCGameTime[0].cgameRunning = 0;
    cgameGlob[0].clientNum = 0;
  }
  static std::string Rows(float feeder, int column) {
    std::string rows;
    const int count = UI_FeederCount(0, feeder);
    for (int r = 0; r < count; r++) rows += std::string(UI_FeederItemText(0, nullptr, feeder, r, column, nullptr)) + ";";
    return rows;
  }
};

TEST_F(GameListsTest, TheInGameAndMuteListsRebuildAtMostEveryThreeSeconds) {
  // Far past any time an earlier test left, so that the first ask builds.
  constexpr int kStart = 50000000;
  UiContext* context = UI_GetUIContext();
  context->realTime = kStart;
  SeatPlayers({"^1Alpha", "Bravo"});
  EXPECT_EQ(Rows(UI_FEEDER_INGAME_PLAYERS, 0), "Alpha;Bravo;") << "colour codes removed";
  SeatPlayers({"Alpha", "Bravo", "Charlie"});
  // Asked again within the time, by either list: the same rows; the new player's row is empty.
  const struct {
    int after;
    float feeder;
    int column;
    const char* rows;
  } steps[] = {
      {1, UI_FEEDER_INGAME_PLAYERS, 0, "Alpha;Bravo;"},
      {1500, UI_FEEDER_MUTE_LIST, 1, "Alpha;Bravo;"},
      {3000, UI_FEEDER_INGAME_PLAYERS, 0, "Alpha;Bravo;"},
      {3001, UI_FEEDER_MUTE_LIST, 1, "Alpha;Bravo;Charlie;"},
  };
  for (const auto& s : steps) {
    context->realTime = kStart + s.after;
    EXPECT_EQ(Rows(s.feeder, s.column), s.rows) << s.after << " ms";
  }
  EXPECT_STREQ(UI_FeederItemText(0, nullptr, UI_FEEDER_INGAME_PLAYERS, 3, 0, nullptr), "");
  // A player leaves: the rows stay until the next rebuild, then go.
  SeatPlayers({"Alpha"});
  context->realTime = kStart + 6001;
  EXPECT_EQ(Rows(UI_FEEDER_INGAME_PLAYERS, 0), "Alpha;Bravo;Charlie;");
  context->realTime = kStart + 6002;
  EXPECT_EQ(Rows(UI_FEEDER_INGAME_PLAYERS, 0), "Alpha;");
  EXPECT_STREQ(UI_FeederItemText(0, nullptr, UI_FEEDER_INGAME_PLAYERS, 1, 0, nullptr), "");
}

TEST_F(GameListsTest, TalkersAreListedWithoutTheLocalPlayerAnd255PastTheLast) {
  q7test::GameSessionMembers members(SESSION_VOICE_SLOTS, 0x100);
  const struct {
    const char* name;
    std::vector<int> talking;
    int localClientNum;  // -1: no game runs
    std::vector<int> listed;  // for indices 0, 1, ... then 255
  } cases[] = {
      {"the local player is skipped", {1, 4, 7}, 4, {1, 7}},
      {"the local player alone", {4}, 4, {}},
      {"nobody talks", {}, 4, {}},
      {"no game: no client number is local", {0, 17}, -1, {0, 17}},
      {"a game as client 0", {0, 17}, 0, {17}},
      {"more talkers than the owner draws' four", {0, 2, 3, 5, 6, 9}, 9, {0, 2, 3, 5, 6}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    for (int slot : c.talking) q7test::SetMemberTalking(slot, true);
    if (c.localClientNum >= 0) {
      g_clCGameTime[0].cgameRunning = 1;
      cgameGlob[0].clientNum = c.localClientNum;
    }
    for (size_t i = 0; i < c.listed.size(); i++) EXPECT_EQ(UI_GetListedClientNum(0, static_cast<int>(i)), c.listed[i]) << i;
    EXPECT_EQ(UI_GetListedClientNum(0, static_cast<int>(c.listed.size())), UI_NO_LISTED_CLIENT);
    EXPECT_EQ(UI_GetListedClientNum(0, SESSION_VOICE_SLOTS), UI_NO_LISTED_CLIENT);
    EXPECT_EQ(UI_GetListedClientNum(0, -1), UI_NO_LISTED_CLIENT);
  }
}

}  // namespace
