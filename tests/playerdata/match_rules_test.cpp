// Match rules: change records against a reference (runs, chunk limits) and the fast files'
// recipes over a small rules definition.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <zlib.h>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "core/platform/sys_thread.h"
#include "online/party/party_data.h"
#include "online/party/party_host_rules.h"
#include "online/party/party_lobby_members.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "playerdata/ddl_files.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/map_rotation.h"
#include "playerdata/match_rules.h"
#include "playerdata/match_rules_party.h"
#include "server/sv_maplist.h"
#include "support/anim_test_assets.h"
#include "support/expect_error.h"
#include "support/party_lobby_records.h"

namespace {

// Checks match rules from the bottom up: first the encoder that turns the difference between two
// rule buffers into chunks of records, then recipes loaded from raw files into cached rule data,
// then the lobby and default records built on that data. The encoder tests parse its output with
// their own small reader and compare it with expected runs or with the rebuilt data. The recipe
// and record tests share one fixture that registers a two-member definition and clears the recipe
// caches around each test. Those caches and records are process-wide, so the order of setup and
// teardown matters.
struct Record {
  uint16_t offset;
  std::vector<uint8_t> bytes;
  bool operator==(const Record&) const = default;
};

// Reads the wire layout independently of the encoder: a two-byte offset, a two-byte length, then
// that many bytes, with records packed back to back. One inner list is kept per chunk, so a test
// can also see how records were spread over chunks.
std::vector<std::vector<Record>> Records(const MatchRulesDelta& delta) {
  std::vector<std::vector<Record>> chunks;
  for (int c = 0; c < delta.count; c++) {
    const MatchRulesDeltaChunk& chunk = delta.chunks[c];
    EXPECT_LE(chunk.length, static_cast<uint32_t>(MATCH_RULES_DELTA_CHUNK_BYTES));
    std::vector<Record> records;
    // A record header needs four bytes, so the walk stops once fewer remain. A chunk with a single
    // one-byte record has length 5: the position goes from 0 to 5, and 9 <= 5 ends the loop.
    for (uint32_t at = 0; at + 4 <= chunk.length;) {
      uint16_t offset, length;
      memcpy(&offset, chunk.bytes + at, 2);
      memcpy(&length, chunk.bytes + at + 2, 2);
      records.push_back({offset, std::vector<uint8_t>(chunk.bytes + at + 4, chunk.bytes + at + 4 + length)});
      at += 4u + length;
    }
    chunks.push_back(records);
  }
  return chunks;
}

// What a member rebuilds: each record's bytes copied over its own reference.
std::vector<uint8_t> Apply(const MatchRulesDelta& delta, std::vector<uint8_t> reference) {
  for (const auto& chunk : Records(delta)) {
    for (const Record& r : chunk) {
      // A record that would end past the reference is skipped, so a bad offset shows up as a
      // mismatch in the comparison and not as a write outside the vector.
      if (r.offset + r.bytes.size() <= reference.size()) memcpy(&reference[r.offset], r.bytes.data(), r.bytes.size());
    }
  }
  return reference;
}

// The limit of four follows from the size of a record header. Changes at 10 and 15 cost 4 + 6 = 10
// bytes as one record and 2 * (4 + 1) = 10 as two, so joining loses nothing. Changes at 10 and 16
// would cost 4 + 7 = 11 joined against 10 apart, so they stay separate. Equal data must give no
// chunk at all, not one empty chunk.
TEST(MatchRulesDeltaTest, RunsTakeUpToFourEqualBytesBetweenChanges) {
  const struct {
    const char* what;
    std::vector<int> changed;
    std::vector<std::vector<Record>> expected;
  } cases[] = {
      {"equal data", {}, {}},
      {"one byte", {100}, {{{100, {1}}}}},
      {"four equal between", {10, 15}, {{{10, {1, 0, 0, 0, 0, 1}}}}},
      {"five equal between", {10, 16}, {{{10, {1}}, {16, {1}}}}},
      {"first and last byte", {0, MATCH_RULES_DATA_SIZE - 1}, {{{0, {1}}, {MATCH_RULES_DATA_SIZE - 1, {1}}}}},
  };
  std::vector<uint8_t> reference(MATCH_RULES_DATA_SIZE, 0);
  // One delta is reused for every case, so the encoder has to start afresh on each call; chunks
  // left from the case before would break the expected lists.
  static MatchRulesDelta delta;
  for (const auto& c : cases) {
    std::vector<uint8_t> data = reference;
    for (int at : c.changed) data[at] = 1;
    ASSERT_TRUE(MatchRules_EncodeDelta(&delta, reference.data(), data.data(), MATCH_RULES_DATA_SIZE)) << c.what;
    EXPECT_EQ(Records(delta), c.expected) << c.what;
  }
}

// Dense changes fill chunks to their end: no record runs past a chunk, and the records rebuild
// the data on the reference.
TEST(MatchRulesDeltaTest, FullChunksCloseAndTheRecordsRebuildTheData) {
  std::vector<uint8_t> reference(MATCH_RULES_DATA_SIZE);
  // The multiplier is odd, so the pattern takes all 256 byte values before it repeats, and bytes
  // written at a slightly wrong offset do not match by chance.
  for (int i = 0; i < MATCH_RULES_DATA_SIZE; i++) reference[i] = static_cast<uint8_t>(i * 7);
  static MatchRulesDelta delta;
  // The steps sit on both sides of the joining limit: step 5 leaves four equal bytes between
  // changes, so the runs merge into long records, while step 6 leaves five and gives many one-byte
  // records. Step 1 has no equal bytes at all.
  const struct {
    const char* what;
    int step;  // every step-th byte changed
  } cases[] = {{"every byte", 1}, {"every fifth", 5}, {"every sixth", 6}, {"scattered", 151}};
  for (const auto& c : cases) {
    std::vector<uint8_t> data = reference;
    // XOR with a non-zero value always alters the byte, so each chosen position really differs
    // from the reference.
    for (int i = 0; i < MATCH_RULES_DATA_SIZE; i += c.step) data[i] ^= 0xA5;
    ASSERT_TRUE(MatchRules_EncodeDelta(&delta, reference.data(), data.data(), MATCH_RULES_DATA_SIZE)) << c.what;
    for (int k = 0; k < delta.count; k++) {
      // Stricter than the check in Records: a chunk must close before it reaches the full chunk
      // size, not merely at it.
      EXPECT_LT(delta.chunks[k].length, static_cast<uint32_t>(MATCH_RULES_DELTA_CHUNK_BYTES)) << c.what;
    }
    EXPECT_EQ(Apply(delta, reference), data) << c.what;
  }
  // Data and reference of one byte size only: nothing beyond it is compared.
  std::vector<uint8_t> data = reference;
  // With a size of 200 the compared bytes are 0 to 199, so index 200 is the first one outside.
  data[200] ^= 1;
  ASSERT_TRUE(MatchRules_EncodeDelta(&delta, reference.data(), data.data(), 200));
  EXPECT_EQ(delta.count, 0);
}

class MatchRulesRecipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A function-local static is initialised once per process, while SetUp runs before each test,
    // so the comma expression keeps the thread and lock setup from being repeated.
    static const bool ready = (Sys_InitMainThread(), Sys_InitCriticalSections(), true);
    (void)ready;
    db_.Start();
    TestRegisterRawFile("codescripts/$default", "");
    DDL_TestReset(true);
    b_.Add(0, {.name = "gametype", .type = DDL_STRING_TYPE, .bits = 16 * 8});
    b_.Add(0, {.name = "timeLimit", .type = DDL_SHORT_TYPE, .bits = 16});
    def_ = b_.Build();
    DDL_TestRegister("mp/recipes.ddl", {def_});
    // Cached recipes outlive a test, so an entry such as "war" from an earlier test would
    // otherwise hide the recipe file that this one registers.
    MatchRules_ClearRecipeCachesForTest();
  }
  void TearDown() override {
    MatchRules_ClearRecipeCachesForTest();
    db_.Stop();
  }
  TestAssetDatabase db_;
  DDLDefBuilder b_{"mp/recipes.ddl", 1};
  DDLDef* def_ = nullptr;
};

