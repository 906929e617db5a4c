// The HUD's weapon and body items: the ammunition numbers and panel, the weapon name, the health
// bar with its falling trail, the health panel's flashes, the low-health overlay and the sprint
// meter, and the talk icons of the listed players.

#include <cmath>
#include <cstdio>

#include "bgame/bg_perks.h"
#include "bgame/bg_player_queries.h"
#include "bgame/bg_player_util.h"
#include "bgame/bg_pmove.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_rules.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/hud/cg_hud_sets.h"
#include "cgame/hud/cg_hud_state.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/hud/cg_owner_draw_local.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_playerstate.h"
#include "cgame/view/cg_view_lighting.h"
#include "client/cl_draw2d.h"
#include "client/cl_names.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_voice.h"

namespace {

// The ammunition, weapon name and sprint items test this flag; the health items do not.
constexpr int32_t kEFlagHudHidden = 0x200000;
// While this bit is set, the ammunition counter prefers the weapon being selected over the
// displayed one.
constexpr uint32_t kStatusSelecting = 0x8000;
constexpr uint32_t kWeaponFlagNameHidden = 0x80;
constexpr int32_t kClipPulseMs = 800;
constexpr float kTrailFallPerMs = 0.0012f;
constexpr uint8_t kPmDead = 7;
constexpr uint8_t kPmIntermission = 6;
constexpr uint32_t kDvarVoiceIconFilter = 0x4D1C373A;
constexpr uint32_t kDvarParabolicTalkerIcon = 0x73CC6AF2;
constexpr int CG_LISTED_CLIENT_LIMIT = 18;
constexpr int CG_LISTED_NAME_SIZE = 33;  // 32 characters

// Animation state kept between frames, one record per local client. The two start times are HUD
// times in milliseconds, trailFraction is a share of the full bar, and trailHold is the wait in
// milliseconds before the trail falls.
struct CgHudItems {
  int32_t clipPulseStart;
  int32_t trailOwner;
  float trailFraction;
  int32_t trailHold;
  int32_t healthFlashStart;
};
CgHudItems s_items[CG_MAX_LOCAL_CLIENTS];

// Returns null for a client number out of range; the callers here test for that before using the
// record.
CgHudItems* Items(int localClient) {
  return localClient >= 0 && localClient < CG_MAX_LOCAL_CLIENTS ? &s_items[localClient] : nullptr;
}

// Points into the client's live globals rather than at a copy, so the drawing code sees the
// current predicted state.
const PlayerState* Ps(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? &cgs->localPredictedState : nullptr;
}

bool AltMode(const PlayerState* ps) { return (ps->weapFlags & CG_WEAPON_FLAG_ALT_MODE) != 0; }

// Settings are in seconds and timers in milliseconds: 1.5 becomes 1500, rounded to the nearest.
int32_t HoldMs(const Dvar* d) { return static_cast<int32_t>(std::lround(Dvar_GetFloat(d) * 1000.0f)); }

// Without an active frame the step is 0, which leaves the falling health trail and the fading
// overlay where they are.
int32_t FrameTime(int localClient) {
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  return cg ? cg->frameTime : 0;
}

void Warning(float* color, float alpha) {
  color[0] = CG_HUD_WARNING_COLOR[0];
  color[1] = CG_HUD_WARNING_COLOR[1];
  color[2] = CG_HUD_WARNING_COLOR[2];
  color[3] = alpha;
}

// A restarting pulse: its start moves to now when it lies ahead or a whole period back.
float Pulse(int32_t* start, int32_t now, int32_t period, float alpha) {
  // The value falls from 1 to 0 over the period and then starts again. With start 1000, period 800
  // and now 1200 it is 0.75. The first test covers time that has jumped back. The period must be
  // positive, since it divides below.
  if (*start > now || now - *start > period) *start = now;
  const float a = static_cast<float>(*start - now + period) / static_cast<float>(period);
  // The item's own fade is a ceiling, so a pulse is never stronger than the panel it belongs to.
  return a < alpha ? a : alpha;
}

// Draws a horizontal slice of the item: y, height and alignment come from the item, while the
// caller chooses x, width and texture range. Passing matching width and texture fractions crops
// the image instead of squeezing it.
void Fill(int localClient, const CgOwnerDrawItem* item, float x, float w, float s0, float s1, const float* color,
          const Material* material) {
  CL_DrawStretchPic(CL_GetActiveScreenMapping(localClient), x, item->y, w, item->h, item->horzAlign, item->vertAlign,
                    s0, 0.0f, s1, 1.0f, color, material);
}

}  // namespace

