// The TRZ, CharacterScene and Wayfarer rows: the spectator's follow commands and view state over
// a small client game, what the character scene is handed, and the account menus' answers over
// account states.

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_main.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_spectator_input.h"
#include "core/config/cmd_buffer.h"
#include "core/config/localize.h"
#include "lui_test_support.h"
#include "online/community/wayfarer.h"
#include "online/platform/live_user.h"
#include "ui/lui/char_scene.h"

namespace {

// The local player's client number. SetUp gives it to both the client game and the snapshot's
// player state, so a test starts with nobody followed. Being non-zero, it also differs from what a
// cleared record holds.
constexpr int kSelf = 7;

// Runs the TRZ rows over client 0's globals. The view settings, highlight and outline mode live
// outside the fixture and outlast a test, so SetUp and TearDown both put them back to their
// resting values.
class LuiTrzTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    CG_ResetClientInfos(0);
    cgameGlob[0].clientNum = kSelf;
    snapshot_ = std::make_unique<ClientGameSnapshot>();
    memset(snapshot_.get(), 0, sizeof(*snapshot_));
    snapshot_->ps.clientNum = kSelf;
    // The client game only borrows this pointer, while snapshot_ owns the memory. The memset of
    // cgameGlob in TearDown drops the pointer before the fixture's members are destroyed.
    cgameGlob[0].currentSnapshot = snapshot_.get();
    CG_SetPlayerOutlineMode(0);
    // -1 means no client is highlighted; 0 would not do, as it can be a client's number.
    CG_SetHighlightedClient(-1);
    CG_SetCasterView(0, false);
    CG_SetSpectatorThirdPerson(0, 0);
    // Empties the command text, so that a test reads only what its own rows queued.
    CmdBuf_Init();
  }
  void TearDown() override {
    CG_SetSpectatorThirdPerson(0, 0);
    CG_SetCasterView(0, false);
    CG_SetPlayerOutlineMode(0);
    CG_SetHighlightedClient(-1);
    CG_ResetClientInfos(0);
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    LuiTest::TearDown();
  }
  // Changes only whose view the snapshot shows; the local client number stays kSelf. Following is
  // the difference between the two, so Follow(3) starts it and Follow(kSelf) ends it.
  void Follow(int clientNum) { snapshot_->ps.clientNum = clientNum; }
  // Advances the mode by one step and returns where it landed. Each call builds on the mode the
  // last one left, so the order of calls in a test matters.
  int OutlineAfterToggle() {
    EXPECT_EQ(Run("TRZ.TogglePlayerOutlines()"), "");
    return CG_GetStatic()->playerOutlineMode;
  }

  std::unique_ptr<ClientGameSnapshot> snapshot_;
};

// The rows queue text for the command buffer, each command ending in a newline. Client numbers are
// cut towards zero, so 3.9 gives 3 and -2.9 gives -2, where rounding down would give -3. A numeric
// string is converted, and FollowPrev ignores its extra arguments.
TEST_F(LuiTrzTest, FollowRowsQueueTheirCommandsOnTheCurrentClient) {
  struct Case {
    const char* call;
    const char* command;
  } cases[] = {
      {"TRZ.FollowNext()", "follownext\n"},
      {"TRZ.FollowPrev(1, 2)", "followprev\n"},
      {"TRZ.FollowClientnum(3.9)", "followclientnum 3\n"},
      {"TRZ.FollowClientnum('5')", "followclientnum 5\n"},
      {"TRZ.FollowClientnum(-2.9)", "followclientnum -2\n"},
      {"TRZ.SetCamera(2)", "settrzcamera 2\n"},
      {"TRZ.StopFollow()", "stopfollow\n"},
  };
  for (const Case& c : cases) {
    // Queued commands stay in the buffer, as nothing runs them here. Without emptying it, the
    // second case would read "follownext\nfollowprev\n".
    CmdBuf_Init();
    EXPECT_EQ(Run(c.call), "") << c.call;
    EXPECT_STREQ(CmdBuf_GetText(), c.command) << c.call;
  }
}

