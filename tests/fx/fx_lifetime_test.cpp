/*
 * Checks when effects, their elements and their occlusion slots are given back. The tests start
 * effects through the play calls and the pending requests, then free elements or stop or kill
 * effects. They read the outcome from the reference and child counts in the status word, the free
 * element list and the ring of active effects. Losing the last reference does not take an effect
 * out of the ring: that waits for a free pass, so counts are checked before the pass and the ring
 * after it. The later fixtures cover occlusion slots, with stub renderer calls, and the two passes
 * that retire spot light elements.
 */
#include "fx/fx_lifetime.h"

#include <gtest/gtest.h>

#include <vector>

#include "fx/fx_commands.h"
#include "fx/fx_create.h"
#include "fx/fx_draw.h"
#include "fx/fx_effect_def.h"
#include "fx/fx_spawn.h"
#include "fx/fx_frame.h"
#include "fx/fx_test_defs.h"
#include "render/frontend/r_warnings.h"

namespace {

class FxLifetimeTest : public FxSystemTestBase {
 protected:
  FxEffect* Create(const EffectDef* def, int32_t time = 100, int levelId = -1) {
    if (levelId < 0) return PlayAndCreate(def, time);
    // The end index before the play call is the ring position the new effect will take. The modulo
    // wraps it into the ring, since the index itself may run past the limit.
    const int before = sys->endActive;
    FX_PlayLevelEffect(0, def, time, kOrigin, kAxis, levelId);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    return FX_EffectFromHandle(sys, sys->ring[before % FX_EFFECT_LIMIT]);
  }
  // An owner whose one-shot burst starts `count` children of one long-lived sprite each.
  FxEffect* CreateWithChildren(DefBuilder& childB, DefBuilder& b, uint32_t count, uint32_t loopingLife) {
    childB.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
    EffectElemDef& c = b.Add(1, FX_ELEM_TYPE_CHILD_EFFECT);
    c.spawnWords[0] = count;
    c.visual.effect = childB.Build();
    FxEffect* owner = Create(b.Build(loopingLife));
    // A second run over the pending requests, so that children requested while the owner was being
    // created exist when this returns.
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    return owner;
  }
  uint32_t Handle(const FxEffect* e) const { return FX_EffectToHandle(sys, e); }
  // The child count is the eleven bits from bit 15 of the status word: a status of 0x10001 gives 2
  // children, with the low bit left to the references.
  int Children(const FxEffect* e) const { return (e->status.load() >> 15) & 0x7FF; }
  // An effect whose references are gone still counts here until a free pass takes it out of the
  // ring.
  int Live() const { return sys->endActive - sys->firstActive; }
  // Counts by walking the free list. Its links are plain element indices, unlike the handles in
  // firstElem and elemNext, which must be divided by FX_ELEM_HANDLE_SCALE first.
  int FreeElems() const {
    int n = 0;
    for (uint32_t i = sys->freeElem; i != FX_HANDLE_NONE; i = sys->elems[i].nextFree) ++n;
    return n;
  }
  // Runs the pass only when it has been asked for, so a test that then sees the ring shrink also
  // proves that the release raised the flag.
  void FreePass() {
    if (sys->flags.load() & FX_SYSTEM_NEEDS_FREE_PASS) FX_FreeDeadEffects(sys);
  }
};

// One long-lived sprite per one-shot burst.
const EffectDef* OneSprite(DefBuilder& b, uint32_t loopingLife = 0) {
  b.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
  return b.Build(loopingLife);
}

// An effect without elements has nothing to hold it and is dead as soon as it is created. With a,
// dead, c, dead in positions 0 to 3, the pass packs the survivors towards the end, a before c, and
// moves the first index up past the two freed slots.
TEST_F(FxLifetimeTest, FreePassRecyclesDeadEffectsAndKeepsTheRingOrder) {
  DefBuilder empty, kept;
  const EffectDef* gone = empty.Build();
  const EffectDef* stays = OneSprite(kept);
  FxEffect* a = Create(stays);
  Create(gone);
  FxEffect* c = Create(stays);
  Create(gone);
  const uint32_t ha = Handle(a), hc = Handle(c);
  ASSERT_EQ(Live(), 4);
  FreePass();
  EXPECT_FALSE(sys->flags.load() & FX_SYSTEM_NEEDS_FREE_PASS);
  ASSERT_EQ(Live(), 2);
  EXPECT_EQ(sys->ring[sys->firstActive], ha);
  EXPECT_EQ(sys->ring[sys->firstActive + 1], hc);
  // The freed slots wait behind every other free slot and come back cleared.
  const uint32_t freed = sys->ring[sys->firstActive - 1];
  // Either of the two dead handles may be in this position, so the test only rules out the
  // survivors.
  EXPECT_NE(freed, ha);
  EXPECT_NE(freed, hc);
  EXPECT_EQ(FX_EffectFromHandle(sys, freed)->def, nullptr);
}

TEST_F(FxLifetimeTest, AStoppedLoopingEffectLivesUntilItsLastElement) {
  DefBuilder b;
  FxEffect* fx = Create(OneSprite(b, 5000));
  ASSERT_NE(fx, nullptr);
  ASSERT_EQ(Refs(fx), 2) << "the looping reference and the element";
  // Stopping gives up the looping reference alone, 2 down to 1; the running element is left to
  // finish.
  FX_StopEffect(sys, fx);
  EXPECT_FALSE(fx->status.load() & FX_STATUS_LOOPING);
  EXPECT_EQ(Refs(fx), 1);
  // This pass must leave the effect in the ring, because its element still holds it.
  FreePass();
  EXPECT_EQ(Live(), 1);
  const int freeBefore = FreeElems();
  FX_FreeElem(sys, fx->firstElem[0], fx, Handle(fx), 0);
  EXPECT_EQ(FreeElems(), freeBefore + 1);
  FreePass();
  EXPECT_EQ(Live(), 0);
}

// The burst takes 3 + 2 = 5 elements. The kill returns them and drops the looping reference at
// once, while the effect's slot stays in the ring until the free pass, so fx can still be read
// after the kill.
TEST_F(FxLifetimeTest, AKillFreesEveryElementAtOnce) {
  DefBuilder b;
  b.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 3;
  b.Add(1, FX_ELEM_TYPE_MODEL, 100000).spawnWords[0] = 2;
  const int freeBefore = FreeElems();
  FxEffect* fx = Create(b.Build(5000));
  ASSERT_EQ(FreeElems(), freeBefore - 5);
  FX_KillEffect(sys, fx, Handle(fx), false);
  EXPECT_EQ(FreeElems(), freeBefore);
  // Elements hang on several lists, so each head has to be empty, not just the first.
  for (uint32_t head : fx->firstElem) EXPECT_EQ(head, FX_HANDLE_NONE);
  EXPECT_EQ(Refs(fx), 0);
  FreePass();
  EXPECT_EQ(Live(), 0);
}

TEST_F(FxLifetimeTest, AChildKeepsItsOwnerUntilItFinishes) {
  DefBuilder childB, b;
  FxEffect* owner = CreateWithChildren(childB, b, 1, 0);
  ASSERT_EQ(Live(), 2);
  // The system is fresh, so the owner sits at ring position 0 and its child at 1.
  FxEffect* child = FX_EffectFromHandle(sys, sys->ring[1]);
  ASSERT_EQ(Children(owner), 1);
  ASSERT_EQ(Refs(owner), 1);
  FreePass();
  EXPECT_EQ(Live(), 2) << "the owner has no elements of its own but its child";
  // The child's last element takes the child's last reference with it, and that passes straight on
  // to the owner: both of the owner's counts reach 0 before any free pass runs.
  FX_FreeElem(sys, child->firstElem[0], child, Handle(child), 0);
  EXPECT_EQ(Children(owner), 0);
  EXPECT_EQ(Refs(owner), 0);
  FreePass();
  EXPECT_EQ(Live(), 0);
}

TEST_F(FxLifetimeTest, KillingAnOwnerWalksItsChildrenOnce) {
  DefBuilder childB, b;
  FxEffect* owner = CreateWithChildren(childB, b, 2, 5000);
  ASSERT_EQ(Children(owner), 2);
  // A child that something else still holds keeps its owner's child count after the kill,
  // which must not make the kill walk again forever.
  FxEffect* held = FX_EffectFromHandle(sys, sys->ring[1]);
  // The references are counted in the low bits of the status word, so adding one takes a
  // reference. The held child now has two: its element's and this one. The kill frees the element
  // and leaves 1.
  held->status.fetch_add(1);
  FX_KillEffect(sys, owner, Handle(owner), false);
  EXPECT_EQ(Children(owner), 1);
  EXPECT_EQ(Refs(held), 1);
  // Giving up the extra reference finishes the held child, which in turn lets go of the owner.
  FX_ReleaseEffect(sys, held);
  EXPECT_EQ(Children(owner), 0);
  EXPECT_EQ(Refs(owner), 0);
  FreePass();
  EXPECT_EQ(Live(), 0);
}

// With the visibility bit set the status word is not zero when the last reference goes, so a test
// of the whole word against zero would leave the effect in the ring for good.
TEST_F(FxLifetimeTest, TheVisibilityBitIsNotAReference) {
  DefBuilder b;
  FxEffect* fx = Create(OneSprite(b));
  fx->status.fetch_or(FX_STATUS_VISIBLE);
  // Cleared first, so that the check below can only pass if this very release raises the flag.
  sys->flags.fetch_and(~FX_SYSTEM_NEEDS_FREE_PASS);
  FX_FreeElem(sys, fx->firstElem[0], fx, Handle(fx), 0);
  EXPECT_TRUE(sys->flags.load() & FX_SYSTEM_NEEDS_FREE_PASS);
  FreePass();
  EXPECT_EQ(Live(), 0);
}

TEST_F(FxLifetimeTest, LevelCommandsStopOneAndKillAnother) {
  DefBuilder b;
  const EffectDef* def = OneSprite(b, 5000);
  FxEffect* stopped = Create(def, 100, 1);
  FxEffect* killed = Create(def, 100, 2);
  FxEffect* other = Create(def, 100, 3);
  FX_StopLevelEffect(0, 1);
  FX_KillLevelEffect(0, 2);
  // The stop and the kill take their effect through the command set that is current now. Each
  // effect starts with 2 references: the stop leaves 1, the kill 0, and the third id keeps both.
  FX_ApplyCommandSet(sys, sys->cmdCounts->setIndex);
  EXPECT_EQ(Refs(stopped), 1) << "stopped: only its element holds it";
  EXPECT_TRUE(stopped->flags & FX_EFFECT_STOPPING);
  EXPECT_EQ(Refs(killed), 0);
  EXPECT_EQ(Refs(other), 2);
  EXPECT_FALSE(other->flags & FX_EFFECT_STOPPING);
}

// The first case matches in everything and the next three each differ in one field: definition,
// owner or part. The last differs only in its tag and still matches, since the command passes 255.
TEST_F(FxLifetimeTest, PartCommandsMatchOwnerPartDefinitionAndTag) {
  DefBuilder b1, b2;
  const EffectDef* d1 = OneSprite(b1, 5000);
  const EffectDef* d2 = OneSprite(b2, 5000);
  struct Case {
    const EffectDef* def;
    int owner, part, tag;
    bool stopped;
  } cases[] = {{d1, 7, 2, 4, true}, {d2, 7, 2, 4, false}, {d1, 8, 2, 4, false}, {d1, 7, 3, 4, false},
               {d1, 7, 2, 5, true}};
  FxEffect* made[5];
  for (int i = 0; i < 5; ++i) {
    FX_PlayPartEffect(0, cases[i].def, 100, kOrigin, kAxis, cases[i].owner, cases[i].part, cases[i].tag);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    made[i] = FX_EffectFromHandle(sys, sys->ring[i]);
  }
  FX_StopPartEffects(0, 7, 2, d1, 255);  // any tag
  FX_ApplyCommandSet(sys, sys->cmdCounts->setIndex);
  // One reference left means that the looping one was given up; an effect the command passed over
  // still has 2.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Refs(made[i]) == 1, cases[i].stopped) << i;
}

TEST_F(FxLifetimeTest, KillAllEffectsEmptiesTheSystem) {
  DefBuilder b;
  const EffectDef* def = OneSprite(b, 5000);
  Create(def);
  Create(def);
  FX_PlayEffect(0, def, 100, kOrigin, kAxis);  // still pending
  const int freeBefore = FreeElems();
  FX_KillAllEffects(0);
  // The two live effects already hold an element each. Creating the pending one takes a third and
  // killing all gives back three, a net gain of 2.
  EXPECT_EQ(FreeElems(), freeBefore + 2) << "the pending one was created, then killed";
  EXPECT_EQ(FX_TakePendingRequests(sys), -1);
  FreePass();
  EXPECT_EQ(Live(), 0);
}

}  // namespace

