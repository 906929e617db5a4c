// Costumes: ids and their text, GUID and wire forms, the tables' items and models, resolution
// under team, weapon class and environment, defaults, agents and the tables' fatal errors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "database/db_test_support.h"
#include "net/msg.h"
#include "playerdata/costume_models.h"
#include "playerdata/costume_rules.h"
#include "playerdata/customization.h"
#include "support/anim_test_assets.h"
#include "support/expect_error.h"

namespace {

// Items: gender 1 male, 2 female; shirts 1 and 5 (5 carries "heavy"); heads 1, 2 (plain) and 3
// (female); gloves 3.
const char* const kIds =
    "gender,male,,,1,,,,,\n"
    "gender,female,,,2,,,,,female\n"
    "shirt,shirt_a,,,1,,,,,\n"
    "shirt,shirt_b,,,5,,,,,heavy\n"
    "head,head_m,,,1,,,,,\n"
    "head,head_x,,,2,,,,,\n"
    "head,head_f,,,3,,,,,female\n"
    "gloves,gloves_a,,,3,,,,,\n";

// Builds one row of the 20 columns named in the header of Models(). The optional cells are not in
// parameter order: setTwo lands in "vl", ahead of second, and setOne in "wet" after the groups.
// The eight group cells are padded with empty ones, so the later columns keep their place; a ninth
// group would be dropped.
std::string ModelRow(const char* name, const char* category, int type, const char* group,
                     std::vector<const char*> groups = {}, const char* second = "", const char* setTwo = "",
                     const char* setOne = "") {
  std::string row = std::string(name) + "," + category + ",," + std::to_string(type) + ",0," + group + "," + setTwo +
                    "," + second + ",,";
  for (int i = 0; i < 8; i++) row += std::string(",") + (i < static_cast<int>(groups.size()) ? groups[i] : "");
  return row + "," + setOne + ",\n";
}

// Row order matters: a model's number is its place among the rows of its category, counted from 1.
// Shirts are 1 body_default, 2 body_ally, 3 body_opforce and 4 body_any; heads are 1 head_default,
// 2 head_female, 3 head_plain and 4 head_f. A row put in between shifts the numbers the tests
// expect.
std::string Models() {
  return "name,category,x,type,flag,group,vl,second,matA,matB,g0,g1,g2,g3,g4,g5,g6,g7,wet,wet2\n" +
         ModelRow("gender_male", "gender", 1, "none") +
         ModelRow("body_default", "shirt", 1, "none", {}, "arms_default", "body_default_vl", "body_default_wet") +
         ModelRow("body_ally", "shirt", 5, "shirt", {"ally"}) +
         ModelRow("body_opforce", "shirt", 5, "shirt", {"opforce", "!snow"}) +
         ModelRow("body_any", "shirt", 5, "shirt", {"!desert"}) + ModelRow("head_default", "head", 1, "none") +
         ModelRow("head_female", "head", 2, "head", {"female"}) + ModelRow("head_plain", "head", 2, "head", {"!female"}) +
         ModelRow("head_f", "head", 3, "head") + ModelRow("gloves_a", "gloves", 3, "gloves", {}, "gloves_view");
}

// body_default: variants 1 and 3 override material A, variant 1 material B.
const char* const kOverrides =
    "name,x,item,a,b\n"
    "body_default,,0x2000,mtl_a1,mtl_b1\n"
    "body_default,,0x6000,mtl_a3,none\n";

// A row is a category and each column after its name is one agent, so agent 1 has shirt 1, head 3,
// gender 2 and gloves 3. An item number holds the variant from bit 13 up: 0x2005 is type 5 with
// variant 1.
const char* const kAgents =
    "shirt,1,0x2005\n"
    "head,3,2\n"
    "gender,2,1\n"
    "gloves,3,99\n";

// Loads the costume tables above into a fresh asset database for each test. Tests that need other
// tables call Reload, and the expected numbers elsewhere refer to the rows of kIds and Models().
class CustomizationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initializer runs once per process, so the thread and critical-section setup is not
    // repeated for each test.
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    db_.Start();
    Load(kIds, Models(), kOverrides);
  }
  void TearDown() override { db_.Stop(); }
  // Tables of a fresh zone in place of the fixture's.
  void Reload(const std::string& ids, const std::string& models, const std::string& overrides) {
    db_.Stop();
    db_.Start();
    Load(ids, models, overrides);
  }
  // The tables must be registered before Customization_Init, which builds the items and models
  // from them. The agent table is the same for every load, even when the others are empty.
  static void Load(const std::string& ids, const std::string& models, const std::string& overrides) {
    TestRegisterStringTable("mp/costumeIdTable.csv", ids);
    TestRegisterStringTable("mp/costumeModelTable.csv", models);
    TestRegisterStringTable("mp/costumeOverrideTable.csv", overrides);
    TestRegisterStringTable("mp/agentCostumeTable.csv", kAgents);
    Customization_Init();
  }
  // Expects four ids in category order (gender, shirt, head, gloves) and returns the model numbers
  // in that order, 0 where a category got none. The optional resolved takes the function's own
  // count, so a test can compare it with the numbers.
  static std::vector<int> Resolve(std::vector<uint32_t> ids, CostumeFilter filter, int* resolved = nullptr) {
    CostumeModels models;
    const int count = Customization_ResolveModels(&models, ids.data(), &filter);
    if (resolved) *resolved = count;
    return {models.model[0], models.model[1], models.model[2], models.model[3]};
  }
  TestAssetDatabase db_;
};