// Run answers "" for code that ran through and "(empty)" for these calls, which raise.
// SetThirdPerson wants a real boolean, so 1 is refused, and IsThirdPerson accepts no argument at
// all.
TEST_F(LuiTrzTest, RequiredArgumentsAreCheckedBeforeAnythingHappens) {
  const char* const calls[] = {
      "TRZ.FollowClientnum()",  "TRZ.FollowClientnum('x')", "TRZ.SetCamera({})",     "TRZ.HighlightClientNum()",
      "TRZ.SetThirdPerson(1)",  "TRZ.SetThirdPerson()",     "TRZ.IsThirdPerson(1)",
  };
  for (const char* call : calls) {
    EXPECT_EQ(Run(call), "(empty)") << call;
    EXPECT_STREQ(CmdBuf_GetText(), "") << call;
  }
  // Highlight and third person are stored as state and not queued as commands, so the empty
  // command buffer alone would not show that the refused calls left them as they were.
  EXPECT_EQ(CG_GetStatic()->highlightedClient, -1);
  EXPECT_EQ(CG_GetSpectatorThirdPerson(0), 0);
}

TEST_F(LuiTrzTest, StopFollowPutsTheFieldOfViewBack) {
  Dvar* fov = Dvar_RegisterFloat(CG_DVAR_FIELD_OF_VIEW, "cg_fieldOfView", 65.0f, 65.0f, 90.0f, 0);
  // 80 lies within the registered range of 65 to 90, so it holds until StopFollow returns the
  // value to 65.
  Dvar_SetFloat(fov, 80.0f);
  EXPECT_EQ(Run("TRZ.StopFollow()"), "");
  EXPECT_FLOAT_EQ(Dvar_GetFloat(fov), 65.0f);
}

TEST_F(LuiTrzTest, OutlinesStepByWhetherAPlayerIsFollowed) {
  // Watching oneself: 0 and 2 alternate.
  EXPECT_EQ(OutlineAfterToggle(), 2);
  EXPECT_EQ(OutlineAfterToggle(), 0);
  EXPECT_EQ(OutlineAfterToggle(), 2);
  // Following another player: 0, 1, 2 and round again.
  Follow(3);
  // The mode carried over from the steps above is 2, the end of the round, so the first step with
  // a followed player wraps to 0.
  EXPECT_EQ(OutlineAfterToggle(), 0);
  EXPECT_EQ(OutlineAfterToggle(), 1);
  EXPECT_EQ(OutlineAfterToggle(), 2);
  EXPECT_EQ(OutlineAfterToggle(), 0);
  // A mode from elsewhere steps as 0 does; 1 without a followed player falls to 0.
  CG_SetPlayerOutlineMode(5);
  // Client 3 is still followed here, so mode 5, treated as 0, steps to 1. Without a followed
  // player 0 would step to 2.
  EXPECT_EQ(OutlineAfterToggle(), 1);
  Follow(kSelf);
  CG_SetPlayerOutlineMode(1);
  EXPECT_EQ(OutlineAfterToggle(), 0);
}

// GetFollowedClientNum answers nil, not the player's own number, while nobody is followed. A
// script must test for nil before using the result as a number.
TEST_F(LuiTrzTest, TheFollowedPlayerIsTheSnapshotsWhenItIsNotOnesOwn) {
  EXPECT_EQ(Global("TRZ.IsFollowing()"), "false");
  EXPECT_EQ(Global("TRZ.GetFollowedClientNum()"), "nil");
  Follow(3);
  EXPECT_EQ(Global("TRZ.IsFollowing()"), "true");
  EXPECT_EQ(Global("TRZ.GetFollowedClientNum()"), "3");
  // Before the first snapshot nobody else is shown.
  cgameGlob[0].currentSnapshot = nullptr;
  // The fixture's snapshot still names client 3, so these answers come from the missing pointer
  // and not from a return to the player's own view.
  EXPECT_EQ(Global("TRZ.IsFollowing()"), "false");
  EXPECT_EQ(Global("TRZ.GetFollowedClientNum()"), "nil");
}

// Two conditions must hold together: the caster view is on, and the local player's client record
// is valid. They are switched one at a time so that each is seen to be needed.
TEST_F(LuiTrzTest, TheSpectatorFlagNeedsAValidRecordOfTheLocalPlayer) {
  EXPECT_EQ(Global("TRZ.IsTRZSpectator()"), "false");
  CG_SetCasterView(0, true);
  EXPECT_EQ(Global("TRZ.IsTRZSpectator()"), "false");
  CG_GetClientInfo(0, kSelf)->valid = 1;
  EXPECT_EQ(Global("TRZ.IsTRZSpectator()"), "true");
  CG_SetCasterView(0, false);
  EXPECT_EQ(Global("TRZ.IsTRZSpectator()"), "false");
}

