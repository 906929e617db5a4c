// The panes the server breaks, as a client meets them: blocks written by the server's own
// snapshot writer are read and applied to the client's glass, forward only, with at most four
// sounds a snapshot and none for the first one; blocks the writer would never send are read
// without harm.

#include "cgame/glass/cg_glass_states.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "cgame/entities/cg_sound_fixture.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/killcam/cg_killcam.h"
#include "core/config/dvar.h"
#include "database/db_glass.h"
#include "fx/fx_system.h"
#include "game/g_glass.h"
#include "game/g_level.h"
#include "net/msg.h"
#include "physics/phys_world.h"
#include "support/glass_system_builder.h"

namespace {

const float kView[3] = {100000, 0, 0};  // beyond the physics range: no piece gets a body
constexpr uint32_t kPaneCount = 8;

class GlassStatesTest : public q7test::CgSoundTest {
 protected:
  void SetUp() override {
    q7test::CgSoundTest::SetUp();
    if (!Dvar_FindByHash(G_DVAR_GLASS_CRACK)) G_RegisterGlassDvars();
    G_GetLevel()->time = 1000;
    crack_ = List("glass_crack", &Alias("glass_crack"), 1);
    impact_ = List("glass_shatter_impact", &Alias("glass_shatter_impact"), 1);
    plain_ = List("glass_shatter", &Alias("glass_shatter"), 1);
    GlassDef& def = panes_.AddDef();
    def.damageEffect = crack_;
    def.impactShatterEffect = impact_;
    def.shatterEffect = plain_;
    // Panes of 16 x 16 units facing +z, 100 units apart along x; the server's copy of their
    // origins.
    origins_.assign(kPaneCount * 3, 0.0f);
    for (uint32_t i = 0; i < kPaneCount; i++) {
      origins_[i * 3] = 100.0f * static_cast<float>(i);
      panes_.AddPane(GlassSystemBuilder::Rectangle(32 * 8, 32 * 8), &origins_[i * 3]);
    }
    system_ = panes_.Build();
    Glass_SetSystem(system_);
    data_ = {};
    data_.paneRecords = reinterpret_cast<const uint8_t*>(origins_.data());
    data_.paneCount = kPaneCount;
    map_ = {"maps/mp/mp_glass.d3dbsp", &data_};
    G_GlassInitFromMap(&map_);
    CG_InitGlassStates(0, true);
    system_->time = 1000;
    // A restart kills the effects: none an earlier test queued with records it has freed.
    FX_InitSystem(0);
  }
  void TearDown() override {
    FX_ShutdownSystem(0);
    G_GlassShutdown();
    CG_ShutdownGlassStates(0);
    q7test::CgSoundTest::TearDown();
  }

  // What the server sends a client whose last acknowledged snapshot is at sinceTime.
  void Send(int sinceTime) {
    MSG_Init(&msg_, buffer_, sizeof(buffer_));
    G_GlassWriteSnapshot(&msg_, sinceTime);
    Receive(buffer_, msg_.cursize);
  }
  void Receive(const uint8_t* data, int size, int localClient = 0) {
    NetMsg read;
    MSG_InitReadOnly(&read, data, size);
    MSG_BeginReading(&read);
    CG_ParseGlassStates(localClient, &read);
    readBits_ = read.bit;
    overflowed_ = read.overflowed != 0;
  }
  // The first applied snapshot is heard by nobody: apply an empty one first.
  void AllowSounds() {
    Send(G_GetLevel()->time + 1);
    CG_ApplyGlassStates(0, kView);
  }
  int Sounds() { return Playing("glass_crack") + Playing("glass_shatter_impact") + Playing("glass_shatter"); }
  std::vector<uint8_t> Applied() {
    std::vector<uint8_t> out;
    for (uint32_t p = 0; p < kPaneCount; p++) out.push_back(*CG_GetGlassStateRef(p));
    return out;
  }
  bool PaneHasShapes(uint32_t pane) { return Glass_FindPaneShape(pane) != GLASS_NO_SLOT; }

