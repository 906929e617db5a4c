// The effects state across a renderer restart: running effects written and read back byte for
// byte, definitions matched again by name, and the files the restore refuses.

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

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
#include "fx/fx_test_defs.h"
#include "render/frontend/r_warnings.h"
#include "support/expect_error.h"

namespace {

constexpr float kOrigin[3] = {10, 20, 30};
constexpr Mat33 kAxis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Every test goes through the same buffer_ and written_: Save or a hand-made writer fills them,
// and Restore reads exactly written_ bytes back. A test can therefore shorten written_ or write
// its own file and still call Restore.
class FxArchiveTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    Sys_InitMainThread();
    BeginZone(1, "common_mp", 0x4);
    fallback_.Add(0, FX_ELEM_TYPE_SPRITE, 500);
    defaultDef_ = Register(fallback_, g_defaultAssetNames[ASSET_TYPE_FX]);
    smoke_.Add(0, FX_ELEM_TYPE_SPRITE, 1000);
    smoke_.Add(1, FX_ELEM_TYPE_SPRITE, 800);
    smokeDef_ = Register(smoke_, "fx_archive_smoke");
    FX_InitSystem(0);
    sys = FX_GetSystem(0);
    sys->cullView.valid = 1;
    sys->time = 100;
    R_SetWarningSink([](int, const char*) {});
    buffer_.assign(16u << 20, 0);
  }
  void TearDown() override {
    R_SetWarningSink(nullptr);
    FX_ShutdownSystem(0);
    DatabaseTest::TearDown();
  }
  // defs_ is a deque because push_back leaves earlier elements where they are, so pointers into it
  // stay valid as more definitions are registered; a vector would move them. The name is stored as
  // a bare pointer, so the caller's string has to outlive the definition. What comes back is the
  // header DB_AddXAsset left in slot, not the address passed in.
  const EffectDef* Register(DefBuilder& b, const char* name) {
    defs_.push_back(*b.Build(2000));
    EffectDef* def = &defs_.back();
    def->name = name;
    XAssetHeader slot = def;
    DB_AddXAsset(ASSET_TYPE_FX, &slot);
    return static_cast<const EffectDef*>(slot);
  }
  // FX_PlayEffect alone does not start the effect here; the pending requests have to be processed
  // first. The new effect's handle sits in the ring at the old endActive, wrapped by
  // FX_EFFECT_LIMIT, which is why the count is read before playing.
  FxEffect* Play(const EffectDef* def) {
    const int before = sys->endActive;
    FX_PlayEffect(0, def, sys->time, kOrigin, kAxis);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    EXPECT_EQ(sys->endActive, before + 1);
    return FX_EffectFromHandle(sys, sys->ring[before % FX_EFFECT_LIMIT]);
  }
  void Save() {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    FX_ArchiveState(0, &file);
    MemFile_StartSegment(&file, -1, 0);
    // ASSERT in a helper returns from the helper only, so after a failure the test carries on with
    // the old written_.
    ASSERT_FALSE(file.failed);
    written_ = file.size;
  }
  void Restore() {
    MemFile file;
    MemFile_InitForReading(&file, written_, buffer_.data(), false);
    MemFile_BeginSegmentRead(&file, 0);
    // The same call as in Save: the mode the file was opened in decides whether the state is
    // written or read.
    FX_ArchiveState(0, &file);
    MemFile_BeginSegmentRead(&file, -1);
  }
  // A file of the given words, then the header image.
  void WriteWords(std::initializer_list<uint32_t> words, bool header) {
    MemFile file;
    MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
    for (uint32_t w : words) {
      MemFile_WriteData(&file, sizeof(w), &w);
      // The header goes in once, after the first word: {8, 7} with header true gives 8, the
      // EffectSystem, 7, which is the order a full archive starts with.
      if (header) MemFile_WriteData(&file, sizeof(EffectSystem), sys), header = false;
    }
    MemFile_StartSegment(&file, -1, 0);
    written_ = file.size;
  }

  EffectSystem* sys = nullptr;
  DefBuilder fallback_, smoke_;
  std::deque<EffectDef> defs_;  // what the zone would hold
  const EffectDef* defaultDef_ = nullptr;
  const EffectDef* smokeDef_ = nullptr;
  std::vector<uint8_t> buffer_;
  uint64_t written_ = 0;
};

