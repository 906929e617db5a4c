// Fog as the clients get it: the text in the fog configstring, and the fog variables, read
// back after each form of the fog builtins, including the refusals that leave some written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "game/script/gsc_builtin_level_fixture.h"
#include "game/script/gsc_fog.h"
#include "server/sv_configstring.h"

using namespace gsc_test;

namespace {

// Numbers of the builtins under test. The two PLAYER_ ones are methods and need an entity to be
// called on.
constexpr uint32_t SET_EXP_FOG = 0x182, SET_EXP_FOG_EXT = 0x183, SET_EXP_FOG_DVARS = 0x184,
                   SET_ATMOS_FOG = 0x186, SET_ATMOS_FOG_DVARS = 0x187, CLEAR_FOG = 0x237,
                   PLAYER_SET_EXP_FOG = 0x8223, PLAYER_SET_ATMOS_FOG = 0x8224;

class FogTest : public BuiltinLevelTest {
 protected:
  void SetUp() override {
    BuiltinLevelTest::SetUp();
    Start();
    player = Connected(0);
    // A marker text: if a test still finds it after a call, the builtin sent nothing to the
    // clients.
    G_SetFogConfigstring("untouched");
  }
  static std::string FogText() {
    char text[1024];
    SV_GetConfigstring(G_CS_FOG, text, sizeof(text));
    return text;
  }
  static std::vector<Arg> Floats(std::initializer_list<float> values) {
    std::vector<Arg> out;
    for (float v : values) out.push_back(F(v));
    return out;
  }
  GameEntity* player = nullptr;
};

TEST_F(FogTest, ExponentialFogTexts) {
  const struct {
    const char* what;
    uint32_t id;
    std::vector<Arg> args;
    // The halfway distance is sent as a density, ln 2 divided by it: 500 gives 0.693147 / 500 =
    // 0.00138629. Times become milliseconds, so a transition of 2 reads 2000. Without height fog
    // the text ends in 0 and ln 2 / 100000, and without sky values it has 0 0 90 in their place.
    const char* text;
  } cases[] = {
      {"base layout", SET_EXP_FOG, Floats({100, 500, 0.5f, 0.25f, 1, 0.8f, 2}),
       "100 0.00138629 0.5 0.25 1 1 0.8 2000 0 0 0 90 0 6.93147e-06"},
      {"HDR", SET_EXP_FOG, Floats({0, 500, 1, 1, 1, 3, 1, 0}), "0 0.00138629 1 1 1 3 1 0 0 0 0 90 0 6.93147e-06"},
      {"sky, three trailing arguments ignored", SET_EXP_FOG,
       Floats({0, 500, 1, 1, 1, 1, 0, 0.5f, -10, 170, 7, 8, 9}), "0 0.00138629 1 1 1 1 1 0 0 0.5 -10 170 0 6.93147e-06"},
      {"sun", SET_EXP_FOG,
       {F(10), F(100), F(0.1f), F(0.2f), F(0.3f), F(1), F(0.5f), F(1), F(0.9f), F(0.8f), V(0, 2, 0), F(10), F(60),
        F(0.5f)},
       "10 0.00693147 0.1 0.2 0.3 1 1 500 1 1 0.9 0.8 1 0 2 0 10 60 0.5 0 0 90 0 6.93147e-06"},
      {"extended, height from the variables", SET_EXP_FOG_EXT,
       {F(0), F(1000), F(1), F(1), F(1), F(2), F(1), F(0), F(0), F(0), F(90), I(1), F(50), F(2000)},
       "0 0.000693147 1 1 1 2 1 0 0 0 0 90 50 0.000346574"},
      {"player method", PLAYER_SET_EXP_FOG, Floats({100, 500, 0.5f, 0.25f, 1, 0.8f, 2}),
       "100 0.00138629 0.5 0.25 1 1 0.8 2000 0 0 0 90 0 6.93147e-06"},
  };
  for (const auto& c : cases) {
    // Switched on before each case, because the forms without height values must switch it off.
    // The extended form takes it from its own argument, which is 1 here.
    Dvar_SetBoolByHash(G_DVAR_FOG_HEIGHT_ENABLED, "", true);
    const Result r = Call(c.id, c.id == PLAYER_SET_EXP_FOG ? player->s.number : 0, c.args);
    ASSERT_FALSE(r.raised) << c.what;
    EXPECT_EQ(FogText(), c.text) << c.what;
    EXPECT_FALSE(Dvar_GetBoolByHash(G_DVAR_ATMOS_FOG_ENABLED)) << c.what;
    EXPECT_EQ(Dvar_GetBoolByHash(G_DVAR_FOG_HEIGHT_ENABLED), c.id == SET_EXP_FOG_EXT) << c.what;
  }
  // These are the values of the last case, so they also show that the player method writes the
  // same variables as the function.
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_START_DIST), 100.0f);
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_HALFWAY_DIST), 500.0f);
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_MAX_OPACITY), 0.8f);
  // The largest float: none of these fogs limits the sight distance.
  EXPECT_EQ(G_GetFogSightLimit(), 3.4028235e38f);
}

