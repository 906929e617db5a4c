// Painting a menu context: which menus are drawn and in what order, each menu's rectangle from
// its expressions and lerps, the windows' backgrounds and borders, and each item prepared and
// handed to its kind's painter. Everything goes into the render command list through the
// drawing helpers, on the virtual 640 x 480 screen of the client's mapping.

#include "ui/menus/ui_paint.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "cgame/hud/cg_crosshair.h"
#include "cgame/view/cg_shellshock.h"
#include "client/cl_cgame.h"
#include "client/cl_keys.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "render/resources/r_material.h"
#include "sound/snd_request.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_item_keys.h"
#include "ui/menus/ui_item_values.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_owner_draw.h"
#include "ui/menus/ui_scripts.h"

namespace {

// Filled by UI_RegisterPaintDvars. singleMenu and borderShade are tested for null where they are
// read and then count as an empty name and UI_BORDER_SHADE_DEFAULT; the other two go to
// Dvar_GetBool as they stand.
struct PaintSettings {
  const Dvar* showList;
  const Dvar* debugItems;
  const Dvar* singleMenu;
  const Dvar* borderShade;
};
PaintSettings s_paint;

constexpr int SHOW_LIST_SIZE = 1024;
constexpr char SHOW_LIST_PREFIX[] = "ui_showlist: ";

int Client(const UiContext* context) { return context->localClientNum; }
uint32_t& Flags(const UiContext* context, windowDef* window) { return window->dynamicFlags[Client(context)]; }
// True only when all of the bits are set: asking for WINDOW_VISIBLE | WINDOW_HASFOCUS fails for a
// window that has just one of them.
bool HasFlags(const UiContext* context, const windowDef* window, uint32_t bits) {
  return (window->dynamicFlags[Client(context)] & bits) == bits;
}
bool InLatePass(const menuDef* menu) { return (menu->window.staticFlags & WINDOW_STATIC_LATE_PASS) != 0; }
bool DebugItems() { return Dvar_GetBool(s_paint.debugItems); }

// Works on the window's own rectangle, not on the inset and scaled copy that Window_Paint makes
// for the background.
void DrawBorder(const ScreenMapping* mapping, const windowDef* w) {
  const menuRect& r = w->rect;
  const float size = w->borderSize;
  switch (w->border) {
    case 1: UI_DrawRect(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, size, w->borderColor); return;
    case 2: UI_DrawRectTopBottom(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, size, w->borderColor); return;
    case 3: UI_DrawRectSides(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, size, w->borderColor); return;
    case 5:
    case 6: {
      // Kinds 5 and 6 draw the same frame with the two tones swapped. The darker tone scales red,
      // green and blue and keeps alpha: a shade of 0.5 turns (0.8, 0.6, 0.4, 1) into (0.4, 0.3,
      // 0.2, 1).
      const float shade = s_paint.borderShade ? Dvar_GetFloat(s_paint.borderShade) : UI_BORDER_SHADE_DEFAULT;
      const float dark[4] = {w->borderColor[0] * shade, w->borderColor[1] * shade, w->borderColor[2] * shade,
                             w->borderColor[3]};
      const bool lightFirst = w->border == 5;
      UI_DrawBorderQuads(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, size,
                         lightFirst ? w->borderColor : dark, lightFirst ? dark : w->borderColor);
      return;
    }
    default: return;
  }
}

// Style 1's fade steps backColor alpha once per fade cycle.
void StepBackgroundFade(UiContext* context, windowDef* w, float fadeAmount, float fadeInAmount, float fadeClamp,
                        int fadeCycle) {
  uint32_t& flags = Flags(context, w);
  // At most one step per call, and none until the clock has passed nextTime, so fadeCycle sets the
  // speed as long as frames are shorter than it.
  if (!(flags & (WINDOW_FADINGOUT | WINDOW_FADINGIN)) || context->realTime <= w->nextTime) return;
  w->nextTime = context->realTime + fadeCycle;
  // Fading out wins when both bits are set. With a fadeAmount of 0.25, an alpha of 1 takes four
  // steps to reach 0; only then are the visible and focus bits cleared, so the window stays
  // painted while it fades.
  if (flags & WINDOW_FADINGOUT) {
    w->backColor[3] -= fadeAmount;
    if (w->backColor[3] <= 0.0f) flags &= ~(WINDOW_FADINGOUT | WINDOW_VISIBLE | WINDOW_HASFOCUS);
  } else {
    w->backColor[3] += fadeInAmount;
    if (w->backColor[3] >= fadeClamp) {
      w->backColor[3] = fadeClamp;
      flags &= ~WINDOW_FADINGIN;
    }
  }
}

void ApplyItemExpression(UiContext* context, itemDef* item, const itemExpressionEntry& entry) {
  if (!entry.expression || entry.target < 0 || entry.target >= ITEM_EXPRESSION_TARGET_COUNT) return;
  const float value = Expression_EvaluateFloat(Client(context), entry.expression);
  windowDef* w = &item->window;
  const menuRect& menuRect = item->parent->window.rect;
  switch (entry.target) {
    // Positions are relative to the menu: a value of 20 in a menu at x 100 gives 120. The parent's
    // rectangle must already be final for this frame, which Menu_Paint sees to.
    case 0: w->rect.x = value + menuRect.x; return;
    case 1: w->rect.y = value + menuRect.y; return;
    case 2: w->rect.w = value; return;
    case 3: w->rect.h = value; return;
    default: break;
  }
  // 4..8 foreColor, 9..13 glowColor, 14..18 backColor: red, green, blue, all three, alpha.
  const int group = (entry.target - 4) / 5;
  // Target 12 gives group 1 and channel 3: red, green and blue of glowColor all take the value and
  // its alpha stays. Target 18 gives group 2 and channel 4, the alpha of backColor.
  const int channel = (entry.target - 4) % 5;
  float* color = group == 0 ? w->foreColor : group == 1 ? item->glowColor : w->backColor;
  if (channel < 3) color[channel] = value;
  else if (channel == 3) color[0] = color[1] = color[2] = value;
  else color[3] = value;
}

// A material named by a text: cut to 63 characters and lower-cased.
const Material* MaterialFromText(const char* text) {
  // The text must not be null. The cast to unsigned char is needed because tolower is undefined
  // for negative values other than EOF. Names alike in their first 63 characters give the same
  // material.
  char name[64];
  int n = 0;
  for (; text[n] && n < 63; n++) name[n] = static_cast<char>(tolower(static_cast<unsigned char>(text[n])));
  name[n] = '\0';
  return R_RegisterMaterial(name, 3);
}

void AppendShowList(char* list, const char* name) {
  // Finds where the last line starts, so that the wrapping below goes by that line and not by the
  // whole list.
  const size_t lineStart = [&] {
    const char* newline = strrchr(list, '\n');
    return newline ? static_cast<size_t>(newline + 1 - list) : 0;
  }();
  const size_t length = strlen(list);
  snprintf(list + length, SHOW_LIST_SIZE - length, "%s", name ? name : "");
  // Measured before the name went in: a line already 80 characters long still takes this name and
  // breaks after it. A full list is simply cut.
  const size_t lineLength = length - lineStart;
  const size_t after = strlen(list);
  snprintf(list + after, SHOW_LIST_SIZE - after, "%s", lineLength < 80 ? ", " : ",\n  ");
}

}  // namespace

