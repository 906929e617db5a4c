// Script HUD elements on the client: the timer and clock readings, the label's text marker, which
// elements of the player state are collected and in what order, the layout's rounding, the decode
// effect's typing sounds, the waypoint drawer's pointer and sizes, and hostile element arrays.

#include "cgame/hud/cg_hud_elem.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_waypoint.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "net/net_const_strings.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/post/r_hud_effects.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "support/test_fonts.h"

namespace {

// Builds an element that passes the index checks of CG_CollectHudElems, so that a test spoils only
// the field it is about. The bone index is set to none here, because a value past it gets the
// element left out.
HudElem Elem(uint32_t type, float sort = 0.0f) {
  HudElem e;
  HudElem_SetDefaults(&e);
  e.type = type;
  e.sort = sort;
  e.targetTagIndex = CG_HUDELEM_BONE_NONE;
  return e;
}

// Reads a timer the way it is shown: CG_HudElemTimerValue turns the element's time into
// milliseconds, and the kind picks the format. The range test relies on the tenths kinds standing
// together in the enum, from the countdown to the static one.
std::string TimerText(const HudElem& e, int32_t now) {
  char text[CG_HUDELEM_TIMER_TEXT_SIZE];
  const int32_t v = CG_HudElemTimerValue(&e, now);
  if (e.type >= CG_HE_TENTHS_TIMER_DOWN && e.type <= CG_HE_TENTHS_TIMER_STATIC) {
    CG_FormatHudTenthsTimer(v, text, sizeof(text));
  } else {
    CG_FormatHudTimer(v, text, sizeof(text));
  }
  return text;
}

TEST(HudElemTimerTest, EveryTimerKindReadsAsTheCountdownOrTheTimeGone) {
  struct Case {
    const char* what;
    uint32_t type;
    int32_t time, now;
    const char* text;
  };
  // Countdowns round up to the unit they show, so 0:00 appears only once the time is over; the
  // other kinds round down. Counting up from 10000 to 72500 is 62500 ms and reads 1:02, while 1 ms
  // left reads 0:01 or 0:00.1. Static timers ignore now, which is why their rows give it odd
  // values.
  const Case cases[] = {
      {"1 ms left shows the second it is in", CG_HE_TIMER_DOWN, 10001, 10000, "0:01"},
      {"at the end zero seconds", CG_HE_TIMER_DOWN, 10000, 10000, "0:00"},
      {"past the end never negative", CG_HE_TIMER_DOWN, 4000, 10000, "0:00"},
      {"a minute and a half left", CG_HE_TIMER_DOWN, 100000, 10000, "1:30"},
      {"an hour left has hours", CG_HE_TIMER_DOWN, 3610000, 10000, "1:00:00"},
      {"counting up", CG_HE_TIMER_UP, 10000, 72500, "1:02"},
      {"up past an hour", CG_HE_TIMER_UP, 0, 3725000, "1:02:05"},
      {"static", CG_HE_TIMER_STATIC, 61999, 5, "1:01"},
      {"tenths: 1 ms left is a tenth", CG_HE_TENTHS_TIMER_DOWN, 10001, 10000, "0:00.1"},
      {"tenths at the end", CG_HE_TENTHS_TIMER_DOWN, 10000, 10000, "0:00.0"},
      {"tenths counting up", CG_HE_TENTHS_TIMER_UP, 1000, 66750, "1:05.7"},
      {"tenths past an hour", CG_HE_TENTHS_TIMER_UP, 0, 3723400, "1:02:03.4"},
      {"tenths static", CG_HE_TENTHS_TIMER_STATIC, 9950, 0, "0:09.9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudElem e = Elem(c.type);
    e.time = c.time;
    EXPECT_EQ(TimerText(e, c.now), c.text);
  }
}

TEST(HudElemTimerTest, ClocksTurnOncePerDurationOrSixDegreesASecond) {
  struct Case {
    uint32_t type;
    int32_t time, now, duration;
    float angle;
  };
  // The angle is the timer value's share of a turn, with whole turns dropped: 75000 over 60000
  // leaves 15000, a quarter, or 90 degrees. A duration of 0 falls back to a turn a minute, so 1000
  // ms is 6 degrees. A countdown's value is what is left, so its needle runs backwards: 45000 left
  // stands at 270.
  const Case cases[] = {
      {CG_HE_CLOCK_UP, 0, 15000, 60000, 90.0f},  {CG_HE_CLOCK_UP, 0, 60000, 60000, 0.0f},
      {CG_HE_CLOCK_UP, 0, 75000, 60000, 90.0f},  {CG_HE_CLOCK_DOWN, 45000, 0, 60000, 270.0f},
      {CG_HE_CLOCK_UP, 0, 1000, 0, 6.0f},        {CG_HE_CLOCK_UP, 0, 30000, 0, 180.0f},
      {CG_HE_CLOCK_DOWN, 1000, 5000, 60000, 0.0f},  // past its end a countdown rests at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.now << " of " << c.duration);
    HudElem e = Elem(c.type);
    e.time = c.time;
    EXPECT_NEAR(CG_HudElemClockAngle(CG_HudElemTimerValue(&e, c.now), c.duration), c.angle, 1e-3f);
  }
}

// A move from bottom alignment (factor 1) to centre alignment (factor 0.5) over 200 ms from
// time 1000, for a 20-unit size at layout y 100: 80 before and at the start, 85 halfway, 90
// from the end on; without a move (no duration) the current alignment's 90 at once.
TEST(HudElemAlignTest, AMoveEasesTheOffsetFromTheOldAlignmentToTheNew) {
  HudElem e{};
  e.alignOrg = 1;      // centre
  e.fromAlignOrg = 2;  // bottom
  HudElemLayout l{};
  l.y = 100.0f;
  // At 1199 the move is 199 / 200 done, so the offset is 80 + 10 * 0.995 = 89.95. A moveTime of 0
  // has to be taken as no move before any division by it.
  const struct {
    int32_t now;
    int32_t moveTime;
    float expected;
  } cases[] = {{900, 200, 80.0f},   {1000, 200, 80.0f}, {1100, 200, 85.0f}, {1199, 200, 89.95f},
               {1200, 200, 90.0f}, {5000, 200, 90.0f}, {1100, 0, 90.0f}};
  for (const auto& c : cases) {
    e.moveStartTime = 1000;
    e.moveTime = c.moveTime;
    // The offset takes its clock from the layout rather than from a parameter, so the time must be
    // set there before each call.
    l.now = c.now;
    EXPECT_NEAR(CG_HudElemAlignedOffset(&e, &l, 20.0f), c.expected, 1e-4f) << c.now << " " << c.moveTime;
  }
}

TEST(HudElemTextTest, TheMainTextTakesTheMarkersPlaceInTheLabel) {
  struct Case {
    const char* label;
    const char* text;
    const char* joined;
  };
  // Only the first marker is replaced, so a second one stays as plain text. A label without the
  // marker gets the main text added at its end, with no space put between them.
  const Case cases[] = {
      {"Time &&1 left", "0:05", "Time 0:05 left"},
      {"Score: ", "12", "Score: 12"},
      {"&&1", "alone", "alone"},
      {"a&&1b&&1c", "X", "aXb&&1c"},
      {"&&2 is not the marker", "Y", "&&2 is not the markerY"},
  };
  for (const Case& c : cases) {
    char out[CG_HUDELEM_TEXT_SIZE];
    CG_InsertHudElemText(c.label, c.text, out, sizeof(out));
    EXPECT_STREQ(out, c.joined);
  }
  // A long label is cut at 255 characters, the main text in its place before the cut.
  const std::string label = "[&&1]" + std::string(300, 'x');
  char out[CG_HUDELEM_TEXT_SIZE];
  CG_InsertHudElemText(label.c_str(), "12:00", out, sizeof(out));
  EXPECT_EQ(std::strlen(out), 255u);
  EXPECT_EQ(std::string(out, 8), "[12:00]x");
}

class HudElemStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    R_InitCommandLists();
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_X, "", 0.9f);
    Dvar_SetFloatByHash(CL_DVAR_TITLE_SAFE_Y, "", 0.9f);
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 1280, 720, 1280, 720);
    ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    CgActiveFrameState* cg = CG_GetActiveFrameState(0);
    cg->time = 20000;
    cg->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;  // forward x, left y, up z
    cg->scene.tanHalfFovX = 1.0f;
    cg->scene.tanHalfFovY = 0.5625f;
    // The decode sounds keep a time for each element slot outside the player state, so clearing
    // that state does not reset them.
    std::memset(CG_HudElemSoundTimes(), 0, sizeof(int32_t) * CG_HUDELEM_SLOT_COUNT);
  }
  void TearDown() override { R_ShutdownCommandLists(); }

  // Walks the list from header to header and returns copies of the commands with this id, in the
  // order they were added. Cmd must be the struct that belongs to the id, since nothing here
  // checks it. A header of size 0 ends the walk, which would otherwise stay on the same spot
  // forever.
  template <typename Cmd>
  std::vector<Cmd> Commands(uint8_t id) const {
    std::vector<Cmd> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      std::memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      if (header.id == id) {
        Cmd cmd;
        std::memcpy(&cmd, list->base + at, sizeof(cmd));
        out.push_back(cmd);
      }
      at += header.size;
    }
    return out;
  }

  PlayerState* ps = nullptr;
};

