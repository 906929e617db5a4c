// The downsample chain's and the view light's constants, from the view's values or, for the
// light, from the renderer's settings while their override is on.

#include "render/frontend/r_view_light_constants.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/config/dvar.h"
#include "render/frontend/frontend_dvar_fixture.h"

namespace {

// The row's name goes into each failure message, since the tables below run many cases through the
// same lines. The tolerance is absolute, which suits values of this size.
void ExpectVec4(const float* v, float a, float b, float c, float d, const char* name) {
  EXPECT_NEAR(v[0], a, 1e-5f) << name;
  EXPECT_NEAR(v[1], b, 1e-5f) << name;
  EXPECT_NEAR(v[2], c, 1e-5f) << name;
  EXPECT_NEAR(v[3], d, 1e-5f) << name;
}

TEST(DownsampleChainConstantsTest, TheFourConstantsFollowTheChainsLevels) {
  // The five inputs give four constants: a[0] x a[1]; a[2] x (levels - 1); (a[3] - a[2]) x (levels
  // - 1); and -log2(a[4]). The middle two are held at 0 or above after the multiplication, not
  // before it. The full chain gives 2 x 3 = 6, 0.5 x 7 = 3.5, 1 x 7 = 7 and 2. Twelve levels count
  // as 8, but 0 levels still multiply by -1, so -1 and -2 give 1 and 1.
  struct Case {
    const char* name;
    float a[5];
    int levels;
    float c[4];
  };
  const Case cases[] = {
      {"a full chain", {2, 3, 0.5f, 1.5f, 0.25f}, 8, {6, 3.5f, 7, 2}},
      {"one level spreads nothing", {2, 3, 0.5f, 1.5f, 0.5f}, 1, {6, 0, 0, 1}},
      {"the second value below the first", {1, 1, 2, 1, 1}, 4, {1, 6, 0, 0}},
      {"a negative spread", {1, 1, -1, 1, 0.125f}, 4, {1, 0, 6, 3}},
      {"more levels than the chain has", {1, 1, 1, 2, 1}, 12, {1, 7, 7, 0}},
      {"no chain", {1, 1, -1, -2, 1}, 0, {1, 1, 1, 0}},
  };
  for (const Case& c : cases) {
    float out[4];
    R_SetDownsampleChainConstants(c.a, c.levels, out);
    ExpectVec4(out, c.c[0], c.c[1], c.c[2], c.c[3], c.name);
  }
}

class ViewLightConstantsTest : public FrontEndDvarTest {
 protected:
  // With k at 0.5 the expected colours are easy to follow: diffuse scales by 2 x 0.5 = 1, specular
  // by 0.5 x 0.5 = 0.25.
  static GfxViewLightValues Scene() {
    GfxViewLightValues v{};
    v.pitch = 0;
    v.yaw = 90;
    v.diffuseIntensity = 2;
    v.specularIntensity = 0.5f;
    v.bias = 0.3f;
    v.power = 4.566371f;  // k = (p + 8) / 8 pi = 0.5
    v.colour[0] = 1;
    v.colour[1] = 0.5f;
    v.colour[2] = 0.25f;
    v.nearDistance = 100;
    v.farDistance = 700;
    v.leastIntensity = 0.25f;
    return v;
  }
  // Under the identity the first output row is the direction the angles give, unchanged.
  float identity_[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

TEST_F(ViewLightConstantsTest, TheScenesLightGivesItsDirectionColoursAndFalloff) {
  float out[4][4];
  const GfxViewLightValues scene = Scene();
  R_SetViewLightConstants(identity_, &scene, out);
  ExpectVec4(out[0], 1, 0, 0, 1, "yaw 90: along x");
  ExpectVec4(out[1], 1, 0.5f, 0.25f, 4.566371f, "diffuse: colour x A x k, then the power");
  // The row holds the near distance, the span 700 - 100, one minus the least intensity, and the
  // least intensity itself.
  ExpectVec4(out[2], 100, 600, 0.75f, 0.25f, "falloff");
  ExpectVec4(out[3], 0.25f, 0.125f, 0.0625f, 0.3f, "specular: colour x B x k, then the bias");
}

TEST_F(ViewLightConstantsTest, DirectionsGoThroughTheViewMatrixAndLimitsHold) {
  struct Case {
    const char* name;
    float pitch, yaw, power, nearDistance, farDistance;
    // The direction goes through the matrix as a point with w = 1, so the translation row counts:
    // (0, 0, 1) becomes (10, 20, 31).
    bool moved;  // a view matrix that moves points by (10, 20, 30)
    float dir[4];
    float power1, falloff;
  };
  // At pitch -45 both -sin(pitch) and cos(pitch) are the root of one half: a negative pitch gives
  // a positive y.
  const float s = std::sqrt(0.5f);
  const Case cases[] = {
      {"straight down", 90, 0, 1, 0, 10, false, {0, -1, 0, 1}, 1, 10},
      {"yaw 0, pitch -45", -45, 0, 1, 0, 10, false, {0, s, s, 1}, 1, 10},
      {"moved view", 0, 0, 1, 0, 10, true, {10, 20, 31, 1}, 1, 10},
      {"no power", 0, 0, -2, 0, 10, false, {0, 0, 1, 1}, 0.001f, 10},
      {"far before near", 0, 0, 1, 50, 10, false, {0, 0, 1, 1}, 1, 0},
  };
  for (const Case& c : cases) {
    GfxViewLightValues scene = Scene();
    scene.pitch = c.pitch;
    scene.yaw = c.yaw;
    scene.power = c.power;
    scene.nearDistance = c.nearDistance;
    scene.farDistance = c.farDistance;
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    if (c.moved) {
      m[3][0] = 10;
      m[3][1] = 20;
      m[3][2] = 30;
    }
    float out[4][4];
    R_SetViewLightConstants(m, &scene, out);
    ExpectVec4(out[0], c.dir[0], c.dir[1], c.dir[2], c.dir[3], c.name);
    EXPECT_NEAR(out[1][3], c.power1, 1e-6f) << c.name;
    // A far distance before the near one gives a span of 0, not 10 - 50 = -40.
    EXPECT_NEAR(out[2][1], c.falloff, 1e-6f) << c.name;
    // The divisor is 8 pi. Only the power written out is raised to 0.001; k takes it as given, so
    // a power of -2 gives 6 / 25.13, about 0.239, and a red diffuse of about 0.477.
    const float k = (c.power + 8.0f) / 25.132742f;
    EXPECT_NEAR(out[1][0], 2.0f * k, 1e-5f) << c.name << ": the power scales the colours as given";
  }
}

TEST_F(ViewLightConstantsTest, TheOverrideTakesTheRenderersSettingsInstead) {
  // The scene's values differ from the settings' in angles, colour, intensities, bias and power,
  // so a mix of the two sources would show.
  const GfxViewLightValues scene = Scene();
  float out[4][4];
  Dvar_SetBoolByHash(R_DVAR_HASH_VIEW_LIGHT_OVERRIDE, "", true);
  // The settings' defaults: pitch -44.5, yaw -39, colour (0.561, 0.702, 1), both intensities 1,
  // bias 0, power 1, distances 100 and 700, least intensity 0.25.
  R_SetViewLightConstants(identity_, &scene, out);
  const float pitch = -44.5f * 3.14159265f / 180.0f, yaw = -39.0f * 3.14159265f / 180.0f;
  ExpectVec4(out[0], std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch), 1,
             "the settings' direction");
  // Power 1 gives k = (1 + 8) / 8 pi; with both intensities at 1, diffuse and specular share the
  // same colour.
  const float k = 9.0f / 25.132742f;
  ExpectVec4(out[1], 0.561f * k, 0.702f * k, k, 1, "the settings' diffuse");
  ExpectVec4(out[2], 100, 600, 0.75f, 0.25f, "the settings' falloff");
  ExpectVec4(out[3], 0.561f * k, 0.702f * k, k, 0, "the settings' specular");
  // The setting is looked at on each call, so turning it off brings the scene's light back with
  // nothing kept from the call before.
  Dvar_SetBoolByHash(R_DVAR_HASH_VIEW_LIGHT_OVERRIDE, "", false);
  R_SetViewLightConstants(identity_, &scene, out);
  ExpectVec4(out[0], 1, 0, 0, 1, "the scene's again");
}

}  // namespace