void UI_RegisterPaintDvars() {
  s_paint.showList = Dvar_RegisterBool(Dvar_HashName("ui_showList"), "ui_showList", false, 0);
  s_paint.debugItems = Dvar_RegisterBool(UI_DVAR_DEBUG_DISPLAY, "ui_debugItems", false, 0);
  s_paint.singleMenu = Dvar_RegisterString(Dvar_HashName("ui_singleMenu"), "ui_singleMenu", "", 0);
  s_paint.borderShade = Dvar_RegisterFloat(Dvar_HashName("ui_borderShade"), "ui_borderShade",
                                           UI_BORDER_SHADE_DEFAULT, 0.0f, 1.0f, 0);
}

bool Menu_IsVisibleForPaint(const UiContext* context, const menuDef* menu) {
  const char* single = s_paint.singleMenu ? Dvar_GetString(s_paint.singleMenu) : "";
  // While the setting is not empty, only the menu of that name can pass, compared without regard
  // to case; a menu without a name is then hidden.
  if (single[0] && (!menu->window.name || I_stricmp(single, menu->window.name) != 0)) return false;
  if (!HasFlags(context, &menu->window, WINDOW_VISIBLE)) return false;
  const uint32_t hide = menu->window.staticFlags;
  if ((hide & WINDOW_STATIC_HIDE_IN_MENU) && CL_HasKeyFocus(Client(context), CL_FOCUS_MENUS)) return false;
  // The flash and scope states are asked for only while the client's game runs; otherwise these
  // two flags hide nothing.
  if ((hide & (WINDOW_STATIC_HIDE_FLASHED | WINDOW_STATIC_HIDE_SCOPED)) && CL_IsCGameRunning(Client(context))) {
    if ((hide & WINDOW_STATIC_HIDE_FLASHED) && CG_GetFlashbangedRemainingTime(Client(context)) > 0) return false;
    if ((hide & WINDOW_STATIC_HIDE_SCOPED) && CG_IsScoped(Client(context))) return false;
  }
  // Comes last, so the expression is evaluated only for a menu that passed the tests above.
  if (menu->data->visibleExp && !Expression_EvaluateBool(Client(context), menu->data->visibleExp)) return false;
  return true;
}

