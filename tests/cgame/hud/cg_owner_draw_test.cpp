// The HUD's owner draws by id: which ids draw, the shared fade, the digit strip, the ammunition
// numbers, the health trail, the low-health overlay, the sprint colour, and the use and
// refused-action prompts with their keys and fades; the centre print, the offhand count and icon,
// the small weapon icon, and the game-message lines of the chat ring.

#include "cgame/hud/cg_owner_draw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bgame/bg_cursor_hint.h"
#include "bgame/bg_perk_bits.h"
#include "bgame/bg_perks.h"
#include "bgame/bg_shared_rules.h"
#include "bgame/weapons/bg_weapon_keys.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "cg_weapon_panel_fixture.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_media.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_message_lines.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/view/cg_crosshair_target.h"
#include "cgame/view/cg_view_lighting.h"
#include "client/cl_cgame.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_scrn.h"
#include "core/config/localize.h"
#include "net/net_const_strings.h"
#include "online/party/party_members.h"
#include "online/party/party_voice.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material_types.h"
#include "support/game_session_members.h"
#include "support/voice_talkers.h"
#include "support/test_font_files.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_text.h"

namespace {

// Full alpha lets a drawn alpha byte be read directly as the fade: 255 is none, and a half fade
// rounds to 128.
constexpr float kWhite[4] = {1, 1, 1, 1};

// English texts of the prompt keys.
const std::map<std::string, std::string>& English() {
  // Lookup hands out pointers into these strings, so the map is static and unchanged after it is
  // built; a local map would leave the localisation code with dangling text. In the values, &&1
  // and &&2 mark where key names go, so "Press &&1 to open" becomes "Press [Use] to open".
  static const std::map<std::string, std::string> texts = {
      {"KEY_USE", "[Use]"},
      {"KEY_UNBOUND", "[Unbound]"},
      {"PLATFORM_THROWBACKGRENADE", "Press &&1 to throw the grenade back"},
      {"PLATFORM_PICKUPNEWWEAPON", "Press &&1 to pick up"},
      {"PLATFORM_SWAPWEAPONS", "Press &&1 to swap for"},
      {"PLATFORM_PICKUPHEALTH", "Press &&1 for health"},
      {"PLATFORM_MANTLE", "Press &&1 to climb"},
      {"WEAPON_NO_AMMO", "No ammunition"},
      {"GAME_STAND_BLOCKED", "You cannot stand here"},
      {"PLATFORM_CHANGE_ZOOM", "Press &&1 to zoom"},
      {"PLATFORM_FIRSTPERSON", "&&1 first person"},
      {"PLATFORM_THIRDPERSON", "&&1 third person"},
      {"PLATFORM_LOWER_RAISE_CAM", "&&1 lower, &&2 raise"},
      {"PLATFORM_HOLD_BREATH", "Press &&1 to hold breath"},
      {"PLATFORM_THERMAL_TOGGLE", "Press &&1 for thermal"},
      {"MP_MANUAL_DETONATE_GRENADE", "Press &&1 to detonate"},
  };
  return texts;
}
const char* Lookup(const char* key) {
  const auto it = English().find(key);
  // A key missing from the map gives a null pointer, not an empty string, so the source can tell
  // "no translation" from a text that is empty.
  return it == English().end() ? nullptr : it->second.c_str();
}

// One draw command flattened to what the tests compare. Read fills it by position, so the order of
// the members is part of its contract: a field inserted in the middle would shift the values after
// it. A text row has no size or texture range, so w, h, s0 and s1 are 0 there and material stays
// null. The a and g members are the colour's alpha and green bytes.
struct Drawn2D {
  std::string kind;  // "pic" or "text"
  std::string text;
  float x, y, w, h, s0, s1;
  int a;
  int g = 0;
  const Material* material = nullptr;
};

// The pictures and texts of the current command list with their places.
std::vector<Drawn2D> Read() {
  std::vector<Drawn2D> out;
  const GfxCmdList* list = R_GetCurrentCommandList();
  // The walk goes on while a whole header still fits in the used bytes, so the header copy below
  // does not run past the end of the list.
  for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
    // The commands lie back to back in a byte buffer, so each is copied out with memcpy and no
    // alignment is assumed for its address.
    GfxCmdHeader header;
    memcpy(&header, list->base + at, sizeof(header));
    // A size smaller than the header would stall the walk or put it out of step, and a size of 0
    // would loop for ever, so either that or an id of 0 ends the reading.
    if (header.size < sizeof(header) || header.id == 0) break;
    if (header.id == RC_DRAW_PIC) {
      GfxCmdDrawPic p;
      memcpy(&p, list->base + at, sizeof(p));
      out.push_back({"pic", "", p.x, p.y, p.w, p.h, p.s0, p.s1, p.color[3], p.color[1], p.material});
    } else if (header.id == RC_DRAW_TEXT) {
      GfxCmdDrawText t;
      // A text command is as long as its string, so it can be shorter than the struct. The copy
      // stops at the smaller of the two sizes, to keep from reading into the next command or past
      // the buffer.
      memcpy(&t, list->base + at, sizeof(t) < header.size ? sizeof(t) : header.size);
      // The string is taken from the list itself, because the local copy holds no more than the
      // part that fits in the struct. It has to end in a null byte.
      const char* text = reinterpret_cast<const char*>(list->base + at + offsetof(GfxCmdDrawText, text));
      out.push_back({"text", text, t.x, t.y, 0, 0, 0, 0, t.color[3], t.color[1]});
    }
    // Commands of other kinds are stepped over by their own size, so new kinds in the list do not
    // disturb the pictures and texts collected here.
    at += header.size;
  }
  return out;
}

// The order of drawing is kept, so comparing the result with a list checks the sequence of the
// texts as well as their content.
std::vector<std::string> Texts(const std::vector<Drawn2D>& drawn) {
  std::vector<std::string> out;
  for (const Drawn2D& d : drawn) {
    if (d.kind == "text") out.push_back(d.text);
  }
  return out;
}

// Fixture for tests that draw one HUD item and inspect the commands it left. A test writes the
// player state through Ps(), sets dvars and hint strings, moves the clock with Advance, then calls
// Draw, which empties the command list, runs the drawer and reads the list back. Prompts, fades
// and pulses keep their state between draws, so the order of Draw and Advance calls within a test
// matters. Everything runs for local client 0.
class OwnerDrawTest : public q7test::WeaponPanelTest {
 protected:
  void SetUp() override {
    WeaponPanelTest::SetUp();
    // The items' font "test" falls back on the default font: registered here, it is the same
    // font whichever test ran before.
    ASSERT_TRUE(q7test::RegisterTestFonts());
    // The dvars have to be registered before the Set calls further down, which find them by hash
    // and pass the result straight on.
    CG_RegisterDvars();
    // These resets drop the prompts, pulses and times left by an earlier test; since they are kept
    // as game times, a stale one could start or end a fade in the wrong place.
    CG_ResetServerHandlerState(0);
    CG_ResetPrompts(0);
    CG_ResetHudItems(0);
    *CG_GetHudSetTimes() = HudSetTimes{};
    Loc_SetTranslationSourceForTest(Lookup);
    Loc_RegisterDvars();
    Set(0x0D911C48, "0");   // hudWeaponFadeTime
    Set(0x531EF9AC, "1");   // hudItemsEnabled
    Set(0x02DC223C, "1");   // hudHealthItems
    Set(0x9FE57D1A, "4");   // hudUsePromptAnimation
    Set(0x3B0556F0, "100"); // hudUsePromptLingerTime
    Set(0x757BDA24, "1");   // hudUsePromptJoinLines
    Set(0x763A08A6, "1800");
    Set(0xE0D1FD2D, "600");
    cgameGlob[0].clientNum = 0;
    NetConstStrings_Reset();
    CL_ClearConfigstrings(0);
  }
  void TearDown() override {
    // The lookup function belongs to this test file, so it is taken out of the localisation code
    // before the base fixture is torn down.
    Loc_SetTranslationSourceForTest(nullptr);
    WeaponPanelTest::TearDown();
  }
  static void Set(uint32_t hash, const char* value) { Dvar_SetFromString(Dvar_FindByHash(hash), value); }
  // Appends the text and its null byte to the shared pool and points the index at it. With 10
  // bytes used, "Open" gets offset 10 and the count becomes 15. Setting an index again leaves the
  // old bytes in the pool and just moves the offset. The size assertion returns from this helper
  // alone, so the calling test runs on after a failure.
  static void SetConfigstring(int index, const std::string& text) {
    Configstrings& cs = g_clConfigstrings[0];
    ASSERT_LT(cs.dataCount + text.size() + 1, sizeof(cs.text));
    cs.offsets[index] = cs.dataCount;
    memcpy(cs.text + cs.dataCount, text.c_str(), text.size() + 1);
    cs.dataCount += static_cast<int32_t>(text.size() + 1);
  }
  // Draws a single item by its id and returns the commands it produced. The clock is not moved, so
  // two calls in a row see the same time, yet a drawer may still update its own state, as the
  // prompts do when they capture a hint. The default rectangle is for tests that look at texts and
  // alpha and not at places.
  std::vector<Drawn2D> Draw(int id, float x = 320, float y = 240, float w = 40, float h = 20) {
    // The item carries pointers to the font and the material, and the picture commands keep the
    // material's address, so both are static and outlive the call.
    static FontHandle font{"test", 24, nullptr};
    static Material material{};
    CgOwnerDrawItem item = Item(x, y, w, h, kWhite);
    item.font = &font;
    item.material = &material;
    ClearDrawn();
    CG_OwnerDrawItem(0, &item, id);
    return Read();
  }
  // Sets the frame's length as well as the clock. Fades that compare times need the first, and the
  // health trail, which falls by an amount per frame, needs the second. Advance(0) gives a frame
  // of no length.
  void Advance(int ms) {
    cgameGlob[0].time += ms;
    CG_GetActiveFrameState(0)->frameTime = ms;
  }
};

