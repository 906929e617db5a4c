// Live storage's match data: the breadcrumb samples the script records and their packing, the
// breadcrumb header, the party grouping, the players' ids and the tag list of the upload.

#include "playerdata/match_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/ddl_test_support.h"
#include "database/db_test_support.h"
#include "game/g_spawn.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_level_builtins.h"
#include "game/script/gsc_match_data.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "playerdata/ddl_files.h"
#include "online/party/playlist.h"
#include "online/platform/online_task.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/platform/zq_user.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_content_results.h"
#include "online/services/qv_data_records.h"
#include "online/services/qv_lobby_service.h"
#include "online/services/qv_test_connection.h"
#include "online/services/qv_test_lobby.h"
#include "playerdata/live_storage_tasks.h"
#include "playerdata/match_rules.h"
#include "support/match_data_record.h"
#include "support/test_service.h"
#include "playerdata/live_storage_stats.h"
#include "server/sv_configstring.h"
#include "server/sv_maplist.h"

using namespace gsc_test;

namespace {

// These numbers tell CallFunction which script builtin to run. The first is called with a
// definition file's name. The second takes an entity, a first value, a time value and a last
// value, in that order.
constexpr uint32_t SET_DEF = 0x133, LOG_POSITION = 0x2bb;
// The players array of the definition gets this many elements, so the last valid index is 29,
// which the id lookup test uses.
constexpr int kPlayers = 30;

// The members live storage reads and writes.
struct Defs {
  // AddStruct returns an index that later members pass as externalIndex, so a nested struct has to
  // be added before the member that refers to it: playerID before player, player before players.
  // Members added to index 0 sit at the top level, where the paths given to At begin.
  DDLDefBuilder match{"mp/matchdata.ddl", 1};
  DDLDef* def;
  Defs() {
    const int id = match.AddStruct("playerID");
    // An id is at most 16 hexadecimal digits, and the seventeenth byte leaves room for the
    // terminator. FFFFFFFFFFFFFFFF fills it completely.
    match.Add(id, {.name = "xuid", .type = DDL_STRING_TYPE, .bits = 17 * 8});
    const int player = match.AddStruct("player");
    match.Add(player, {.name = "playerID", .type = DDL_STRUCT_TYPE, .externalIndex = id});
    // Eight bits hold the group number together with the 0x80 mark, so 0x81 still fits.
    match.Add(player, {.name = "partyID", .type = DDL_BYTE_TYPE, .bits = 8});
    const int header = match.AddStruct("breadCrumbHeader");
    for (const char* name : {"dataLength", "frequency", "compassUpperLeftX", "compassUpperLeftY", "compassWorldSizeX",
                             "compassWorldSizeY", "compassNorthYaw"}) {
      match.Add(header, {.name = name, .type = DDL_INT_TYPE, .bits = 32});
    }
    match.Add(0, {.name = "map", .type = DDL_STRING_TYPE, .bits = 32 * 8});
    match.Add(0, {.name = "gametype", .type = DDL_STRING_TYPE, .bits = 16 * 8});
    match.Add(0, {.name = "players", .type = DDL_STRUCT_TYPE, .arraySize = kPlayers, .externalIndex = player});
    match.Add(0, {.name = "breadCrumbHeader", .type = DDL_STRUCT_TYPE, .externalIndex = header});
    // 12 clients x 300 samples x 8 bytes make 28800. The array length has to agree with
    // MATCHDATA_BREADCRUMB_BYTES, because Positions walks that many elements.
    match.Add(0, {.name = "playerPositions", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 28800});
    def = match.Build();
  }
};

// Runs live storage against a real script level whose match data record uses the small definition
// above. A test changes the world or the settings, calls a script builtin or a live storage
// function, and then reads the result back out of the record by member path. The record is shared
// by all the helpers, so text set with SetText is what the code under test later finds, and values
// from an earlier case stay until something writes over them.
class MatchDataLiveTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    DDL_TestReset(false);
    // The definition has to be registered under this name before the script call below asks for
    // it. That call gives the script the record which Context and the tests then use.
    DDL_TestRegister("mp/matchdata.ddl", {defs.def});
    Start();
    // One client more than the breadcrumbs cover is connected, so that client 12 is a real player
    // when the tests check that its position is not recorded.
    for (int n = 0; n < MATCHDATA_BREADCRUMB_CLIENTS + 1; n++) Connected(n);
    ASSERT_FALSE(CallFunction(SET_DEF, {S("mp/matchdata.ddl")}).raised);
    Dvar_RegisterBool(LIVESTORAGE_DVAR_PARTY_GROUPS, "", true, 0);
    // The range runs from -1 to 127, and the header test uses both ends of it.
    Dvar_RegisterInt(LIVESTORAGE_DVAR_POSITION_INTERVAL, "", 2, -1, 127, 0);
    LiveStorage_ResetMatchDataForTest();
  }
  void TearDown() override {
    // Some tests switch the online game on, so it is switched off here for whichever test runs
    // next.
    Live_SetOnlineGame(false);
    BuiltinLevelTest::TearDown();
  }
  // A context over the script's record.
  DDLContext Context() { return q7test::MatchDataContext(defs.def); }
  // A path lists member names and, for array elements, the index as text: players, 4, playerID,
  // xuid leads to the id of player 4.
  DDLState At(DDLContext& context, const std::vector<std::string>& path) { return q7test::DdlAt(context, path); }
  int Int(const std::vector<std::string>& path) {
    DDLContext context = Context();
    DDLState s = At(context, path);
    // Party ids are bytes while the header members are 32-bit integers, so the getter is chosen by
    // the member's type. Any type other than a byte is read as an integer, so a string member must
    // not be read through here.
    return DDL_GetMemberType(&s) == DDL_BYTE_TYPE ? DDL_GetByte(&s, &context) : DDL_GetInt(&s, &context);
  }
  void SetText(const std::vector<std::string>& path, const char* text) {
    DDLContext context = Context();
    DDLState s = At(context, path);
    // A failed ASSERT leaves only this helper: the test is marked as failed but its body carries
    // on.
    ASSERT_TRUE(DDL_SetString(&s, &context, text));
  }
  std::vector<uint8_t> Positions() {
    DDLContext context = Context();
    DDLState positions = At(context, {"playerPositions"});
    std::vector<uint8_t> out(MATCHDATA_BREADCRUMB_BYTES);
    // Each byte is reached through the definition instead of a raw offset, so the tests do not
    // depend on where the array lies in the record.
    for (int i = 0; i < MATCHDATA_BREADCRUMB_BYTES; i++) {
      DDLState byte;
      EXPECT_TRUE(DDL_MoveToIndex(&positions, &byte, i));
      out[i] = DDL_GetByte(&byte, &context);
    }
    return out;
  }
  // Sets both inputs of the compass: the world point at its upper left corner with its extent, and
  // the north direction, which is kept as text in a configstring.
  void Compass(float x, float y, float width, float height, const char* northYaw) {
    GScrMinimapArea area = {{x, y}, width, height};
    G_RestoreMinimapArea(&area);
    SV_SetConfigstring(CS_WORLD_NORTH, northYaw);
  }
  Defs defs;
};

