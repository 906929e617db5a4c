// Persistent data by a path of trailing script arguments: the walk one level per argument
// through structs, arrays and enum-indexed arrays, the typed read and write at the leaf, the
// refusals (short or long paths, wrong types, a write under a remote server) and match data.

#include <cstring>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/text/ddl_test_support.h"
#include "lui_test_support.h"
#include "playerdata/player_data_sections.h"

namespace {

// Every leaf type the rows handle, at the edges of its range.
struct PlayerDataDef {
  DDLDefBuilder b{"mp/lui_playerdata.ddl", 1};
  DDLDef* def;
  PlayerDataDef() {
    const int rank = b.AddEnum("rank", {"private", "corporal", "sergeant"});
    const int weapon = b.AddStruct("weapon");
    b.Add(weapon, {.name = "accuracy", .type = DDL_FLOAT_TYPE, .bits = 32});
    b.Add(weapon, {.name = "kills", .type = DDL_INT_TYPE, .bits = 32});
    const int card = b.AddStruct("card");
    b.Add(card, {.name = "title", .type = DDL_STRING_TYPE, .bits = 8 * 8});
    b.Add(0, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
    b.Add(0, {.name = "prestigeMask", .type = DDL_UINT_TYPE, .bits = 32});
    b.Add(0, {.name = "level", .type = DDL_BYTE_TYPE, .bits = 8});
    b.Add(0, {.name = "kills", .type = DDL_SHORT_TYPE, .bits = 16, .arraySize = 4});
    b.Add(0, {.name = "ratio", .type = DDL_FLOAT_TYPE, .bits = 32});
    b.Add(0, {.name = "rank", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = rank});
    b.Add(0, {.name = "unlocked", .type = DDL_UINT_TYPE, .bits = 1, .arraySize = 3});
    b.Add(0, {.name = "weapons", .type = DDL_STRUCT_TYPE, .arraySize = 3, .externalIndex = weapon});
    b.Add(0, {.name = "perRank", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 3,
              .enumIndex = static_cast<uint32_t>(rank)});
    b.Add(0, {.name = "card", .type = DDL_STRUCT_TYPE, .externalIndex = card});
    def = b.Build();
  }
};

class LuiPlayerDataTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    DDL_TestReset(true);
    AddStartFiles();
    Start(true);
    for (int c = 0; c < 2; c++) {
      images_[c].assign(static_cast<size_t>(defs_.def->byteSize), 0);
      ASSERT_TRUE(DDL_BufferInit(images_[c].data(), defs_.def->byteSize, defs_.def, &contexts_[c], nullptr, nullptr));
      LiveStorage_SetPlayerDataForTest(c, &contexts_[c]);
    }
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, defs_.def, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, defs_.def, 0);
  }
  void TearDown() override {
    for (int c = 0; c < 2; c++) LiveStorage_SetPlayerDataForTest(c, nullptr);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, nullptr, 0);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_COMMON, nullptr, 0);
    g_clLocal[0].connectionState = 0;
    CL_SetLocalServerRunning(false);
    g_clMatchData = ClientMatchData{};
    LuiTest::TearDown();
  }
  PlayerDataDef defs_;
  std::vector<uint8_t> images_[2];
  DDLContext contexts_[2];
};

TEST_F(LuiPlayerDataTest, ValuesWrittenByPathReadBackAsTheirLuaType) {
  const struct {
    const char* path;
    const char* value;
    const char* read;
  } cases[] = {
      {"'experience'", "-16777216", "-16777216"},  // Lua numbers are exact to 2^24
      {"'prestigeMask'", "-1", "-1"},  // all 32 bits, through the signed reading
      {"'level'", "255", "255"},
      {"'kills', 3", "65535", "65535"},
      {"'ratio'", "0.375", "0.375"},
      {"'rank'", "'sergeant'", "sergeant"},
      {"'unlocked', 2", "true", "true"},
      {"'weapons', 2, 'accuracy'", "-1.5", "-1.5"},
      {"'weapons', '1', 'kills'", "7.9", "7"},     // a numeric text is an index; numbers truncate
      {"'perRank', 'corporal'", "12", "12"},       // an enum-indexed array takes the value's name
      {"'card', 'title'", "'toolongtitle'", "toolongt"},  // cut to the member's eight bytes
      {"'card', 'title'", "42", "42"},
  };
  for (const auto& c : cases) {
    const std::string path = c.path;
    ASSERT_EQ(Global(("Engine.SetPlayerData(0, 0, " + path + ", " + c.value + ")").c_str()), "true") << path;
    EXPECT_EQ(Global(("Engine.GetPlayerData(0, 0, " + path + ")").c_str()), c.read) << path;
  }
  // Neighbours are untouched; the other controller's data is its own.
  EXPECT_EQ(Global("Engine.GetPlayerData(0, 0, 'kills', 2)"), "0");
  EXPECT_EQ(Global("Engine.GetPlayerData(0, 0, 'unlocked', 1)"), "false");
  EXPECT_EQ(Global("Engine.GetPlayerData(1, 0, 'level')"), "0");
  EXPECT_EQ(Global("Engine.GetPlayerData(0, 0, 'rank')"), "sergeant");
}

