// The MatchRules library over a small rules definition: values read and written by path while
// the rules are in use, the lobby's rules alone written, saved slots and history with their
// metadata, the restriction questions and the custom map rotation.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "support/test_dir.h"

#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "lui_test_support.h"
#include "online/party/party_lobby.h"
#include "online/platform/online_net.h"
#include "playerdata/ddl_files.h"
#include "playerdata/map_rotation.h"
#include "playerdata/match_rules.h"
#include "support/party_lobby_records.h"

namespace {

// Runs the MatchRules script calls against a real rules buffer and checks the results from both
// sides, as text from the script and as fields of the native record. The fixture builds the
// definition, makes a hosted lobby's rules the active ones and starts the UI. The tests then
// change the state the library consults: the in-use flag, the hosting and party flags, the private
// match setting and the map rotation. That state is shared by the process, so a test that changes
// something TearDown doesn't restore has to put it back itself.
constexpr uint32_t kPrivateMatch = 0x8DA26386;

// Struct 0 is the root, so members added to 0 start a path. A nested struct or an enum has to be
// added first, because its returned index is what the member refers to.
struct RecipesDef {
  DDLDefBuilder b{"mp/recipes.ddl", 1};
  DDLDef* def;
  RecipesDef() {
    const int weapon = b.AddStruct("weapon");
    b.Add(weapon, {.name = "kills", .type = DDL_SHORT_TYPE, .bits = 16});
    b.Add(0, {.name = "gametype", .type = DDL_STRING_TYPE, .bits = 16 * 8});
    b.Add(0, {.name = "timeLimit", .type = DDL_SHORT_TYPE, .bits = 16});
    // Two elements, so scripts can address weapons 0 and 1.
    b.Add(0, {.name = "weapons", .type = DDL_STRUCT_TYPE, .arraySize = 2, .externalIndex = weapon});
    // Restriction flags by item name and by class name.
    const int items = b.AddEnum("items", {"rifle", "smg", "qz5_combatknife", "scope", "grip", "specialty_fast",
                                          "specialty_odd", "specialty_null", "frag"});
    // Seven names to match the arraySize of 7 in the class lists below, as the nine item names
    // match 9. A name added here needs its array enlarged too.
    const int classes = b.AddEnum("classes", {"weapon_assault", "weapon_knife", "sight", "none", "Perk_Slot1",
                                              "Slot9", "Lethal"});
    const int common = b.AddStruct("commonOption");
    // One bit per item, addressed by enum name instead of number: commonOption, then
    // weaponRestricted, then rifle is a full path to one flag.
    for (const char* list : {"weaponRestricted", "attachmentBaseRestricted", "perkRestricted"}) {
      b.Add(common, {.name = list, .type = DDL_UINT_TYPE, .bits = 1, .arraySize = 9,
                     .enumIndex = static_cast<uint32_t>(items)});
    }
    for (const char* list : {"weaponClassRestricted", "attachmentClassRestricted", "perkClassRestricted"}) {
      b.Add(common, {.name = list, .type = DDL_UINT_TYPE, .bits = 1, .arraySize = 7,
                     .enumIndex = static_cast<uint32_t>(classes)});
    }
    b.Add(0, {.name = "commonOption", .type = DDL_STRUCT_TYPE, .externalIndex = common});
    // Built last, once the members and enums are all in.
    def = b.Build();
  }
};

class LuiMatchRulesTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    // The saved slots go to the player folder of a scratch home path.
    static const bool s_hunk = (Hunk_Init(), true);
    (void)s_hunk;
    // Taken before the directory changes, as TearDown has to return to it.
    oldDir_ = std::filesystem::current_path();
    dir_ = TestScratchDir("q7_lui_rules_");
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "main");
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before FS_Start runs.
    std::ofstream(dir_ / "main/fileSysCheck.cfg") << "// start check\n";
    std::filesystem::current_path(dir_);
    FS_Start();
    MatchRules_ClearSlotCache();
    DDL_TestReset(true);
    // The definition has to be registered before the lobby's rules are fetched below, since their
    // buffer is laid out by it.
    DDL_TestRegister("mp/recipes.ddl", {recipes_.def});
    Dvar_RegisterBool(kPrivateMatch, "", false, 0);
    // The lobby's rules are the active ones while this machine hosts a system-link lobby.
    PartyTest_SetLobbyHosting(true);
    Live_SetSystemLink(true);
    // A missing recipe loads as the definition's defaults.
    TestRegisterRawFile("codescripts/$default", "");
    lobby_ = MatchRules_GetData(MATCH_RULES_LOBBY, true);
    AddStartFiles();
    Start(true);
  }
  // Leaves the scratch folder before deleting it, because some platforms refuse to remove the
  // current directory, and shuts the file system down first.
  void TearDown() override {
    MatchRules_GetData(MATCH_RULES_LOBBY, true);
    PartyTest_SetLobbyHosting(false);
    PartyTest_SetLobbyInParty(false);
    Live_SetSystemLink(false);
    MatchRules_ClearSlotCache();
    FS_Shutdown();
    std::filesystem::current_path(oldDir_);
    std::filesystem::remove_all(dir_);
    LuiTest::TearDown();
  }
  // The number of results the expression gives.
  std::string Count(const std::string& expression) { return Global(("select('#', " + expression + ")").c_str()); }

  // Built with the fixture, before SetUp registers its definition, and kept for the whole test
  // because the registration holds a pointer to it.
  RecipesDef recipes_;
  // Points at the library's own record, so tests can set fields behind the script's back. The
  // fixture doesn't free it.
  MatchRulesData* lobby_ = nullptr;
  std::filesystem::path oldDir_, dir_;
};

