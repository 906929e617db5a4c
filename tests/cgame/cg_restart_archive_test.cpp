// The renderer restart's archive of the effects and the glass: one memory file written with
// effects running and a pane shattered, both systems cleared as the restart leaves them, then
// read back and compared with what was saved.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cg_test_process.h"
#include "cgame/art/cg_vision.h"
#include "cgame/cg_restart_archive.h"
#include "cgame/entities/cg_vehicle_effects.h"
#include "cgame/glass/cg_glass.h"
#include "cgame/glass/cg_glass_local.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/view/cg_aim_assist.h"
#include "cgame/view/cg_crosshair_target.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_thread.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "database/db_test_support.h"
#include "fx/fx_archive.h"
#include "fx/fx_commands.h"
#include "fx/fx_create.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "physics/phys_world.h"
#include "render/frontend/r_warnings.h"
#include "support/glass_system_builder.h"
#include "vehicles/veh_client.h"

namespace {

constexpr float kOrigin[3] = {10, 20, 30};
constexpr Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const float kFarView[3] = {100000, 0, 0};

// A value copy of the live glass that stays comparable after the system is cleared. Poses and
// shapes are stored in the order in which the live slots are collected, so two images match only
// if the pieces also come back in the same order.
struct GlassImage {
  uint32_t live;
  uint32_t vertexUsed;
  std::vector<GlassPose> poses;
  std::vector<GlassShape> shapes;
  std::vector<uint32_t> words;
};

// Compares raw bytes, so every bit of a restored pose has to match, not just its value: 0.0 and
// -0.0 would count as different.
bool SamePose(const GlassPose& a, const GlassPose& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }
bool SameShape(const GlassShape& a, const GlassShape& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// Slot numbers are used only to look up the records and are not kept in the image. The vertex
// words are the first vertexUsed words; anything past that mark is left out of the comparison.
GlassImage Image(const GlassSystem* s) {
  GlassImage g{s->liveCount, s->vertexUsed, {}, {}, {s->vertexWords, s->vertexWords + s->vertexUsed}};
  uint16_t slots[GLASS_MAX_SHAPES];
  const uint32_t n = Glass_CollectLive(s, slots);
  for (uint32_t i = 0; i < n; i++) {
    g.poses.push_back(s->poses[slots[i]]);
    g.shapes.push_back(s->shapes[slots[i]]);
  }
  return g;
}

// Holds one effect asset, one glass system with two panes and the memory buffer that outlives each
// MemFile, so a write and a later read can be separate calls.
class RestartArchiveTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Sys_InitMainThread();
    q7test::CgFreshPhysics();
    Phys_CreateClientWorlds();
    BeginZone(1, "common_mp", 0x4);
    // The elements are sized before smoke.elems takes their address. Resizing the vector later
    // could move them and leave the definition pointing at freed memory.
    elems_.resize(2);
    for (EffectElemDef& e : elems_) {
      e.type = FX_ELEM_TYPE_SPRITE;
      e.lifeBase = 5000;
      e.visualCount = 1;
    }
    EffectDef& smoke = *smoke_;
    smoke.name = "fx_restart_smoke";
    smoke.loopingLife = 4000;
    smoke.elemCounts[0] = 1;
    smoke.elemCounts[1] = 1;
    smoke.elems = elems_.data();
    XAssetHeader slot = &smoke;
    // The asset is passed by the address of slot, and def_ is read from slot afterwards, so the
    // tests play the definition that the database hands back.
    DB_AddXAsset(ASSET_TYPE_FX, &slot);
    def_ = static_cast<const EffectDef*>(slot);
    FX_InitSystem(0);
    sys_ = FX_GetSystem(0);
    sys_->cullView.valid = 1;
    sys_->time = 100;
    R_SetWarningSink([](int, const char*) {});
    // Two upright copies of the same rectangle at heights 100 and 150. The impact in the first
    // test is at height 100, which is the height of pane 0.
    for (int i = 0; i < 2; i++) {
      const float origin[3] = {0, 0, 100.0f + 50.0f * i};
      glass_.AddPane(GlassSystemBuilder::Rectangle(32 * 32, 32 * 16), origin, 0);
    }
    system_ = glass_.Build();
    // Glass_Init takes no system argument, so the system built here is set first.
    Glass_SetSystem(system_);
    Glass_Init();
    system_->time = 1000;
    // 16u << 20 is 16,777,216 bytes, and assign also zeroes them.
    buffer_.assign(16u << 20, 0);
  }
  void TearDown() override {
    // The global pointer is dropped first, since glass_ and the system built from it go away with
    // the fixture.
    Glass_SetSystem(nullptr);
    R_SetWarningSink(nullptr);
    FX_ShutdownSystem(0);
    Phys_DestroyClientWorlds();
    DatabaseTest::TearDown();
  }
  // Runs the same two archive calls for both directions; only the setup and the closing segment
  // differ. The writing call has to come first, because reading takes its length from written_. A
  // failed assertion in here ends only this function, not the test that called it.
  void Archive(bool writing) {
    MemFile file;
    if (writing) {
      MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    } else {
      // The reader is given the size that the writer reached, not the full 16 MiB of the buffer.
      MemFile_InitForReading(&file, written_, buffer_.data(), false);
      MemFile_BeginSegmentRead(&file, 0);
    }
    // The client game's order: the effects, then the glass.
    FX_ArchiveState(0, &file);
    Glass_ArchiveState(&file);
    if (writing) {
      // The size is taken after this call, so whatever it adds to the file is included. The
      // reading branch ends on the same segment number, -1.
      MemFile_StartSegment(&file, -1, 0);
      ASSERT_FALSE(file.failed);
      written_ = file.size;
    } else {
      MemFile_BeginSegmentRead(&file, -1);
    }
  }

