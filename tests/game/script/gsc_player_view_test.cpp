// A player's view projection and the commands and state the player-view rows leave behind,
// through the method table, with the commands read back from the player's reliable ring.
#include "game/script/gsc_player_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_player_entity.h"
#include "client/cl_gamer_profile.h"
#include "game/g_configstring.h"
#include "game/g_entity.h"
#include "game/g_trace.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "script/scr_stringlist.h"
#include "server/sv_configstring.h"

using namespace gsc_test;

namespace {

// Calls player-view methods and checks them by their result, by the commands the client received,
// or by the state left in the player, an entity or the local profile. The player under test sits
// in slot 2 and looks along +x, and points are placed relative to its computed eye position, so
// the expected screen coordinates can be worked out by hand. For commands, a mark is taken first
// and only the texts after it are compared. A second player in slot 0 serves the profile methods,
// which work for that slot alone.
constexpr uint32_t TO_SCREEN = 0x83fe, IN_CIRCLE = 0x8218, IN_RECT = 0x8219, SCREEN_TO_WORLD = 0x84ee,
                   TIMED_EFFECT = 0x821c, OPEN_LUI_MENU = 0x84ed, GET_PROFILE = 0x8212, SET_PROFILE = 0x8213,
                   SET_HUD_SLOT = 0x821f, GET_HUD_SLOT = 0x8220, SET_EMP = 0x8221, SET_NAME_INDEX = 0x80b4,
                   CLEAR_NAME_INDEX = 0x80b5;

class PlayerViewTest : public BuiltinLevelTest {
 protected:
  // View and delta angles are all zeroed so that straight ahead is +x. The eye is taken from the
  // player state and is the base of every projected point in the tests.
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    first = Connected(0);
    player = Connected(2);
    player->s.eType = ET_PLAYER;
    player->client->ps.viewAngles[0] = player->client->ps.viewAngles[1] = player->client->ps.viewAngles[2] = 0.0f;
    player->client->ps.deltaAngles[0] = player->client->ps.deltaAngles[1] = player->client->ps.deltaAngles[2] = 0.0f;
    G_GetPlayerViewOrigin(&player->client->ps, eye);
  }
  uint32_t P() const { return player->s.number; }
  GameEntity* first = nullptr;
  GameEntity* player = nullptr;
  float eye[3] = {};
};

TEST_F(PlayerViewTest, ProjectionAheadBehindAndOffCentre) {
  // Looking along +x: straight ahead is the centre, behind is not on screen.
  const std::vector<float> ahead = Call(TO_SCREEN, P(), {V(eye[0] + 100, eye[1], eye[2]), F(90)}).Vector();
  // Stops the test here if nothing came back, since the next lines index into the vector.
  ASSERT_EQ(ahead.size(), 3u);
  EXPECT_EQ(ahead[0], 0.0f);
  EXPECT_EQ(ahead[1], 0.0f);
  const Result behind = Call(TO_SCREEN, P(), {V(eye[0] - 100, eye[1], eye[2]), F(90)});
  // A point behind the viewer is no error, but no value is pushed either, so a caller has to allow
  // for a missing result.
  EXPECT_FALSE(behind.raised);
  EXPECT_FALSE(behind.pushed);
  // Half as far right as ahead at fov 90 (tan 45 = 1): x = 0.5 x 320.
  const std::vector<float> right = Call(TO_SCREEN, P(), {V(eye[0] + 100, eye[1] - 50, eye[2]), F(90)}).Vector();
  ASSERT_EQ(right.size(), 3u);
  // Facing +x, the right-hand side is -y, so the offset of -50 lands on the positive side of the
  // screen. The ratio is 50 / 100 = 0.5, and 320 is half the width of the virtual screen.
  EXPECT_NEAR(right[0], 160.0f, 1e-3);
  EXPECT_NEAR(right[1], 0.0f, 1e-3);
}

TEST_F(PlayerViewTest, ReticleTestsAreStrict) {
  const Arg ahead = V(eye[0] + 100, eye[1], eye[2]);
  // The point projects exactly onto the centre, at distance 0. Radius 0 fails because 0 is not
  // less than 0, and radius 1 passes.
  EXPECT_EQ(Call(IN_CIRCLE, P(), {ahead, F(65), F(0)}).Int(), 0);
  EXPECT_EQ(Call(IN_CIRCLE, P(), {ahead, F(65), F(1)}).Int(), 1);
  // Even a radius of 1000 does not take in a point behind the player.
  EXPECT_EQ(Call(IN_CIRCLE, P(), {V(eye[0] - 100, eye[1], eye[2]), F(65), F(1000)}).Int(), 0);
  EXPECT_EQ(Call(IN_RECT, P(), {ahead, F(65), F(2), F(2)}).Int(), 1);
  // Both extents have to hold: a width of 0 fails although the height would pass.
  EXPECT_EQ(Call(IN_RECT, P(), {ahead, F(65), F(0), F(2)}).Int(), 0);
}

