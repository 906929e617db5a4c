// The weapon panel's owner draws: the clip as pips (spent rounds grey and further left, a belt in
// snaking rows), the panel's fade, the displayed weapon while playing and spectating, and the
// action slots with their frame.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "bgame/bg_action_slots.h"
#include "cg_weapon_panel_fixture.h"
#include "cgame/cg_configstrings.h"
#include "cgame/entities/cg_posed_entity_fixture.h"
#include "net/net_const_strings.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"

namespace {

using q7test::WeaponPanelTest;

constexpr float kWhite[4] = {1, 1, 1, 1};

struct Pic {
  std::string kind;
  float x, y, w, h;
  int r, g, b, a;
};

// Reads picture lines back into numbers and drops text and other commands, so indices count
// pictures only. "pic 593.333 440.000 6.667 13.333 255,255,255,255" gives x 593.333 and r 255. The
// values carry the three decimals of the line, which is why position checks allow about 0.001.
std::vector<Pic> Pics(const std::vector<std::string>& lines) {
  std::vector<Pic> out;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    Pic p;
    std::string rgba;
    in >> p.kind;
    if (p.kind != "pic" && p.kind != "turned") continue;
    in >> p.x >> p.y >> p.w >> p.h >> rgba;
    sscanf(rgba.c_str(), "%d,%d,%d,%d", &p.r, &p.g, &p.b, &p.a);
    out.push_back(p);
  }
  return out;
}

class AmmoCounterTest : public WeaponPanelTest {
 protected:
  // Adds to the command list without clearing it, so a test that draws more than once calls
  // ClearDrawn in between.
  void Draw(float x = 600, float y = 440) {
    const CgOwnerDrawItem item = Item(x, y, 20, 20, kWhite);
    CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_WEAPON_HUD_MATERIAL);
  }
};

TEST_F(AmmoCounterTest, AClipOf30With12LoadedDraws12ColouredPipsRightOf18Grey) {
  const WeaponValue rifle = AddGun("q7_panel_rifle_mp", 30, AMMO_COUNTER_MEDIUM);
  Give(0, rifle, 12, 90);
  Ps().weapon = rifle;
  Draw();
  const std::vector<std::string> lines = Drawn();
  const std::vector<Pic> pics = Pics(lines);
  // Stops the test here on a wrong count, as the checks below index up to pics[29].
  ASSERT_EQ(pics.size(), 30u) << ::testing::PrintToString(lines);
  // The first pip's place and size from the medium style: x - w, y; 6.67 x 13.33.
  EXPECT_EQ(lines[0], PicLine(600 - 6.6666665f, 440, 6.6666665f, 13.333333f, kWhite));
  const float grey[4] = {0.3f, 0.3f, 0.3f, 1.0f};
  float leftmostLoaded = 1e9f, rightmostSpent = -1e9f;
  for (size_t i = 0; i < pics.size(); i++) {
    // Pips are drawn from right to left with the loaded ones first, so indices 0 to 11 are white
    // and 12 to 29 grey.
    const bool loaded = i < 12;
    EXPECT_EQ(ColorBytes(loaded ? kWhite : grey),
              std::to_string(pics[i].r) + "," + std::to_string(pics[i].g) + "," + std::to_string(pics[i].b) + "," +
                  std::to_string(pics[i].a))
        << "pip " << i;
    EXPECT_FLOAT_EQ(pics[i].y, 440.0f);
    if (loaded) leftmostLoaded = std::min(leftmostLoaded, pics[i].x);
    if (!loaded) rightmostSpent = std::max(rightmostSpent, pics[i].x);
  }
  // Compares the extremes, which covers all pairs. At 1.78 units a step the last loaded pip lies
  // near 573.78 and the first spent one near 572.00; at 6.67 wide, neighbours overlap.
  EXPECT_LT(rightmostSpent, leftmostLoaded);
  // One step of 1.78 units to the left each.
  EXPECT_NEAR(pics[0].x - pics[29].x, 29 * 1.7777778f, 1e-3f);
}