void CG_ResetHudItems(int localClient) {
  if (CgHudItems* h = Items(localClient)) *h = {};
}

// Prefers the weapon the player has selected, provided its index is real and the player holds it;
// otherwise the current weapon of the player state. Returns 0 without a player state, which
// callers treat as no weapon.
WeaponValue CG_GetHudWeapon(int localClient) {
  const PlayerState* ps = Ps(localClient);
  if (!ps) return 0;
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  const WeaponValue selected = cg ? cg->weaponSelect : 0;
  const uint32_t index = BG_GetWeaponIndex(selected);
  if (index != 0 && index < BG_GetNumWeapons() && BG_GetWeaponSlotIndex(ps, selected) >= 0) return selected;
  return ps->weapon;
}

bool CG_IsHudWeaponSelectedHeld(int localClient) {
  const PlayerState* ps = Ps(localClient);
  const WeaponValue w = CG_GetHudWeapon(localClient);
  // The slot is looked up again because the fallback to the current weapon above is not tested for
  // being held.
  return ps && w && BG_GetWeaponSlotIndex(ps, w) >= 0;
}

bool CG_IsHudStockLow(int localClient) {
  const PlayerState* ps = Ps(localClient);
  const WeaponValue w = CG_GetHudWeapon(localClient);
  return ps && w && CG_IsStockLow(ps, w, AltMode(ps));
}

bool CG_IsHandClipLow(int localClient, int hand) {
  const PlayerState* ps = Ps(localClient);
  if (!ps) return false;
  const WeaponValue w = CG_GetHudWeapon(localClient);
  const int slot = BG_GetWeaponSlotIndex(ps, w);
  if (slot < 0) return false;
  // Alternate mode comes from the weapon's own slot record here, whereas the stock test reads it
  // from the player's weapon flags.
  return CG_IsClipLow(ps, w, ps->weaponRecords[slot].altMode != 0, hand);
}