TEST_F(LuiMatchRulesTest, RulesAreReadAndWrittenByPathWhileInUse) {
  // Counting results tells a call that returns nothing from one that returns nil. GetData and
  // SetData give no result while the rules are off, but CheckData still answers false.
  EXPECT_EQ(Count("MatchRules.GetData('timeLimit')"), "0") << "not in use";
  EXPECT_EQ(Global("MatchRules.CheckData('timeLimit')"), "false");
  EXPECT_EQ(Count("MatchRules.SetData('timeLimit', 300)"), "0");
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(1)"), "");
  EXPECT_EQ(Global("MatchRules.IsUsingMatchRulesData()"), "true");
  // The rows depend on their order, as each write is read back by a later row. Kills of 7 goes to
  // weapon 1, and weapon 0 still reading 0 shows that the index selects its own element. CheckData
  // stops at the leaf, so a further word after kills doesn't make the path fail.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"MatchRules.SetData('timeLimit', 300)", "true"},
      {"MatchRules.GetData('timeLimit')", "300"},
      {"MatchRules.SetData('weapons', 1, 'kills', 7)", "true"},
      {"MatchRules.GetData('weapons', 1, 'kills')", "7"},
      {"MatchRules.GetData('weapons', 0, 'kills')", "0"},
      {"MatchRules.SetData('gametype', 'dm')", "true"},
      {"MatchRules.GetData('gametype')", "dm"},
      {"MatchRules.CheckData('weapons', 1, 'kills', 'beyond the leaf')", "true"},
      {"MatchRules.CheckData('scoreLimit')", "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  // Run gives "" for a script that ends normally and "(empty)" for a call that raises. These paths
  // end on a struct or an array instead of a leaf, or the argument is missing or of the wrong
  // type.
  for (const char* refused : {"MatchRules.CheckData('weapons', 1)", "MatchRules.CheckData({})",
                              "MatchRules.GetData('weapons')", "MatchRules.SetUsingMatchRulesData()",
                              "MatchRules.SetUsingMatchRulesData('on')"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }
  // The number is cut to an integer before it is tested, so 0.9 turns the rules off.
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(0.9)"), "");
  EXPECT_EQ(Global("MatchRules.IsUsingMatchRulesData()"), "false") << "0.9 is 0";

  // Only the lobby's own rules are written; the default rules are read.
  PartyTest_SetLobbyHosting(false);
  MatchRulesData* defaults = MatchRules_GetActiveData();
  ASSERT_NE(defaults, lobby_);
  // With the defaults marked as in use, the refused write can only come from their not being the
  // lobby's rules.
  defaults->usingMatchRules = 1;
  EXPECT_EQ(Count("MatchRules.SetData('timeLimit', 60)"), "0");
  // The lobby's rules were given 300 above, so reading 0 shows that the value comes from the
  // defaults.
  EXPECT_EQ(Global("MatchRules.GetData('timeLimit')"), "0");
  // Cleared by hand, because TearDown fetches only the lobby's rules.
  defaults->usingMatchRules = 0;
}

TEST_F(LuiMatchRulesTest, SavedSlotsKeepRulesAndTheirMetadata) {
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(1); MatchRules.SetData('gametype', 'war');"
                "MatchRules.SetData('timeLimit', 600)"),
            "");
  // Ten slots, so 9 is the last valid index and 10 is the first refused one.
  EXPECT_EQ(Global("MatchRules.GetSavedModeMax()"), "10");
  EXPECT_EQ(Global("MatchRules.GetMetaData('save', 3, 'name')"), "") << "an empty slot";
  EXPECT_EQ(Global("MatchRules.SaveDataToPlayer(3)"), "true");
  // Overwrites the live value, so the 600 read after the load must have come from the slot.
  ASSERT_EQ(Run("MatchRules.SetData('timeLimit', 1)"), "");
  ASSERT_EQ(Run("MatchRules.LoadDataFromPlayer(3)"), "");
  EXPECT_EQ(Global("MatchRules.GetData('timeLimit')"), "600");
  // Only the word history selects the history slots; another word reads the saved ones. A known
  // field of an unfilled slot gives an empty string, while an unknown field or slot 10 gives nil.
  const struct {
    const char* expression;
    const char* value;
  } cases[] = {
      {"MatchRules.GetMetaData('save', 3, 'rawgametype')", "war"},
      {"MatchRules.GetMetaData('anything else', 3, 'rawgametype')", "war"},
      {"MatchRules.GetMetaData('save', 3, 'unknown word')", "nil"},
      {"MatchRules.GetMetaData('history', 3, 'rawgametype')", ""},
      {"type(MatchRules.GetMetaData('save', 3, 'timestamp'))", "number"},
      {"MatchRules.GetMetaData('save', 10, 'name')", "nil"},
  };
  for (const auto& c : cases) EXPECT_EQ(Global(c.expression), c.value) << c.expression;

  // Slots outside 0..9 change nothing and answer nothing.
  ASSERT_EQ(Run("MatchRules.SetData('timeLimit', 5)"), "");
  EXPECT_EQ(Count("MatchRules.SaveDataToPlayer(10)"), "0");
  EXPECT_EQ(Count("MatchRules.LoadDataFromPlayer(10)"), "0");
  EXPECT_EQ(Count("MatchRules.LoadDataFromHistory(-1)"), "0");
  // The refused load left the live rules alone instead of clearing them.
  EXPECT_EQ(Global("MatchRules.GetData('timeLimit')"), "5");
  EXPECT_EQ(Global("MatchRules.GetMetaData('save', 3, 'rawgametype')"), "war");

  // Stores the rules with a time limit of 5. Unlike SaveDataToPlayer, it returns no result.
  EXPECT_EQ(Count("MatchRules.SaveDataToHistory()"), "0");
  ASSERT_EQ(Run("MatchRules.SetData('timeLimit', 9)"), "");
  ASSERT_EQ(Run("MatchRules.LoadDataFromHistory(0)"), "");
  EXPECT_EQ(Global("MatchRules.GetData('timeLimit')"), "5") << "history slot 0 holds the last rules";
  // The slot must be a real number: the string '3' is refused, although Lua could convert it.
  for (const char* refused : {"MatchRules.GetMetaData('save', 3)", "MatchRules.GetMetaData('save', '3', 'name')",
                              "MatchRules.SaveDataToHistory(1)", "MatchRules.LoadDataFromPlayer()",
                              "MatchRules.SaveDataToPlayer('x')"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }
}

TEST_F(LuiMatchRulesTest, RestrictionsAndTheMapRotation) {
  // While the rules are off nothing counts as restricted, and the kit question gives false as
  // well.
  const struct {
    const char* expression;
    const char* value;
  } notInUse[] = {
      {"MatchRules.WeaponIsRestricted('rifle')", "false"},
      {"MatchRules.CustomClassIsRestricted(0, 'custom', 1)", "false"},
      {"MatchRules.AttachKitIsRestricted(2)", "false"},
  };
  for (const auto& c : notInUse) EXPECT_EQ(Global(c.expression), c.value) << c.expression;
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(1)"), "");
  EXPECT_EQ(Global("MatchRules.AttachKitIsRestricted(2)"), "true") << "the kit's own test, not negated";
  // A number may stand before the word custom, but another word there raises, as the refused list
  // below shows.
  EXPECT_EQ(Global("MatchRules.CustomClassIsRestricted(0, 1, 'custom', 1)"), "false");
  // A wrong or missing kit argument gives no result, where the other questions raise.
  EXPECT_EQ(Count("MatchRules.AttachKitIsRestricted('kit')"), "0");
  EXPECT_EQ(Count("MatchRules.AttachKitIsRestricted()"), "0");
  // SetUsingCustomMapRotation wants a boolean, so 1 raises, while SetUsingMatchRulesData wants a
  // number.
  for (const char* refused : {"MatchRules.CustomClassIsRestricted(0, 'custom')",
                              "MatchRules.CustomClassIsRestricted(0, 'custom', 'one')",
                              "MatchRules.CustomClassIsRestricted(0, 'save', 'custom', 1)", "MatchRules.PerkIsRestricted()",
                              "MatchRules.SetUsingCustomMapRotation(1)"}) {
    EXPECT_EQ(Run(refused), "(empty)") << refused;
  }

  ASSERT_EQ(Run("MatchRules.SetUsingCustomMapRotation(true)"), "");
  EXPECT_EQ(lobby_->usingCustomMapRotation, 1);
  // A rotation, a lobby in a party and a private match are each needed before the question gives a
  // result. They are supplied one at a time, so each missing one is seen to matter.
  lobby_->rotation = nullptr;
  EXPECT_EQ(Count("MatchRules.IsUsingCustomMapRotation()"), "0") << "no rotation to use";
  lobby_->rotation = MapRotation_GetActive();
  PartyTest_SetLobbyInParty(true);
  EXPECT_EQ(Count("MatchRules.IsUsingCustomMapRotation()"), "0") << "not a private match";
  Dvar_SetBoolByHash(kPrivateMatch, "", true);
  EXPECT_EQ(Global("MatchRules.IsUsingCustomMapRotation()"), "true");
  // With the conditions met, a flag that is off answers false instead of giving no result.
  ASSERT_EQ(Run("MatchRules.SetUsingCustomMapRotation(false)"), "");
  EXPECT_EQ(Global("MatchRules.IsUsingCustomMapRotation()"), "false");
}

// Turning the rules on moves a pending map name into the map name, or in a private match using
// the custom rotation plays the rotation's next map.
TEST_F(LuiMatchRulesTest, TurningTheRulesOnChoosesTheMapToPlay) {
  constexpr uint32_t kPendingMap = 0x4E5326AC, kMapName = 0x64DE9623;
  Dvar_SetStringByHash(kPendingMap, "", "mp_pending");
  Dvar_SetStringByHash(kMapName, "", "mp_before");
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(1)"), "");
  EXPECT_STREQ(Dvar_GetStringByHash(kMapName), "mp_pending");
  EXPECT_STREQ(Dvar_GetStringByHash(kPendingMap), "");
  EXPECT_EQ(lobby_->usingMatchRules, 1);
  // Turned off again so that the second half also goes from off to on, which is when the map is
  // chosen.
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(0)"), "");
  EXPECT_EQ(lobby_->usingMatchRules, 0);

  // The rotation is shared state, so it is emptied before the two maps go in and again at the end.
  MapRotation_Clear();
  MapRotation_AddMap("mp_first");
  MapRotation_AddMap("mp_second");
  MapRotation_MarkPlayed();  // mp_first played: mp_second is the only choice
  // Filled again so that the test can see it left untouched when the rotation supplies the map.
  Dvar_SetStringByHash(kPendingMap, "", "mp_pending");
  lobby_->usingCustomMapRotation = 1;
  Dvar_SetBoolByHash(kPrivateMatch, "", true);
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(1)"), "");
  EXPECT_STREQ(Dvar_GetStringByHash(kMapName), "mp_second");
  EXPECT_STREQ(Dvar_GetStringByHash(kPendingMap), "mp_pending") << "the rotation decides";
  MapRotation_Clear();
}

// Each case sets one flag of the active rules and asks one question; the tables give the classes.
TEST_F(LuiMatchRulesTest, TheActiveRulesForbidByNameAndByClass) {
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  // Counting columns from 0, column 4 holds the weapon and column 2 its class. The empty class of
  // smg is deliberate, as a class restriction must not reach it.
  TestRegisterStringTable("mp/statstable.csv", "0,x,weapon_assault,x,rifle\n0,x,,x,smg\n0,x,weapon_knife,x,qz5_combatknife\n");
  TestRegisterStringTable("mp/attachmentbase.csv", "0,scope,sight\n0,grip,none\n");
  // The perk name is in column 1 and its class in column 5.
  TestRegisterStringTable("mp/perktable.csv",
                          "0,specialty_fast,x,x,x,Perk_Slot1\n0,specialty_odd,x,x,x,Slot9\n0,frag,x,x,x,Lethal\n"
                          "0,specialty_null,x,x,x,Perk_Slot1\n");
  // The rows pair up to isolate one rule. Restricting weapon_knife forbids qz5_combatknife for the
  // plain question but not for the one that also accepts none. Restricting Perk_Slot1 forbids
  // specialty_fast but not specialty_null, though both have that class.
  const struct {
    const char* list;  // the flag set, null for none
    const char* flag;
    bool (*allowed)(const char*);
    const char* name;
    bool expected;
  } cases[] = {
      {nullptr, nullptr, MatchRules_IsWeaponAllowed, "rifle", true},
      {"weaponRestricted", "rifle", MatchRules_IsWeaponAllowed, "rifle", false},
      {"weaponClassRestricted", "weapon_assault", MatchRules_IsWeaponAllowed, "rifle", false},
      {"weaponClassRestricted", "weapon_assault", MatchRules_IsWeaponAllowed, "smg", true},  // no class
      {"weaponClassRestricted", "weapon_knife", MatchRules_IsWeaponAllowed, "qz5_combatknife", false},
      {"weaponClassRestricted", "weapon_knife", MatchRules_IsWeaponOrNoneAllowed, "qz5_combatknife", true},
      {"weaponRestricted", "rifle", MatchRules_IsWeaponOrNoneAllowed, "none", true},
      {"attachmentBaseRestricted", "scope", MatchRules_IsAttachmentAllowed, "scope", false},
      {"attachmentClassRestricted", "sight", MatchRules_IsAttachmentAllowed, "scope", false},
      {"attachmentClassRestricted", "none", MatchRules_IsAttachmentAllowed, "grip", true},  // class "none"
      {"perkRestricted", "specialty_fast", MatchRules_IsPerkAllowed, "specialty_fast", false},
      {"perkClassRestricted", "Perk_Slot1", MatchRules_IsPerkAllowed, "specialty_fast", false},
      {"perkClassRestricted", "Perk_Slot1", MatchRules_IsPerkAllowed, "specialty_null", true},
      {"perkClassRestricted", "Slot9", MatchRules_IsPerkAllowed, "specialty_odd", true},  // not a slot name
      {"perkRestricted", "specialty_odd", MatchRules_IsPerkAllowed, "specialty_odd", false},
      {"perkClassRestricted", "Lethal", MatchRules_IsPerkAllowed, "frag", false},
  };
  const DDLDef* def = recipes_.def;
  for (const auto& c : cases) {
    // Wipes the flag set by the previous row, so a row sees its own flag alone.
    memset(lobby_->data, 0, MATCH_RULES_AREA_SIZE);
    DDLContext context;
    ASSERT_TRUE(DDL_OpenOrCreateBuffer(lobby_->data, MATCH_RULES_DATA_SIZE, def, &context));
    if (c.list) {
      // Each move starts from the state the last one left, and the chain stops at the first name
      // that isn't found.
      DDLState state;
      DDL_StateInit(&state, def);
      ASSERT_TRUE(DDL_MoveToName(&state, &state, "commonOption") && DDL_MoveToName(&state, &state, c.list) &&
                  DDL_MoveToName(&state, &state, c.flag))
          << c.list << " " << c.flag;
      ASSERT_TRUE(DDL_SetBool(&state, &context, true));
    }
    EXPECT_EQ(c.allowed(c.name), c.expected) << (c.list ? c.list : "nothing") << " set, asking " << c.name;
  }
  // The UI's question: a restricted weapon shows while the rules are in use.
  ASSERT_EQ(Run("MatchRules.SetUsingMatchRulesData(1)"), "");
  // Depends on the last row of the table, whose Lethal flag is still set: frag is restricted as a
  // perk but not as a weapon. A new last row would change both answers.
  EXPECT_EQ(Global("MatchRules.WeaponIsRestricted('frag')"), "false");
  EXPECT_EQ(Global("MatchRules.PerkIsRestricted('frag')"), "true");
  // A kit without attachments passes.
  EXPECT_TRUE(MatchRules_IsKitAllowed(0));
}

}  // namespace
