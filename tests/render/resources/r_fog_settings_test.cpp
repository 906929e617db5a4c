// The fog slots of the local clients: reset, a transition's source and target, the archive round
// trip and the exposure scale.

#include "render/resources/r_fog_settings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory/mem_file.h"

namespace {

// Drives the fog settings bank through its public calls and reads slots back by pointer. The bank
// is global, so the fixture resets it before each case. Transition cases fill slots first, then
// check the copies and times left in the source and target slots; archive cases save to a memory
// buffer and load it with the same call. Fog sets factor to 1, as a reset does, so firstValue and
// lastWord tell settings apart.
AtmosFogSettings Fog(uint8_t atmospheric, float firstValue, uint32_t lastWord) {
  AtmosFogSettings s = {};
  s.atmospheric = atmospheric;
  s.firstValue = firstValue;
  s.factor = 1.0f;
  s.lastWord = lastWord;
  return s;
}

// A successful R_SetFogSettingsSlot returns lastWord, so 99 is distinct from the 0 of a refused
// call.
const AtmosFogSettings kSome = Fog(0, 2.0f, 99);

class FogSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { R_ResetFogSettings(); }
};

TEST_F(FogSettingsTest, AResetLeavesEveryFactorAtOneAndAllElseZero) {
  // Dirties a slot and the current index first, or the checks below could pass without the reset
  // doing anything.
  R_SetFogSettingsSlot(2, &kSome, 4);
  R_StartFogTransition(2, 4, 10, 20);
  R_ResetFogSettings();
  for (int c = 0; c < R_FOG_LOCAL_CLIENTS; c++) {
    EXPECT_EQ(R_GetFogSettingsCurrentSlot(c), 0u);
    for (int slot = 0; slot < R_FOG_SLOT_COUNT; slot++) {
      AtmosFogSettings want = {};
      want.factor = 1.0f;
      EXPECT_EQ(std::memcmp(R_GetFogSettingsSlot(c, slot), &want, sizeof(want)), 0) << c << " " << slot;
    }
  }
}

TEST_F(FogSettingsTest, SlotsOutsideTheBankAreRefused) {
  EXPECT_EQ(R_GetFogSettingsSlot(4, 0), nullptr);
  EXPECT_EQ(R_GetFogSettingsSlot(0, 7), nullptr);
  EXPECT_EQ(R_GetFogSettingsSlot(-1, 0), nullptr);
  EXPECT_EQ(R_SetFogSettingsSlot(0, &kSome, 7), 0u);
  // Slots run from 0 to 6, so a start towards slot 9 must leave the current index alone.
  R_StartFogTransition(0, 9, 0, 100);
  EXPECT_EQ(R_GetFogSettingsCurrentSlot(0), 0u);
  EXPECT_EQ(R_SetFogSettingsSlot(1, &kSome, 5), kSome.lastWord);
  EXPECT_EQ(R_GetFogSettingsSlot(1, 5)->firstValue, kSome.firstValue);
  EXPECT_EQ(R_GetFogSettingsSlot(0, 5)->firstValue, 0.0f) << "another client's bank";
}