  std::vector<EffectElemDef> elems_;
  std::unique_ptr<EffectDef> smoke_ = std::make_unique<EffectDef>();  // as a zone holds it
  const EffectDef* def_ = nullptr;
  EffectSystem* sys_ = nullptr;
  GlassSystemBuilder glass_{256, 16384};
  GlassSystem* system_ = nullptr;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
};

TEST_F(RestartArchiveTest, EffectsAndShatteredGlassComeBackAsTheyWere) {
  // Playing only queues a request. The eight effects count as active after the pending requests
  // are processed, which the ring check below confirms: endActive - firstActive is 8.
  for (int i = 0; i < 8; i++) FX_PlayEffect(0, def_, 100, kOrigin, kAxis);
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  ASSERT_EQ(sys_->endActive - sys_->firstActive, 8);
  const float impact[3] = {3, 2, 100}, dir[3] = {0, 0, -1};
  GlassFrameRequest request{1, system_->panes[0].area, kFarView};
  Glass_ShatterPane(0, impact, dir, &request);
  const GlassImage glassBefore = Image(system_);
  // Two whole panes make two live shapes, so more than two proves that the impact produced pieces
  // and that the archive has something non-trivial to carry.
  ASSERT_GT(glassBefore.live, 2u) << "the pane broke into pieces";
  std::vector<uint8_t> effectsBefore(sizeof(FxSystemBuffer));
  Archive(true);
  // Copied after the save, not before it, so that changes the save itself makes to the buffer do
  // not show up as differences.
  std::memcpy(effectsBefore.data(), static_cast<const void*>(FX_GetSystemBuffer(0)), effectsBefore.size());
  const GlassImage savedGlass = Image(system_);  // as the save compacted it

  // The restart: the client game comes back with fresh effects and intact panes.
  FX_InitSystem(0);
  Glass_ResetShapes(system_);
  // One shape per pane is left, so the pieces found after the read can only have come from the
  // file.
  ASSERT_EQ(system_->liveCount, 2u);
  Archive(false);

  FxSystemBuffer* b = FX_GetSystemBuffer(0);
  // effectsBefore has the byte layout of a whole FxSystemBuffer, so offsetof finds the matching
  // member in it. Effects, elements and ring are compared separately and the rest of the buffer is
  // not compared.
  EXPECT_EQ(std::memcmp(b->effects, effectsBefore.data() + offsetof(FxSystemBuffer, effects), sizeof(b->effects)), 0);
  EXPECT_EQ(std::memcmp(b->elems, effectsBefore.data() + offsetof(FxSystemBuffer, elems), sizeof(b->elems)), 0);
  EXPECT_EQ(std::memcmp(b->ring, effectsBefore.data() + offsetof(FxSystemBuffer, ring), sizeof(b->ring)), 0);
  EXPECT_EQ(sys_->endActive - sys_->firstActive, 8);
  const GlassImage after = Image(system_);
  // The comparison is with savedGlass and not glassBefore, since the save may move vertex words
  // while compacting.
  EXPECT_EQ(after.live, savedGlass.live);
  EXPECT_EQ(after.vertexUsed, savedGlass.vertexUsed);
  EXPECT_EQ(after.words, savedGlass.words);
  // An assertion rather than an expectation, because the loop below indexes both images with one
  // counter.
  ASSERT_EQ(after.poses.size(), savedGlass.poses.size());
  for (size_t i = 0; i < after.poses.size(); i++) {
    EXPECT_TRUE(SamePose(after.poses[i], savedGlass.poses[i])) << i;
    EXPECT_TRUE(SameShape(after.shapes[i], savedGlass.shapes[i])) << i;
  }
  // Both go on: an effects update and a glass frame run on the restored state.
  FX_RunFullUpdate(sys_, 0);
  // Nothing is compared here: the restored shapes only have to survive an update of each one.
  Glass_ForEachShape(system_, nullptr, [](GlassSystem* s, void*, uint32_t slot) { Glass_UpdateShape(s, slot); });
}

