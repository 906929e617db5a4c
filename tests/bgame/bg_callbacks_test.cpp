/*
 * Checks that shared game code reaches the callbacks of the module it names, with the right
 * selector, and that view directions follow a linked entity. The fixture installs two rows of
 * Recorder functions, which note in static fields who was called, and the tests compare those
 * notes with the module they asked for. The overrides and the thread context outlast a single
 * call, so TearDown clears them. The test of the engine's own rows does without the fixture,
 * because it must see the rows that are not overridden.
 */
#include "bgame/bg_callbacks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Rows whose slots record which module's function ran.
struct Recorder {
  // The slots are plain function pointers and carry no object, so the notes have to be static and
  // the row number is a template argument.
  static int lastRow;
  static int lastSelector;
  static EntityState entities[2];

  template <int Row>
  static void Trace(TraceResult* result, const float*, const float*, const Bounds*, uint16_t skip,
                    uint32_t mask, uint32_t) {
    lastRow = Row;
    CM_ClearTrace(result);
    // The skipped entity and the mask are handed back in the result, which lets the test see that
    // both arguments arrived unchanged.
    result->hitId = skip;
    result->contents = mask;
  }
  template <int Row>
  static EntityState* State(int selector, int entityNum) {
    lastRow = Row;
    lastSelector = selector;
    entities[Row].number = static_cast<uint16_t>(entityNum);
    return &entities[Row];
  }
  template <int Row>
  static bool Velocity(int selector, int, float* out) {
    lastRow = Row;
    lastSelector = selector;
    // One more than the row, so that row 0 also writes a value other than zero.
    out[0] = static_cast<float>(Row + 1);
    return true;
  }
  static WeaponValue UsedWeapon(const PlayerState*) { return 0x1234; }
};
int Recorder::lastRow;
int Recorder::lastSelector;
EntityState Recorder::entities[2];

class BgCallbacks : public ::testing::Test {
 protected:
  GameModuleCallbacks rows[2] = {};
  void SetUp() override {
    rows[0].trace = Recorder::Trace<0>;
    rows[0].entityState = Recorder::State<0>;
    rows[0].entityVelocity = Recorder::Velocity<0>;
    rows[1].trace = Recorder::Trace<1>;
    rows[1].entityState = Recorder::State<1>;
    rows[1].entityVelocity = Recorder::Velocity<1>;
    // Row 0 gets no such function and its slot stays null, which the test of the missing slot
    // needs.
    rows[1].usedWeapon = Recorder::UsedWeapon;
    // The position in rows must equal the module number, because the tests compare lastRow with
    // the module and pick the recorded entity by it.
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, &rows[0]);
    BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, &rows[1]);
    // No row has the number -1, so a value left by an earlier test cannot pass for a call.
    Recorder::lastRow = -1;
  }
  void TearDown() override {
    // The rows are members of this fixture object and must be out of use before it is destroyed.
    BG_OverrideGameModuleCallbacks(GAME_MODULE_CGAME, nullptr);
    BG_OverrideGameModuleCallbacks(GAME_MODULE_GAME, nullptr);
    BG_SetThreadGameContext(nullptr);
  }
};

TEST_F(BgCallbacks, EachModuleReachesItsOwnRow) {
  const float start[3] = {0, 0, 0}, end[3] = {0, 0, 64};
  const Bounds box = {{0, 0, 35}, {15, 15, 35}};
  TraceResult result;
  for (uint8_t module : {GAME_MODULE_GAME, GAME_MODULE_CGAME}) {
    BG_TraceForModule(module, &result, start, end, &box, 7, 0x2814011, 0);
    EXPECT_EQ(Recorder::lastRow, module);
    EXPECT_EQ(result.hitId, 7);
    EXPECT_EQ(result.contents, 0x2814011u);

    EXPECT_EQ(BG_GetEntityState(module, 42), &Recorder::entities[module]);
    EXPECT_EQ(Recorder::entities[module].number, 42);
    float velocity[3];
    EXPECT_TRUE(BG_GetEntityVelocity(module, 42, velocity));
    EXPECT_EQ(velocity[0], module + 1.0f);
  }
}

TEST_F(BgCallbacks, SelectorIsTheLocalClientOrMinusOne) {
  // The context belongs to the client game with local client 2. Asking for the server game under
  // the same context must give -1 and not the 2 stored there.
  const GameModuleContext context = {GAME_MODULE_CGAME, 2, nullptr};
  BG_SetThreadGameContext(&context);
  EXPECT_EQ(BG_GetModuleSelector(GAME_MODULE_CGAME), 2);
  EXPECT_EQ(BG_GetModuleSelector(GAME_MODULE_GAME), -1);
  BG_GetEntityState(GAME_MODULE_CGAME, 3);
  EXPECT_EQ(Recorder::lastSelector, 2);
  BG_GetEntityState(GAME_MODULE_GAME, 3);
  EXPECT_EQ(Recorder::lastSelector, -1);
}

