// The painters of the text kinds, edit fields and sliders: where an item's text comes from, its
// colour with fades, focus pulse, blink and disabled state, its rectangle by the alignment
// modes, and the value texts of edit fields and the bar of a slider.

#include <cmath>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cgame/cg_client_queries.h"
#include "client/cl_cgame.h"
#include "client/cl_gamemsg.h"
#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/com_helpers.h"
#include "ui/lui/lui_text.h"
#include "ui/menus/ui_bindings.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_owner_draw.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_start.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr int TEXT_BUFFER_SIZE = 1024;
// With its terminator this takes 1023 bytes, which fits TEXT_BUFFER_SIZE.
constexpr int PASSWORD_MAX_STARS = 1022;
constexpr uint32_t ITEM_FLAG_CINEMATIC_SUBTITLE = 0x2;
const float kSubtitleGlow[4] = {0.0f, 0.0f, 0.0f, 0.5f};

int Client(const UiContext* context) { return context->localClientNum; }
// True only when all the given bits are set for this client; one of two is not enough.
bool HasFlags(const UiContext* context, const windowDef* window, uint32_t bits) {
  return (window->dynamicFlags[Client(context)] & bits) == bits;
}
// An item that is hidden but still carries the focus bit doesn't count as focused, so it gets no
// pulse.
bool HasFocus(const UiContext* context, const itemDef* item) {
  return HasFlags(context, &item->window, WINDOW_VISIBLE | WINDOW_HASFOCUS);
}
const ScreenMapping* Mapping(const UiContext* context) { return CL_GetActiveScreenMapping(Client(context)); }
const FontHandle* ItemFont(const UiContext* context, const itemDef* item) {
  return Item_GetFont(Client(context), item);
}
// The size to measure and draw with: while the menu's scale is lerping, textScale 0.5 at a lerp
// value of 0.5 gives 0.25. Measuring and drawing must both use it, or the rectangle wouldn't fit
// the text.
float ItemScale(const UiContext* context, const itemDef* item) {
  const int lc = Client(context);
  const float lerp = Menu_IsLerpingScale(lc, item->parent) ? Menu_GetLerpValue(lc, item->parent, MENU_LERP_SCALE) : 1.0f;
  return item->textScale * lerp;
}
// The expression, when there is one, replaces the fixed offset and is evaluated again on each
// call.
float AlignYOffset(const UiContext* context, const itemDef* item) {
  return item->textAlignYExp ? Expression_EvaluateFloat(Client(context), item->textAlignYExp) : item->textAlignY;
}
UiTextEffects ItemTextEffects(const itemDef* item) {
  UiTextEffects effects{};
  UI_GetTextEffectMaterials(&effects.glowMaterialA, &effects.glowMaterialB);
  effects.decayBirth = item->decayBirthTime;
  effects.decayLetterTime = item->decayLetterTime;
  effects.decayStart = item->decayStartTime;
  effects.decayDuration = item->decayDuration;
  return effects;
}
// Tells Item_UpdateTextRect which items may show a different text from one paint to the next, so
// that an aligned rectangle must be measured again.
bool HasChangingWidth(const itemDef* item) {
  return item->type == ITEM_TYPE_OWNERDRAW || item->window.ownerDraw || item->dvar || item->localVar || item->textExp;
}

// Copies at most size - 1 bytes, never ending inside a UTF-8 character.
void CopyWhole(char* out, int size, const char* text) {
  int n = static_cast<int>(strnlen(text, static_cast<size_t>(size)));
  if (n >= size) {
    // text[n] is the first byte left out. While it is a continuation byte the cut lies inside a
    // character, so it moves back to that character's lead byte. With size 4, "ab" followed by a
    // two-byte character has n go from 3 to 2, and only "ab" is copied.
    n = size - 1;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
  }
  memcpy(out, text, static_cast<size_t>(n));
  out[n] = '\0';
}