TEST_F(AmmoCounterTest, ABeltOf100At20ARowSnakesUpInFiveRows) {
  const WeaponValue lmg = AddGun("q7_panel_lmg_mp", 100, AMMO_COUNTER_BELT);
  Give(0, lmg, 100, 0);
  Ps().weapon = lmg;
  Draw();
  const std::vector<Pic> pics = Pics(Drawn());
  ASSERT_EQ(pics.size(), 100u);
  std::vector<float> rowY;
  for (int row = 0; row < 5; row++) {
    // The first pip of the row in drawing order, which is its right end in even rows and its left
    // end in odd ones.
    const Pic* r = &pics[row * 20];
    for (int i = 1; i < 20; i++) EXPECT_FLOAT_EQ(r[i].y, r[0].y) << "row " << row << " pip " << i;
    // Rows 0, 2 and 4 run leftwards, 1 and 3 rightwards, one pip width per step.
    const float step = r[1].x - r[0].x;
    EXPECT_NEAR(std::fabs(step), 12 * 0.44444445f, 1e-3f);
    // A negative step means leftwards, so the sign has to flip with each row.
    EXPECT_EQ(step < 0, row % 2 == 0) << "row " << row;
    rowY.push_back(r[0].y);
  }
  // Screen y grows downwards, so a smaller y is higher up.
  for (int row = 1; row < 5; row++) EXPECT_LT(rowY[row], rowY[row - 1]) << "each row above the one before";
  // The first row starts 6 units left of the item, 4 + 5 pip heights down, less one row step.
  EXPECT_NEAR(pics[0].x, 600 - 6 - 12 * 0.44444445f, 1e-3f);
  // This comes to 440 + 4 + 13.333 - 1.778 = 455.556. The first row is the lowest one, and the
  // belt climbs from there as rows are added.
  EXPECT_NEAR(pics[0].y, 440 + 4 + 5 * 6 * 0.44444445f - 4 * 0.44444445f, 1e-3f);
}

TEST_F(AmmoCounterTest, ALowClipPulsesTowardRedFromWhenItBecameLow) {
  const WeaponValue rifle = AddGun("q7_panel_pulse_mp", 30, AMMO_COUNTER_MEDIUM);
  Ps().weapon = rifle;
  Give(0, rifle, 20, 90);
  // The full colour is checked at the same moment at which the clip then turns low, so the pulse
  // starts at exactly 1000 and the times below can be counted from there.
  cgameGlob[0].time = 1000;
  Draw();
  EXPECT_EQ(Pics(Drawn())[0].r, 255) << "not low: the colour stays";
  // Low from 1000 on: half way at once (sin 0), all the way a quarter period (20 pi^2 ms) later.
  Give(0, rifle, 5, 90);
  struct Case {
    int32_t now;
    float f;
  };
  // f is the share of the way from white to (0.7, 0.4, 0.4). At 1000 it is 0.5, giving (0.85, 0.7,
  // 0.7). A quarter period is 197.4 ms, so 1197 falls just short of the peak, within the one byte
  // step allowed below. The rows must stay in this order, as the pulse counts from the first low
  // draw.
  const Case cases[] = {{1000, 0.5f}, {1197, 1.0f}};
  for (const Case& c : cases) {
    cgameGlob[0].time = c.now;
    // Without this, index 0 would still be the white pip of the first draw.
    ClearDrawn();
    Draw();
    const float expected[4] = {1 - 0.3f * c.f, 1 - 0.6f * c.f, 1 - 0.6f * c.f, 1};
    const Pic first = Pics(Drawn())[0];
    uint8_t bytes[4];
    R_ConvertColorToBytes(expected, bytes);
    EXPECT_NEAR(first.r, bytes[0], 1) << c.now;
    EXPECT_NEAR(first.g, bytes[1], 1) << c.now;
  }
}

TEST_F(AmmoCounterTest, NothingIsDrawnWithoutAStyleOrAClip) {
  struct Case {
    const char* what;
    int clip;
    uint32_t style;
  };
  const Case cases[] = {
      {"style 0", 30, AMMO_COUNTER_NONE},
      {"no clip", 0, AMMO_COUNTER_MEDIUM},
      {"the base weapon's style on a weapon in normal mode", 30, AMMO_COUNTER_BASE_WEAPON},
      {"a style past the table from a zone", 30, 99},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WeaponValue w = AddGun(("q7_panel_case" + std::to_string(n++) + "_mp").c_str(), c.clip, c.style);
    // Loads the clip fully, so in the style rows a lack of rounds cannot be what keeps the pips
    // away.
    Give(0, w, c.clip, 0);
    Ps().weapon = w;
    ClearDrawn();
    Draw();
    EXPECT_TRUE(Pics(Drawn()).empty());
  }
}