TEST_F(BgCallbacks, UsedWeaponOfAModuleWithoutTheSlotIsZero) {
  PlayerState* ps = static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState)));
  EXPECT_EQ(BG_GetUsedWeapon(GAME_MODULE_CGAME, ps), 0u);
  EXPECT_EQ(BG_GetUsedWeapon(GAME_MODULE_GAME, ps), 0x1234u);
  std::free(ps);
}

// The engine's own rows: the client game has no player-event, moved or ground-state service.
TEST(BgCallbackRows, ClientGameRowLacksTheServerOnlySlots) {
  const GameModuleCallbacks* cgame = BG_GetGameModuleCallbacks(GAME_MODULE_CGAME);
  const GameModuleCallbacks* game = BG_GetGameModuleCallbacks(GAME_MODULE_GAME);
  EXPECT_EQ(cgame->playerEvent, nullptr);
  EXPECT_EQ(cgame->moved, nullptr);
  EXPECT_EQ(cgame->groundState, nullptr);
  EXPECT_NE(game->playerEvent, nullptr);
  EXPECT_NE(game->moved, nullptr);
  EXPECT_NE(game->groundState, nullptr);
  EXPECT_NE(cgame->trace, game->trace);
  EXPECT_NE(cgame->glassSolid, game->glassSolid);
}

// An entity number of 2047 means not linked. When found is false the angles are still filled in,
// to show that they are ignored.
struct ViewCase {
  int linked;
  bool found;
  float entityAngles[3];
  float viewAngles[3];
  float forward[3], right[3], up[3];
};

static const ViewCase* s_viewCase;
// The context takes a bare function, so the current case reaches it through s_viewCase, which must
// be set before the view directions are asked for. It writes the angles even when it returns
// false; the caller has to go by the result.
static bool EntityAngles(int entityNum, float* out) {
  EXPECT_EQ(entityNum, s_viewCase->linked);
  std::memcpy(out, s_viewCase->entityAngles, sizeof(float) * 3);
  return s_viewCase->found;
}

// Two yaws of 90 degrees add up to 180, so forward is -1 0 0. With the entity rolled by 90 degrees
// instead, a view yaw of 90 looks along the entity's left axis, which the roll has turned upwards,
// so forward is 0 0 1.
TEST_F(BgCallbacks, ViewDirectionsFollowTheLinkedEntity) {
  // Axes worked out by hand: rows forward, left, up; the view axis times the entity axis.
  const ViewCase cases[] = {
      // Not linked: the plain view vectors.
      {2047, true, {0, 90, 0}, {0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      // Linked to an entity turned by 90 degrees of yaw.
      {300, true, {0, 90, 0}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {300, true, {0, 90, 0}, {0, 90, 0}, {-1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
      // A rolled entity: the order of the product shows.
      {300, true, {0, 0, 90}, {0, 90, 0}, {0, 0, 1}, {1, 0, 0}, {0, -1, 0}},
      // Linked, but the entity has no angles or cannot be found.
      {300, true, {0, 0, 0}, {0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
      {300, false, {0, 0, 90}, {0, 90, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}},
  };
  const GameModuleContext context = {GAME_MODULE_GAME, 0, EntityAngles};
  BG_SetThreadGameContext(&context);
  PlayerState* ps = static_cast<PlayerState*>(std::calloc(1, sizeof(PlayerState)));
  for (const ViewCase& c : cases) {
    s_viewCase = &c;
    ps->psMember028 = static_cast<int16_t>(c.linked);
    std::memcpy(ps->viewAngles, c.viewAngles, sizeof(ps->viewAngles));
    float f[3], r[3], u[3];
    BG_GetPlayerViewDirections(GAME_MODULE_GAME, ps, f, r, u);
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(f[i], c.forward[i], 1e-5f) << "case " << (&c - cases) << " axis " << i;
      EXPECT_NEAR(r[i], c.right[i], 1e-5f) << "case " << (&c - cases) << " axis " << i;
      EXPECT_NEAR(u[i], c.up[i], 1e-5f) << "case " << (&c - cases) << " axis " << i;
    }
    float only[3];
    // Outputs that are not wanted may be null, and the one that is left must not change for it.
    BG_GetPlayerViewDirections(GAME_MODULE_GAME, ps, nullptr, only, nullptr);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(only[i], c.right[i], 1e-5f);
  }
  std::free(ps);
}

}  // namespace