TEST_F(FogTest, RefusalsAndWhatTheyLeaveWritten) {
  const auto base = [](float start, float red) { return Floats({start, 500, red, 0, 0, 1, 0}); };
  // Counts outside every layout, and a bad start or halfway: nothing written.
  for (const auto& args : {Floats({1, 2, 3, 4, 5, 6, 7, 8, 9}), Floats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
                           Floats({-1, 500, 0, 0, 0, 1, 0}), Floats({5, 0, 0, 0, 0, 1, 0})}) {
    // A value that none of the refused calls passes as halfway distance, so any write would show.
    Dvar_SetFloatByHash(G_DVAR_FOG_HALFWAY_DIST, "", 0.5f);
    EXPECT_TRUE(CallFunction(SET_EXP_FOG, args).raised) << args.size();
    EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_HALFWAY_DIST), 0.5f) << "unchanged";
  }
  // Seven values are a full layout for the plain form but not for the extended one.
  EXPECT_TRUE(CallFunction(SET_EXP_FOG_EXT, Floats({0, 500, 1, 1, 1, 1, 0})).raised) << "extended needs 14 or 22";

  // A colour out of range: the variables are written, then the text is refused.
  EXPECT_TRUE(CallFunction(SET_EXP_FOG, base(33, 1.5f)).raised);
  EXPECT_EQ(FogText(), "untouched");
  // The start distance shows that the write came before the colour check: 33 is stored although
  // the call raised.
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_START_DIST), 33.0f);
  float color[4];
  Dvar_GetColorByHash(G_DVAR_FOG_COLOR, color);
  EXPECT_FLOAT_EQ(color[0], 1.0f) << "clamped";

  // A sky value out of range: the base variables are written, nothing sent.
  EXPECT_TRUE(CallFunction(SET_EXP_FOG, Floats({44, 500, 1, 1, 1, 1, 0, 2, 0, 90})).raised);
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_START_DIST), 44.0f);
  EXPECT_EQ(FogText(), "untouched");

  // Equal sun fade angles.
  EXPECT_TRUE(CallFunction(SET_EXP_FOG, {F(0), F(100), F(1), F(1), F(1), F(1), F(0), F(1), F(1), F(1), V(1, 0, 0),
                                         F(60), F(60), F(1)})
                  .raised);
  EXPECT_EQ(FogText(), "untouched");

  // The variables-only form counts one more and sends nothing.
  EXPECT_FALSE(CallFunction(SET_EXP_FOG_DVARS, Floats({55, 500, 1, 1, 1, 1})).raised);
  // Six arguments count as seven here, which is the base layout.
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_START_DIST), 55.0f);
  EXPECT_EQ(FogText(), "untouched");
  EXPECT_TRUE(CallFunction(SET_EXP_FOG_DVARS, Floats({55, 500, 1, 1, 1, 1, 0, 0})).raised) << "9 counted";

  // A player method on an entity that is no player.
  GameEntity* prop = G_Spawn();
  EXPECT_TRUE(Call(PLAYER_SET_EXP_FOG, prop->s.number, base(66, 0)).raised);
  // Still 55 and not 66: the entity is checked before any variable is written.
  EXPECT_FLOAT_EQ(Dvar_GetFloatByHash(G_DVAR_FOG_START_DIST), 55.0f);
}