TEST_F(LuiTrzTest, ThirdPersonFollowsTheRowUnlessTheViewRuleForcesIt) {
  EXPECT_EQ(Run("TRZ.SetThirdPerson(true)"), "");
  EXPECT_EQ(Global("TRZ.IsThirdPerson()"), "true");
  EXPECT_EQ(Run("TRZ.SetThirdPerson(false)"), "");
  EXPECT_EQ(Global("TRZ.IsThirdPerson()"), "false");
  // A spectator under the first-person-only rule stays in first person.
  Dvar_RegisterInt(CG_DVAR_SPECTATOR_VIEW_RULE, "cg_spectatorViewRule", 1, 0, 2, 0);
  cgameGlob[0].localPredictedState.pm_type = 5;
  // The last value set was false, so true is set again here; the false read below then comes from
  // the rule. The row itself raises nothing, so a script can't take the value it set as the view
  // it gets.
  EXPECT_EQ(Run("TRZ.SetThirdPerson(true)"), "");
  EXPECT_EQ(Global("TRZ.IsThirdPerson()"), "false");
}

TEST_F(LuiTrzTest, HighlightStoresTheTruncatedClientNumber) {
  EXPECT_EQ(Run("TRZ.HighlightClientNum(4.7)"), "");
  EXPECT_EQ(CG_GetStatic()->highlightedClient, 4);
}

// What the character scene was handed, call by call.
struct SeenCall {
  // The name the scene was called with, which can differ from the row's: FreeCharacterScene
  // arrives as "Release".
  std::string op;
  uint32_t id;
  std::string name;  // "(id)" for the by-id form
  // An absent text is kept as "(none)", which tells it apart from an empty one.
  std::vector<std::string> texts;
  // Their meaning depends on op: the blend for PlayAnim, the angle for SetFOV, the coordinates for
  // SetCharacterUVs.
  float numbers[4];
  int32_t integer;
  bool flags[3];
};
// The recorder is a free function with no fixture to write to, so its records are kept here. The
// fixture clears them before and after each test.
std::vector<SeenCall> s_sceneCalls;

// Copies the call into strings of its own, so a test can read the record after the row has
// returned, whatever becomes of the pointers the call carried.
void RecordSceneCall(const CharSceneCall& call) {
  // A null name marks a character given by handle. It must be replaced before it reaches
  // std::string, which can't be built from a null pointer.
  SeenCall seen = {call.op, call.character.id, call.character.name ? call.character.name : "(id)", {}, {}, call.integer,
                   {call.flags[0], call.flags[1], call.flags[2]}};
  for (const char* text : call.texts) seen.texts.push_back(text ? text : "(none)");
  // The size is that of the record's array, so the call's own array must hold at least four
  // floats.
  memcpy(seen.numbers, call.numbers, sizeof(seen.numbers));
  s_sceneCalls.push_back(seen);
}

// Watches the boundary between the CharacterScene rows and the scene: scripts call the rows, and
// the observer notes what was handed over.
class LuiCharacterSceneTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    s_sceneCalls.clear();
    // Set after the UI has started, so that nothing done during the start is recorded.
    CharScene_SetObserver(RecordSceneCall);
    // A handle as the scene would give one: a light userdata holding the id.
    lua_pushlightuserdata(L, reinterpret_cast<void*>(static_cast<uintptr_t>(42)));
    lua_setglobal(L, "Handle");
  }
  void TearDown() override {
    // Taken out before the base class shuts the UI down, so that closing it adds no records.
    CharScene_SetObserver(nullptr);
    s_sceneCalls.clear();
    LuiTest::TearDown();
  }
  // The one call the row made.
  SeenCall Only(const std::string& code) {
    // Dropping older records lets the size check below mean exactly one call from this code. A row
    // that raised, or called the scene twice, fails here.
    s_sceneCalls.clear();
    EXPECT_EQ(Run(code), "") << code;
    EXPECT_EQ(s_sceneCalls.size(), 1u) << code;
    // EXPECT_EQ does not end the function, and back() on an empty vector is undefined, so an empty
    // record stands in when no call was made.
    return s_sceneCalls.empty() ? SeenCall{} : s_sceneCalls.back();
  }
};