TEST_F(MatchDataLiveTest, TwelvePlayersOver600TimeValuesFillTheTrailExactly) {
  // Two neighbouring time values share a sample, since the time is halved: 0 and 1 write sample 0,
  // 598 and 599 write sample 299. The 7200 calls therefore fill 300 x 12 = 3600 samples, with the
  // second call of each pair writing over the first.
  for (int t = 0; t < 600; t++) {
    for (int n = 0; n < MATCHDATA_BREADCRUMB_CLIENTS; n++) {
      ASSERT_FALSE(CallFunction(LOG_POSITION, {E(&G_GetEntities()[n]), I(-1), I(t), I(-1)}).raised);
    }
  }
  // A first value of -1 stores all ones in byte 6 of every sample: 3600 samples, no gap.
  const std::vector<uint8_t> positions = Positions();
  int filled = 0;
  // Starting at 6 and stepping by 8 visits the same byte of each sample. Any sample that was
  // skipped would leave the count below 3600.
  for (int i = 6; i < MATCHDATA_BREADCRUMB_BYTES; i += 8) filled += positions[i] == 0xFF;
  EXPECT_EQ(filled, MATCHDATA_BREADCRUMB_BYTES / 8);

  // Past the end, for a negative time value and for client 12: nothing is written anywhere.
  const MatchDataRecordView record = GScr_MatchDataRecord();
  // The whole record is copied, not just the positions, so a stray write into a neighbouring
  // member would be noticed too.
  const std::vector<uint8_t> before(record.data, record.data + record.size);
  // Time 600 gives (0 + 300 x 12) x 8 = 28800, the first offset past the end. For -1 the division
  // yields 0 in C++, so the offset alone would not rule it out. Client 12 at time 0 would land at
  // 12 x 8 = 96, which belongs to client 0's next sample.
  for (const auto& c : std::vector<std::pair<int, int>>{{0, 600}, {11, 601}, {0, -1}, {12, 0}}) {
    // The stored values are all ones, so passing 0 here makes sure that a wrong write would change
    // bytes.
    ASSERT_FALSE(CallFunction(LOG_POSITION, {E(&G_GetEntities()[c.first]), I(0), I(c.second), I(0)}).raised);
  }
  EXPECT_EQ(std::memcmp(before.data(), record.data, record.size), 0);
}

