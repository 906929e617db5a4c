// Saved recipes on disk: slots saved and loaded back, the history's order, the slot metadata, and
// files that are missing, cut or altered.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "net/net_adr.h"
#include "online/party/party_lobby.h"
#include "online/platform/online_net.h"
#include "playerdata/match_rules.h"
#include "playerdata/recipe_file.h"
#include "server/sv_maplist.h"
#include "support/anim_test_assets.h"
#include "support/test_dir.h"
#include "support/party_lobby_records.h"

namespace fs = std::filesystem;

namespace {

// Gives each test an empty scratch directory as the game's file system, with a small recipe
// definition and a list of three game types. Recipes are built in memory, saved through the
// MatchRules functions, and then checked both through those functions and by reading the file
// itself. Parsed slots are cached, so the cache is cleared around each test, and also within a
// test that replaces a file after it has been read.
class MatchRulesStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initialiser runs once per process, so the thread, lock and memory setup is not
    // repeated for each test. The comma expression runs the calls in order and ends in true.
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), Hunk_Init(), true);
    (void)ready;
    oldDir_ = fs::current_path();
    dir_ = TestScratchDir("q7_recipes_");
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "main");
    // This has to be on disk before FS_Start, and the directory must already be the current one by
    // then.
    std::ofstream(dir_ / "main/fileSysCheck.cfg") << "// start check\n";
    fs::current_path(dir_);
    Dvar_Shutdown();
    Dvar_Init();
    FS_Start();
    db_.Start();
    DDL_TestReset(true);
    b_.Add(0, {.name = "gametype", .type = DDL_STRING_TYPE, .bits = 16 * 8});
    b_.Add(0, {.name = "trzVersion", .type = DDL_STRING_TYPE, .bits = 20 * 8});
    b_.Add(0, {.name = "recipeName", .type = DDL_STRING_TYPE, .bits = 20 * 8});
    b_.Add(0, {.name = "timeLimit", .type = DDL_SHORT_TYPE, .bits = 16});
    def_ = b_.Build();
    DDL_TestRegister("mp/recipes.ddl", {def_});
    TestRegisterRawFile("codescripts/$default", "");
    // Only war, dom and tdm count as known game types in these tests. Of these only war has a
    // description file, whose first word is its display name.
    TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "war dom tdm");
    TestRegisterRawFile("maps/mp/gametypes/war.txt", "MPUI_WAR MPUI_WAR_DESC third");
    MapList_Reset();
    MatchRules_ClearSlotCache();
  }
  void TearDown() override {
    MatchRules_ClearSlotCache();
    MapList_Reset();
    db_.Stop();
    FS_Shutdown();
    Dvar_Shutdown();
    // The old directory is restored before the scratch one is deleted, since Windows will not
    // remove a process's current directory.
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }
  // A recipe of the game type, the name and the time limit.
  std::vector<uint8_t> Recipe(const char* gametype, int timeLimit, const char* name = "") const {
    // The bytes start at zero, so two recipes built from the same values are equal byte for byte.
    // The history test relies on this when it saves the same recipe twice.
    std::vector<uint8_t> data(MATCH_RULES_AREA_SIZE, 0);
    DDLContext context;
    EXPECT_TRUE(DDL_CreateBuffer(data.data(), MATCH_RULES_DATA_SIZE, def_, &context, nullptr, nullptr));
    DDLState root, state;
    DDL_StateInit(&root, def_);
    EXPECT_TRUE(DDL_MoveToName(&root, &state, "gametype") && DDL_SetString(&state, &context, gametype));
    EXPECT_TRUE(DDL_MoveToName(&root, &state, "recipeName") && DDL_SetString(&state, &context, name));
    EXPECT_TRUE(DDL_MoveToName(&root, &state, "timeLimit") &&
                DDL_SetShort(&state, &context, static_cast<int16_t>(timeLimit)));
    return data;
  }
  // A slot holds only Size() bytes, so they are copied and padded to the full data size before the
  // buffer is opened. A buffer that does not open gives -2 and a missing member -3, which keeps
  // both apart from the -1 that HistoryTimeLimits uses for an empty slot.
  int TimeLimit(const uint8_t* bytes) const {
    std::vector<uint8_t> data(bytes, bytes + Size());
    data.resize(MATCH_RULES_DATA_SIZE);
    DDLContext context;
    if (!DDL_OpenBuffer(data.data(), MATCH_RULES_DATA_SIZE, def_, &context, nullptr, nullptr)) return -2;
    DDLState root, state;
    DDL_StateInit(&root, def_);
    return DDL_MoveToName(&root, &state, "timeLimit") ? DDL_GetShort(&state, &context) : -3;
  }
  // This is the number of bytes a slot stores for a recipe, smaller than the work area it is
  // loaded into. Comparisons of loaded data stop here.
  int Size() const { return def_->byteSize; }
  // The game's own calls name the same files as recipes/..., without the players2 directory in
  // front.
  fs::path File(const char* name) const { return dir_ / "players2/recipes" / name; }
  // A file that does not exist gives an empty string, just as an empty file does.
  std::string Bytes(const char* name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  void Put(const char* name, const std::string& bytes) const {
    // A test may put a file in place before anything has been saved, when the directory does not
    // exist yet.
    fs::create_directories(File(name).parent_path());
    std::ofstream(File(name), std::ios::binary) << bytes;
  }
  RecipeSlotHeader Header(const char* name, int* result = nullptr) {
    RecipeSlotHeader header;
    // The entries of the returned header point into this image, so it has to outlive the call. It
    // is shared by all calls: use the data of one header before asking for the next.
    static uint8_t image[RECIPE_FILE_MAX_BYTES];
    const int r = MatchRules_ReadSlotFile(("recipes/" + std::string(name)).c_str(), 0, &header, image,
                                          RECIPE_FILE_MAX_BYTES, false);
    if (result) *result = r;
    return header;
  }
  std::vector<int> HistoryTimeLimits() {
    std::vector<int> limits;
    const RecipeSlotHeader header = Header("cmr_history");
    // The front of the list is the newest recipe. An unused slot has size 0 and is shown as -1, so
    // the result has ten numbers even for a missing file.
    for (const RecipeSlotEntry& e : header.entries) limits.push_back(e.size ? TimeLimit(e.data) : -1);
    return limits;
  }
  // The return value tells whether the question could be answered, which is different from an
  // empty answer: an empty slot gives true with an empty text or the number 0.
  MatchRulesMetaValue Info(int kind, int index, int what, bool* ok = nullptr) {
    MatchRulesMetaValue value;
    const bool r = MatchRules_GetSlotInfo(nullptr, 0, kind, index, what, &value);
    if (ok) *ok = r;
    return value;
  }

  fs::path oldDir_, dir_;
  TestAssetDatabase db_;
  DDLDefBuilder b_{"mp/recipes.ddl", 1};
  DDLDef* def_ = nullptr;
};

