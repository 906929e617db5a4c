#include "fx/fx_zone.h"

#include <gtest/gtest.h>

#include "database/db_test_support.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_test_defs.h"

namespace {

class FxZoneTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    sys->time = 1000;
    loopB.Add(0, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
    looping = loopB.Build(5000);
    childB.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
    childDef = childB.Build();
  }
  FxEffect* Child(const FxEffect* owner) {
    const int before = sys->endActive;
    FX_PlayChildEffect(0, childDef, 900, FX_EffectToHandle(sys, owner), kOrigin, kAxis);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    return sys->endActive == before ? nullptr : FX_EffectFromHandle(sys, sys->ring[before % FX_EFFECT_LIMIT]);
  }
  bool HasLoopRef(const FxEffect* e) const { return (e->status.load() & FX_STATUS_LOOPING) != 0; }

  DefBuilder loopB, childB;
  const EffectDef* looping = nullptr;
  const EffectDef* childDef = nullptr;
};

// A zone change kills the top-level effects, keeps their records, and runs them again from their
// begin times once the zones are in: same references, same looping state, elements anew.
TEST_F(FxZoneTest, KilledEffectsRunAgainFromTheirBeginTimes) {
  FxEffect* fx = PlayAndCreate(looping, 800);
  ASSERT_NE(fx, nullptr);
  fx->lastUpdateTime = 990;
  const int refs = Refs(fx);
  ASSERT_TRUE(HasLoopRef(fx));
  ASSERT_EQ(ListLength(fx->firstElem[0]), 1);
  FxEffect* stopping = PlayAndCreate(looping, 800);
  FX_MarkStopping(sys, stopping);

  FX_KillAllForZoneChange();
  EXPECT_EQ(ListLength(fx->firstElem[0]), 0) << "its elements went at once";
  EXPECT_GT(Refs(fx), 0) << "the extra reference keeps the record from the free pass";
  EXPECT_FALSE(HasLoopRef(fx));
  ASSERT_EQ(sys->effectListCount, 1) << "a stopping effect is not restarted";

  FX_RestartAfterZoneChange();
  EXPECT_EQ(sys->effectListCount, 0);
  EXPECT_EQ(Refs(fx), refs);
  EXPECT_TRUE(HasLoopRef(fx)) << "the looping reference is held again";
  EXPECT_EQ(fx->lastUpdateTime, 800) << "it emits from its old begin time";
  EXPECT_EQ(ListLength(fx->firstElem[0]), 1) << "its looping element spawned again";
}

// A replaced definition used by children: their one top-level ancestor is killed and restarted
// once, and the children go with it.
TEST_F(FxZoneTest, AReplacedChildDefinitionRestartsItsAncestorOnce) {
  FxEffect* parent = PlayAndCreate(looping, 800);
  ASSERT_NE(parent, nullptr);
  FxEffect* a = Child(parent);
  FxEffect* b = Child(parent);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  FxEffect* bystander = PlayAndCreate(looping, 800);

  DefBuilder unusedB;
  EXPECT_FALSE(FX_KillEffectsOfDef(unusedB.Build()));
  EXPECT_EQ(sys->effectListCount, 0);

  EXPECT_TRUE(FX_KillEffectsOfDef(childDef));
  ASSERT_EQ(sys->effectListCount, 1);
  EXPECT_EQ(sys->effectList[0], parent);
  EXPECT_EQ(Refs(a), 0) << "killed with its ancestor";
  EXPECT_EQ(Refs(b), 0);
  EXPECT_EQ(ListLength(parent->firstElem[0]), 0);
  EXPECT_EQ(ListLength(bystander->firstElem[0]), 1) << "another effect of the ancestor's definition is untouched";

  FX_RestartAfterZoneChange();
  EXPECT_TRUE(HasLoopRef(parent));
  EXPECT_EQ(ListLength(parent->firstElem[0]), 1);
}

TEST_F(FxZoneTest, TheHooksWaitForTheEffectsToStart) {
  FxEffect* fx = PlayAndCreate(looping, 800);
  ASSERT_NE(fx, nullptr);
  sys->flags.fetch_and(~FX_SYSTEM_QUEUES_OPEN);
  FX_FlushForZoneChange();
  FX_KillAllForZoneChange();
  EXPECT_FALSE(FX_KillEffectsOfDef(looping));
  FX_RestartAfterZoneChange();
  EXPECT_EQ(sys->effectListCount, 0);
  EXPECT_EQ(ListLength(fx->firstElem[0]), 1) << "nothing was killed";
  sys->flags.fetch_or(FX_SYSTEM_QUEUES_OPEN);
}

// The map's effects-world asset: its own, one made from the type's default, or, with neither in
// the zones, nothing (a default would have to be made from nothing, which ends the game).
class FxMapEffectsTest : public DatabaseTest {};

TEST_F(FxMapEffectsTest, TheMapsAssetIsFoundOrMadeOnlyWhereTheZonesAllowIt) {
  constexpr const char* kMap = "maps/mp/mp_fxtest.d3dbsp";
  struct Case {
    const char* registered;  // the fx_map the zones hold, or none
    bool exists, isDefault;  // the map's asset afterwards
  };
  const Case cases[] = {
      {nullptr, false, false},
      {kMap, true, false},
      {"", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.registered ? c.registered : "(none)");
    ResetDatabase();
    BeginZone(1, "mp_fxtest", 0);
    if (c.registered) TestRegister(ASSET_TYPE_FX_MAP, c.registered);
    FX_RegisterMapEffects(kMap);
    EXPECT_EQ(DB_XAssetExists(ASSET_TYPE_FX_MAP, kMap), c.exists);
    if (c.exists) {
      EXPECT_EQ(DB_IsXAssetDefault(ASSET_TYPE_FX_MAP, kMap), c.isDefault);
    }
  }
  FX_RegisterMapEffects("");
  FX_RegisterMapEffects(nullptr);
}

}  // namespace