// Takes the largest radius, not the sum: visible menus with 2, 5 and 3 give 5, and none gives 0.
// It looks at all the context's menus, even those that a full-screen menu will cover.
void Menus_UpdateBlur(UiContext* context) {
  float blur = 0.0f;
  for (int i = 0; i < context->menuCount; i++) {
    const menuDef* menu = context->menus[i];
    if (Menu_IsVisibleForPaint(context, menu) && menu->data->blurRadius > blur) blur = menu->data->blurRadius;
  }
  context->blur = blur;
}

void Window_Paint(UiContext* context, itemDef* item, windowDef* w, const ScreenMapping* mapping, float scale,
                  float alpha, float fadeAmount, float fadeInAmount, float fadeClamp, int fadeCycle) {
  static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Drawn before the early return, so that a window with neither style nor border is outlined too.
  if (DebugItems()) {
    const menuRect& r = w->rect;
    UI_DrawRect(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, 1.0f, kWhite);
  }
  if (w->style == 0 && w->border == 0) return;

  menuRect r = w->rect;
  // With x 10, width 100 and a border of 2, the inset leaves x 12 and width 96. A scale of 1.5
  // then moves x back by 24 to -12 and widens to 144, and the centre stays at 60. The shifts use
  // the unscaled size, so they must come before the size is multiplied.
  if (w->border) {
    r.x += w->borderSize;
    r.y += w->borderSize;
    r.w -= 2.0f * w->borderSize;
    r.h -= 2.0f * w->borderSize;
  }
  r.x -= (scale - 1.0f) * r.w * 0.5f;
  r.y -= (scale - 1.0f) * r.h * 0.5f;
  r.w *= scale;
  r.h *= scale;

  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  if (HasFlags(context, w, WINDOW_FORECOLOR_SET)) memcpy(color, w->foreColor, sizeof(color));
  // The lerped alpha works through this colour, thus for styles 3, 5, 6 and 7; style 1 draws with
  // backColor and does not use it.
  color[3] *= alpha;

  switch (w->style) {
    case 1:
      // The fade advances only on this branch; a plain fill takes backColor as it stands.
      if (w->background) {
        StepBackgroundFade(context, w, fadeAmount, fadeInAmount, fadeClamp, fadeCycle);
        UI_DrawMaterial(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, w->background, w->backColor);
      } else {
        UI_FillRect(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, w->backColor);
      }
      break;
    case 3:
    case 5:
      if (w->background) UI_DrawMaterial(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, w->background, color);
      break;
    case 6: UI_DrawLoadingBar(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, color, w->background); break;
    case 7:
      UI_DrawLoadingBarWithGlint(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, color, w->background);
      break;
    default: break;
  }
  (void)item;
  // Drawn last, so the border lies over a background that the scale has pushed past its inset.
  DrawBorder(mapping, w);
}