// The element behind the free one and the suppressed one have the lowest sort values, 0 and -1. If
// either were collected, it would come out first and push the others along, so the order shows it
// as well as the count.
TEST_F(HudElemStateTest, EachListEndsAtItsFirstFreeElementAndTheRestSortsBySortValue) {
  ps->hudElems[0] = Elem(CG_HE_TEXT, 3.0f);
  ps->hudElems[1] = Elem(CG_HE_VALUE, 1.0f);
  ps->hudElems[2] = Elem(CG_HE_FREE);
  ps->hudElems[3] = Elem(CG_HE_TEXT, 0.0f);  // behind the free one: not shown
  ps->archivedHudElems[0] = Elem(CG_HE_MATERIAL, 2.0f);
  ps->archivedHudElems[1] = Elem(CG_HE_TEXT, -1.0f);
  ps->archivedHudElems[1].hiddenInKillcam = 1;  // suppressed
  const HudElem* out[CG_HUDELEM_MAX];
  ASSERT_EQ(CG_CollectHudElems(ps, out), 3);
  // Pointer comparison: the collected list refers to the elements inside the player state and
  // holds no copies, so it is good only while that state stays unchanged.
  EXPECT_EQ(out[0], &ps->hudElems[1]);
  EXPECT_EQ(out[1], &ps->archivedHudElems[0]);
  EXPECT_EQ(out[2], &ps->hudElems[0]);
}

