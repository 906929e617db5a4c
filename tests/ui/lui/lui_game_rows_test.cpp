// The Game rows of the scoreboard, the voice chat, the weapons and the action slots, over a
// filled score list, per-member voice states and the predicted player state.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bgame/bg_action_slots.h"
#include "bgame/bg_perk_slots.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_scores.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/dvar.h"
#include "core/text/parse.h"
#include "database/db_stringtable.h"
#include "lui_test_support.h"
#include "online/party/party_voice.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"
#include "online/party/voice_capture.h"
#include "online/platform/live_session.h"
#include "render/resources/r_material_types.h"
#include "support/game_session_members.h"
#include "support/party_lobby_records.h"
#include "support/voice_talkers.h"
#include "ui/lui/lui_event.h"
#include "ui/lui/lui_game.h"
#include "ui/lui/lui_watch.h"

namespace {

// One client as FillScores spreads it over three places: the score record takes the five numbers,
// the client info takes the team, and the net info takes the name. In the record the status comes
// first (a), then score, kills, deaths and assists (b to e), which is not the order of the fields
// here.
struct Player {
  uint8_t clientNum;
  uint32_t team;
  uint32_t score, kills, deaths, assists, status;
  const char* name;
};

// Client 7 is the local player: first of team 1; client 4 second; client 2 alone on team 2.
const Player kPlayers[] = {
    {7, 1, 30, 5, 1, 2, 2, "Seven"},
    {2, 2, 20, 4, 2, 0, 3, "Two"},
    {4, 1, 10, 1, 3, 1, 1, "Four"},
};

// Fixture with a started UI and a local client that looks connected to a running game as client 7.
// Tests evaluate a Lua expression with Global and compare its text. Run is compared with "" for a
// call that must succeed and with "(empty)" for one the row must refuse.
class LuiGameRowsTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    // Has to come before the two client numbers below are written, since it would set them back to
    // 0. It also drops the names and rank icons a previous test left in netInfo.
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_ResetClientInfos(0);
    CG_ClearScoreList(0);
    g_clLocal[0].connectionState = CA_ACTIVE;
    g_clCGameTime[0].cgameRunning = 1;  // the game that gave the local player client number 7
    // The number is kept in two places and separate rows read it: the tests expect 7 from both
    // Game.GetPlayerClientnum and Game.GetPlayerstateClientnum.
    cgameGlob[0].clientNum = 7;
    cgameGlob[0].localPredictedState.clientNum = 7;
    QZSteam_ClearFriendsForTest();
  }
  // The connection state, the running flag, the score list and the client infos are globals that
  // outlive the fixture, so they are put back here before the base class shuts down.
  void TearDown() override {
    g_clLocal[0].connectionState = 0;
    g_clCGameTime[0].cgameRunning = 0;
    CG_ClearScoreList(0);
    CG_ResetClientInfos(0);
    QZSteam_ClearFriendsForTest();
    Voice_ClearLastVoiceTimes();
    LuiTest::TearDown();
  }

  // Fills the snapshot, the client infos and the net infos from kPlayers, then builds the score
  // list from them. Tests that need an empty list simply do not call it. The snapshot stays in
  // snap_ for the length of the test.
  void FillScores() {
    snap_ = std::make_unique<ClientGameSnapshot>();
    memset(snap_.get(), 0, sizeof(*snap_));
    snap_->numClients = 3;
    // Team values are indexed from 0 while the rows count teams from 1, so Game.GetTeamScore(1)
    // gives 61 and Game.GetTeamScore(2) gives 47.
    snap_->scores.teamValues[0] = 61;
    snap_->scores.teamValues[1] = 47;
    for (int i = 0; i < 3; i++) {
      const Player& p = kPlayers[i];
      // The client entries are packed by row, but the score records are indexed by client number.
      // For the second row, i = 1 and client 2: clients[1].clientNum becomes 2 and the numbers go
      // to records[2].
      snap_->clients[i].clientNum = p.clientNum;
      ClientScoreRecord& r = snap_->scores.records[p.clientNum];
      // The dead flag of a row follows from this status: 1 and 2 read as dead in the tests, 3 as
      // alive.
      r.a = p.status;
      r.b = p.score;
      r.c = p.kills;
      r.d = p.deaths;
      r.e = p.assists;
      CgClientInfo* ci = CG_GetClientInfo(0, p.clientNum);
      ci->valid = 1;
      ci->team = p.team;
      strcpy(cgameGlob[0].netInfo[p.clientNum].name, p.name);
      // Every listed player needs an icon, because Game.GetAllPlayers refuses the whole call when
      // one is missing. The pointer is to a fixture member, so it is good only during the test.
      cgameGlob[0].netInfo[p.clientNum].rankIcon = &rankIcon_;
    }
    // Runs last, when the infos and records are complete. The snapshot filled above carries no
    // team, so the client infos are the only place where a team is given.
    CG_BuildScoreList(0, &cgameGlob[0].localPredictedState, snap_.get());
  }

  std::unique_ptr<ClientGameSnapshot> snap_;
  Material rankIcon_ = {};
};