// The row goes by the number of arguments, not just their values: with the third left out the
// blend is 0, but an explicit nil gives 0.2.
TEST_F(LuiCharacterSceneTest, PlayAnimBlendsByItsThirdArgument) {
  struct Case {
    const char* call;
    float blend;
  } cases[] = {
      {"R = CharacterScene.PlayAnim('a', 'idle')", 0.0f},
      {"R = CharacterScene.PlayAnim('a', 'idle', nil)", 0.2f},
      {"R = CharacterScene.PlayAnim('a', 'idle', 0.5)", 0.5f},
  };
  for (const Case& c : cases) {
    const SeenCall seen = Only(c.call);
    EXPECT_EQ(seen.op, "PlayAnim") << c.call;
    EXPECT_EQ(seen.name, "a") << c.call;
    EXPECT_EQ(seen.texts[0], "idle") << c.call;
    EXPECT_FLOAT_EQ(seen.numbers[0], c.blend) << c.call;
    EXPECT_EQ(Global("R"), "false") << c.call;
  }
}

// Covers wrong counts, types and ranges. The field of view must lie above 4 and below 180, texture
// coordinates between 0 and 1, and SetCharacterUVs takes a handle only, where most of these rows
// also accept a name.
TEST_F(LuiCharacterSceneTest, BadArgumentsRaiseBeforeTheSceneIsCalled) {
  const char* const calls[] = {
      "CharacterScene.PlayAnim('', 'idle')",
      "CharacterScene.PlayAnim('a', '')",
      "CharacterScene.PlayAnim('a')",
      "CharacterScene.PlayAnim('a', 'idle', 1, 2)",
      "CharacterScene.PlayAnim('a', 'idle', 'slow')",
      "CharacterScene.CreateCharacter('')",
      "CharacterScene.CreateCharacter()",
      "CharacterScene.SetFOV(4)",
      "CharacterScene.SetFOV(180)",
      "CharacterScene.SetFOV('wide')",
      "CharacterScene.SetCharacterUVs('a', 0, 0, 1, 1)",
      "CharacterScene.SetCharacterUVs(Handle, 0, 0, 1.5, 1)",
      "CharacterScene.SetCharacterUVs(Handle, -0.1, 0, 1, 1)",
      "CharacterScene.SetCharacterUVs(Handle, 0, 0, 1)",
      "CharacterScene.PositionRelativeToCamera('', 1, 2, 3)",
      "CharacterScene.SetSpin('a', 1, 2)",
      "CharacterScene.SetMovement('a', 1, 2, 3)",
      "CharacterScene.SetLightDir('x', 1, 2, 3)",
      "CharacterScene.ChangeHead({}, 'h')",
      "CharacterScene.ChangeBody('a')",
      "CharacterScene.SetAkimbo('a', 1)",
      "CharacterScene.FreeCharacter()",
  };
  for (const char* call : calls) {
    s_sceneCalls.clear();
    EXPECT_EQ(Run(call), "(empty)") << call;
    EXPECT_TRUE(s_sceneCalls.empty()) << call;
  }
}

TEST_F(LuiCharacterSceneTest, FieldOfViewAndVisionSetAnswerTheirArgument) {
  EXPECT_FLOAT_EQ(Only("R = CharacterScene.SetFOV(90)").numbers[0], 90.0f);
  EXPECT_EQ(Global("R"), "90");
  // 4.5 is accepted although 4 is refused, so the lower limit is not a matter of whole numbers.
  EXPECT_EQ(Global("CharacterScene.SetFOV(4.5)"), "4.5");
  EXPECT_EQ(Only("R = CharacterScene.SetVisionSet('dusk')").texts[0], "dusk");
  EXPECT_EQ(Global("R"), "dusk");
}

// A light userdata is read as an id and a string as a name. A plain number is not an id: 5 becomes
// the name "5".
TEST_F(LuiCharacterSceneTest, CharactersAreNamedByHandleOrByName) {
  SeenCall seen = Only("CharacterScene.FreeCharacter(Handle)");
  EXPECT_EQ(seen.id, 42u);
  EXPECT_EQ(seen.name, "(id)");
  EXPECT_EQ(Only("CharacterScene.FreeCharacter('bob')").name, "bob");
  EXPECT_EQ(Only("CharacterScene.FreeCharacter(5)").name, "5");
  seen = Only("CharacterScene.SetCharacterUVs(Handle, 0, 0, 1, 1)");
  EXPECT_EQ(seen.id, 42u);
  EXPECT_FLOAT_EQ(seen.numbers[2], 1.0f);
  seen = Only("CharacterScene.SetBlendedRotation(Handle, 1, 2, 3, 9)");
  EXPECT_EQ(seen.id, 42u);
  // The numbers start after the handle: 1 is numbers[0] and 3 is numbers[2].
  EXPECT_FLOAT_EQ(seen.numbers[0], 1.0f);
  EXPECT_FLOAT_EQ(seen.numbers[2], 3.0f);
  seen = Only("CharacterScene.SetAkimbo('bob', true)");
  EXPECT_TRUE(seen.flags[0]);
}

