// The field tables against the records they code: every row a distinct member, rows and the
// members known to stay off the wire tiling each record, numbered members in their order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "net/msg_delta.h"

namespace {

struct Range {
  size_t offset;
  size_t size;
  std::string name;
  size_t align;
};

int Width(const NetField& f) { return std::abs(f.size); }

std::vector<Range> RowRanges(const NetFieldTable& t) {
  std::vector<Range> r;
  for (int i = 0; i < t.rowCount; i++) {
    // Scalars align to their width; the 8-byte event pairs are two 32-bit words.
    size_t w = static_cast<size_t>(Width(t.rows[i]));
    r.push_back({t.rows[i].offset, w, t.rows[i].name, w > 4 ? 4 : w});
  }
  return r;
}

// Sorted ranges must not overlap, and what lies between them can only be the padding that
// aligns the next member: a gap that could hold a member means a member is missing from the
// table and from the list of members kept off the wire.
void ExpectTiles(std::vector<Range> ranges, size_t recordSize, const char* record) {
  std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
  size_t end = 0;
  for (const Range& r : ranges) {
    ASSERT_GE(r.offset, end) << record << ": " << r.name << " overlaps the member before it";
    size_t align = r.align;
    size_t padded = (end + align - 1) / align * align;
    EXPECT_EQ(r.offset, padded) << record << ": unexplained bytes before " << r.name;
    end = r.offset + r.size;
  }
  EXPECT_LT(recordSize - end, 8u) << record << ": unexplained bytes at the end";
}

#define MEMBER(T, m) \
  Range{offsetof(T, m), sizeof(static_cast<T*>(nullptr)->m), #m, alignof(decltype(static_cast<T*>(nullptr)->m))}

TEST(MsgFieldTables, HaveTheirRowCounts) {
  struct Case {
    int table;
    int rows;
  };
  const Case cases[] = {
      {0, 62}, {1, 62}, {2, 62}, {3, 62}, {4, 62}, {6, 62}, {7, 62}, {8, 62}, {9, 62},
      {11, 62}, {12, 62}, {13, 62}, {14, 62}, {18, 62}, {19, 68}, {NETF_TABLE_EVENT, 62},
      {NETF_TABLE_ARCHIVED, 70}, {NETF_TABLE_CLIENT, 105}, {NETF_TABLE_AGENT, 58},
      {NETF_TABLE_PLAYERSTATE, 247}, {NETF_TABLE_SUBRECORD, 7}, {NETF_TABLE_HUDELEM, 44},
      {NETF_TABLE_ENTITY_TYPE_ROW, 62},
  };
  for (const Case& c : cases) EXPECT_EQ(NetFieldTableList[c.table].rowCount, c.rows) << c.table;
}

TEST(MsgFieldTables, EntityTypesShareTheGeneralTableAndEventsTheEventTable) {
  const NetFieldTable* general = &NetFieldTableList[0];
  for (uint32_t type : {0u, 5u, 10u, 15u, 16u, 17u}) EXPECT_EQ(MSG_GetEntityFieldTable(type)->rows, general->rows) << type;
  for (uint32_t type : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 11u, 12u, 13u, 14u, 18u, 19u}) {
    EXPECT_NE(MSG_GetEntityFieldTable(type)->rows, general->rows) << type;
  }
  for (uint32_t type : {20u, 23u, 202u, 255u}) {
    EXPECT_EQ(MSG_GetEntityFieldTable(type)->rows, NetFieldTableList[NETF_TABLE_EVENT].rows) << type;
  }
  EXPECT_EQ(NetFieldTableList[NETF_TABLE_ENTITY_TYPE_ROW].rows, general->rows);
}

// Row 0 of every entity table is the type as a whole byte, so that a reader can take it
// before it knows which table applies.
TEST(MsgFieldTables, EveryEntityTableStartsWithTheType) {
  for (int t = 0; t <= NETF_TABLE_ARCHIVED; t++) {
    const NetField& row = NetFieldTableList[t].rows[0];
    EXPECT_EQ(row.offset, t == NETF_TABLE_ARCHIVED ? offsetof(ArchivedEntity, s.eType) : offsetof(EntityState, eType)) << t;
    EXPECT_EQ(row.kind, NETF_BYTE) << t;
  }
}

TEST(MsgFieldTables, RowsAreDistinctMembersWithinTheirRecord) {
  const size_t sizes[NETF_TABLE_COUNT] = {
      sizeof(EntityState), sizeof(EntityState), sizeof(EntityState), sizeof(EntityState),
      sizeof(EntityState), sizeof(EntityState), sizeof(EntityState), sizeof(EntityState),
      sizeof(EntityState), sizeof(EntityState), sizeof(EntityState), sizeof(EntityState),
      sizeof(EntityState), sizeof(EntityState), sizeof(EntityState), sizeof(EntityState),
      sizeof(EntityState), sizeof(EntityState), sizeof(EntityState), sizeof(EntityState),
      sizeof(EntityState), sizeof(ArchivedEntity), sizeof(ClientState), sizeof(AgentState),
      sizeof(PlayerState), sizeof(ObjectiveSlot), sizeof(HudElem), sizeof(EntityState),
  };
  for (int t = 0; t < NETF_TABLE_COUNT; t++) {
    std::vector<Range> r = RowRanges(NetFieldTableList[t]);
    std::sort(r.begin(), r.end(), [](const Range& a, const Range& b) { return a.offset < b.offset; });
    for (size_t i = 0; i < r.size(); i++) {
      EXPECT_LE(r[i].offset + r[i].size, sizes[t]) << t << " " << r[i].name;
      if (i) {
        EXPECT_GE(r[i].offset, r[i - 1].offset + r[i - 1].size) << t << " " << r[i].name << " overlaps " << r[i - 1].name;
      }
    }
    for (int i = 0; i < NetFieldTableList[t].rowCount; i++) {
      EXPECT_NE(NetFieldTableList[t].rows[i].kind, NETF_KIND_INVALID) << t << " row " << i;
    }
  }
}

// Entity states: the number and the pool's tail word travel apart from every table; together
// the tables cover every other member.
TEST(MsgFieldTables, EntityTablesCoverTheEntityState) {
  std::vector<Range> covered = {MEMBER(EntityState, number), MEMBER(EntityState, unsentTail)};
  std::vector<std::pair<size_t, size_t>> seen;
  for (int t = 0; t <= NETF_TABLE_EVENT; t++) {
    for (const Range& r : RowRanges(NetFieldTableList[t])) {
      // A 32-bit member coded as two halves in one table counts once, whole.
      size_t offset = r.offset, size = r.size;
      if (size == 2 && offset >= offsetof(EntityState, typeData) && offset < offsetof(EntityState, linkWord)) {
        offset &= ~size_t{3};
        size = 4;
      }
      if (std::find(seen.begin(), seen.end(), std::make_pair(offset, size)) == seen.end()) {
        seen.push_back({offset, size});
        covered.push_back({offset, size, r.name, size > 4 ? 4 : size});
      }
    }
  }
  // clientMask is coded only by the archived table.
  covered.push_back(MEMBER(EntityState, clientMask));
  ExpectTiles(covered, sizeof(EntityState), "EntityState");
}

TEST(MsgFieldTables, ArchivedTableIsAPermutationOfTheArchivedRecord) {
  std::vector<Range> covered = RowRanges(NetFieldTableList[NETF_TABLE_ARCHIVED]);
  covered.push_back(MEMBER(ArchivedEntity, s.number));
  covered.push_back(MEMBER(ArchivedEntity, s.unsentTail));
  ExpectTiles(covered, sizeof(ArchivedEntity), "ArchivedEntity");
}

TEST(MsgFieldTables, PlayerStateTableAndSectionsTileThePlayerState) {
  std::vector<Range> covered = RowRanges(NetFieldTableList[NETF_TABLE_PLAYERSTATE]);
  const Range apart[] = {
      // The sections coded apart from the table.
      MEMBER(PlayerState, stats), MEMBER(PlayerState, weapons), MEMBER(PlayerState, weaponRecords),
      MEMBER(PlayerState, ammoRecords), MEMBER(PlayerState, clipRecords), MEMBER(PlayerState, subRecords),
      MEMBER(PlayerState, hudElems), MEMBER(PlayerState, archivedHudElems), MEMBER(PlayerState, omnvars),
      // Members that never travel.
      MEMBER(PlayerState, deadYaw), MEMBER(PlayerState, pendingAnimTrigger),
      MEMBER(PlayerState, minMeleeChargeTime), MEMBER(PlayerState, adsFractionPrev),
      MEMBER(PlayerState, targetingFlags), MEMBER(PlayerState, ammoRegenTime),
      MEMBER(PlayerState, recoilPercent), MEMBER(PlayerState, unsentDefaults),
      MEMBER(PlayerState, weaponAnimTable), MEMBER(PlayerState, damageBlend),
      MEMBER(PlayerState, viewKickScale),
  };
  covered.insert(covered.end(), std::begin(apart), std::end(apart));
  ExpectTiles(covered, sizeof(PlayerState), "PlayerState");
}

TEST(MsgFieldTables, SmallRecordTablesArePermutationsOfTheirRecords) {
  std::vector<Range> client = RowRanges(NetFieldTableList[NETF_TABLE_CLIENT]);
  client.push_back(MEMBER(ClientState, clientNum));
  client.push_back(MEMBER(ClientState, unsent));
  ExpectTiles(client, sizeof(ClientState), "ClientState");

  std::vector<Range> agent = RowRanges(NetFieldTableList[NETF_TABLE_AGENT]);
  agent.push_back(MEMBER(AgentState, agentNum));
  agent.push_back(MEMBER(AgentState, unsent));
  ExpectTiles(agent, sizeof(AgentState), "AgentState");

  std::vector<Range> sub = RowRanges(NetFieldTableList[NETF_TABLE_SUBRECORD]);
  for (const Range& r : {MEMBER(ObjectiveSlot, type), MEMBER(ObjectiveSlot, visibilityValue),
                         MEMBER(ObjectiveSlot, invertFlag), MEMBER(ObjectiveSlot, unsent)}) {
    sub.push_back(r);
  }
  ExpectTiles(sub, sizeof(ObjectiveSlot), "ObjectiveSlot");

  std::vector<Range> hud = RowRanges(NetFieldTableList[NETF_TABLE_HUDELEM]);
  for (const Range& r : {MEMBER(HudElem, hideInsideEntNum), MEMBER(HudElem, extendedParams), MEMBER(HudElem, index)}) {
    hud.push_back(r);
  }
  ExpectTiles(hud, sizeof(HudElem), "HudElem");
}

// Numbered members follow their declaration order: member n lies before member n + 1.
TEST(MsgFieldTables, NumberedMembersAreInDeclarationOrder) {
  struct Case {
    int table;
    const char* prefix;
  };
  const Case cases[] = {
      {NETF_TABLE_PLAYERSTATE, "psMember"}, {NETF_TABLE_CLIENT, "csMember"},
      {NETF_TABLE_AGENT, "asMember"}, {NETF_TABLE_SUBRECORD, "srMember"}, {1, "esMember"},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, size_t>> numbered;
    const NetFieldTable& t = NetFieldTableList[c.table];
    size_t len = std::strlen(c.prefix);
    for (int i = 0; i < t.rowCount; i++) {
      if (std::strncmp(t.rows[i].name, c.prefix, len) == 0) numbered.push_back({std::atoi(t.rows[i].name + len), t.rows[i].offset});
    }
    ASSERT_GT(numbered.size(), 2u) << c.prefix;
    std::sort(numbered.begin(), numbered.end());
    for (size_t i = 1; i < numbered.size(); i++) {
      EXPECT_GT(numbered[i].second, numbered[i - 1].second)
          << c.prefix << numbered[i].first << " lies before " << c.prefix << numbered[i - 1].first;
    }
  }
}

}  // namespace