namespace {

std::vector<uint16_t> s_freedSlots;
uint16_t s_nextSlot = 5;
// Hands out the same slot until a test changes s_nextSlot, so a repeated acquire shows up as a
// different number. The state is global because the renderer row holds plain function pointers.
uint16_t AllocSlot(uint32_t, const float*, int, float, int) { return s_nextSlot; }
void FreeSlot(uint16_t slot) { s_freedSlots.push_back(slot); }

class FxOcclusionTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    // Starts from the row in use, so that only the two occlusion calls are replaced.
    row = *FX_GetRendererRow();
    row.allocOcclusionQuery = AllocSlot;
    row.freeOcclusionQuery = FreeSlot;
    FX_OverrideRendererRow(&row);
    s_freedSlots.clear();
    s_nextSlot = 5;
  }
  void TearDown() override {
    // The override was given the address of a fixture member, so it is withdrawn while the fixture
    // still exists.
    FX_OverrideRendererRow(nullptr);
    FxSystemTestBase::TearDown();
  }
  FxRendererRow row{};
};

TEST_F(FxOcclusionTest, TheSlotIsTakenOnceAndGoesWithTheLastElementThatNeedsIt) {
  DefBuilder b;
  EffectElemDef& queried = b.Add(1, FX_ELEM_TYPE_SPRITE, 100000);
  queried.spawnWords[0] = 2;
  queried.flags = FX_ELEM_NEEDS_OCCLUSION_QUERY;
  b.Add(1, FX_ELEM_TYPE_SPRITE, 100000).spawnWords[0] = 1;
  FxEffect* fx = PlayAndCreate(b.Build());
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(fx->occlusionQuery, 5);
  s_nextSlot = 9;  // a second acquire would take this one
  EXPECT_EQ(FX_CountQueryElems(sys, fx), 2);
  const uint32_t h = FX_EffectToHandle(sys, fx);
  // Free the queried elements one by one: the slot stays while another still needs it.
  std::vector<uint32_t> queriedElems;
  // The handles are gathered before any is freed, because freeing unlinks elements from this list.
  // The low six bits of defIndex tell which element definition an element came from; 0 is the
  // queried one.
  for (uint32_t e = fx->firstElem[0]; e != FX_HANDLE_NONE; e = sys->elemNext[e / FX_ELEM_HANDLE_SCALE])
    if ((sys->elems[e / FX_ELEM_HANDLE_SCALE].defIndex & 63) == 0) queriedElems.push_back(e);
  ASSERT_EQ(queriedElems.size(), 2u);
  FX_FreeElem(sys, queriedElems[0], fx, h, 0);
  EXPECT_EQ(fx->occlusionQuery, 5);
  EXPECT_TRUE(s_freedSlots.empty());
  // The sprite of the second definition is still alive here but needs no query, so it does not
  // keep the slot.
  FX_FreeElem(sys, queriedElems[1], fx, h, 0);
  EXPECT_EQ(fx->occlusionQuery, FX_HANDLE16_NONE);
  EXPECT_EQ(s_freedSlots, std::vector<uint16_t>{5});
}