TEST_F(MatchRulesRecipeTest, RecipesLoadOverTheDefaultsAndAMissingOneStillLoads) {
  // The last line has no equals sign; the load below must still succeed and keep the values read
  // from the other lines.
  TestRegisterRawFile("mp/recipes/war.recipe", "gametype = war\ntimeLimit = 10\nnot a line\n");
  static uint8_t fromFile[MATCH_RULES_AREA_SIZE], missing[MATCH_RULES_AREA_SIZE];
  ASSERT_TRUE(LoadMatchRulesDefaultFromFF(fromFile, "war"));
  EXPECT_EQ(MatchRules_GetGametype(fromFile), std::string("war"));
  const MatchRulesCacheEntry* war = GetMatchRulesDefaultDataFromFF("war");
  ASSERT_NE(war, nullptr);
  // The entry's size is that of the definition's data, not of the whole rules area, and the
  // checksum covers only those bytes.
  EXPECT_EQ(war->size, static_cast<uint32_t>(def_->byteSize));
  EXPECT_EQ(war->checksum, MatchRules_Checksum(fromFile, war->size));

  // The answer is yes even though no such recipe is registered: the load then gives the
  // definition's defaults, which here means an empty game type.
  EXPECT_TRUE(MatchRules_CanLoadFromFF("trz_none_such"));
  ASSERT_TRUE(MatchRules_LoadFromFF(missing, "trz_none_such"));
  EXPECT_EQ(MatchRules_GetGametype(missing), std::string(""));
  // The other cache holds one name: a prefix and game type load the war recipe again there.
  const MatchRulesCacheEntry* other = GetMatchRulesOtherDataFromFF("war", "");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(memcmp(other->data, fromFile, other->size), 0);

  // Equal data against the game type's default recipe: no change records; one change: one.
  static MatchRulesDelta delta;
  ASSERT_TRUE(MatchRules_EncodeDeltaFromDefault(&delta, fromFile));
  EXPECT_EQ(delta.count, 0);
  // The last byte of the definition's data is altered, so the comparison must reach the very end
  // to find the one change.
  fromFile[def_->byteSize - 1] ^= 1;
  ASSERT_TRUE(MatchRules_EncodeDeltaFrom(&delta, fromFile, war->data));
  EXPECT_EQ(delta.count, 1);

  // The checksum is stored in the four bytes right behind the full data size, although it is
  // computed over the definition's byte size alone.
  MatchRules_UpdateChecksum(fromFile);
  uint32_t stored;
  memcpy(&stored, fromFile + MATCH_RULES_DATA_SIZE, 4);
  EXPECT_EQ(stored, MatchRules_Checksum(fromFile, static_cast<uint32_t>(def_->byteSize)));
}