TEST_F(FogSettingsTest, ATransitionStartsFromTheFogInEffect) {
  struct Case {
    const char* name;
    AtmosFogSettings inEffect;
    uint32_t duration;
    float sourceFirst;  // slot 3's first value
    uint32_t start, end;
  };
  // Either a nonzero firstValue or the atmospheric flag counts as fog in effect: atmos has
  // firstValue 0 and still fades. With neither, the source slot receives the target's 0.75.
  const AtmosFogSettings none = Fog(0, 0.0f, 0), plain = Fog(0, 0.25f, 0), atmos = Fog(1, 0.0f, 0);
  const Case cases[] = {
      {"no fog in effect: the target applies at once", none, 500, 0.75f, 0, 0},
      {"a plain fog in effect fades", plain, 500, 0.25f, 1000, 1500},
      {"an atmospheric fog in effect fades", atmos, 500, 0.0f, 1000, 1500},
      {"a duration of 0 applies at once", plain, 0, 0.25f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    R_ResetFogSettings();
    const AtmosFogSettings server = Fog(0, 0.75f, 7);
    R_SetFogSettingsSlot(1, &server, R_FOG_SLOT_SERVER);
    R_SetFogSettingsSlot(1, &c.inEffect, R_FOG_SLOT_IN_EFFECT);
    // Start 1000 plus duration 500 ends at 1500. A duration of 0 still copies the old 0.25 to the
    // source slot but leaves both times at 0.
    R_StartFogTransition(1, R_FOG_SLOT_SERVER, 1000, c.duration);
    EXPECT_EQ(R_GetFogSettingsCurrentSlot(1), static_cast<uint32_t>(R_FOG_SLOT_SERVER));
    EXPECT_EQ(R_GetFogSettingsSlot(1, R_FOG_SLOT_SOURCE)->firstValue, c.sourceFirst);
    const AtmosFogSettings* target = R_GetFogSettingsSlot(1, R_FOG_SLOT_TARGET);
    EXPECT_EQ(target->firstValue, 0.75f);
    EXPECT_EQ(target->startTime, c.start);
    EXPECT_EQ(target->endTime, c.end);
  }
}

TEST_F(FogSettingsTest, TheArchiveKeepsTheFogInEffectAcrossAReset) {
  const AtmosFogSettings fog = Fog(1, 3.5f, 42);
  R_SetFogSettingsSlot(3, &fog, R_FOG_SLOT_IN_EFFECT);
  R_StartFogTransition(3, R_FOG_SLOT_IN_EFFECT, 0, 0);
  std::vector<uint8_t> buffer(64 * 1024);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  R_ArchiveFogSettings(&out);
  MemFile_StartSegment(&out, -1, 0);
  ASSERT_FALSE(out.failed);
  // Clearing the bank here means the values checked below must come from the buffer.
  R_ResetFogSettings();
  MemFile in;
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  R_ArchiveFogSettings(&in);
  MemFile_BeginSegmentRead(&in, -1);
  EXPECT_EQ(R_GetFogSettingsSlot(3, R_FOG_SLOT_IN_EFFECT)->firstValue, 3.5f);
  EXPECT_EQ(R_GetFogSettingsSlot(3, R_FOG_SLOT_IN_EFFECT)->lastWord, 42u);
  EXPECT_EQ(R_GetFogSettingsCurrentSlot(3), static_cast<uint32_t>(R_FOG_SLOT_IN_EFFECT));
}

TEST_F(FogSettingsTest, AnArchivedIndexPastTheBankIsNotTaken) {
  std::vector<AtmosFogSettings> slots(R_FOG_LOCAL_CLIENTS * R_FOG_SLOT_COUNT);
  const uint32_t current[R_FOG_LOCAL_CLIENTS] = {9, 4, 0xFFFFFFFFu, 6};
  std::vector<uint8_t> buffer(64 * 1024);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  // Builds the archive by hand: all slots, then one current index per client. The order and sizes
  // must match what R_ArchiveFogSettings reads.
  MemFile_WriteData(&out, slots.size() * sizeof(AtmosFogSettings), slots.data());
  MemFile_WriteData(&out, sizeof(current), current);
  MemFile_StartSegment(&out, -1, 0);
  MemFile in;
  MemFile_InitForReading(&in, out.size, buffer.data(), false);
  R_ArchiveFogSettings(&in);
  MemFile_BeginSegmentRead(&in, -1);
  // 9 and 0xFFFFFFFF lie past slot 6, so those clients stay at 0; 6 is the last slot and is
  // accepted.
  const uint32_t want[R_FOG_LOCAL_CLIENTS] = {0, 4, 0, 6};
  for (int c = 0; c < R_FOG_LOCAL_CLIENTS; c++) EXPECT_EQ(R_GetFogSettingsCurrentSlot(c), want[c]) << c;
}

TEST_F(FogSettingsTest, TheExposureScaleIsTheBiasedLuminanceTimesTheScale) {
  struct Case {
    float ev, scale, want;
  };
  // The scale is multiplied by 2 to the power ev - 2.84: 3.84 gives 2 * 2 = 4, and 1.84 gives 1 *
  // 0.5. An ev of -8 gives 1 for both scales, yet 1 is no lower bound, as the 0.5 shows.
  for (const Case c : {Case{2.84f, 5.0f, 5.0f}, Case{-8.0f, 5.0f, 1.0f}, Case{3.84f, 2.0f, 4.0f},
                       Case{1.84f, 1.0f, 0.5f}, Case{-8.0f, 0.0f, 1.0f}}) {
    SCOPED_TRACE(c.ev);
    EXPECT_NEAR(R_ExposureScale(c.ev, c.scale), c.want, 1e-5f);
  }
}

}  // namespace