TEST_F(MatchRulesStoreTest, ASavedSlotLoadsBackAndTheOthersStayEmpty) {
  bool ok = false;
  EXPECT_EQ(Info(RECIPE_KIND_SAVE, 0, MATCH_RULES_META_USED_SLOTS, &ok).number, 0) << "no file: ten empty slots";
  EXPECT_TRUE(ok);
  EXPECT_STREQ(Info(RECIPE_KIND_SAVE, 3, MATCH_RULES_META_NAME).text, "");

  const std::vector<uint8_t> war = Recipe("war", 10, "my war");
  ASSERT_TRUE(MatchRules_SaveRecipe(war.data(), 0, RECIPE_KIND_SAVE, 3));
  // The temporary file must be gone once the save has succeeded.
  EXPECT_FALSE(fs::exists(File("cmr_save.tmp")));
  int result = 0;
  const RecipeSlotHeader header = Header("cmr_save", &result);
  ASSERT_EQ(result, RECIPE_FILE_READ);
  EXPECT_EQ(header.version, 3u);
  for (int i = 0; i < RECIPE_SLOT_COUNT; i++) EXPECT_EQ(header.entries[i].size, i == 3 ? Size() : 0) << i;
  EXPECT_STREQ(header.entries[3].gametype, "war");
  EXPECT_STREQ(header.entries[3].name, "my war");
  // The identity is the checksum of the stored bytes alone, without the rest of the work area.
  EXPECT_EQ(header.entries[3].identity, MatchRules_Checksum(war.data(), Size()));
  // 8 bytes are the checksum and the version, and each of the nine empty slots takes only its
  // two-byte size. The used slot takes 60: the 36 of a version 2 slot (size 2, time 4, game type
  // 10, name 20) and 24 for the identity and the competitive version. The recipe's data follows.
  EXPECT_EQ(Bytes("cmr_save").size(), 8u + 9 * 2 + 60 + Size());

  // The filler makes sure that the comparison below can only succeed if the load really wrote the
  // bytes.
  std::vector<uint8_t> loaded(MATCH_RULES_AREA_SIZE, 0xEE);
  ASSERT_TRUE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_SAVE, 3));
  EXPECT_TRUE(std::equal(war.begin(), war.begin() + Size(), loaded.begin()));
  EXPECT_FALSE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_SAVE, 4)) << "an empty slot";
  // Slots run from 0 to 9, so 10 is the first one out of range.
  EXPECT_FALSE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_SAVE, 10));
  EXPECT_FALSE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_HISTORY, 0)) << "no history";

  // A second save keeps the first one's data in place.
  const std::vector<uint8_t> dom = Recipe("dom", 20);
  ASSERT_TRUE(MatchRules_SaveRecipe(dom.data(), 0, RECIPE_KIND_SAVE, 0));
  ASSERT_TRUE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_SAVE, 3));
  EXPECT_TRUE(std::equal(war.begin(), war.begin() + Size(), loaded.begin()));

  EXPECT_EQ(Info(RECIPE_KIND_SAVE, 0, MATCH_RULES_META_USED_SLOTS).number, 2);
  EXPECT_STREQ(Info(RECIPE_KIND_SAVE, 3, MATCH_RULES_META_RAW_GAMETYPE).text, "war");
  EXPECT_STREQ(Info(RECIPE_KIND_SAVE, 3, MATCH_RULES_META_NAME).text, "my war");
  EXPECT_STREQ(Info(RECIPE_KIND_SAVE, 5, MATCH_RULES_META_NAME).text, "") << "an empty slot";
  EXPECT_EQ(Info(RECIPE_KIND_SAVE, 0, MATCH_RULES_META_TIMESTAMP).kind, MatchRulesMetaValue::NUMBER);
  // A question of no kind is the one that fails here, even though the file and the slot are good.
  Info(RECIPE_KIND_SAVE, 0, MATCH_RULES_META_NONE, &ok);
  EXPECT_FALSE(ok);
}