// The cache entry keeps only 29 characters of a name, so a name of 30 never equals the stored one
// and each lookup misses. The test tells a hit from a miss by damaging the cached data and asking
// again.
TEST_F(MatchRulesRecipeTest, ANameOfThirtyCharactersIsLoadedOnEveryRequest) {
  const std::string name(30, 'x');
  TestRegisterRawFile(("mp/recipes/" + name + ".recipe").c_str(), "timeLimit = 5\n");
  MatchRulesCacheEntry* first = GetMatchRulesDefaultDataFromFF(name.c_str());
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(strlen(first->name), 29u);
  // A reload shows as the entry rebuilt: a byte spoilt in the cache does not survive.
  first->data[def_->byteSize - 1] ^= 0xFF;
  // The value is copied out before the next lookup because that lookup may rebuild the very entry
  // that the pointer refers to.
  const uint8_t spoilt = first->data[def_->byteSize - 1];
  EXPECT_NE(GetMatchRulesDefaultDataFromFF(name.c_str())->data[def_->byteSize - 1], spoilt);
  // A shorter name is a hit: the spoilt byte stays.
  MatchRulesCacheEntry* dm = GetMatchRulesDefaultDataFromFF("dm");
  ASSERT_NE(dm, nullptr);
  // No recipe is registered for "dm", so this entry holds defaults; it is cached like any other.
  dm->data[def_->byteSize - 1] ^= 0xFF;
  const uint8_t kept = dm->data[def_->byteSize - 1];
  EXPECT_EQ(GetMatchRulesDefaultDataFromFF("dm")->data[def_->byteSize - 1], kept);
}