// The client game's whole archive restored onto state that went on after the save: what was
// saved comes back, and the effects are not doubled by the ones still running.
TEST_F(RestartArchiveTest, TheClientGamesArchiveBringsBackItsStateOverWhatWentOn) {
  // Three effects are saved and two more are started later. After the restore the count must be 3;
  // 5 would mean the saved ones were added to the running ones.
  for (int i = 0; i < 3; i++) FX_PlayEffect(0, def_, 100, kOrigin, kAxis);
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  // Five different values, so an entry restored into the wrong group would be noticed.
  const int32_t times[5] = {1100, 1200, 1300, 1400, 1500};
  CG_RestoreHudSetTimes(times);
  // The pointers fb, vision and record are taken once and read again after the restore, so the
  // archive has to write into the same records.
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
  fb->painVisionActive = 1;
  fb->painLevel = 0.25f;
  VisionState* vision = CG_GetVisionState(0);
  vision->slots[2].state = 2;
  vision->slots[2].startTime = 900;
  vision->slots[2].current.filmBrightness = 0.5f;
  vision->missileCamera = 1;
  const float factors[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  AimAssist_SetSlowdownOverride(0, factors);
  CG_ClearVehicleEffectRecords();
  CG_GetVehicleEffectRecord(0, 77)->barrelSpinSpeed = 90.0f;
  VEH_ClientInit(0);
  // Slot 2 and not slot 0, so a restore that filled only the first record would fail. The vision
  // slot and the HUD vector use index 2 for the same effect.
  VEH_GetClientVehicleBySlot(0, 2)->treadScroll = 1.25f;
  CgHudRecord* record = CG_GetHudRecord(0);
  record->values[1] = 41;
  record->vectors[2][0] = -3.5f;
  record->tail[1] = 7;

  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  CG_ArchiveStateForRestart(0, &file);
  MemFile_StartSegment(&file, -1, MEMFILE_CODING_RAW);
  ASSERT_FALSE(file.failed);
  const uint64_t written = file.size;

  // What happens meanwhile: more effects, HUD groups closed, visions and overrides ended.
  for (int i = 0; i < 2; i++) FX_PlayEffect(0, def_, 200, kOrigin, kAxis);
  FX_ProcessPendingRequests(sys_, 0, nullptr, 0);
  const int32_t cleared[5] = {};
  // Each value set above is wiped before reading, so no expectation below can pass on leftovers.
  CG_RestoreHudSetTimes(cleared);
  *fb = CgPlayerFeedback{};
  CG_ResetVisionState(vision);
  AimAssist_ClearSlowdownOverride(0);
  CG_ClearVehicleEffectRecords();
  VEH_ClientInit(0);
  CG_ClearHudRecord(record);

  // The same MemFile object is set up again for reading over the same buffer, limited to the bytes
  // written.
  MemFile_InitForReading(&file, written, buffer_.data(), false);
  CG_ArchiveStateForRestart(0, &file);
  MemFile_BeginSegmentRead(&file, -1);

  EXPECT_EQ(sys_->endActive - sys_->firstActive, 3);
  int32_t back[5];
  CG_SaveHudSetTimes(back);
  EXPECT_EQ(std::vector<int32_t>(back, back + 5), std::vector<int32_t>(times, times + 5));
  EXPECT_EQ(fb->painVisionActive, 1);
  // Floats are compared exactly, which is right here: a value that is stored and read back must
  // keep its bits.
  EXPECT_EQ(fb->painLevel, 0.25f);
  EXPECT_EQ(vision->slots[2].state, 2);
  EXPECT_EQ(vision->slots[2].startTime, 900);
  EXPECT_EQ(vision->slots[2].current.filmBrightness, 0.5f);
  EXPECT_EQ(vision->missileCamera, 1);
  const AimAssistState* aim = AimAssist_GetState(0);
  EXPECT_EQ(aim->overrideActive, 1);
  EXPECT_EQ(aim->overrideFactors[3], 0.4f);
  EXPECT_EQ(CG_GetVehicleEffectRecord(0, 77)->barrelSpinSpeed, 90.0f);
  EXPECT_EQ(VEH_GetClientVehicleBySlot(0, 2)->treadScroll, 1.25f);
  EXPECT_EQ(record->values[1], 41u);
  EXPECT_EQ(record->vectors[2][0], -3.5f);
  EXPECT_EQ(record->tail[1], 7u);
  FX_RunFullUpdate(sys_, 0);
}

}  // namespace