TEST_F(AmmoCounterTest, AHugeClipFromAZoneStopsAtTheHudsCap) {
  const WeaponValue w = AddGun("q7_panel_huge_mp", 0x7FFFFFFF, AMMO_COUNTER_MEDIUM);
  Give(0, w, 5, 0);
  Ps().weapon = w;
  Draw();
  // The pip count follows the clip size and not the 5 rounds loaded, so without the cap this
  // weapon would ask for over two billion pictures.
  EXPECT_EQ(Pics(Drawn()).size(), static_cast<size_t>(CG_AMMO_COUNT_CAP));
}

TEST_F(AmmoCounterTest, TheCounterFadesOnlyWithAWeaponFadeTime) {
  const WeaponValue rifle = AddGun("q7_panel_fade_mp", 10, AMMO_COUNTER_MEDIUM);
  Give(0, rifle, 10, 0);
  Ps().weapon = rifle;
  const Dvar* fade = Dvar_FindByHash(0x0D911C48);  // hudWeaponFadeTime
  ASSERT_NE(fade, nullptr);
  // The moment the fade is counted from: with a fade time of 2 s the panel is gone at 3000.
  CG_GetHudSetTimes()->weapon = 1000;
  struct Case {
    float fadeSeconds;
    int32_t now;
    int alpha;  // -1: nothing drawn
  };
  // The alpha falls over the last 700 ms only. At 1500 there are 1500 ms left, so it is still 255;
  // at 2650 there are 350 left, and 255 * 350 / 700 = 127.5, checked as 128 give or take 1. A fade
  // time of 0 turns the fade off, however late it is.
  const Case cases[] = {
      {0.0f, 1000, 255},     {0.0f, 600000, 255},  // never fades
      {2.0f, 1500, 255},                           // shown, fade not begun
      {2.0f, 2650, 128},                           // 350 of the last 700 ms left
      {2.0f, 3000, -1},                            // time over
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fadeSeconds << " s at " << c.now);
    Dvar_SetFloat(const_cast<Dvar*>(fade), c.fadeSeconds);
    cgameGlob[0].time = c.now;
    ClearDrawn();
    Draw();
    const std::vector<Pic> pics = Pics(Drawn());
    if (c.alpha < 0) {
      EXPECT_TRUE(pics.empty());
      // Nothing was drawn, so there is no first pip to read below.
      continue;
    }
    ASSERT_EQ(pics.size(), 10u);
    EXPECT_NEAR(pics[0].a, c.alpha, 1);
  }
  // The setting outlives the test, and a fade left on could hide the panel in later ones.
  Dvar_SetFloat(const_cast<Dvar*>(fade), 0.0f);
}

TEST_F(WeaponPanelTest, TheDisplayedWeaponIsTheSelectionOrTheFollowedPlayersWhenCarried) {
  const WeaponValue own = AddGun("q7_panel_own_mp", 30, AMMO_COUNTER_MEDIUM);
  const WeaponValue other = AddGun("q7_panel_other_mp", 30, AMMO_COUNTER_MEDIUM);
  const WeaponValue absent = AddGun("q7_panel_absent_mp", 30, AMMO_COUNTER_MEDIUM);
  Give(0, own, 30, 0);
  Give(1, other, 30, 0);
  Ps().weapon = own;
  struct Case {
    const char* what;
    bool spectating;
    WeaponValue selected, followed, shown;
  };
  // The own weapon is the current one and the fallback in each row that finds no carried
  // candidate. The absent weapon exists in the weapon table but was not given to the player. Each
  // mode reads its own source: the last row selects a carried weapon and still gets the own one,
  // because the player is spectating.
  const Case cases[] = {
      {"playing: the selection in the list", false, other, 0, other},
      {"playing: a selection not in the list", false, absent, 0, own},
      {"playing: no selection", false, 0, 0, own},
      {"spectating: the followed player's weapon, carried", true, 0, other, other},
      {"spectating: the followed player's weapon, not carried", true, 0, absent, own},
      {"spectating: the selection does not count", true, other, 0, own},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ps().statusFlags = c.spectating ? 0x4000 : 0;
    // Both sources are written in each row, so neither keeps a value from the row before.
    CG_GetActiveFrameState(0)->weaponSelect = c.selected;
    CG_SetFollowedPlayerWeapon(0, c.followed);
    EXPECT_EQ(CG_GetDisplayedWeapon(0), c.shown);
  }
}