using Ids = std::vector<uint32_t>;

// The result has four ids even when the text is refused, so callers can check what a bad text
// falls back to.
Ids Parsed(const char* text, bool* valid = nullptr) {
  Ids ids(4);
  const bool ok = Customization_ParseCostume(ids.data(), text);
  if (valid) *valid = ok;
  return ids;
}

// A costume id is the type in the low 16 bits and the variant above it: 260 is 0x104, which keeps
// 4 and gives 0x40005. A GUID has the category from bit 20, seven variant bits from bit 13 and the
// type below: 2, 3 and 5 give 0x200000 + 0x6000 + 5 = 0x206005.
TEST(CustomizationIdTest, IdsGuidsAndVariantBits) {
  EXPECT_EQ(Customization_MakeCostumeId(5, 3), 0x30005u);
  EXPECT_EQ(Customization_MakeCostumeId(5, 260), 0x40005u);  // the variant keeps 8 bits
  EXPECT_EQ(Customization_MakeGuid(2, 0x30005), 0x206005u);
  EXPECT_EQ(Customization_MakeGuid(2, 0x830005), 0x206005u);  // and the GUID 7 of them
  // The inventory flag in bit 30 is ignored.
  for (const uint32_t guid : {0x206005u, 0x40206005u}) {
    EXPECT_EQ(Customization_GuidToCostumeId(guid), 0x30005u) << guid;
    EXPECT_EQ(Customization_GetGuidVariant(guid), 3u) << guid;
  }
  // 130 cut to seven bits is 2, and 2 << 13 is 0x4000; the category and the type stay as they
  // were.
  EXPECT_EQ(Customization_SetGuidVariant(0x206005, 130), 0x204005u);
  EXPECT_EQ(Customization_GuidToCostumeId(Customization_MakeGuid(7, Customization_MakeCostumeId(4000, 99))),
            Customization_MakeCostumeId(4000, 99));

  // The variants of a costume share one field: three bits for the shirt at bit 0, seven for the
  // head at bit 3 and three for the gloves at bit 10. A value too large is cut to its own bits, so
  // it cannot spill into its neighbour: 200 & 127 is 72 and 9 & 7 is 1.
  uint64_t field = 0;
  Customization_SetVariantBits(0, 5, &field);  // gender has no bits
  Customization_SetVariantBits(1, 6, &field);
  Customization_SetVariantBits(2, 200, &field);  // 7 bits: 72
  Customization_SetVariantBits(3, 9, &field);    // 3 bits: 1
  EXPECT_EQ(field, 6u | 72u << 3 | 1u << 10);
  const uint32_t expected[] = {0, 6, 72, 1};
  for (int c = 0; c < 4; c++) EXPECT_EQ(Customization_GetVariantBits(c, field), expected[c]) << c;
}

