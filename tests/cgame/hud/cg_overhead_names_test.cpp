// Overhead names: the size by distance, the reach and cone by zoom, the texts of nameless
// clients and scripted models, and the marks of players that are not candidates.

#include "cgame/hud/cg_overhead_names.h"

#include <gtest/gtest.h>

#include "cgame/cg_test_process.h"

namespace {

TEST(OverheadNameTest, NamesShrinkFromNearToFarDistance) {
  struct Case {
    float distance, scale;
  };
  const Case cases[] = {{0.0f, 1.0f}, {64.0f, 1.0f}, {288.0f, 0.85f}, {512.0f, 0.7f}, {4000.0f, 0.7f}};
  for (const Case& c : cases) EXPECT_NEAR(CG_OverheadNameScale(c.distance), c.scale, 1e-5f) << c.distance;
}

TEST(OverheadNameTest, ZoomingInReachesFartherInANarrowerCone) {
  struct Case {
    float fov, reach, cosine;
  };
  const Case cases[] = {
      {65.0f, 800.0f, 0.95f}, {90.0f, 800.0f, 0.95f},  // wider than the setting's default: unzoomed
      {10.0f, 2000.0f, 0.75f}, {5.0f, 2000.0f, 0.75f}, {37.5f, 1400.0f, 0.85f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fov);
    float reach, cosine;
    CG_OverheadNameReach(c.fov, &reach, &cosine);
    EXPECT_NEAR(reach, c.reach, 1e-2f);
    EXPECT_NEAR(cosine, c.cosine, 1e-5f);
  }
}

TEST(OverheadNameTest, ANamelessClientIsAQuestionMarkAndAScriptedModelIsBracketed) {
  q7test::CgTestProcess();
  char name[40], clan[20];
  CG_OverheadNameText(0, 3, false, name, sizeof(name), clan, sizeof(clan));
  EXPECT_STREQ(name, "?");
  EXPECT_STREQ(clan, "");
  CG_OverheadNameText(0, 3, true, name, sizeof(name), clan, sizeof(clan));
  EXPECT_STREQ(name, "<?>");
}

TEST(OverheadNameTest, PlayersThatAreNotCandidatesAreMarkedHidden) {
  q7test::CgTestProcess();
  CgNameRecord* r = CG_GetNameRecord(0, 5);
  *r = CgNameRecord{};
  r->state = CG_NAME_SEEN | CG_NAME_TRACE_CLEAR | CG_NAME_TRACE_BLOCKED;
  r->second = CG_NAME_DRAWN_BEFORE;
  CG_CollectOverheadNameCandidates(0);  // no snapshot: nobody is a candidate
  EXPECT_EQ(r->state, CG_NAME_SEEN | CG_NAME_HIDDEN) << "verdict bits cleared, hidden pair set";
  EXPECT_EQ(r->second, CG_NAME_CANDIDATE_HIDDEN);
}

}  // namespace