void Item_Paint(UiContext* context, const ScreenMapping* mapping, itemDef* item) {
  const int lc = Client(context);
  windowDef* w = &item->window;
  menuDef* menu = item->parent;
  // This can only set the visible bit, never clear it; Item_IsVisible still decides.
  if (w->ownerDrawFlags && UI_OwnerDrawVisible(w->ownerDrawFlags)) Flags(context, w) |= WINDOW_VISIBLE;
  if (!Item_IsVisible(lc, item)) {
    // Without this a hidden item would keep the focus unseen. The focus is cleared first, then the
    // cursor is moved on.
    if (HasFlags(context, w, WINDOW_VISIBLE | WINDOW_HASFOCUS)) {
      Menu_ClearItemFocus(context, menu);
      Menu_SetNextCursorItem(context, menu, 0);
    }
    return;
  }
  // The item's hasFocus is its set of handlers, not a flag. They run on every paint while the item
  // has the focus, not once when it gains it, and before the expressions, which can thus already
  // see what they changed.
  if (HasFlags(context, w, WINDOW_VISIBLE | WINDOW_HASFOCUS) && item->hasFocus) {
    Item_RunEventHandlers(context, item, item->hasFocus);
  }
  for (int i = 0; i < item->expressionCount && item->expressions; i++) {
    ApplyItemExpression(context, item, item->expressions[i]);
  }
  const float scale = Menu_IsLerpingScale(lc, menu) ? Menu_GetLerpValue(lc, menu, MENU_LERP_SCALE) : 1.0f;
  const float alpha = Menu_IsLerpingAlpha(lc, menu) ? Menu_GetLerpValue(lc, menu, MENU_LERP_ALPHA) : 1.0f;

  // The material is looked up anew on each paint, so a changed setting shows at once. A style 5
  // item without a setting keeps its background, and its materialExp is not consulted.
  if (w->style == 5) {
    if (item->dvar) w->background = MaterialFromText(Dvar_GetStringByHash(Dvar_HashName(item->dvar)));
  } else if (item->materialExp) {
    w->background = MaterialFromText(Expression_EvaluateString(lc, item->materialExp));
  }
  const menuDefData* data = menu->data;
  Window_Paint(context, item, w, mapping, scale, alpha, data->fadeAmount, data->fadeInAmount, data->fadeClamp,
               data->fadeCycle);
  if (DebugItems()) {
    static const float kGreen[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    // The text rectangle's y is its bottom edge: with y 100 and height 12 the outline starts at
    // 88.
    menuRect r = item->textRect[lc];
    r.y -= r.h;
    UI_DrawRect(mapping, r.x, r.y, r.w, r.h, r.horzAlign, r.vertAlign, 1.0f, kGreen);
  }
  if (w->style == 5) return;

  switch (item->type) {
    case ITEM_TYPE_TEXT:
    case ITEM_TYPE_BUTTON:
    case ITEM_TYPE_TEXTSCROLL: Item_PaintText(context, item); return;
    case ITEM_TYPE_EDITFIELD:
    case ITEM_TYPE_NUMERICFIELD:
    case ITEM_TYPE_VALIDFILEFIELD:
    case ITEM_TYPE_DECIMALFIELD:
    case ITEM_TYPE_UPREDITFIELD:
    case ITEM_TYPE_EMAILFIELD:
    case ITEM_TYPE_PASSWORDFIELD: Item_PaintEditField(context, item); return;
    case ITEM_TYPE_LISTBOX: ListBox_Paint(context, item); return;
    case ITEM_TYPE_OWNERDRAW: OwnerDrawItem_Paint(context, item); return;
    case ITEM_TYPE_SLIDER: Item_PaintSlider(context, item); return;
    case ITEM_TYPE_YESNO: {
      // Any value but 0 reads as yes, 0.5 included; an item without a setting reads as no.
      const bool yes = item->dvar && Dvar_GetFloatByHash(Dvar_HashName(item->dvar)) != 0.0f;
      item->text = Loc_TranslateOrCopy(yes ? "EXE_YES" : "EXE_NO");
      Item_PaintText(context, item);
      return;
    }
    case ITEM_TYPE_MULTI:
    case ITEM_TYPE_DVARENUM:
      // The item's text is replaced on each paint, since Item_PaintText is handed only the item
      // and has to find the current choice there.
      item->text = item->type == ITEM_TYPE_MULTI ? MultiItem_GetText(item) : EnumItem_GetText(item);
      Item_PaintText(context, item);
      return;
    case ITEM_TYPE_BIND: BindItem_Paint(context, item); return;
    case ITEM_TYPE_GAME_MESSAGE_WINDOW: GameMsgWindowItem_Paint(context, item); return;
    case ITEM_TYPE_NEWSTICKER: TickerItem_Paint(context, item); return;
    default: return;
  }
}

bool Menu_Paint(UiContext* context, menuDef* menu) {
  if (!Menu_IsVisibleForPaint(context, menu)) return false;
  const int lc = Client(context);
  menuDefData* data = menu->data;
  // Requested again on every paint of the menu. An expression takes precedence over the fixed name
  // even when it gives an empty text, which means no sound.
  if (data->soundNameExp) {
    const char* alias = Expression_EvaluateString(lc, data->soundNameExp);
    if (alias[0]) SND_PlayLocalSoundAliasByName(lc, alias, 0);
  } else if (data->soundName && data->soundName[0]) {
    SND_PlayLocalSoundAliasByName(lc, data->soundName, 0);
  }
  // A reference, so the values stay in the menu after this frame. An expression beats a lerp for x
  // and y; width and height have only the expression. A side with no source keeps its last value.
  menuRect& rect = menu->window.rect;
  if (data->rectXExp) rect.x = Expression_EvaluateFloat(lc, data->rectXExp);
  else if (Menu_IsLerpingX(lc, menu)) rect.x = Menu_GetLerpValue(lc, menu, MENU_LERP_X);
  if (data->rectYExp) rect.y = Expression_EvaluateFloat(lc, data->rectYExp);
  else if (Menu_IsLerpingY(lc, menu)) rect.y = Menu_GetLerpValue(lc, menu, MENU_LERP_Y);
  if (data->rectWExp) rect.w = Expression_EvaluateFloat(lc, data->rectWExp);
  if (data->rectHExp) rect.h = Expression_EvaluateFloat(lc, data->rectHExp);
  // Has to follow the rectangle's update and precede the painting of the items, whose own
  // expressions then override their placing.
  Menu_PlaceItems(lc, menu);

  const float scale = Menu_IsLerpingScale(lc, menu) ? Menu_GetLerpValue(lc, menu, MENU_LERP_SCALE) : 1.0f;
  const float alpha = Menu_IsLerpingAlpha(lc, menu) ? Menu_GetLerpValue(lc, menu, MENU_LERP_ALPHA) : 1.0f;
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(lc);
  // Covers the whole virtual screen in plain white, without scale or lerped alpha and whatever the
  // menu's width and height; the window itself is still drawn over it.
  if (data->fullScreen && menu->window.background) {
    static const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    UI_DrawMaterial(mapping, 0.0f, 0.0f, 640.0f, 480.0f, rect.horzAlign, rect.vertAlign, menu->window.background,
                    kWhite);
  }
  Window_Paint(context, nullptr, &menu->window, mapping, scale, alpha, data->fadeAmount, data->fadeInAmount,
               data->fadeClamp, data->fadeCycle);
  for (int i = 0; i < menu->itemCount; i++) {
    if (menu->items[i]) Item_Paint(context, mapping, menu->items[i]);
  }
  if (DebugItems()) {
    static const float kMagenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};
    UI_DrawRect(mapping, rect.x, rect.y, rect.w, rect.h, rect.horzAlign, rect.vertAlign, 1.0f, kMagenta);
  }
  return true;
}