// Arguments go by position: the character, four texts, three flags, then a number. A nil text
// keeps its place, so 'w' in the second case is still the third text. The flags go by Lua truth,
// so 1 counts as true, unlike in SetAkimbo. The number is 0 when left out, -1 when given as nil,
// and 3.7 is cut to 3.
TEST_F(LuiCharacterSceneTest, CreateCharacterHandsItsTextsFlagsAndNumber) {
  struct Case {
    const char* call;
    const char* texts[4];
    bool flags[3];
    int32_t value;
  } cases[] = {
      {"R = CharacterScene.CreateCharacter('bob')", {"(none)", "(none)", "(none)", "(none)"}, {}, 0},
      {"R = CharacterScene.CreateCharacter('bob', 'h', nil, 'w')", {"h", "(none)", "w", "(none)"}, {}, 0},
      {"R = CharacterScene.CreateCharacter(7, 'a', 'b', 'c', 'd', true, nil, 1, 3.7)", {"a", "b", "c", "d"},
       {true, false, true}, 3},
      {"R = CharacterScene.CreateCharacter('bob', nil, nil, nil, nil, false, false, false, nil)",
       {"(none)", "(none)", "(none)", "(none)"}, {}, -1},
  };
  for (const Case& c : cases) {
    const SeenCall seen = Only(c.call);
    EXPECT_EQ(seen.op, "CreateCharacter");
    for (int i = 0; i < 4; i++) EXPECT_EQ(seen.texts[i], c.texts[i]) << c.call << " text " << i;
    for (int i = 0; i < 3; i++) EXPECT_EQ(seen.flags[i], c.flags[i]) << c.call << " flag " << i;
    EXPECT_EQ(seen.integer, c.value) << c.call;
    // This system's scene makes no character: the row answers nothing.
    EXPECT_EQ(Global("R"), "nil");
  }
  // Reading R can't tell a returned nil from no value at all; counting the results shows that
  // there are none.
  EXPECT_EQ(Global("select('#', CharacterScene.CreateCharacter('bob'))"), "0");
}

// -1 stands for no number. A fourth argument is not an error, but it makes the row pass over the
// third as well, so (2, 3) gives -1 and not 2.
TEST_F(LuiCharacterSceneTest, ChangeBodyTakesAThirdNumberOnlyWithExactlyThree) {
  EXPECT_EQ(Only("CharacterScene.ChangeBody('a', 'b')").integer, -1);
  EXPECT_EQ(Only("CharacterScene.ChangeBody('a', 'b', 2.9)").integer, 2);
  EXPECT_EQ(Only("CharacterScene.ChangeBody('a', 'b', 2, 3)").integer, -1);
}

TEST_F(LuiCharacterSceneTest, AnUnreadySceneIsOnlyReleased) {
  EXPECT_EQ(Global("CharacterScene.IsReady()"), "false");
  const SeenCall seen = Only("CharacterScene.FreeCharacterScene()");
  EXPECT_EQ(seen.op, "Release");
  EXPECT_EQ(seen.integer, 1);
}

// Stands in for the language files. The placeholders show the order in which the rows pass their
// values: days to seconds for time played, month before day for last played. A key answered with
// null shows up as the key itself, which the platform test uses.
const char* Translation(const char* key) {
  if (strcmp(key, "LUA_MENU_WAYFARER_TIME_PLAYED") == 0) return "&&1d &&2h &&3m &&4s";
  if (strcmp(key, "LUA_MENU_WAYFARER_LAST_PLAYED") == 0) return "&&1/&&2/&&3 &&4:&&5";
  // Used for a platform with no text of its own. The number is the record's index plus one, so
  // "console" at index 2 reads "Platform 3".
  if (strcmp(key, "LUA_MENU_WAYFARER_PLATFORM_OTHER") == 0) return "Platform &&1";
  if (strcmp(key, "LUA_MENU_WAYFARER_PLATFORM_PC") == 0) return "PC";
  return nullptr;
}

