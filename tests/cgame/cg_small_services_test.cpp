// Small client-game services: the kill feed's team colour codes, the intermission test, and the
// collision sounds of physics contacts by surface and speed.
#include "cgame/cg_small_services.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cgame/art/cg_level_sounds.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "database/db_assettypes.h"
#include "database/db_link.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"
#include "sound/snd_helpers.h"
#include "sound/snd_play_fixture.h"

namespace {

TEST(ObituaryTeamColorTest, OwnTeamIsEightTheOtherNineAndNoTeamSeven) {
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  // The viewer is client 2, and the loop sets the team on that same client's info; the two numbers
  // must stay equal.
  cgameGlob[0].clientNum = 2;
  // Only teams 1 and 2 give 8 or 9. A 0 or 3 on either side gives 7, even when both sides are
  // equal, as in {0, 0}.
  const struct {
    uint32_t own, given;
    char color;
  } cases[] = {{1, 1, '8'}, {1, 2, '9'}, {2, 2, '8'}, {2, 1, '9'}, {1, 0, '7'},
               {1, 3, '7'}, {0, 1, '7'}, {3, 2, '7'}, {0, 0, '7'}};
  for (const auto& c : cases) {
    CG_GetClientInfo(0, 2)->team = c.own;
    EXPECT_EQ(CG_GetObituaryTeamColor(c.given, 0), c.color) << c.own << " sees " << c.given;
  }
}

TEST(IntermissionTest, OnlyTheNextSnapshotsMovementTypeSixCounts) {
  memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
  // The memset left nextSnapshot null, so this first check covers having no next snapshot at all.
  EXPECT_FALSE(CG_IsNextSnapshotMoveType6(0));
  cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[1];
  cgameGlob[0].snapshots[1].ps.pm_type = 6;
  EXPECT_TRUE(CG_IsNextSnapshotMoveType6(0));
  cgameGlob[0].snapshots[1].ps.pm_type = 5;
  EXPECT_FALSE(CG_IsNextSnapshotMoveType6(0));
}

class CollisionSoundTest : public sndtest::SndPlayTest {
 protected:
  void SetUp() override {
    SndPlayTest::SetUp();
    SND_PlayQueuedWorldSounds();  // whatever an earlier test left goes
  }
  void TearDown() override {
    // Queued entries point at alias lists, so the queue is emptied before the level sounds and the
    // base fixture go away.
    SND_PlayQueuedWorldSounds();
    CG_ClearLevelSounds();
    SndPlayTest::TearDown();
  }
  // A preset of the "crate" group with its collision values; the group's index after the level's
  // sounds are registered.
  uint32_t Group(const char* prefix, const PhysCollisionSoundValues& values) {
    // Static, so that the presets outlive the single test: the asset database is handed pointers
    // to them and is not cleared in TearDown.
    static std::vector<std::unique_ptr<PhysPreset>> kept;
    auto& p = kept.emplace_back(std::make_unique<PhysPreset>());
    p->name = prefix;
    p->secondName = prefix;
    // Starts without a group; the index returned below is the one that registration fills in,
    // which is why the preset must be added first.
    p->impactSoundClass = PHYS_NO_IMPACT_SOUND;
    p->collisionSound = values;
    XAssetHeader header = p.get();
    DB_AddXAsset(ASSET_TYPE_PHYSPRESET, &header);
    CG_RegisterLevelSounds();
    // Read through header, which DB_AddXAsset received by address, and not through p, so the index
    // comes from the entry the database settled on.
    return static_cast<PhysPreset*>(header)->impactSoundClass;
  }
  static std::vector<SndQueuedWorldSound> Queued() {
    SndQueuedWorldSound out[SND_MAX_QUEUED_WORLD_SOUNDS];
    const int n = SND_CopyQueuedWorldSounds(out);
    return std::vector<SndQueuedWorldSound>(out, out + n);
  }
};

TEST_F(CollisionSoundTest, VolumeAndPitchFollowTheSpeedBetweenTheGroupsTwoSpeeds) {
  // The list's name is the group's prefix followed by "_default"; surface 4 has no list of its own
  // here and ends up with this one.
  SndAliasList* list = List("crate_default", &Alias("crate_default"), 1);
  // Volume linear from 0.2 to 1, pitch quadratic from 0.5 to 1.5, between speeds 100 and 300.
  const uint32_t group = Group("crate", {100.0f, 300.0f, 0.2f, 1.0f, 0.5f, 1.5f, 0, 1});
  // Speed 200 is halfway, a fraction of 0.5: volume is 0.2 + 0.5 * 0.8 = 0.6, and pitch is 0.5 +
  // 0.25 * 1.0 = 0.75. Speed 900 is held at the values for 300.
  const struct {
    float speed;
    float volume, pitch;
  } cases[] = {{100.0f, 0.2f, 0.5f}, {200.0f, 0.6f, 0.75f}, {300.0f, 1.0f, 1.5f}, {900.0f, 1.0f, 1.5f}};
  const float at[3] = {1, 2, 3};
  for (const auto& c : cases) {
    // Empties the queue so that the size of 1 below counts this contact alone.
    SND_PlayQueuedWorldSounds();
    CG_PlayCollisionSound(at, group, c.speed, 4);
    const std::vector<SndQueuedWorldSound> q = Queued();
    ASSERT_EQ(q.size(), 1u) << c.speed;
    EXPECT_EQ(q[0].list, list);
    EXPECT_FLOAT_EQ(q[0].volume, c.volume) << c.speed;
    EXPECT_FLOAT_EQ(q[0].pitch, c.pitch) << c.speed;
    EXPECT_FLOAT_EQ(q[0].origin[2], 3.0f);
  }
  // Below the minimum speed, with no such group or surface: nothing.
  SND_PlayQueuedWorldSounds();
  CG_PlayCollisionSound(at, group, 99.9f, 4);
  CG_PlayCollisionSound(at, group + 1000, 200.0f, 4);
  // The count is the first number past the valid surfaces, and -1 on the next call is the last one
  // before them.
  CG_PlayCollisionSound(at, group, 200.0f, CG_SURFACE_TYPE_COUNT);
  CG_PlayCollisionSound(at, group, 200.0f, -1);
  EXPECT_TRUE(Queued().empty());
}

TEST_F(CollisionSoundTest, EqualSpeedsPlayAtTheTopAndOtherCurvesAreConstant) {
  SndAliasList* box = List("box_default", &Alias("box_default"), 1);
  SndAliasList* tin = List("tin_default", &Alias("tin_default"), 1);
  // With both speeds at 50 the range is zero and gives no fraction to divide out, so the top
  // values 0.9 and 1.2 are expected even at exactly 50.
  const uint32_t same = Group("box", {50.0f, 50.0f, 0.1f, 0.9f, 0.8f, 1.2f, 0, 0});
  // The second "box" preset gets the first one's index and its own values are ignored: the rows
  // for this group still expect 0.9 and 1.2.
  EXPECT_EQ(Group("box", {0.0f, 100.0f, 0.3f, 0.4f, 0.3f, 0.4f, 1, 1}), same) << "one group per prefix";
  // The expected 1 lies outside both of this preset's ranges, 0.1 to 0.9 and 0.3 to 0.6, so it
  // cannot come from either curve.
  const uint32_t constant = Group("tin", {0.0f, 100.0f, 0.1f, 0.9f, 0.3f, 0.6f, 2, -1});
  ASSERT_NE(constant, same);
  const struct {
    uint32_t group;
    float speed;
    SndAliasList* list;
    float volume, pitch;
  } cases[] = {
      {same, 50.0f, box, 0.9f, 1.2f},      // the first preset's values, at their top
      {same, 500.0f, box, 0.9f, 1.2f},
      {constant, 10.0f, tin, 1.0f, 1.0f},  // neither linear nor quadratic: 1 whatever the speed
      {constant, 90.0f, tin, 1.0f, 1.0f},
  };
  const float at[3] = {0, 0, 0};
  for (const auto& c : cases) {
    SND_PlayQueuedWorldSounds();
    CG_PlayCollisionSound(at, c.group, c.speed, 0);
    const std::vector<SndQueuedWorldSound> q = Queued();
    ASSERT_EQ(q.size(), 1u) << c.speed;
    EXPECT_EQ(q[0].list, c.list);
    EXPECT_FLOAT_EQ(q[0].volume, c.volume) << c.speed;
    EXPECT_FLOAT_EQ(q[0].pitch, c.pitch) << c.speed;
  }
}

TEST_F(CollisionSoundTest, AtMostSixtyFourContactsSoundInOneFrame) {
  List("bin_default", &Alias("bin_default"), 1);
  const uint32_t group = Group("bin", {0.0f, 10.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0});
  const float at[3] = {0, 0, 0};
  // Nothing empties the queue between these calls, so they count as one frame. The last five find
  // it full and must be dropped without disturbing the entries already held.
  for (int i = 0; i < SND_MAX_QUEUED_WORLD_SOUNDS + 5; i++) CG_PlayCollisionSound(at, group, 5.0f, 0);
  EXPECT_EQ(Queued().size(), static_cast<size_t>(SND_MAX_QUEUED_WORLD_SOUNDS));
}

}  // namespace
