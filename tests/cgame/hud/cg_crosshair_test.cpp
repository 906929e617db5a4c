// The crosshair: arms and alpha by the aim spread, nothing while fully aimed in first person or
// with the crosshair off, the scope overlay's quarter mirroring and full picture with the view
// it restricts, and the crosshair colour by what is under it.

#include "cgame/hud/cg_crosshair.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bgame/bg_crosshair_fields.h"
#include "bgame/bg_crosshair_weapon.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/cg_test_process.h"
#include "cgame/hud/cg_crosshair_services.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_weapon_panel_services.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_material_types.h"

namespace {

struct Pic {
  const Material* material;
  float x, y, w, h, s0, t0, s1, t1;
  int alpha;
};

class CrosshairTest : public ::testing::Test {
 protected:
  void SetUp() override {
    q7test::CgTestProcess();
    CG_RegisterCrosshairDvars();
    CG_ResetServerHandlerState(0);  // the HUD shows from the client game's start
    R_InitCommandLists();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);  // one pixel a unit
    CgActiveFrameState* cg = CG_GetActiveFrameState(0);
    cg->scene = GfxSceneDef{};
    for (int i = 0; i < 3; i++) cg->scene.viewAxis[i][i] = 1.0f;
    cg->scene.tanHalfFovX = 1.0f;
    cg->scene.tanHalfFovY = 0.75f;
    cg->scene.viewport = {0, 0, 640, 480};
    ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->weapon = 1;
    *CG_ClientGameState(0) = CgClientGameState{};
    weapons = std::make_unique<TestCrosshairWeapons>(1);
    fields = BgCrosshairFields{};
    fields.centerReticle = &reticle;
    fields.centerReticleSize = 8;
    fields.arms = &arm;
    fields.armSize = 10;
    fields.minArmDistance = 6;
    fields.aimFadeFractions[0] = fields.aimFadeFractions[1] = 0.5f;
    Apply();
    Dvar_SetIntByHash(Dvar_HashName("cg_crosshairOff"), "cg_crosshairOff", 0);
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    weapons.reset();
  }
  void Apply() { weapons->Set(1, fields); }
  // The pictures and turned quads drawn since the list was last emptied.
  static std::vector<Pic> Drawn(uint16_t id) {
    std::vector<Pic> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      std::memcpy(&header, list->base + at, sizeof(header));
      if (header.size == 0) break;
      if (header.id == id && id == RC_DRAW_PIC) {
        GfxCmdDrawPic p;
        std::memcpy(&p, list->base + at, sizeof(p));
        out.push_back({p.material, p.x, p.y, p.w, p.h, p.s0, p.t0, p.s1, p.t1, p.color[3]});
      } else if (header.id == id && id == RC_DRAW_QUAD_EX) {
        GfxCmdDrawQuadEx q;
        std::memcpy(&q, list->base + at, sizeof(q));
        out.push_back({q.material, q.xy[0][0], q.xy[0][1], 0, 0, q.s0, q.t0, q.s1, q.t1, q.color[3]});
      }
      at += header.size;
    }
    return out;
  }
  static void Restart() {
    R_ShutdownCommandLists();
    R_InitCommandLists();
  }
  PlayerState* ps = nullptr;
  std::unique_ptr<TestCrosshairWeapons> weapons;
  BgCrosshairFields fields{};
  Material reticle{}, arm{}, overlay{};
};

TEST_F(CrosshairTest, TheArmsFadeToTheMinimumAlphaAtFullSpread) {
  struct Case {
    float spreadScale;
    int armAlpha;  // of 255
  };
  // Base alpha (1 - s / 255) times the crosshair alpha 1, never below the minimum 0.5.
  const Case cases[] = {{0.0f, 255}, {63.75f, 191}, {255.0f, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spreadScale);
    Restart();
    ps->aimSpreadScale = c.spreadScale;
    CG_DrawCrosshair(0);
    const std::vector<Pic> arms = Drawn(RC_DRAW_QUAD_EX);
    ASSERT_EQ(arms.size(), 4u);
    for (const Pic& a : arms) EXPECT_NEAR(a.alpha, c.armAlpha, 1);
    const std::vector<Pic> centre = Drawn(RC_DRAW_PIC);
    ASSERT_EQ(centre.size(), 1u);
    EXPECT_FLOAT_EQ(centre[0].w, 8.0f);
    EXPECT_FLOAT_EQ(centre[0].x, 320.0f - 4.0f);
  }
}