TEST_F(LuiPlayerDataTest, ABadPathRaisesTheEmptyError) {
  const char* const refused[] = {
      "Engine.GetPlayerData(0, 0, 'weapons', 1)",                 // stops on a struct
      "Engine.GetPlayerData(0, 0, 'card')",
      "Engine.GetPlayerData(0, 0, 'experience', 'more')",         // runs past the leaf
      "Engine.GetPlayerData(0, 0, 'kills', 'one')",               // a text where an index belongs
      "Engine.GetPlayerData(0, 0, {})",
      "Engine.GetPlayerData(0, 0)",
      "Engine.GetPlayerData(0, 6, 'level')",
      "Engine.GetPlayerData(0, -1, 'level')",
      "Engine.GetPlayerData('x', 0, 'level')",
      "Engine.SetPlayerData(0, 0, 'unlocked', 0, 1)",              // a one-bit member takes booleans only
      "Engine.SetPlayerData(0, 0, 'level', 'high')",
      "Engine.SetPlayerData(0, 0, 'level')",
      "Engine.SetPlayerData(0, 0, 'rank', {})",
      "Engine.SetPlayerData(0, 6, 'level', 1)",
      "Engine.CheckPlayerData(0, 0, 5)",
  };
  for (const char* call : refused) EXPECT_EQ(Run(call), "(empty)") << call;
  EXPECT_EQ(Global("Engine.GetPlayerData(0, 0, 'level')"), "0") << "nothing was written";
  EXPECT_EQ(Global("Engine.CheckPlayerData(0, 0, 'kills', 1)"), "true");
  EXPECT_EQ(Run("Engine.CheckPlayerData(0, 1, 'kills', 1)"), "(empty)") << "a section without a definition";
}

// A move the DDL runtime refuses leaves the cursor, so the next argument is applied there.
TEST_F(LuiPlayerDataTest, ARefusedStepLeavesTheNextArgumentAtTheSamePlace) {
  ASSERT_EQ(Run("Engine.SetPlayerData(0, 0, 'kills', 1, 9)"), "");
  DDL_TestWorld().errors.clear();
  EXPECT_EQ(Global("Engine.GetPlayerData(0, 0, 'kills', 4, 1)"), "9");
  EXPECT_NE(DDL_TestWorld().errors.find("Array index overflow"), std::string::npos) << DDL_TestWorld().errors;
  EXPECT_EQ(Global("Engine.GetPlayerData(0, 0, 'missing', 'level')"), "0");
  EXPECT_EQ(Run("Engine.GetPlayerData(0, 0, 'kills', 4)"), "(empty)") << "the path ran out on the array";
}

// The experience row reads the member of whatever layout the controller's data is bound with.
TEST_F(LuiPlayerDataTest, ExperienceIsReadFromTheBoundLayout) {
  ASSERT_EQ(Run("Engine.SetPlayerData(0, 0, 'experience', 4321)"), "");
  EXPECT_EQ(Global("Engine.GetPlayerDataMPXP(0)"), "4321");
  EXPECT_EQ(Global("Engine.GetPlayerDataMPXP(1)"), "0") << "the other controller's own data";

  // Another layout: the experience lies elsewhere, or nowhere.
  DDLDefBuilder moved{"mp/lui_moved.ddl", 1};
  moved.Add(0, {.name = "level", .type = DDL_BYTE_TYPE, .bits = 8});
  moved.Add(0, {.name = "experience", .type = DDL_INT_TYPE, .bits = 32});
  DDLDefBuilder none{"mp/lui_none.ddl", 1};
  none.Add(0, {.name = "level", .type = DDL_BYTE_TYPE, .bits = 8});
  const struct {
    DDLDef* def;
    const char* experience;
  } layouts[] = {{moved.Build(), "77"}, {none.Build(), "0"}};
  for (const auto& l : layouts) {
    std::vector<uint8_t> image(static_cast<size_t>(l.def->byteSize), 0);
    DDLContext context;
    ASSERT_TRUE(DDL_BufferInit(image.data(), l.def->byteSize, l.def, &context, nullptr, nullptr));
    LiveStorage_SetPlayerDataForTest(0, &context);
    LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, l.def, 0);
    Run("Engine.SetPlayerData(0, 0, 'experience', 77)");
    EXPECT_EQ(Global("Engine.GetPlayerDataMPXP(0)"), l.experience) << l.def->name;
  }
  LiveStorage_SetPlayerDataForTest(0, &contexts_[0]);
  LiveStorage_SetSectionDef(PLAYERDATA_SECTION_RANKED, defs_.def, 0);
  EXPECT_EQ(Global("Engine.GetPlayerDataMPXP(0)"), "4321");
}

