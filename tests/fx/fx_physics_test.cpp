/*
 * Drives model elements with physics bodies through creation, contact and removal. Spawn plays a
 * fresh definition and leaves the effect and the element's handle in fx and elemHandle, which the
 * contact test then hands to FX_UpdateElem. A contact is first only written into the element's
 * record; the next update acts on it, and an impact shows up as one more pending request, not yet
 * as a running effect.
 */
#include "fx/fx_physics.h"

#include <gtest/gtest.h>

#include <deque>

#include "anim/xmodel_types.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_lifetime.h"
#include "fx/fx_move.h"
#include "fx/fx_test_defs.h"
#include "fx/fx_test_dvars.h"
#include "fx/fx_update.h"
#include "physics/phys_preset.h"
#include "physics/phys_world.h"

namespace {

// A model element tumbling in physics world 1, with an impact effect.
class FxPhysicsTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    FxTest_ResetDvars(true);
    // A static local is initialised once per process, so Phys_Startup runs once, while the two
    // calls below run again for each test.
    static const bool ready = (Phys_Startup(), true);
    (void)ready;
    Phys_Init();
    Phys_CreateClientWorlds();
    preset.name = "debris";
    preset.mass = 1;
    preset.friction = 0.5f;
    model.physPreset = &preset;
    impactB.Add(1, FX_ELEM_TYPE_SPRITE, 1000).spawnWords[0] = 1;
    impact = impactB.Build();
  }
  // The effects go down while the client worlds still exist, because live elements hold bodies
  // made in them.
  void TearDown() override {
    FX_ShutdownSystem(0);
    Phys_DestroyClientWorlds();
    FxSystemTestBase::TearDown();
    FxTest_ResetDvars(false);
  }
  FxElem* Spawn(uint32_t extraFlags) {
    DefBuilder& b = builders.emplace_back();
    EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_MODEL, 5000);
    e.spawnWords[0] = 1;
    e.flags = FX_ELEM_PHYSICS | extraFlags;
    e.visual.model = &model;
    e.effects[0] = impact;
    fx = PlayAndCreate(b.Build(), 100);
    if (!fx || fx->firstElem[1] == FX_HANDLE_NONE) return nullptr;
    elemHandle = fx->firstElem[1];
    return &sys->elems[elemHandle / FX_ELEM_HANDLE_SCALE];
  }
  int PendingCount() const {
    int n = 0;
    for (int32_t i = sys->pendingHead->load(); i >= 0; i = sys->requests[i].next) ++n;
    return n;
  }

  PhysPreset preset{};
  XModel model{};
  DefBuilder impactB;
  const EffectDef* impact = nullptr;
  // Appending to a deque leaves the earlier builders in place; a vector could move them and break
  // those pointers.
  std::deque<DefBuilder> builders;  // the effects point into their definitions
  FxEffect* fx = nullptr;
  uint32_t elemHandle = 0;
};

TEST_F(FxPhysicsTest, ABodyIsMadeForTheElementAndGoesWithIt) {
  FxElem* elem = Spawn(0);
  ASSERT_NE(elem, nullptr);
  EXPECT_NE(elem->physBody, 0u);
  ASSERT_NE(elem->physImpact, FX_HANDLE_NONE) << "it has an impact effect: a contact record";
  const uint32_t freeBefore = sys->freePhysImpact;
  FX_KillAllEffects(0);
  EXPECT_EQ(elem->physBody, 0u);
  EXPECT_NE(sys->freePhysImpact, freeBefore) << "the contact record went back to its pool";

  model.physPreset = nullptr;
  EXPECT_EQ(Spawn(0), nullptr) << "a model without a physics preset spawns nothing";
}

// One contact: the impact effect only above the threshold (by size), only in the frame it
// happened, and death on impact ends the element.
TEST_F(FxPhysicsTest, ContactsOfThisFrameSpawnImpactsAboveTheThreshold) {
  struct Case {
    const char* what;
    float strength;
    int32_t contactTime;
    uint32_t flags;
    int impacts;
    int alive;
  };
  // The threshold is 100. With time 1000 and a frame of 50 the frame starts at 950, so a contact
  // at 949 misses it by one. The last row shows that death ignores the threshold: 50 spawns no
  // impact, yet the element ends.
  const Case cases[] = {
      {"equal to the threshold", 100, 1000, 0, 0, 1},
      {"-150 against 100", -150, 1000, 0, 1, 1},
      {"older than the frame", 500, 949, 0, 0, 1},
      {"dies on impact", 50, 1000, FX_ELEM_DIE_ON_IMPACT, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FX_KillAllEffects(0);
    FxElem* elem = Spawn(c.flags);
    ASSERT_NE(elem, nullptr);
    sys->time = 1000;
    sys->frameTime = 50;
    FxPhysImpact& record = sys->physImpacts[elem->physImpact / FX_PHYS_IMPACT_HANDLE_SCALE];
    const float point[3] = {0, 0, 0}, up[3] = {0, 0, 1};
    FX_RecordPhysicsContact(&record, point, up, c.strength, 0);
    EXPECT_EQ(static_cast<int32_t>(record.lastContactTime), 1000) << "stamped with the effects time";
    // Replaces the stamp just checked, so that a row can place its contact before the frame.
    record.lastContactTime = static_cast<uint32_t>(c.contactTime);
    const int before = PendingCount();
    EXPECT_EQ(FX_UpdateElem(sys, fx, FX_EffectToHandle(sys, fx), elem, elemHandle, 950, 1000), c.alive);
    EXPECT_EQ(PendingCount() - before, c.impacts);
  }
}

}  // namespace