TEST_F(OwnerDrawTest, IdsWithoutADrawerOrOutsideTheTableDrawNothing) {
  const WeaponValue rifle = AddGun("q7_od_rifle_mp", 30, AMMO_COUNTER_MEDIUM);
  Give(0, rifle, 20, 90);
  Ps().weapon = rifle;
  ASSERT_FALSE(Draw(5).empty()) << "the ammunition counter draws, so the cases below draw nothing for their id";
  for (int id : {-1, 0, 4, 7, 100, 184, 193, 210, 211, 212, 305, 100000}) {
    EXPECT_TRUE(Draw(id).empty()) << id;
  }
}

TEST_F(OwnerDrawTest, TheFullMapIdsDrawNothingWhileTheKillcamRuns) {
  CG_ClientGameState(0)->killCam = 1;
  for (int id = CG_OWNERDRAW_MAP_FIRST; id <= CG_OWNERDRAW_MAP_LAST; id++) EXPECT_TRUE(Draw(id).empty()) << id;
}

TEST_F(OwnerDrawTest, TheFadedItemsHideWhileTheMenusHoldTheInput) {
  // With 20 of 30 rounds the clip is not low, so the counter has plain text to draw and an empty
  // result can be put down to the input focus.
  const WeaponValue rifle = AddGun("q7_od_menu_rifle_mp", 30, AMMO_COUNTER_MEDIUM);
  Give(0, rifle, 20, 90);
  Ps().weapon = rifle;
  g_clLocal[0].keyFocus = CL_FOCUS_MENUS;
  EXPECT_TRUE(Draw(5).empty()) << "a menu is open";
  g_clLocal[0].keyFocus = CL_FOCUS_CHAT;
  EXPECT_FALSE(Draw(5).empty()) << "the chat line leaves the HUD on";
  g_clLocal[0].keyFocus = 0;
  EXPECT_FALSE(Draw(5).empty());
}

// With a hold of 2000 ms the fade covers 1300 to 2000 ms after the change. At 1650 ms there are
// 350 of the 700 ms left, which gives 0.5; at 1300 ms the quotient is exactly 1.
TEST_F(OwnerDrawTest, TheHudFadeHoldsThenFallsOverItsLast700Ms) {
  const Dvar* fade = CG_GetHudDvars().healthFadeTime;  // 2 s
  struct Case {
    const char* what;
    const char* fadeTime;
    int32_t changedAgo;  // -1: never changed
    bool itemsEnabled;
    float alpha;
  };
  const Case cases[] = {
      {"no fade time keeps full alpha", "0", -1, true, 1.0f},
      {"just changed", "2", 0, true, 1.0f},
      {"before the fade", "2", 1300, true, 1.0f},
      {"half-way through the fade", "2", 1650, true, 0.5f},
      {"gone at the hold time", "2", 2000, true, 0.0f},
      {"never changed", "2", -1, true, 0.0f},
      {"items switched off", "0", 0, false, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dvar_SetFromString(const_cast<Dvar*>(fade), c.fadeTime);
    Set(0x531EF9AC, c.itemsEnabled ? "1" : "0");
    // A change time of 0 stands for "never changed". With a fade time set that means hidden, while
    // a fade time of 0 shows the item even then, as the first case checks.
    const int32_t changed = c.changedAgo < 0 ? 0 : cgameGlob[0].time - c.changedAgo;
    EXPECT_NEAR(CG_HudFadeAlpha(0, fade, changed, 2000), c.alpha, 1e-4f);
  }
}

// The digits share one texture, a tenth of its width for each, so digit d covers d/10 to d/10 +
// 0.1. The rectangle given is the cell of the last digit. For 407 the cells are 7 at x 100, 0 at x
// 90 and 4 at x 80. Zero still draws one cell, and a negative value draws none.
TEST_F(OwnerDrawTest, TheDigitStripGrowsLeftOneCellADigit) {
  struct Case {
    int value;
    std::vector<float> s0;  // right to left
  };
  const Case cases[] = {{0, {0.0f}}, {7, {0.7f}}, {407, {0.7f, 0.0f, 0.4f}}, {-3, {}}};
  static Material material{};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ClearDrawn();
    const CgOwnerDrawItem rect = Item(100, 50, 10, 20, kWhite);
    CG_DrawDigitStrip(c.value, 0, &rect, kWhite, &material);
    const std::vector<Drawn2D> cells = Read();
    ASSERT_EQ(cells.size(), c.s0.size());
    for (size_t i = 0; i < cells.size(); i++) {
      EXPECT_FLOAT_EQ(cells[i].x, 100.0f - 10.0f * static_cast<float>(i));
      EXPECT_NEAR(cells[i].s0, c.s0[i], 1e-5f);
      EXPECT_NEAR(cells[i].s1, c.s0[i] + 0.1f, 1e-5f);
    }
  }
}

