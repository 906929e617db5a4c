// The game-message lines, the centre print and the offhand and weapon icon items of one local
// client's HUD.

#include "cgame/hud/cg_message_lines.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_ammo.h"
#include "bgame/weapons/bg_weapon_hud.h"
#include "cgame/cg_dvars.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_media.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_server_handlers.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_owner_draw.h"
#include "client/cl_draw2d.h"
#include "client/cl_gamemsg.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/text/q_string.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr int kLineChars = CG_CHAT_LINE_CHARS;
constexpr int kTallScreen = 768;
constexpr float kTallLineSize = 10.0f, kTallGap = 8.0f;
constexpr float kLineSize = 16.0f, kGap = 12.0f;
constexpr float kBackgroundShade = 0.25f;
constexpr int kMessageStyle = 2;
constexpr uint8_t kFirstHiddenMovementType = 7;
constexpr uint32_t kWeaponFlagsHidden = 0x80;
constexpr int32_t kEntityFlagWeaponHudHidden = 1 << 21;
constexpr float kTwoPi = 6.28318530717958647692f;

// For each client and offhand slot, the weapon last drawn there and the time it changed, which
// drives the pulse of a newly shown icon. The dvar pointers are null until
// CG_RegisterMessageLineDvars runs, and the readers allow for that.
struct MessageLineGlobals {
  CgMessageLineDvars dvars;
  WeaponValue offhand[CG_MAX_LOCAL_CLIENTS][CG_OFFHAND_SLOTS];
  int32_t offhandChangeTime[CG_MAX_LOCAL_CLIENTS][CG_OFFHAND_SLOTS];
};
MessageLineGlobals s_lines;

// Reading p[1] stays inside the string: p[0] is '^' by then, so at least the terminator follows.
bool IsColourCode(const char* p) { return p[0] == '^' && I_IsColorChar(p[1]); }

int32_t Now(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  return cgs ? cgs->time : 0;
}

float FloatSetting(const Dvar* dvar, float fallback) { return dvar ? Dvar_GetFloat(dvar) : fallback; }

// Dead, later movement types, a hidden weapon HUD or a clear colour hide the offhand and weapon
// items.
const PlayerState* ShownItemState(int localClient, const float* colour) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  if (!cgs || colour[3] == 0.0f) return nullptr;
  const PlayerState* ps = &cgs->localPredictedState;
  // The flags are compared as an unsigned number, so a set bit at 0x80 or any higher position
  // hides the items, not just that one flag.
  if (ps->pm_type >= kFirstHiddenMovementType || ps->weapFlags >= kWeaponFlagsHidden ||
      (ps->eFlags & kEntityFlagWeaponHudHidden)) {
    return nullptr;
  }
  return ps;
}

void DrawInRect(int localClient, const CgOwnerDrawItem* item, const float* colour, const Material* material) {
  if (!material) return;
  CL_DrawStretchPic(CL_GetActiveScreenMapping(localClient), item->x, item->y, item->w, item->h, item->horzAlign,
                    item->vertAlign, 0.0f, 0.0f, 1.0f, 1.0f, colour, material);
}

void DrawItemText(int localClient, const CgOwnerDrawItem* rect, const char* text, float x, const FontHandle* font,
                  float scale, const float* colour, int style) {
  if (!font || !text[0]) return;
  // Callers measure with the unconverted scale, while CL_DrawText takes the one converted for the
  // font.
  const float s = R_GetFontScaleFor48(font, scale);
  CL_DrawText(CL_GetActiveScreenMapping(localClient), text, 0x7FFFFFFF, font, x, rect->y, rect->horzAlign,
              rect->vertAlign, s, s, colour, style);
}

}  // namespace

void CG_RegisterMessageLineDvars() {
  CgMessageLineDvars& d = s_lines.dvars;
  d.showMessages = Dvar_RegisterBool(Dvar_HashName("cg_showGameMessages"), "cg_showGameMessages", true, 0x1);
  d.centerPrintTime =
      Dvar_RegisterFloat(Dvar_HashName("cg_centerPrintTime"), "cg_centerPrintTime", 3.0f, 0.0f, 60.0f, 0x1);
  d.offhandPulseTime =
      Dvar_RegisterFloat(Dvar_HashName("hudOffhandPulseTime"), "hudOffhandPulseTime", 2.0f, 0.0f, 30.0f, 0x1);
  d.offhandPulsePeriod =
      Dvar_RegisterFloat(Dvar_HashName("hudOffhandPulsePeriod"), "hudOffhandPulsePeriod", 0.5f, 0.0f, 30.0f, 0x1);
}