// The first three bytes are X and Y with 12 bits each, then one byte of height, then yaw in the
// high and pitch in the low nibble. Byte 5 is stance x 64 + motion x 2 + bit 8 of the first value,
// whose low eight bits are byte 6. Byte 7 has health in its top three bits and the last value
// below them.
TEST_F(MatchDataLiveTest, ASamplePacksPositionHeightViewMotionAndHealth) {
  // North at 90 degrees: the compass X runs along the world's x, Y against its y.
  Compass(0, 0, 1000, 1000, "90");
  GameEntity* ent = &G_GetEntities()[3];
  // Half health becomes 3 of 7, the fraction being cut off: 0.5 x 7 = 3.5. That is the 3 << 5 in
  // the expected last bytes.
  ent->health = 50;
  ent->client->maxhealth = 100;
  ent->client->ps.viewAngles[0] = 0;
  ent->client->ps.viewAngles[1] = 450;  // 90 once normalised
  // In the first case 0.5 x 4095 gives X 0x7FF and 0.25 x 4095 gives Y 0x3FF, packed as 7F F3 FF.
  // Byte 5 is 2 x 64 + 4 x 2 + 1 = 137. In the second it is 64 + 0 + 1 = 65, and in the third 3 x
  // 2 = 6. A last value of -1 fills all of byte 7, so the health bits read as ones there as well.
  struct Case {
    float origin[3];
    uint32_t moveFlags;
    int first, last;
    uint8_t bytes[8];
  } const cases[] = {
      // X 2047, Y 1023, height 0.5, pitch nibble 7, yaw 11; stance 2 motion 4 doubled, bit 8 of 0x1a5.
      {{500, -250, 1000}, 0x1 | 0x4, 0x1a5, 5, {0x7F, 0xF3, 0xFF, 127, 0xB7, 137, 0xA5, 3 << 5 | 5}},
      // Outside the compass clamps to its edges; -1 values are all ones; crouched and still.
      {{-10, 5000, -50000}, 0x2, -1, -1, {0x00, 0x00, 0x00, 0, 0xB7, 65, 0xFF, 0xFF}},
      {{2000, -2000, 50000}, 0x2000, 0, 0, {0xFF, 0xFF, 0xFF, 255, 0xB7, 6, 0, 3 << 5}},
  };
  for (const Case& c : cases) {
    memcpy(ent->currentOrigin, c.origin, sizeof(c.origin));
    ent->client->ps.moveFlags = c.moveFlags;
    uint8_t bytes[8];
    LiveStorage_PackBreadcrumb(ent, c.first, c.last, bytes);
    for (int k = 0; k < 8; k++) EXPECT_EQ(bytes[k], c.bytes[k]) << "byte " << k << " of " << c.origin[0];
  }
  // The script's sample lands at (client + time / 2 x 12) x 8.
  memcpy(ent->currentOrigin, cases[0].origin, sizeof(cases[0].origin));
  ent->client->ps.moveFlags = cases[0].moveFlags;
  ASSERT_FALSE(CallFunction(LOG_POSITION, {E(ent), I(0x1a5), I(7), I(5)}).raised);
  const std::vector<uint8_t> positions = Positions();
  // Client 3 at time 7 uses 7 / 2 = 3, which gives sample 3 + 3 x 12 = 39 and byte offset 312.
  EXPECT_EQ(std::memcmp(positions.data() + (3 + 3 * 12) * 8, cases[0].bytes, 8), 0);
}