// Runs the Wayfarer rows over the account state of controller 0, which is reset before and after
// each test. Tests write to that state directly to set up what a script should see.
class LuiWayfarerTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    AddStartFiles();
    Start(true);
    Wayfarer_ResetState();
    Loc_SetTranslationSourceForTest(Translation);
    Loc_RegisterDvars();
  }
  void TearDown() override {
    Loc_SetTranslationSourceForTest(nullptr);
    Wayfarer_ResetState();
    Live_SetUserForTest(0, nullptr, 0);
    LuiTest::TearDown();
  }
  // Points at the live state, so a write through it changes the next row's answer.
  WayfarerState* State() { return Wayfarer_State(0); }
  // The setter takes the whole list, so this copies the accounts already linked and adds one at
  // the end. The count must be below WAYFARER_MAX_LINKED_ACCOUNTS on entry.
  void Link(const char* type, uint64_t id) {
    qvAccountId all[WAYFARER_MAX_LINKED_ACCOUNTS];
    const WayfarerState* s = State();
    for (uint32_t i = 0; i < s->linkedCount; i++) all[i] = s->linkedAccounts[i];
    all[s->linkedCount] = qvAccountId(id, type);
    Wayfarer_SetLinkedAccountsForTest(all, static_cast<int>(s->linkedCount + 1));
  }
  void AddPlatform(const char* name, int64_t lastPlayed, uint32_t timePlayed) {
    WayfarerState* s = State();
    snprintf(s->platforms[s->platformCount].platform, sizeof(s->platforms[0].platform), "%s", name);
    s->platforms[s->platformCount].lastPlayed = lastPlayed;
    // The count goes up only with this last write, since the lines above still use it as the new
    // record's index.
    s->platforms[s->platformCount++].timePlayed = timePlayed;
  }
};

// The steps build on each other. Force overrides the flag that DoNotShowPopup clears, but not an
// unsuitable account, an existing save game or the service's setting.
TEST_F(LuiWayfarerTest, TheLinkPopupsFollowTheAccountsTheFlagAndForce) {
  // Without a cross-platform account the create popup shows while allowed, or when forced.
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkCreatePopup(0, false)"), "true");
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkVRXPopup(0, true)"), "false");
  EXPECT_EQ(Run("Wayfarer.DoNotShowPopup(0)"), "");
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkCreatePopup(0, false)"), "false");
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkCreatePopup(0, true)"), "true");
  // With one (its type in any case) the save-transfer popup takes over.
  Link("sorrel", 0x1234);
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkCreatePopup(0, true)"), "false");
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkVRXPopup(0, false)"), "false");
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkVRXPopup(0, true)"), "true");
  State()->showLinkPopup = 1;
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkVRXPopup(0, false)"), "true");
  State()->vrxSaveGame = 1;
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkVRXPopup(0, true)"), "false");
  EXPECT_EQ(Global("Wayfarer.HasVRXSaveGame(0)"), "true");
  // The service's setting turns both off.
  State()->vrxSaveGame = 0;
  Dvar_RegisterBool(WAYFARER_DVAR_POPUPS_ENABLED, "wayfarer_popups", false, 0);
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkVRXPopup(0, true)"), "false");
  // With no account linked and the popup forced, only the setting can still keep the create popup
  // away.
  State()->linkedCount = 0;
  EXPECT_EQ(Global("Wayfarer.ShouldShowLinkCreatePopup(0, true)"), "false");
}

// "sorrel" counts as a cross-platform account for the popups but not here, where the type must
// match in case too. The account's flag is needed as well: once it is cleared, the id reads 0
// although the account is still in the list.
TEST_F(LuiWayfarerTest, TheAccountIsKnownOnlyUnderItsExactType) {
  Link("sorrel", 0x55);
  EXPECT_EQ(Global("Wayfarer.HasVRXAccount(0)"), "false");
  Link(WAYFARER_VRX_PLATFORM, 0x1122334455667788ull);
  EXPECT_EQ(Global("Wayfarer.HasVRXAccount(0)"), "true");
  EXPECT_EQ(Wayfarer_GetLinkedAccountId(0), 0x1122334455667788ull);
  State()->hasVrxAccount = 0;
  EXPECT_EQ(Global("Wayfarer.HasVRXAccount(0)"), "false");
  EXPECT_EQ(Wayfarer_GetLinkedAccountId(0), 0u);
  EXPECT_EQ(Global("Wayfarer.HasVRXAccount(1)"), "false");
  EXPECT_EQ(Global("Wayfarer.HasVRXAccount(9)"), "false");
}