TEST_F(MatchRulesStoreTest, CutOrAlteredFilesAreRefused) {
  const std::vector<uint8_t> war = Recipe("war", 10);
  ASSERT_TRUE(MatchRules_SaveRecipe(war.data(), 0, RECIPE_KIND_SAVE, 0));
  const std::string good = Bytes("cmr_save");
  std::vector<uint8_t> loaded(MATCH_RULES_AREA_SIZE);
  // The two results differ in what is left of the file. With four bytes or fewer there is nothing
  // beyond the checksum, which counts as bad. With a body whose checksum does not match, it is
  // corrupt, and losing just the last byte is enough for that.
  const struct {
    const char* what;
    std::string bytes;
    int result;
  } cases[] = {
      {"a byte after the checksum changed", [&] { std::string b = good; b[40] ^= 1; return b; }(), RECIPE_FILE_CORRUPT},
      {"the last byte changed", [&] { std::string b = good; b.back() ^= 0x80; return b; }(), RECIPE_FILE_CORRUPT},
      {"cut short", good.substr(0, good.size() - 1), RECIPE_FILE_CORRUPT},
      {"four bytes of zero", std::string(4, '\0'), RECIPE_FILE_BAD},
      {"shorter than the checksum", "ab", RECIPE_FILE_BAD},
      {"empty", "", RECIPE_FILE_BAD},
  };
  for (const auto& c : cases) {
    Put("cmr_save", c.bytes);
    // The file was replaced without the code's knowledge, so slots remembered from the previous
    // case have to be dropped first.
    MatchRules_ClearSlotCache();
    int result = 0;
    Header("cmr_save", &result);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_FALSE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_SAVE, 0)) << c.what;
    // A cut or missing file reads as empty slots; an altered one is refused.
    bool ok = false;
    const MatchRulesMetaValue value = Info(RECIPE_KIND_SAVE, 0, MATCH_RULES_META_RAW_GAMETYPE, &ok);
    // Loading fails for all cases, but the slot information does not: a bad file is treated like
    // one with ten empty slots, while a corrupt one, including the file cut by a single byte,
    // gives no answer at all.
    EXPECT_EQ(ok, c.result != RECIPE_FILE_CORRUPT) << c.what;
    if (ok) {
      EXPECT_STREQ(value.text, "") << c.what;
    }
  }
  // A slot save over a bad file starts afresh.
  ASSERT_TRUE(MatchRules_SaveRecipe(war.data(), 0, RECIPE_KIND_SAVE, 1));
  int result = 0;
  const RecipeSlotHeader header = Header("cmr_save", &result);
  EXPECT_EQ(result, RECIPE_FILE_READ);
  EXPECT_EQ(header.entries[0].size, 0);
  EXPECT_EQ(header.entries[1].size, Size());
}