// Fades step the item's foreColor alpha once per menu fade cycle.
void StepTextFade(UiContext* context, itemDef* item) {
  windowDef* w = &item->window;
  // A reference, so the bits cleared below are cleared in the item itself.
  uint32_t& flags = w->dynamicFlags[Client(context)];
  // Item_GetTextColor may run more than once in a frame; once nextTime is set, a further call at
  // the same time changes nothing as long as fadeCycle isn't negative. Only items whose colour is
  // asked for fade at all.
  if (!(flags & (WINDOW_FADINGOUT | WINDOW_FADINGIN)) || context->realTime <= w->nextTime) return;
  const menuDefData* data = item->parent->data;
  w->nextTime = context->realTime + data->fadeCycle;
  if (flags & WINDOW_FADINGOUT) {
    w->foreColor[3] -= data->fadeAmount;
    // A finished fade-out also hides the item and takes its focus. If both fade bits are set,
    // fading out goes first.
    if (w->foreColor[3] <= 0.0f) flags &= ~(WINDOW_FADINGOUT | WINDOW_VISIBLE | WINDOW_HASFOCUS);
  } else {
    w->foreColor[3] += data->fadeInAmount;
    // fadeClamp is the alpha a fade-in ends at: with steps of 0.25 and a clamp of 0.9, an item
    // starting at 0 goes 0.25, 0.5, 0.75 and then 0.9.
    if (w->foreColor[3] >= data->fadeClamp) {
      w->foreColor[3] = data->fadeClamp;
      flags &= ~WINDOW_FADINGIN;
    }
  }
}

// Left end of a slider's track. The space the track leaves free in the window goes wholly to its
// left when right-aligned, half when centred, and not at all otherwise. Painting and the value's
// position both start here, so they agree.
float TrackLeft(const itemDef* item) {
  float x = item->textAlignX + item->window.rect.x;
  const uint32_t horz = item->textAlignMode & UI_TEXT_ALIGN_HORZ_MASK;
  if (horz >= UI_TEXT_ALIGN_RIGHT) x += item->window.rect.w - UI_SLIDER_WIDTH;
  else if (horz == UI_TEXT_ALIGN_CENTER) x += (item->window.rect.w - UI_SLIDER_WIDTH) * 0.5f;
  return x;
}

// The scrolling text's start delay (s), speed (units per second), pause at the end (s) and fade
// time (s).
struct TextScrollSetting {
  const char* name;
  float value;
  float min;
};
// Item_GetTextScrollOffset reads these by position, 0 to 3, so the order must not change without
// it. FLT_MIN as a lower bound is the smallest normal positive float, which rules out 0 for the
// two values used as divisors.
constexpr TextScrollSetting kTextScrollSettings[] = {
    {"ui_textScrollDelay", 1.0f, 0.0f},
    {"ui_textScrollSpeed", 30.0f, FLT_MIN},
    {"ui_textScrollPause", 3.0f, 0.0f},
    {"ui_textScrollFade", 0.2f, FLT_MIN},
};

constexpr int UI_BIND_TEXT_SIZE = 256;

}  // namespace

// Only the result is held to 0..1, not t: from 0.5 to 1 with t 1.5 gives 1.25, stored as 1.
void Color_LerpClamped(const float* from, const float* to, float* out, float t) {
  for (int i = 0; i < 4; i++) {
    const float v = from[i] + (to[i] - from[i]) * t;
    out[i] = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
  }
}

void Item_PulseColor(const UiContext* context, const float* base, float* out) {
  // The whole-number division moves the sine on by one radian every 75 ms, so a pulse lasts about
  // 471 ms. t runs from 0 to 1, where 1 gives the base colour at 80 percent, alpha included.
  const float t = std::sin(static_cast<float>(context->realTime / 75)) * 0.5f + 0.5f;
  const float dim[4] = {base[0] * 0.8f, base[1] * 0.8f, base[2] * 0.8f, base[3] * 0.8f};
  Color_LerpClamped(base, dim, out, t);
}

void Item_GetTextColor(UiContext* context, itemDef* item, float* color) {
  const int lc = Client(context);
  // Comes first because a step changes foreColor's alpha and, at the end of a fade-out, clears the
  // focus bit that is tested next.
  StepTextFade(context, item);
  if (HasFocus(context, item)) {
    Item_PulseColor(context, item->parent->data->focusColor, color);
  } else if (item->textStyle == 1 && (context->realTime / 256) % 2 == 0) {
    Item_PulseColor(context, item->window.foreColor, color);
  } else {
    memcpy(color, item->window.foreColor, sizeof(float) * 4);
  }
  if (Menu_IsLerpingAlpha(lc, item->parent)) color[3] *= Menu_GetLerpValue(lc, item->parent, MENU_LERP_ALPHA);
  // Comes last and replaces the whole colour, so a disabled item shows neither focus nor blink,
  // and the menu's alpha lerp doesn't touch it.
  if (Item_IsDisabled(lc, item)) memcpy(color, item->window.disableColor, sizeof(float) * 4);
}