  GlassSystemBuilder panes_{512, 65536};
  GlassSystem* system_ = nullptr;
  std::vector<float> origins_;
  GlassMapData data_{};
  GlassMap map_{};
  SndAliasList* crack_ = nullptr;
  SndAliasList* impact_ = nullptr;
  SndAliasList* plain_ = nullptr;
  uint8_t buffer_[1024];
  NetMsg msg_{};
  int readBits_ = 0;
  bool overflowed_ = false;
};

const float kPoint[3] = {2, 3, 0};
const float kDir[3] = {0, 0, -1};

TEST_F(GlassStatesTest, ServerChangesReachTheClientsPanesWithTheirSounds) {
  AllowSounds();
  struct Case {
    const char* what;
    void (*change)(uint32_t pane);
    uint8_t applied;
    int crack, impact, plain;  // sounds heard
    bool shapesLeft;
  };
  const Case cases[] = {
      {"a crack", [](uint32_t p) { G_GlassDamage(p, 25, kPoint, kDir); }, 1, 1, 0, 0, true},
      {"intact to shattered: cracked first, only the shatter heard",
       [](uint32_t p) { G_GlassShatter(p, kPoint, kDir); }, 2, 0, 1, 0, true},
      {"a removal is silent", [](uint32_t p) { G_GlassRemove(p); }, 3, 0, 0, 0, false},
  };
  // Each case on a pane of its own, in a snapshot of its own.
  uint32_t pane = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int crack = Playing("glass_crack"), impact = Playing("glass_shatter_impact");
    const int plain = Playing("glass_shatter");
    const int since = G_GetLevel()->time;
    G_GetLevel()->time += 50;
    c.change(pane);
    Send(since + 1);
    CG_ApplyGlassStates(0, kView);
    EXPECT_EQ(Applied()[pane], c.applied);
    EXPECT_EQ(Playing("glass_crack") - crack, c.crack);
    EXPECT_EQ(Playing("glass_shatter_impact") - impact, c.impact);
    EXPECT_EQ(Playing("glass_shatter") - plain, c.plain);
    EXPECT_EQ(PaneHasShapes(pane), c.shapesLeft);
    if (c.applied == 2) {
      EXPECT_TRUE(system_->shapes[Glass_FindPaneShape(pane)].flags & GLASS_SHAPE_PIECE);
    }
    EXPECT_EQ(CG_IsGlassSolid(pane), c.applied < 2);
    pane++;
  }
}

TEST_F(GlassStatesTest, FivePanesBreakingInOneSnapshotPlayFourSounds) {
  AllowSounds();
  for (uint32_t p = 0; p < 5; p++) G_GlassShatter(p, kPoint, kDir);
  Send(0);
  CG_ApplyGlassStates(0, kView);
  EXPECT_EQ((std::vector<uint8_t>{2, 2, 2, 2, 2, 0, 0, 0}), Applied());
  EXPECT_EQ(Sounds(), 4);
  // The next snapshot has its own four.
  G_GetLevel()->time = 1100;
  G_GlassShatter(6, kPoint, kDir);
  Send(1050);
  CG_ApplyGlassStates(0, kView);
  EXPECT_EQ(Sounds(), 5);
}

TEST_F(GlassStatesTest, TheFirstSnapshotAfterAStartIsSilentAndStatesOnlyMoveForward) {
  G_GlassShatter(2, kPoint, kDir);
  G_GlassDamage(3, 25, kPoint, kDir);
  Send(0);
  CG_ApplyGlassStates(0, kView);
  EXPECT_EQ(Applied()[2], 2);
  EXPECT_EQ(Applied()[3], 1);
  EXPECT_EQ(Sounds(), 0);
  const uint32_t live = system_->liveCount;
  // The same block again, then an older one saying the panes are whole: nothing changes.
  Send(0);
  CG_ApplyGlassStates(0, kView);
  uint8_t older[8];
  NetMsg msg;
  MSG_Init(&msg, older, sizeof(older));
  MSG_WriteBit1(&msg);
  MSG_WriteBit0(&msg);  // dense: every pane up to the count
  MSG_WriteBits(&msg, 4, 11);
  for (int p = 0; p < 4; p++) MSG_WriteBits(&msg, 0, 2);
  Receive(older, msg.cursize);
  CG_ApplyGlassStates(0, kView);
  EXPECT_EQ(Applied()[2], 2);
  EXPECT_EQ(Applied()[3], 1);
  EXPECT_EQ(system_->liveCount, live);
  EXPECT_EQ(Sounds(), 0);
  // A restart makes them whole: the same states apply again.
  CG_InitGlassStates(0, true);
  system_->time = 1000;
  EXPECT_TRUE(CG_IsGlassSolid(2));
  Send(0);
  CG_ApplyGlassStates(0, kView);
  EXPECT_EQ(Applied()[2], 2);
}