TEST_F(MatchDataLiveTest, TheHeaderCarriesTheIntervalAndTheCompass) {
  // The fraction in the first value shows how the header rounds: -1200.6 is expected as -1200, cut
  // towards zero and not lowered to -1201.
  Compass(-1200.6f, 800, 4000, 3000, "45");
  struct Case {
    int setting, frequency;
  } const cases[] = {{-1, 255}, {0, 1}, {2, 2}, {127, 127}};
  for (const Case& c : cases) {
    Dvar_SetIntByHash(LIVESTORAGE_DVAR_POSITION_INTERVAL, "", c.setting);
    LiveStorage_WriteBreadcrumbHeader();
    EXPECT_EQ(Int({"breadCrumbHeader", "frequency"}), c.frequency) << c.setting;
  }
  EXPECT_EQ(Int({"breadCrumbHeader", "dataLength"}), 28800);
  EXPECT_EQ(Int({"breadCrumbHeader", "compassUpperLeftX"}), -1200);
  EXPECT_EQ(Int({"breadCrumbHeader", "compassUpperLeftY"}), 800);
  EXPECT_EQ(Int({"breadCrumbHeader", "compassWorldSizeX"}), 4000);
  EXPECT_EQ(Int({"breadCrumbHeader", "compassWorldSizeY"}), 3000);
  EXPECT_EQ(Int({"breadCrumbHeader", "compassNorthYaw"}), 45);
}

TEST_F(MatchDataLiveTest, PlayersSharingAPartyShareAGroupNumber) {
  // Three ids are enough to tell a shared party from a player alone: a party of one gets group 0,
  // and shared parties are numbered from 1 in the order in which they first appear in the list.
  const uint64_t A = 0xA1, B = 0xB2, C = 0xC3;
  struct Case {
    std::vector<PartyIdRecord> list;
    std::vector<int> groups;
  } const cases[] = {
      {{{A, 0}, {B, 0}, {A, 0}}, {1, 0, 1}},
      {{{B, 1}, {C, 1}, {A, 0}, {C, 0}, {B, 0}}, {0x81, 0x82, 0, 2, 1}},  // the flag only marks a grouped player
      {{{A, 0}, {0, 0}, {A, 0}}, {0, 0, 0}},  // the list ends at the first id 0
  };
  Live_SetOnlineGame(true);
  for (const Case& c : cases) {
    // Clearing the list puts an id of 0 behind the last record copied in, and that is where
    // reading stops.
    PartyIdList list = {};
    for (size_t i = 0; i < c.list.size(); i++) list.records[i] = c.list[i];
    DDLContext context = Context();
    LiveStorage_RecordPartyIds(&context, &list);
    for (size_t i = 0; i < c.groups.size(); i++) {
      EXPECT_EQ(Int({"players", std::to_string(i), "partyID"}), c.groups[i]) << i;
    }
  }

  // Offline, or with the setting off, nothing is written.
  PartyIdList list = {};
  list.records[0] = {A, 0};
  list.records[1] = {A, 0};
  // Each pass turns off exactly one of the two conditions: first the online game with the setting
  // on, then the setting with the game online. The two records share an id, so a write would
  // replace the marker 9 with group 1.
  for (bool online : {false, true}) {
    Live_SetOnlineGame(online);
    Dvar_SetBoolByHash(LIVESTORAGE_DVAR_PARTY_GROUPS, "", !online);
    DDLContext context = Context();
    DDLState id = At(context, {"players", "0", "partyID"});
    DDL_SetByte(&id, &context, 9);
    LiveStorage_RecordPartyIds(&context, &list);
    EXPECT_EQ(Int({"players", "0", "partyID"}), 9) << online;
  }
}

TEST_F(MatchDataLiveTest, PlayersAreFoundByTheirHexadecimalIds) {
  // Player 0 has an id text that reads as zero, yet looking up 0 must still give -1, so the value
  // 0 never finds a player.
  SetText({"players", "0", "playerID", "xuid"}, "0");
  SetText({"players", "4", "playerID", "xuid"}, "110000100abcdef");
  SetText({"players", "29", "playerID", "xuid"}, "FFFFFFFFFFFFFFFF");
  SetText({"players", "5", "playerID", "xuid"}, "not hex");
  struct Case {
    uint64_t id;
    int index;
  } const cases[] = {{0x110000100abcdefull, 4}, {~0ull, 29}, {0, -1}, {0x1234, -1}};
  for (const Case& c : cases) EXPECT_EQ(LiveStorage_FindMatchDataPlayer(c.id), c.index) << std::hex << c.id;
}

