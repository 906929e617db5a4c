// The server state of breakable glass over a glass map built in code: panes crack and shatter
// at the thresholds, damage saturates, cracked panes shatter by themselves, explosions fall off
// with distance, and the snapshot section picks the smaller of its two forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cgame/glass/cg_glass.h"
#include "core/config/dvar.h"
#include "database/db_glass.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "net/msg.h"
#include "support/expect_error.h"
#include "support/glass_system_builder.h"

namespace {

class GlassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_Init();
    G_RegisterGlassDvars();
    G_GetLevel()->time = 1000;
  }
  void TearDown() override {
    G_GlassShutdown();
    Glass_SetSystem(nullptr);
  }
  // n panes in a row along x, 100 units apart: the effects world's panes and the glass map's
  // groups.
  void Build(uint32_t n) {
    origins.assign(n * 3, 0.0f);
    for (uint32_t i = 0; i < n; i++) origins[i * 3] = 100.0f * static_cast<float>(i);
    panes = GlassSystemBuilder(n ? n : 1, 4 * n + 4);
    for (uint32_t i = 0; i < n; i++) panes.AddPane(GlassSystemBuilder::Rectangle(32, 32), &origins[i * 3]);
    Glass_SetSystem(panes.Build());
    data = {};
    data.paneRecords = reinterpret_cast<const uint8_t*>(origins.data());
    data.paneCount = n;
    map = {"maps/mp/mp_glass.d3dbsp", &data};
    G_GlassInitFromMap(&map);
  }
  std::vector<float> origins;
  GlassSystemBuilder panes;
  GlassMapData data;
  GlassMap map;
};

TEST_F(GlassTest, DamageCracksThenShattersAndSaturates) {
  Build(3);
  const float point[3] = {0, 0, 0};
  const float dir[3] = {0, 1, 0};
  G_GlassDamage(0, 24, point, dir);
  EXPECT_EQ(G_GlassGetState(0), GLASS_INTACT);
  EXPECT_TRUE(G_GlassIsSolid(0));
  G_GlassDamage(0, 1, point, dir);
  EXPECT_EQ(G_GlassGetState(0), GLASS_CRACKED);
  EXPECT_TRUE(G_GlassIsSolid(0));
  G_GlassDamage(0, 75, point, dir);
  EXPECT_EQ(G_GlassGetState(0), GLASS_SHATTERED);
  EXPECT_FALSE(G_GlassIsSolid(0));
  EXPECT_EQ(G_GlassGetPaneState(0)->changeTime, 1000);
  EXPECT_NE(G_GlassGetPaneState(0)->shatterDir, 255);
  // Accumulation stops below the removed marker; only removal reaches it.
  for (int i = 0; i < 3; i++) G_GlassDamage(0, 30000, point, dir);
  EXPECT_EQ(G_GlassGetPaneState(0)->damage, GLASS_DAMAGE_MAX);
  EXPECT_EQ(G_GlassGetState(0), GLASS_SHATTERED);
  G_GlassRemove(0);
  EXPECT_EQ(G_GlassGetState(0), GLASS_REMOVED);
  G_GlassDamage(0, 5, point, dir);
  EXPECT_EQ(G_GlassGetPaneState(0)->damage, GLASS_DAMAGE_REMOVED);
  // Out-of-range panes are refused quietly.
  G_GlassDamage(3, 500, point, dir);
  EXPECT_FALSE(G_GlassIsValidPane(3));
  EXPECT_EQ(G_GlassGetState(3), GLASS_INTACT);
  // A shatter without direction carries none; the plain writes change no time.
  G_GetLevel()->time = 2000;
  G_GlassShatter(1, nullptr, nullptr);
  EXPECT_EQ(G_GlassGetPaneState(1)->shatterDir, 255);
  const uint16_t before = G_GlassForceShattered(2);
  EXPECT_EQ(before, 0);
  EXPECT_FALSE(G_GlassIsSolid(2));
  G_GlassSetDamage(2, before);
  EXPECT_TRUE(G_GlassIsSolid(2));
  EXPECT_EQ(G_GlassGetPaneState(2)->changeTime, 0);
}