// Blocks built bit by bit: what the writer never sends must still read safely.
TEST_F(GlassStatesTest, HandBuiltBlocksReadWithoutHarm) {
  AllowSounds();
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, int>> fields;  // value, bits
    int localClient;
    int bits;          // read; -1: past the end
    uint8_t pending1;  // pane 1's pending state afterwards
  };
  const Case cases[] = {
      {"no glass", {{0, 1}}, 0, 1, 0},
      {"an empty delta list", {{1, 1}, {1, 1}, {1536, 11}}, 0, 13, 0},
      {"an index past the end ends the list", {{1, 1}, {1, 1}, {2000, 11}, {1, 11}, {1, 2}}, 0, 13, 0},
      {"a count past the table is refused", {{1, 1}, {0, 1}, {1537, 11}}, 0, -1, 0},
      {"a record cut short keeps the pane",
       {{1, 1}, {1, 1}, {1, 11}, {2, 2}, {1, 1}, {7, 8}}, 0, -1, 0},
      {"a local client without glass reads past the block", {{1, 1}, {1, 1}, {1, 11}, {1, 2}, {1536, 11}}, 1, 26, 0},
      {"the dense form", {{1, 1}, {0, 1}, {2, 11}, {0, 2}, {1, 2}}, 0, 17, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint8_t data[16] = {};
    NetMsg msg;
    MSG_Init(&msg, data, sizeof(data));
    int total = 0;
    for (const auto& [value, bits] : c.fields) {
      MSG_WriteBits(&msg, value, bits);
      total += bits;
    }
    // The message ends right after the fields: a reader must not take what is not there.
    Receive(data, (total + 7) / 8, c.localClient);
    if (c.bits < 0) {
      EXPECT_TRUE(overflowed_ || readBits_ > total);
    } else {
      EXPECT_FALSE(overflowed_);
      EXPECT_EQ(readBits_, c.bits);
    }
    EXPECT_EQ(CG_GetPendingGlassState(0, 1)->state, c.pending1);
    CG_ApplyGlassStates(0, kView);
  }
}

TEST_F(GlassStatesTest, ADirectionPastTheFixedNormalsShattersWithoutImpact) {
  AllowSounds();
  struct Case {
    uint32_t direction;
    const char* heard;
  };
  const Case cases[] = {{0, "glass_shatter_impact"}, {161, "glass_shatter_impact"}, {162, "glass_shatter"},
                        {254, "glass_shatter"}};
  uint32_t pane = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction);
    uint8_t data[16] = {};
    NetMsg msg;
    MSG_Init(&msg, data, sizeof(data));
    MSG_WriteBit1(&msg);
    MSG_WriteBit1(&msg);
    MSG_WriteBits(&msg, pane, 11);
    MSG_WriteBits(&msg, 2, 2);
    MSG_WriteBit1(&msg);
    MSG_WriteBits(&msg, c.direction, 8);
    MSG_WriteBits(&msg, 40, 6);
    MSG_WriteBits(&msg, 20, 6);
    MSG_WriteBits(&msg, 1536, 11);
    const int before = Playing(c.heard);
    Receive(data, msg.cursize);
    CG_ApplyGlassStates(0, kView);
    EXPECT_EQ(Playing(c.heard), before + 1);
    EXPECT_EQ(*CG_GetGlassStateRef(pane), 2);
    pane++;
  }
}

TEST_F(GlassStatesTest, OutsideTheTableNothingIsReadOrBroken) {
  EXPECT_EQ(CG_GetGlassStateRef(CG_GLASS_MAX_PANES), nullptr);
  EXPECT_TRUE(CG_IsGlassSolid(CG_GLASS_MAX_PANES));
  EXPECT_EQ(CG_GetPendingGlassState(1, 0), nullptr);
  EXPECT_EQ(CG_GetPendingGlassState(0, -1), nullptr);
  // After a shutdown nothing is applied until the next start.
  G_GlassShatter(0, kPoint, kDir);
  CG_ShutdownGlassStates(0);
  Glass_SetSystem(system_);
  Send(0);
  CG_ApplyGlassStates(0, kView);
  EXPECT_TRUE(CG_IsGlassSolid(0));
  EXPECT_EQ(CG_GetPendingGlassState(0, 0)->state, 2);
}

// A map restart: the server's panes are whole again, and so must the client's be, or a pane
// broken in the old round would never break again on the client.
TEST_F(GlassStatesTest, AfterAMapRestartAPaneBrokenBeforeBreaksAgain) {
  const bool hadWorlds = Phys_ClientWorldsExist();
  AllowSounds();
  G_GlassShatter(3, kPoint, kDir);
  Send(0);
  CG_ApplyGlassStates(0, kView);
  ASSERT_EQ(Applied()[3], 2);
  for (int keepScores : {1, 0}) {
    SCOPED_TRACE(keepScores);
    CG_RestartLevel(0, keepScores);
    EXPECT_EQ(Applied()[3], 0);
    EXPECT_EQ(CG_GetPendingGlassState(0, 3)->state, 0);
    // The same map's panes, as its reload gives them; the server's restart makes them whole.
    Glass_SetSystem(system_);
    Glass_Init();
    G_GlassShutdown();
    G_GlassInitFromMap(&map_);
    EXPECT_TRUE(CG_IsGlassSolid(3));
    G_GetLevel()->time += 50;
    G_GlassShatter(3, kPoint, kDir);
    Send(0);
    CG_ApplyGlassStates(0, kView);
    EXPECT_EQ(Applied()[3], 2);
    EXPECT_FALSE(CG_IsGlassSolid(3));
  }
  // The restart made the client's physics worlds; the tests after this one expect none.
  if (!hadWorlds) Phys_DestroyClientWorlds();
}

}  // namespace