// Works out where the item's text goes and stores it for this client. The result's x is the left
// edge, its y the line the text stands on, and w and h are the size of the text passed in.
void Item_UpdateTextRect(UiContext* context, itemDef* item, const char* text) {
  const int lc = Client(context);
  const uint32_t horz = item->textAlignMode & UI_TEXT_ALIGN_HORZ_MASK;
  menuRect r = item->textRect[lc];
  // Measuring is skipped when the stored rectangle still holds: a width of 0 means not measured
  // yet, and after that only aligned items with changing text are measured again.
  if (!((horz && HasChangingWidth(item)) || r.w == 0.0f)) return;
  const FontHandle* font = ItemFont(context, item);
  const float scale = ItemScale(context, item);
  const windowDef* w = &item->window;
  r.w = static_cast<float>(UI_TextWidth(text, 0, font, scale));
  r.h = UI_TextHeight(font, scale);
  r.horzAlign = w->rect.horzAlign;
  r.vertAlign = w->rect.vertAlign;
  float y = AlignYOffset(context, item);
  float x = item->textAlignX;
  if (horz) {
    // The room left beside the text. A value drawn after the label takes its share first, so that
    // label and value are aligned as one block: window 200, label 60 and value 40 leave 100, and
    // centring moves the label by 50.
    float free = w->rect.w - r.w;
    if ((item->dvar || item->localVar) && Item_IsTextEntry(item)) {
      char value[TEXT_BUFFER_SIZE];
      free -= static_cast<float>(UI_TextWidth(Item_GetEditFieldText(context, item, value, TEXT_BUFFER_SIZE), 0, font, scale));
    } else if (item->type == ITEM_TYPE_OWNERDRAW) {
      free -= static_cast<float>(UI_OwnerDrawTextWidth(w->ownerDraw, font, scale));
    }
    if (horz == UI_TEXT_ALIGN_CENTER) free *= 0.5f;
    x += free;
  }
  // y is the text's lower line, so even top alignment adds the text height. In a window 30 high,
  // text of height 20 gets 20 at the top, 25 in the middle and 30 at the bottom.
  switch (item->textAlignMode & UI_TEXT_ALIGN_VERT_MASK) {
    case UI_TEXT_ALIGN_TOP: y += r.h; break;
    case UI_TEXT_ALIGN_MIDDLE: y += (w->rect.h + r.h) * 0.5f; break;
    case UI_TEXT_ALIGN_BOTTOM: y += w->rect.h; break;
    default: break;
  }
  if (w->border) {
    x += w->borderSize;
    y += w->borderSize;
  }
  r.x = x + w->rect.x;
  r.y = y + w->rect.y;
  Item_SetTextRect(lc, item, &r);
}