// Ids are written in decimal, variant included: 0x30005 is 3 * 65536 + 5 = 196613. The writer ends
// with a separator, but the parser also takes a text without it. An id that is unknown is replaced
// in its own category, while text that is no number discards the whole costume.
TEST_F(CustomizationTest, CostumeTextsRoundTripAndBadFieldsAreRefused) {
  char text[64];
  const uint32_t ids[] = {2, 0x30005, 3, 3};
  Customization_FormatCostume(ids, text, sizeof(text));
  EXPECT_STREQ(text, "2|196613|3|3|");
  bool valid = false;
  EXPECT_EQ(Parsed(text, &valid), (Ids{2, 0x30005, 3, 3}));
  EXPECT_TRUE(valid);

  // 56 digits are too long for a field, which counts as malformed text and not as an unknown id,
  // so the other fields are lost too.
  const std::string longField(56, '1');
  const struct {
    std::string text;
    Ids expected;
    bool valid;
  } cases[] = {
      {"2|1|3", {2, 1, 3, 0}, false},  // missing gloves: the default, which is none
      {"2|1|3|3", {2, 1, 3, 3}, true},
      {"0|5|3|3", {1, 5, 3, 3}, false},  // no gender: the default male
      {"1|77|3|3", {1, 1, 3, 3}, false},  // an unknown shirt: the default shirt
      {"1|x|3|3", {1, 1, 1, 0}, false},  // not decimal: the whole default costume
      {"1|" + longField + "|3|3", {1, 1, 1, 0}, false},
      {"", {1, 1, 1, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Parsed(c.text.c_str(), &valid), c.expected) << c.text;
    EXPECT_EQ(valid, c.valid) << c.text;
  }
  // Six bytes hold five characters and the terminator: the text is cut off in the middle of a
  // number but still ends properly.
  char small[6];
  Customization_FormatCostume(ids, small, sizeof(small));
  EXPECT_STREQ(small, "2|196");
}

TEST_F(CustomizationTest, ThreeFieldsParseWithANoneFourth) {
  // Without tables no id is registered and every one falls back to none; the fields themselves
  // are read first.
  Reload("", "", "");
  EXPECT_EQ(Parsed("3|7|12"), (Ids{0, 0, 0, 0}));
  // With the three types registered the same text keeps its ids, which shows that the zeros above
  // came from the lookup and not from the parsing.
  Reload("category,a,b,c,typeid\ngender,m,,,3\nshirt,s,,,7\nhead,h,,,12\n", "", "");
  EXPECT_EQ(Parsed("3|7|12"), (Ids{3, 7, 12, 0}));
}

// On the wire each category is one bit, followed by a 32-bit id when the bit is set. A clear bit
// means id 0.
TEST_F(CustomizationTest, CostumesReadFromAMessage) {
  uint8_t buffer[64];
  NetMsg out;
  MSG_Init(&out, buffer, sizeof(buffer));
  MSG_WriteBit1(&out);
  MSG_WriteLong(&out, 0x30005);
  MSG_WriteBit0(&out);
  MSG_WriteBit1(&out);
  MSG_WriteLong(&out, 3);
  MSG_WriteBit0(&out);
  NetMsg in;
  MSG_InitReadOnly(&in, buffer, out.cursize);
  MSG_BeginReading(&in);
  // Filled with 99, so that the two zeros expected below must have been written by the reader.
  Ids ids(4, 99);
  Customization_ReadCostume(&in, ids.data());
  EXPECT_EQ(ids, (Ids{0x30005, 0, 3, 0}));
}

// A filter is the team, the weapon class and the environment. A model fits when one of its
// accepted groups is present, or it has none, and none of its rejected groups is. In the female
// case gender item 2 has no model row and resolves to 0, yet its "female" group still picks head
// 2, so one model is counted.
TEST_F(CustomizationTest, ResolvingFollowsTheFilter) {
  const int ally = 2, opforce = 1, neither = 3, snow = Customization_GetGroup("snow"),
            desert = Customization_GetGroup("desert");
  // A filter uses -1 for no environment, so an unknown "snow" would turn the snow case into
  // another case without saying so.
  ASSERT_GE(snow, 0);
  const struct {
    const char* what;
    Ids ids;
    CostumeFilter filter;
    std::vector<int> models;
    int resolved;
  } cases[] = {
      {"the default shirt takes every filter", {1, 1, 1, 0}, {neither, 0, -1}, {1, 1, 1, 0}, 3},
      {"an ally shirt", {0, 5, 0, 0}, {static_cast<uint32_t>(ally), 0, -1}, {0, 2, 0, 0}, 1},
      {"an opforce shirt", {0, 5, 0, 0}, {static_cast<uint32_t>(opforce), 0, -1}, {0, 3, 0, 0}, 1},
      {"snow rejects the opforce shirt: the one without accepted groups",
       {0, 5, 0, 0}, {static_cast<uint32_t>(opforce), 0, snow}, {0, 4, 0, 0}, 1},
      {"a rejected group leaves no model", {0, 5, 0, 0}, {0, 0, desert}, {0, 0, 0, 0}, 0},
      {"team 3 adds neither team nor environment", {0, 5, 0, 0}, {neither, 0, desert}, {0, 4, 0, 0}, 1},
      {"type ids 4096 apart share a type index", {0, 5 + 4096, 0, 0}, {static_cast<uint32_t>(ally), 0, -1},
       {0, 2, 0, 0}, 1},
      {"a female head needs a female gender item", {1, 0, 2, 0}, {neither, 0, -1}, {1, 0, 3, 0}, 2},
      {"the female gender item picks the female head", {2, 0, 2, 0}, {neither, 0, -1}, {0, 0, 2, 0}, 1},
      {"unknown ids resolve to none", {9, 77, 40, 1}, {neither, 0, -1}, {0, 0, 0, 0}, 0},
  };
  for (const auto& c : cases) {
    int resolved = -1;
    EXPECT_EQ(Resolve(c.ids, c.filter, &resolved), c.models) << c.what;
    EXPECT_EQ(resolved, c.resolved) << c.what;
  }
  CostumeModels models;
  // The variant plays no part in the choice of model: type 1 with variant 3 still gives model 1,
  // and the 3 is passed on beside it.
  const uint32_t variantIds[] = {0, Customization_MakeCostumeId(1, 3), 0, 0};
  CostumeFilter filter;
  Customization_InitFilter(&filter);
  Customization_ResolveModels(&models, variantIds, &filter);
  EXPECT_EQ(models.model[1], 1);
  EXPECT_EQ(models.variant[1], 3);
}

TEST_F(CustomizationTest, UnknownIdsFromPeersRegisterNothing) {
  // More distinct unknown pairs than the type table holds: none of them takes a slot.
  CostumeFilter filter;
  Customization_InitFilter(&filter);
  for (uint32_t type = 100; type < 100 + 2 * CUSTOMIZATION_TYPE_SLOTS; type++) {
    const uint32_t ids[] = {type, type, type, type};
    CostumeModels models;
    EXPECT_EQ(Customization_ResolveModels(&models, ids, &filter), 0);
  }
  uint32_t ids[] = {9, 8, 7, 6};
  EXPECT_FALSE(Customization_ValidateCostume(ids));
  // A registered shirt still resolves after the flood of unknown ids, so the table was neither
  // filled nor disturbed.
  EXPECT_EQ(Resolve({0, 5, 0, 0}, {2, 0, -1}), (std::vector<int>{0, 2, 0, 0}));
}

TEST_F(CustomizationTest, DefaultsAgentsAndFemaleCostumes) {
  Ids defaults(4);
  Customization_GetDefaultCostume(defaults.data());
  EXPECT_EQ(defaults, (Ids{1, 1, 1, 0}));
  CostumeModels models;
  EXPECT_EQ(Customization_SetDefaultModels(&models), 3);
  EXPECT_EQ(std::vector<int>(models.model, models.model + 4), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_TRUE(Customization_IsDefaultModel(1, 1));
  EXPECT_FALSE(Customization_IsDefaultModel(1, 2));

  // Agents count from 1, as column 0 of the table holds the category's name; number 0 therefore
  // gets the defaults, like a number past the last column.
  const struct {
    int n;
    Ids ids;
  } agents[] = {
      {1, {2, 1, 3, 3}},
      {2, {1, 0x10005, 2, 0}},  // the item number carries variant 1; gloves 99 are no item
      {3, {1, 1, 1, 0}},        // past the table: the defaults
      {0, {1, 1, 1, 0}},
  };
  for (const auto& a : agents) {
    Ids ids(4);
    Customization_GetAgentCostume(a.n, ids.data());
    EXPECT_EQ(ids, a.ids) << a.n;
  }

  CustomizationCostume costume = {};
  costume.ids[2] = 3;
  EXPECT_TRUE(Customization_IsFemaleCostume(&costume));
  // The variant is left out of the lookup: type 3 is female with variant 5 as well.
  costume.ids[2] = Customization_MakeCostumeId(3, 5);
  EXPECT_TRUE(Customization_IsFemaleCostume(&costume));
  costume.ids[2] = 2;
  EXPECT_FALSE(Customization_IsFemaleCostume(&costume));
  // Models are judged by the group of their type in the id table: model 4 has type 3, marked
  // female there, though its own row names no group.
  const CostumeModels femaleHead = {{0, 0, 4, 0}, {}};  // head_f, type 3
  const CostumeModels plainHead = {{0, 0, 3, 0}, {}};
  EXPECT_TRUE(Customization_IsFemaleModels(&femaleHead));
  EXPECT_FALSE(Customization_IsFemaleModels(&plainHead));
}

// Checks model names, variant limits and the models drawn for the arms, then the same calls with
// the tables switched off.
TEST_F(CustomizationTest, ModelNamesVariantsAndDrawModels) {
  EXPECT_STREQ(Customization_GetModelName(1, 1), "body_default");
  EXPECT_STREQ(Customization_GetTeamModelName(1, 1), "body_default");
  EXPECT_STREQ(Customization_GetModelName(1, 40), "");
  EXPECT_EQ(Customization_GetModelCount(1), 3);  // the rows whose group names the shirt
  EXPECT_EQ(Customization_GetModelIndexBits(1), 6);
  EXPECT_EQ(Customization_GetLargestModelIndex(3), 32);

  // body_default's override lists run to variant 3.
  for (const auto& [variant, expected] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {3, 3}, {4, 0}}) {
    const CostumeModels record = {{0, 1, 0, 0}, {0, static_cast<uint8_t>(variant), 0, 0}};
    EXPECT_EQ(Customization_GetPartVariant(1, &record), expected) << variant;
  }
  // The shirt's and the gloves' second names, by global model number.
  const CostumeModels dressed = {{1, 1, 1, 1}, {0, 3, 0, 7}};
  ArmsModelEntry arms[ARMS_MODEL_ENTRY_COUNT];
  ASSERT_EQ(Customization_GetDrawModels(&dressed, arms), 2);
  EXPECT_EQ(arms[0].model, 2);
  EXPECT_EQ(arms[0].variant, 3);
  // A global number counts on through the categories by their capacity: one gender, 64 shirts and
  // 64 heads come before the gloves, so glove model 1 is 130 and shirt model 1 is 1 + 1 = 2.
  EXPECT_EQ(arms[1].model, 1 + 64 + 64 + 1);
  EXPECT_EQ(arms[1].variant, 0);  // gloves_a has no variants
  EXPECT_STREQ(Customization_GetArmsModelName(arms[0].model), "arms_default");
  EXPECT_STREQ(Customization_GetArmsModelName(arms[1].model), "gloves_view");
  EXPECT_EQ(Customization_GetArmsModelName(0), nullptr);

  // While not ready, names come from a built-in set instead of the tables and nothing resolves.
  // The switch is set back at the end because neither SetUp nor TearDown touches it.
  Customization_SetReady(false);
  EXPECT_STREQ(Customization_GetModelName(1, 1), "body_spetsnaz_assault_vlad_mp");
  EXPECT_STREQ(Customization_GetModelName(2, 1), "head_spetsnaz_assault_boris");
  EXPECT_EQ(Customization_GetArmsModelName(2), nullptr);
  CostumeModels none;
  const uint32_t ids[] = {1, 1, 1, 0};
  const CostumeFilter filter = {3, 0, -1};
  EXPECT_EQ(Customization_ResolveModels(&none, ids, &filter), 0);
  Customization_SetReady(true);
}

TEST_F(CustomizationTest, CamouflageEnvironmentAndGroups) {
  EXPECT_EQ(Customization_GetGroup("ally"), 0);
  EXPECT_EQ(Customization_GetGroup("desert"), 11);
  // The built-in groups come first; "heavy", found only in the id table, takes the next number
  // after "desert".
  EXPECT_EQ(Customization_GetGroup("heavy"), 12);  // from the id table
  EXPECT_EQ(Customization_GetGroup("nothing"), -1);
  EXPECT_EQ(Customization_FindCategory("GLOVES"), 3);
  EXPECT_EQ(Customization_FindCategory("hat"), COSTUME_CATEGORY_NONE);
  // Environments 8 to 11 give 0 to 3 and others 0; team 1 adds 4. Team 1 in environment 9 thus
  // gives 1 + 4 = 5.
  const struct {
    CostumeFilter filter;
    int expected;
  } cases[] = {
      {{2, 0, 8}, 0}, {{2, 0, 9}, 1}, {{2, 0, 10}, 2}, {{2, 0, 11}, 3},
      {{1, 0, 9}, 5}, {{1, 0, -1}, 4}, {{2, 0, -1}, 0}, {{2, 0, 3}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Customization_GetCamoEnvironment(&c.filter), c.expected) << c.filter.environment;
}

TEST_F(CustomizationTest, ChecksumFollowsTheTables) {
  const uint32_t before = Customization_ChecksumTables(0);
  EXPECT_EQ(Customization_ChecksumTables(0), before);
  // Only the override table differs from the fixture's, so the checksum must cover it and not just
  // the ids and models.
  Reload(kIds, Models(), "name,x,item,a,b\nbody_default,,0x2000,mtl_a2,mtl_b1\n");
  EXPECT_NE(Customization_ChecksumTables(0), before);
}

// Each load stops at its first error, so a case has a single fault in otherwise valid tables. The
// last entry adds a third gender item to the two of kIds.
TEST_F(CustomizationTest, TableErrorsAreFatal) {
  const std::string header = "name,category,x,type,flag,group,vl,second,matA,matB,g0,g1,g2,g3,g4,g5,g6,g7,wet,wet2\n";
  const struct {
    std::string ids;
    std::string models;
    const char* text;
  } cases[] = {
      {kIds, header + ModelRow("body", "shirt", 1, "none", {"martian"}), "Found unknown group when parsing"},
      {kIds, header + ModelRow("body", "shirt", 1, "none", {"ally", "!ally"}), "both accepts and rejects"},
      {kIds, header + ModelRow(std::string(44, 'b').c_str(), "shirt", 1, "none"), "model name too long"},
      {kIds, header + ModelRow("head", "head", 1, "none", {}, "head_view"), "invalid type: head for viewmodel"},
      {std::string(kIds) + "gender,third,,,7,,,,,\n", header, "package index invalid range: [1 to 2]"},
  };
  for (const auto& c : cases) {
    Q7_EXPECT_COM_ERROR(Reload(c.ids, c.models, ""), ERR_FATAL, c.text);
  }
  // Two gender models exceed the limit of one, the same capacity the global model numbers are
  // built on.
  std::string many = header;
  for (int i = 0; i < 2; i++) many += ModelRow(("gender" + std::to_string(i)).c_str(), "gender", 1, "none");
  Q7_EXPECT_COM_ERROR(Reload(kIds, many, ""), ERR_FATAL, "too many gender models registered: limit: 1");
}

}  // namespace