template <typename T>
std::vector<uint8_t> Bytes(const T& v) {
  // Copies the object's raw bytes, padding included, so a comparison also covers fields no test
  // names.
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
  return {p, p + sizeof(T)};
}

TEST_F(FxArchiveTest, RunningEffectsComeBackByteForByte) {
  for (int i = 0; i < 5; i++) Play(smokeDef_);
  FxSystemBuffer* b = FX_GetSystemBuffer(0);
  // Set so that the restore has something to clear: the expected image below has 0 in every
  // simulation.
  b->particleSims[3].initialised = 1;
  b->particleBlocks[7].particles[2].times[0] = 42.0f;  // particles are rebuilt, not kept
  const std::vector<uint8_t> header = Bytes(*sys);
  const std::vector<uint8_t> before = Bytes(*b);
  Save();
  FX_InitSystem(0);  // what the restart's client-game start leaves
  // Differs from the 100 set in SetUp, so the header comparison fails unless Restore brings the
  // saved clock back.
  sys->time = 555;
  Restore();
  EXPECT_EQ(Bytes(*sys), header);
  FxSystemBuffer expected;
  std::memcpy(static_cast<void*>(&expected), before.data(), sizeof(expected));
  for (FxParticleSim& sim : expected.particleSims) sim.initialised = 0;
  // Of a particle block only the nextFree link has to survive. Once that is checked, the live
  // block is copied into the expected image, so that the whole-buffer comparison below tests
  // everything except the particles.
  for (int k = 0; k < FX_PARTICLE_BLOCK_LIMIT; k++) {
    EXPECT_EQ(b->particleBlocks[k].nextFree, expected.particleBlocks[k].nextFree) << k;
    std::memcpy(static_cast<void*>(&expected.particleBlocks[k]), &b->particleBlocks[k], sizeof(FxParticleBlock));
  }
  // The 42 written before the save must be gone, which the comparison below could not show since
  // the blocks were just copied.
  EXPECT_EQ(b->particleBlocks[7].particles[2].times[0], 0.0f);
  EXPECT_TRUE(Bytes(*b) == Bytes(expected));
  for (int i = 0; i < 5; i++) EXPECT_EQ(FX_EffectFromHandle(sys, sys->ring[i])->def, smokeDef_);
  // The restored effects go on running.
  FX_RunFullUpdate(sys, 0);
}

// Two outcomes for a definition that is not loaded after the restart: a saved name gets a
// definition under that name with the default effect's elements, while an effect whose definition
// Register never saw ends with a null def.
TEST_F(FxArchiveTest, DefinitionsAreMatchedAgainByName) {
  FxEffect* smoke = Play(smokeDef_);
  FxEffect* orphan = Play(smokeDef_);
  static EffectDef unnamed = *smokeDef_;  // a definition the database does not list
  unnamed.name = "";
  orphan->def = &unnamed;
  Save();
  // The zone that held the smoke goes; only the default effect stays loaded.
  ResetDatabase();
  BeginZone(1, "common_mp", 0x4);
  defaultDef_ = Register(fallback_, g_defaultAssetNames[ASSET_TYPE_FX]);
  Restore();
  ASSERT_NE(smoke->def, nullptr);
  EXPECT_STREQ(smoke->def->name, "fx_archive_smoke");
  EXPECT_EQ(FX_ElemDefCount(smoke->def), FX_ElemDefCount(defaultDef_));  // the default effect's copy
  EXPECT_EQ(orphan->def, nullptr);
  // The update has to run with the orphan's null def still in the system.
  FX_RunFullUpdate(sys, 0);
}

// As many names as the database holds definitions: the last one still matches.
TEST_F(FxArchiveTest, AFullDefinitionPoolStillMatchesItsLastDefinition) {
  // SetUp has already registered two definitions, so these 2046 bring the total to 2048.
  std::vector<DefBuilder> builders(2046);
  std::vector<std::string> names;
  // All names are built before the first one is registered: a growing vector may move its strings,
  // and definitions keep the pointer from c_str().
  for (size_t i = 0; i < builders.size(); i++) names.push_back("fx_many_" + std::to_string(i));
  const EffectDef* last = nullptr;
  for (size_t i = 0; i < builders.size(); i++) {
    builders[i].Add(0, FX_ELEM_TYPE_SPRITE, 1000);
    last = Register(builders[i], names[i].c_str());
  }
  FxEffect* e = Play(last);
  Save();
  // Cleared so that the check cannot pass on the pointer left from before the restore.
  e->def = nullptr;
  Restore();
  EXPECT_EQ(e->def, last);
}