// Splits the text into lines of at most kLineChars visible characters, where possible at the last
// space, and appends them to the ring. head and tail count upwards and are reduced modulo the size
// only to find a slot. The last parameter is ignored.
void CG_AddGameMessage(int localClientNum, const char* text, int) {
  CgChatHistory* ring = CG_GetGameMessageRing(localClientNum);
  if (!ring || !text) return;
  // CG_DrawGameMessages computes the same size; both must agree, because a line's slot is its
  // number modulo this value.
  const int size = std::min(Dvar_GetIntByHash(CG_DVAR_CHAT_LINE_COUNT), CG_CHAT_LINES);
  // A line count or lifetime of zero or less turns the messages off and also empties the ring.
  if (size <= 0 || Dvar_GetIntByHash(CG_DVAR_CHAT_LINE_TIME) <= 0) {
    ring->head = ring->tail = 0;
    return;
  }
  const int32_t now = Now(localClientNum);
  char* line = ring->lines[ring->head % size];
  int length = 0, counted = 0;
  char colour = '7';
  // The break point: where the line ends, where the text resumes and the colour there.
  int spaceLength = -1;
  const char* spaceResume = nullptr;
  char spaceColour = colour;
  // Captures by reference, so it closes whichever line is current. The time goes into the slot
  // before head moves on to the next one.
  const auto endLine = [&] {
    line[length] = 0;
    ring->times[ring->head % size] = now;
    ring->head++;
  };
  for (const char* p = text; *p;) {
    if (IsColourCode(p)) {
      // Colour codes take up room in the buffer but do not count towards the line's visible
      // length. One that no longer fits is left out, yet its colour is still remembered for the
      // next line.
      if (length + 2 < CG_CHAT_LINE_SIZE) {
        line[length++] = p[0];
        line[length++] = p[1];
      }
      colour = p[1];
      p += 2;
      continue;
    }
    if (length + 1 < CG_CHAT_LINE_SIZE) line[length++] = *p;
    if (*p == ' ') {
      // The index of the space itself, so cutting there drops the space from the end of the line.
      spaceLength = length - 1;
      spaceResume = p + 1;
      spaceColour = colour;
    }
    counted++;
    p++;
    // Breaking only after one character too many lets a word that exactly fills the line stay
    // whole. With a limit of 5, "hello there" breaks on the sixth character, the space, giving
    // "hello" and then "there".
    if (counted <= kLineChars) continue;
    // Going back to the space means the characters after it are read again, so the colour must go
    // back too; otherwise a code met after the space would already tint the start of the next
    // line. A word without any space is simply cut where it stands.
    if (spaceResume) {
      length = spaceLength;
      p = spaceResume;
      colour = spaceColour;
    }
    endLine();
    // When the break used up the text, stopping here avoids adding a line that holds nothing but a
    // colour code. The tail is not trimmed on this path; the drawing does that itself.
    if (!*p) return;
    line = ring->lines[ring->head % size];
    length = counted = 0;
    // Each continuation line opens with the colour in force, because lines are drawn separately
    // and the background tint is read from a code at the line's start.
    line[length++] = '^';
    line[length++] = colour;
    spaceLength = -1;
    spaceResume = nullptr;
  }
  endLine();
  if (ring->head - ring->tail > size) ring->tail = ring->head - size;
}

// Linear over the last CG_MESSAGE_LINE_FADE_MS: half of that time left gives 0.5. An expired line
// gives a negative value, which the caller has to skip.
float CG_MessageLineAlpha(int32_t remaining) {
  if (remaining > CG_MESSAGE_LINE_FADE_MS) return 1.0f;
  return static_cast<float>(remaining) / static_cast<float>(CG_MESSAGE_LINE_FADE_MS);
}