// Health is stats[0] and its maximum stats[1], so 50 of 200 gives 0.25. Dead players and a zero
// maximum return exactly 0, which avoids the division and lets callers compare with 0 directly.
float CG_GetHealthFraction(const PlayerState* ps) {
  const int32_t health = ps->stats[0], max = ps->stats[1];
  if (health == 0 || max == 0 || ps->pm_type == kPmDead) return 0.0f;
  const float f = static_cast<float>(health) / static_cast<float>(max);
  return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

void CG_DrawAmmoCounter(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  CgHudItems* h = Items(localClient);
  if (!ps || !h || (ps->eFlags & kEFlagHudHidden) || !ps->weapon) return;
  // A full fade ends the draw before any ammunition is looked up, so a hidden counter does not
  // advance its pulse either.
  const float a = CG_HudFadeAlpha(localClient, CG_GetHudDvars().weaponFadeTime, CG_GetHudSetTimes()->weapon,
                                  HoldMs(CG_GetHudDvars().weaponFadeTime));
  if (a == 0.0f) return;
  float color[4] = {item->color[0], item->color[1], item->color[2], a};
  const WeaponValue selected = CG_GetHudWeapon(localClient);
  const WeaponValue w = (ps->statusFlags & kStatusSelecting) && BG_GetWeaponIndex(selected) < BG_GetNumWeapons()
                            ? selected
                            : CG_GetDisplayedWeapon(localClient);
  if (BG_GetWeaponIndex(w) == 0) return;
  const bool alt = AltMode(ps);
  const int32_t stock = BG_PlayerStockAmmo(ps, w, alt);
  // A negative count means "no such number" from here on: a weapon without a separate clip shows
  // its stock alone, and one with negative stock shows its clip alone.
  const int32_t clip = BG_WeaponIsClipOnly(w, alt) ? -1 : BG_GetPlayerClipAmmo(ps, w, alt, 0);
  char clipText[16] = "", stockText[16] = "";
  bool lowClip = false, lowStock = false;
  if (clip >= 0) {
    snprintf(clipText, sizeof(clipText), "%2i", clip < CG_AMMO_COUNT_CAP ? clip : CG_AMMO_COUNT_CAP);
    const int slot = BG_GetWeaponSlotIndex(ps, w);
    // With two weapons in hand, either clip being low is enough to start the warning.
    const int lastHand = slot >= 0 && ps->weaponRecords[slot].dualWield ? 1 : 0;
    for (int hand = 0; hand <= lastHand; hand++) lowClip = lowClip || CG_IsHandClipLow(localClient, hand);
  }
  if (stock >= 0) {
    snprintf(stockText, sizeof(stockText), "%3i", stock < CG_AMMO_COUNT_CAP ? stock : CG_AMMO_COUNT_CAP);
    lowStock = CG_IsHudStockLow(localClient);
  }
  float pulse[4] = {0, 0, 0, 0};
  // The pulse start is stored in the client's record so that the beat continues from frame to
  // frame.
  if (lowClip) Warning(pulse, Pulse(&h->clipPulseStart, CG_HudTime(localClient), kClipPulseMs, a));
  float stockColor[4] = {color[0], color[1], color[2], a};
  if (lowStock) Warning(stockColor, a);
  // Stock alone is centred in the item, with no divider and no pulse.
  if (clip < 0) {
    CG_HudDrawText(localClient, item, stockText, item->x + (item->w - CG_HudTextWidth(item, stockText)) * 0.5f,
                   item->y, stockColor);
    return;
  }
  // With both numbers the clip sits at the left edge and the stock at the right; a lone clip
  // number is centred.
  const float clipX = stock < 0 ? item->x + (item->w - CG_HudTextWidth(item, clipText)) * 0.5f : item->x;
  CG_HudDrawText(localClient, item, clipText, clipX, item->y, color);
  // The warning is drawn over the normal number at the same place, so as its alpha falls the
  // ordinary colour shows through again.
  if (lowClip) CG_HudDrawText(localClient, item, clipText, clipX, item->y, pulse);
  if (stock < 0) return;
  CG_HudDrawText(localClient, item, stockText, item->x + item->w - CG_HudTextWidth(item, stockText), item->y,
                 stockColor);
  CG_HudDrawText(localClient, item, "|", item->x + (item->w - CG_HudTextWidth(item, "|")) * 0.5f - 5.0f, item->y,
                 stockColor);
}

void CG_DrawAmmoBackground(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || (ps->eFlags & kEFlagHudHidden) || !ps->weapon) return;
  const float a = CG_HudFadeAlpha(localClient, CG_GetHudDvars().weaponFadeTime, CG_GetHudSetTimes()->weapon,
                                  HoldMs(CG_GetHudDvars().weaponFadeTime));
  if (a == 0.0f) return;
  float color[4] = {item->color[0], item->color[1], item->color[2], a};
  // Only the colour changes when stock is low; the alpha stays that of the weapon fade, so panel
  // and counter fade together.
  if (CG_IsHudStockLow(localClient)) Warning(color, a);
  Fill(localClient, item, item->x, item->w, 0.0f, 1.0f, color, item->material);
}

void CG_DrawWeaponName(int localClient, const CgOwnerDrawItem* item, bool selectFade) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || (ps->eFlags & kEFlagHudHidden) || (ps->weapFlags & kWeaponFlagNameHidden)) return;
  char name[CG_PROMPT_LINE_SIZE];
  CG_GetWeaponDisplayName(CG_GetHudWeapon(localClient), AltMode(ps), name, sizeof(name));
  float color[4] = {item->color[0], item->color[1], item->color[2], item->color[3]};
  // The selection fade replaces the item's alpha rather than multiplying it.
  if (selectFade) color[3] = CG_WeaponInfoAlpha(localClient);
  if (color[3] == 0.0f) return;
  // The name ends 28 units short of the item's right edge. The name background allows for the same
  // margin, so the two values must change together.
  CG_HudDrawText(localClient, item, name, item->x + item->w - CG_HudTextWidth(item, name) - 28.0f, item->y, color);
}

void CG_DrawWeaponNameBackground(int localClient, const CgOwnerDrawItem* item, bool fade) {
  const PlayerState* ps = Ps(localClient);
  const WeaponValue w = CG_GetHudWeapon(localClient);
  if (!ps || (ps->eFlags & kEFlagHudHidden) || !w) return;
  float color[4] = {item->color[0], item->color[1], item->color[2], item->color[3]};
  if (fade) {
    color[3] = CG_WeaponInfoAlpha(localClient);
    if (color[3] == 0.0f) return;
  }
  char name[CG_PROMPT_LINE_SIZE];
  CG_GetWeaponDisplayName(w, AltMode(ps), name, sizeof(name));
  // The 28 units are the name's right margin and 8 are padding on its left. A name 100 wide gets a
  // panel of 136 ending at the item's right edge, and the text starts 8 units inside it.
  const float width = CG_HudTextWidth(item, name) + 28.0f + 8.0f;
  Fill(localClient, item, item->x + item->w - width, width, 0.0f, 1.0f, color, item->material);
}

