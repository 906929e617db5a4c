// The chunks of player data a server keeps in step with its clients, as the loaded definitions
// size them, and the lists of a structured-data definition put in order of their ids.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "database/load/db_records.h"
#include "online/platform/live_main.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data.h"
#include "player_data_world.h"

namespace {

bool s_lobbyRoom = false;
bool LobbyRoom() { return s_lobbyRoom; }

class PlayerDataSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_lobbyRoom = false;
    PlayerData_SetLobbyRoomQuery(LobbyRoom);
  }
  void TearDown() override {
    PlayerData_SetLobbyRoomQuery(nullptr);
    world_.Stop();
  }
  q7test::PlayerDataWorld world_;
};

// commonData (3720 bytes) covers chunks 0-2; the match data (3720..24799) chunks 3-19, in every
// game kind; the lobby room keeps none.
TEST_F(PlayerDataSyncTest, TheMaskCoversTheSectionsOfTheLoadedDefinitions) {
  world_.Start();
  if (!Dvar_FindByHash(LIVE_DVAR_PRIVATE_MATCH)) Dvar_RegisterBool(LIVE_DVAR_PRIVATE_MATCH, "", false, 0);
  const struct {
    bool online, privateMatch, lobbyRoom;
    uint32_t mask;
  } cases[] = {
      {true, false, false, 0xFFFFFu},
      {true, true, false, 0xFFFFFu},
      {false, false, false, 0xFFFFFu},
      {true, false, true, 0u},
  };
  for (const auto& c : cases) {
    Live_SetOnlineGame(c.online);
    Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "", c.privateMatch);
    s_lobbyRoom = c.lobbyRoom;
    EXPECT_EQ(PlayerData_GetSyncChunkMask(), c.mask) << c.online << c.privateMatch << c.lobbyRoom;
  }
  Dvar_SetBoolByHash(LIVE_DVAR_PRIVATE_MATCH, "", false);
}

// Small definitions leave chunks out: commonData's 100 bytes sit in chunk 0, the match data's
// 100 bytes (from byte 3720) in chunk 3; chunks 1 and 2 are no one's.
TEST_F(PlayerDataSyncTest, SmallDefinitionsKeepOnlyTheirOwnChunks) {
  DDLDefBuilder common{"mp/commondata.ddl", 1};
  common.Add(0, {.name = "commonData", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 100 - common.HeaderBytes()});
  DDLDefBuilder match{"mp/playerdata.ddl", 1};
  match.Add(0, {.name = "rankedMatchData", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 50});
  match.Add(0, {.name = "privateMatchData", .type = DDL_BYTE_TYPE, .bits = 8, .arraySize = 100 - match.HeaderBytes() - 50});
  world_.Start(common.Build(), match.Build());
  EXPECT_EQ(PlayerData_GetSyncChunkMask(), 0x9u);
  const struct {
    uint32_t offset;
    bool sync;
  } cases[] = {{0, true},          {1239, true},      {1240, false},     {3719, false}, {3720, true},
               {4959, true},       {4960, false},     {37887, false},    {32u * 1240u, false},
               {0xFFFFFFFFu, false}};
  for (const auto& c : cases) EXPECT_EQ(PlayerData_IsSyncChunk(c.offset), c.sync) << c.offset;
  s_lobbyRoom = true;
  EXPECT_FALSE(PlayerData_IsSyncChunk(0));
}

// Without definitions (a zone since unloaded) no chunk is kept in step.
TEST_F(PlayerDataSyncTest, NoDefinitionsKeepNoChunks) {
  world_.Start();
  DDL_TestReset(false);
  LiveStorage_InitSections();
  EXPECT_EQ(PlayerData_GetSyncChunkMask(), 0u);
  EXPECT_FALSE(PlayerData_IsSyncChunk(0));
}

// A definition asset of one version with two entry lists (8 bytes each) and one member list
// (20 bytes each); each element holds its key, then a tag that must travel with it.
struct StructuredDefFixture {
  std::vector<uint8_t> entriesA, entriesB, members;
  alignas(8) uint8_t enums[2][16] = {};
  alignas(8) uint8_t structs[1][24] = {};
  alignas(8) uint8_t version[88] = {};
  alignas(8) uint8_t def[24] = {};

  static uint32_t Tag(int32_t key) { return static_cast<uint32_t>(key) * 7u + 1u; }
  static std::vector<uint8_t> List(const std::vector<int32_t>& keys, size_t size) {
    std::vector<uint8_t> out(keys.size() * size);
    for (size_t i = 0; i < keys.size(); i++) {
      const uint32_t tag = Tag(keys[i]);
      memcpy(&out[i * size], &keys[i], 4);
      memcpy(&out[i * size + 4], &tag, 4);
    }
    return out;
  }
  static void PutList(uint8_t* at, std::vector<uint8_t>& list, size_t size) {
    const uint32_t count = static_cast<uint32_t>(list.size() / size);
    const uint8_t* data = list.empty() ? nullptr : list.data();
    memcpy(at, &count, 4);
    memcpy(at + 8, &data, 8);
  }
  StructuredDefFixture(const std::vector<int32_t>& a, const std::vector<int32_t>& b, const std::vector<int32_t>& m)
      : entriesA(List(a, 8)), entriesB(List(b, 8)), members(List(m, 20)) {
    PutList(enums[0], entriesA, 8);
    PutList(enums[1], entriesB, 8);
    PutList(structs[0], members, 20);
    const uint32_t enumCount = 2, structCount = 1, versionCount = 1;
    const void* p = enums;
    memcpy(version + 8, &enumCount, 4);
    memcpy(version + 16, &p, 8);
    p = structs;
    memcpy(version + 24, &structCount, 4);
    memcpy(version + 32, &p, 8);
    p = version;
    memcpy(def + 8, &versionCount, 4);
    memcpy(def + 16, &p, 8);
  }
  // Keys in list order; each tag must still be its key's.
  static std::vector<int32_t> Keys(const std::vector<uint8_t>& list, size_t size) {
    std::vector<int32_t> keys;
    for (size_t at = 0; at < list.size(); at += size) {
      int32_t key;
      uint32_t tag;
      memcpy(&key, &list[at], 4);
      memcpy(&tag, &list[at + 4], 4);
      EXPECT_EQ(tag, Tag(key)) << "element " << at / size << " lost its bytes";
      keys.push_back(key);
    }
    return keys;
  }
};

// Keys compare as signed values (a negative key comes first); an empty or one-element list
// stays as it is.
TEST(StructuredDataSortTest, EveryListIsInSignedKeyOrder) {
  StructuredDefFixture f({5, -3, 0x7FFFFFFF, 1}, {9}, {2, INT32_MIN, -1, 2, 0});
  StructuredData_SortLists(f.def);
  EXPECT_EQ(StructuredDefFixture::Keys(f.entriesA, 8), (std::vector<int32_t>{-3, 1, 5, 0x7FFFFFFF}));
  EXPECT_EQ(StructuredDefFixture::Keys(f.entriesB, 8), (std::vector<int32_t>{9}));
  EXPECT_EQ(StructuredDefFixture::Keys(f.members, 20), (std::vector<int32_t>{INT32_MIN, -1, 0, 2, 2}));

  StructuredDefFixture empty({}, {}, {});
  StructuredData_SortLists(empty.def);
  EXPECT_TRUE(empty.entriesA.empty());
}

}  // namespace