// The records: who reads which, what a build leaves, and the lobby data reloaded from the
// launch mode's default game type ("war").
class MatchRulesRecordTest : public MatchRulesRecipeTest {
 protected:
  void SetUp() override {
    MatchRulesRecipeTest::SetUp();
    TestRegisterRawFile("mp/recipes/war.recipe", "gametype = war\ntimeLimit = 10\n");
    Dvar_RegisterBool(LIVE_DVAR_PRIVATE_MATCH, "xblive_privatematch", false, 0);
  }
  // The order matters. The hooks go first, since a hook reporting a running server would make the
  // rebuild keep the agent limit. The records are rebuilt next, while the definition and the raw
  // files are still there for the lobby recipe, and the base teardown stops the database last.
  void TearDown() override {
    Host(false, false, false, false);
    MatchRules_SetHooks({});
    MatchRules_GetData(MATCH_RULES_LOBBY, true);
    MatchRules_GetData(MATCH_RULES_DEFAULT, true);
    MatchRulesRecipeTest::TearDown();
  }
  static void Host(bool hosting, bool systemLink, bool online, bool privateMatch) {
    PartyTest_SetLobbyHosting(hosting);
    Live_SetSystemLink(systemLink);
    Live_SetOnlineGame(online);
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "", privateMatch);
  }
  // The "timeLimit" member read or written through the definition.
  static int TimeLimit(uint8_t* data, int set = -1) {
    DDLContext context;
    if (!DDL_OpenBuffer(data, MATCH_RULES_DATA_SIZE, DDL_GetLatestDefByName("mp/recipes.ddl"), &context, nullptr, nullptr)) {
      return -1;
    }
    DDLState root, state;
    DDL_StateInit(&root, context.def);
    if (!DDL_MoveToName(&root, &state, "timeLimit")) return -1;
    if (set >= 0) DDL_SetShort(&state, &context, static_cast<int16_t>(set));
    return DDL_GetShort(&state, &context);
  }
};

// Two conditions must hold together: this machine hosts, and the lobby is a private match or a
// system-link one. The table breaks each in turn, so a member of a private match and the host of a
// public lobby both fall back to the default record.
TEST_F(MatchRulesRecordTest, OnlyAHostOfAPrivateOrSystemLinkLobbyReadsTheLobbyRecord) {
  const struct {
    const char* what;
    bool hosting, systemLink, online, privateMatch, lobby;
  } cases[] = {
      {"local play", false, false, false, false, false},
      {"a member of a private match", false, false, true, true, false},
      {"a member of a system-link lobby", false, true, false, false, false},
      {"the host of a public online lobby", true, false, true, false, false},
      {"the host of a private match", true, false, true, true, true},
      {"the host of a system-link lobby", true, true, false, false, true},
  };
  for (const auto& c : cases) {
    Host(c.hosting, c.systemLink, c.online, c.privateMatch);
    const MatchRulesData* active = MatchRules_GetActiveData();
    // Passing false looks the record up without rebuilding it, so the comparison does not disturb
    // the state under test.
    EXPECT_EQ(active, MatchRules_GetData(c.lobby ? MATCH_RULES_LOBBY : MATCH_RULES_DEFAULT, false)) << c.what;
    EXPECT_EQ(MatchRules_IsDefaultActive(), !c.lobby) << c.what;
    EXPECT_EQ(active->rotation != nullptr, c.lobby) << c.what << ": only the lobby record has a rotation";
  }
}