TEST_F(PlayerViewTest, ScreenPointToWorldAlongTheRay) {
  // The centre at distance 50, normalised: 50 units ahead of the eye.
  const std::vector<float> centre = Call(SCREEN_TO_WORLD, P(), {V(0, 0, 0), F(90), F(50)}).Vector();
  ASSERT_EQ(centre.size(), 3u);
  EXPECT_NEAR(centre[0], eye[0] + 50.0f, 1e-3);
  EXPECT_NEAR(centre[1], eye[1], 1e-3);
  // Without normalising the direction is used as computed: distance x distance ahead.
  const std::vector<float> raw = Call(SCREEN_TO_WORLD, P(), {V(0, 0, 0), F(90), F(2), I(0)}).Vector();
  ASSERT_EQ(raw.size(), 3u);
  // With the final argument 0 the offset is 2 x 2 = 4, where the normalised form would give 2.
  EXPECT_NEAR(raw[0], eye[0] + 4.0f, 1e-3);
}

TEST_F(PlayerViewTest, TimedEffectDurationIsTruncated) {
  // Seconds become whole milliseconds by cutting, not rounding: 1.9999 gives 1999. A missing
  // duration is sent as 0.
  struct Case {
    std::vector<Arg> args;
    const char* text;
  } cases[] = {
      {{I(1), F(1.9999f)}, "P 1 1999"},
      {{I(1)}, "P 1 0"},
      {{I(0), F(2.5f)}, "P 0 2500"},
  };
  for (const Case& c : cases) {
    // A new mark for each case limits the comparison to this call's commands. Comparing whole
    // vectors also requires that exactly one was sent.
    const int mark = Mark(2);
    ASSERT_FALSE(Call(TIMED_EFFECT, P(), c.args).raised);
    EXPECT_EQ(ReceivedTexts(2, mark), std::vector<std::string>{c.text});
  }
}

TEST_F(PlayerViewTest, LuiMenuNeedsAKnownLocalizedString) {
  // The string is registered while the level is initialising. The command then carries its index
  // and not its text, so the menu call can only name strings that are already known.
  G_GetLevel()->initializing = 1;
  const int index = G_LocalizedStringIndex("MENU_CLASS");
  G_GetLevel()->initializing = 0;
  int mark = Mark(2);
  ASSERT_FALSE(Call(OPEN_LUI_MENU, P(), {IS("MENU_CLASS")}).raised);
  EXPECT_EQ(ReceivedTexts(2, mark), std::vector<std::string>{"0 b " + std::to_string(index)});
  // Marked again so that the empty list at the end proves neither refused call sent anything.
  mark = Mark(2);
  EXPECT_TRUE(Call(OPEN_LUI_MENU, P(), {IS("MENU_UNKNOWN")}).raised);
  EXPECT_TRUE(Call(OPEN_LUI_MENU, P()).raised);
  EXPECT_TRUE(ReceivedTexts(2, mark).empty());
}

TEST_F(PlayerViewTest, LocalProfileOnlyForTheFirstSlot) {
  // For a player in another slot the read neither raises nor pushes a value, and the write is
  // accepted without an error.
  const Result other = Call(GET_PROFILE, P(), {S("invertedPitch")});
  EXPECT_FALSE(other.raised);
  EXPECT_FALSE(other.pushed);
  EXPECT_FALSE(Call(SET_PROFILE, P(), {S("invertedPitch"), I(1)}).raised);
  // The first slot reads and writes the local gamer profile by its variable names.
  GamerProfile_ResetToDefaults(GamerProfile_Get(0));
  EXPECT_FALSE(Call(SET_PROFILE, first->s.number, {S("invertedPitch"), I(1)}).raised);
  // The name is written as invertedPitch and read as InvertedPitch, so case does not matter in the
  // lookup.
  EXPECT_EQ(Call(GET_PROFILE, first->s.number, {S("InvertedPitch")}).Int(), 1);
  EXPECT_FALSE(Call(SET_PROFILE, first->s.number, {S("iconUnlocked"), I(5), S("1")}).raised);
  EXPECT_EQ(Call(GET_PROFILE, first->s.number, {S("iconUnlocked"), I(5)}).Text(), "1");
  // Bit 4 still reads 0 after bit 5 was set, so the write touched its own bit only.
  EXPECT_EQ(Call(GET_PROFILE, first->s.number, {S("iconUnlocked"), I(4)}).Text(), "0");
  EXPECT_TRUE(Call(GET_PROFILE, first->s.number, {S("iconUnlocked")}).raised) << "a bit array needs its index";
  // Index -1 means the array as a whole, not one of its bits.
  EXPECT_TRUE(Call(GET_PROFILE, first->s.number, {S("iconUnlocked"), I(-1)}).raised) << "the bytes are no text";
  EXPECT_TRUE(Call(SET_PROFILE, first->s.number, {S("iconUnlocked"), I(-1), S("1")}).raised)
      << "a short text is not a whole array";
  EXPECT_EQ(Call(GET_PROFILE, first->s.number, {S("iconUnlocked"), I(5)}).Text(), "1") << "unchanged";
  EXPECT_TRUE(Call(GET_PROFILE, first->s.number, {S("noSuchSetting")}).raised);
  EXPECT_TRUE(Call(SET_PROFILE, first->s.number, {S("noSuchSetting"), I(1)}).raised);
  // The local profile is not part of the level, so the changed settings are reset here to keep
  // them from later tests.
  GamerProfile_ResetToDefaults(GamerProfile_Get(0));
}