// Starts each test with a launcher in list slot 0, bound to the first action slot but not
// selected, so the slot is usable and inactive. The BG_ accessors count action slots from 1, while
// CG_IsActionSlotUsable counts from 0: slot 1 here is index 0 there.
class ActionSlotTest : public WeaponPanelTest {
 protected:
  void SetUp() override {
    // Has to run first, as it clears the player state that the lines below fill.
    WeaponPanelTest::SetUp();
    launcher_ = AddGun("q7_slot_launcher_mp", 1, AMMO_COUNTER_ROCKET);
    Give(0, launcher_, 1, 2);
    BG_ActionSlotKind(&Ps(), 1) = ACTIONSLOT_WEAPON;
    BG_ActionSlotWeapon(&Ps(), 1) = launcher_;
  }
  std::vector<std::string> DrawSlot(const float* color) {
    static FontHandle font{"test", 24, nullptr};
    CgOwnerDrawItem item = Item(100, 100, 32, 32, color);
    item.font = &font;
    ClearDrawn();
    CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_ACTION_SLOT_FIRST);
    return Drawn();
  }
  WeaponValue launcher_ = 0;
};

TEST_F(ActionSlotTest, ASlotDrawsItsIconAndCountBrighterAndOpaqueWhileActive) {
  const float dim[4] = {0.5f, 0.5f, 0.5f, 0.4f};
  std::vector<std::string> lines = DrawSlot(dim);
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], PicLine(100, 100, 32, 32, dim));
  // The count is the clip plus the stock, 1 + 2 = 3, padded to three characters; the first of the
  // three spaces is the separator of the line.
  EXPECT_EQ(lines[1], "text   3 " + ColorBytes(dim));
  // Selecting the slot's weapon is what makes the slot active; the alpha then goes from 0.4 to 1.
  CG_GetActiveFrameState(0)->weaponSelect = launcher_;
  lines = DrawSlot(dim);
  const float bright[4] = {0.6f, 0.6f, 0.6f, 1.0f};
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], PicLine(100, 100, 32, 32, bright));
  const float clear[4] = {1, 1, 1, 0};
  EXPECT_EQ(DrawSlot(clear).size(), 2u) << "active: drawn even with an alpha of 0";
  CG_GetActiveFrameState(0)->weaponSelect = 0;
  EXPECT_TRUE(DrawSlot(clear).empty()) << "inactive with an alpha of 0";
}

TEST_F(ActionSlotTest, WithNoAmmoLeftTheCountTurnsReddishKeepingItsAlpha) {
  Give(0, launcher_, 0, 0);
  // Needing no ammo, the empty launcher stays usable and its count is drawn.
  const WeaponValue free = AddGun("q7_slot_free_mp", 1, AMMO_COUNTER_ROCKET, false);
  Give(1, free, 0, 0);
  // The slot now points at the weapon that needs no ammo. The launcher, just as empty, would draw
  // nothing at all, and the colour of the count could not be seen.
  BG_ActionSlotWeapon(&Ps(), 1) = free;
  const float color[4] = {1, 1, 1, 0.5f};
  const std::vector<std::string> lines = DrawSlot(color);
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  const float reddish[4] = {0.7f, 0.4f, 0.4f, 0.5f};
  EXPECT_EQ(lines[1], "text   0 " + ColorBytes(reddish));
}

