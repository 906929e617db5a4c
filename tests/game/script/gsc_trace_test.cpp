// Script traces on the empty world with one solid box entity: the keyed description of a miss
// and of a hit, the reached points, and the ground query from inside something.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "collision/sv_world.h"
#include "game/g_entity.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_class.h"
#include "script/scr_variable.h"

using namespace gsc_test;

namespace {

class TraceBuiltinTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    // A solid crate of 32 units around (100, 0, 0).
    crate = G_Spawn();
    crate->box = {{0, 0, 0}, {16, 16, 16}};
    crate->contents = 1;
    G_SetEntityOrigin(crate, kCrate);
    SV_LinkEntity(crate);
  }
  // The keyed value of the description on top of the stack.
  static ScriptValue Key(const Result& r, const char* key) {
    const uint32_t array = r.value.u.pointerValue;
    for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
      const ScriptValue k = Scr_GetKeyValueOfName(Scr_GetChildName(array, c));
      if (k.type != VAR_STRING || std::string(SL_ConvertToString(k.u.stringValue)) != key) continue;
      ScriptValue v{};
      v.type = Scr_GetChildType(array, c);
      v.u = Scr_GetChildValue(array, c);
      return v;
    }
    ScriptValue none{};
    none.type = 0xFF;
    return none;
  }
  static constexpr float kCrate[3] = {100, 0, 0};
  GameEntity* crate = nullptr;
};

TEST_F(TraceBuiltinTest, AMissDescribesTheWholeLine) {
  const Result r = CallFunction(0x6b, {V(0, 0, 200), V(0, 30, 240), I(1)});
  ASSERT_FALSE(r.raised);
  ASSERT_EQ(r.value.type, VAR_POINTER);
  EXPECT_EQ(Key(r, "fraction").u.floatValue, 1.0f);
  const ScriptValue pos = Key(r, "position");
  ASSERT_EQ(pos.type, VAR_VECTOR);
  EXPECT_EQ(std::vector<float>(pos.u.vectorValue, pos.u.vectorValue + 3), (std::vector<float>{0, 30, 240}));
  const ScriptValue normal = Key(r, "normal");
  ASSERT_EQ(normal.type, VAR_VECTOR);
  EXPECT_FLOAT_EQ(normal.u.vectorValue[1], 0.6f);
  EXPECT_FLOAT_EQ(normal.u.vectorValue[2], 0.8f);
  EXPECT_EQ(SL_ConvertToString(Key(r, "surfacetype").u.stringValue), std::string("none"));
  EXPECT_EQ(Key(r, "entity").type, VAR_UNDEFINED);
  EXPECT_EQ(Key(r, "glass").type, VAR_UNDEFINED);
}

TEST_F(TraceBuiltinTest, AHitNamesTheEntityAndStopsAtIt) {
  const Result r = CallFunction(0x6b, {V(0, 0, 0), V(200, 0, 0), I(1)});
  ASSERT_EQ(r.value.type, VAR_POINTER);
  EXPECT_NEAR(Key(r, "fraction").u.floatValue, 84.0f / 200.0f, 0.01f);
  const ScriptValue ent = Key(r, "entity");
  ASSERT_EQ(ent.type, VAR_POINTER);
  EXPECT_EQ(Scr_GetEntityRefFromObject(ent.u.pointerValue) & 0xFFFF, crate->s.number);
  EXPECT_EQ(Key(r, "normal").u.vectorValue[0], -1.0f);
  // The crate ignored, the line passes; the position queries stop short of it.
  const Result ignored = CallFunction(0x6b, {V(0, 0, 0), V(200, 0, 0), I(1), E(crate)});
  EXPECT_EQ(Key(ignored, "fraction").u.floatValue, 1.0f);
  EXPECT_EQ(CallFunction(0x8f, {V(0, 0, 0), V(200, 0, 0)}).Vector().at(0) < 84.01f, true);
  EXPECT_EQ(CallFunction(0x8f, {V(0, 0, 0), V(200, 0, 0), E(crate)}).Vector(), (std::vector<float>{200, 0, 0}));
  const float playerBox = CallFunction(0x90, {V(0, 0, 0), V(200, 0, 0)}).Vector().at(0);
  EXPECT_LT(playerBox, 84.0f - 8.0f) << "the player box is 15 wide";
  EXPECT_GT(playerBox, 84.0f - 15.5f);
  EXPECT_EQ(CallFunction(0x8e, {V(0, 0, 0), V(200, 0, 0), I(1)}).Int(), 0);
  EXPECT_EQ(CallFunction(0x8e, {V(0, 0, 50), V(200, 0, 50), I(1)}).Int(), 1);
  EXPECT_EQ(CallFunction(0x8d, {V(0, 0, 0), V(200, 0, 0), I(1), E(crate)}).Int(), 1);
  EXPECT_EQ(CallFunction(0x22f, {V(100, 0, 10), E(crate)}).Int(), 1);
  EXPECT_EQ(CallFunction(0x22f, {V(100, 0, 20), E(crate)}).Int(), 0);
}