TEST_F(FogTest, AtmosphericFogReadsBackItsVariables) {
  // Builds the full set of 18 arguments. The falloff and height switches decide whether the values
  // after them are used or replaced by defaults.
  const auto args = [](float transition, int falloff, int height) {
    return std::vector<Arg>{F(transition), V(1, 0.5f, 0), V(0.5f, 0.5f, 0.5f), F(0.5f), F(0.25f), F(1), F(0),
                            F(5000), F(10), F(1), I(50000), I(falloff), F(10), F(80), V(0, 0, 2), I(height), F(5),
                            F(1000)};
  };
  ASSERT_FALSE(CallFunction(SET_ATMOS_FOG, args(0.9f, 0, 0)).raised);
  // The transition of 0.9 is cut to whole seconds and gives 0. With falloff off, -90 and 9000
  // stand in for the angles 10 and 80; with height off, the height is 0. The sun direction 0 0 2
  // is sent at length 1, unlike in the exponential form, which sends it as given.
  EXPECT_EQ(FogText(), "atmosfog 10 0.000138629 0 1 0.5 0 0.5 0.5 0.5 0.5 0.25 1 0 1 50000 -90 9000 0 0 1 0 6.93147e-06");
  EXPECT_TRUE(Dvar_GetBoolByHash(G_DVAR_ATMOS_FOG_ENABLED));
  ASSERT_FALSE(Call(PLAYER_SET_ATMOS_FOG, player->s.number, args(2.5f, 1, 1)).raised);
  // Both switches are on, so 10 and 80 appear, as do the height 5 and ln 2 / 1000 = 0.000693147.
  // The transition of 2.5 gives 2000.
  EXPECT_EQ(FogText(), "atmosfog 10 0.000138629 2000 1 0.5 0 0.5 0.5 0.5 0.5 0.25 1 0 1 50000 10 80 0 0 1 5 0.000693147");

  G_SetFogConfigstring("untouched");
  std::vector<Arg> off = args(0, 0, 0);
  // In the variables-only form the first argument is the enabled switch instead of a transition,
  // hence an integer. The fog is on from the calls above, so 0 has something to turn off.
  off[0] = I(0);
  ASSERT_FALSE(CallFunction(SET_ATMOS_FOG_DVARS, off).raised);
  EXPECT_FALSE(Dvar_GetBoolByHash(G_DVAR_ATMOS_FOG_ENABLED)) << "the enabled argument";
  EXPECT_EQ(FogText(), "untouched");
  // Drops the last height value, which leaves one argument too few.
  off.pop_back();
  EXPECT_TRUE(CallFunction(SET_ATMOS_FOG, off).raised) << "17 arguments";
}

TEST_F(FogTest, ClearFogSendsOnlyTheTransition) {
  const struct {
    float seconds;
    // Milliseconds without a fraction: 0.0004 seconds is 0.4 and becomes "0". A negative time is
    // passed on and not clamped.
    const char* text;
  } cases[] = {{1.5f, "1500"}, {0.0004f, "0"}, {-0.25f, "-250"}};
  for (const auto& c : cases) {
    ASSERT_FALSE(CallFunction(CLEAR_FOG, {F(c.seconds)}).raised) << c.text;
    EXPECT_EQ(FogText(), c.text);
  }
  EXPECT_TRUE(CallFunction(CLEAR_FOG, {F(1), F(2)}).raised);
  EXPECT_TRUE(CallFunction(CLEAR_FOG, {}).raised);
  // The text of the last accepted case: neither refused call sent anything.
  EXPECT_EQ(FogText(), "-250");
}

}  // namespace