// Picks the text, prepares it, settles colour and rectangle, then draws it by one of four ways:
// wrapped, subtitle, plain or with glow. The callers that place something after the text rely on
// the rectangle this leaves in textRect.
void Item_PaintText(UiContext* context, itemDef* item) {
  const int lc = Client(context);
  char source[TEXT_BUFFER_SIZE];
  const char* text = nullptr;
  const bool subtitle = (item->itemFlags & ITEM_FLAG_CINEMATIC_SUBTITLE) != 0;
  if (subtitle) {
    text = "NOT USING CINEMATIC_SUBTITLES";
  } else if (item->text) {
    text = item->text;
  } else if (item->textExp) {
    text = Expression_EvaluateString(lc, item->textExp);
  } else if (item->localVar) {
    text = UI_GetLocalVarText(&context->localVars, item->localVar, source, sizeof(source));
  } else if (item->dvar) {
    Dvar_GetValueTextToBuffer(Dvar_HashName(item->dvar), source, sizeof(source));
    text = source;
  }
  if (!text) return;
  if (text[0] == '@') text = Loc_TranslateOrCopy(text + 1);
  // Tested again after translating, since a translation can be empty too. Nothing below runs then:
  // no fade step and no new rectangle.
  if (!text[0]) return;

  char shown[TEXT_BUFFER_SIZE];
  char bounded[TEXT_BUFFER_SIZE];
  CopyWhole(bounded, sizeof(bounded), text);
  // Follows the translation, so key references inside translated text are replaced as well, and
  // comes before upper-casing, so the key names are raised with the rest.
  UI_ReplaceKeyBindings(lc, bounded, shown, sizeof(shown));
  if (item->textStyle & LUI_TEXT_STYLE_UPPER) {
    char upper[TEXT_BUFFER_SIZE];
    LUI_UpperCaseText(shown, upper, sizeof(upper));
    memcpy(shown, upper, sizeof(shown));
  }

  float color[4];
  Item_GetTextColor(context, item, color);
  const float scale = ItemScale(context, item);
  // Measures the final text; an earlier form could have another width.
  Item_UpdateTextRect(context, item, shown);

  if (item->decayActive) {
    const int now = CL_IsCGameRunning(lc) ? CG_GetTime(lc) : 0;
    // A birth time of 0, or one later than the current time, as after the game clock has gone
    // back, makes the effect start now.
    if (item->decayBirthTime == 0 || item->decayBirthTime > now) item->decayBirthTime = now;
    CL_PlayPulseTextSounds(lc, context->realTime, Loc_CountPrintableChars(shown), item->decayBirthTime,
                           item->decayLetterTime, item->decayStartTime, &item->decaySoundState);
  }
  // Wrapped text is laid out on its own path, which stores the extent it really covered in place
  // of the one-line rectangle measured above.
  if (item->window.staticFlags & WINDOW_STATIC_WRAPPED) {
    Item_PaintWrappedText(context, item, shown, color, subtitle, kSubtitleGlow, subtitle);
    return;
  }
  const menuRect& r = item->textRect[lc];
  const int horz = item->window.rect.horzAlign, vert = item->window.rect.vertAlign;
  if (subtitle) {
    UI_DrawTextWithEffects(Mapping(context), shown, 0x7FFFFFFF, ItemFont(context, item), r.x, r.y, horz, vert, scale,
                           color, item->textStyle, kSubtitleGlow, true, true, nullptr);
  } else if (item->glowColor[3] == 0.0f) {
    UI_DrawText(Mapping(context), shown, 0, ItemFont(context, item), r.x, r.y, horz, vert, scale, color,
                item->textStyle);
  } else {
    const UiTextEffects effects = ItemTextEffects(item);
    UI_DrawTextWithEffects(Mapping(context), shown, 0x7FFFFFFF, ItemFont(context, item), r.x, r.y, horz, vert, scale,
                           color, item->textStyle, item->glowColor, false, false, &effects);
  }
}

// The default from the table stands in while the dvar isn't registered.
static float ScrollSettingValue(int index) {
  const Dvar* dvar = Dvar_FindByHash(Dvar_HashName(kTextScrollSettings[index].name));
  return dvar ? Dvar_GetFloat(dvar) : kTextScrollSettings[index].value;
}

void UI_RegisterTextScrollDvars() {
  for (const TextScrollSetting& setting : kTextScrollSettings) {
    Dvar_RegisterFloat(Dvar_HashName(setting.name), setting.name, setting.value, setting.min, FLT_MAX, 0);
  }
}