TEST_F(LuiWayfarerTest, ServiceQueriesAndConstantRows) {
  EXPECT_EQ(Global("Wayfarer.ServiceAvailable(0)"), "false");
  // The service counts as available once its query is done, not from the start.
  State()->opState[WAYFARER_OP_QUERY] = WAYFARER_DONE;
  EXPECT_EQ(Global("Wayfarer.ServiceAvailable(0)"), "true");
  EXPECT_EQ(Global("Wayfarer.HasPublicKey(0)"), "false");
  EXPECT_EQ(Run("Wayfarer.DownloadNonVRXPlatforms()"), "");
  EXPECT_EQ(Global("Wayfarer.NumFoundNonVRXPlatforms()"), "0");
  for (const char* row : {"StartContextSwitch", "IntegrateCACFile", "DeleteCACFile", "DownloadNonVRXPlatforms"}) {
    EXPECT_EQ(Global((std::string("select('#', Wayfarer.") + row + "())").c_str()), "0") << row;
  }
  EXPECT_EQ(Run("T = Wayfarer.GetAutofillData(3)"), "");
  // The fields joined are "us", day 1, month 1 and year 2000.
  EXPECT_EQ(Global("T.Country .. T.Day .. T.Month .. T.Year"), "us112000");
}

TEST_F(LuiWayfarerTest, PlatformRecordsDescribeThemselves) {
  // Last-played times are shown in local time, so the zone is fixed for the expected text; tzset
  // makes the C library read it anew.
  setenv("TZ", "UTC", 1);
  tzset();
  // 90061 seconds are 86400 + 3600 + 60 + 1, one of each unit. A last-played time of 0 means
  // never.
  AddPlatform("pc", 0, 90061);
  AddPlatform(WAYFARER_VRX_PLATFORM, 1700000000, 59);  // 2023-11-14 22:13 UTC
  AddPlatform("console", 1700000000, 0);
  struct Case {
    // Kind 0 is the last-played time, 1 the time played and 4 the platform's name. For these an
    // index outside the records gives nil, while kinds 2 and 7 give "Unknown" whatever the index.
    int index, kind;
    const char* text;
  } cases[] = {
      {0, 0, "LUA_MENU_WAYFARER_NEVER_PLAYED"},
      {0, 1, "1d 1h 1m 1s"},
      {0, 4, "PC"},
      {0, 2, "Unknown"},
      {1, 0, "11/14/2023 22:13"},
      {1, 1, "0d 0h 0m 59s"},
      {1, 4, "LUA_MENU_WAYFARER_PLATFORM_CURRENT"},
      {2, 4, "Platform 3"},
      {3, 4, "nil"},
      {-1, 0, "nil"},
      {9, 1, "nil"},
      {-1, 2, "Unknown"},
      {9, 7, "Unknown"},
  };
  for (const Case& c : cases) {
    const std::string call =
        "Wayfarer.GetPlatformDescriptionString(0, " + std::to_string(c.index) + ", " + std::to_string(c.kind) + ")";
    EXPECT_EQ(Global(call.c_str()), c.text) << call;
  }
  // The argument is a platform record's index, not a controller: record 1 was added under the VRX
  // type.
  EXPECT_EQ(Global("Wayfarer.IsVRXAccount(1)"), "true");
  EXPECT_EQ(Global("Wayfarer.IsVRXAccount(0)"), "false");
  EXPECT_EQ(Global("Wayfarer.IsVRXAccount(8)"), "false");
  unsetenv("TZ");
  tzset();
}

// These rows want the exact number and types of arguments: one too many raises, and neither 1 nor
// nil passes for a boolean.
TEST_F(LuiWayfarerTest, CheckedRowsRaiseOnAWrongCallAndChangeNothing) {
  const char* const calls[] = {
      "Wayfarer.DoNotShowPopup()",
      "Wayfarer.DoNotShowPopup('x')",
      "Wayfarer.DoNotShowPopup(0, 1)",
      "Wayfarer.ShouldShowLinkCreatePopup(0)",
      "Wayfarer.ShouldShowLinkCreatePopup(0, 1)",
      "Wayfarer.ShouldShowLinkVRXPopup(0, nil)",
      "Wayfarer.GetPlatformDescriptionString(0, 0)",
      "Wayfarer.GetPlatformDescriptionString(0, 'a', 4)",
      "Wayfarer.IsVRXAccount()",
      "Wayfarer.HasVRXAccount({})",
      "Wayfarer.ServiceAvailable()",
      "Wayfarer.GetAutofillData()",
      "Wayfarer.GetAutofillData('us')",
  };
  for (const char* call : calls) EXPECT_EQ(Run(call), "(empty)") << call;
  // The flag is set after a reset, so finding it still set shows that none of the refused
  // DoNotShowPopup calls cleared it.
  EXPECT_TRUE(State()->showLinkPopup);
}