TEST_F(HudElemStateTest, AnElementIndexingPastWhatExistsIsLeftOutWhole) {
  struct Case {
    const char* what;
    void (*spoil)(HudElem*);
  };
  // Each count is itself the first index out of range, so these rows test the exact bound and not
  // just some large number.
  const Case cases[] = {
      {"label past the localized strings", [](HudElem* e) { e->label = CG_HUDELEM_CS_LOCALIZED_COUNT; }},
      {"negative label", [](HudElem* e) { e->label = -1; }},
      {"text past the localized strings", [](HudElem* e) { e->text = CG_HUDELEM_CS_LOCALIZED_COUNT; }},
      {"material past the materials", [](HudElem* e) { e->materialIndex = CG_HUDELEM_CS_MATERIAL_COUNT; }},
      {"target past the entities", [](HudElem* e) { e->targetEntNum = 2048; }},
      {"bone past none", [](HudElem* e) { e->targetTagIndex = 255; }},
      {"slot past the sound table", [](HudElem* e) { e->index = CG_HUDELEM_SLOT_COUNT; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both elements are written anew for each case, or the field spoiled in the round before would
    // still be there. The second one tells a skipped element from a free one, which would end the
    // list.
    ps->hudElems[0] = Elem(CG_HE_TEXT, 1.0f);
    ps->hudElems[1] = Elem(CG_HE_TEXT, 2.0f);
    c.spoil(&ps->hudElems[0]);
    const HudElem* out[CG_HUDELEM_MAX];
    ASSERT_EQ(CG_CollectHudElems(ps, out), 1);
    EXPECT_EQ(out[0], &ps->hudElems[1]) << "the next element is still shown";
  }
}

TEST_F(HudElemStateTest, APositionIsSnappedToPixelsUnlessItsFontScaleAnimates) {
  HudElem e = Elem(CG_HE_VALUE);
  e.position[0] = 100.3f;  // 160 + 100.3 x 1.5 = 310.45 pixels
  e.position[1] = 10.0f;
  e.fontScale = 1.0f;
  HudElemLayout l;
  ASSERT_TRUE(CG_LayoutHudElem(0, &e, 20000, &l));
  EXPECT_FLOAT_EQ(l.x, 310.0f);
  // The scale animation runs from 19000 to 21000. At 20000 it is half done and the position keeps
  // its fraction; at 21000, exactly its end, it already counts as over.
  e.fromFontScale = 2.0f;
  e.fontScaleStartTime = 19000;
  e.fontScaleTime = 2000;
  ASSERT_TRUE(CG_LayoutHudElem(0, &e, 20000, &l));
  EXPECT_NEAR(l.x, 310.45f, 1e-3f);
  ASSERT_TRUE(CG_LayoutHudElem(0, &e, 21000, &l)) << "once the animation is over it snaps again";
  EXPECT_FLOAT_EQ(l.x, 310.0f);
}

TEST_F(HudElemStateTest, AMaterialBoxScalesByItsScreenAlignmentAndAnimatesItsSize) {
  struct Case {
    const char* what;
    int32_t width, height, fromWidth, alignScreen;  // horzalign in bits 4-7, vertalign in 0-3
    int32_t scaleStart, scaleTime;
    float w, h;
  };
  // 1280 x 720: the 4:3 area scales by 1.5, the whole screen by 2 across and 1.5 down.
  const Case cases[] = {
      {"centred 4:3 area", 100, 40, 0, 0, 0, 0, 150.0f, 60.0f},
      {"full-screen across", 100, 40, 0, 4 << 4, 0, 0, 200.0f, 60.0f},
      {"full-screen down", 100, 40, 0, 4, 0, 0, 150.0f, 60.0f},
      {"halfway from 20 wide", 100, 40, 20, 0, 19000, 2000, 90.0f, 60.0f},
      {"not started: the from width", 100, 40, 20, 0, 20000, 2000, 30.0f, 60.0f},
      {"over", 100, 40, 20, 0, 10000, 2000, 150.0f, 60.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HudElem e = Elem(CG_HE_MATERIAL);
    e.width = c.width;
    e.height = c.height;
    e.fromWidth = c.fromWidth;
    // The starting height equals the final one, so only the width moves and each row expects the
    // same 60 pixels of height.
    e.fromHeight = c.height;
    e.alignScreen = c.alignScreen;
    e.scaleStartTime = c.scaleStart;
    e.scaleTime = c.scaleTime;
    HudElemLayout l;
    ASSERT_TRUE(CG_LayoutHudElem(0, &e, 20000, &l));
    EXPECT_NEAR(l.width, c.w, 1e-3f);
    EXPECT_NEAR(l.height, c.h, 1e-3f);
  }
}

TEST_F(HudElemStateTest, APlayerNameOfClient18OrMoreShowsNoName) {
  HudElem e = Elem(CG_HE_PLAYERNAME);
  HudElemLayout l;
  // 17.5 belongs here because it counts as client 18, whereas 3.2 below counts as client 3. The
  // layout still succeeds for such values and only leaves the text empty.
  for (float value : {17.5f, 18.0f, 40.0f, -3.0f}) {
    e.value = value;
    ASSERT_TRUE(CG_LayoutHudElem(0, &e, 20000, &l));
    EXPECT_STREQ(l.text, "") << value;
  }
  e.value = 3.2f;  // nobody known as client 3: the unknown player's name
  ASSERT_TRUE(CG_LayoutHudElem(0, &e, 20000, &l));
  EXPECT_STRNE(l.text, "");
}

TEST_F(HudElemStateTest, ADecodeTextTypesOneSoundPerLetterThenOneRemovalSound) {
  HudElem e = Elem(CG_HE_TEXT);
  e.index = 7;
  // Ten letters at 100 ms each are typed out by 21000, well before the decay starts at 21500. The
  // decay ends at 22000, and the loop runs on to 22500 to catch a removal sound that repeats.
  e.fxBirthTime = 20000;
  e.fxLetterTime = 100;
  e.fxDecayStartTime = 1500;
  e.fxDecayDuration = 500;
  int typed = 0, removed = 0, typedInFirstSecond = 0;
  // A call returns at most one sound, so the step must stay below the 100 ms a letter takes; with
  // longer steps two letters could fall into one call and the count would come out short.
  for (int32_t now = 20000; now <= 22500; now += 16) {
    const int sound = CG_UpdateHudElemDecodeSound(0, &e, "ABCDEFGHIJ", now);
    typed += sound == CG_DECODE_SOUND_TYPE;
    typedInFirstSecond += sound == CG_DECODE_SOUND_TYPE && now < 21000;
    removed += sound == CG_DECODE_SOUND_DELETE;
  }
  EXPECT_EQ(typed, 10);
  EXPECT_EQ(typedInFirstSecond, 10);
  EXPECT_EQ(removed, 1);
  // Colour escapes are not letters.
  std::memset(CG_HudElemSoundTimes(), 0, sizeof(int32_t) * CG_HUDELEM_SLOT_COUNT);
  typed = 0;
  for (int32_t now = 20000; now < 21000; now += 16) {
    typed += CG_UpdateHudElemDecodeSound(0, &e, "^1AB^7C", now) == CG_DECODE_SOUND_TYPE;
  }
  EXPECT_EQ(typed, 3);
}

TEST_F(HudElemStateTest, APointBehindTheViewPutsThePointerAtTheEdgeTowardIt) {
  // Only the addresses matter: they show which command is the pointer and which the icon. Being
  // static, they stay valid for as long as the commands refer to them.
  static Material icon{}, pointer{};
  CgWaypoint w{};
  w.point[0] = -500.0f;  // straight behind
  w.iconMaterial = &icon;
  w.pointerMaterial = &pointer;
  for (float& c : w.color) c = 1.0f;
  w.pointerWidth = CG_WAYPOINT_POINTER_WIDTH;
  w.pointerHeight = CG_WAYPOINT_POINTER_HEIGHT;
  w.pointerOffset = CG_WAYPOINT_POINTER_DISTANCE;
  w.offscreenPointer = true;
  CG_DrawWaypoint(0, &w);
  const auto pics = Commands<GfxCmdDrawPic>(RC_DRAW_ROTATED_PIC);
  ASSERT_EQ(pics.size(), 2u) << "the pointer, then the icon";
  const ScreenMapping* m = CL_GetActiveScreenMapping(0);
  const GfxCmdDrawPic& p = pics[0];
  const GfxCmdDrawPic& i = pics[1];
  EXPECT_EQ(p.material, &pointer);
  EXPECT_EQ(i.material, &icon);
  // Behind and level: projected below the screen, so pulled to the bottom edge, pointing down.
  const float iconY = i.y + i.h * 0.5f, pointerY = p.y + p.h * 0.5f;
  // A command's x and y are its top left corner, so half the size is added to compare centres.
  EXPECT_NEAR(i.x + i.w * 0.5f, 640.0f, 1e-2f);
  EXPECT_LE(iconY, m->titleSafePixels.bottom);
  EXPECT_GT(iconY, m->height * 0.5f);
  // The distance is in virtual units, hence the factor of 1.5 to pixels. With the angle of 180
  // below, this shows that 0 means pointing up.
  EXPECT_NEAR(pointerY - iconY, CG_WAYPOINT_POINTER_DISTANCE * 1.5f, 1e-2f) << "the pointer sits beyond the icon";
  EXPECT_NEAR(p.angle, 180.0f, 1e-2f);
}

TEST_F(HudElemStateTest, AFarWaypointShrinksUnlessItKeepsItsSize) {
  static Material icon{};
  CgWaypoint w{};
  w.point[0] = 5000.0f;  // ahead, beyond the far fade distance
  w.iconMaterial = &icon;
  for (float& c : w.color) c = 1.0f;
  for (bool constant : {false, true}) {
    SCOPED_TRACE(constant);
    // A fresh list for each round, so that pics[0] is this round's icon and not the one drawn
    // before it.
    R_ShutdownCommandLists();
    R_InitCommandLists();
    w.constantSize = constant;
    CG_DrawWaypoint(0, &w);
    const auto pics = Commands<GfxCmdDrawPic>(RC_DRAW_ROTATED_PIC);
    ASSERT_EQ(pics.size(), 1u);
    // 36 virtual units are 54 pixels; at the far distance the size drops to 0.8 of that, 43.2
    // pixels.
    EXPECT_NEAR(pics[0].w, 36.0f * 1.5f * (constant ? 1.0f : 0.8f), 1e-3f);
  }
}

TEST_F(HudElemStateTest, AFarProjectedWaypointDrawsAtTheMinimumSize) {
  static Material icon{};
  CgWaypoint w{};
  // This screen has 360 / 0.5625 = 640 pixels for a slope of 1, so 60 units at 100000 away cover
  // about 0.38 of a pixel. The minimum of 30 virtual units, 45 pixels, takes over.
  w.point[0] = 100000.0f;  // 60 units up are well under a pixel away on the screen
  w.iconMaterial = &icon;
  w.projected = true;
  for (float& c : w.color) c = 1.0f;
  CG_DrawWaypoint(0, &w);
  const auto pics = Commands<GfxCmdDrawPic>(RC_DRAW_ROTATED_PIC);
  ASSERT_EQ(pics.size(), 1u);
  EXPECT_NEAR(pics[0].w, 30.0f * 1.5f, 1e-3f);
  EXPECT_NEAR(pics[0].h, 30.0f * 1.5f, 1e-3f);
}

// The material configstrings are constant strings of the level: material n at entry n - 1.
const void* s_materialNames[8];
// Static like the names, so that the list still exists when the tests read the configstrings after
// LoadMaterialNames has returned.
NetConstStringList s_materialList;

// Finds the category whose strings start at the material configstrings and registers a list of
// eight names for it. The category is searched for by its first configstring, so the tests do not
// depend on its place in the table.
void LoadMaterialNames() {
  uint32_t category = 0;
  while (NetConstStrings_GetCategory(category)->firstConfigstring != CG_HUDELEM_CS_MATERIALS) {
    category++;
    // Checked straight after the increment, before the loop condition looks up the next category,
    // so the search cannot run past the last one.
    ASSERT_LT(category, static_cast<uint32_t>(NCS_CATEGORY_COUNT));
  }
  for (const void*& name : s_materialNames) name = "";
  // Entry 6 is material 7, the index the elements below use; the other entries stay empty.
  s_materialNames[6] = "watch";
  static std::string listName;
  listName = std::string("ncs_") + NetConstStrings_GetCategory(category)->shortName + "_level";
  s_materialList = {listName.c_str(), category, 0, 8, s_materialNames};
  NetConstStrings_Reset();
  ASSERT_TRUE(NetConstStrings_AddList(&s_materialList));
}

TEST_F(HudElemStateTest, AWatchFaceTurnsTheWatchNeedleOverItselfAQuarterTurnShortOfAMinute) {
  ASSERT_TRUE(q7test::RegisterTestFonts());
  LoadMaterialNames();
  // A failed ASSERT inside LoadMaterialNames leaves only that function, so the name is checked
  // here before anything is drawn with it.
  ASSERT_STREQ(CL_ConfigstringText(CG_HUDELEM_CS_MATERIALS + 7), "watch");
  HudElem e = Elem(CG_HE_CLOCK_DOWN);
  e.materialIndex = 7;
  e.width = 40;
  e.height = 40;
  e.time = 20000 + 45000;  // 45 s left of a minute's turn
  e.duration = 60000;
  CG_DrawHudElem(0, &e, 20000);
  std::vector<GfxCmdDrawPic> pics = Commands<GfxCmdDrawPic>(RC_DRAW_PIC);
  const std::vector<GfxCmdDrawPic> turned = Commands<GfxCmdDrawPic>(RC_DRAW_ROTATED_PIC);
  // The face is a plain picture and the needle a turned one, so they are gathered by separate ids.
  // Appending puts the face at index 0 whichever was drawn first.
  pics.insert(pics.end(), turned.begin(), turned.end());
  ASSERT_EQ(pics.size(), 2u) << "the face, then the needle turned";
  char needle[64];
  CG_HudElemNeedleName("watch", needle, sizeof(needle));
  EXPECT_STREQ(needle, "watchneedle");
  // The face name is shortened, not the suffix: 57 letters and the 6 of "needle" make 63, which
  // leaves one byte for the terminator.
  const std::string longFace(70, 'f');
  CG_HudElemNeedleName(longFace.c_str(), needle, sizeof(needle));
  EXPECT_EQ(std::string(needle), std::string(57, 'f') + "needle") << "the name kept within 64 characters";
  EXPECT_NEAR(pics[1].angle, 270.0f, 1e-3f);
  EXPECT_FLOAT_EQ(pics[1].x, pics[0].x);
  EXPECT_FLOAT_EQ(pics[1].y, pics[0].y);
  EXPECT_FLOAT_EQ(pics[1].w, 60.0f) << "40 virtual units on the 4:3 area's scale of 1.5";
  EXPECT_FLOAT_EQ(pics[1].h, pics[0].h);
}

TEST_F(HudElemStateTest, AMaterialAskingForHudLightingIsNotDrawnWhileTheViewHasNone) {
  ASSERT_TRUE(q7test::RegisterTestFonts());
  LoadMaterialNames();
  // The plain round shows that this element does draw, so the empty result of the lit round comes
  // from the flag alone. The scene, reset in SetUp, has no HUD lighting.
  for (const bool lit : {false, true}) {
    SCOPED_TRACE(lit ? "asks for HUD lighting" : "plain");
    R_ShutdownCommandLists();
    R_InitCommandLists();
    HudElem e = Elem(CG_HE_MATERIAL);
    e.materialIndex = 7;
    e.width = 40;
    e.height = 20;
    e.flags = lit ? static_cast<int32_t>(CG_HEF_HUD_LIGHTING) : 0;
    CG_DrawHudElem(0, &e, 20000);
    EXPECT_EQ(Commands<GfxCmdDrawPic>(RC_DRAW_PIC).size(), lit ? 0u : 1u);
  }
}

TEST_F(HudElemStateTest, AnIconNearTheAimPointFadesDownToTheFloorOfHowFarThePlayerAims) {
  struct Case {
    const char* what;
    float dx, ads, fade;
  };
  // 1280 x 720: the radius of 128 virtual units is 192 pixels around the screen's middle.
  const Case cases[] = {
      {"outside the radius", 200.0f, 0.0f, 1.0f},
      {"on its edge", 192.0f, 0.0f, 1.0f},
      {"half way in: the squared share", 96.0f, 0.0f, 0.25f},
      {"at the middle from the hip", 0.0f, 0.0f, 0.2f},
      {"at the middle half aimed", 0.0f, 0.5f, 0.1f},
      {"at the middle fully aimed", 0.0f, 1.0f, 0.0f},
      {"near the middle fully aimed", 19.2f, 1.0f, 0.01f},
  };
  const ScreenMapping* m = CL_GetActiveScreenMapping(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps->adsFraction = c.ads;
    const float point[2] = {640.0f + c.dx, 360.0f};
    EXPECT_NEAR(CG_AimPointFade(0, m, point), c.fade, 1e-5f);
  }
}

TEST_F(HudElemStateTest, FlashAndPingElementsBecomeTheViewsHudEffectsEachFrameAnew) {
  const int32_t now = CG_GetActiveFrameState(0)->time;
  HudElem flash = Elem(CG_HE_FLASH, 1.0f);
  // The low byte is red and the high byte alpha, so 0x800000FF has red 255 and alpha 0x80 = 128.
  // Premultiplied, red becomes 128 / 255.
  flash.color = static_cast<int32_t>(0x800000FFu);  // red, alpha 128
  flash.value = 2.5f;
  flash.time = now + 300;
  HudElem unseen = flash;
  unseen.color = 0x000000FF;  // alpha 0
  HudElem ping = Elem(CG_HE_RADAR_PING, 0.0f);
  ping.position[0] = 1.0f, ping.position[1] = 2.0f, ping.position[2] = 3.0f;
  // A ping reuses the general fields: width becomes the fade distance, height the largest radius
  // and value the period.
  ping.width = 50;
  ping.height = 400;
  ping.value = 2.0f;
  ping.time = now - 100;
  ps->hudElems[0] = unseen;
  ps->hudElems[1] = flash;
  ps->hudElems[2] = ping;
  // Seven more flashes, sorted after the red one. With it they make eight, of which the first five
  // are kept, so the red flash is sure to be flashes[0].
  for (int i = 3; i < 10; i++) ps->hudElems[i] = Elem(CG_HE_FLASH, 2.0f);
  for (int frame = 0; frame < 2; frame++) {
    CG_DrawHudElemScreenEffects(0);
    CG_DrawHudElemWorldEffects(0);
  }
  const HudFxState* fx = R_GetHudFxState(0);
  ASSERT_EQ(fx->flashCount, 5u) << "an alpha of 0 adds nothing, a sixth flash is dropped, each frame starts empty";
  EXPECT_NEAR(fx->flashes[0].color[0], 128.0f / 255.0f, 1e-5f) << "premultiplied by alpha";
  EXPECT_FLOAT_EQ(fx->flashes[0].color[1], 0.0f);
  EXPECT_EQ(fx->flashes[0].startTime, now + 300);
  EXPECT_FLOAT_EQ(fx->flashes[0].duration, 2.5f);
  // This count is what shows the second frame starting empty: the flashes would stand at their
  // limit of five either way, but a ping carried over would make two.
  ASSERT_EQ(fx->pingCount, 1u);
  EXPECT_FLOAT_EQ(fx->pings[0].position[2], 3.0f);
  EXPECT_FLOAT_EQ(fx->pings[0].maxRadius, 400.0f);
  EXPECT_FLOAT_EQ(fx->pings[0].fadeDistance, 50.0f);
  EXPECT_FLOAT_EQ(fx->pings[0].period, 2.0f);
  EXPECT_EQ(fx->pings[0].startTime, now - 100);
}

// Nothing is compared here: the test passes by getting through 200 rounds of random elements. The
// fixed seed gives the same bytes on each run, so a failing round can be repeated.
TEST_F(HudElemStateTest, HostileElementArraysAreLaidOutAndDrawnWithoutFault) {
  std::mt19937 rng(105);
  for (int round = 0; round < 200; round++) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(ps->hudElems);
    // Both arrays are filled in one run from the first, which relies on archivedHudElems following
    // hudElems directly in PlayerState.
    const size_t size = sizeof(ps->hudElems) + sizeof(ps->archivedHudElems);
    for (size_t i = 0; i < size; i++) bytes[i] = static_cast<uint8_t>(rng());
    for (HudElem* list : {ps->hudElems, ps->archivedHudElems}) {
      const int count = list == ps->hudElems ? PS_HUD_ELEMS : PS_ARCHIVED_HUD_ELEMS;
      for (int i = 0; i < count; i++) {
        HudElem& e = list[i];
        // Random bytes would make this a wild pointer, which no range check could catch.
        e.extendedParams = nullptr;  // not networked
        // Gives 1 to 17. A type drawn from the full 32 bits would hardly ever be one of the kinds
        // that get drawn.
        e.type = 1 + rng() % 17;
        // Half of them with fields in range, so that they reach the drawing.
        if (rng() % 2) {
          // A random 32-bit index almost always fails the range checks, and the element is then
          // dropped before layout. These bounds are the ones the index test above checks, so this
          // half gets through while the other half tries the rejection.
          e.label = static_cast<int32_t>(rng() % CG_HUDELEM_CS_LOCALIZED_COUNT);
          e.text = static_cast<int32_t>(rng() % CG_HUDELEM_CS_LOCALIZED_COUNT);
          e.materialIndex = static_cast<int32_t>(rng() % CG_HUDELEM_CS_MATERIAL_COUNT);
          e.targetEntNum = static_cast<int16_t>(rng() % 2048);
          e.targetTagIndex = CG_HUDELEM_BONE_NONE;
          e.index = static_cast<uint16_t>(rng() % CG_HUDELEM_SLOT_COUNT);
          e.hiddenInKillcam = 0;
        }
      }
    }
    CG_DrawHudElemPass(0, CG_HUDELEM_PASS_HUD);
    CG_DrawHudElemPass(0, CG_HUDELEM_PASS_FOREGROUND);
    // Each round's commands are thrown away, so they do not pile up over the 200 rounds.
    R_ShutdownCommandLists();
    R_InitCommandLists();
  }
}

}  // namespace
