/*
 * Turns the hud elements of a player state into text, sizes, colours and screen positions for
 * drawing. Elements are validated and sorted once per call, filtered for the requested pass, and
 * handed to the element drawer with the frame time. The layout routine works in a fixed order,
 * because widths need the font and final text, and the position needs the finished box. Animated
 * values are computed from start times and durations stored in the element, so nothing is kept
 * between frames.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "bgame/bg_state.h"
#include "cgame/cg_active_frame.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/hud/cg_hud_draw.h"
#include "cgame/hud/cg_hud_elem.h"
#include "cgame/hud/cg_team_colors.h"
#include "cgame/predict/cg_predict.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_names.h"
#include "client/cl_scrn.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "render/resources/r_font.h"
#include "render/resources/r_text_layout.h"
#include "ui/menus/ui_bindings.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_text.h"

namespace {

// The comparison against this is "at least", so higher movement types hide elements in the same
// way.
constexpr int CG_PM_TYPE_DEAD = 7;
constexpr int CG_HUDELEM_NAMED_CLIENTS = 18;

// Share of the box size subtracted from the anchor: none, half or all of it. The fourth entry
// makes the unused two-bit value 3 act like 0 and keeps every masked index inside the table.
constexpr float kAlignFactor[4] = {0.0f, 0.5f, 1.0f, 0.0f};

// The factor multiplies the element's current font scale; uiFont is the number passed to
// UI_GetFontHandle.
struct HudFontChoice {
  float factor;
  int uiFont;
};

HudFontChoice CG_HudElemFont(int localClient, int font) {
  // Font 8 follows the gamer profile: the gamepad's button font, or the keyboard size.
  switch (font) {
    case 1:
    case 10:
      return {0.5f, 2};
    case 2:
      return {1.0f / 3.0f, 5};
    case 3:
      return {0.25f, 2};
    case 6:
      return {0.5f, 3};
    case 7:
      return {1.0f / 3.0f, 3};
    case 8:
      return CL_IsGamepadEnabled(localClient) ? HudFontChoice{0.5f, 6} : HudFontChoice{0.25f, 2};
    default:
      return {0.25f, 0};
  }
}

// The origin alignment packs two bits per axis, Y lowest. For example 6 is binary 0110, giving X 1
// and Y 2: the box moves left by half its width and up by its whole height.
int CG_AlignX(int32_t packed) { return (packed >> 2) & 3; }
int CG_AlignY(int32_t packed) { return packed & 3; }
// The screen alignment uses four bits per axis instead, so 0x21 means horizontal 2 and vertical 1.
int CG_HorzAlign(int32_t packed) { return (packed >> 4) & 15; }
int CG_VertAlign(int32_t packed) { return packed & 15; }

// Both tests are inclusive ranges and depend on the numeric order of the kind constants; a kind
// inserted inside either range becomes a text kind.
bool CG_IsTextKind(uint32_t type) {
  return (type >= CG_HE_TEXT && type <= CG_HE_PLAYERNAME) || (type >= CG_HE_TIMER_DOWN && type <= CG_HE_TENTHS_TIMER_STATIC);
}
bool CG_IsMaterialKind(uint32_t type) {
  return type == CG_HE_MATERIAL || type == CG_HE_CLOCK_DOWN || type == CG_HE_CLOCK_UP;
}

// A localized-string configstring, translated, into out.
void CG_HudElemStringText(int localClient, int index, char* out, int size) {
  // Emptying the buffer first makes a missing or empty configstring come out as empty text, which
  // the layout treats as absent. If translation yields null, the raw string is used, and key
  // bindings are substituted in either case.
  out[0] = '\0';
  const char* raw = CL_ConfigstringText(CG_HUDELEM_CS_LOCALIZED + index);
  if (!raw || !raw[0]) return;
  const char* text = Loc_LocalizeTextMessage(raw, "hudelem string", 0);
  UI_ReplaceKeyBindings(localClient, text ? text : raw, out, size);
}

// Looks at the team of the client the player state belongs to. With no snapshot client the answer
// is false, so the viewer is treated as a player.
bool CG_IsLocalObserver(int localClient, const PlayerState* ps) {
  const ClientState* cs = CG_GetSnapshotClient(localClient, ps->clientNum);
  return cs && cs->csMember06 == CG_TEAM_SPECTATOR;
}

float CG_HudElemTextWidth(const char* text, const FontHandle* font, float fontSize) {
  if (!text[0] || !font) return 0.0f;
  // The pixel height is cut to a whole number before measuring. The width is then rounded to a
  // whole pixel and divided by the pixel aspect, so the result is in the layout's horizontal
  // units.
  const int pixelHeight = static_cast<int>(static_cast<float>(R_GetFontPixelHeight(font)) * R_GetFontScaleFor48(font, fontSize));
  const float width = std::floor(static_cast<float>(R_TextWidthAtHeight(text, 0, font, pixelHeight)) + 0.5f);
  return width / CL_GetPixelAspectFactor();
}

// One axis of a material box: the virtual size converted by the screen alignment.
float CG_MaterialAxisSize(const ScreenMapping* m, int32_t size, bool fullScreen, bool horizontal) {
  // Only a full-screen alignment uses the axis's own stretch. Otherwise width also takes the
  // vertical scale, so a 32 by 32 element stays equal on both axes.
  const float full = horizontal ? m->fullScaleX * CL_GetScreenScaleX() : m->fullScaleY * CL_GetScreenScaleY();
  return static_cast<float>(size) * (fullScreen ? full : m->scaleY * CL_GetScreenScaleY());
}

float CG_MaterialSize(const ScreenMapping* m, const HudElem* e, int32_t now, float lineHeight, bool horizontal) {
  const int32_t size = horizontal ? e->width : e->height;
  // Size 0 stands for one text line and is decided before any scaling animation is considered.
  if (size == 0) return lineHeight;
  const bool full = horizontal ? CG_HorzAlign(e->alignScreen) == SCREEN_ALIGN_FULLSCREEN
                               : CG_VertAlign(e->alignScreen) == SCREEN_ALIGN_FULLSCREEN;
  const float to = CG_MaterialAxisSize(m, size, full, horizontal);
  // The subtraction is done in 64 bits so that distant start times cannot overflow.
  const int64_t t = static_cast<int64_t>(now) - e->scaleStartTime;
  // A duration below 1 means no animation; returning here also keeps the division below away from
  // zero.
  if (e->scaleTime < 1 || t >= e->scaleTime) return to;
  const bool fromFull = horizontal ? CG_HorzAlign(e->fromAlignScreen) == SCREEN_ALIGN_FULLSCREEN
                                   : CG_VertAlign(e->fromAlignScreen) == SCREEN_ALIGN_FULLSCREEN;
  const float from = CG_MaterialAxisSize(m, horizontal ? e->fromWidth : e->fromHeight, fromFull, horizontal);
  if (t < 1) return from;
  // Linear blend: from 10 to 30 with 250 of 1000 ms elapsed gives 15. A start time still ahead has
  // already returned the old size.
  return from + (to - from) * static_cast<float>(t) / static_cast<float>(e->scaleTime);
}

void CG_MainText(int localClient, const HudElem* e, int32_t now, char* out) {
  out[0] = '\0';
  char timer[CG_HUDELEM_TIMER_TEXT_SIZE];
  switch (e->type) {
    case CG_HE_TEXT:
      CG_HudElemStringText(localClient, e->text, out, CG_HUDELEM_TEXT_SIZE);
      break;
    case CG_HE_VALUE:
      std::snprintf(out, CG_HUDELEM_TEXT_SIZE, "%g", static_cast<double>(e->value));
      break;
    case CG_HE_PLAYERNAME: {
      // The client number travels as a float and is rounded to the nearest: 4.6 becomes 5, while
      // 17.6 becomes 18 and is refused. The negated range test also refuses NaN, so the cast below
      // is always defined.
      const float n = std::floor(e->value + 0.5f);
      if (!(n >= 0.0f && n < CG_HUDELEM_NAMED_CLIENTS)) break;
      char clan[CL_AGENT_CLAN_SIZE + 8];
      if (!CL_GetPlayerNameAndClanTagDefault(localClient, static_cast<int>(n), out, CG_HUDELEM_TEXT_SIZE, clan,
                                             sizeof(clan))) {
        // A failed lookup replaces whatever is in the buffer with the unknown-player text, so a
        // numbered slot still shows something.
        I_strncpy(out, Loc_TranslateOrCopy("MP_UNKNOWN_PLAYER"), CG_HUDELEM_TEXT_SIZE);
      }
      break;
    }
    case CG_HE_TIMER_DOWN:
    case CG_HE_TIMER_UP:
    case CG_HE_TIMER_STATIC:
      CG_FormatHudTimer(CG_HudElemTimerValue(e, now), timer, sizeof(timer));
      I_strncpy(out, timer, CG_HUDELEM_TEXT_SIZE);
      break;
    case CG_HE_TENTHS_TIMER_DOWN:
    case CG_HE_TENTHS_TIMER_UP:
    case CG_HE_TENTHS_TIMER_STATIC:
      CG_FormatHudTenthsTimer(CG_HudElemTimerValue(e, now), timer, sizeof(timer));
      I_strncpy(out, timer, CG_HUDELEM_TEXT_SIZE);
      break;
    default:
      break;
  }
}

// The virtual point mapped with the screen alignment, moved back by the box's alignment.
void CG_MapHudElemPoint(const ScreenMapping* m, float x, float y, int32_t alignOrg, int32_t alignScreen, float w,
                        float h, float* outX, float* outY) {
  *outX = CL_ScreenMappingApplyX(m, x, CG_HorzAlign(alignScreen)) - kAlignFactor[CG_AlignX(alignOrg)] * w;
  *outY = CL_ScreenMappingApplyY(m, y, CG_VertAlign(alignScreen)) - kAlignFactor[CG_AlignY(alignOrg)] * h;
}

bool CG_HudElemScreenPosition(int localClient, const ScreenMapping* m, const HudElem* e, int32_t now,
                              HudElemLayout* l) {
  // World elements take their anchor from a projected point and skip the screen alignment and move
  // animation below. Failing to find the point or to project it makes the whole layout fail.
  if (e->flags & CG_HEF_POSITION_IN_WORLD) {
    float point[3], sx, sy;
    if (!CG_GetHudElemWorldPos(localClient, e, point, true)) return false;
    if (!CG_WorldPosToScreen(localClient, m, point, &sx, &sy)) return false;
    l->x = sx - kAlignFactor[CG_AlignX(e->alignOrg)] * l->width;
    l->y = sy - kAlignFactor[CG_AlignY(e->alignOrg)] * l->height;
    // With a target entity but no bone, position is an offset added after projection. Its third
    // component counts lines of the current font: 2 moves the element down by two font heights.
    if (e->targetEntNum != HUDELEM_ENTITY_NONE && e->targetTagIndex == CG_HUDELEM_BONE_NONE) {
      l->x += e->position[0];
      l->y += e->position[1];
      if (l->font) {
        l->y += e->position[2] * static_cast<float>(R_GetFontPixelHeight(l->font)) * R_GetFontScaleFor48(l->font, l->fontSize);
      }
    }
    return true;
  }
  // The destination is computed first, and the start point is mapped with its own alignments
  // below. Blending the mapped points lets a move cross between different screen alignments.
  CG_MapHudElemPoint(m, e->position[0], e->position[1], e->alignOrg, e->alignScreen, l->width, l->height, &l->x, &l->y);
  const int64_t moved = static_cast<int64_t>(now) - e->moveStartTime;
  const bool moving = e->moveTime > 0 && moved < e->moveTime;
  if (moving) {
    float fx, fy;
    CG_MapHudElemPoint(m, e->fromX, e->fromY, e->fromAlignOrg, e->fromAlignScreen, l->width, l->height, &fx, &fy);
    // Clamping at zero holds the element at its start until the move begins. With 100 of 400 ms
    // elapsed f is 0.25, so a move from 200 to 600 stands at 300.
    const float f = static_cast<float>(std::max<int64_t>(moved, 0)) / static_cast<float>(e->moveTime);
    l->x = fx + (l->x - fx) * f;
    l->y = fy + (l->y - fy) * f;
  }
  const bool scaling = e->fontScaleTime > 0 && static_cast<int64_t>(now) - e->fontScaleStartTime < e->fontScaleTime;
  // Snapping to whole pixels waits until the element is at rest; during a move or font scaling it
  // would make the motion advance in visible steps.
  if (!moving && !scaling) {
    l->x = std::floor(l->x + 0.5f);
    l->y = std::floor(l->y + 0.5f);
  }
  return true;
}

// Decides whether one element belongs to this pass and this viewer. The foreground flag must match
// the pass exactly, so an element is never accepted by both the foreground pass and another one.
bool CG_HudElemPassAccepts(int localClient, const PlayerState* ps, const HudElem* e, int pass, bool observer) {
  const uint32_t flags = static_cast<uint32_t>(e->flags);
  if (ps->pm_type >= CG_PM_TYPE_DEAD && (flags & CG_HEF_HIDE_WHEN_DEAD)) return false;
  const bool foreground = (flags & CG_HEF_FOREGROUND) != 0;
  if (foreground != (pass == CG_HUDELEM_PASS_FOREGROUND)) return false;
  if ((flags & CG_HEF_HIDE_WHEN_IN_MENU) && UI_IsInMenu(localClient)) return false;
  // An equality, not a one-way filter: spectators get only the observer elements, and everyone
  // else gets only the rest.
  return ((flags & CG_HEF_OBSERVER_ONLY) != 0) == observer;
}

}  // namespace

// Bounds the numbers an element carries before they are used to look up strings, materials,
// entities or bones. The entity and bone limits are inclusive because the "none" value is itself
// the highest accepted number; text is checked only for the text kind, which alone reads it as a
// string index.
bool CG_IsHudElemValid(const HudElem* e) {
  if (e->targetEntNum < 0 || e->targetEntNum > HUDELEM_ENTITY_NONE) return false;
  if (e->label < 0 || e->label >= CG_HUDELEM_CS_LOCALIZED_COUNT) return false;
  if (e->type == CG_HE_TEXT && (e->text < 0 || e->text >= CG_HUDELEM_CS_LOCALIZED_COUNT)) return false;
  if (e->materialIndex < 0 || e->materialIndex >= CG_HUDELEM_CS_MATERIAL_COUNT) return false;
  if (e->index >= CG_HUDELEM_SLOT_COUNT) return false;
  if (e->targetTagIndex < 0 || e->targetTagIndex > CG_HUDELEM_BONE_NONE) return false;
  return true;
}

// Gathers both element lists into out, which must have room for all slots of the two; callers here
// size it with CG_HUDELEM_MAX. The pointers refer into ps, so they are valid only as long as it
// is.
int CG_CollectHudElems(const PlayerState* ps, const HudElem** out) {
  int count = 0;
  const auto collect = [&](const HudElem* list, int size) {
    // The first free slot ends a list, so elements after a gap are not seen. A hidden or invalid
    // element is merely skipped.
    for (int i = 0; i < size && list[i].type != CG_HE_FREE; i++) {
      if (!list[i].hiddenInKillcam && CG_IsHudElemValid(&list[i])) out[count++] = &list[i];
    }
  };
  collect(ps->hudElems, PS_HUD_ELEMS);
  collect(ps->archivedHudElems, PS_ARCHIVED_HUD_ELEMS);
  // The two lists are mixed by sort value alone; elements with equal values have no guaranteed
  // order between them.
  std::sort(out, out + count, [](const HudElem* a, const HudElem* b) { return a->sort < b->sort; });
  return count;
}

void CG_DrawHudElemPass(int localClient, int pass) {
  const PlayerState* ps = CG_PredictedPlayerState(localClient);
  const CgActiveFrameState* cg = CG_GetActiveFrameState(localClient);
  if (!ps || !cg) return;
  const HudElem* elems[CG_HUDELEM_MAX];
  const int count = CG_CollectHudElems(ps, elems);
  const bool observer = CG_IsLocalObserver(localClient, ps);
  for (int i = 0; i < count; i++) {
    if (CG_HudElemPassAccepts(localClient, ps, elems[i], pass, observer)) CG_DrawHudElem(localClient, elems[i], cg->time);
  }
}

int32_t CG_HudElemTimerValue(const HudElem* e, int32_t now) {
  int64_t v = 0;
  switch (e->type) {
    case CG_HE_TIMER_DOWN:
      // Adding 999 makes the later division by 1000 round up, so a countdown reaches 0:00 only
      // when its time is up. With 1 ms left the value is 1000 and shows 0:01; with 0 left it is
      // 999 and shows 0:00.
      v = static_cast<int64_t>(e->time) - now + 999;
      break;
    case CG_HE_TENTHS_TIMER_DOWN:
      // The same rounding up, for tenths: 1 ms left becomes 100 and shows 0:00.1.
      v = static_cast<int64_t>(e->time) - now + 99;
      break;
    case CG_HE_TIMER_UP:
    case CG_HE_TENTHS_TIMER_UP:
    case CG_HE_CLOCK_UP:
      v = static_cast<int64_t>(now) - e->time;
      break;
    case CG_HE_TIMER_STATIC:
    case CG_HE_TENTHS_TIMER_STATIC:
      v = e->time;
      break;
    case CG_HE_CLOCK_DOWN:
      v = static_cast<int64_t>(e->time) - now;
      break;
    default:
      break;
  }
  // An expired countdown, or an up-timer that starts in the future, stops at zero. The upper clamp
  // makes the narrowing cast exact.
  return static_cast<int32_t>(std::clamp<int64_t>(v, 0, INT32_MAX));
}

void CG_FormatHudTimer(int32_t ms, char* out, int size) {
  // Hours appear only when they are not zero: 65000 ms gives 1:05 and 3661000 ms gives 1:01:01.
  const int s = ms / 1000, h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
  if (h == 0) {
    std::snprintf(out, size, "%i:%02i", m, sec);
  } else {
    std::snprintf(out, size, "%i:%02i:%02i", h, m, sec);
  }
}

void CG_FormatHudTenthsTimer(int32_t ms, char* out, int size) {
  // Works in whole tenths, 600 to a minute and 36000 to an hour. For 75300 ms, t is 753, which
  // splits into 1 minute, 15 seconds and 3 tenths: 1:15.3.
  const int t = ms / 100, h = t / 36000, m = (t % 36000) / 600, sec = (t % 600) / 10, tenths = t % 10;
  if (h == 0) {
    std::snprintf(out, size, "%i:%02i.%i", m, sec, tenths);
  } else {
    std::snprintf(out, size, "%i:%02i:%02i.%i", h, m, sec, tenths);
  }
}

// Puts text in place of the first marker in the label, or after the label when it has none.
// "Kills: &&1 left" with "5" becomes "Kills: 5 left". Only the first marker is replaced. The size
// must be at least 1.
void CG_InsertHudElemText(const char* label, const char* text, char* out, int size) {
  const int limit = std::min(size - 1, CG_HUDELEM_TEXT_SIZE - 1);
  int n = 0;
  const auto append = [&](const char* from, size_t len) {
    const size_t room = static_cast<size_t>(limit - n);
    // Cutting each piece to the remaining room keeps n at or below limit, so the unsigned room
    // never wraps and the terminator always fits.
    len = std::min(len, room);
    std::memcpy(out + n, from, len);
    n += static_cast<int>(len);
  };
  const char* marker = std::strstr(label, "&&1");
  append(label, marker ? static_cast<size_t>(marker - label) : std::strlen(label));
  append(text, std::strlen(text));
  if (marker) append(marker + 3, std::strlen(marker + 3));
  out[n] = '\0';
}

// The packed colour is read byte by byte in memory order, and each byte is scaled from 0..255 to
// 0..1, so 51 becomes 0.2.
void CG_HudElemColor(const HudElem* e, int32_t now, float* out) {
  const int32_t word = HudElem_GetCurrentColor(e, now);
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  for (int i = 0; i < 4; i++) out[i] = static_cast<float>(bytes[i]) / 255.0f;
}

// Fills l and returns false when there is no screen mapping or no screen position. In both cases l
// is only partly filled, so callers must not draw from it.
bool CG_LayoutHudElem(int localClient, const HudElem* e, int32_t now, HudElemLayout* l) {
  const ScreenMapping* m = CL_GetActiveScreenMapping(localClient);
  if (!m) return false;
  l->now = now;
  CG_HudElemColor(e, now, l->color);
  // 1. Font.
  const HudFontChoice choice = CG_HudElemFont(localClient, e->font);
  l->fontSize = HudElem_GetCurrentFontScale(e, now) * choice.factor * CL_GetScreenScaleY() * m->scaleY;
  l->font = UI_GetFontHandle(m, choice.uiFont);
  l->lineHeight = l->font ? UI_TextHeight(l->font, l->fontSize) : 0.0f;
  // 2-4. Label, main text, and the main text in the label's place.
  l->label[0] = '\0';
  // Label index 0 means no label, so the string at that index cannot be used as one.
  if (e->label != 0) CG_HudElemStringText(localClient, e->label, l->label, CG_HUDELEM_TEXT_SIZE);
  CG_MainText(localClient, e, now, l->text);
  // Once the label is merged into the text it is emptied; otherwise it would be measured a second
  // time below.
  if (l->label[0] && l->text[0]) {
    char joined[CG_HUDELEM_TEXT_SIZE];
    CG_InsertHudElemText(l->label, l->text, joined, sizeof(joined));
    std::memcpy(l->text, joined, sizeof(joined));
    l->label[0] = '\0';
  }
  // 5. Widths.
  l->labelWidth = CG_HudElemTextWidth(l->label, l->font, l->fontSize);
  l->textWidth = CG_HudElemTextWidth(l->text, l->font, l->fontSize);
  // 6-8. Box.
  if (CG_IsTextKind(e->type)) {
    // After the merge at most one of the two is non-empty, so the sum is simply the width of
    // whichever remains.
    l->width = l->textWidth + l->labelWidth;
    l->height = l->lineHeight;
  } else if (CG_IsMaterialKind(e->type)) {
    l->width = CG_MaterialSize(m, e, now, l->lineHeight, true);
    l->height = CG_MaterialSize(m, e, now, l->lineHeight, false);
  } else if (e->type == CG_HE_WAYPOINT) {
    // Waypoint sizes are taken as they are, without the screen scaling given to materials.
    l->width = static_cast<float>(e->width);
    l->height = static_cast<float>(e->height);
  } else {
    l->width = l->height = 0.0f;
  }
  // A label left on a material or waypoint needs at least one line of height. This must come
  // before positioning, which shifts by the height.
  if (l->label[0]) l->height = std::max(l->height, l->lineHeight);
  // 9. Position.
  return CG_HudElemScreenPosition(localClient, m, e, now, l);
}