TEST_F(MatchDataLiveTest, TagsNameThePlayersTheMapAndTheGameTypeWithoutItsHardcoreMark) {
  TestAssetDatabase db;
  db.Start();
  TestRegisterRawFile("codescripts/$default", "");
  TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
  // The order in these files decides the expected tag values: dm is 0 and war is 1, mp_first is 0
  // and mp_second is 1.
  TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "dm war");
  TestRegisterRawFile("mp/basemaps.arena", "{\nmap mp_first\n}\n{\nmap mp_second\n}\n");
  MapList_Reset();
  MapList_LoadGameTypes();
  // The two players stay in the record for all cases. Their tags come first, in index order.
  SetText({"players", "2", "playerID", "xuid"}, "abc");
  SetText({"players", "7", "playerID", "xuid"}, "def");
  struct Case {
    const char *map, *gametype;
    bool built;
    uint64_t mapIndex, gametypeIndex;
  } const cases[] = {
      {"mp_second", "war hc", true, 1, 1},
      {"MP_FIRST", "dm", true, 0, 0},
      {"mp_second", "war hcx", false, 0, 0},  // " hc" inside cuts the last three characters: "war " is no type
      {"mp_none", "war", false, 0, 0},
      {"mp_first", "sd", false, 0, 0},
  };
  for (const Case& c : cases) {
    SetText({"map"}, c.map);
    SetText({"gametype"}, c.gametype);
    DDLContext context = Context();
    EXPECT_EQ(LiveStorage_BuildMatchDataTags(&context), c.built) << c.gametype;
    int count = -1;
    const qvKeyValuePair* tags = LiveStorage_GetMatchDataTags(&count);
    if (!c.built) {
      // The cases that fail come after ones that succeeded, so a count of 0 shows that a failed
      // build does not leave the previous tags behind.
      EXPECT_EQ(count, 0) << c.map;
      continue;
    }
    ASSERT_EQ(count, 4) << c.map;
    const uint64_t expected[4][2] = {{4, 0xabc}, {4, 0xdef}, {1, c.mapIndex}, {0, c.gametypeIndex}};
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(tags[i].key, expected[i][0]) << i;
      EXPECT_EQ(tags[i].value, expected[i][1]) << i;
    }
  }
  MapList_Reset();
  db.Stop();
}