// A list longer than the lookup's 2048 places: the entry past them still matches.
TEST_F(FxArchiveTest, ANameListLongerThanTheTableStillMatchesItsLastEntry) {
  // Written by hand in the order Restore reads it: version, header, buffer version, buffers, pairs
  // of name and address, the list's end, the system's address and the physics bodies. The real
  // pair follows 2100 others, so it is entry 2101.
  FxEffect* e = Play(smokeDef_);
  MemFile file;
  MemFile_InitForWriting(&file, buffer_.size(), buffer_.data(), true, false);
  MemFile_WriteData(&file, sizeof(FX_SYSTEM_VERSION), &FX_SYSTEM_VERSION);
  MemFile_WriteData(&file, sizeof(EffectSystem), sys);
  MemFile_WriteData(&file, sizeof(FX_SYSTEM_BUFFERS_VERSION), &FX_SYSTEM_BUFFERS_VERSION);
  FX_WriteBuffers(FX_GetSystemBuffer(0), &file);
  // Addresses no running effect had, under a loaded name, then the one it had.
  for (uint64_t fake = 1; fake <= 2100; fake++) {
    MemFile_WriteCString(&file, smokeDef_->name);
    MemFile_WriteData(&file, sizeof(fake), &fake);
  }
  FX_SaveEffectDefName(smokeDef_, &file);
  MemFile_WriteCString(&file, "");
  const uint64_t header = reinterpret_cast<uintptr_t>(sys);
  MemFile_WriteData(&file, sizeof(header), &header);
  FX_SavePhysicsBodies(sys, &file);
  MemFile_StartSegment(&file, -1, 0);
  ASSERT_FALSE(file.failed);
  written_ = file.size;
  e->def = nullptr;
  Restore();
  EXPECT_EQ(e->def, smokeDef_);
}

// A file cut anywhere (a block, the name list, the bodies) is refused as corrupted, never read on.
TEST_F(FxArchiveTest, AnArchiveCutShortIsACorruptedFile) {
  for (int i = 0; i < 3; i++) Play(smokeDef_);
  Save();
  const uint64_t whole = written_;
  // The cuts fall one byte and nine bytes before the end, halfway, and one byte past the first
  // version word (5 bytes). buffer_ still holds the whole archive; only the length given to the
  // reader shrinks.
  for (uint64_t cut : {whole - 1, whole - 9, whole / 2, uint64_t{sizeof(uint32_t) + 1}}) {
    SCOPED_TRACE(cut);
    written_ = cut;
    Q7_EXPECT_COM_ERROR(Restore(), ERR_DROP, "Trying to read corrupted file");
  }
  written_ = whole;
  // After four refused reads the full archive must still load, so an aborted restore may leave
  // nothing behind that blocks the next.
  Restore();
  for (int i = 0; i < 3; i++) EXPECT_EQ(FX_EffectFromHandle(sys, sys->ring[i])->def, smokeDef_);
}

using FxArchiveDeathTest = FxArchiveTest;

// Each EXPECT_EXIT runs its Restore in a child process, so the fatal exit leaves this process and
// its state as they were for the next step. The 7 is refused as the first word; in {8, 7} the 8 is
// accepted and the header read before the 7 is refused as the buffer version.
TEST_F(FxArchiveDeathTest, WrongVersionsAndABusyQueueLockAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  WriteWords({7}, false);
  EXPECT_EXIT(Restore(), ::testing::ExitedWithCode(255), "Invalid save file \\(FX_SYSTEM_VERSION mismatch\\)");
  WriteWords({8, 7}, true);
  EXPECT_EXIT(Restore(), ::testing::ExitedWithCode(255),
              "Invalid save file \\(FX_SYSTEM_BUFFERS_VERSION mismatch\\)");
  Play(smokeDef_);
  // Saved before the ticket is taken, so it is the live lock that makes this restore fail.
  Save();
  sys->queueLock->fetch_add(0x10000);  // a ticket taken and never served
  EXPECT_EXIT(Restore(), ::testing::ExitedWithCode(255), "Invalid save file");
}

}  // namespace