void CG_DrawHealthBar(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  CgHudItems* h = Items(localClient);
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  // A player state comes from the client globals, so ps being set also proves that cgs is not null
  // when it is used below.
  if (!ps || !h || !Dvar_GetBool(g_cgDvars.hudHealthItems)) return;
  const float f = CG_GetHealthFraction(ps);
  const float a = CG_HudFadeAlpha(localClient, CG_GetHudDvars().healthFadeTime, CG_GetHudSetTimes()->health,
                                  HoldMs(CG_GetHudDvars().healthFadeTime));
  if (a == 0.0f) return;
  float color[4] = {item->color[0], item->color[1], item->color[2], a};
  if (f > 0.0f) {
    // For a white item, full health gives pure green, since red and blue are multiplied by 0. At
    // one half the factor is 1 and the colour is white. Below that only green drops: at 0.1 it is
    // 0.3 + 0.3 = 0.6. Both branches agree at one half when the item's green is 1.
    if (f > 0.5f) {
      color[0] *= 2.0f * (1.0f - f);
      color[2] *= 2.0f * (1.0f - f);
    } else {
      color[1] = (f + 0.2f) * color[1] + 0.3f;
    }
    // Width and texture end use the same fraction, so the bar is cut off at the right.
    Fill(localClient, item, item->x, f * item->w, 0.0f, f, color, item->material);
  }
  // When the shown client changes, the trail jumps to the new health; otherwise the difference
  // between two players would look like damage.
  if (h->trailOwner != cgs->clientNum) {
    h->trailOwner = cgs->clientNum;
    h->trailFraction = f;
    h->trailHold = 1;
  }
  if (h->trailFraction > f) {
    const int32_t dt = FrameTime(localClient);
    if (h->trailHold > 0) {
      // The hold must run out before the trail starts to fall, and the frame that ends it does not
      // move the trail.
      h->trailHold = h->trailHold > dt ? h->trailHold - dt : 0;
    } else {
      // At 0.0012 per millisecond a 10 ms frame removes 0.012 of the bar, and a full bar drains in
      // about 833 ms. The fall stops at the current health and rearms the hold.
      h->trailFraction -= static_cast<float>(dt) * kTrailFallPerMs;
      if (h->trailFraction <= f) {
        h->trailFraction = f;
        h->trailHold = 1;
      }
    }
  } else {
    // While health is steady or rising the trail follows it exactly, so healing leaves no trail.
    h->trailFraction = f;
    h->trailHold = 1;
  }
  if (h->trailFraction > f) {
    const float red[4] = {1.0f, 0.0f, 0.0f, a};
    // The red piece starts where the health bar ends and continues its texture range, so the two
    // join without overlap.
    Fill(localClient, item, item->x + f * item->w, (h->trailFraction - f) * item->w, f, h->trailFraction, red,
         item->material);
  }
}

void CG_DrawHealthWarning(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  CgHudItems* h = Items(localClient);
  const CgHudDvars& d = CG_GetHudDvars();
  if (!ps || !h || !Dvar_GetBool(g_cgDvars.hudHealthItems)) return;
  const float a =
      CG_HudFadeAlpha(localClient, d.healthFadeTime, CG_GetHudSetTimes()->health, HoldMs(d.healthFadeTime));
  if (a == 0.0f) return;
  const float color[4] = {item->color[0], item->color[1], item->color[2], a};
  // The plain panel is drawn first at any health; the flash is an extra layer over it, and is left
  // out at zero health.
  Fill(localClient, item, item->x, item->w, 0.0f, 1.0f, color, item->material);
  const float f = CG_GetHealthFraction(ps);
  if (f == 0.0f) return;
  // The critical limit is tested first, so health under both limits uses the critical period. Null
  // means health is high enough for no flash.
  const Dvar* period = f < Dvar_GetFloat(d.healthCriticalFraction) ? d.healthCriticalPeriod
                       : f < Dvar_GetFloat(d.healthWarnFraction)   ? d.healthWarnPeriod
                                                                   : nullptr;
  if (!period) return;
  const int32_t P = HoldMs(period);
  // Pulse divides by the period, so a setting that rounds to 0 ms must stop here.
  if (P <= 0) return;
  float flash[4];
  Warning(flash, Pulse(&h->healthFlashStart, CG_HudTime(localClient), P, a));
  Fill(localClient, item, item->x, item->w, 0.0f, 1.0f, flash, item->material);
}