TEST_F(CrosshairTest, NothingIsDrawnWhenOffOrFullyAimedInFirstPerson) {
  struct Case {
    const char* what;
    int off;
    float ads;
    bool thirdPerson;
    bool keep;
    bool drawn;
  };
  const Case cases[] = {
      {"hip fire", 0, 0.0f, false, false, true},
      {"off", 1, 0.0f, false, false, false},
      {"fully aimed", 0, 1.0f, false, false, false},
      {"fully aimed, kept by the weapon", 0, 1.0f, false, true, true},
      {"fully aimed in third person", 0, 1.0f, true, false, true},
      {"off in third person", 1, 1.0f, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    Dvar_SetIntByHash(Dvar_HashName("cg_crosshairOff"), "cg_crosshairOff", c.off);
    ps->adsFraction = c.ads;
    CG_ClientGameState(0)->thirdPersonSpectating = c.thirdPerson ? 1 : 0;
    fields.keepWhileAds = c.keep;
    Apply();
    CG_DrawCrosshair(0);
    EXPECT_EQ(!Drawn(RC_DRAW_PIC).empty(), c.drawn);
  }
}

TEST_F(CrosshairTest, AQuarterOverlayIsMirroredAndAFullOneRestrictsTheView) {
  fields.overlays[BG_OVERLAY_NORMAL] = &overlay;
  struct Case {
    float w, h;
    int pictures;  // overlay pictures, without the fill
    float left, top, right, bottom;  // the overlay's area in pixels
    bool restricts;
  };
  const Case cases[] = {
      {300, 200, 4, 20, 40, 620, 440, false},
      {640, 480, 1, 0, 0, 640, 480, true},
      {400, 300, 1, 120, 90, 520, 390, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    Restart();
    fields.overlayWidth = c.w;
    fields.overlayHeight = c.h;
    Apply();
    CgActiveFrameState* cg = CG_GetActiveFrameState(0);
    cg->scene.viewport = {0, 0, 640, 480};
    ps->adsFraction = 1.0f;
    CG_UpdateScopeViewRect(0);
    EXPECT_EQ(CG_GetScopeViewRect(0)->set != 0, c.restricts);
    if (c.restricts) {
      EXPECT_EQ(cg->scene.viewport.x, c.left);
      EXPECT_EQ(cg->scene.viewport.width, c.right - c.left);
      EXPECT_EQ(cg->scene.viewport.height, c.bottom - c.top);
    }
    EXPECT_EQ(cg->scopeOverlayDrawn, 1);
    CG_DrawCrosshair(0);  // fully aimed: the overlay only
    std::vector<Pic> pics;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const Pic& p : Drawn(RC_DRAW_PIC)) {
      if (p.material != &overlay || p.s0 == p.s1 || p.t0 == p.t1) continue;  // the edge fill stretches one texel
      pics.push_back(p);
      minX = std::min(minX, p.x), minY = std::min(minY, p.y);
      maxX = std::max(maxX, p.x + p.w), maxY = std::max(maxY, p.y + p.h);
    }
    ASSERT_EQ(static_cast<int>(pics.size()), c.pictures);
    EXPECT_FLOAT_EQ(minX, c.left);
    EXPECT_FLOAT_EQ(minY, c.top);
    EXPECT_FLOAT_EQ(maxX, c.right);
    EXPECT_FLOAT_EQ(maxY, c.bottom);
    if (c.pictures == 4) {
      // Top-right mirrored horizontally, bottom-left vertically, bottom-right both.
      int mirroredS = 0, mirroredT = 0;
      for (const Pic& p : pics) mirroredS += p.s0 > p.s1, mirroredT += p.t0 > p.t1;
      EXPECT_EQ(mirroredS, 2);
      EXPECT_EQ(mirroredT, 2);
    }
  }
}

// Menus that hide while the player looks through a scope ask this: only in the game, and only
// while the overlay shows.
TEST_F(CrosshairTest, ThePlayerIsScopedInTheGameWhileTheOverlayShows) {
  fields.overlays[BG_OVERLAY_NORMAL] = &overlay;
  Apply();
  const struct {
    int state;
    float ads;
    bool scoped;
  } cases[] = {
      {CA_LOADING, 1.0f, false}, {CA_PRIMED, 1.0f, false}, {CA_ACTIVE, 1.0f, true}, {CA_ACTIVE, 0.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << " " << c.ads);
    g_clLocal[0].connectionState = c.state;
    ps->adsFraction = c.ads;
    EXPECT_EQ(CG_IsScoped(0), c.scoped);
    EXPECT_FALSE(CG_IsScopedThermal(0)) << "an ordinary scope";
  }
  g_clLocal[0].connectionState = CA_DISCONNECTED;
}

TEST_F(CrosshairTest, TheColourFollowsWhatIsUnderTheCrosshair) {
  struct Case {
    bool byTarget;
    uint32_t weapFlags;
    int kind;
  };
  const Case cases[] = {{true, 0, 0},
                        {true, CG_WEAPFLAG_FRIENDLY_UNDER_CROSSHAIR, 1},
                        {true, CG_WEAPFLAG_ENEMY_UNDER_CROSSHAIR, 2},
                        {true, CG_WEAPFLAG_FRIENDLY_UNDER_CROSSHAIR | CG_WEAPFLAG_ENEMY_UNDER_CROSSHAIR, 1},
                        {false, CG_WEAPFLAG_ENEMY_UNDER_CROSSHAIR, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.weapFlags);
    fields.colorByTarget = c.byTarget;
    Apply();
    ps->weapFlags = c.weapFlags;
    float color[4];
    EXPECT_EQ(CG_GetCrosshairColor(0, 0.5f, color), c.kind);
    EXPECT_FLOAT_EQ(color[3], 0.5f);
    // The side colours are the team colours' own, whichever registers first.
    const float expected[3][3] = {{1.0f, 1.0f, 1.0f}, {0.44f, 0.81f, 1.0f}, {1.0f, 0.02f, 0.01f}};
    for (int i = 0; i < 3; i++) EXPECT_NEAR(color[i], expected[c.kind][i], 0.5f / 255.0f) << i;  // kept as bytes
  }
}

// A turret or vehicle weapon (entity flags) or a mounted gun (status bit 22) is the used
// entity's weapon; without either, or with a number past the entities, there is none.
TEST_F(CrosshairTest, TheUsedEntitysWeaponOnlyWhileUsingIt) {
  CG_GetClientEntity(0, 100)->currentState.weapon = 7;
  struct Case {
    int32_t eFlags;
    uint32_t statusFlags;
    int16_t used;
    WeaponValue weapon;
  };
  const Case cases[] = {{0x800, 0, 100, 7},         {0x2000, 0, 100, 7}, {0, 1u << 22, 100, 7},
                        {0, 0, 100, 0},             {0x800, 0, -1, 0},   {0x800, 0, CG_MAX_ENTITIES, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eFlags << " " << c.statusFlags << " " << c.used);
    ps->eFlags = c.eFlags;
    ps->statusFlags = c.statusFlags;
    ps->usedEntityNum = c.used;
    EXPECT_EQ(CG_GetUsedEntityWeapon(0, ps), c.weapon);
  }
  EXPECT_EQ(CG_GetUsedEntityWeapon(0, nullptr), 0u);
  CG_GetClientEntity(0, 100)->currentState.weapon = 0;
}

// The scope overlay fades in over the weapon's own window of the aim: nothing before it, full
// after it, its picture's alpha the overlay fraction and the crosshair's fade what is left. A
// weapon without a window, and every weapon in third person, follows the plain aim fraction.
TEST_F(CrosshairTest, TheOverlayFadesInOverTheWeaponsWindowOfTheAim) {
  fields.overlays[BG_OVERLAY_NORMAL] = &overlay;
  fields.overlayWidth = 640;
  fields.overlayHeight = 480;
  struct Case {
    const char* what;
    float windowStart, windowEnd;
    float ads;
    bool thirdPerson;
    float fraction;
  };
  const Case cases[] = {
      {"not aiming", 0.5f, 1.0f, 0.0f, false, 0.0f},
      {"before the window", 0.5f, 1.0f, 0.25f, false, 0.0f},
      {"half through the window", 0.5f, 1.0f, 0.75f, false, 0.5f},
      {"past a window that ends early", 0.2f, 0.6f, 0.8f, false, 1.0f},
      {"fully aimed", 0.5f, 1.0f, 1.0f, false, 1.0f},
      {"in third person", 0.5f, 1.0f, 0.25f, true, 0.25f},
      {"no window of its own", 0.0f, 0.0f, 0.25f, false, 0.25f},
      {"a window that ends before it starts", 0.8f, 0.4f, 0.6f, false, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    fields.overlayIn[0] = c.windowStart;
    fields.overlayIn[1] = c.windowEnd;
    Apply();
    ps->adsFraction = c.ads;
    CG_ClientGameState(0)->thirdPersonSpectating = c.thirdPerson ? 1 : 0;
    EXPECT_FLOAT_EQ(CG_GetAdsOverlayFraction(0, ps), c.fraction);
    EXPECT_FLOAT_EQ(CG_GetCrosshairFade(0), 1.0f - c.fraction);
    int overlayAlpha = -1;
    for (const Pic& p : Drawn(RC_DRAW_PIC)) {
      if (p.material == &overlay && p.s0 != p.s1 && p.t0 != p.t1) overlayAlpha = p.alpha;
    }
    if (c.fraction > 0.01f) {
      EXPECT_NEAR(overlayAlpha, c.fraction * 255.0f, 1.0f);
    } else {
      EXPECT_EQ(overlayAlpha, -1) << "no overlay is drawn";
    }
  }
}

// Night vision is on while the player wears it, alive and in the game, outside thermal view and
// the killcams that leave the player's own view; the HUD pass writes the view's flag from it.
TEST_F(CrosshairTest, NightVisionIsOnWhileWornInThePlayersOwnView) {
  struct Case {
    const char* what;
    bool worn;
    uint8_t pmType;
    bool thermal;
    int killcamKind;  // -1 none
    bool on;
  };
  const Case cases[] = {
      {"worn", true, 0, false, -1, true},
      {"not worn", false, 0, false, -1, false},
      {"worn by a dead player", true, 7, false, -1, false},
      {"worn while spectating", true, 5, false, -1, false},
      {"worn in thermal view", true, 0, true, -1, false},
      {"worn during a player killcam", true, 0, false, CG_KILLCAM_PLAYER, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ps->weapFlags = c.worn ? 0x40 : 0;
    ps->pm_type = c.pmType;
    CG_GetActiveFrameState(0)->thermalViewOn = c.thermal ? 1 : 0;
    KillcamState* k = CG_GetKillcamState(0);
    k->active = c.killcamKind >= 0;
    k->kind = c.killcamKind >= 0 ? static_cast<uint32_t>(c.killcamKind) : 0u;
    EXPECT_EQ(CG_IsNightVisionOn(0), c.on);
    CG_SetNightVisionFlag(0, !c.on);
    CG_UpdateNightVisionFlag(0);
    EXPECT_EQ(CG_GetNightVisionFlag(0), c.on);
  }
  *CG_GetKillcamState(0) = KillcamState{};
  CG_GetActiveFrameState(0)->thermalViewOn = 0;
}

}  // namespace