TEST_F(OwnerDrawTest, TheAmmunitionCounterCapsAtNineNineNineAndPulsesALowClip) {
  struct Case {
    const char* what;
    int clip, stock;
    bool clipOnly;
    std::vector<std::string> texts;
    int pulses;  // the clip text drawn again in the warning colour
  };
  // The clip is padded to two places and the stock to three, hence " 3" and " 90". The expected
  // order is clip, pulse copy if there is one, stock, separator.
  const Case cases[] = {
      {"clip and stock with the separator", 20, 90, false, {"20", " 90", "|"}, 0},
      {"a stock of 1000 shows 999", 20, 1000, false, {"20", "999", "|"}, 0},
      {"a low clip is drawn a second time", 3, 90, false, {" 3", " 3", " 90", "|"}, 1},
      {"a clip-only weapon shows only its stock", 0, 12, true, {" 12"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WeaponBuilder b(c.clipOnly ? "q7_od_launcher_mp" : "q7_od_smg_mp");
    b.Ammo(c.clipOnly ? "q7_od_launcher_mp" : "q7_od_smg_mp", c.clipOnly ? "q7_od_launcher_mp" : "q7_od_smg_mp");
    b.Int(offsetof(WeaponDef, clipSize), 30);
    b.Int(offsetof(WeaponDef, maxAmmo), 999);
    // A fifth of a 30-round clip is 6 rounds, so a clip of 20 is drawn once and a clip of 3 gets
    // the second, pulsing copy.
    b.Float(WEAPON_KEY_LOW_AMMO_FRACTION, 0.2f);
    b.Byte(WEAPON_KEY_CLIP_ONLY, c.clipOnly ? 1 : 0);
    const WeaponValue w = Add(b);
    // The player state is cleared between cases, so that ammunition given for the previous weapon
    // is not counted for this one.
    Ps() = PlayerState{};
    Give(0, w, c.clip, c.stock);
    Ps().weapon = w;
    const std::vector<Drawn2D> drawn = Draw(5, 300, 400, 60, 20);
    EXPECT_EQ(Texts(drawn), c.texts);
    // A failed EXPECT lets the test go on, so the list is checked for being empty before its first
    // entry is read.
    if (c.clipOnly && !drawn.empty()) {
      EXPECT_GT(drawn[0].x, 300.0f) << "centred in the rectangle";
    }
  }
}

TEST_F(OwnerDrawTest, ALowClipInTheSecondHandStartsThe800MsPulse) {
  const WeaponValue pistol = AddGun("q7_od_pistol_mp", 30, AMMO_COUNTER_MEDIUM);
  // The first hand holds 25 of 30 rounds and the second 2, so the pulse can come from the second
  // hand alone.
  Give(0, pistol, 25, 90, 2);
  Ps().weaponRecords[0].dualWield = 1;
  Ps().weapon = pistol;
  std::vector<int> alphas;
  // The draws fall at 0, 400, 800 and 900 ms. The pulse alpha falls evenly from 255, so it reads
  // 128 at 400 and 0 at exactly 800; the restart shows at the draw after that, which is back at
  // 255.
  for (int step : {0, 400, 400, 100}) {
    Advance(step);
    const std::vector<Drawn2D> drawn = Draw(5);
    ASSERT_EQ(Texts(drawn).size(), 4u) << "the clip drawn again in the pulse colour";
    alphas.push_back(drawn[1].a);
  }
  // Full at the start, half-way at 400 ms, restarted once 800 ms have passed.
  EXPECT_EQ(alphas[0], 255);
  EXPECT_NEAR(alphas[1], 128, 1);
  EXPECT_NEAR(alphas[2], 0, 1);
  EXPECT_NEAR(alphas[3], 255, 1);
}

TEST_F(OwnerDrawTest, TheHealthTrailHoldsAFrameThenFallsAndAHealResetsIt) {
  Ps().stats[0] = 100;
  Ps().stats[1] = 100;
  Set(0x2450F111, "0");  // hudHealthFadeTime: always shown
  // This draw at full health gives the trail its starting point at the right end of the bar.
  // Without it, the drop to 40 would have no earlier level to trail from.
  Draw(79);
  Ps().stats[0] = 40;
  struct Step {
    int frameMs;
    int health;
    float trailRight;  // the right end of the red trail, 0 for none
  };
  // The trail's right end is a fraction of the whole bar: 1.0 in the frame of the hit, then 1 -
  // 0.06 = 0.94, then 0.88. Health of 90 is a fraction of 0.9, above the 0.88 the trail had
  // reached, so the trail goes and the bar alone is drawn.
  const Step steps[] = {
      {50, 40, 1.0f},                     // the hit: held for one frame
      {50, 40, 1.0f - 50 * 0.0012f},     // then falling 1.2 of the bar a second
      {50, 40, 1.0f - 100 * 0.0012f},
      {50, 90, 0.0f},                     // a heal above the trail resets it
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.health);
    Ps().stats[0] = s.health;
    Advance(s.frameMs);
    const std::vector<Drawn2D> drawn = Draw(79, 100, 10, 200, 8);
    const float f = static_cast<float>(s.health) / 100.0f;
    ASSERT_GE(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].w, f * 200.0f, 1e-3f);
    if (s.trailRight == 0.0f) {
      EXPECT_EQ(drawn.size(), 1u);
      continue;
    }
    ASSERT_EQ(drawn.size(), 2u);
    // The trail begins where the health bar ends. At 40 of 100 on a bar 200 wide from x 100, the
    // bar is 80 wide and the trail starts at x 180.
    EXPECT_NEAR(drawn[1].x, 100.0f + f * 200.0f, 1e-3f);
    EXPECT_NEAR(drawn[1].s1, s.trailRight, 1e-4f);
  }
}

TEST_F(OwnerDrawTest, TheLowHealthOverlayIsNotDrawnWhileDeadOrInIntermission) {
  const float origin[3] = {0, 0, 0}, axis[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The overlay is tested with a captured scene view, which is cleared again at the end so that it
  // does not reach later tests.
  CG_CaptureSceneView(0, origin, axis);
  Ps().stats[0] = 20;
  Ps().stats[1] = 100;
  for (int pmType : {0, 1, 4, 2, 3, 5, 6, 7, 8}) {
    SCOPED_TRACE(pmType);
    Ps().pm_type = static_cast<uint8_t>(pmType);
    // The overlay's level is kept from one frame to the next, so it is put back to 0 before each
    // movement type; otherwise the check of 0.768 could pass on the value of an earlier case.
    CG_GetPlayerFeedback(0)->lowHealthOverlay = 0.0f;
    const std::vector<Drawn2D> drawn = Draw(112);
    const bool shows = pmType == 0 || pmType == 1 || pmType == 4;
    ASSERT_EQ(drawn.size(), shows ? 1u : 0u);
    // Level = (1 - 0.2)^2 x 1.2, capped at 1, in the red channel.
    if (shows) {
      EXPECT_NEAR(CG_GetPlayerFeedback(0)->lowHealthOverlay, 0.768f, 1e-5f);
    }
  }
  CG_ClearSceneViewCapture();
}

TEST_F(OwnerDrawTest, TheUsePromptLingersThenFadesToNothing) {
  Set(0x3B0556F0, "300");  // hudUsePromptLingerTime
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 3, "Press &&1 to open");
  // The hint object refers into the player state, so writing its members changes what the next
  // draw sees, with no call to store it back.
  PlayerHint f = BG_PlayerHint(&Ps());
  f.type = 2;
  f.string = 3;
  // The first draw does more than check the text: it captures the hint. The linger that follows
  // shows this captured copy, so the hint has to be drawn once before its type is set to 0.
  EXPECT_EQ(Texts(Draw(72)), std::vector<std::string>{"Press [Use] to open"}) << "an unbound key reads as the use text";
  f.type = 0;  // the hint goes
  struct Step {
    int ms;
    int alpha;  // -1 nothing
  };
  // Full until the last 100 ms of the linger time, then falling to 0 at its end.
  const Step steps[] = {{50, 255}, {150, 255}, {50, 128}, {40, 26}, {10, -1}};
  for (const Step& s : steps) {
    Advance(s.ms);
    const std::vector<Drawn2D> drawn = Draw(72);
    if (s.alpha < 0) {
      EXPECT_TRUE(drawn.empty());
      EXPECT_EQ(CG_GetUseHintState(0)->hintType, 0);
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].a, s.alpha, 1);
  }
}

TEST_F(OwnerDrawTest, TheUsePromptIsHiddenByItsSettingAndKeepsItsHintInThirdPerson) {
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 1, "Hold on");
  PlayerHint f = BG_PlayerHint(&Ps());
  f.type = 1;
  f.string = 1;
  Set(0x9FE57D1A, "0");
  EXPECT_TRUE(Draw(72).empty());
  EXPECT_EQ(CG_GetUseHintState(0)->startTime, 0) << "nothing captured";
  Set(0x9FE57D1A, "4");
  EXPECT_EQ(Texts(Draw(72)), std::vector<std::string>{"Hold on"});
  // The client game's third-person flag, as the frame takes it from the next snapshot.
  const auto thirdPerson = [](bool on) {
    cgameGlob[0].nextSnapshot = &cgameGlob[0].snapshots[0];
    cgameGlob[0].nextSnapshot->ps.statusFlags = on ? 1u << 2 : 0u;
    CG_UpdateThirdPersonFlag(0);
    ASSERT_EQ(CG_IsThirdPersonFlagSet(0), on);
  };
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 2, "Let go");
  // The hint now names another string while the captured one is still "Hold on", so the next two
  // draws tell a kept hint from a newly captured one.
  f.string = 2;
  thirdPerson(true);
  EXPECT_EQ(Texts(Draw(72)), std::vector<std::string>{"Hold on"}) << "third person captures no new hint";
  thirdPerson(false);
  EXPECT_EQ(Texts(Draw(72)), std::vector<std::string>{"Let go"});
  // The pointer was null-free just for this test's third-person switch; it is put back to null so
  // that no later code takes the slot for a real next snapshot.
  cgameGlob[0].nextSnapshot = nullptr;
}