TEST_F(LuiWayfarerTest, AccountCreationKeepsTheTextsAndNamesTheAccountAfterThePlayer) {
  Live_SetUserForTest(0, "Player", 1);
  EXPECT_EQ(Run("Wayfarer.StartAccountCreation(0, 'a@b.c', true, '2000-01-01', 'us', 'secret')"), "");
  // Points at the live state, so after the second creation below it shows that one's texts.
  const WayfarerState* s = State();
  EXPECT_EQ(s->operation, WAYFARER_OP_CREATE);
  EXPECT_STREQ(s->creation.email, "a@b.c");
  EXPECT_TRUE(s->creation.subscribeNews);
  EXPECT_STREQ(s->creation.dateOfBirth, "2000-01-01");
  EXPECT_STREQ(s->creation.country, "us");
  EXPECT_STREQ(s->creation.password, "secret");
  EXPECT_STREQ(s->creation.firstName, "...");
  const std::string name = s->creation.userName;
  // The account name is the player's name, an underscore and seven digits, here 14 characters. The
  // digits are checked only for being digits.
  ASSERT_EQ(name.size(), strlen("Player_") + 7) << name;
  EXPECT_EQ(name.substr(0, 7), "Player_");
  EXPECT_EQ(name.find_first_not_of("0123456789", 7), std::string::npos) << name;
  // A long player name gives way: its first 16 characters, then the digits.
  Live_SetUserForTest(0, "AVeryLongPlayerNameIndeedYes", 1);
  EXPECT_EQ(Run("Wayfarer.StartAccountCreation(0, 'a', false, 'd', 'c', 'p')"), "");
  EXPECT_EQ(std::string(s->creation.userName).substr(0, 17), "AVeryLongPlayerN_");
  // 16 characters of the name, the underscore and seven digits.
  EXPECT_EQ(strlen(s->creation.userName), 24u);
}

// Unlike the checked rows, these two accept missing arguments. Even without a controller the
// creation starts, and it lands in controller 0's state.
TEST_F(LuiWayfarerTest, MissingTextsAreHandedOnAsEmpty) {
  EXPECT_EQ(Run("Wayfarer.StartAccountCreation()"), "");
  EXPECT_EQ(State()->operation, WAYFARER_OP_CREATE);
  EXPECT_STREQ(State()->creation.email, "");
  EXPECT_STREQ(State()->creation.password, "");
  EXPECT_FALSE(State()->creation.subscribeNews);
  EXPECT_EQ(Run("Wayfarer.StartAccountLinking(0, 'me@x.y')"), "");
  EXPECT_EQ(State()->operation, WAYFARER_OP_LINK);
  EXPECT_STREQ(State()->link.email, "me@x.y");
  EXPECT_STREQ(State()->link.password, "");
  // A table where a text stands reads as none, and so as empty.
  EXPECT_EQ(Run("Wayfarer.StartAccountLinking(0, {}, 12)"), "");
  EXPECT_STREQ(State()->link.email, "");
  EXPECT_STREQ(State()->link.password, "12");
}

TEST_F(LuiWayfarerTest, ATextLongerThanItsFieldStartsNothing) {
  // As many characters as the field has bytes, which leaves no room for the terminating zero.
  const std::string longMail(sizeof(WayfarerLink::email), 'm');
  EXPECT_EQ(Run("Wayfarer.StartAccountLinking(0, '" + longMail + "', 'pw')"), "");
  EXPECT_EQ(State()->operation, WAYFARER_OP_NONE);
  // The text is refused whole, not cut to fit: a shortened address would name another account.
  EXPECT_STREQ(State()->link.email, "");
  // One text that doesn't fit stops the whole creation; here it is the date of birth, with two
  // characters too many.
  EXPECT_EQ(Run("Wayfarer.StartAccountCreation(0, 'a', true, '2000-01-01-x', 'us', 'pw')"), "");
  EXPECT_EQ(State()->operation, WAYFARER_OP_NONE);
  // The longest that fits is kept whole.
  const std::string fits(sizeof(WayfarerLink::email) - 1, 'm');
  EXPECT_EQ(Run("Wayfarer.StartAccountLinking(0, '" + fits + "', 'pw')"), "");
  EXPECT_EQ(State()->operation, WAYFARER_OP_LINK);
  EXPECT_EQ(std::string(State()->link.email), fits);
}

}  // namespace