void CG_DrawGameMessages(int localClientNum) {
  const CgMessageLineDvars& d = s_lines.dvars;
  CgChatHistory* ring = CG_GetGameMessageRing(localClientNum);
  const int size = std::min(Dvar_GetIntByHash(CG_DVAR_CHAT_LINE_COUNT), CG_CHAT_LINES);
  if (!ring || (d.showMessages && !Dvar_GetBool(d.showMessages)) || size <= 0) return;
  const Dvar* place = CG_IsAlternateHudLayout(localClientNum) ? g_cgDvars.obituaryPosition : g_cgDvars.chatPosition;
  const float px = place ? place->current.vector[0] : 5.0f;
  const float py = place ? place->current.vector[1] : 200.0f;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClientNum);
  const bool tall = static_cast<int>(mapping->height) > kTallScreen;
  const float lineSize = tall ? kTallLineSize : kLineSize;
  const float gap = tall ? kTallGap : kGap;
  const float scale = lineSize / 48.0f;
  const int32_t now = Now(localClientNum);
  const int32_t lifetime = Dvar_GetIntByHash(CG_DVAR_CHAT_LINE_TIME);
  // The head never runs more than the ring ahead; a ring made smaller since drops the oldest.
  if (ring->head - ring->tail > size) ring->tail = ring->head - size;
  // Retires at most one line per call. Further expired lines stay in the ring for now but are
  // skipped below, as their alpha is negative.
  if (ring->tail < ring->head && now - ring->times[ring->tail % size] > lifetime) ring->tail++;
  const FontHandle* font = UI_GetFontHandle(mapping, 0);
  const Material* background = CG_GetMedia()->whiteMaterial;
  const float fontScale = font ? R_GetFontScaleFor48(font, scale) : 0.0f;
  // Goes from the newest line to the oldest, stacking upwards: with a y of 200 and 16-unit lines,
  // the newest has its top at 184 and the one before it at 168.
  for (int n = ring->head - 1; n >= ring->tail; n--) {
    const int slot = n % size;
    const float alpha = CG_MessageLineAlpha(lifetime - (now - ring->times[slot]));
    if (alpha <= 0.0f) continue;
    const char* text = ring->lines[slot];
    float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (IsColourCode(text)) CL_ColorForCode(localClientNum, text[1], tint);
    const float k = static_cast<float>(ring->head - n);
    const float top = py - k * lineSize;
    // The background is a quarter-bright version of the line's first colour and fades with the
    // text.
    const float box[4] = {tint[0] * kBackgroundShade, tint[1] * kBackgroundShade, tint[2] * kBackgroundShade,
                          CG_MESSAGE_BACKGROUND_ALPHA * alpha};
    const float width = font ? static_cast<float>(UI_TextWidth(text, 0, font, scale)) : 0.0f;
    if (background) {
      // The bar starts at x = 0 rather than at the text, and the three extra gaps cover the text's
      // indent and leave a margin behind it.
      CL_DrawStretchPic(mapping, 0.0f, top, width + 3.0f * gap, lineSize, SCREEN_ALIGN_USER_LEFT, SCREEN_ALIGN_USER_LEFT,
                        0.0f, 0.0f, 1.0f, 1.0f, box, background);
    }
    if (!font) continue;
    const float white[4] = {1.0f, 1.0f, 1.0f, alpha};
    CL_DrawText(mapping, text, 0x7FFFFFFF, font, px, top + lineSize - 1.0f, SCREEN_ALIGN_USER_LEFT,
                SCREEN_ALIGN_USER_LEFT, fontScale, fontScale, white, kMessageStyle);
  }
}

void CG_DrawCenterPrintOwnerDraw(int localClientNum, const CgOwnerDrawItem* rect, const FontHandle* font,
                                 float scale, const float* colour, int style) {
  CgCenterPrint* cp = CG_GetCenterPrint(localClientNum);
  // A start time of 0 means that no centre print is active.
  if (!cp || !cp->startTime) return;
  const int32_t now = Now(localClientNum);
  // A start time in the future means the clock has gone back, so the old print is cleared instead
  // of waiting for its time to come again.
  if (cp->startTime > now) {
    *cp = CgCenterPrint{};
    return;
  }
  const float seconds = FloatSetting(s_lines.dvars.centerPrintTime, 3.0f);
  const float* fade = CG_FadeColor(now, cp->startTime, static_cast<int32_t>(seconds * 1000.0f), CG_CENTER_PRINT_FADE_MS);
  // No fade colour means the print is over. Resetting the priority along with the start time keeps
  // the finished print's priority from lingering.
  if (!fade) {
    cp->startTime = 0;
    cp->priority = 0;
    return;
  }
  // Tested after the expiry, so a print still runs out when there is no font to draw it with.
  if (!font) return;
  const float faded[4] = {colour[0], colour[1], colour[2], colour[3] * fade[3]};
  const float width = static_cast<float>(UI_TextWidth(cp->text, 0, font, scale));
  // rect->x is the middle of the text, not its left edge, so half the measured width is taken off.
  DrawItemText(localClientNum, rect, cp->text, rect->x - width * 0.5f, font, scale, faded, style);
}

