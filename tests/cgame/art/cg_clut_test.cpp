// The view's colour tables: which table each selection leaves in the base and override slots,
// and when a blend towards the active one starts.

#include "cgame/art/cg_clut.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "cg_art_fixture.h"
#include "cgame/cg_globals.h"
#include "cgame/view/cg_view.h"
#include "database/db_link.h"
#include "render/resources/r_color_grading.h"
#include "render/resources/r_material_types.h"

namespace {

// Calls the colour table selectors for client 0 and checks the state that CG_GetClutState returns.
// SetUp registers four tables by name, which the selectors then have to find among the assets. The
// clock stands still except where a test moves it with At, so blend times are exact sums of that
// clock and the duration passed in.
class CgClutTest : public q7test::CgArtTest {
 protected:
  void SetUp() override {
    CgArtTest::SetUp();
    cgameGlob[0].time = 100;
    a_ = Add("clut_a", 10);
    b_ = Add("clut_b", 20);
    Add("clut_plain", -1);
    map_ = Add("clut_mp_art", 30);
    CG_InitClutState(0);
  }
  // A table of that name: texels of one byte value, or the identity's (-1).
  const Clut* Add(const char* name, int value) {
    std::vector<uint8_t>& texels = texels_.emplace_back(R_CLUT_BYTES, static_cast<uint8_t>(value));
    // The cast turns -1 into 255 for the fill, so the identity's texels must overwrite it
    // afterwards.
    if (value < 0) memcpy(texels.data(), R_GetIdentityClut()->table, R_CLUT_BYTES);
    Clut* c = &cluts_.emplace_back();
    *c = Clut{{32, 32, 32}, {}, texels.data(), name};
    XAssetHeader slot = c;
    DB_AddXAsset(ASSET_TYPE_CLUT, &slot);
    return c;
  }
  static std::string Name(const void* clut) { return clut ? static_cast<const Clut*>(clut)->name : "none"; }
  static const CgColorTableState& S() { return *CG_GetClutState(0); }
  static void At(int32_t time) { cgameGlob[0].time = time; }
  std::deque<std::vector<uint8_t>> texels_;
  // A deque keeps earlier elements in place as it grows, so a_, b_ and map_ stay valid through
  // later Add calls.
  std::deque<Clut> cluts_;
  const Clut *a_ = nullptr, *b_ = nullptr, *map_ = nullptr;
};

TEST_F(CgClutTest, NamesResolveToTablesOrNone) {
  // mp_art finds the table registered as clut_mp_art, which the empty name below then selects.
  CG_LoadMapClut("mp_art");
  const struct {
    const char* name;
    const Clut* expected;
  } cases[] = {
      {"clut_a", a_}, {"", map_}, {"disabled", nullptr}, {"clut_missing", nullptr},
      {"clut_plain", nullptr},  // the identity's texels grade nothing
      {"clut_b", b_},
  };
  for (const auto& c : cases) {
    CG_SetVisionClut(0, c.name, 0);
    EXPECT_EQ(Name(S().images[0]), Name(c.expected)) << c.name;
  }
  CG_LoadMapClut("mp_nowhere");
  CG_SetVisionClut(0, "", 0);
  EXPECT_EQ(S().images[0], nullptr) << "a map without its table has no base grading";
}

TEST_F(CgClutTest, OnlyAChangeOfTheActiveTableStartsABlend) {
  CG_SetVisionClut(0, "clut_a", 500);
  EXPECT_EQ(S().startTime, 100);
  EXPECT_EQ(S().endTime, 600);
  At(200);
  // A restart here would move the end to 200 + 900 = 1100.
  CG_SetVisionClut(0, "clut_a", 900);
  EXPECT_EQ(S().endTime, 600) << "the active table again starts nothing";
  CG_SetClutOverride(0, "clut_b", 100);
  EXPECT_EQ(S().activeSlot, 1);
  EXPECT_EQ(S().endTime, 300);
  At(300);
  // A blend started here would end at 300 + 50 = 350.
  CG_SetVisionClut(0, "disabled", 50);
  EXPECT_EQ(S().images[0], nullptr) << "slot 0 changes under the override";
  EXPECT_EQ(S().activeSlot, 1);
  EXPECT_EQ(S().endTime, 300) << "nothing visible happens";
  // Slot 0 needs a table again, so that clearing the override has one to blend to.
  CG_SetVisionClut(0, "clut_a", 50);
  At(400);
  CG_ClearClutOverride(0, 250);
  EXPECT_EQ(S().activeSlot, 0);
  EXPECT_EQ(Name(S().images[0]), "clut_a");
  EXPECT_EQ(S().startTime, 400);
  EXPECT_EQ(S().endTime, 650) << "clearing the override blends to slot 0";
}

TEST_F(CgClutTest, TheMapsTableIsTakenAtOnce) {
  CG_LoadMapClut("mp_art");
  CG_SetVisionClut(0, "clut_a", 0);
  At(500);
  // Replaces clut_a with a blend of no length: it ends at 500, the moment of the call.
  CG_ResetMapClut(0);
  EXPECT_EQ(Name(S().images[0]), "clut_mp_art");
  EXPECT_EQ(S().endTime, 500);
  EXPECT_EQ(CG_GetViewState(0)->colorTable, &S()) << "the view hands this state to the scene";
}

}  // namespace
