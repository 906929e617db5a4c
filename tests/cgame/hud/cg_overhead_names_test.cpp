// Overhead names: the size by distance, the reach and cone by zoom, the texts of nameless
// clients and scripted models, the marks of players that are not candidates, and the fades.

#include "cgame/hud/cg_overhead_names.h"

#include <gtest/gtest.h>

#include <vector>

#include "cgame/cg_active_frame.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_test_process.h"
#include "core/config/dvar.h"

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

TEST(OverheadNameTest, FriendsFadeOutOver1500MsAndEnemiesInAndOutOver250Ms) {
  q7test::CgTestProcess();
  CG_RegisterDvars();
  struct Step {
    int32_t at;  // ms after the first sighting
    bool seen;
    float alpha;
  };
  struct Case {
    const char* what;
    int team;  // the viewer's: 3 sees everyone as a friend, 0 everyone as an enemy
    const char* fadeOut;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a friend seen for one frame", 3, "1500", {{0, true, 1.0f}, {750, false, 0.5f}, {1500, false, 0.0f}}},
      {"an enemy fades in then out",
       0,
       "1500",
       {{0, true, 0.0f}, {125, true, 0.5f}, {250, true, 1.0f}, {375, false, 0.5f}, {500, false, 0.0f}}},
      {"a fade-out of 0 never shows a friend", 3, "0", {{0, true, 0.0f}, {100, true, 0.0f}}},
  };
  CgActiveFrameState* cg = CG_GetActiveFrameState(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFromString(const_cast<Dvar*>(g_cgDvars.overheadNameFadeOut), c.fadeOut);
    *CG_GetNameRecord(0, 7) = CgNameRecord{};
    const int32_t start = 90000;
    for (const Step& s : c.steps) {
      cg->time = start + s.at;
      EXPECT_NEAR(CG_OverheadNameFadeAlpha(0, 7, c.team, s.seen), s.alpha, 1e-4f) << s.at;
    }
  }
  Dvar_SetFromString(const_cast<Dvar*>(g_cgDvars.overheadNameFadeOut), "1500");
}

}  // namespace