// The same level with the lobby logged in to the test lobby and the game online.
class MatchDataUploadTest : public MatchDataLiveTest {
 protected:
  void SetUp() override {
    MatchDataLiveTest::SetUp();
    q7test::QvInstallCountingHooks();
    // The login has to succeed before the service is handed to the code under test. A fatal
    // failure inside the helper would not stop this function by itself, so the wrapper does that.
    ASSERT_NO_FATAL_FAILURE(q7test::QvLogInToTestLobby(lobby, service));
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    zqLobbyService_GetDataRecordService(&service)->setListLoaded(true);
    QZSteam_SetUserForTest(0x1100001000000aull, "Player");
    zqUser_ResetForTest();
    Dvar_RegisterInt(LIVESTORAGE_DVAR_UPLOAD_MATCH_DATA, "", 1, 0, 1, 0);
    Dvar_RegisterInt(LIVESTORAGE_DVAR_MATCH_DATA_ROOM, "", 0x3FC00, 14336, 0x3FC00, 0);
    Dvar_RegisterInt(LIVESTORAGE_DVAR_PLAYLIST, "", 0, 0, 100, 0);
    Live_SetOnlineGame(true);
    Playlist_SetRecordsForTest(nullptr, 0);  // no playlists: the report names index 0
  }
  void TearDown() override {
    // Task slots are released while the service still exists. The global service pointer is then
    // cleared before the connection closes, so live storage is not left pointing at this fixture's
    // member.
    for (OnlineTask& task : LiveStorage_GetTaskSet()->tasks) TaskManager_ReleaseTask(&task);
    MapList_Reset();
    zqLobbyConnection_SetState(ZQ_LOBBY_IDLE);
    zqLobbyService_SetForTest(nullptr);
    zqUser_ResetForTest();
    service.disconnect();
    MatchDataLiveTest::TearDown();
  }
  // The steps of an upload run in slots of one task set, so the chain counts as running while any
  // slot is active.
  bool ChainActive() {
    for (const OnlineTask& task : LiveStorage_GetTaskSet()->tasks) {
      if (task.active) return true;
    }
    return false;
  }
  // The online frame's pump until the chain has no slot left.
  void RunChain() {
    // Each round pumps the tasks before looking at the slots, so a step that finishes can start
    // the next one before the check is made.
    EXPECT_TRUE(q7test::PumpLobbyUntil(service, [&] {
      LiveStorage_PumpTasks();
      return !ChainActive();
    }));
  }
  // Picks the quoted strings out of the requests array by hand: from {"requests": ["ab", "cd"]} it
  // returns ab and cd. This works because the entries are hexadecimal text without quotes or
  // brackets. An empty or absent array gives an empty result.
  std::vector<std::string> Arrived() {
    const std::string reply = lobby.Control("{\"cmd\": \"arrived\"}");
    std::vector<std::string> out;
    size_t at = reply.find('[', reply.find("\"requests\""));
    const size_t end = reply.find(']', at);
    while (at != std::string::npos && (at = reply.find('"', at + 1)) < end) {
      const size_t close = reply.find('"', at + 1);
      out.push_back(reply.substr(at + 1, close - at - 1));
      at = close;
    }
    return out;
  }
  static std::string Hex(const std::string& text) { return q7test::QvHex(text.data(), text.size()); }
  // A key/value pair as the tags request's array carries it: two untagged little-endian u64.
  static std::string Pair(uint64_t key, uint64_t value) {
    // Copying the integers gives the host's byte order, which matches the wire on a little-endian
    // machine. Pair(8, 3) is 08 and seven zero bytes, then 03 and seven zero bytes.
    uint8_t bytes[16];
    memcpy(bytes, &key, 8);
    memcpy(bytes + 8, &value, 8);
    return q7test::QvHex(bytes, sizeof(bytes));
  }
  // The server's game types and maps, and a record naming one of each and a player.
  void MapLists() {
    // The test must have started its asset database before it calls this, because the lists are
    // registered as assets and then loaded from there.
    TestRegisterRawFile("codescripts/$default", "");
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    TestRegisterRawFile("maps/mp/gametypes/_gametypes.txt", "dm war");
    TestRegisterRawFile("mp/basemaps.arena", "{\nmap mp_first\n}\n");
    MapList_Reset();
    MapList_LoadGameTypes();
    // As the only map in the list it has index 0, so its tag would be Pair(1, 0), the one the
    // rules' tags must not contain.
    SetText({"map"}, "mp_first");
    SetText({"gametype"}, "war");
    SetText({"players", "1", "playerID", "xuid"}, "abc");
  }
  // The next answers in order: a nonzero value answers with that file id, 0 only succeeds.
  void Answers(const std::vector<uint64_t>& ids) {
    // Answers are matched to requests by order alone, so the list has to be set before the upload
    // starts and follow the chain step by step.
    std::string list;
    for (uint64_t id : ids) {
      qvByteBuffer b(64u, true);
      b.writeUInt64(id);
      list += std::string(list.empty() ? "" : ", ") +
              (id ? "{\"code\": 0, \"count\": 1, \"results\": \"" + q7test::QvHex(b) + "\"}" : "{\"code\": 0}");
    }
    ASSERT_EQ(lobby.Control("{\"cmd\": \"answers\", \"list\": [" + list + "]}"), "{\"ok\": true}");
  }
  static void StartUpload() {
    // The source is taken from the script's record at each call, so changes made through SetText
    // just before are part of the upload.
    const MatchDataRecordView record = GScr_MatchDataRecord();
    LiveStorage_SetMatchDataSource(record.defName, record.data, record.size);
    LiveStorage_UploadMatchData(0);
  }
  q7test::TestService lobby{"lobby_server.py"};
  qvLobbyService service;
};