TEST_F(MatchRulesRecordTest, AResetReloadsTheLobbyDataAndTheDefaultDataStays) {
  // Hosting a system-link lobby makes the lobby record the active one, which is what the later
  // reset acts on.
  Host(true, true, false, false);
  MatchRulesData* lobby = MatchRules_GetData(MATCH_RULES_LOBBY, true);
  EXPECT_EQ(MatchRules_GetGametype(lobby->data), std::string("war"));
  EXPECT_EQ(TimeLimit(lobby->data), 10);
  EXPECT_TRUE(MatchRules_AreDefaultFromFF(lobby->data));
  // Changed rules and flags: a lookup keeps them, a reset of the active record drops them.
  TimeLimit(lobby->data, 99);
  lobby->usingMatchRules = lobby->usingCustomMapRotation = 1;
  MapRotation_AddMap("mp_a");
  EXPECT_EQ(MatchRules_GetActiveData()->usingMatchRules, 1u);
  MatchRules_ResetActiveData();
  EXPECT_EQ(TimeLimit(lobby->data), 10);
  EXPECT_EQ(lobby->usingMatchRules, 0u);
  EXPECT_EQ(lobby->usingCustomMapRotation, 0u);
  EXPECT_EQ(MapRotation_GetActive()->count, 0u) << "the rotation is emptied";

  MatchRulesData* defaults = MatchRules_GetData(MATCH_RULES_DEFAULT, false);
  ASSERT_TRUE(LoadMatchRulesDefaultFromFF(defaults->data, "war"));
  TimeLimit(defaults->data, 42);
  // The same kind of reset brought the lobby's limit back to 10; here the limit must stay 42, as
  // the default record's rule data is left alone.
  MatchRules_GetData(MATCH_RULES_DEFAULT, true);
  EXPECT_EQ(TimeLimit(defaults->data), 42) << "the default data keeps what was loaded into it";
}

// A rebuild zeroes the bot settings in any case, but the agent limit only when no local server
// runs. The first rebuild with a limit of 5 has no hook set and gives 0; the second has a hook
// that answers true and keeps the 5.
TEST_F(MatchRulesRecordTest, ABuildClearsTheBotsAndKeepsTheAgentLimitOnlyForARunningServer) {
  MatchRulesData* built = MatchRules_GetData(MATCH_RULES_DEFAULT, false);
  built->botsConnectType = 2;
  built->botsDifficulty[1] = 3;
  built->botsTeamLimit[0] = 9;
  MatchRules_GetData(MATCH_RULES_DEFAULT, true);
  EXPECT_EQ(built->botsConnectType + built->botsDifficulty[1] + built->botsTeamLimit[0], 0);
  MatchRulesData* rules = MatchRules_GetData(MATCH_RULES_DEFAULT, false);
  rules->agents = 5;
  MatchRules_GetData(MATCH_RULES_DEFAULT, true);
  EXPECT_EQ(rules->agents, 0);
  rules->agents = 5;
  MatchRules_SetHooks({[] { return true; }});
  MatchRules_GetData(MATCH_RULES_DEFAULT, true);
  EXPECT_EQ(rules->agents, 5) << "a running local server keeps its agent limit";
}

// The hosted lobby's matches with the custom rotation: each start plays the chosen map, each end
// marks it played, so three maps each play once per cycle; without the rotation the map stays.
TEST_F(MatchRulesRecordTest, LobbyMatchesWalkTheCustomRotation) {
  Host(true, true, false, true);
  MatchRulesData* lobby = MatchRules_GetData(MATCH_RULES_LOBBY, true);
  for (const char* map : {"mp_a", "mp_b", "mp_c"}) MapRotation_AddMap(map);
  lobby->usingCustomMapRotation = 1;
  MatchRules_SetUsingMatchRules(true);
  EXPECT_EQ(lobby->usingMatchRules, 1u);
  *Math_GetRandomSeed() = 5;
  std::string last;
  for (int cycle = 0; cycle < 4; cycle++) {
    // Three matches insert at most three names, so the set can equal the full list only if no map
    // was played twice in the cycle.
    std::set<std::string> played;
    for (int match = 0; match < 3; match++) {
      MatchRules_OnLobbyMatchStarting();
      const std::string map = Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME);
      // The last map is carried over from one cycle to the next, so this also forbids a new cycle
      // from opening with the map that closed the one before.
      EXPECT_NE(map, last) << "cycle " << cycle;
      played.insert(map);
      last = map;
      MatchRules_OnLobbyMatchEnded();
    }
    EXPECT_EQ(played, (std::set<std::string>{"mp_a", "mp_b", "mp_c"})) << "cycle " << cycle;
  }
  lobby->usingCustomMapRotation = 0;
  // With the rotation off, starting a match must leave this variable as it was set, whatever the
  // rotation chose earlier.
  Dvar_SetStringByHash(MAPLIST_DVAR_UI_MAPNAME, "ui_mapname", "mp_chosen");
  MatchRules_OnLobbyMatchStarting();
  EXPECT_STREQ(Dvar_GetStringByHash(MAPLIST_DVAR_UI_MAPNAME), "mp_chosen");
}

