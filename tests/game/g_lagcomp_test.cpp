// Lag compensation: who is moved back, how far, what the restore puts back, and the two ways
// a script callback inside the rewound window used to break it (a released entity relinked,
// a nested rewind clearing the server's rewind time).
#include <gtest/gtest.h>

#include <cstring>

#include "anim/dobj_skel.h"
#include "g_weapon_fire_fixture.h"
#include "game/g_lagcomp.h"

namespace {

class LagCompTest : public WeaponFireFixture {
 protected:
  void SetUp() override {
    WeaponFireFixture::SetUp();
    InstallWorld();
  }
  // The ring: client 0 and agent entity 18 at x 50, 100 and 300 at 1400, 1600 and 2000.
  void ThreeRecords(std::initializer_list<int> entities) {
    for (int r = 0; r < 3; r++) {
      PositionHistoryRecord* rec = &g_svHistory.records[r];
      rec->time = 1400 + 200 * r + (r == 2 ? 200 : 0);
      for (int n : entities) {
        rec->recorded[n] = 1;
        rec->origins[n][0] = r == 0 ? 50.0f : (r == 1 ? 100.0f : 300.0f);
      }
    }
    g_svHistory.next = 3;
  }
  static float X(int n) { return G_GetEntities()[n].currentOrigin[0]; }
};

TEST_F(LagCompTest, TheRewindIsClampedToTheLongestSettingAndRestored) {
  struct Case {
    int setting;
    int requested;
    float expected;
  };
  // 600 ms back with the setting at 400 lands on 1600 exactly; the mix between records is
  // linear (1800 lies half way from 100 to 300).
  const Case cases[] = {{400, 1400, 100.0f}, {400, 1800, 200.0f}, {200, 1400, 200.0f}, {0, 1400, 300.0f}};
  Player(0, 500.0f);
  ThreeRecords({0});
  for (const Case& c : cases) {
    Dvar_SetInt(Dvar_FindByHash(SV_DVAR_ANTILAG_MAX), c.setting);
    LagCompState state;
    G_LagCompRewind(c.requested, 0, &state);
    EXPECT_FLOAT_EQ(X(0), c.expected) << c.setting << " " << c.requested;
    EXPECT_EQ(G_LagCompDepth(), 1);
    G_LagCompRestore(&state);
    EXPECT_FLOAT_EQ(X(0), 500.0f);
    EXPECT_EQ(state.moved[0], 0);
    EXPECT_EQ(G_LagCompDepth(), 0);
  }
}

TEST_F(LagCompTest, OnlyPlayingClientsAndTheirOwnAgentsAreMoved) {
  Player(0, 500.0f);
  Player(1, 500.0f)->client->sessionstate = 2;  // spectating
  Player(2, 500.0f)->client->connected = 1;     // still connecting
  Player(3, 500.0f);                            // not in the history
  Agent(0, 500.0f);
  Agent(1, 500.0f);
  agents_[1].state.agentNum = ENTITYNUM_NONE;  // the record no longer belongs to entity 19
  ThreeRecords({0, 1, 2, 18, 19});
  const struct {
    int entity;
    bool moves;
  } expected[] = {{0, true}, {1, false}, {2, false}, {3, false}, {18, true}, {19, false}};
  LagCompState state;
  G_LagCompRewind(1600, 0, &state);
  for (const auto& e : expected) {
    EXPECT_FLOAT_EQ(X(e.entity), e.moves ? 100.0f : 500.0f) << e.entity;
    EXPECT_EQ(state.moved[e.entity], e.moves ? 1 : 0) << e.entity;
  }
  EXPECT_EQ(G_LagCompRestore(&state), MAX_GAME_AGENTS);
  for (const auto& e : expected) EXPECT_FLOAT_EQ(X(e.entity), 500.0f) << e.entity;
}

TEST_F(LagCompTest, WithoutHistoryTheCurrentPositionsStay) {
  Player(0, 500.0f);
  // The archive source with no archive has no answer for any time.
  Dvar_SetInt(Dvar_FindByHash(SV_DVAR_HISTORY_SOURCE), 0);
  LagCompState state;
  G_LagCompRewind(1800, 0, &state);
  EXPECT_FLOAT_EQ(X(0), 500.0f);
  EXPECT_EQ(state.moved[0], 0);
  EXPECT_EQ(G_LagCompDepth(), 0);
  G_LagCompRestore(&state);
  EXPECT_FLOAT_EQ(X(0), 500.0f);
}

TEST_F(LagCompTest, AnEntityReleasedInsideTheWindowIsNotPutBack) {
  Player(0, 500.0f);
  Agent(0, 500.0f);
  Agent(1, 500.0f);
  ThreeRecords({0, 18, 19});
  LagCompState state;
  G_LagCompRewind(1600, 0, &state);
  // A death callback releases agent 18 and a spawn hands its entity out again elsewhere; agent
  // 19 is released and stays free.
  GameEntity* reused = &G_GetEntities()[18];
  reused->useCount++;
  Place(reused, 700.0f, 0.0f, 0.0f, 16.0f);
  GameEntity* freed = &G_GetEntities()[19];
  SV_UnlinkEntity(freed);
  freed->inUse = 0;
  freed->useCount++;
  G_LagCompRestore(&state);
  EXPECT_FLOAT_EQ(X(0), 500.0f);
  EXPECT_FLOAT_EQ(X(18), 700.0f);
  EXPECT_EQ(freed->linked, 0);
}

TEST_F(LagCompTest, ANestedRewindGivesTheOuterOneItsTimeBack) {
  Player(0, 500.0f);
  ThreeRecords({0});
  // Bone poses of client 0 whose x tells the time they answer for.
  const float bones[3] = {14.0f, 16.0f, 20.0f};
  for (int r = 0; r < 3; r++) {
    DObjAnimMat pose = {{0.0f, 0.0f, 0.0f, 1.0f}, {bones[r], 0.0f, 0.0f}, 2.0f};
    g_svHistory.records[r].bonesRecorded[0] = 1;
    std::memcpy(g_svHistory.records[r].bones[0][0].pose, &pose, sizeof(pose));
  }
  auto boneX = [] {
    PositionHistoryBone out[SV_HISTORY_BONES];
    if (!SV_GetHistoryBoneMatrices(0, out)) return -1.0f;
    DObjAnimMat pose;
    std::memcpy(&pose, out[0].pose, sizeof(pose));
    return pose.trans[0];
  };
  LagCompState outer, inner;
  G_LagCompRewind(1600, 0, &outer);
  EXPECT_FLOAT_EQ(boneX(), 16.0f);
  // A damage callback of the outer shot fires again, 200 ms later.
  G_LagCompRewind(1800, 0, &inner);
  EXPECT_EQ(G_LagCompDepth(), 2);
  EXPECT_FLOAT_EQ(X(0), 200.0f);
  G_LagCompRestore(&inner);
  EXPECT_EQ(G_LagCompDepth(), 1);
  EXPECT_FLOAT_EQ(X(0), 100.0f);
  EXPECT_FLOAT_EQ(boneX(), 16.0f);
  G_LagCompRestore(&outer);
  EXPECT_EQ(G_LagCompDepth(), 0);
  EXPECT_FLOAT_EQ(X(0), 500.0f);
  EXPECT_FLOAT_EQ(boneX(), -1.0f);
}

}  // namespace