TEST_F(MatchDataUploadTest, TheEndOfAMatchUploadsTheRecordItsTagsAndTheReport) {
  TestAssetDatabase db;
  db.Start();
  MapLists();
  // One answer for each step: the match data record gets file id 20817, while the tags and the
  // report only succeed.
  Answers({20817, 0, 0});
  StartUpload();
  StartUpload();  // a second match end while the first uploads starts nothing
  uint32_t compressed = 0;
  // The size has to be read before the chain runs, since it goes back to 0 by the end.
  LiveStorage_GetMatchDataUpload(&compressed);
  EXPECT_GT(compressed, 0u);
  RunChain();
  const std::vector<std::string> requests = Arrived();
  // Exactly three requests also show that the second StartUpload added none.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].substr(0, 6), "430305") << "data record service, write";
  EXPECT_EQ(requests[1].substr(0, 6), "340302") << "tags";
  EXPECT_NE(requests[1].find(Pair(4, 0xabc)), std::string::npos) << "the player's tag";
  EXPECT_EQ(requests[2].substr(0, 6), "430305");
  // The id that the server gave the first request comes back in the report's text, which ties the
  // report to the uploaded file.
  EXPECT_NE(requests[2].find(Hex("pl:0,id:20817")), std::string::npos) << requests[2];
  LiveStorage_GetMatchDataUpload(&compressed);
  EXPECT_EQ(compressed, 0u) << "the upload buffer is cleared once the tags went out";
  int count = -1;
  LiveStorage_GetMatchDataTags(&count);
  EXPECT_EQ(count, 0);
  MapList_Reset();
  db.Stop();
}

TEST_F(MatchDataUploadTest, MatchRulesInUseFollowWithTheirOwnTags) {
  TestAssetDatabase db;
  db.Start();
  MapLists();
  DDLDefBuilder recipes{"mp/recipes.ddl", 1};
  recipes.Add(0, {.name = "value", .type = DDL_INT_TYPE, .bits = 32, .arraySize = 4});
  // The rules have their own definition, and it has to be registered for them to be uploaded
  // alongside the match data.
  DDL_TestRegister("mp/recipes.ddl", {recipes.Build()});
  MatchRulesData* rules = MatchRules_GetActiveData();
  rules->usingMatchRules = 1;
  // The first three answers serve the match data as before. The fourth gives the rules' record its
  // own file id, and the fifth accepts its tags.
  Answers({20817, 0, 0, 31337, 0});
  StartUpload();
  RunChain();
  // The active rules are shared by the whole program, so the flag is cleared before the checks,
  // where a failed ASSERT could leave the test early.
  rules->usingMatchRules = 0;
  const std::vector<std::string> requests = Arrived();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[3].substr(0, 6), "430305") << "the rules' record";
  // The rules' tags: the player, the match data's file and the category 3, for the rules' file.
  EXPECT_EQ(requests[4].substr(0, 6), "340302");
  for (const std::string& pair : {Pair(4, 0xabc), Pair(7, 20817), Pair(8, 3)}) {
    EXPECT_NE(requests[4].find(pair), std::string::npos) << pair;
  }
  EXPECT_EQ(requests[4].find(Pair(1, 0)), std::string::npos) << "no map tag";
  MapList_Reset();
  db.Stop();
}

// A failed peer authentication is told as data record 9: the three ids, the kind and the signed
// value, in decimal, through a slot that the pump gives back.
TEST_F(MatchDataUploadTest, APeerAuthenticationFailureIsReportedAsTextRecordNine) {
  // The largest 64-bit and 32-bit values would come out as -1 if they were printed as signed
  // numbers, while -7 would turn into a huge number if printed as unsigned.
  LiveStorage_ReportPeerAuthFailure(0, 18446744073709551615ull, 2, 76561197960287930ull, 4294967295u, -7);
  RunChain();
  const std::vector<std::string> requests = Arrived();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].substr(0, 6), "430305");
  const std::string text = "18446744073709551615 2 76561197960287930 4294967295 -7";
  EXPECT_NE(requests[0].find(Hex(text)), std::string::npos) << requests[0];
  // The record number travels as a type byte followed by four bytes, lowest first.
  const uint8_t recordNine[] = {QV_TYPE_UINT32, 9, 0, 0, 0};
  EXPECT_NE(requests[0].find(q7test::QvHex(recordNine, sizeof(recordNine))), std::string::npos) << requests[0];
}

}  // namespace