TEST_F(PlayerViewTest, HudSlotIcons) {
  EXPECT_TRUE(Call(SET_HUD_SLOT, P(), {S("actionslot9"), S("none")}).raised);
  // A new icon name can only be added while the level is initialising. Once the flag is down, the
  // unknown icon for slot 4 is refused, while "none" still works because it needs no new name.
  G_GetLevel()->initializing = 1;
  ASSERT_FALSE(Call(SET_HUD_SLOT, P(), {S("actionslot3"), S("hud_icon_uav")}).raised);
  G_GetLevel()->initializing = 0;
  EXPECT_EQ(Call(GET_HUD_SLOT, P(), {S("actionslot3")}).Text(), "hud_icon_uav");
  EXPECT_TRUE(Call(SET_HUD_SLOT, P(), {S("actionslot4"), S("hud_icon_new")}).raised);
  ASSERT_FALSE(Call(SET_HUD_SLOT, P(), {S("actionslot3"), S("none")}).raised);
  EXPECT_EQ(Call(GET_HUD_SLOT, P(), {S("actionslot3")}).Text(), "none");
}

TEST_F(PlayerViewTest, EmpStatusBits) {
  // The first argument controls bit 0x400 and the second bit 0x800. A call with 0 alone clears
  // both, so a missing second argument counts as 0, and the last call sets 0x400 only.
  uint32_t& w = player->client->ps.statusFlags;
  ASSERT_FALSE(Call(SET_EMP, P(), {I(1), I(1)}).raised);
  EXPECT_EQ(w & 0xC00u, 0xC00u);
  ASSERT_FALSE(Call(SET_EMP, P(), {I(0)}).raised);
  EXPECT_EQ(w & 0xC00u, 0u);
  ASSERT_FALSE(Call(SET_EMP, P(), {I(1)}).raised);
  EXPECT_EQ(w & 0xC00u, 0x400u);
}

// The name index is the laser's slot the clients read from the byte after the client number:
// a player's goes through its own state, copied to its entity every frame; a plain entity's
// is in its entity state.
TEST_F(PlayerViewTest, TheStateNameIndexReachesTheByteTheClientsRead) {
  GameEntity* box = G_Spawn();
  ASSERT_NE(box, nullptr);
  // Slots are given out in the order of the names, so the red laser gets 1 and the green one 2.
  // The two calls must stay in this order for the checks below.
  G_GetLevel()->initializing = 1;
  ASSERT_FALSE(Call(SET_NAME_INDEX, P(), {S("q7_red_laser")}).raised);
  ASSERT_FALSE(Call(SET_NAME_INDEX, box->s.number, {S("q7_green_laser")}).raised);
  G_GetLevel()->initializing = 0;
  const PlayerState& ps = player->client->ps;
  EXPECT_EQ(ps.eFlags & 0x10000, 0x10000);
  // The entity state starts zeroed, so the flag and the index found in it can only come from the
  // conversion.
  EntityState es{};
  BG_PlayerStateToEntityState(&player->client->ps, &es, false);
  EXPECT_EQ(es.eFlags & 0x10000, 0x10000);
  EXPECT_EQ(es.esMember8, 1);
  // Adding the index to the base of the name strings leads back to the name, which is the lookup a
  // reader of the entity state needs.
  EXPECT_EQ(SL_ConvertToString(SV_GetConfigstringConst(G_CS_ENTITY_STATE_NAMES + es.esMember8)),
            std::string("q7_red_laser"));
  // The plain entity has no player state to copy from, so its flag and index are checked in place
  // without a conversion.
  EXPECT_EQ(box->s.eFlags & 0x10000, 0x10000);
  EXPECT_EQ(box->s.esMember8, 2);
  // Without a name: the flag with slot 0, the default laser; cleared: neither.
  ASSERT_FALSE(Call(SET_NAME_INDEX, P(), {}).raised);
  // The earlier index 1 must be overwritten with 0, or the player would keep the red laser.
  EXPECT_EQ(ps.psMember011, 0);
  EXPECT_EQ(ps.eFlags & 0x10000, 0x10000);
  ASSERT_FALSE(Call(CLEAR_NAME_INDEX, box->s.number, {}).raised);
  EXPECT_EQ(box->s.eFlags & 0x10000, 0);
  EXPECT_EQ(box->s.esMember8, 0);
  EXPECT_TRUE(Call(SET_NAME_INDEX, P(), {S("q7_late_laser")}).raised) << "names are added only while the level starts";
}

}  // namespace