TEST_F(TraceBuiltinTest, GroundPositionFromInsideReturnsTheOrigin) {
  // Standing inside the crate: the box starts in it.
  EXPECT_EQ(CallFunction(0x91, {V(100, 0, -10), F(8), F(40), F(4)}).Vector(), (std::vector<float>{100, 0, -10}));
  // Above it: the box comes down onto its top.
  const std::vector<float> ground = CallFunction(0x91, {V(100, 0, 60), F(8)}).Vector();
  ASSERT_EQ(ground.size(), 3u);
  EXPECT_NEAR(ground[2], 16.0f, 0.2f);
  // Beside it nothing is hit down to the default 1000 units.
  EXPECT_NEAR(CallFunction(0x91, {V(0, 0, 0), F(8)}).Vector().at(2), -1000.0f, 0.01f);
}

TEST_F(TraceBuiltinTest, EntityBoxTakesItsOwnBoxUnlessGivenNumbers) {
  GameEntity* mover = G_Spawn();
  mover->box = {{0, 0, 0}, {30, 30, 30}};
  const uint32_t self = mover->s.number;
  const float big = Call(0x83e3, self, {V(0, 0, 0), V(200, 0, 0)}).Vector().at(0);
  EXPECT_NEAR(big, 54.0f, 1.0f) << "its own half-width of 30";
  EXPECT_NEAR(Call(0x83e3, self, {V(0, 0, 0), V(200, 0, 0), S("r"), S("h")}).Vector().at(0), big, 0.01f)
      << "a string keeps its own box";
  EXPECT_NEAR(Call(0x83e3, self, {V(0, 0, -10), V(200, 0, -10), F(4), F(8)}).Vector().at(0), 80.0f, 1.0f);
  const Result detail = Call(0x83e3, self, {V(0, 0, -10), V(200, 0, -10), F(4), F(8), I(1), I(1)});
  ASSERT_EQ(detail.value.type, VAR_POINTER);
  EXPECT_LT(Key(detail, "fraction").u.floatValue, 1.0f);
  EXPECT_EQ(Call(0x83e4, self, {V(0, 0, 50), V(200, 0, 50), F(4), F(8)}).Int(), 1);
  EXPECT_EQ(Call(0x83e4, self, {V(0, 0, -10), V(200, 0, -10), F(4), F(8)}).Int(), 0);
}

}  // namespace

namespace {

// A description's keys take no reference: more descriptions than a string's reference limit
// (65535) are made without running out.
TEST_F(TraceBuiltinTest, DescriptionsDoNotCountUpTheirKeys) {
  for (int i = 0; i < 70000; i++) {
    const Result r = CallFunction(0x6b, {V(0, 0, 200), V(0, 0, 300), I(0)});
    ASSERT_EQ(r.value.type, VAR_POINTER) << i;
    Scr_RemoveRefToObject(r.value.u.pointerValue);
  }
}

}  // namespace
