#include "fx/fx_order.h"

#include <gtest/gtest.h>

#include "fx/fx_effect_def.h"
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

}  // namespace