TEST_F(OwnerDrawTest, TheUsePromptShowsTheCursorHintTheGameWroteIntoThePlayerState) {
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 1, "Open");
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 2, "the door");
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 3, "quietly");
  PlayerHint hint = BG_PlayerHint(&Ps());
  hint.type = HINT_ACTIVATE;
  hint.entity = 100;
  // The string and both values are indexes into the hint strings, and each becomes a line of its
  // own, in this order. The flag ends up in the captured hint's dual member.
  hint.string = 1;
  hint.value0 = 2;
  hint.value1 = 3;
  hint.flag = 1;
  EXPECT_EQ(Texts(Draw(72)), (std::vector<std::string>{"Open", "the door", "quietly"}));
  EXPECT_EQ(CG_GetUseHintState(0)->dual, 1);
  // A string index past the hint strings, as a packet may carry it, draws nothing.
  hint.string = 4000;
  // 200 ms is longer than the 100 ms linger from SetUp. Without this step the previous, valid
  // prompt could still be fading and would hide whether the bad index draws anything.
  Advance(200);
  EXPECT_TRUE(Draw(72).empty());
}

TEST_F(OwnerDrawTest, HintTextsComeOnlyFromTheHintRange) {
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 1, "first");
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 254, "last");
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 255, "past the range");
  struct Case {
    int index;
    const char* text;
  };
  // Index 0 means no hint, and 1 to 254 are usable. A string was stored at 255 on purpose, so the
  // empty result there shows that the range check decides, not a missing text.
  const Case cases[] = {{0, ""}, {1, "first"}, {254, "last"}, {255, ""}, {-1, ""}, {100000, ""}};
  for (const Case& c : cases) {
    char out[CG_PROMPT_LINE_SIZE];
    CG_GetUseHintText(0, c.index, out);
    EXPECT_STREQ(out, c.text) << c.index;
  }
  // A long hint is cut at its buffer.
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 2, std::string(1500, 'x'));
  // The buffer is 16 bytes longer than a prompt line and filled with '#', so a write past the
  // line's size shows up. From 1500 characters the line keeps its size less one, plus the null
  // byte, and the '#' right after it must survive.
  char out[CG_PROMPT_LINE_SIZE + 16];
  memset(out, '#', sizeof(out));
  CG_GetUseHintText(0, 2, out);
  EXPECT_EQ(strlen(out), static_cast<size_t>(CG_PROMPT_LINE_SIZE - 1));
  EXPECT_EQ(out[CG_PROMPT_LINE_SIZE], '#');
}

TEST_F(OwnerDrawTest, AGrenadeOnTheGroundOffersThrowBackAndAKnifeAPickUp) {
  struct Case {
    const char* what;
    uint32_t weaponClass, inventory, entityType;
    const char* prompt;
  };
  // The prompt depends on how the weapon lies in the world. Entity type 4 is a missile and 3 an
  // item on the ground; a missile offers the throw-back unless its weapon class is 9, the throwing
  // knife, which is picked up like an item.
  const Case cases[] = {
      {"a grenade lying as a missile", 0, 1, 4, "Press [Unbound] to throw the grenade back"},
      {"a throwing knife as a missile", 9, 1, 4, "Press [Unbound] to pick up"},
      {"an offhand item on the ground", 0, 1, 3, "Press [Unbound] to pick up"},
      {"a primary weapon with one held", 0, 0, 3, "Press [Unbound] to pick up"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name of its own for each case makes each a separate weapon, so the class and inventory
    // type set here do not mix with those of the case before.
    const std::string name = "q7_od_ground" + std::to_string(n++) + "_mp";
    WeaponBuilder b(name.c_str());
    b.Int(offsetof(WeaponDef, weapClass), static_cast<int32_t>(c.weaponClass));
    b.Int(offsetof(WeaponDef, inventoryType), static_cast<int32_t>(c.inventory));
    const WeaponValue w = Add(b);
    ClientEntity* cent = CG_GetClientEntity(0, 100);
    cent->flags = CG_CENT_VALID;
    cent->currentState.eType = static_cast<uint8_t>(c.entityType);
    cent->currentState.weapon = w;
    PlayerHint f = BG_PlayerHint(&Ps());
    f.type = 5;
    f.entity = 100;
    // The prompt is asked for directly and not through a draw, so the hint has to be captured by
    // hand first. The weapon itself comes from entity 100, which the hint names.
    CG_CaptureUseHint(0);
    char name2[CG_PROMPT_LINE_SIZE];
    EXPECT_STREQ(CG_GetWeaponPickupPrompt(0, name2), c.prompt);
  }
}

TEST_F(OwnerDrawTest, ARefusalFadesInOver600MsThenOutByItsEndAndARepeatKeepsItsTimer) {
  CG_SetBlockedActionMessage(0, 1, 0, cgameGlob[0].time);
  struct Step {
    int ms;
    int alpha;  // -1 nothing
  };
  // alpha = elapsed / 600 up to 900 ms (1.5 there, which the colour bytes clamp), then falling.
  const Step steps[] = {{300, 128}, {600, 255}, {450, 128}, {225, 64}, {226, -1}};
  for (const Step& s : steps) {
    Advance(s.ms);
    // The same refusal arrives at 900 ms. Had it restarted the timer, the next draw would be 450
    // ms into a new fade-in, an alpha of 191, and not the 128 expected.
    if (s.ms == 600) CG_SetBlockedActionMessage(0, 1, 0, cgameGlob[0].time);  // the same refusal again
    const std::vector<Drawn2D> drawn = Draw(113);
    if (s.alpha < 0) {
      EXPECT_TRUE(drawn.empty());
      continue;
    }
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "No ammunition");
    EXPECT_NEAR(drawn[0].a, s.alpha, 1);
  }
  CG_SetBlockedActionMessage(0, 12, 0, cgameGlob[0].time);
  EXPECT_TRUE(Draw(113).empty()) << "ids outside 1..11";
}