// Keeps a red level in the player feedback that rises at once with damage and fades slowly with
// recovery. The early returns leave that level as it was, so it resumes from there on the next
// draw that gets through.
void CG_DrawLowHealthOverlay(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  CgPlayerFeedback* fb = CG_GetPlayerFeedback(localClient);
  if (!ps || !fb || !CG_ShouldDrawHud(localClient) || CG_IsKillCamEntityActive(localClient)) return;
  switch (ps->pm_type) {
    case 2: case 3: case 5: case 6: case 7: case 8: return;
    default: break;
  }
  // Squaring keeps the overlay faint for light damage: half health gives 0.25 * 1.2 = 0.3. Zero
  // health gives 1.2, clamped to 1. The link flag sets the target to 0, so the overlay fades out.
  const float t = (ps->linkFlags & 0x4) ? 0.0f : 1.0f - CG_GetHealthFraction(ps);
  float target = t * t * 1.2f;
  target = target < 0.0f ? 0.0f : (target > 1.0f ? 1.0f : target);
  float& level = fb->lowHealthOverlay;
  if (level > target) {
    const float rate = Dvar_GetFloat(CG_GetHudDvars().lowHealthOverlayFade);
    if (rate <= 0.0f) {
      level = target;
    } else {
      // The rate is in levels per second: at 0.5, a 20 ms frame removes 0.01. A rate of zero or
      // less has dropped straight to the target above.
      level -= static_cast<float>(FrameTime(localClient)) * 0.001f * rate;
      if (level < target) level = target;
    }
  } else {
    level = target;
  }
  // The level is updated before this test, so fading goes on even in frames where the overlay is
  // not drawn.
  if (level == 0.0f || !CG_IsSceneViewCaptured(localClient)) return;
  // The strength goes into the red channel, while alpha stays that of the item.
  const float color[4] = {level, 0.0f, 0.0f, item->color[3]};
  CG_UpdateViewLighting();
  Fill(localClient, item, item->x, item->w, 0.0f, 1.0f, color, item->material);
}

// Blends between the low and full colours by the sprint time left. Callers must fill color
// beforehand: it is untouched without a player state, and its alpha is kept when the player is
// dead or has no sprint time.
void CG_GetSprintMeterColor(int localClient, float* color) {
  const PlayerState* ps = Ps(localClient);
  const CgHudDvars& d = CG_GetHudDvars();
  if (!ps) return;
  float full[4], low[4];
  Dvar_GetColor(d.sprintFullColor, full);
  const int32_t max = BG_GetMaxSprintTime(ps);
  if (ps->pm_type == kPmDead || max == 0) {
    for (int i = 0; i < 3; i++) color[i] = full[i];
    return;
  }
  // During a sprint the remaining time is computed for the current HUD time; otherwise the amount
  // left when the last sprint ended is used.
  const int32_t left = BG_IsSprinting(ps) ? BG_GetSprintTimeAvailable(ps, CG_HudTime(localClient))
                                          : BG_GetSprintTimeLeftAtEnd(ps);
  if (left == 0) {
    Dvar_GetColor(d.sprintExhaustedColor, color);
    return;
  }
  Dvar_GetColor(d.sprintLowColor, low);
  const float f = static_cast<float>(left) / static_cast<float>(max);
  // With 1000 of 4000 ms left f is 0.25, so the colour lies a quarter of the way from low to full.
  // Alpha is blended too.
  for (int i = 0; i < 4; i++) color[i] = low[i] + (full[i] - low[i]) * f;
}

void CG_DrawSprintMeterBackground(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || (ps->eFlags & kEFlagHudHidden)) return;
  const CgHudDvars& d = CG_GetHudDvars();
  const float a =
      CG_HudFadeAlpha(localClient, d.sprintFadeTime, CG_GetHudSetTimes()->sprint, HoldMs(d.sprintFadeTime));
  // Here the fade multiplies the item's alpha, unlike the ammunition panel, where it replaces it.
  const float color[4] = {item->color[0], item->color[1], item->color[2], item->color[3] * a};
  Fill(localClient, item, item->x, item->w, 0.0f, 1.0f, color, item->material);
}