void Menus_PaintAll(UiContext* context, int pass) {
  const bool showList = Dvar_GetBool(s_paint.showList);
  char list[SHOW_LIST_SIZE];
  if (showList) snprintf(list, sizeof(list), "%s", SHOW_LIST_PREFIX);
  Expression_AdvanceStamp();
  // Left to the main pass, so that a frame with both passes runs it once.
  if (pass == 0) Menus_RunCapture(context);

  auto inPass = [pass](const menuDef* menu) { return InLatePass(menu) == (pass == 1); };
  // Updating lerps may close menus and so shrink the stack: walk it by the menus, not the count.
  menuDef* snapshot[UI_MAX_OPEN_MENUS];
  // The count must not exceed UI_MAX_OPEN_MENUS, the size of the snapshot.
  const int count = context->openMenuCount;
  memcpy(snapshot, context->menuStack, sizeof(menuDef*) * count);
  menuDef* anchor = nullptr;
  // Goes from the top down to the first full-screen menu that stays. With full-screen A,
  // full-screen B and a small C on top, C and B have their lerps updated, B becomes the anchor,
  // and A is neither updated nor painted. Each pass sees only its own menus, so a full-screen menu
  // hides nothing of the other pass.
  for (int i = count - 1; i >= 0; i--) {
    menuDef* menu = snapshot[i];
    if (!inPass(menu)) continue;
    // The update stands first in the condition so that it also runs for menus that are not
    // full-screen.
    if (!Menu_UpdateLerps(context, menu) && menu->data->fullScreen) {
      anchor = menu;
      break;
    }
  }
  int first = 0;
  if (!anchor) {
    for (int i = 0; i < context->menuCount; i++) {
      menuDef* menu = context->menus[i];
      if (!inPass(menu) || Menus_IsOnStack(context, menu)) continue;
      if (Menu_Paint(context, menu) && showList) AppendShowList(list, menu->window.name);
    }
  } else {
    // The anchor is searched for again in the live stack, because menus closed above may have
    // changed its index.
    for (first = 0; first < context->openMenuCount && context->menuStack[first] != anchor; first++) {}
  }
  // Bottom to top, so that a higher menu is painted over those below it.
  for (int i = first; i < context->openMenuCount; i++) {
    menuDef* menu = context->menuStack[i];
    if (!inPass(menu)) continue;
    if (Menu_Paint(context, menu) && showList) AppendShowList(list, menu->window.name);
  }
  if (showList) {
    static const float kListColor[4] = {0.75f, 1.0f, 0.5f, 1.0f};
    const ScreenMapping* mapping = CL_GetActiveScreenMapping(Client(context));
    UI_DrawText(mapping, list, 0, UI_GetFontHandle(mapping, 0), 0.0f, context->fps != 0.0f ? 400.0f : 320.0f, 0, 0,
                0.2f, kListColor, 0);
  }
}

// The blur comes from the menus as they are before the main pass updates their lerps. The pending
// mark set at the end allows one late pass.
void UI_DrawMenus(UiContext* context) {
  Menus_UpdateBlur(context);
  Menus_PaintAll(context, 0);
  UI_DrawFrameRate(context);
  context->latePassPending = 1;
}

void UI_DrawMenusLate(UiContext* context) {
  // A repeated call does nothing until UI_DrawMenus has set the mark again.
  if (!context->latePassPending) return;
  context->latePassPending = 0;
  Menus_PaintAll(context, 1);
}