// How far the text has moved up, for the caller to subtract from y; 0 when it fits or isn't a
// scrolling item. It also lowers colour's alpha during the fades and restarts the cycle at its
// end, so colour must be the caller's own copy.
float Item_GetTextScrollOffset(UiContext* context, itemDef* item, float alignY, const UIRectDef* rect, const char* text,
                               const FontHandle* font, int alignMode, float* colour) {
  itemTextScrollData* data = item->dataType == ITEM_TYPE_TEXTSCROLL ? static_cast<itemTextScrollData*>(item->typeData)
                                                                    : nullptr;
  if (!data || !text) return 0.0f;
  const float scale = ItemScale(context, item);
  const float lineHeight = UI_TextHeight(font, scale);
  const float textHeight = Text_GetWrappedHeight(text, rect, font, scale, alignMode);
  float baseline = alignY;
  switch (alignMode & UI_TEXT_ALIGN_VERT_MASK) {
    case UI_TEXT_ALIGN_TOP: baseline += lineHeight; break;
    case UI_TEXT_ALIGN_MIDDLE: baseline += (rect->h + lineHeight) * 0.5f; break;
    case UI_TEXT_ALIGN_BOTTOM: baseline += rect->h - (textHeight - lineHeight); break;
    default: break;
  }
  // How far the last line reaches below the rectangle. Top-aligned with alignY 0, line height 20,
  // text height 260 and a rectangle of 200, baseline is 20 and the overflow is 60. With bottom
  // alignment the terms cancel and just alignY remains.
  const float overflow = baseline - lineHeight + textHeight - rect->h;
  if (!(overflow > 0.0f)) return 0.0f;
  // Time since the start delay ran out; while it is negative or 0 the text stays at the top.
  const float elapsed = static_cast<float>(context->realTime - data->startTime) / 1000.0f -
                        ScrollSettingValue(0);
  if (elapsed <= 0.0f) return 0.0f;
  const float speed = ScrollSettingValue(1);
  const float pause = ScrollSettingValue(2);
  const float fade = ScrollSettingValue(3);
  // The settings' lower bounds keep speed and fade above 0; a bad value still never divides by 0.
  if (!(speed > 0.0f) || !(fade > 0.0f)) return 0.0f;
  // An overflow of 60 at the default speed of 30 scrolls for 2 s. With the other defaults the
  // cycle is 1 s of delay, 2 s of scrolling, 3 s of pause, 0.2 s fading out at the end and 0.2 s
  // fading in at the top.
  const float scrollTime = overflow / speed;
  if (elapsed < scrollTime) return speed * elapsed;
  const float rest = elapsed - scrollTime - pause;
  if (rest <= 0.0f) return overflow;
  if (rest < fade) {
    colour[3] *= 1.0f - rest / fade;
    return overflow;
  }
  if (rest - fade < fade) {
    // The fade-in is already drawn at offset 0, so the jump back happens while the text is
    // invisible. With a fade of 0.2, a rest of 0.1 and one of 0.3 both give half alpha.
    colour[3] *= (rest - fade) / fade;
    return 0.0f;
  }
  // The new start time makes the delay run again before the next scroll.
  data->startTime = context->realTime;
  return 0.0f;
}

void Item_PaintWrappedText(UiContext* context, itemDef* item, const char* text, const float* colour, bool subtitle,
                           const float* subtitleGlow, bool subtitleFlag) {
  const int lc = Client(context);
  const windowDef& w = item->window;
  const float inset = w.borderSize;
  const UIRectDef layout{w.rect.x + inset, w.rect.y + inset, w.rect.w - 2.0f * inset, w.rect.h - 2.0f * inset,
                         w.rect.horzAlign, w.rect.vertAlign};
  float x = item->textAlignX;
  float y = AlignYOffset(context, item);
  if (w.border) {
    x += inset;
    y += inset;
  }
  x += w.rect.x;
  y += w.rect.y;
  const FontHandle* font = ItemFont(context, item);
  const float scale = ItemScale(context, item);
  const bool clip = item->type == ITEM_TYPE_TEXTSCROLL;
  const int plainAlign = UI_TEXT_ALIGN_TOP | (Loc_IsRightToLeft() ? UI_TEXT_ALIGN_RIGHT : 0);
  float scrolled[4];
  // The scroll fade changes alpha, and the caller's colour is const, so it works on this copy.
  memcpy(scrolled, colour, sizeof(scrolled));
  if (clip) {
    // Must be the same alignment that the matching draw call below uses, or the overflow would be
    // measured for a different layout than the one drawn.
    const int align = subtitle || item->glowColor[3] != 0.0f ? static_cast<int>(item->textAlignMode) : plainAlign;
    y -= Item_GetTextScrollOffset(context, item, AlignYOffset(context, item), &layout, text, font, align, scrolled);
    colour = scrolled;
  }
  UIRectDef extent{};
  if (subtitle) {
    UI_DrawWrappedText(Mapping(context), text, &layout, font, x, y, scale, colour, item->textStyle,
                       static_cast<int>(item->textAlignMode), &extent, true, true, subtitleGlow, subtitleFlag, clip,
                       nullptr, false);
  } else if (item->glowColor[3] != 0.0f) {
    const UiTextEffects effects = ItemTextEffects(item);
    UI_DrawWrappedText(Mapping(context), text, &layout, font, x, y, scale, colour, item->textStyle,
                       static_cast<int>(item->textAlignMode), &extent, false, true, kSubtitleGlow, false, clip,
                       &effects, false);
  } else {
    UI_DrawWrappedText(Mapping(context), text, &layout, font, x, y, scale, colour, item->textStyle, plainAlign, &extent,
                       false, false, nullptr, false, clip, nullptr, false);
  }
  const menuRect drawn{extent.x, extent.y, extent.w, extent.h, extent.horzAlign, extent.vertAlign, {0, 0}};
  // Stores what was really drawn, so that code placing something beside the text sees the wrapped
  // size.
  Item_SetTextRect(lc, item, &drawn);
}