// Turning the rules on hands a hosted private match's party new rules to send.
TEST_F(MatchRulesRecordTest, RulesTurnedOnAreSentAgainByTheHostOfAPrivateMatch) {
  MatchRules_SetPartyHooks();
  PartyData* party = Party_GetLobbyParty();
  const struct {
    const char* what;
    bool online, privateMatch, custom, sent;
  } cases[] = {
      {"a private match", true, true, true, true},
      {"a system-link lobby", false, false, true, false},
      {"rules not in force", true, true, false, false},
  };
  for (const auto& c : cases) {
    // System link is set to the opposite of online, so each case is exactly one of the two kinds
    // of lobby.
    Host(true, !c.online, c.online, c.privateMatch);
    MatchRules_GetData(MATCH_RULES_LOBBY, true);
    MatchRules_GetLobbyData()->usingMatchRules = c.custom ? 1 : 0;
    // Both fields are zeroed so that a non-zero version can come only from the call below. They
    // must match afterwards in every case: both still zero when nothing is sent, or both set to
    // the same value when new rules are.
    party->rulesVersion = 0;
    party->hostStartTime = 0;
    MatchRules_ApplyGametype(MatchRules_GetLobbyData()->data);
    EXPECT_EQ(party->rulesVersion != 0, c.sent) << c.what;
    EXPECT_EQ(party->rulesVersion, party->hostStartTime) << c.what;
  }
  // The party hooks are global, so they are removed here to keep later tests from reaching the
  // party.
  PartyHost_SetRulesHooks({});
}

// Needs its own definition because the shared fixture declares the game type as text, and an index
// exists only for an enumeration member.
TEST(MatchRulesGametypeTest, TheGametypeEnumerationGivesIndexAndName) {
  static const bool ready = (Sys_InitMainThread(), true);
  (void)ready;
  DDL_TestReset(true);
  DDLDefBuilder b{"mp/recipes.ddl", 1};
  const int types = b.AddEnum("gametypes", {"dm", "war", "dom"});
  b.Add(0, {.name = "gametype", .type = DDL_ENUM_TYPE, .bits = 8, .externalIndex = types});
  DDL_TestRegister("mp/recipes.ddl", {b.Build()});
  static uint8_t area[MATCH_RULES_AREA_SIZE];
  DDLContext context;
  ASSERT_TRUE(DDL_OpenOrCreateBuffer(area, MATCH_RULES_DATA_SIZE, DDL_GetLatestDefByName("mp/recipes.ddl"), &context));
  DDLState root, state;
  DDL_StateInit(&root, context.def);
  ASSERT_TRUE(DDL_MoveToName(&root, &state, "gametype"));
  ASSERT_TRUE(DDL_SetEnum(&state, &context, "dom"));
  EXPECT_EQ(MatchRules_GetGametypeIndex(area), 2u);
  EXPECT_EQ(MatchRules_GetGametype(area), std::string("dom"));
  const struct {
    uint32_t index;
    const char* name;
  } names[] = {{0, "dm"}, {1, "war"}, {2, "dom"}, {3, ""}, {65535, ""}};
  // Indexes past the last name, such as 3 in a list of three, give an empty string and raise no
  // error.
  for (const auto& n : names) EXPECT_STREQ(MatchRules_GetGametypeName(n.index), n.name) << n.index;

  // A game type that is text is no enumeration.
  DDL_TestReset(true);
  DDLDefBuilder text{"mp/recipes.ddl", 1};
  text.Add(0, {.name = "gametype", .type = DDL_STRING_TYPE, .bits = 16 * 8});
  DDL_TestRegister("mp/recipes.ddl", {text.Build()});
  // The area still holds the data written under the enumeration; what changed is the registered
  // definition, and the member's type there decides that this is an error.
  Q7_EXPECT_COM_ERROR(MatchRules_GetGametypeIndex(area), ERR_DROP, "MENU_MATCHRULES_DATAREADERROR");
  Q7_EXPECT_COM_ERROR(MatchRules_GetGametypeName(0), ERR_DROP, "MENU_MATCHRULES_DATAREADERROR");
  DDL_TestReset(true);
}

