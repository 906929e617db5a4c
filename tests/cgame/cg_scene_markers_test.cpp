// The minimap's markers the scene pass keeps: ping markers (the 32 slots an entity keeps its
// marker in, and which players and movers refresh theirs: the local player and teammates, by
// the character records' teams) and the planes' records with the icons the server names.

#include "cgame/entities/cg_ping_markers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "anim/skel_test_support.h"
#include "cg_scene_lists.h"
#include "cgame/art/cg_level_services.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/entities/cg_entity_fixture.h"
#include "cgame/entities/cg_scene_entities.h"
#include "cgame/hud/cg_compass.h"

namespace {

// The entity numbers with a marker, in slot order.
std::vector<int> MarkedEntities() {
  // Slots holding CG_PING_MARKER_FREE are skipped, so the result shows the order of the used slots
  // but not the gaps between them.
  std::vector<int> out;
  for (int i = 0; i < CG_PING_MARKER_SLOTS; i++) {
    if (CG_GetPingMarker(0, i)->entityNum != CG_PING_MARKER_FREE) out.push_back(CG_GetPingMarker(0, i)->entityNum);
  }
  return out;
}

// Ping markers and client records outlive a single test, so they are reset both before and after
// each one.
class SceneMarkerTest : public AnimTest, protected q7test::EntityPassFixture {
 protected:
  void SetUp() override {
    AnimTest::SetUp();
    q7test::BeginEmptyScene();
    CG_ResetPingMarkers(0);
    CG_ResetClientInfos(0);
    // A refresh during the killcam is ignored, so the tests start with it off.
    CG_GetActiveFrameState(0)->killCamState = 0;
  }
  void TearDown() override {
    CG_ResetClientInfos(0);
    CG_ResetPingMarkers(0);
    R_ClearScene();
    AnimTest::TearDown();
  }
  // Fills in the two fields of a character record that decide whether a player counts as a
  // teammate.
  static void Character(int n, uint32_t team, bool valid = true) {
    CgClientInfo* ci = CG_GetClientInfo(0, n);
    ci->valid = valid ? 1 : 0;
    ci->team = team;
  }
};

TEST_F(SceneMarkerTest, AnEntityKeepsOneSlotAndNewOnesTakeTheFirstFree) {
  const float a[3] = {1, 2, 3}, b[3] = {4, 5, 6};
  CG_RefreshPingMarker(0, 9, a);
  CG_RefreshPingMarker(0, 5, a);
  CG_RefreshPingMarker(0, 9, b);
  // Entity 9 was refreshed twice but appears once: its second refresh found slot 0 again instead
  // of taking slot 2.
  ASSERT_EQ(MarkedEntities(), (std::vector<int>{9, 5}));
  const CgPingMarker* first = CG_GetPingMarker(0, 0);
  EXPECT_EQ(first->origin[0], 4.0f) << "the entity's own slot takes the new position";
  EXPECT_EQ(first->time, 0);
  EXPECT_EQ(first->state, CG_PING_MARKER_NEW_STATE);
  EXPECT_EQ(CG_GetPingMarker(0, 1)->origin[2], 3.0f);
  // Slots 0 and 1 are taken, so of the 32 new entities 100 to 131 only the first 30 fit. The last
  // one kept is 129, which is 100 + 32 - 3.
  for (int e = 100; e < 100 + CG_PING_MARKER_SLOTS; e++) CG_RefreshPingMarker(0, e, a);
  const std::vector<int> full = MarkedEntities();
  EXPECT_EQ(full.size(), static_cast<size_t>(CG_PING_MARKER_SLOTS));
  EXPECT_EQ(full.back(), 100 + CG_PING_MARKER_SLOTS - 3) << "a full table takes no more";
  CG_RefreshPingMarker(0, 5, b);
  EXPECT_EQ(CG_GetPingMarker(0, 1)->origin[0], 4.0f) << "a kept entity still moves";
}

TEST_F(SceneMarkerTest, TheKillcamAndNumbersOutsideTheEntitiesTouchNoSlot) {
  const float p[3] = {1, 2, 3};
  CG_GetActiveFrameState(0)->killCamState = 1;
  CG_RefreshPingMarker(0, 9, p);
  CG_GetActiveFrameState(0)->killCamState = 0;
  // The free mark itself is among the numbers: storing it as an entity would make a used slot look
  // empty.
  for (int e : {-1, static_cast<int>(CG_PING_MARKER_FREE), 2048, 70000}) CG_RefreshPingMarker(0, e, p);
  // The local client number is out of range in these two calls. The check reads client 0's slots,
  // so it shows that neither call fell back to them.
  CG_RefreshPingMarker(1, 9, p);
  CG_RefreshPingMarker(-1, 9, p);
  EXPECT_TRUE(MarkedEntities().empty());
  EXPECT_EQ(CG_GetPingMarker(0, CG_PING_MARKER_SLOTS), nullptr);
  EXPECT_EQ(CG_GetPingMarker(0, -1), nullptr);
}

// A ping needs the flag on the entity, a valid character record and the local player's team, or
// the local player himself. Each refused case breaks one of these conditions.
TEST_F(SceneMarkerTest, PlayersAndMoversMarkedForTheLocalPlayerOrATeammateArePinged) {
  constexpr int kPlayer = 4, kMover = 240;
  struct Case {
    const char* name;
    int clientNum;       // the player, or the player the mover stands for
    uint32_t team;       // its character record's team; the local player (client 0) is on team 1
    bool valid;          // its character record
    int32_t flags;
    bool pinged;
  };
  const Case cases[] = {
      {"teammate", 2, 1, true, CG_EF_PING_MARKER, true},
      {"enemy", 2, 2, true, CG_EF_PING_MARKER, false},
      {"the local player", 0, 1, true, CG_EF_PING_MARKER, true},
      {"no team is nobody's teammate", 2, 0, true, CG_EF_PING_MARKER, false},
      {"record not valid", 2, 1, false, CG_EF_PING_MARKER, false},
      {"not marked", 2, 1, true, 0, false},
      {"past the characters", 60, 1, true, CG_EF_PING_MARKER, false},
  };
  // Every case runs once as a player entity and once as a script mover that stands for that
  // player; both must give the same answer.
  for (const bool mover : {false, true}) {
    for (const Case& c : cases) {
      CG_ResetPingMarkers(0);
      CG_ResetClientInfos(0);
      Character(0, 1);
      // The local player's record set above is left alone, and client 60 gets none because it lies
      // past the character records.
      if (c.clientNum != 0 && c.clientNum < CG_CHARACTER_COUNT) Character(c.clientNum, c.team, c.valid);
      const int num = mover ? kMover : kPlayer;
      auto e = Add(num, mover ? ET_SCRIPTMOVER : ET_PLAYER).At(7.0f, 8.0f, 9.0f).Flags(c.flags);
      if (mover) {
        // A mover names its player in the other-entity field, while a player entity carries the
        // number in clientNum.
        e.Other(static_cast<int16_t>(c.clientNum));
      } else {
        e.es().clientNum = static_cast<uint8_t>(c.clientNum);
        ClientObj(nullptr, kPlayer);
      }
      Cent(num).lerpOrigin[0] = 7.0f;
      CG_AddClientEntity(0, &Cent(num));
      const std::vector<int> marked = MarkedEntities();
      // The whole list is compared with the single expected entity, so a marker under any other
      // number does not count as a ping.
      EXPECT_EQ(marked == std::vector<int>{num}, c.pinged) << c.name << (mover ? " (mover)" : " (player)");
      if (c.pinged && !marked.empty()) {
        EXPECT_EQ(CG_GetPingMarker(0, 0)->origin[0], 7.0f) << c.name;
      }
      if (!mover) {
        // The player run made a DObj for this entity number; it is released so that the next case
        // can make its own.
        Com_ClientDObjFree(kPlayer);
        clientEnts_.clear();
      }
    }
  }
}

TEST_F(SceneMarkerTest, APlaneKeepsItsFlightRecordFromTheScenePass) {
  // With the records cleared, the first plane seen takes planes[0], which is the one read below.
  CG_ResetCompassRecords(0);
  CG_GetActiveFrameState(0)->time = 4000;
  // Icon indices past the minimap icons name none.
  Add(300, ET_PLANE).At(100.0f, 200.0f, 900.0f).TypeWord(1, 0xFFFFFFFF).TypeWord(2, CG_PLANE_ICON_COUNT);
  const float origin[3] = {100.0f, 200.0f, 900.0f};
  // The record's position is compared with this interpolated origin, which is set by hand because
  // no interpolation runs here.
  memcpy(Cent(300).lerpOrigin, origin, sizeof(origin));
  CG_AddClientEntity(0, &Cent(300));
  const CgCompassPlane& p = CG_GetCompassGlobals(0)->planes[0];
  ASSERT_EQ(p.entityNum, 300);
  // The time of the scene pass is stamped on the record, here the 4000 set above.
  EXPECT_EQ(p.lastSeen, 4000);
  for (int i = 0; i < 3; i++) EXPECT_EQ(p.position[i], origin[i]);
  EXPECT_EQ(p.friendlyIcon, nullptr);
  EXPECT_EQ(p.enemyIcon, nullptr);
}

}  // namespace