// A slot the game overrides shows the material its configstring names, over the whole item and
// without the weapon's icon or count; an override naming no material draws no picture of one.
TEST_F(ActionSlotTest, AMaterialOverrideShowsTheConfigstringsMaterialAlone) {
  NetConstStrings_Reset();  // the game state's own strings, none of them constant ones
  Configstrings* cs = &g_clConfigstrings[0];
  memset(cs, 0, sizeof(*cs));
  cs->dataCount = 1;
  q7test::SetTestConfigstring(CG_CS_MATERIALS_FIRST + 5, "q7_slot_override");
  // The number counts from CG_CS_MATERIALS_FIRST, so 5 picks the string set above. The slot keeps
  // its launcher from SetUp, which shows that the override wins over a usable weapon.
  BG_ActionSlotMaterial(&Ps(), 1) = 5;
  EXPECT_TRUE(CG_IsActionSlotUsable(0, 0));
  const std::vector<std::string> lines = DrawSlot(kWhite);
  ASSERT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], PicLine(100, 100, 32, 32, kWhite));
  // The single line checked above is the picture, so its command lies at the very start of the
  // list.
  GfxCmdDrawPic pic{};
  memcpy(&pic, R_GetCurrentCommandList()->base, sizeof(pic));
  EXPECT_NE(pic.material, nullptr);
  EXPECT_EQ(pic.material, R_RegisterMaterial("q7_slot_override", 7)) << "the configstring's material";
  BG_ActionSlotMaterial(&Ps(), 1) = 6;  // an empty configstring
  // rfind with position 0 only matches at the start of the line, so this rejects pictures and lets
  // other commands pass.
  for (const std::string& line : DrawSlot(kWhite)) EXPECT_NE(line.rfind("pic ", 0), 0u) << line;
  // The configstrings are shared by the whole process, so the override's name must not reach later
  // tests.
  memset(cs, 0, sizeof(*cs));
}

TEST_F(ActionSlotTest, ASlotWhoseWeaponIsGoneOrSpentDrawsNothing) {
  struct Case {
    const char* what;
    bool inList;
    int clip, stock;
  };
  const Case cases[] = {
      {"no longer carried", false, 1, 2},
      {"carried, empty and needing ammo", true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // This also clears the slot binding made in SetUp, so the kind and weapon are set again below.
    // The launcher stays in the weapon table, and only the player's list loses it.
    Ps() = PlayerState{};
    if (c.inList) Give(0, launcher_, c.clip, c.stock);
    BG_ActionSlotKind(&Ps(), 1) = ACTIONSLOT_WEAPON;
    BG_ActionSlotWeapon(&Ps(), 1) = launcher_;
    EXPECT_TRUE(DrawSlot(kWhite).empty());
    EXPECT_FALSE(CG_IsActionSlotUsable(0, 0));
  }
}

TEST_F(ActionSlotTest, TheFrameDrawsNothingWhileNoSlotIsUsableNotEvenItsBackground) {
  Material background{};
  CgOwnerDrawItem item = Item(200, 200, 64, 64, kWhite);
  item.material = &background;
  // Removes the launcher's slot from SetUp, which would otherwise be usable and bring up the
  // background.
  Ps() = PlayerState{};
  CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_ACTION_SLOT_FRAME);
  EXPECT_TRUE(Drawn().empty());
  // Night vision is always usable: the background, and no arrow while night vision is off.
  BG_ActionSlotKind(&Ps(), 3) = ACTIONSLOT_NIGHTVISION;
  ClearDrawn();
  CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_ACTION_SLOT_FRAME);
  EXPECT_EQ(Drawn(), std::vector<std::string>{PicLine(200, 200, 64, 64, kWhite)});
  // An active weapon slot 2 (index 1) adds its arrow from the table, drawn plain, in the arrow colour.
  Give(0, launcher_, 1, 2);
  BG_ActionSlotKind(&Ps(), 2) = ACTIONSLOT_WEAPON;
  BG_ActionSlotWeapon(&Ps(), 2) = launcher_;
  // The slot is active only once its weapon is selected; merely being usable adds no arrow, as the
  // night vision slot shows.
  CG_GetActiveFrameState(0)->weaponSelect = launcher_;
  ClearDrawn();
  CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_ACTION_SLOT_FRAME);
  const float arrow[4] = {1.0f, 0.97f, 0.55f, 1.0f};
  const std::vector<std::string> lines = Drawn();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  // The arrow is placed by fractions of the item: with 64 x 64 at 200, 200 it lands at 216, 240.32
  // and measures 32 x 16. It comes after the background, so it is drawn on top.
  EXPECT_EQ(lines[1], PicLine(200 + 64 * 0.25f, 200 + 64 * 0.63f, 64 * 0.5f, 64 * 0.25f, arrow));
}

}  // namespace