TEST_F(FxOcclusionTest, ADeadEffectReturnsItsSlotInTheFreePass) {
  DefBuilder b;
  EffectElemDef& queried = b.Add(1, FX_ELEM_TYPE_SPRITE, 100000);
  queried.spawnWords[0] = 1;
  queried.flags = FX_ELEM_NEEDS_OCCLUSION_QUERY;
  FxEffect* fx = PlayAndCreate(b.Build());
  ASSERT_NE(fx, nullptr);
  FX_KillEffect(sys, fx, FX_EffectToHandle(sys, fx), false);
  // Called directly, whatever the flag says. The list must then hold 5 exactly once: a second
  // entry would mean that both the kill and the pass returned the slot.
  FX_FreeDeadEffects(sys);
  EXPECT_EQ(s_freedSlots, std::vector<uint16_t>{5}) << "returned once, by the element or the free pass";
}

}  // namespace

namespace {

class FxSpotLightElemTest : public FxSystemTestBase {};

TEST_F(FxSpotLightElemTest, FinishedSpotLightElementsAreMarkedOnTheMainThreadAndFreedByPassTwo) {
  struct Case {
    const char* name;
    uint32_t life;
    bool finished;
  };
  const Case cases[] = {{"past its life", 100, true}, {"still alive", 100000, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh system. The pair keeps the framework's own SetUp and TearDown calls
    // balanced.
    TearDown();
    SetUp();
    DefBuilder b;
    b.Add(1, FX_ELEM_TYPE_SPOT_LIGHT, c.life).spawnWords[0] = 1;
    // The long looping life keeps a reference on the effect after its only element is freed.
    FxEffect* effect = PlayAndCreate(b.Build(100000));
    ASSERT_NE(effect, nullptr);
    ASSERT_EQ(sys->spotLightEffects[0], FX_EffectToHandle(sys, effect));
    ASSERT_NE(effect->firstSpotLightElem, FX_HANDLE_NONE);
    const uint32_t h = effect->firstSpotLightElem;
    sys->time = 1000;
    // At time 1000 a life of 100 is over and one of 100000 is not. This pass only sets a flag in
    // defIndex; the element stays linked until the next call frees it.
    FX_UpdateSpotLightElems(sys);
    EXPECT_EQ((sys->elems[h / FX_ELEM_HANDLE_SCALE].defIndex & FX_ELEM_FINISHED) != 0, c.finished);
    FX_UpdateSpotLightEffects(sys);
    EXPECT_EQ(effect->firstSpotLightElem == FX_HANDLE_NONE, c.finished) << "pass 2 frees what was marked";
  }
}

}  // namespace
