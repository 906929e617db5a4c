// The base a new entity of a snapshot is written against, and the base the readers take for
// it: with and without the map's constant baselines, for entity types with a type baseline and
// without one, an entity whose fields differ from both bases reads back whole.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bgame/bg_entity_types.h"
#include "database/db_test_support.h"
#include "net/msg.h"
#include "net/msg_delta.h"
#include "net/net_const_baselines.h"
#include "server/sv_snapshot_local.h"

namespace {

class SvSnapshotBaseline : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    MSG_SetClientOriginBase(nullptr);
    // Two records that differ from a zero state, as a map's file may hold them.
    EntityState records[2] = {};
    for (int i = 0; i < 2; i++) {
      records[i].otherEntityNum = static_cast<int16_t>(40 + i);
      records[i].eFlags = 0x40u << i;
      records[i].pos.trBase[0] = 64.0f * static_cast<float>(i + 1);
    }
    BeginZone(1, "mp_testmap2", 0x4);
    TestRegisterRawFile("mp/constBaselines/bl_pc_mp_testmap2_war.bin",
                        std::string(reinterpret_cast<const char*>(records), sizeof(records)));
    ASSERT_TRUE(ConstBaselines_Load("mp_testmap2", "war"));
  }
  void TearDown() override {
    ConstBaselines_Load(nullptr, nullptr);
    DatabaseTest::TearDown();
  }
};

// The reader's start for a new entity: the constant baseline of its position in an initial
// snapshot that uses them, else a zero state with related entity 2047.
EntityState ReaderStart(int number, int position, bool constBaselines) {
  EntityState start{};
  start.otherEntityNum = 2047;
  if (constBaselines) start = *ConstBaselines_Get(position);
  start.number = static_cast<uint16_t>(number);
  return start;
}

TEST_F(SvSnapshotBaseline, ANewEntityReadsBackWholeFromTheBaseTheReaderTakes) {
  const struct {
    uint8_t type;
    int position;
    bool constBaselines;
  } cases[] = {
      {ET_PLAYER, 0, true}, {ET_PLAYER, 1, true}, {ET_ITEM, 0, true}, {ET_GENERAL, 1, true},
      {ET_PLAYER, 0, false}, {ET_ITEM, 0, false}, {ET_GENERAL, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " at " + std::to_string(c.position) +
                 (c.constBaselines ? " with" : " without") + " constant baselines");
    // Every field a type baseline sets left at 0, so that a base which took it differs.
    EntityState entity{};
    entity.number = 7;
    entity.eType = c.type;
    entity.otherEntityNum = 2047;
    entity.pos.trBase[1] = 12.0f;
    const EntityState base = SV_EntityBaseline(&entity, c.position, c.constBaselines);
    uint8_t buffer[2048];
    NetMsg w;
    MSG_Init(&w, buffer, sizeof(buffer));
    MSG_ClearLastEntityNum(&w);
    SnapshotWriteContext ctx = {};
    MSG_WriteDeltaEntityEntry(&ctx, &w, 0, 0, 1000, &base, &entity, true);
    NetMsg r;
    MSG_InitReadOnly(&r, buffer, w.cursize);
    MSG_BeginReading(&r);
    MSG_ClearLastEntityNum(&r);
    ASSERT_EQ(MSG_ReadEntityIndex(&r, MSG_ENTITY_NUM_BITS), 7);
    const EntityState start = ReaderStart(7, c.position, c.constBaselines);
    EntityState read{};
    ASSERT_EQ(MSG_ReadDeltaEntity(&r, 1000, &start, &read, 7, true), 0);
    EXPECT_FALSE(r.overflowed);
    EXPECT_EQ(std::memcmp(&read, &entity, sizeof(entity)), 0);
  }
}

}  // namespace