// A playlist entry's recipe is an extra entry of the downloaded playlist file.
TEST_F(MatchRulesRecipeTest, APlaylistRecipeComesFromThePlaylistFileAndIsCachedByIndex) {
  TestRegisterRawFile("mp/recipes/war.recipe", "gametype = war\ntimeLimit = 25\n");
  static uint8_t recipe[MATCH_RULES_AREA_SIZE], area[MATCH_RULES_AREA_SIZE];
  ASSERT_TRUE(LoadMatchRulesDefaultFromFF(recipe, "war"));
  auto deflate = [](const uint8_t* bytes, size_t size) {
    // The buffer starts at zlib's worst-case size, because compressed data can be larger than its
    // input, and is cut to the real length afterwards.
    std::string out(compressBound(size), '\0');
    uLongf length = out.size();
    compress2(reinterpret_cast<Bytef*>(out.data()), &length, bytes, size, 1);
    out.resize(length);
    return out;
  };
  const std::string packed = deflate(recipe, static_cast<size_t>(def_->byteSize));
  // One byte more than the rules data can hold. A run of equal bytes packs very small, so the
  // compressed entry looks harmless and only its inflated size gives it away.
  const std::vector<uint8_t> tooLarge(MATCH_RULES_DATA_SIZE + 1, 1);
  const std::string large = deflate(tooLarge.data(), tooLarge.size());
  // Format 1, no text, entries 0 (the recipe) and 1 (too large).
  std::string file(16, '\0');
  file[0] = 1;
  auto entry = [&](int index, const std::string& bytes) {
    // The table starts at byte 8 with four bytes per entry: entry 0 is at 8, entry 1 at 12, and
    // the table ends at 16, where the first packed data begins.
    const size_t at = 8 + 4 * static_cast<size_t>(index);
    // The offset is the file's size before the bytes are appended, so it has to be taken first;
    // afterwards it would point past the entry.
    const uint16_t offset = static_cast<uint16_t>(file.size()), length = static_cast<uint16_t>(bytes.size());
    memcpy(&file[at], &offset, 2);
    memcpy(&file[at + 2], &length, 2);
    file += bytes;
  };
  entry(0, packed);
  entry(1, large);
  LiveStorage_SetAggregateForTest(reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size()));
  // Recipes are cached by index, so one cached from another playlist file would be returned for
  // the same index here.
  MatchRules_ClearPlaylistRecipeCacheForTest();

  ASSERT_TRUE(MatchRules_LoadPlaylistRecipe(area, "war", 0, 0));
  EXPECT_EQ(memcmp(area, recipe, static_cast<size_t>(def_->byteSize)), 0);
  uint32_t stored;
  memcpy(&stored, area + MATCH_RULES_DATA_SIZE, 4);
  // The packed stream held only the definition's bytes and no checksum, so the load itself must
  // have computed and stored this one.
  EXPECT_EQ(stored, MatchRules_Checksum(area, static_cast<uint32_t>(def_->byteSize)));
  EXPECT_FALSE(MatchRules_LoadPlaylistRecipe(area, "war", 1, 0)) << "larger than the rules area";
  EXPECT_FALSE(MatchRules_LoadPlaylistRecipe(area, "war", 7, 0)) << "no such entry";
  EXPECT_FALSE(MatchRules_LoadPlaylistRecipe(area, "war", -1, 0));
  // The file gone: the recipe of index 0 is served from the cache once loaded.
  ASSERT_TRUE(MatchRules_LoadPlaylistRecipe(area, "war", 0, 0));
  LiveStorage_SetAggregateForTest(nullptr, 0);
  // The area is wiped so that the game type found below can come only from the cache, not from the
  // previous load.
  memset(area, 0, sizeof(area));
  ASSERT_TRUE(MatchRules_LoadPlaylistRecipe(area, "war", 0, 0));
  EXPECT_EQ(MatchRules_GetGametype(area), std::string("war"));
  MatchRules_ClearPlaylistRecipeCacheForTest();
  // With both the file and the cache gone there is nothing left to load from, which confirms that
  // the cache served the call before.
  EXPECT_FALSE(MatchRules_LoadPlaylistRecipe(area, "war", 0, 0));
}

}  // namespace