TEST_F(MatchRulesStoreTest, AnEntryLargerThanTheWorkAreaIsRefused) {
  // A well-formed file whose one entry is larger than the rules can be.
  RecipeSlotHeader header = {};
  // One byte more than the rules' data can be. The writer accepts the entry and gives the file a
  // valid checksum, so the refusal has to come from the size check on loading.
  std::vector<uint8_t> big(MATCH_RULES_DATA_SIZE + 1, 7);
  header.entries[0].size = static_cast<uint16_t>(big.size());
  header.entries[0].data = big.data();
  std::vector<uint8_t> image(RECIPE_FILE_MAX_BYTES);
  const int size = MatchRules_WriteSlotImage(&header, image.data(), static_cast<uint32_t>(image.size()));
  ASSERT_GT(size, 0);
  Put("cmr_save", std::string(image.begin(), image.begin() + size));
  std::vector<uint8_t> loaded(MATCH_RULES_AREA_SIZE, 0);
  EXPECT_FALSE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_SAVE, 0));
  // The whole area must still be zero: a refused load may not copy even the part that would have
  // fitted.
  EXPECT_EQ(loaded, std::vector<uint8_t>(MATCH_RULES_AREA_SIZE, 0));
}

TEST_F(MatchRulesStoreTest, TheHistoryKeepsTheTenNewestWithoutDuplicates) {
  // Eleven different recipes go into ten places, so the last save pushes out the oldest.
  for (int limit = 1; limit <= 11; limit++) {
    const std::vector<uint8_t> r = Recipe("war", limit);
    MatchRules_SaveToHistory(r.data(), 0, RECIPE_KIND_HISTORY);
  }
  EXPECT_EQ(HistoryTimeLimits(), (std::vector<int>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2})) << "1 dropped";
  // The recipe equal to entry 5 moves to the front.
  const std::vector<uint8_t> six = Recipe("war", 6);
  MatchRules_SaveToHistory(six.data(), 0, RECIPE_KIND_HISTORY);
  EXPECT_EQ(HistoryTimeLimits(), (std::vector<int>{6, 11, 10, 9, 8, 7, 5, 4, 3, 2}));
  EXPECT_EQ(Info(RECIPE_KIND_HISTORY, 0, MATCH_RULES_META_USED_SLOTS).number, 10);

  // A corrupt history is left alone.
  std::string bytes = Bytes("cmr_history");
  // One flipped bit breaks the checksum. The cache is not cleared here, so the expected outcome
  // needs the save to look at the file itself.
  bytes[100] ^= 1;
  Put("cmr_history", bytes);
  const std::vector<uint8_t> twelve = Recipe("war", 12);
  MatchRules_SaveToHistory(twelve.data(), 0, RECIPE_KIND_HISTORY);
  // The new recipe is given up and the file keeps its altered bytes, unlike a bad slot file, which
  // a save replaces.
  EXPECT_EQ(Bytes("cmr_history"), bytes);
  // A missing one starts with this recipe alone.
  fs::remove(File("cmr_history"));
  MatchRules_SaveToHistory(twelve.data(), 0, RECIPE_KIND_HISTORY);
  EXPECT_EQ(HistoryTimeLimits(), (std::vector<int>{12, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
}

TEST_F(MatchRulesStoreTest, AVersionTwoFileLoadsAndIsWrittenBackAsVersionThree) {
  // Version 2: no identity and no competitive version; slot 1 holds the data.
  const std::vector<uint8_t> tdm = Recipe("tdm", 5);
  std::string body;
  // The helpers append a number's bytes in the machine's own order, so the hand-made file matches
  // the format on a little-endian machine.
  auto u32 = [&](uint32_t v) { body.append(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { body.append(reinterpret_cast<const char*>(&v), 2); };
  u32(2);
  // Slot 0 is empty and takes only its size. Slot 1 follows with size, time, game type and name,
  // then come the sizes of the eight empty slots, and the data only after all of them.
  u16(0);
  u16(static_cast<uint16_t>(Size()));
  u32(1234);
  // The length is given because the text contains zeros: without it the append would stop after
  // three characters and shift all the fields that follow. The name is padded in the same way, 7 +
  // 13 = 20 bytes.
  body.append("tdm\0\0\0\0\0\0\0", 10);
  body.append(std::string("old tdm").append(13, '\0'));
  for (int i = 2; i < RECIPE_SLOT_COUNT; i++) u16(0);
  body.append(reinterpret_cast<const char*>(tdm.data()), Size());
  // The checksum covers all that comes after it, so it is computed over the body and put in front
  // last.
  const uint32_t crc = MatchRules_Checksum(reinterpret_cast<const uint8_t*>(body.data()), body.size());
  Put("cmr_save", std::string(reinterpret_cast<const char*>(&crc), 4) + body);

  std::vector<uint8_t> loaded(MATCH_RULES_AREA_SIZE, 0);
  ASSERT_TRUE(MatchRules_LoadFromSlot(loaded.data(), 0, RECIPE_KIND_SAVE, 1));
  EXPECT_TRUE(std::equal(tdm.begin(), tdm.begin() + Size(), loaded.begin()));
  EXPECT_STREQ(Info(RECIPE_KIND_SAVE, 1, MATCH_RULES_META_NAME).text, "old tdm");
  EXPECT_EQ(Info(RECIPE_KIND_SAVE, 1, MATCH_RULES_META_TIMESTAMP).number, 1234);

  const std::vector<uint8_t> war = Recipe("war", 10);
  // Saving into another slot rewrites the whole file in the new version, and the old slot's name
  // and data have to come through unchanged.
  ASSERT_TRUE(MatchRules_SaveRecipe(war.data(), 0, RECIPE_KIND_SAVE, 0));
  const RecipeSlotHeader header = Header("cmr_save");
  EXPECT_EQ(header.version, 3u);
  EXPECT_STREQ(header.entries[1].name, "old tdm");
  EXPECT_EQ(std::memcmp(header.entries[1].data, tdm.data(), Size()), 0);
}

TEST_F(MatchRulesStoreTest, ACustomGameStartPutsTheRulesInForceOnTheHistory) {
  // The lobby's rules are active while this machine hosts a system-link lobby.
  PartyTest_SetLobbyHosting(true);
  Live_SetSystemLink(true);
  MatchRulesData* rules = MatchRules_GetActiveData();
  // The active rules are shared by the whole program, so they are copied here and put back at the
  // end together with the two lobby settings.
  const MatchRulesData saved = *rules;
  const struct {
    const char* gametype;
    bool inUse;
    std::vector<int> history;
  } cases[] = {
      {"war", false, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},  // no custom rules in force
      {"horde", true, {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
      {"war", true, {7, -1, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> recipe = Recipe(c.gametype, 7);
    // The full work area is copied, not just Size() bytes, so nothing of the previous case's
    // recipe remains.
    std::memcpy(rules->data, recipe.data(), recipe.size());
    rules->usingMatchRules = c.inUse ? 1 : 0;
    MatchRules_SaveActiveToHistory(0);
    EXPECT_EQ(HistoryTimeLimits(), c.history) << c.gametype << " " << c.inUse;
  }
  *rules = saved;
  Live_SetSystemLink(false);
  PartyTest_SetLobbyHosting(false);
}

TEST(MatchRulesConnectionTest, OnlyARemoteSystemLinkServerMarksTheConnection) {
  const struct {
    bool systemLink;
    uint32_t type;
    int32_t expected;
  } cases[] = {{true, NA_IP, 0}, {true, NA_LOOPBACK, -1}, {false, NA_IP, -1}, {false, NA_LOOPBACK, -1}};
  for (const auto& c : cases) {
    Live_SetSystemLink(c.systemLink);
    NetAdr server = {};
    server.type = c.type;
    // The starting value is neither 0 nor -1, so a case in which the word was left untouched would
    // fail.
    int32_t word = 7;
    MatchRules_SetConnectionSource(&word, server);
    // Only a system link game with a server at an IP address gives 0. A loopback address, which
    // means this machine, gives -1, as do all connections without system link.
    EXPECT_EQ(word, c.expected) << c.systemLink << " " << c.type;
  }
  Live_SetSystemLink(false);
}

TEST_F(MatchRulesStoreTest, DisplayNames) {
  // The recipe's own name wins over everything else. Without one the game type's display name is
  // used, and for a type that is not listed the raw name itself. A null name counts as an empty
  // one.
  EXPECT_STREQ(MatchRules_GetRecipeDisplayName("mine", "war", "v2"), "mine");
  EXPECT_STREQ(MatchRules_GetRecipeDisplayName("", "war", ""), "MPUI_WAR") << "the game type's name";
  EXPECT_STREQ(MatchRules_GetRecipeDisplayName("", "no_such_type", ""), "no_such_type");
  EXPECT_STREQ(MatchRules_GetRecipeDisplayName(nullptr, "no_such_type", nullptr), "no_such_type");
}

}  // namespace