TEST_F(OwnerDrawTest, TheSightPromptsNeedAFullAimAndTheirWeaponRule) {
  // This weapon has all the sight features and both toggle flags, so in its cases the player's
  // state decides which prompts appear. The second weapon has the thermal sight with a single
  // toggle flag, and no zoom or breath of its own.
  WeaponBuilder b("q7_od_scoped_mp");
  b.Byte(offsetof(WeaponDef, variableZoom), 1);
  b.Byte(offsetof(WeaponDef, canHoldBreath), 1);
  b.Byte(offsetof(WeaponDef, thermalScope), 1);
  b.Byte(offsetof(WeaponDef, scopeToggle), 1);
  b.Byte(offsetof(WeaponDef, scopeToggleAlt), 1);
  const WeaponValue scoped = Add(b);
  WeaponBuilder plain("q7_od_plainsight_mp");
  plain.Byte(offsetof(WeaponDef, thermalScope), 1);
  plain.Byte(offsetof(WeaponDef, scopeToggle), 1);
  const WeaponValue oneFlag = Add(plain);
  struct Case {
    const char* what;
    float ads;
    int32_t eFlags;
    uint32_t weapFlags;
    int32_t breathTimer;
    uint8_t thermalOn;
    bool zoom, breath, thermal;
    bool oneToggleFlag = false;
    uint32_t perk = 0;
  };
  // A turret (entity flag 0x800) hides zoom and breath but leaves the thermal prompt. Holding the
  // breath already, or a breath timer still running, hides the breath prompt alone. The thermal
  // prompt needs both toggle flags and the sight switched on, and the perk offers the breath
  // prompt on a weapon without that ability.
  const Case cases[] = {
      {"fully aimed", 1.0f, 0, 0, 0, 1, true, true, true},
      {"almost aimed", 0.99f, 0, 0, 0, 1, false, false, false},
      {"on a turret", 1.0f, 0x800, 0, 0, 1, false, false, true},
      {"already holding breath", 1.0f, 0, 0x4, 0, 1, true, false, true},
      {"the breath recovering", 1.0f, 0, 0, 300, 1, true, false, true},
      {"the thermal sight toggled off", 1.0f, 0, 0, 0, 0, true, true, false},
      {"a weapon with one toggle flag", 1.0f, 0, 0, 0, 1, false, false, false, true},
      {"one toggle flag, breath by the perk", 1.0f, 0, 0, 0, 1, false, true, false, true,
       1u << (static_cast<uint32_t>(BgPerk::kHoldBreathWhileAds) & 31)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ps() = PlayerState{};
    Ps().weapon = c.oneToggleFlag ? oneFlag : scoped;
    Ps().weapons[1] = Ps().weapon;
    // The toggle is kept per carried weapon, in the record with the same index as its slot in the
    // weapon list. The weapon sits in slot 1, so record 1 is the one to set.
    Ps().weaponRecords[1].scopeToggle = c.thermalOn;
    // Perks are a bit array of 32-bit words: the number shifted right by 5 picks the word, and its
    // low five bits pick the bit. A perk numbered 37 would be bit 5 of word 1.
    Ps().perks[static_cast<uint32_t>(BgPerk::kHoldBreathWhileAds) >> 5] = c.perk;
    Ps().adsFraction = c.ads;
    Ps().eFlags = c.eFlags;
    Ps().weapFlags = c.weapFlags;
    Ps().holdBreathTime = c.breathTimer;
    EXPECT_EQ(Texts(Draw(70)).size(), c.zoom ? 1u : 0u);
    EXPECT_EQ(Texts(Draw(71)), c.breath ? std::vector<std::string>{"Press [Unbound] to hold breath"}
                                        : std::vector<std::string>{});
    EXPECT_EQ(Texts(Draw(76)), c.thermal ? std::vector<std::string>{"Press [Unbound] for thermal"}
                                         : std::vector<std::string>{});
  }
}

TEST_F(OwnerDrawTest, SpectatorCameraPromptsFollowTheViewModeAndTheCameraValue) {
  Dvar_RegisterInt(0x64B2BAC4, "spectatorViewMode", 0, 0, 2, 0x8C);  // the spectator rules' own
  struct Case {
    const char* what;
    const char* viewMode;
    int camera;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"free view: the one-line prompt", "0", 0, {"[Unbound] third person"}},
      {"forced first person: none", "1", 0, {}},
      {"forced third person: none", "2", 0, {}},
      {"a camera value: the two-line height prompts", "0", 2, {"[Unbound] first person", "[Unbound] lower, [Unbound] raise"}},
      {"a camera value with a forced view: none", "1", 2, {}},
  };
  // This status bit marks the player as spectating; with it cleared at the end of the test, the
  // prompt draws nothing even in the free view.
  Ps().statusFlags = 0x10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(0x64B2BAC4, c.viewMode);
    CG_SetSpectatorCameraValue(0, c.camera);
    EXPECT_EQ(Texts(Draw(61)), c.lines);
  }
  Set(0x64B2BAC4, "0");
  Ps().statusFlags = 0;
  EXPECT_TRUE(Draw(61).empty()) << "not spectating";
}

// Status flag 0x4000 marks a player who is following someone, and client 9 has been given no name
// here. Two texts are drawn, and the second is the name, for which "?" steps in.
TEST_F(OwnerDrawTest, AFollowedPlayerWithoutANameIsAQuestionMark) {
  EXPECT_TRUE(Draw(60).empty()) << "not following";
  Ps().statusFlags = 0x4000;
  Ps().clientNum = 9;
  const std::vector<std::string> texts = Texts(Draw(60));
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "?");
}

TEST_F(OwnerDrawTest, TheSprintMeterTurnsExhaustedWhenNoTimeIsLeft) {
  // The colour starts at black with full alpha, so a red of 0.8 must have been written by the
  // call, while an alpha of 1 shows that it was left alone.
  float color[4] = {0, 0, 0, 1};
  Ps().pm_type = 7;
  CG_GetSprintMeterColor(0, color);
  EXPECT_NEAR(color[0], 0.8f, 1e-6f) << "dead: the full colour";
  EXPECT_EQ(color[3], 1.0f) << "its alpha kept";
}


TEST_F(OwnerDrawTest, TheCenterPrintIsCentredOnTheRectangleAndFadesOverItsLast100Ms) {
  Set(Dvar_HashName("cg_centerPrintTime"), "3");
  *CG_GetCenterPrint(0) = CgCenterPrint{};
  // The leading 0x1f byte is not part of what is drawn. A hex escape takes in as many hex digits
  // as follow it, so a message starting with a letter from a to f, such as "done", would need its
  // literal split after the escape; "well" and "later" do not.
  CG_CenterPrint(0, "\x1fwell done", 1);
  const FontHandle* font = UI_GetFontHandle(CL_GetActiveScreenMapping(0), 0);
  ASSERT_NE(font, nullptr);
  CgOwnerDrawItem item = Item(320, 240, 40, 20, kWhite);
  item.font = font;
  ClearDrawn();
  CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_CENTER_PRINT);
  const std::vector<Drawn2D> first = Read();
  ASSERT_EQ(Texts(first), std::vector<std::string>{"well done"});
  EXPECT_EQ(first[0].a, 255);
  // The expected place is worked out with the same font and the scale of 0.5 that the drawer uses.
  // The tolerance of 0.51 leaves room for rounding to whole units.
  const float width = static_cast<float>(UI_TextWidth("well done", 0, font, 0.5f));
  EXPECT_NEAR(first[0].x, 320.0f - width * 0.5f, 0.51f) << "its middle on the rectangle's x";
  Advance(2950);
  const std::vector<Drawn2D> fading = Draw(CG_OWNERDRAW_CENTER_PRINT);
  ASSERT_EQ(fading.size(), 1u);
  EXPECT_NEAR(fading[0].a, 128, 1) << "50 ms of the 100 ms fade left";
  Advance(50);
  EXPECT_TRUE(Draw(CG_OWNERDRAW_CENTER_PRINT).empty());
  EXPECT_EQ(CG_GetCenterPrint(0)->startTime, 0) << "an expired print is cleared";
  EXPECT_EQ(CG_GetCenterPrint(0)->priority, 0);
  CG_CenterPrint(0, "\x1flater", 0);
  // The start is moved 10 ms ahead of the clock, as can happen when the game time jumps back. The
  // draw must drop such a print instead of showing it for longer than its time.
  CG_GetCenterPrint(0)->startTime = cgameGlob[0].time + 10;
  EXPECT_TRUE(Draw(CG_OWNERDRAW_CENTER_PRINT).empty());
  EXPECT_EQ(CG_GetCenterPrint(0)->startTime, 0) << "a print starting in the future is cleared";
}

