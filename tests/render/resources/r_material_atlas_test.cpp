// Flip-book atlases: the frame the material time shows at 15 frames a second, and the cell's
// texture coordinates.

#include <gtest/gtest.h>

#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

Material Atlas(uint8_t rows, uint8_t columns) {
  Material m{};
  m.info.bytes9[1] = rows;  // byte 10
  m.info.bytes9[2] = columns;  // byte 11
  return m;
}

TEST(MaterialAtlasTest, TheMaterialTimePicksTheCell) {
  const Material m = Atlas(4, 4);
  struct Case {
    uint32_t time;
    float s0, t0;  // the cell's offsets
  };
  // The period of 16 frames at 15 per second is 1066 ms; frame 5 is column 1 of row 1.
  const Case cases[] = {{0, 0, 0}, {70, 0.25f, 0}, {334, 0.25f, 0.25f}, {1066, 0, 0}, {1066 + 70, 0.25f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time);
    R_SetMaterialTime(c.time);
    float s0, s1, t0, t1;
    R_GetMaterialAtlasTexCoords(&m, &s0, &s1, &t0, &t1);
    EXPECT_FLOAT_EQ(s0, c.s0);
    EXPECT_FLOAT_EQ(s1, c.s0 + 0.25f);
    EXPECT_FLOAT_EQ(t0, c.t0);
    EXPECT_FLOAT_EQ(t1, c.t0 + 0.25f);
  }
  R_SetMaterialTime(0);
}

TEST(MaterialAtlasTest, MaterialsWithoutAnAtlasKeepTheirCoordinates) {
  R_SetMaterialTime(500);
  for (const Material& m : {Atlas(1, 1), Atlas(0, 4), Atlas(4, 0), Atlas(0, 0)}) {
    float s0 = 0.1f, s1 = 0.9f, t0 = 0.2f, t1 = 0.8f;
    R_ApplyMaterialAtlasAnimation(&m, &s0, &s1, &t0, &t1);
    EXPECT_FLOAT_EQ(s0, 0.1f);
    EXPECT_FLOAT_EQ(s1, 0.9f);
    EXPECT_FLOAT_EQ(t0, 0.2f);
    EXPECT_FLOAT_EQ(t1, 0.8f);
  }
  float s0 = 0, s1 = 1, t0 = 0, t1 = 1;
  R_ApplyMaterialAtlasAnimation(nullptr, &s0, &s1, &t0, &t1);
  EXPECT_FLOAT_EQ(s1, 1.0f);
  R_SetMaterialTime(0);
}

}  // namespace
