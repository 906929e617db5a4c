#include "fx/fx_order.h"

#include <gtest/gtest.h>

#include <vector>

#include "fx/fx_effect_def.h"
#include "fx/fx_create.h"
#include "fx/fx_test_defs.h"

namespace {

class FxOrderTest : public FxSystemTestBase {
 protected:
  void SetUp() override {
    FxSystemTestBase::SetUp();
    def = looping.Build(5000);
  }
  // A looping effect (alive without elements) at x along the view's forward axis.
  FxEffect* At(float x) {
    const float origin[3] = {x, 0, 0};
    const int before = sys->endActive;
    FX_PlayEffect(0, def, 100, origin, kAxis);
    FX_ProcessPendingRequests(sys, 0, nullptr, 0);
    return FX_EffectFromHandle(sys, sys->ring[before]);
  }
  uint32_t H(const FxEffect* e) const { return FX_EffectToHandle(sys, e); }
  DefBuilder looping;
  const EffectDef* def = nullptr;
};

TEST_F(FxOrderTest, TheRingIsSortedFarthestFirst) {
  FxEffect* nearE = At(10);
  FxEffect* farE = At(30);
  FxEffect* midE = At(20);
  FX_SortEffects(sys);
  EXPECT_EQ(sys->ring[0], H(farE));
  EXPECT_EQ(sys->ring[1], H(midE));
  EXPECT_EQ(sys->ring[2], H(nearE));
}

TEST_F(FxOrderTest, TiesKeepRingOrderUnlessOneOwnerOrdersThem) {
  struct Case {
    bool sameOwner;
    uint8_t firstOrder, secondOrder;
    bool swapped;
  } cases[] = {
      {false, 9, 1, false},                                  // different owners
      {true, FX_DRAW_ORDER_UNKNOWN, FX_DRAW_ORDER_UNKNOWN, false},  // neither computed
      {true, 9, 1, true},                                    // smaller draw order first
      {true, 1, 9, false},
      {true, 3, 3, false},
  };
  for (const Case& c : cases) {
    SetUp();
    FxEffect* a = At(20);
    FxEffect* b = At(20.0005f);  // within the tie band
    if (c.sameOwner) b->owner = a->owner;
    a->drawOrder = c.firstOrder;
    b->drawOrder = c.secondOrder;
    FX_SortEffects(sys);
    EXPECT_EQ(sys->ring[0], c.swapped ? H(b) : H(a)) << int(c.firstOrder) << " " << int(c.secondOrder);
    TearDown();
  }
}

TEST_F(FxOrderTest, DrawOrderByteAveragesTheNonChildElements) {
  struct Case {
    std::vector<std::pair<uint8_t, int32_t>> elems;  // type, draw order
    uint8_t expected;
  } cases[] = {
      {{{FX_ELEM_TYPE_SPRITE, 10}, {FX_ELEM_TYPE_MODEL, 21}, {FX_ELEM_TYPE_CHILD_EFFECT, 200}}, 15},
      {{{FX_ELEM_TYPE_SPRITE, 0x1FF}, {FX_ELEM_TYPE_SPRITE, 255}}, 254},  // low bytes 255, clamped
      {{{FX_ELEM_TYPE_SPRITE, 0x103}}, 3},
      {{{FX_ELEM_TYPE_CHILD_EFFECT, 40}}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    DefBuilder b;
    for (const auto& [type, order] : c.elems) b.Add(1, type).drawOrder = order;
    EXPECT_EQ(FX_ComputeEffectDrawOrder(b.Build()), c.expected);
  }
}

// One-shot sprite definitions: draw order, spawn offset along x, visuals.
struct ElemSpec {
  int32_t drawOrder;
  float x;
  uint8_t visuals;
};

class FxElemOrderTest : public FxSystemTestBase {
 protected:
  const EffectDef* Build(std::initializer_list<ElemSpec> specs) {
    for (const ElemSpec& s : specs) {
      EffectElemDef& e = b.Add(1, FX_ELEM_TYPE_SPRITE, 100000);
      e.spawnWords[0] = 1;
      e.drawOrder = s.drawOrder;
      e.spawnOrigin[0][0] = s.x;
      e.visualCount = s.visuals;
    }
    return b.Build();
  }
  // The definition indices of list 0 from its head; checks the back links on the way.
  std::vector<int> Order(const FxEffect* fx) const {
    std::vector<int> out;
    uint32_t prev = FX_HANDLE_NONE;
    for (uint32_t h = fx->firstElem[0]; h != FX_HANDLE_NONE; h = sys->elemNext[h / FX_ELEM_HANDLE_SCALE]) {
      EXPECT_EQ(sys->elemPrev[h / FX_ELEM_HANDLE_SCALE], prev);
      prev = h;
      out.push_back(sys->elems[h / FX_ELEM_HANDLE_SCALE].defIndex & 63);
    }
    return out;
  }
  DefBuilder b;
};

TEST_F(FxElemOrderTest, NewElementsAreSortedByDrawOrderThenFarthestFirst) {
  sys->cullView.origin[0] = sys->cullView.origin[1] = sys->cullView.origin[2] = 0;
  // Spawned in definition order, pushed at the head unsorted, then merged.
  FxEffect* fx = PlayAndCreate(Build({{1, 500, 1}, {0, 10, 1}, {0, 100, 1}}));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(Order(fx), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(fx->sortCursor, fx->firstElem[0]) << "nothing is left unsorted";

  // A second burst from the effect's current placement joins the sorted list.
  FX_SpawnOneShotElems(sys, 0, fx, FX_EffectToHandle(sys, fx), true);
  EXPECT_EQ(Order(fx).size(), 6u);
  FX_SortNewElems(sys, fx);
  EXPECT_EQ(Order(fx), (std::vector<int>{2, 2, 1, 1, 0, 0}));
}

TEST_F(FxElemOrderTest, AnElementWithoutVisualsStopsTheInsertionWalk) {
  // Definition 1 has no visuals and is farther than 0 at the same draw order: without the rule 0
  // would go after it.
  FxEffect* fx = PlayAndCreate(Build({{0, 100, 1}, {0, 1000, 0}, {5, 50, 1}}));
  ASSERT_NE(fx, nullptr);
  EXPECT_EQ(Order(fx), (std::vector<int>{0, 1, 2}));
}

}  // namespace