TEST_F(OwnerDrawTest, TheHealthAndFriendlyIconsStayTheMediasBesideTheWeaponIcons) {
  // The icons are told apart by address alone, so three blank materials are enough as long as they
  // are separate objects.
  static Material health{}, friendly{}, gunIcon{};
  CgMedia* media = const_cast<CgMedia*>(CG_GetMedia());
  // The media table is shared by the whole client game, so its two entries are saved here and put
  // back at the end. The checks in the loop are EXPECTs, which do not leave the test early and
  // skip that.
  Material* const saved[2] = {media->hints[0], media->hints[1]};
  media->hints[0] = &health;
  media->hints[1] = &friendly;
  WeaponBuilder b("q7_od_iconed_mp");
  b.Pointer(WEAPON_KEY_HUD_ICON, &gunIcon);
  const WeaponValue gun = Add(b);
  ClientEntity* cent = CG_GetClientEntity(0, 100);
  cent->flags = CG_CENT_VALID;
  cent->currentState.eType = 3;
  cent->currentState.weapon = gun;
  SetConfigstring(CG_HINT_STRING_FIRST_CS + 3, "Revive");
  struct Case {
    const char* what;
    int type;
    const Material* icon;  // null: nothing drawn
  };
  // Entry 4 is the friendly icon and also where weapon index 0 would sit: the media keep it.
  const Case cases[] = {
      {"health", HINT_HEALTH, &health},
      {"friendly", HINT_FRIENDLY, &friendly},
      {"a weapon on the ground: its own HUD icon", 5, &gunIcon},
      {"an icon number past the weapons", 4 + 250, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without this reset the prompt captured in the previous case could linger, and its icon would
    // be found where the last case expects none.
    CG_ResetPrompts(0);
    PlayerHint f = BG_PlayerHint(&Ps());
    f.type = static_cast<uint8_t>(c.type);
    f.entity = 100;
    f.string = 3;
    const Material* drawn = nullptr;
    for (const Drawn2D& d : Draw(72)) {
      if (d.kind == "pic") drawn = d.material;
    }
    EXPECT_EQ(drawn, c.icon);
  }
  media->hints[0] = saved[0];
  media->hints[1] = saved[1];
}

TEST_F(OwnerDrawTest, StockRunsLowAtAFifthOfItsMaximumCappedAt999) {
  struct Case {
    const char* what;
    int max, stock;
    bool low;
  };
  // The stock is low when five times it is no more than the maximum, with the maximum cut to 999.
  // So 20 of 100 is low and 21 is not; for a maximum of 5000, 199 gives 995 and is low, while 200
  // gives 1000 and is not. A maximum of 0 with no stock counts as low, a negative one does not.
  const Case cases[] = {
      {"a fifth left", 100, 20, true},
      {"one more than a fifth", 100, 21, false},
      {"no maximum and none left", 0, 0, true},
      {"a negative maximum", -1, -5, false},
      {"a maximum past 999 counts as 999", 5000, 199, true},
      {"and a fifth of 999 is below 200", 5000, 200, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = "q7_od_stock" + std::to_string(n++) + "_mp";
    WeaponBuilder b(name.c_str());
    b.Ammo(name.c_str(), name.c_str());
    b.Int(offsetof(WeaponDef, maxAmmo), c.max);
    const WeaponValue w = Add(b);
    Ps() = PlayerState{};
    Give(1, w, 0, c.stock);
    EXPECT_EQ(CG_IsStockLow(&Ps(), w, false), c.low);
  }
  Ps() = PlayerState{};
  EXPECT_FALSE(CG_IsStockLow(&Ps(), 0, false)) << "no weapon has no stock to run low";
}

TEST_F(OwnerDrawTest, TheDetonatePromptShowsUntilItsEndTimeThenWhileAThrownDeviceWaits) {
  WeaponBuilder charge("q7_od_charge_mp");
  charge.Byte(WEAPON_KEY_DETONATE, 1);
  const WeaponValue detonatable = Add(charge);
  const WeaponValue plain = Add(WeaponBuilder("q7_od_frag_mp"));
  struct Case {
    const char* what;
    int32_t endIn;  // the end time from now
    uint32_t state;
    bool carried, placed, flag;
    bool shown;
    bool setting = true;
  };
  // Up to and including the end time the prompt shows whatever the weapon is doing. After that all
  // of these must hold: the offhand is held or thrown but not just starting, it is still carried,
  // it can detonate, and a device of it is out. The setting overrides both ways.
  const Case cases[] = {
      {"before the end time, nothing else asked", 500, WEAPON_READY, false, false, false, true},
      {"at the end time", 0, WEAPON_READY, false, false, false, true},
      {"past it", -1, WEAPON_READY, false, false, false, false},
      {"past it, held with a device out", -1, WEAPON_OFFHAND_HOLD, true, true, true, true},
      {"past it, thrown with a device out", -1, WEAPON_OFFHAND, true, true, true, true},
      {"being thrown", -1, WEAPON_OFFHAND_START, true, true, true, false},
      {"no device out", -1, WEAPON_OFFHAND_HOLD, true, false, true, false},
      {"a weapon that does not detonate", -1, WEAPON_OFFHAND_HOLD, true, true, false, false},
      {"an offhand no longer carried", -1, WEAPON_OFFHAND_HOLD, false, true, true, false},
      {"the prompt turned off", 500, WEAPON_OFFHAND_HOLD, true, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Ps() = PlayerState{};
    // The end time can be extended but not shortened, so without this reset the 500 ms of the
    // first case would keep the prompt up in the cases that expect it gone.
    CG_ResetPrompts(0);
    Set(0xAFB75BCF, c.setting ? "1" : "0");  // hudDetonatePrompt
    CG_ExtendDetonatePrompt(0, cgameGlob[0].time + c.endIn);
    Ps().hands[0].weaponState = c.state;
    Ps().offHandWeapon = c.flag ? detonatable : plain;
    // The carried offhand goes into list slot 2, and the placed device is marked in record 2,
    // because the two arrays are matched by index.
    if (c.carried) Ps().weapons[2] = Ps().offHandWeapon;
    Ps().weaponRecords[2].placedDevice = c.placed ? 1 : 0;
    EXPECT_EQ(Texts(Draw(86)), c.shown ? std::vector<std::string>{"Press [Unbound] to detonate"}
                                       : std::vector<std::string>{});
  }
  // The end time only grows.
  CG_ResetPrompts(0);
  Ps() = PlayerState{};
  Set(0xAFB75BCF, "1");
  CG_ExtendDetonatePrompt(0, cgameGlob[0].time + 500);
  // An earlier end time must not replace the later one. At 400 ms the prompt is still inside the
  // 500 ms asked for first.
  CG_ExtendDetonatePrompt(0, cgameGlob[0].time - 100);
  Advance(400);
  EXPECT_EQ(Texts(Draw(86)).size(), 1u);
}

// Adds a grenade in list slot 1, with two rounds, as both the current offhand and the lethal one.
// Tests change its ammunition through the records with index 1, and put a tactical offhand in slot
// 2 when they need a second. The icon is a member because the weapon keeps a pointer to it while
// the test draws.
class OffhandDrawTest : public OwnerDrawTest {
 protected:
  void SetUp() override {
    OwnerDrawTest::SetUp();
    WeaponBuilder b("q7_od_grenade_mp");
    b.Ammo("q7_od_grenade_mp", "q7_od_grenade_mp");
    b.Int(offsetof(WeaponDef, clipSize), 4);
    b.Int(offsetof(WeaponDef, maxAmmo), 4);
    b.Pointer(WEAPON_KEY_HUD_ICON, &icon_);
    grenade_ = Add(b);
    Give(1, grenade_, 2, 2);
    Ps().offHandWeapon = grenade_;
    Ps().offHandPrimary = grenade_;
  }
  // A second offhand with its icon, carried in list slot 2 with one in the clip.
  WeaponValue AddOffhand(const char* name, const Material* icon) {
    WeaponBuilder b(name);
    b.Ammo(name, name);
    b.Int(offsetof(WeaponDef, clipSize), 4);
    b.Pointer(WEAPON_KEY_HUD_ICON, icon);
    const WeaponValue w = Add(b);
    Give(2, w, 1, 1);
    return w;
  }
  Material icon_{};
  WeaponValue grenade_ = 0;
};

TEST_F(OffhandDrawTest, TheCountIsTheStockAndANoneLeftCountIsRed) {
  const float red[4] = {CG_HUD_WARNING_COLOR[0], CG_HUD_WARNING_COLOR[1], CG_HUD_WARNING_COLOR[2], 1.0f};
  struct Case {
    const char* what;
    int stock;
    std::string line;
  };
  const Case cases[] = {
      {"two left", 2, "text 2 " + ColorBytes(kWhite)},
      {"none left", 0, "text 0 " + ColorBytes(red)},
  };
  static FontHandle font{"test", 24, nullptr};
  for (const Case& c : cases) {
    // Record 1 belongs to the grenade given in SetUp. Changing its count alone, with the clip left
    // at two, shows that the number comes from the stock.
    Ps().ammoRecords[1].count = c.stock;
    CgOwnerDrawItem item = Item(100, 100, 20, 20, kWhite);
    item.font = &font;
    ClearDrawn();
    CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_OFFHAND_COUNT);
    EXPECT_EQ(Drawn(), std::vector<std::string>{c.line}) << c.what;
  }
}

// The tactical item's id is the lethal one's plus 1. With 2 and 3 in stock, a mix-up of the two
// would show. An empty tactical slot still draws its count, as "0", while its icon draws nothing.
TEST_F(OffhandDrawTest, TheLethalAndTheTacticalCountsEachShowTheirOwnStock) {
  WeaponBuilder b("q7_od_flash_mp");
  b.Ammo("q7_od_flash_mp", "q7_od_flash_mp");
  b.Int(offsetof(WeaponDef, clipSize), 4);
  b.Int(offsetof(WeaponDef, maxAmmo), 4);
  const WeaponValue flash = Add(b);
  Give(2, flash, 3, 3);
  Ps().offHandSecondary = flash;
  EXPECT_EQ(Texts(Draw(CG_OWNERDRAW_OFFHAND_COUNT)), std::vector<std::string>{"2"}) << "the lethal grenade";
  EXPECT_EQ(Texts(Draw(CG_OWNERDRAW_OFFHAND_COUNT + 1)), std::vector<std::string>{"3"}) << "the tactical";
  Ps().offHandSecondary = 0;
  EXPECT_EQ(Texts(Draw(CG_OWNERDRAW_OFFHAND_COUNT + 1)), std::vector<std::string>{"0"}) << "no tactical held";
}

TEST_F(OffhandDrawTest, HiddenWhileDeadOrWithTheHudFlagsOrAClearColour) {
  // These three draws prove that the items appear for a living player with no flags set, so an
  // empty result below is due to the case's own state.
  ASSERT_EQ(Draw(CG_OWNERDRAW_OFFHAND_COUNT).size(), 1u);
  ASSERT_EQ(Draw(CG_OWNERDRAW_OFFHAND_ICON).size(), 1u);
  ASSERT_EQ(Draw(CG_OWNERDRAW_WEAPON_ICON_SMALL).size(), 1u);
  struct Case {
    const char* what;
    uint8_t pm;
    uint32_t weapFlags;
    int32_t eFlags;
  };
  const Case cases[] = {
      {"dead", 7, 0, 0},
      {"weapon flags of 0x80", 0, 0x80, 0},
      {"entity flag bit 21", 0, 0, 1 << 21},
  };
  for (const Case& c : cases) {
    Ps().pm_type = c.pm;
    Ps().weapFlags = c.weapFlags;
    Ps().eFlags = c.eFlags;
    for (int id : {CG_OWNERDRAW_OFFHAND_COUNT, CG_OWNERDRAW_OFFHAND_ICON, CG_OWNERDRAW_WEAPON_ICON_SMALL}) {
      EXPECT_TRUE(Draw(id).empty()) << c.what << " " << id;
    }
  }
}

TEST_F(OffhandDrawTest, TheIconPulsesForTwoSecondsAfterTheOffhandChanges) {
  Set(Dvar_HashName("hudOffhandPulseTime"), "2");
  Set(Dvar_HashName("hudOffhandPulsePeriod"), "0.5");
  struct Step {
    int advance;
    int alpha;
  };
  // cos(t x 2 pi / 0.5 s) x 0.5 + 0.5 of full alpha.
  const Step steps[] = {{0, 255}, {125, 128}, {125, 0}, {250, 255}, {1375, 128}, {250, 255}};
  // The last step is past the two seconds: steady again.
  for (const Step& s : steps) {
    Advance(s.advance);
    const std::vector<Drawn2D> drawn = Draw(CG_OWNERDRAW_OFFHAND_ICON, 100, 100, 32, 32);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NEAR(drawn[0].a, s.alpha, 1) << "at " << cgameGlob[0].time;
  }
  // The clip is emptied after the pulse has ended, so the red icon is expected at full alpha.
  Ps().clipRecords[1].clip[0] = 0;
  static FontHandle font{"test", 24, nullptr};
  CgOwnerDrawItem item = Item(100, 100, 32, 32, kWhite);
  item.font = &font;
  ClearDrawn();
  CG_OwnerDrawItem(0, &item, CG_OWNERDRAW_OFFHAND_ICON);
  const float red[4] = {CG_HUD_WARNING_COLOR[0], CG_HUD_WARNING_COLOR[1], CG_HUD_WARNING_COLOR[2], 1.0f};
  EXPECT_EQ(Drawn(), std::vector<std::string>{PicLine(100, 100, 32, 32, red)}) << "no clip ammo: red";
}

TEST_F(OffhandDrawTest, TheLethalAndTheTacticalIconItemsEachShowTheirOwnOffhand) {
  Material flashIcon{};
  Ps().offHandSecondary = AddOffhand("q7_od_flash_mp", &flashIcon);
  struct Case {
    int id;
    const Material* icon;
  };
  const Case cases[] = {
      {CG_OWNERDRAW_WEAPON_ICON_SMALL, &icon_},
      {CG_OWNERDRAW_WEAPON_ICON_SMALL + 1, &flashIcon},
      {CG_OWNERDRAW_OFFHAND_ICON, &icon_},
      {CG_OWNERDRAW_OFFHAND_ICON + 1, &flashIcon},
  };
  for (const Case& c : cases) {
    const std::vector<Drawn2D> drawn = Draw(c.id, 100, 100, 32, 32);
    ASSERT_EQ(drawn.size(), 1u) << c.id;
    EXPECT_EQ(drawn[0].material, c.icon) << c.id;
  }
  Ps().offHandSecondary = 0;
  for (int id : {CG_OWNERDRAW_WEAPON_ICON_SMALL + 1, CG_OWNERDRAW_OFFHAND_ICON + 1}) {
    EXPECT_TRUE(Draw(id).empty()) << "no tactical held: " << id;
  }
}

TEST_F(OffhandDrawTest, AChangeOfOneOffhandPulsesOnlyItsOwnIcon) {
  Set(Dvar_HashName("hudOffhandPulseTime"), "2");
  Set(Dvar_HashName("hudOffhandPulsePeriod"), "0.5");
  Ps().offHandSecondary = AddOffhand("q7_od_smoke_mp", &icon_);
  // Gives -1 when the item did not draw exactly one picture, a value no alpha byte can have, so a
  // missing icon cannot pass for a faded one.
  const auto alpha = [&](int id) {
    const std::vector<Drawn2D> drawn = Draw(id, 100, 100, 32, 32);
    return drawn.size() == 1 ? drawn[0].a : -1;
  };
  // The first draw of each icon starts its own pulse. Both are drawn once and left to run out over
  // 3000 ms, so that what follows comes from the change made below.
  alpha(CG_OWNERDRAW_OFFHAND_ICON);
  alpha(CG_OWNERDRAW_OFFHAND_ICON + 1);
  Advance(3000);
  ASSERT_EQ(alpha(CG_OWNERDRAW_OFFHAND_ICON), 255);
  ASSERT_EQ(alpha(CG_OWNERDRAW_OFFHAND_ICON + 1), 255);
  // Both offhands are now the same weapon. The tactical item must still notice the change in its
  // own slot, and the lethal item must stay steady.
  Ps().offHandSecondary = grenade_;  // the tactical changes
  EXPECT_EQ(alpha(CG_OWNERDRAW_OFFHAND_ICON + 1), 255) << "the pulse starts at full";
  Advance(125);
  EXPECT_NEAR(alpha(CG_OWNERDRAW_OFFHAND_ICON + 1), 128, 1) << "a quarter period into the pulse";
  EXPECT_EQ(alpha(CG_OWNERDRAW_OFFHAND_ICON), 255) << "the lethal grenade did not change";
}

// Fixture for the game-message lines, which are drawn by a call of their own and not through an
// owner-draw id. The ring holds four lines for 12000 ms each; tests add messages, move the clock,
// then split the drawn commands into texts and the boxes behind them.
class GameMessageLineTest : public OwnerDrawTest {
 protected:
  void SetUp() override {
    OwnerDrawTest::SetUp();
    CG_RegisterHudMaterials();
    Set(0xC219DBE9, "4");      // chatLineCount
    Set(0x5958BD23, "12000");  // chatLineTime
  }
  static std::vector<Drawn2D> DrawLines() {
    ClearDrawn();
    CG_DrawGameMessages(0);
    return Read();
  }
  static std::vector<Drawn2D> Only(const std::vector<Drawn2D>& drawn, const char* kind) {
    std::vector<Drawn2D> out;
    for (const Drawn2D& d : drawn) {
      if (d.kind == kind) out.push_back(d);
    }
    return out;
  }
};

TEST_F(GameMessageLineTest, LinesFadeOverTheirLast200Ms) {
  CG_AddGameMessage(0, "hello", 0);
  struct Case {
    int32_t remaining;
    int alpha;  // -1: not drawn
  };
  const Case cases[] = {{1000, 255}, {201, 255}, {200, 255}, {100, 128}, {1, 1}, {0, -1}};
  const int32_t added = cgameGlob[0].time;
  for (const Case& c : cases) {
    // The clock is set from the time the line was added and not stepped, so each case stands
    // alone. The alpha is the remaining time over 200 ms: 100 left gives 128, 1 left gives 1, and
    // at 0 the line is not drawn.
    cgameGlob[0].time = added + 12000 - c.remaining;
    const std::vector<Drawn2D> texts = Only(DrawLines(), "text");
    if (c.alpha < 0) {
      EXPECT_TRUE(texts.empty()) << c.remaining;
      continue;
    }
    ASSERT_EQ(texts.size(), 1u) << c.remaining;
    EXPECT_EQ(texts[0].text, "hello");
    EXPECT_NEAR(texts[0].a, c.alpha, 1) << c.remaining;
  }
  EXPECT_NEAR(CG_MessageLineAlpha(100), 0.5f, 1e-6f);
  EXPECT_EQ(CG_MessageLineAlpha(200), 1.0f);
}

TEST_F(GameMessageLineTest, TheNewestLineIsLowestOnABoxAsWideAsItsText) {
  CG_AddGameMessage(0, "^1red line", 0);
  // The two lines get different times, as messages from separate frames would.
  Advance(10);
  CG_AddGameMessage(0, "white line", 0);
  const std::vector<Drawn2D> drawn = DrawLines();
  const std::vector<Drawn2D> texts = Only(drawn, "text"), boxes = Only(drawn, "pic");
  ASSERT_EQ(texts.size(), 2u);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(texts[0].text, "white line") << "from the newest back";
  EXPECT_EQ(texts[1].text, "^1red line");
  EXPECT_NEAR(texts[0].y - texts[1].y, 16.0f, 0.01f) << "16 units a line below 768 pixels of height";
  EXPECT_NEAR(boxes[0].y - boxes[1].y, 16.0f, 0.01f);
  EXPECT_NEAR(boxes[0].h, 16.0f, 0.01f);
  // 0.6 of 255 is 153.
  EXPECT_EQ(boxes[0].a, 153) << "0.6 alpha";
  const FontHandle* font = UI_GetFontHandle(CL_GetActiveScreenMapping(0), 0);
  ASSERT_NE(font, nullptr);
  EXPECT_NEAR(boxes[1].w, UI_TextWidth("^1red line", 0, font, 16.0f / 48.0f) + 36.0f, 0.51f)
      << "the text's width and three gaps of 12";
}

TEST_F(GameMessageLineTest, ALineCountOfZeroOrMessagesOffDrawNone) {
  CG_AddGameMessage(0, "hello", 0);
  ASSERT_FALSE(DrawLines().empty());
  Set(0xC219DBE9, "0");
  EXPECT_TRUE(DrawLines().empty()) << "line count 0";
  Set(0xC219DBE9, "4");
  Set(Dvar_HashName("cg_showGameMessages"), "0");
  EXPECT_TRUE(DrawLines().empty()) << "messages off";
  Set(Dvar_HashName("cg_showGameMessages"), "1");
  ASSERT_FALSE(DrawLines().empty());
  // One millisecond past the line time. Drawing is also what removes the expired line, so the
  // ring's two ends are compared after the draw.
  cgameGlob[0].time += 12001;
  EXPECT_TRUE(DrawLines().empty());
  EXPECT_EQ(CG_GetChatHistory(0)->tail, CG_GetChatHistory(0)->head) << "an expired line leaves the ring";
}

// The ring's slots follow the count in force: after lowering it each of its slots shows once.
TEST_F(GameMessageLineTest, ALineCountLoweredSinceTheLinesWereWrittenShowsEachSlotOnce) {
  // With four slots the texts fill slots 0 to 3. After the count drops to 2, a line's slot is its
  // number modulo 2, so the newest two numbers, 3 and 2, land on slots 1 and 0, which hold "two"
  // and "one". The tail moves up as well, leaving two lines in the ring.
  for (const char* text : {"one", "two", "three", "four"}) CG_AddGameMessage(0, text, 0);
  Set(0xC219DBE9, "2");
  std::vector<std::string> texts;
  for (const Drawn2D& d : Only(DrawLines(), "text")) texts.push_back(d.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"two", "one"}));
  EXPECT_EQ(CG_GetChatHistory(0)->head - CG_GetChatHistory(0)->tail, 2);
}

}  // namespace