TEST_F(LuiPlayerDataTest, ControllerMinusOneIsTheUIsCurrentClient) {
  ASSERT_EQ(Run("Engine.SetPlayerData(1, 0, 'level', 11)"), "");
  CL_SetActiveController(1);
  g_clLocal[0].connectionState = CA_ACTIVE;
  CL_SetLocalServerRunning(true);  // a local game: writes stay allowed
  EXPECT_EQ(Global("Engine.GetPlayerData(-1, 0, 'level')"), "11");
  EXPECT_EQ(Global("Engine.SetPlayerData(-1, 0, 'level', 12)"), "true");
  EXPECT_EQ(Global("Engine.GetPlayerData(1, 0, 'level')"), "12");
}

TEST_F(LuiPlayerDataTest, WithoutPlayerDataNothingIsReadOrWritten) {
  LiveStorage_SetPlayerDataForTest(0, nullptr);
  EXPECT_EQ(Global("select('#', Engine.GetPlayerData(0, 0, 'level'))"), "0");
  EXPECT_EQ(Global("Engine.SetPlayerData(0, 0, 'level', 1)"), "false");
  EXPECT_EQ(Global("select('#', Engine.GetPlayerDataMPXP(0))"), "0");
  EXPECT_EQ(Global("select('#', Engine.GetClientMatchData('level'))"), "0") << "no match data arrived";
  // A bad section is refused before the data is looked for.
  EXPECT_EQ(Run("Engine.SetPlayerData(0, 6, 'level', 1)"), "(empty)");
  EXPECT_EQ(Run("Engine.GetPlayerData(0, 6, 'level')"), "(empty)");
}

// The drop error unwinds out of the row through the VM and reaches the engine past the script.
TEST_F(LuiPlayerDataTest, AWriteUnderARemoteServerIsADropError) {
  g_clLocal[0].connectionState = CA_CONNECTING;
  CL_SetLocalServerRunning(false);
  Q7_EXPECT_COM_ERROR(Run("Engine.SetPlayerData(0, 0, 'level', 5) Reached = true"), ERR_DROP,
                      "Trying to set persistent player data while connected to a server (LUI_SetPlayerData, "
                      "clcState = 3)!");
  g_clLocal[0].connectionState = 0;
  EXPECT_EQ(Global("Reached"), "nil");
  EXPECT_EQ(Global("Engine.GetPlayerData(0, 0, 'level')"), "0");
  EXPECT_EQ(Run("Engine.SetPlayerData(0, 0, 'level', 5)"), "") << "the state is usable again";
}

TEST_F(LuiPlayerDataTest, MatchDataIsReadFromTheDefinitionsRoot) {
  DDL_TestRegister("mp/lui_playerdata.ddl", {defs_.def});
  strcpy(g_clMatchData.ddlName, "mp/lui_playerdata.ddl");
  DDLContext context;
  ASSERT_TRUE(DDL_BufferInit(g_clMatchData.data, defs_.def->byteSize, defs_.def, &context, nullptr, nullptr));
  DDLState state;
  DDL_StateInit(&state, defs_.def);
  ASSERT_TRUE(DDL_MoveToName(&state, &state, "level"));
  ASSERT_TRUE(DDL_SetByte(&state, &context, 77));
  EXPECT_EQ(Global("Engine.GetClientMatchData('level')"), "77");
  EXPECT_EQ(Run("Engine.GetClientMatchData('weapons')"), "(empty)");
}

}  // namespace