void CG_DrawSprintMeter(int localClient, const CgOwnerDrawItem* item) {
  const PlayerState* ps = Ps(localClient);
  if (!ps || (ps->eFlags & kEFlagHudHidden)) return;
  const CgHudDvars& d = CG_GetHudDvars();
  const float a =
      CG_HudFadeAlpha(localClient, d.sprintFadeTime, CG_GetHudSetTimes()->sprint, HoldMs(d.sprintFadeTime));
  if (a == 0.0f) return;
  const int32_t max = BG_GetMaxSprintTime(ps);
  // A maximum of zero counts as an empty meter, which avoids the division and draws nothing.
  const float fraction =
      max > 0 ? static_cast<float>(BG_GetSprintTimeAvailable(ps, CG_HudTime(localClient))) / static_cast<float>(max)
              : 0.0f;
  if (!(fraction > 0.0f)) return;
  const Material* material = item->material ? item->material : R_RegisterMaterial("white", 7);
  float color[4] = {item->color[0], item->color[1], item->color[2], item->color[3]};
  CG_GetSprintMeterColor(localClient, color);
  // The fade is applied after the colour lookup because that lookup may overwrite alpha.
  color[3] *= a;
  Fill(localClient, item, item->x, fraction * item->w, 0.0f, fraction, color, material);
}

// Draws a talk icon and name for one row of the UI's client list; listIndex is the row and is
// turned into a client number first.
void CG_DrawListedClientStatus(int localClient, const CgOwnerDrawItem* item, int listIndex) {
  enum { kFilterNone, kFilterAll, kFilterFriendly, kFilterEnemy };
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const int filter = Dvar_GetIntByHash(kDvarVoiceIconFilter);
  if (!cgs || filter == kFilterNone) return;
  const int clientNum = UI_GetListedClientNum(localClient, listIndex);
  if (clientNum < 0 || clientNum >= CG_LISTED_CLIENT_LIMIT) return;
  const CgClientInfo* listed = CG_GetClientInfo(localClient, clientNum);
  const CgClientInfo* self = CG_GetClientInfo(localClient, cgs->clientNum);
  if (!listed || !listed->valid) return;
  // Team 0, also used when the viewer has no client info, makes nobody an enemy. The friendly
  // filter then lets everyone through and the enemy filter no one.
  const uint32_t ownTeam = self ? self->team : 0;
  const bool enemy = ownTeam != 0 && ownTeam != listed->team;
  if ((filter == kFilterFriendly && enemy) || (filter == kFilterEnemy && !enemy)) return;
  const PlayerState* ps = &cgs->localPredictedState;
  float textColor[4] = {item->color[0], item->color[1], item->color[2], item->color[3]};
  const Material* icon;
  // Only an enemy heard by a viewer with this perk, outside movement type 6, gets the side colour
  // and the configured icon. Every other talker keeps the item's colour and the common icon.
  if (ps->pm_type != kPmIntermission && enemy &&
      BG_HasPerk(ps->perks, BG_GetPerkIndexForName("specialty_parabolic"))) {
    CG_GetSideColor(localClient, clientNum, "cg_TeamColor", "cg_ColorBlind", textColor);
    icon = CG_RegisterHudMaterial(Dvar_GetStringByHash(kDvarParabolicTalkerIcon));
  } else {
    icon = CG_RegisterHudMaterial("voice_on");
  }
  // The icon is tinted with the item's colour in both cases; the side colour affects only the
  // name.
  Fill(localClient, item, item->x, item->w, 0.0f, 1.0f, item->color, icon);
  char name[CG_LISTED_NAME_SIZE];
  char clan[CG_LISTED_NAME_SIZE];
  // The icon is already drawn, so a failed name lookup leaves it standing without text.
  if (!CL_GetPlayerNameAndClanTagDefault(localClient, clientNum, name, sizeof(name), clan, sizeof(clan))) return;
  const float height = CG_HudTextHeight(item);
  // The y passed is the lower edge of a line centred in the item: a height of 20 with text 12 high
  // gives 4 + 12 = 16 below the top.
  CG_HudDrawText(localClient, item, name, item->x + item->w + 2.0f, item->y + (item->h - height) * 0.5f + height,
                 textColor);
}