void Item_PaintEditField(UiContext* context, itemDef* item) {
  const int lc = Client(context);
  const itemEditFieldData* data = Item_GetEditFieldData(item);
  if (!data) return;
  // The label goes first. Drawing it steps a running fade, so the value's foreColor below already
  // has the new alpha.
  Item_PaintText(context, item);

  char buffer[TEXT_BUFFER_SIZE];
  const char* value = buffer;
  buffer[0] = '\0';
  if (item->localVar) {
    value = Item_GetEditFieldText(context, item, buffer, TEXT_BUFFER_SIZE);
  } else if (item->dvar) {
    const uint32_t hash = Dvar_HashName(item->dvar);
    if (item->type == ITEM_TYPE_DECIMALFIELD) {
      const Dvar* dvar = Dvar_FindByHash(hash);
      // A decimal field whose dvar is missing or not a float shows an empty value.
      if (dvar && dvar->type == DVAR_TYPE_FLOAT) {
        Com_FormatFloat(Dvar_GetFloat(dvar), buffer, sizeof(buffer), 2);
      }
    } else {
      Dvar_GetValueTextToBuffer(hash, buffer, sizeof(buffer));
    }
  }
  if (item->type == ITEM_TYPE_PASSWORDFIELD) {
    // One star per byte, so a character of two bytes shows as two stars.
    int n = static_cast<int>(strlen(value));
    if (n > PASSWORD_MAX_STARS) n = PASSWORD_MAX_STARS;
    char stars[TEXT_BUFFER_SIZE];
    memset(stars, '*', static_cast<size_t>(n));
    stars[n] = '\0';
    // The stars are built apart and copied over the buffer afterwards, which leaves the plain
    // value out of everything that follows.
    memcpy(buffer, stars, static_cast<size_t>(n) + 1);
    value = buffer;
  }
  Item_UpdateTextRect(context, item, value);

  float color[4];
  if (HasFocus(context, item)) Item_PulseColor(context, item->parent->data->focusColor, color);
  else memcpy(color, item->window.foreColor, sizeof(color));
  const float scale = ItemScale(context, item);
  const int length = static_cast<int>(strlen(value));
  // Held to 0..length so that value + offset never points outside the string: if the value shrinks
  // to 4 characters while paintOffset is 10, the offset becomes 4 and an empty rest is drawn.
  const int offset = data->paintOffset < 0 ? 0 : data->paintOffset > length ? length : data->paintOffset;
  const menuRect& r = item->textRect[lc];
  const float x = r.x + r.w + (item->text && item->text[0] ? 8.0f : 0.0f);
  const FontHandle* font = ItemFont(context, item);
  if (UI_IsEditingItem(context, item)) {
    const char cursor = g_clKeys[lc].overstrike ? '_' : '|';
    UI_DrawTextWithCursor(Mapping(context), value + offset, data->maxPaintChars, font, x, r.y,
                          item->window.rect.horzAlign, item->window.rect.vertAlign, scale, color, item->textStyle,
                          item->cursorPos[lc] - offset, cursor);
  } else {
    UI_DrawText(Mapping(context), value + offset, data->maxPaintChars, font, x, r.y, item->window.rect.horzAlign,
                item->window.rect.vertAlign, scale, color, item->textStyle);
  }
}