void CG_DrawOffhandCountOwnerDraw(int localClientNum, const CgOwnerDrawItem* rect, const FontHandle* font,
                                  float scale, const float* colour, int style, WeaponValue weapon) {
  const PlayerState* ps = ShownItemState(localClientNum, colour);
  if (!ps) return;
  // No weapon counts as 0 and is therefore shown in the warning colour, which keeps the item's own
  // alpha.
  const int32_t count = weapon ? BG_PlayerStockAmmo(ps, weapon, false) : 0;
  char text[16];
  snprintf(text, sizeof(text), "%i", count);
  const float red[4] = {CG_HUD_WARNING_COLOR[0], CG_HUD_WARNING_COLOR[1], CG_HUD_WARNING_COLOR[2], colour[3]};
  DrawItemText(localClientNum, rect, text, rect->x, font, scale, count == 0 ? red : colour, style);
}

void CG_DrawOffhandIconOwnerDraw(int localClientNum, const CgOwnerDrawItem* item, int slot) {
  if (slot < 0 || slot >= CG_OFFHAND_SLOTS) return;
  const PlayerState* ps = ShownItemState(localClientNum, item->color);
  if (!ps) return;
  const WeaponValue offhand = slot == 0 ? ps->offHandPrimary : ps->offHandSecondary;
  if (!offhand) return;
  const int32_t now = Now(localClientNum);
  // The client number indexes these arrays directly, so it must be below CG_MAX_LOCAL_CLIENTS.
  WeaponValue& shown = s_lines.offhand[localClientNum][slot];
  int32_t& changeTime = s_lines.offhandChangeTime[localClientNum][slot];
  // A new weapon restarts the pulse. Nothing is recorded while the item is hidden or the slot
  // empty, so a change made meanwhile pulses once the icon shows again, and getting the same
  // weapon back does not pulse.
  if (shown != offhand) {
    shown = offhand;
    changeTime = now;
  }
  float colour[4] = {item->color[0], item->color[1], item->color[2], item->color[3]};
  if (BG_GetPlayerTotalClipAmmo(ps, offhand, false) == 0) {
    for (int i = 0; i < 3; i++) colour[i] = CG_HUD_WARNING_COLOR[i];
  }
  const float t = static_cast<float>(now - changeTime) / 1000.0f;
  const float period = FloatSetting(s_lines.dvars.offhandPulsePeriod, 0.5f);
  if (t < FloatSetting(s_lines.dvars.offhandPulseTime, 2.0f) && period > 0.0f) {
    // The cosine starts at full alpha. With a period of 0.5 s the icon is invisible at 0.25 s and
    // full again at 0.5 s, so the default 2 s hold four whole pulses and end without a jump. The
    // test above keeps a period of 0 from dividing.
    colour[3] *= std::cos(t * kTwoPi / period) * 0.5f + 0.5f;
  }
  int ratio = 0;
  DrawInRect(localClientNum, item, colour, BG_GetWeaponHudIcon(offhand, false, &ratio));
}

void CG_DrawWeaponIconOwnerDraw(int localClientNum, const CgOwnerDrawItem* item, WeaponValue weapon) {
  const PlayerState* ps = ShownItemState(localClientNum, item->color);
  if (!ps) return;
  int ratio = 0;
  // Weapon 0 gives no icon, and DrawInRect then draws nothing.
  const Material* icon = weapon ? BG_GetWeaponHudIcon(weapon, false, &ratio) : nullptr;
  DrawInRect(localClientNum, item, item->color, icon);
}

void CG_RefreshMenuContext(int localClientNum) {
  if (UI_IsMenuContextRefreshPending(localClientNum)) UI_RefreshMenuContext(localClientNum);
}