TEST_F(GlassTest, CrackedPanesShatterByThemselvesWhenTheirTimerRunsOut) {
  Build(64);
  const float point[3] = {0, 0, 0};
  for (uint32_t p = 0; p < 64; p++) G_GlassDamage(p, 25, point, nullptr);
  int timed = 0;
  for (uint32_t p = 0; p < 64; p++) {
    const uint16_t t = G_GlassGetPaneState(p)->selfShatterTimer;
    if (!t) continue;
    timed++;
    // 3 s to 60 s, or 60 s to 600 s, in 100 ms units.
    EXPECT_TRUE((t >= 30 && t <= 600) || (t >= 600 && t <= 6000)) << t;
  }
  // About 70 percent get a timer; with 64 panes fewer than a third is far outside that.
  EXPECT_GT(timed, 20);
  EXPECT_LT(timed, 64);
  G_GetLevel()->time = 1000 + 600001;
  G_GlassFrame();
  for (uint32_t p = 0; p < 64; p++) {
    EXPECT_EQ(G_GlassGetState(p), G_GlassGetPaneState(p)->selfShatterTimer ? GLASS_SHATTERED : GLASS_CRACKED);
  }
}

TEST_F(GlassTest, RadiusDamageFallsOffAndStopsAt256) {
  Build(4);  // panes at x = 0, 100, 200, 300
  const float origin[3] = {0, 0, 0};
  // Scale 4: pane 0 takes 4 x 30 = 120, pane 1 4 x (100/256 x -30 + 30) = 73, pane 2
  // 4 x (200/256 x -30 + 30) = 26, pane 3 is beyond the 256 cap.
  G_GlassRadiusDamage(origin, 1000.0f, -1.0f, nullptr, 30.0f, 0.0f);
  EXPECT_EQ(G_GlassGetState(0), GLASS_SHATTERED);
  EXPECT_EQ(G_GlassGetPaneState(1)->damage, 73);
  EXPECT_EQ(G_GlassGetPaneState(2)->damage, 26);
  EXPECT_EQ(G_GlassGetPaneState(3)->damage, 0);
  // A cone facing away reaches none of them.
  const float away[3] = {-1, 0, 0};
  G_GlassRadiusDamage(origin, 1000.0f, 0.5f, away, 30.0f, 0.0f);
  EXPECT_EQ(G_GlassGetPaneState(1)->damage, 73);
}

// The section as a client reads it: -1 for no section, else the states by pane.
struct GlassSection {
  bool present = false;
  bool sparse = false;
  std::vector<int> states;
  std::vector<int> dirs;  // -1 without a record
};

GlassSection Decode(const uint8_t* buffer, int length) {
  NetMsg msg;
  MSG_InitReadOnly(&msg, buffer, length);
  MSG_BeginReading(&msg);
  GlassSection s;
  if (!MSG_ReadBit(&msg)) return s;
  s.present = true;
  s.sparse = MSG_ReadBit(&msg);
  auto record = [&](int state) {
    int dir = -1;
    if (state == 2 && MSG_ReadBit(&msg)) {
      dir = static_cast<int>(MSG_ReadBits(&msg, 8));
      MSG_ReadBits(&msg, 12);
    }
    s.dirs.push_back(dir);
  };
  if (s.sparse) {
    for (;;) {
      const uint32_t index = MSG_ReadBits(&msg, 11);
      if (index >= GLASS_SNAPSHOT_END) break;
      if (s.states.size() <= index) s.states.resize(index + 1, 0);
      const int state = static_cast<int>(MSG_ReadBits(&msg, 2));
      s.states[index] = state;
      record(state);
    }
  } else {
    const uint32_t n = MSG_ReadBits(&msg, 11);
    for (uint32_t i = 0; i < n; i++) {
      const int state = static_cast<int>(MSG_ReadBits(&msg, 2));
      s.states.push_back(state);
      record(state);
    }
  }
  return s;
}

