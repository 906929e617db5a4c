// The pulsing prompt under the crosshair when the displayed weapon's clip runs low.

#include <cfloat>
#include <cmath>

#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_owner_draw_local.h"
#include "cgame/hud/cg_weapon_panel.h"
#include "client/cl_controller.h"
#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "ui/menus/ui_main.h"

namespace {

constexpr uint8_t CG_PM_TYPE_DEAD_OR_LATER = 7;
constexpr uint8_t CG_PM_TYPE_NO_PROMPT = 5;
constexpr int32_t CG_EFLAGS_NO_PROMPT = 0x203800;
constexpr uint32_t CG_WEAPON_FLAGS_NO_PROMPT = 0x400002;
// One full turn of 2 pi per 1000 ms, which makes the pulse rate a count of cycles per second: the
// default 2.3 repeats about every 435 ms.
constexpr float CG_PULSE_RADIANS_PER_MS = 0.0062831854f;

// The hand states of a reload (9 to 13) and of the states after it (17 to 24).
bool CG_HandBusy(uint32_t state) { return (state >= 9 && state <= 13) || (state >= 17 && state <= 24); }

// The two ends of a pulse; CG_DrawReloadPrompt blends from a towards b.
struct CgPromptColors {
  const Dvar* a;
  const Dvar* b;
};

struct CgOwnerDrawSettings {
  CgPromptColors reload, lowAmmo, noAmmo;
  const Dvar* pulseRate;
  const Dvar* pulseMax;
  const Dvar* pulseMin;
};
CgOwnerDrawSettings s_cgOwnerDraw;

const Dvar* CG_Color(const char* name, float r, float g, float b, float a) {
  return Dvar_RegisterColor(Dvar_HashName(name), name, r, g, b, a, 0);
}

// A setting that is not registered yet reads as the fallback, so the prompt can be drawn before
// CG_RegisterOwnerDrawSettings has run.
float CG_SettingFloat(const Dvar* d, float fallback) { return d ? Dvar_GetFloat(d) : fallback; }

void CG_SettingColor(const Dvar* d, const float* fallback, float* out) {
  if (d) {
    Dvar_GetColor(d, out);
    return;
  }
  for (int i = 0; i < 4; i++) out[i] = fallback[i];
}

}  // namespace

void CG_RegisterOwnerDrawSettings() {
  CgOwnerDrawSettings& s = s_cgOwnerDraw;
  // The owner-draw HUD's three switches, which the client game itself never reads.
  for (const char* name : {"cg_hudOwnerDrawSwitch0", "cg_hudOwnerDrawSwitch1", "cg_hudOwnerDrawSwitch2"}) {
    Dvar_RegisterBool(Dvar_HashName(name), name, false, 64);
  }
  // These defaults are repeated in kDefaults and in the fallbacks of CG_DrawReloadPrompt; change
  // both, or the prompt looks different before and after registration.
  s.reload = {CG_Color("cg_reloadPromptColorA", 0.7f, 0.7f, 0.7f, 0.8f), CG_Color("cg_reloadPromptColorB", 1, 1, 1, 1)};
  s.pulseRate = Dvar_RegisterFloat(Dvar_HashName("cg_reloadPromptPulseRate"), "cg_reloadPromptPulseRate", 2.3f, 0.0f,
                                   FLT_MAX, 0);
  s.pulseMax = Dvar_RegisterFloat(Dvar_HashName("cg_reloadPromptPulseMax"), "cg_reloadPromptPulseMax", 1.5f, 0.0f,
                                  FLT_MAX, 0);
  s.pulseMin = Dvar_RegisterFloat(Dvar_HashName("cg_reloadPromptPulseMin"), "cg_reloadPromptPulseMin", 0.0f, -FLT_MAX,
                                  1.0f, 0);
  s.lowAmmo = {CG_Color("cg_lowAmmoPromptColorA", 0.7f, 0.7f, 0.3f, 0.7f),
               CG_Color("cg_lowAmmoPromptColorB", 0.7f, 0.7f, 0.3f, 1.0f)};
  s.noAmmo = {CG_Color("cg_noAmmoPromptColorA", 0.8f, 0.25f, 0.3f, 0.8f),
              CG_Color("cg_noAmmoPromptColorB", 1.0f, 0.25f, 0.3f, 1.0f)};
}

// Adds the second hand's clip only for a dual weapon, so one gun with 0 and the other with 5
// counts as 5 loaded and not as empty.
int32_t CG_GetLoadedAmmo(const PlayerState* ps, WeaponValue weapon, bool alt, bool secondHand) {
  int32_t loaded = BG_GetPlayerClipAmmo(ps, weapon, alt, 0);
  if (secondHand) loaded += BG_GetPlayerClipAmmo(ps, weapon, alt, 1);
  return loaded;
}