// A talking remote player of the game session, listed in the talker items with its name and talk
// icon; the voice filter and the parabolic perk choose who is shown and how.
TEST_F(OwnerDrawTest, ListedTalkersShowTheirTalkIconAndName) {
  constexpr int kTalker = 3;
  constexpr int kQuiet = 4;
  CG_RegisterHudRuleDvars(BG_DVAR_BLOCK_FLAGS);  // voiceIconFilter
  BG_RegisterPerkSettings();   // the parabolic talker icon
  CG_RegisterTeamColorDvars();
  cgameGlob[0].clientNum = 0;
  g_clCGameTime[0].cgameRunning = 1;  // the game that gave the local player client number 0
  g_clLocal[0].connectionState = CA_DISCONNECTED;  // names from the party
  PartyMemberNames bob{};
  strcpy(bob.name, "Bob");
  Party_SetMemberNamesForTest(true, kTalker, &bob);
  // The session has five members, numbers 0 to 4. Member 4 does not talk, so a list that took in
  // silent players would give the second item something to draw.
  q7test::GameSessionMembers members(kQuiet + 1, 0x100);
  Voice_ClearLastVoiceTimes();
  q7test::SetMemberTalking(kTalker, true);
  q7test::SetMemberTalking(0, true);  // the local player talks too, but is never listed
  CG_GetClientInfo(0, kTalker)->valid = 1;
  const int parabolic = BG_GetPerkIndexForName("specialty_parabolic");
  struct Case {
    const char* what;
    const char* filter;
    uint32_t ownTeam, talkerTeam;
    bool perk;
    bool shown;
  };
  // The filter is judged by team, and team 0 is free for all, where another player is not treated
  // as an enemy. The perk changes just the enemy's colour, so the friend with the perk expects the
  // item's own.
  const Case cases[] = {
      {"a friend, all shown", "ALL", 1, 1, false, true},
      {"an enemy, all shown", "ALL", 1, 2, false, true},
      {"free for all counts nobody as an enemy", "ENEMY", 0, 2, false, false},
      {"no icons at all", "NONE", 1, 1, false, false},
      {"friends only skips an enemy", "FRIENDLY", 1, 2, false, false},
      {"enemies only skips a friend", "ENEMY", 1, 1, false, false},
      {"an enemy heard through the parabolic perk", "ENEMY", 1, 2, true, true},
      {"the perk changes nothing for a friend", "ALL", 1, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set(0x4D1C373A, c.filter);
    CG_GetClientInfo(0, 0)->team = c.ownTeam;
    CG_GetClientInfo(0, kTalker)->team = c.talkerTeam;
    // The perk bits are cleared first, or the perk from one case would carry over to the next.
    memset(Ps().perks, 0, sizeof(Ps().perks));
    if (c.perk) BG_SetPerk(Ps().perks, parabolic);
    const std::vector<Drawn2D> drawn = Draw(203, 100, 200, 16, 16);
    if (!c.shown) {
      EXPECT_TRUE(drawn.empty());
      continue;
    }
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].kind, "pic");
    EXPECT_EQ(drawn[1].text, "Bob");
    // The icon starts at x 100 and is 16 wide, and a gap of 2 follows, which puts the name at 118.
    EXPECT_FLOAT_EQ(drawn[1].x, 118.0f) << "right of the icon";
    // The item is white, so its green byte is 255; any other green means that the colour was
    // replaced.
    if (c.perk && c.talkerTeam != c.ownTeam) EXPECT_NE(drawn[1].g, 255) << "in the enemy colour";
    else EXPECT_EQ(drawn[1].g, 255) << "in the item colour";
  }
  Set(0x4D1C373A, "ALL");
  // Id 203 is the first talker in the list and 204 the second. The local player talks too, so if
  // that voice were listed, this item would not be empty.
  EXPECT_TRUE(Draw(204).empty()) << "only one talker";
  CG_GetClientInfo(0, kTalker)->valid = 0;
  EXPECT_TRUE(Draw(203).empty()) << "a talker without client information";
  // The voice times, the party names and the running flag are shared state outside the fixture, so
  // the test puts them back itself.
  Voice_ClearLastVoiceTimes();
  Party_SetMemberNamesForTest(true, 0, nullptr);
  g_clCGameTime[0].cgameRunning = 0;
}