TEST_F(GlassTest, SnapshotChoosesSparseOrDenseAndDropsOldDirections) {
  Build(1200);
  uint8_t buffer[2048];
  NetMsg msg;
  MSG_Init(&msg, buffer, sizeof(buffer));
  G_GlassWriteSnapshot(&msg, 0);
  EXPECT_FALSE(Decode(buffer, msg.cursize).present);

  const float point[3] = {0, 0, 0};
  const float dir[3] = {1, 0, 0};
  G_GlassDamage(1000, 100, point, dir);
  MSG_Init(&msg, buffer, sizeof(buffer));
  G_GlassWriteSnapshot(&msg, 0);
  GlassSection one = Decode(buffer, msg.cursize);
  ASSERT_TRUE(one.present);
  EXPECT_TRUE(one.sparse);
  ASSERT_EQ(one.states.size(), 1001u);
  EXPECT_EQ(one.states[1000], 2);
  EXPECT_GE(one.dirs[0], 0);
  // A client that acknowledged a snapshot after the change hears nothing.
  MSG_Init(&msg, buffer, sizeof(buffer));
  G_GlassWriteSnapshot(&msg, 1001);
  EXPECT_FALSE(Decode(buffer, msg.cursize).present);

  // 100 changed panes among the first 120 are cheaper pane by pane.
  G_GlassShutdown();
  Build(1200);
  for (uint32_t p = 0; p < 120; p += 6) {
    for (uint32_t q = p; q < p + 5; q++) G_GlassDamage(q, q % 2 ? 25 : 100, point, dir);
  }
  G_GetLevel()->time = 2001;  // more than a second after the shatters
  MSG_Init(&msg, buffer, sizeof(buffer));
  G_GlassWriteSnapshot(&msg, 0);
  GlassSection many = Decode(buffer, msg.cursize);
  ASSERT_TRUE(many.present);
  EXPECT_FALSE(many.sparse);
  ASSERT_EQ(many.states.size(), 119u);
  EXPECT_EQ(many.states[0], 2);
  EXPECT_EQ(many.states[1], 1);
  EXPECT_EQ(many.states[5], 0);
  for (size_t i = 0; i < many.states.size(); i++) {
    if (many.states[i] == 2) {
      EXPECT_EQ(many.dirs[i], -1) << "pane " << i;
    }
  }

  MSG_Init(&msg, buffer, sizeof(buffer));
  G_GlassWriteNone(&msg);
  EXPECT_FALSE(Decode(buffer, msg.cursize).present);
}

TEST_F(GlassTest, AMapWithMorePanesThanTheIndexesNameIsRefused) {
  Build(GLASS_MAX_PANES);
  EXPECT_EQ(G_GlassGetPaneCount(), GLASS_MAX_PANES);
  G_GlassShutdown();
  origins.assign((GLASS_MAX_PANES + 1) * 3, 0.0f);
  data = {};
  data.paneRecords = reinterpret_cast<const uint8_t*>(origins.data());
  data.paneCount = GLASS_MAX_PANES + 1;
  map = {"maps/mp/mp_big.d3dbsp", &data};
  Q7_EXPECT_COM_ERROR(G_GlassInitFromMap(&map), ERR_DROP, "1537 panes");
  // A group naming a pane the map lacks is refused too.
  const uint16_t panes[] = {0, 7};
  GlassMapPiece group = {"g", 0, 2, panes};
  data.paneCount = 4;
  data.pieceCount = 1;
  data.pieces = &group;
  Q7_EXPECT_COM_ERROR(G_GlassInitFromMap(&map), ERR_DROP, "pane 7 of 4");
  // The groups' pane count must be the effects world's.
  data.pieceCount = 0;
  Q7_EXPECT_COM_ERROR(G_GlassInitFromMap(&map), ERR_DROP, "has 4 panes; the map's effects world has 1536");
}

}  // namespace