// Lends the item a text for the length of one paint: the bound keys, or a prompt while this item
// waits for a key. The prompt's leading @ makes Item_PaintText translate it.
void BindItem_Paint(UiContext* context, itemDef* item) {
  static char keys[UI_BIND_TEXT_SIZE];
  if (UI_GetBindingItem() == item) {
    snprintf(keys, sizeof(keys), "%s", "@MENU_BIND_KEY_PENDING");
  } else {
    keys[0] = '\0';
    if (item->dvar) Binding_GetKeyText(Client(context), item->dvar, keys, sizeof(keys), 0);
  }
  item->text = keys;
  Item_PaintText(context, item);
  // The key buffer is static and shared by all binding items, so the item must not keep pointing
  // at it, or it would show the keys of whichever was painted last.
  item->text = "";
}

// Returns buffer in every case, so callers may change the text in place. A missing variable, or an
// item with no variable at all, gives an empty string; size must be at least 1, as the first byte
// is written at once.
const char* Item_GetEditFieldText(UiContext* context, const itemDef* item, char* buffer, int size) {
  buffer[0] = '\0';
  if (item->localVar) {
    if (!UI_FindLocalVar(&context->localVars, item->localVar)) return buffer;
    // A string variable answers with its own text: the buffer always holds the copy.
    const char* text = UI_GetLocalVarText(&context->localVars, item->localVar, buffer, size);
    if (text != buffer) snprintf(buffer, static_cast<size_t>(size), "%s", text);
    return buffer;
  }
  if (item->dvar) Dvar_GetValueTextToBuffer(Dvar_HashName(item->dvar), buffer, size);
  return buffer;
}

float Item_GetSliderTrackX(const itemDef* item) { return TrackLeft(item); }

float Item_GetSliderValueX(int, const itemDef* item) {
  const itemEditFieldData* data = Item_GetEditFieldData(item);
  if (!data) return 0.0f;
  const float left = TrackLeft(item);
  const float range = data->maxVal - data->minVal;
  // With equal limits there is nothing to divide by, so the value sits at the track's left end.
  if (range == 0.0f) return left;
  float value = item->dvar ? static_cast<float>(atof(Dvar_GetValueTextByHash(Dvar_HashName(item->dvar)))) : 0.0f;
  // minVal may be the larger one, which makes a slider that runs backwards. The clamp needs the
  // limits in order, while the position keeps the signed range: from 10 to 0, a value of 2.5 gives
  // -7.5 / -10, three quarters along.
  const float lo = data->minVal < data->maxVal ? data->minVal : data->maxVal;
  const float hi = data->minVal < data->maxVal ? data->maxVal : data->minVal;
  value = value < lo ? lo : value > hi ? hi : value;
  return left + (value - data->minVal) / range * UI_SLIDER_WIDTH;
}

// Draws the full track in black and then the part up to the value over it, so the order of the two
// fills matters. At minVal the second has no width.
void Item_PaintSlider(UiContext* context, itemDef* item) {
  static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  if (!Item_GetEditFieldData(item)) return;
  float color[4];
  if (HasFocus(context, item)) Item_PulseColor(context, item->parent->data->focusColor, color);
  else memcpy(color, item->window.foreColor, sizeof(color));
  const windowDef* w = &item->window;
  const float x = TrackLeft(item);
  float y = AlignYOffset(context, item) + w->rect.y;
  switch (item->textAlignMode & UI_TEXT_ALIGN_VERT_MASK) {
    // y is the bar's top edge here, not a text line, so its height of 4 is taken off: in a window
    // 20 high the middle gives 8 and the bottom 16.
    case UI_TEXT_ALIGN_BOTTOM: y += w->rect.h - 4.0f; break;
    case UI_TEXT_ALIGN_MIDDLE: y += (w->rect.h - 4.0f) * 0.5f; break;
    default: break;
  }
  const ScreenMapping* mapping = Mapping(context);
  UI_FillRect(mapping, x, y, UI_SLIDER_WIDTH, 4.0f, w->rect.horzAlign, w->rect.vertAlign, kBlack);
  const float end = Item_GetSliderValueX(Client(context), item);
  UI_FillRect(mapping, x, y, end - x, 4.0f, w->rect.horzAlign, w->rect.vertAlign, color);
}

// The handle depends on the client's active screen mapping as well as on textFont, so it is looked
// up on each call and not kept in the item.
const FontHandle* Item_GetFont(int localClient, const itemDef* item) {
  return UI_GetFontHandle(CL_GetActiveScreenMapping(localClient), item->textFont);
}