TEST_F(LuiGameRowsTest, ScoreRowsAsTables) {
  FillScores();
  // select('#', ...) counts the values a call returns, so "0" means it returned nothing at all,
  // which plain comparison with nil could not tell from a returned nil. Ranks count from 1 within
  // a team: rank 2 of team 1 is Four with 10 points behind Seven with 30, while rank 0 and rank 2
  // of the one-player team 2 give nothing.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Game.GetPlayerScoreInfo(2).score", "20"},
      {"Game.GetPlayerScoreInfo(2).name", "Two"},
      {"Game.GetPlayerScoreInfo(2).isDead", "false"},  // status 3
      {"Game.GetPlayerScoreInfo(7).isDead", "true"},   // status 2
      {"Game.GetPlayerScoreInfo(4).isDead", "true"},   // status 1
      {"Game.GetPlayerScoreInfo(4).assists", "1"},
      {"Game.GetPlayerScoreInfo(4).client", "4"},
      {"Game.GetPlayerScoreInfo(7).rankIcon ~= nil", "true"},
      {"Game.GetPlayerScoreInfo(7).partyIcon == nil", "true"},  // set only when the row has one
      {"select('#', Game.GetPlayerScoreInfo(5))", "0"},
      {"Game.GetPlayerScoreInfoAtRank(1, 2).name", "Four"},
      {"Game.GetPlayerScoreInfoAtRank(3, 1).name", "Seven"},  // 3: the local player's own team
      {"Game.GetPlayerScoreInfoAtRank(2, 1).kills", "4"},
      {"select('#', Game.GetPlayerScoreInfoAtRank(1, 0))", "0"},
      {"select('#', Game.GetPlayerScoreInfoAtRank(2, 2))", "0"},
      {"Game.GetPlayerScore()", "30"},
      {"Game.GetPlayerKills()", "5"},
      {"Game.GetPlayerDeaths()", "1"},
      {"Game.GetPlayerAssists()", "2"},
      {"Game.GetPlayerScoreRanking()", "1"},
      {"Game.GetNumTeams()", "2"},
      {"Game.GetTeamScore(1)", "61"},
      {"Game.GetTeamScore(2)", "47"},
      {"select('#', Game.GetTeamScore(0))", "0"},
      {"select('#', Game.GetTeamScore(3))", "0"},
      {"Game.GetNumPlayersOnTeam(1)", "2"},
      {"Game.GetPlayerName()", "Seven"},
      {"Game.GetPlayerName(4)", "Four"},
      {"Game.GetPlayerName(30)", "?"},  // an agent whose entity is not valid
      {"Game.GetPlayerTeam(2)", "2"},
      {"Game.GetPlayerTeam(9)", "0"},
      {"Game.GetPlayerTeam()", "1"},
      {"Game.GetPlayerClientnum()", "7"},
      {"Game.GetPlayerstateClientnum()", "7"},
      {"#Game.GetAllPlayers()", "3"},
      {"Game.GetAllPlayers()[1].clientNum", "2"},  // in client order
      {"Game.GetAllPlayers()[3].name", "Seven"},
      {"Game.GetAllPlayers()[3].team", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
}

// A row carries the icon only while its member is muted or talking; being muted wins. (Without
// a renderer every material name gives the default material, so the names are read apart.)
TEST_F(LuiGameRowsTest, TheVoiceIconFollowsMuteBeforeTalk) {
  FillScores();
  // The client number serves as the member slot in the calls below, so the session has to register
  // enough slots to cover client 7.
  q7test::GameSessionMembers session(SESSION_VOICE_SLOTS, 0x100);
  const struct {
    int client;
    bool muted, talking;
    const char* icon;
  } cases[] = {
      {7, true, true, "voice_off"},
      {2, false, true, "voice_on"},
      {4, true, false, "voice_off"},
  };
  // All three members get their state before any is checked, so each row is read while the others
  // are muted or talking too. Client 7 is both muted and talking and must show voice_off.
  for (const auto& c : cases) {
    if (c.muted) Session_MuteMember(Session_GetGameSession(), c.client);
    q7test::SetMemberTalking(c.client, c.talking);
  }
  for (const auto& c : cases) {
    EXPECT_STREQ(LUI_GetVoiceIconName(c.client), c.icon) << c.client;
    const std::string row = "Game.GetPlayerScoreInfo(" + std::to_string(c.client) + ").voiceIcon ~= nil";
    EXPECT_EQ(Global(row.c_str()), "true") << row;
  }
  // Client 4 was muted but not talking, so lifting the mute leaves no reason for an icon: the name
  // becomes null and the row loses its field.
  Session_UnmuteMember(Session_GetGameSession(), 4);
  EXPECT_EQ(LUI_GetVoiceIconName(4), nullptr);
  EXPECT_EQ(Global("Game.GetPlayerScoreInfo(4).voiceIcon == nil"), "true") << "neither muted nor talking";
}

TEST_F(LuiGameRowsTest, WithoutAGameTheScoreRowsAnswerNothing) {
  FillScores();
  // The score list is still filled at this point, so the empty answers can only come from the lost
  // connection. The rows return no value here and do not raise an error.
  g_clLocal[0].connectionState = 0;
  const char* const none[] = {"Game.GetPlayerCard(7)", "Game.GetPlayerScoreInfo(7)", "Game.GetPlayerScore()", "Game.GetPlayerScoreRanking()",
                              "Game.GetPlayerName()", "Game.GetPlayerScoreInfoAtRank(1, 1)"};
  for (const char* call : none) EXPECT_EQ(Global((std::string("select('#', ") + call + ")").c_str()), "0") << call;
}

TEST_F(LuiGameRowsTest, ScoreRowsRefuseBadArguments) {
  FillScores();
  // Wrong counts, wrong types and numbers out of range are refused. The limit is not the same as
  // "no such team": Game.GetTeamScore(0) and (3) answer with no value in the table test, while 4
  // is refused.
  const char* const refused[] = {
      "Game.GetTeamScore(4)",         "Game.GetTeamScore()",         "Game.GetTeamScore('one')",
      "Game.GetNumPlayersOnTeam(4)",  "Game.GetPlayerName(42)",      "Game.GetPlayerName(1, 2)",
      "Game.GetPlayerTeam(42)",       "Game.GetPlayerScoreInfo()",   "Game.GetPlayerScoreInfoAtRank(1)",
      "Game.GetPlayerScoreInfoAtRank(4, 1)", "Game.GetTeamWins(1)",  // the lobby is not in a party
  };
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  // One listed player without an icon is enough to refuse the whole list; the other two are not
  // returned without it.
  cgameGlob[0].netInfo[4].rankIcon = nullptr;
  EXPECT_EQ(Run("Game.GetAllPlayers()"), "(empty)") << "a listed player without a rank badge";
}

TEST_F(LuiGameRowsTest, MutingByStrategy) {
  // Slots 0 (a local user), 1 (a friend in the party), 2 and 3 (strangers) are registered in
  // the game session.
  q7test::GameSessionMembers session(4, 0x100);
  // The user's id and name are global, so they are kept and put back at the end of the test.
  const uint64_t savedId = Live_GetXuid(0);
  const std::string savedName = Live_GetUserName(0);
  // Id 0x100 is the first id of the session, which makes slot 0 the local user. The ids run on by
  // slot, so 0x101, used below for the friend and the party member, is slot 1.
  Live_SetUserForTest(0, "Me", 0x100);
  // Gives every case the same start: slot 1 is a friend and nobody is muted. Without it the mutes
  // of one case would carry over into the next.
  auto reset = [] {
    QZSteam_SetFriendForTest(0x101, "Friend", 1, 0, 0);
    for (int slot = 0; slot < 4; slot++) Session_UnmuteMember(Session_GetGameSession(), slot);
  };
  PartyTest_SetPlayerInParty(0x101, true);
  // Character n of the pattern is slot n, with 1 for muted. MuteAllPlayersButParty gives 0011, as
  // slots 0 and 1 are in the party. MuteAllPlayersButFriends gives 1011: only the friend is
  // spared, and the local user's own slot is muted as well. Both party rows leave strategy 2,
  // while the friends rows leave 3 for muting and 4 for unmuting.
  const struct {
    const char* row;
    bool startMuted;
    int strategy;
    const char* muted;  // slots 0-3 afterwards
  } cases[] = {
      {"MuteAllPlayers", false, 1, "0111"},
      {"MuteAllPlayersButParty", false, 2, "0011"},
      {"MuteAllPlayersButFriends", false, 3, "1011"},
      {"UnmuteAllPlayers", true, 0, "0000"},
      {"UnmuteAllPlayersButParty", true, 2, "1100"},
      {"UnmuteAllPlayersButFriends", true, 4, "0100"},
  };
  for (const auto& c : cases) {
    reset();
    // The unmute rows need everyone muted first. From an unmuted start UnmuteAllPlayers would
    // reach 0000 without doing anything.
    if (c.startMuted) {
      for (int slot = 0; slot < 4; slot++) Session_MuteMember(Session_GetGameSession(), slot);
    }
    // Stops at a refused call, since the strategy and the mutes read afterwards would then belong
    // to the case before.
    ASSERT_EQ(Run(std::string("Game.") + c.row + "()"), "") << c.row;
    EXPECT_EQ(Global("Game.GetMuteStrategy()"), std::to_string(c.strategy)) << c.row;
    std::string muted;
    for (int slot = 0; slot < 4; slot++) {
      // The slots are joined into one string so that a failure shows the whole pattern at once.
      muted += Global(("Game.IsPlayerMuted(" + std::to_string(slot) + ")").c_str()) == "true" ? '1' : '0';
    }
    EXPECT_EQ(muted, c.muted) << c.row;
  }

  // The last case left slot 1 muted. The queries and the toggles below start from nobody muted, so
  // one toggle of slot 2 must end in muted.
  reset();
  const struct {
    const char* expression;
    const char* value;
  } queries[] = {
      {"Game.CanChangePlayerMute(0)", "false"},  // a local user
      {"Game.CanChangePlayerMute(2)", "true"},
      {"Game.CanChangePlayerMute(3)", "true"},
      {"Game.IsPlayerVoiceBlocked(0)", "false"},  // every slot, local too
      {"Game.IsPlayerVoiceBlocked(2)", "false"},
      {"Game.IsPlayerVoiceBlocked(3)", "false"},
      {"Game.IsInMyParty(0)", "true"},  // the own slot
      {"Game.IsInMyParty(1)", "true"},
      {"Game.IsInMyParty(2)", "false"},
      {"Game.IsInMyParty(9)", "false"},  // not registered
      {"Game.IsPlayerTalking(2)", "false"},
      {"select('#', Game.GetClientnumForTalkerSlot())", "0"},  // nobody talks
      {"Game.IsTalking()", "false"},
  };
  for (const auto& q : queries) EXPECT_EQ(Global(q.expression), q.value) << q.expression;
  // Toggling the local user's slot is not an error: the call succeeds and leaves the mute as it
  // was, so both toggles can run in one chunk.
  ASSERT_EQ(Run("Game.TogglePlayerMute(0) Game.TogglePlayerMute(2)"), "");
  EXPECT_EQ(Global("Game.IsPlayerMuted(0)"), "false") << "a local user's mute does not change";
  EXPECT_EQ(Global("Game.IsPlayerMuted(2)"), "true");
  const char* const refused[] = {"Game.IsPlayerMuted()", "Game.IsPlayerMuted(1, 2)", "Game.TogglePlayerMute('x')",
                                 "Game.IsTalking(1, 2)", "Game.IsTalking('x')", "Game.ResetRankedSeason(0)"};
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  // Party membership and the local user are global and would otherwise change the answers in later
  // tests.
  PartyTest_SetPlayerInParty(0x101, false);
  Live_SetUserForTest(0, savedName.c_str(), savedId);
}

// A remote client talks when its game-session member does; the local player's own number asks
// its microphone, which is silent here even when the member record says otherwise.
TEST_F(LuiGameRowsTest, TalkingByClientNumber) {
  q7test::GameSessionMembers session(SESSION_VOICE_SLOTS, 0x100);
  q7test::SetMemberTalking(2, true);
  // The local player's own member is marked as talking on purpose. The expected false for client 7
  // then proves that the row did not read the member record.
  q7test::SetMemberTalking(7, true);
  // Numbers without a talking member, even -1 and 18, answer false and are not refused. With no
  // argument the row asks about the local player, the same as asking for 7.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Game.IsTalking(2)", "true"},   {"Game.IsTalking(3)", "false"},  {"Game.IsTalking(7)", "false"},
      {"Game.IsTalking(18)", "false"}, {"Game.IsTalking(-1)", "false"}, {"Game.IsTalking()", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
}

// The local player talks only with voice chat on and the talk button held (push-to-talk); a remote talker is
// heard whatever the own setting says.
TEST_F(LuiGameRowsTest, TheLocalPlayerTalksWithVoiceOnAndTheMicrophoneHeard) {
  Dvar_RegisterBool(VOICE_DVAR_ENABLED, "cl_voice", true, 513);
  q7test::GameSessionMembers session(SESSION_VOICE_SLOTS, 0x100);
  q7test::SetMemberTalking(2, true);
  // All four combinations of the setting and the button. Only both together make the local player
  // talk; client 2 stays marked as talking throughout and must read true in every case.
  const struct {
    bool voiceOn, microphone;
    const char* local;
  } cases[] = {{true, true, "true"}, {false, true, "false"}, {true, false, "false"}, {false, false, "false"}};
  for (const auto& c : cases) {
    Dvar_SetBoolByHash(VOICE_DVAR_ENABLED, "cl_voice", c.voiceOn);
    CL_SetTalkButton(c.microphone);
    SCOPED_TRACE(testing::Message() << "voice " << c.voiceOn << ", microphone " << c.microphone);
    EXPECT_EQ(Global("Game.IsTalking()"), c.local);
    // The own client number has to take the same path as the call without an argument, so both are
    // held against the same value.
    EXPECT_EQ(Global("Game.IsTalking(7)"), c.local);
    EXPECT_EQ(Global("Game.IsTalking(2)"), "true");
  }
  // The talk button is global state. Left down, it could make the local player talk in a later
  // test.
  CL_SetTalkButton(false);
}

// Hands count from 1 in Lua and from 0 in the player state: hand 1 is hands[0], hand 2 is
// hands[1]. State 9 counts as reloading and 3 as switching.
TEST_F(LuiGameRowsTest, HandsAndWeaponStates) {
  PlayerState* ps = CG_PredictedPlayerState(0);
  ps->hands[0].weaponState = 9;
  ps->hands[1].weaponState = 3;
  ps->hands[0].weaponShotCount = 4;
  ps->hands[1].weaponShotCount = 6;
  // The reload and switch rows answer with the numbers 1 and 0, not with booleans, which the type
  // check pins down. In Lua 0 is true in a condition, so scripts have to compare the value. A
  // fractional hand is cut down: 2.9 reads hand 2 and gives 6.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Game.IsWeaponReloading(1)", "1"},
      {"type(Game.IsWeaponReloading(1))", "number"},
      {"Game.IsWeaponReloading(2)", "0"},
      {"Game.IsWeaponSwitching(2)", "1"},
      {"Game.IsWeaponSwitching(1)", "0"},
      {"Game.GetPlayerShotCount(1)", "4"},
      {"Game.GetPlayerShotCount(2)", "6"},  // 2 is the left hand
      {"Game.GetPlayerShotCount(2.9)", "6"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  // Two states that must not count as reloading; 8 lies directly below the 9 that does.
  for (int state : {8, 14}) {
    ps->hands[0].weaponState = static_cast<uint32_t>(state);
    EXPECT_EQ(Global("Game.IsWeaponReloading(1)"), "0") << state;
  }
  // Hands 0 and 3 lie just outside the valid 1 and 2. A missing, an extra or a non-numeric
  // argument is refused as well.
  const char* const refused[] = {"Game.GetPlayerClipAmmo(3)", "Game.GetPlayerClipAmmo(0)", "Game.IsWeaponReloading()",
                                 "Game.GetPlayerShotCount(1, 1)", "Game.GetPlayerShotCount('left')"};
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  *ps = PlayerState{};
}

TEST_F(LuiGameRowsTest, TheSelectedWeaponCountsAsEquippedOnlyWhenHeld) {
  PlayerState* ps = CG_PredictedPlayerState(0);
  *ps = PlayerState{};
  EXPECT_EQ(Global("Game.GetPlayerIsSelectedWeaponEquipped()"), "0") << "no weapon at all";
  // Setting the weapon in use is not enough: the row also looks for it in the list of carried
  // weapons, which is still empty here.
  ps->weapon = 1;
  EXPECT_EQ(Global("Game.GetPlayerIsSelectedWeaponEquipped()"), "0") << "held but not in the list";
  // The weapon sits in the fifth entry with empty ones before it, so the search must not stop at
  // the first empty entry.
  ps->weapons[4] = 1;
  EXPECT_EQ(Global("Game.GetPlayerIsSelectedWeaponEquipped()"), "1");
  *ps = PlayerState{};
}

TEST_F(LuiGameRowsTest, ActionSlotRowsAskTheClientGame) {
  // Slots count from 0 in Lua and from 1 in the BG_ActionSlot accessors, so accessor slot 3 is the
  // slot 2 that the Lua calls ask about.
  PlayerState* ps = CG_PredictedPlayerState(0);
  // Night vision in slot 2 is always usable and never selected while night vision is off.
  BG_ActionSlotKind(ps, 3) = ACTIONSLOT_NIGHTVISION;
  EXPECT_EQ(Global("Game.IsWeaponAltModeUsable()"), "1");
  EXPECT_EQ(Global("Game.GetActionSlotIsSelected(2)"), "false");
  BG_ActionSlotKind(ps, 3) = ACTIONSLOT_NONE;
  EXPECT_EQ(Global("Game.IsWeaponAltModeUsable()"), "0");
  // This row answers false for a slot out of range, unlike Game.GetPlayerActionSlotActive, which
  // refuses one.
  EXPECT_EQ(Global("Game.GetActionSlotIsSelected(9)"), "false") << "a slot past the eight";
  for (const char* call : {"Game.GetActionSlotIsSelected()", "Game.GetActionSlotIsSelected(1, 2)"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  *ps = PlayerState{};
}

TEST_F(LuiGameRowsTest, PerksByName) {
  PlayerState* ps = CG_PredictedPlayerState(0);
  // The highest perk number, so that both the name search and the bit test have to reach the end
  // of their range.
  const int perk = PERK_COUNT - 1;
  const std::string name = BG_GetPerkName(perk);
  // Perks are bits in 32-bit words: the word is the number divided by 32 and the bit is the
  // remainder. Perk 40, for example, would be bit 8 of word 1.
  ps->perks[perk / 32] |= 1u << (perk % 32);
  EXPECT_EQ(Global(("Game.GetPerkIndexForName('" + name + "')").c_str()), std::to_string(perk));
  EXPECT_EQ(Global(("Game.PlayerHasPerk('" + name + "')").c_str()), "true");
  EXPECT_EQ(Global(("Game.PlayerHasPerk('" + std::string(BG_GetPerkName(0)) + "')").c_str()), "false");
  // An unknown name gives PERK_COUNT, one past the last perk, and not nil. Callers have to check
  // for it before using the result as an index; Game.PlayerHasPerk answers false for such a name.
  EXPECT_EQ(Global("Game.GetPerkIndexForName('no_such_perk')"), std::to_string(PERK_COUNT));
  EXPECT_EQ(Global("Game.PlayerHasPerk('no_such_perk')"), "false");
  EXPECT_EQ(Run("Game.PlayerHasPerk()"), "(empty)");
  *ps = PlayerState{};
}

TEST_F(LuiGameRowsTest, KillCamNamesOfMeansOfDeath) {
  // The numbers 208 to 217 are tried one by one, with 200 and 260 as values well outside. Those
  // without a name of their own, such as 210, 211 and 216, share the default text with the outside
  // values.
  const struct {
    int number;
    const char* name;
  } cases[] = {
      {208, "MP_MELEE"},           {209, "MP_HEADSHOT"},        {210, "MOD - Default case"},
      {211, "MOD - Default case"}, {212, "MOD_CRUSH"},          {213, "MOD_FALLING"},
      {214, "MOD_SUICIDE"},        {215, "MOD_TRIGGER_HURT"},   {216, "MOD - Default case"},
      {217, "MP_DIRECT_IMPACT"},   {200, "MOD - Default case"}, {260, "MOD - Default case"},
  };
  for (const auto& c : cases) {
    const std::string n = std::to_string(c.number);
    EXPECT_EQ(Global(("Game.GetKillCamWeaponName(" + n + ", 0, false)").c_str()), c.name) << c.number;
    EXPECT_EQ(Global(("Game.GetKillCamWeaponIcon(" + n + ", 0, true).flip").c_str()), "false") << c.number;
  }
  // The third argument is required and must be a real boolean: leaving it out or passing 1 is
  // refused.
  const char* const refused[] = {"Game.GetKillCamWeaponName(215, 0)", "Game.GetKillCamWeaponName(215, 0, 1)",
                                 "Game.GetKillCamWeaponIcon('x', 0, false)"};
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
}

// A rifle whose alternate weapon is a launcher, and a pistol of its own.
class LuiWeaponRowsTest : public LuiGameRowsTest {
 protected:
  // Prepares the weapons after the base fixture has reset the game state, and starts from an empty
  // weapon table so that only these three definitions are in it.
  void SetUp() override {
    LuiGameRowsTest::SetUp();
    BG_ClearWeaponTable();
    Define(&rifle_, "lui_rifle", 120, 30);
    Define(&launcher_, "lui_launcher", 4, 1);
    Define(&pistol_, "lui_pistol", 45, 12);
    rifleIndex_ = BG_SetupWeaponDef(&rifle_, nullptr, true);
    launcherIndex_ = BG_SetupWeaponDef(&launcher_, nullptr, true);
    pistolIndex_ = BG_SetupWeaponDef(&pistol_, nullptr, true);
    // The alternate weapon is linked by table index, which is known only once the launcher is
    // registered. The write still takes effect after the rifle's own registration, because the
    // rows read the fixture's definitions; later tests change fields the same way.
    rifle_.altWeapon = launcherIndex_;
    ps_ = CG_PredictedPlayerState(0);
    *ps_ = PlayerState{};
  }
  void TearDown() override {
    *ps_ = PlayerState{};
    // The weapon table refers to definitions that are members of this fixture, so it is emptied
    // before they go away.
    BG_ClearWeaponTable();
    LuiGameRowsTest::TearDown();
  }
  // The weapon's name also serves as its ammo and clip name, so no two weapons here have one in
  // common. The pointers are stored as they are, so the text must outlive the definition; the
  // callers pass literals.
  static void Define(WeaponDef* def, const char* name, int32_t maxAmmo, int32_t clipSize) {
    def->internalName = name;
    def->ammoName = name;
    def->clipName = name;
    def->sharedAmmoCapName = "";
    def->altWeaponName = "";
    def->maxAmmo = maxAmmo;
    def->clipSize = clipSize;
  }
  // Makes a weapon the one in use and loads its clips: index 0 is the right hand, 1 the left.
  // Clips are stored by clip type and not by weapon, hence the lookup; false asks for the normal
  // mode. The list of carried weapons is not touched, so tests that need it fill it themselves.
  void Hold(uint32_t weapon, int32_t right, int32_t left) {
    ps_->weapon = weapon;
    BG_SetClipAmmo(ps_, BG_GetWeaponClipType(weapon, false), 0, right);
    BG_SetClipAmmo(ps_, BG_GetWeaponClipType(weapon, false), 1, left);
  }
  WeaponDef rifle_ = {}, launcher_ = {}, pistol_ = {};
  uint32_t rifleIndex_ = 0, launcherIndex_ = 0, pistolIndex_ = 0;
  PlayerState* ps_ = nullptr;
};

TEST_F(LuiWeaponRowsTest, AmmunitionOfTheWeaponInUse) {
  // The two hands get different counts so that swapping them would show up.
  Hold(rifleIndex_, 27, 3);
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Game.GetPlayerClipAmmo(1)", "27"},
      {"Game.GetPlayerClipAmmo(2)", "3"},
      {"Game.GetPlayerPrimaryClipAmmo(1)", "27"},
      {"Game.GetPlayerMaxClipAmmo()", "30"},
      {"Game.GetPlayerMaxStockAmmo()", "4"},  // the alternate weapon's, outside alternate mode too
      {"Game.GetPlayerWeaponBaseName()", "lui_rifle"},
      {"Game.GetPlayerWeaponClass()", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  // The watches have to agree with the Lua rows above for the same state.
  const struct {
    int id;
    int32_t value;
  } watches[] = {{LUI_WATCH_CLIP_AMMO_RIGHT, 27}, {LUI_WATCH_CLIP_AMMO_LEFT, 3}, {LUI_WATCH_CLIP_AMMO_MAX, 30}};
  for (const auto& w : watches) {
    // Starts at a value no case expects, so a watch that returns true without writing its result
    // fails.
    int32_t v = -1;
    ASSERT_TRUE(LUI_GetIntWatch(0, w.id, 0, &v)) << w.id;
    EXPECT_EQ(v, w.value) << w.id;
  }

  // With no alternate weapon, the stock limit comes from the pistol's own 45 and not from another
  // definition, as it did for the rifle.
  Hold(pistolIndex_, 12, 0);
  EXPECT_EQ(Global("Game.GetPlayerMaxStockAmmo()"), "45") << "a weapon without an alternate";
  EXPECT_EQ(Global("Game.GetPlayerClipAmmo(1)"), "12");
  ps_->weapFlags |= 0x80;  // hidden
  EXPECT_EQ(Global("select('#', Game.GetPlayerWeaponBaseName())"), "0");
  // With no weapon in use the counts are the number 0, whereas the hidden weapon above made the
  // name row return no value.
  ps_->weapon = 0;
  EXPECT_EQ(Global("Game.GetPlayerClipAmmo(1)"), "0");
  EXPECT_EQ(Global("Game.GetPlayerMaxStockAmmo()"), "0");
  g_clLocal[0].connectionState = 0;
  EXPECT_EQ(Global("select('#', Game.GetPlayerWeaponClass())"), "0") << "only while connected";
}

TEST_F(LuiWeaponRowsTest, OffhandCountsFollowWhatThePlayerMayThrow) {
  WeaponDef frag = {};
  Define(&frag, "lui_frag", 4, 1);
  const uint32_t fragIndex = BG_SetupWeaponDef(&frag, nullptr, true);
  // Only the primary offhand is set, which is why the smoke count stays 0 while the frag count is
  // 2.
  ps_->offHandPrimary = fragIndex;
  BG_SetClipAmmo(ps_, BG_GetWeaponClipType(fragIndex, false), 0, 2);
  EXPECT_EQ(Global("Game.GetPlayerFragAmmo()"), "2");
  EXPECT_EQ(Global("Game.GetPlayerSmokeAmmo()"), "0");
  EXPECT_EQ(Global("Game.GetPlayerFragWeapon()"), "lui_frag");
  // The watch gives 2 for movement types 0 and 6, and 0 for type 7 or when flag 0x200000 is set.
  // The ammunition itself never changes between the cases.
  const struct {
    uint8_t pmType;
    int32_t eFlags;
    int32_t count;
  } cases[] = {{0, 0, 2}, {6, 0, 2}, {7, 0, 0}, {0, 0x200000, 0}};
  for (const auto& c : cases) {
    ps_->pm_type = c.pmType;
    ps_->eFlags = c.eFlags;
    LUI_InitIntWatchCaches();  // computed afresh, not kept from the case before
    int32_t v = -1;
    ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_LETHAL_COUNT, 0, &v));
    EXPECT_EQ(v, c.count) << int(c.pmType) << " " << c.eFlags;
    EXPECT_EQ(Global("Game.GetPlayerFragAmmo()"), "2") << "the row forces the count";
  }
}

// Writes a value at a definition field's stored offset, as a zone would hold it.
template <typename T>
void SetField(WeaponDef* def, int key, T value) {
  // The key is used as a byte offset, and exactly sizeof(T) bytes are written. Callers therefore
  // name T: a plain 1 for a one-byte flag would be taken as an int and overwrite the three bytes
  // after it.
  memcpy(reinterpret_cast<uint8_t*>(def) + key, &value, sizeof(value));
}

// The rifle (alternate: the launcher) and the pistol carried, with icons and slot flags; the
// eight action slots hold a weapon, the alternate mode, an override, night vision and a weapon
// the player does not carry.
class LuiActionSlotRowsTest : public LuiWeaponRowsTest {
 protected:
  void SetUp() override {
    LuiWeaponRowsTest::SetUp();
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    launcherIcon_.info.name = "lui_launcher_icon";
    pistolIcon_.info.name = "lui_pistol_icon";
    SetField<const Material*>(&launcher_, WEAPON_KEY_HUD_ICON, &launcherIcon_);
    SetField<const Material*>(&pistol_, WEAPON_KEY_HUD_ICON, &pistolIcon_);
    SetField<uint8_t>(&launcher_, WEAPON_KEY_ACTION_SLOT_SHOW_AMMO, 1);
    SetField<uint8_t>(&pistol_, WEAPON_KEY_ACTION_SLOT_SHOW_AMMO, 1);
    // The low-ammo limit is this fraction of the clip: 1.0 of the launcher's single round gives 1,
    // and 0.25 of the pistol's 12 gives 3.
    SetField<float>(&launcher_, WEAPON_KEY_LOW_AMMO_FRACTION, 1.0f);
    SetField<float>(&pistol_, WEAPON_KEY_LOW_AMMO_FRACTION, 0.25f);
    // The launcher is left out of the carried weapons on purpose. It can be reached only as the
    // rifle's alternate mode, so the slot that names it directly counts as a weapon not carried.
    ps_->weapons[0] = rifleIndex_;
    ps_->weapons[1] = pistolIndex_;
    Hold(rifleIndex_, 27, 0);
    // Passing true selects the clip of the rifle's alternate mode, so this one round is separate
    // from the 27 loaded by Hold.
    BG_SetClipAmmo(ps_, BG_GetWeaponClipType(rifleIndex_, true), 0, 1);  // the launcher round
    BG_SetClipAmmo(ps_, BG_GetWeaponClipType(pistolIndex_, false), 0, 7);
    Slot(0, ACTIONSLOT_WEAPON, pistolIndex_, 0);
    Slot(1, ACTIONSLOT_ALTMODE, 0, 0);
    // Names the same pistol as slot 0; the non-zero material makes it an override, which shows an
    // icon but no ammunition. Slots 5 to 7 are never set and stay empty.
    Slot(2, ACTIONSLOT_WEAPON, pistolIndex_, 5);
    Slot(3, ACTIONSLOT_NIGHTVISION, 0, 0);
    Slot(4, ACTIONSLOT_WEAPON, launcherIndex_, 0);
  }
  void TearDown() override {
    *CG_GetActiveFrameState(0) = CgActiveFrameState{};
    LuiWeaponRowsTest::TearDown();
  }
  // Takes the slot number as Lua counts it, from 0, and adds 1 for the accessors: Slot(0, ...)
  // writes accessor slot 1.
  void Slot(int slot, uint32_t kind, uint32_t weapon, int16_t material) {
    BG_ActionSlotKind(ps_, slot + 1) = kind;
    BG_ActionSlotWeapon(ps_, slot + 1) = weapon;
    BG_ActionSlotMaterial(ps_, slot + 1) = material;
  }
  struct Case {
    const char* expression;
    const char* value;
  };
  void Expect(const Case* cases, size_t count, const char* what) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(Global(cases[i].expression), cases[i].value) << what << ": " << cases[i].expression;
  }
  Material launcherIcon_ = {}, pistolIcon_ = {};
};

TEST_F(LuiActionSlotRowsTest, SlotsByKind) {
  // Slot 0 reads the pistol's 7 rounds although the rifle is in use, and slot 1 reads the
  // launcher's single round through the rifle.
  const Case normal[] = {
      {"Game.GetPlayerActionSlotAmmo(0)", "7"},
      {"Game.GetPlayerActionSlotShowAmmo(0)", "true"},
      {"Game.GetPlayerActionSlotActive(0)", "false"},
      {"Game.GetPlayerActionSlotMaterial(0) ~= nil", "true"},
      {"Game.GetPlayerActionSlotAmmo(1)", "1"},  // the launcher's round
      {"Game.GetPlayerActionSlotShowAmmo(1)", "true"},
      {"Game.GetPlayerActionSlotActive(1)", "false"},
      {"Game.GetPlayerActionSlotMaterial(1) ~= nil", "true"},
      {"select('#', Game.GetPlayerActionSlotAmmo(2))", "0"},  // an override shows no ammo
      {"Game.GetPlayerActionSlotShowAmmo(2)", "false"},
      {"select('#', Game.GetPlayerActionSlotAmmo(3))", "0"},
      {"Game.GetPlayerActionSlotActive(3)", "false"},  // night vision off
      {"Game.GetPlayerActionSlotShowAmmo(3)", "false"},
      {"select('#', Game.GetPlayerActionSlotAmmo(4))", "0"},  // not carried
      {"select('#', Game.GetPlayerActionSlotMaterial(4))", "0"},
      {"select('#', Game.GetPlayerActionSlotAmmo(7))", "0"},  // an empty slot
      {"Game.GetPlayerActionSlotActive(7)", "false"},
      {"Game.GetWeaponAltModeAmmo()", "1"},
      {"Game.GetWeaponAltModeMaterial()", "lui_launcher_icon"},
      {"Game.IsWeaponInAltMode()", "false"},
  };
  Expect(normal, std::size(normal), "normal mode");
  // A watch has to give a number where the Lua row returns no value, and uses -1 for it: slot 2,
  // the override, gives -1 here.
  const struct {
    int id, slot;
    int32_t value;
  } watches[] = {{LUI_WATCH_ACTION_SLOT_AMMO, 0, 7},   {LUI_WATCH_ACTION_SLOT_AMMO, 2, -1},
                 {LUI_WATCH_ACTION_SLOT_AMMO, 1, 1},   {LUI_WATCH_ACTION_SLOT_ACTIVE, 1, 0},
                 {LUI_WATCH_ALT_MODE_AMMO, 0, 1}};
  for (const auto& w : watches) {
    LUI_InitIntWatchCaches();
    // Begins at -2 because -1 is a real answer of these watches.
    int32_t v = -2;
    ASSERT_TRUE(LUI_GetIntWatch(0, w.id, w.slot, &v)) << w.id << " " << w.slot;
    EXPECT_EQ(v, w.value) << w.id << " " << w.slot;
  }

  ps_->weapFlags |= WEAPFLAG_ALT_MODE;
  // Slot 0 follows the chosen weapon and not the one in use: the player state still holds the
  // rifle, yet the pistol's slot becomes active.
  CG_GetActiveFrameState(0)->weaponSelect = pistolIndex_;  // the pistol is chosen
  const Case alternate[] = {
      {"Game.GetPlayerActionSlotActive(0)", "true"},
      {"Game.IsWeaponInAltMode()", "true"},
      // The pistol has no alternate mode: the rifle in the list is the alternate-mode weapon.
      {"Game.GetPlayerActionSlotActive(1)", "true"},
      {"Game.GetWeaponAltModeAmmo()", "1"},
  };
  Expect(alternate, std::size(alternate), "alternate mode");

  // On a ladder the alternate-mode slot gives neither ammunition nor an icon, although the rifle
  // and its launcher round are still there.
  ps_->moveFlags |= 0x8;  // on a ladder
  EXPECT_EQ(Global("select('#', Game.GetPlayerActionSlotAmmo(1))"), "0");
  EXPECT_EQ(Global("select('#', Game.GetPlayerActionSlotMaterial(1))"), "0");

  // Only the pistol remains in the list, so no alternate-mode weapon is found, even though the
  // weapon in use is still set to the rifle. The mode and ladder flags are cleared below so that
  // they cannot be the cause of the empty answers.
  ps_->weapons[0] = 0;  // no weapon with an alternate mode left
  ps_->weapFlags &= ~WEAPFLAG_ALT_MODE;
  ps_->moveFlags = 0;
  const Case none[] = {
      {"select('#', Game.GetWeaponAltModeAmmo())", "0"},
      {"select('#', Game.GetWeaponAltModeMaterial())", "0"},
      {"Game.GetPlayerActionSlotActive(1)", "false"},
  };
  Expect(none, std::size(none), "no alternate mode");
}

TEST_F(LuiWeaponRowsTest, WithoutACurrentClientThereIsNoDisplayName) {
  Hold(rifleIndex_, 1, 0);
  LUI_SetCurrentClient(-1);
  // Filled beforehand to show that the function empties the buffer even when it returns false.
  char name[1024] = "stale";
  EXPECT_FALSE(LUI_GetWeaponDisplayName(0, name, sizeof(name)));
  EXPECT_STREQ(name, "") << "the caller's buffer is not left with an old name";
  EXPECT_EQ(Global("select('#', Game.GetPlayerWeaponDisplayName())"), "0");
}

TEST_F(LuiActionSlotRowsTest, SlotAndHandArgumentsOutOfRangeRaise) {
  // The eight slots are 0 to 7, so 8 and -1 lie just outside. The signature shot count takes a
  // hand, where 3 is past the last.
  const char* const refused[] = {
      "Game.GetPlayerActionSlotAmmo(8)",     "Game.GetPlayerActionSlotAmmo(-1)",   "Game.GetPlayerActionSlotAmmo()",
      "Game.GetPlayerActionSlotAmmo(1, 2)",  "Game.GetPlayerActionSlotAmmo('x')",  "Game.GetPlayerActionSlotShowAmmo(8)",
      "Game.GetPlayerActionSlotActive(99)",  "Game.GetPlayerActionSlotMaterial(8)", "Game.GetSignatureShotCount(3)",
      "Game.GetSignatureShotCount()",
  };
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  // A slot index past the eight read by the watches answers nothing, never a neighbour.
  int32_t v = -2;
  ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_ACTION_SLOT_AMMO, 8, &v));
  EXPECT_EQ(v, -1);
  // An active watch has only yes or no to give, so a bad slot reads as 0, not active. The material
  // watch below reports it by returning false.
  ASSERT_TRUE(LUI_GetIntWatch(0, LUI_WATCH_ACTION_SLOT_ACTIVE, -1, &v));
  EXPECT_EQ(v, 0);
  const Material* material = nullptr;
  EXPECT_FALSE(LUI_GetMaterialWatch(0, LUI_WATCH_ACTION_SLOT_MATERIAL, 8, &material));
}

// The hide-stock flag is the launcher's only while the player is in alternate mode.
TEST_F(LuiActionSlotRowsTest, StockAmmoHiddenByTheFlagOfTheMode) {
  // Each row sets the rifle's flag, the launcher's flag and the mode. With 1, 0 the stock is
  // hidden in normal mode and shown in alternate mode; with 0, 1 it is the other way round.
  const struct {
    uint8_t rifle, launcher;
    bool alternate;
    const char* hidden;
  } cases[] = {
      {1, 0, false, "true"}, {1, 0, true, "false"}, {0, 1, false, "false"}, {0, 1, true, "true"}, {0, 0, true, "false"},
  };
  for (const auto& c : cases) {
    SetField<uint8_t>(&rifle_, WEAPON_KEY_HIDE_STOCK_AMMO, c.rifle);
    SetField<uint8_t>(&launcher_, WEAPON_KEY_HIDE_STOCK_AMMO, c.launcher);
    ps_->weapFlags = c.alternate ? WEAPFLAG_ALT_MODE : 0;
    EXPECT_EQ(Global("Game.IsStockAmmoHidden()"), c.hidden) << int(c.rifle) << int(c.launcher) << c.alternate;
  }
  // The launcher's flag is 0 from the last case, but with no weapon there is no definition to ask;
  // the row still answers false here and falls silent only once disconnected.
  ps_->weapon = 0;
  EXPECT_EQ(Global("Game.IsStockAmmoHidden()"), "false") << "no weapon";
  g_clLocal[0].connectionState = 0;
  EXPECT_EQ(Global("select('#', Game.IsStockAmmoHidden())"), "0") << "only while connected";
}

TEST_F(LuiActionSlotRowsTest, WeaponStateRowsOfTheWeaponInUse) {
  const Case rifle[] = {
      {"Game.GetPlayerClipLowAmmoThreshold()", "1"},  // the launcher's: a whole clip of one
      {"Game.IsWeaponAutoReload()", "true"},
      {"Game.GetSignatureShotCount(2)", "0"},
      {"Game.GetPlayerWeaponGreebleName()", "nil"},
      {"Game.GetPlayerWeaponName()", "lui_rifle"},
  };
  Expect(rifle, std::size(rifle), "rifle");
  // The row is the reverse of the field: 0 reads as true, and 1 turns it to false. In alternate
  // mode the launcher's field, still 0, is read and the answer is true again.
  rifle_.autoReload = 1;
  EXPECT_EQ(Global("Game.IsWeaponAutoReload()"), "false");
  ps_->weapFlags |= WEAPFLAG_ALT_MODE;
  EXPECT_EQ(Global("Game.IsWeaponAutoReload()"), "true") << "the launcher's field in alternate mode";
  ps_->weapFlags = 0;
  Hold(pistolIndex_, 12, 0);
  const Case pistol[] = {
      {"Game.GetPlayerClipLowAmmoThreshold()", "3"},  // a quarter of twelve
      {"Game.GetPlayerWeaponName()", "lui_pistol"},
      {"Game.IsWeaponAutoReload()", "true"},
  };
  Expect(pistol, std::size(pistol), "pistol");
  ps_->weapon = 0;
  // The carried weapons are emptied as well, so that no rifle is left in the list to supply an
  // alternate mode.
  ps_->weapons[0] = ps_->weapons[1] = 0;
  const Case unarmed[] = {
      {"Game.GetPlayerClipLowAmmoThreshold()", "0"},
      {"Game.IsWeaponAutoReload()", "false"},
  };
  Expect(unarmed, std::size(unarmed), "no weapon");
}

// Keeps each block the table parser asks for, so that the test can free them when it is done with
// the table.
std::vector<void*> s_tableBlocks;
// The parser takes a plain function with no context argument, so the list of blocks has to live
// outside the test. Blocks come back zeroed.
void* TableAlloc(size_t size) {
  s_tableBlocks.push_back(calloc(1, size));
  return s_tableBlocks.back();
}

TEST_F(LuiGameRowsTest, PerkSlotsByTheirTableRows) {
  Com_InitParse();
  StringTable* table = nullptr;
  // The last row of a perk number gives its reference; a row with no reference gives none.
  StringTable_ParseCsv("5,specialty_fastreload,PERKS_SLEIGHT,icon_a\n5,specialty_quickdraw,PERKS_QUICKDRAW,icon_b\n"
                       "7,,,\n",
                       &table, "mp/perktable.csv", TableAlloc);
  ASSERT_NE(table, nullptr);
  XAssetHeader slot = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
  PlayerState* ps = CG_PredictedPlayerState(0);
  // Slot 0 holds perk 5, whose two rows name different perks, so PERKS_QUICKDRAW from the later
  // row must win. Slot 1 is left at 0 as the empty slot.
  BG_PerkSlot(ps, 0) = 5;
  // Perk 7 has a row but no reference in it, so neither a name nor a material is returned: having
  // a row is not enough.
  BG_PerkSlot(ps, 2) = 7;
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"Game.GetPerkNameForSlot(0)", "PERKS_QUICKDRAW"},
      {"type(Game.GetPlayerPerkSlotMaterial(0))", "userdata"},
      {"select('#', Game.GetPerkNameForSlot(1))", "0"},  // an empty slot
      {"select('#', Game.GetPerkNameForSlot(2))", "0"},  // no reference
      {"select('#', Game.GetPlayerPerkSlotMaterial(2))", "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  // A slot number out of range is refused, while a valid slot with nothing to show returns no
  // value.
  for (const char* call : {"Game.GetPerkNameForSlot(9)", "Game.GetPerkNameForSlot(-1)", "Game.GetPerkNameForSlot()"}) {
    EXPECT_EQ(Run(call), "(empty)") << call;
  }
  *ps = PlayerState{};
  for (void* p : s_tableBlocks) free(p);
  s_tableBlocks.clear();
}

}  // namespace