void CG_DrawReloadPrompt(int localClient, const CgOwnerDrawItem* item) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs) return;
  const PlayerState& ps = cgs->localPredictedState;
  if (ps.pm_type >= CG_PM_TYPE_DEAD_OR_LATER || ps.pm_type == CG_PM_TYPE_NO_PROMPT) return;
  if ((ps.eFlags & CG_EFLAGS_NO_PROMPT) || !ps.weapon || (ps.weapFlags & CG_WEAPON_FLAGS_NO_PROMPT)) return;
  // The displayed weapon, not the state's current one, decides the ammunition checks; the current
  // one is only tested for being there.
  const WeaponValue w = CG_GetDisplayedWeapon(localClient);
  const int slot = BG_GetWeaponSlotIndex(&ps, w);
  // A negative slot means the player has no record for the weapon, so this must come before the
  // slot is used as an index.
  if (!w || slot < 0) return;
  const bool alt = ps.weaponRecords[slot].altMode != 0;
  const bool secondHand = ps.weaponRecords[slot].dualWield != 0;
  bool anyHand = false;
  for (int hand = 0; hand < (secondHand ? 2 : 1); hand++) {
    // One hand is enough. If the first is in reload state 10 and the second has a low clip, the
    // prompt still shows; a busy hand alone never raises it.
    anyHand = anyHand || (!CG_HandBusy(ps.hands[hand].weaponState) && CG_IsClipLow(&ps, w, alt, hand));
  }
  if (!anyHand) return;
  const int32_t stock = BG_PlayerStockAmmo(&ps, w, alt);
  const int32_t loaded = CG_GetLoadedAmmo(&ps, w, alt, secondHand);
  if (BG_GetAmmoCounterStyle(w, false) == AMMO_COUNTER_NONE) return;
  const CgOwnerDrawSettings& s = s_cgOwnerDraw;
  const char* key;
  const CgPromptColors* colors;
  static const float kDefaults[3][2][4] = {
      {{0.7f, 0.7f, 0.7f, 0.8f}, {1, 1, 1, 1}},
      {{0.7f, 0.7f, 0.3f, 0.7f}, {0.7f, 0.7f, 0.3f, 1.0f}},
      {{0.8f, 0.25f, 0.3f, 0.8f}, {1.0f, 0.25f, 0.3f, 1.0f}},
  };
  int kind;
  // The reserve decides first: any stock means a reload can help. With none left, rounds still in
  // a clip give the low-ammunition warning, and none at all the empty one.
  if (stock > 0) {
    // A weapon that holds a single round gets no reload prompt while it has stock, since its clip
    // would call for one after each shot.
    if (BG_GetClipSize(&ps, w, alt) == 1) return;
    key = CL_IsGamepadEnabled(localClient) ? "PLATFORM_RELOAD_GAMEPAD" : "PLATFORM_RELOAD";
    colors = &s.reload;
    kind = 0;
  } else if (loaded > 0) {
    key = "PLATFORM_LOW_AMMO_NO_RELOAD";
    colors = &s.lowAmmo;
    kind = 1;
  } else {
    key = "WEAPON_NO_AMMO";
    colors = &s.noAmmo;
    kind = 2;
  }
  const float rate = CG_SettingFloat(s.pulseRate, 2.3f);
  const float hi = CG_SettingFloat(s.pulseMax, 1.5f), lo = CG_SettingFloat(s.pulseMin, 0.0f);
  const float phase = static_cast<float>(cgs->time) * CG_PULSE_RADIANS_PER_MS * rate;
  const float half = (hi - lo) * 0.5f;
  // Moves the sine's -1..1 into lo..hi. With the defaults 0 and 1.5, half is 0.75 and f runs from
  // 0 to 1.5.
  const float f = std::sin(phase) * half + lo + half;
  float a[4], b[4], color[4];
  CG_SettingColor(colors->a, kDefaults[kind][0], a);
  CG_SettingColor(colors->b, kDefaults[kind][1], b);
  // Not a plain blend between the two colours, as f may pass 1: for a = 0.7 and b = 1.0, an f of
  // 1.5 gives 1.15. Opacity pulses along with the colour.
  for (int i = 0; i < 4; i++) color[i] = a[i] + (b[i] - a[i]) * f;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  // The background picture is optional and pulses in the same colour; it is drawn first so that
  // the text lies over it.
  if (item->material) {
    CL_DrawStretchPic(mapping, item->x, item->y, item->w, item->h, item->horzAlign, item->vertAlign, 0, 0, 1, 1, color,
                      item->material);
  }
  const char* text = Loc_LocalizeTextMessage(key, "low ammo warning", 0);
  CG_HudDrawTextInRect(localClient, item, text, item->x + item->textX, item->y + item->textY, color);
}
