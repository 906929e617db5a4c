#include "ui/menus/ui_owner_draw.h"

#include <cstdio>
#include <cstring>

#include "cgame/hud/cg_weapon_panel.h"
#include "client/cl_cgame.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "online/party/playlist.h"
#include "online/platform/live_main.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_item_keys.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_map_list.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_services.h"
#include "ui/menus/ui_text.h"

namespace {

constexpr uint32_t UI_DVAR_GAMETYPE_NAME = 0x15EBBF66;
constexpr int UI_KEY_MOUSE1 = 200, UI_KEY_MOUSE2 = 201, UI_KEY_ENTER = 13, UI_KEY_KP_ENTER = 191;

struct OwnerDrawState {
  int gameTypeIndex;  // the selector of 305
  int listedMaps;     // the maps the selector's last step listed
};
OwnerDrawState s_ownerDraw;

const char* Localized(const char* key) {
  const char* text = key && key[0] ? Loc_Translate(key) : nullptr;
  return text ? text : (key ? key : "");
}

const char* GameTypeName(bool menuList, int index) {
  const char* key = UI_GetGameTypeDisplayKey(menuList, index);
  return key && key[0] ? Localized(key) : Localized("EXE_ALL");
}

const char* NetSourceText() {
  static const char* const kSources[] = {"EXE_LOCAL", "EXE_INTERNET", "EXE_FAVORITES"};
  int source = Dvar_GetIntByHash(UI_DVAR_NET_SOURCE);
  if (source < 0 || source > 2) source = 0;
  char composite[64];
  snprintf(composite, sizeof(composite), "%cEXE_NETSOURCE%c%s", LOC_CTRL_TRANSLATE, LOC_CTRL_TRANSLATE, kSources[source]);
  return UI_SafeLocalizeTextMessage(composite);
}

// The selected game type; an index past the list goes back to the first entry.
const char* SelectedGameTypeText() {
  int index = Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX);
  if (index < 0 || index >= UI_GetGameTypeCount(false)) {
    index = 0;
    Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", 0);
    const char* first = UI_GetGameTypeName(false, 0);
    Dvar_SetStringByHash(UI_DVAR_GAMETYPE_NAME, "", first ? first : "");
  }
  return GameTypeName(false, index);
}

const char* MenuGameTypeText() {
  int index = Dvar_GetIntByHash(UI_DVAR_MENU_GAMETYPE_INDEX);
  if (index < 0 || index >= UI_GetGameTypeCount(true)) {
    index = 0;
    Dvar_SetIntByHash(UI_DVAR_MENU_GAMETYPE_INDEX, "", 0);
  }
  return GameTypeName(true, index);
}

void DrawNamedMaterial(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const char* name) {
  if (!name || !name[0]) return;
  const Material* material = R_RegisterMaterial(name, 3);
  if (material) UI_DrawMaterial(mapping, a->rect.x, a->rect.y, a->rect.w, a->rect.h, a->rect.horzAlign, a->rect.vertAlign, material, a->color);
}

void DrawTextAtOrigin(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const char* text) {
  UI_DrawText(mapping, text, 0, a->font, a->rect.x + a->textX, a->rect.y + a->textY, a->rect.horzAlign,
              a->rect.vertAlign, a->scale, a->color, a->textStyle);
}

void DrawTextInItemRect(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const char* text) {
  const UIRectDef* rect = a->textRect ? a->textRect : &a->rect;
  UI_DrawTextInRect(mapping, text, rect, a->font, rect->x, rect->y, a->scale, a->color, a->textStyle, a->align,
                    nullptr, false);
}

void DrawMapInfo(const ScreenMapping* mapping, const UIOwnerDrawArgs* a) {
  if (!a->text || !UI_GetSelectedArenaImage()) return;
  if (I_stricmp(a->text, "longname") == 0) {
    DrawTextInItemRect(mapping, a, Localized(UI_GetSelectedArenaLongName()));
  } else if (I_stricmp(a->text, "description") == 0) {
    DrawTextInItemRect(mapping, a, Localized(UI_GetSelectedArenaDescription()));
  } else if (I_stricmp(a->text, "mapimage") == 0) {
    DrawNamedMaterial(mapping, a, UI_GetSelectedArenaImage());
  }
}

// The current playlist entry's image in public online games, else the game-types table's icon.
const char* GameTypeIconName() {
  if (Live_IsOnlineGame() && !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) && !Live_IsSystemLink()) {
    const int index = Playlist_GetIndexFromNumber(0, Dvar_GetIntByHash(Dvar_HashName("playlist")));
    return Playlist_GetImage(0, index);
  }
  const char* gameType = Dvar_GetStringByHash(Dvar_HashName("g_gametype"));
  return StringTable_LookupIfLoaded(UI_GAMETYPES_TABLE, 0, gameType ? gameType : "", 3);
}

}  // namespace

const char* UI_OwnerDrawText(int ownerDraw) {
  switch (ownerDraw) {
    case UI_OWNERDRAW_GAMETYPE: return GameTypeName(false, s_ownerDraw.gameTypeIndex);
    case UI_OWNERDRAW_NETSOURCE: return NetSourceText();
    case UI_OWNERDRAW_SELECTED_GAMETYPE: return SelectedGameTypeText();
    case UI_OWNERDRAW_KEYBINDSTATUS: return Localized(UI_IsWaitingForBindKey() ? "EXE_KEYWAIT" : "EXE_KEYCHANGE");
    case UI_OWNERDRAW_MENU_GAMETYPE: return MenuGameTypeText();
    default: return nullptr;
  }
}

void UI_OwnerDraw(int localClient, const UIOwnerDrawArgs* a) {
  if (CL_IsCGameRunning(localClient)) {
    const OwnerDrawRect rect{a->rect.x, a->rect.y, a->rect.w, a->rect.h, a->rect.horzAlign, a->rect.vertAlign};
    CgOwnerDrawItem item{rect, a->textX, a->textY, a->font, a->scale, a->textStyle, a->material,
                         {a->color[0], a->color[1], a->color[2], a->color[3]}};
    CG_OwnerDrawItem(localClient, &item, a->ownerDraw);
  }
  const ScreenMapping* mapping = CL_GetActiveScreenMapping(localClient);
  switch (a->ownerDraw) {
    case UI_OWNERDRAW_GAMETYPE:
    case UI_OWNERDRAW_NETSOURCE:
    case UI_OWNERDRAW_SELECTED_GAMETYPE:
    case UI_OWNERDRAW_MENU_GAMETYPE: DrawTextAtOrigin(mapping, a, UI_OwnerDrawText(a->ownerDraw)); return;
    case UI_OWNERDRAW_KEYBINDSTATUS: DrawTextInItemRect(mapping, a, UI_OwnerDrawText(a->ownerDraw)); return;
    case UI_OWNERDRAW_MAPPREVIEW: DrawNamedMaterial(mapping, a, UI_GetSelectedArenaImage()); return;
    case UI_OWNERDRAW_MAPINFO: DrawMapInfo(mapping, a); return;
    case UI_OWNERDRAW_GAMETYPE_ICON: DrawNamedMaterial(mapping, a, GameTypeIconName()); return;
    default: return;
  }
}

int UI_OwnerDrawTextWidth(int ownerDraw, const FontHandle* font, float scale) {
  if (ownerDraw != UI_OWNERDRAW_GAMETYPE && ownerDraw != UI_OWNERDRAW_NETSOURCE &&
      ownerDraw != UI_OWNERDRAW_KEYBINDSTATUS) {
    return 0;
  }
  return UI_TextWidth(UI_OwnerDrawText(ownerDraw), 0, font, scale);
}

int UI_OwnerDrawHandleKey(int ownerDraw, int, float, int key) {
  if (ownerDraw != UI_OWNERDRAW_GAMETYPE) return 0;
  if (key != UI_KEY_MOUSE1 && key != UI_KEY_MOUSE2 && key != UI_KEY_ENTER && key != UI_KEY_KP_ENTER) return 0;
  const int listed = UI_MarkMapsForGameType();
  const int count = UI_GetGameTypeCount(false);
  int& index = s_ownerDraw.gameTypeIndex;
  // Entries 0 and 2 are never chosen by keys.
  if (key == UI_KEY_MOUSE2) {
    if (index == 3) index = 1;
    else if (index == 1 || index == 2) index = count - 1;
    else index--;
  } else {
    const int next = index + 1;
    index = next == 2 ? 3 : next == count ? 1 : next;
  }
  if (listed != s_ownerDraw.listedMaps) Dvar_SetIntByHash(UI_DVAR_MAP_SELECTION, "", 0);
  s_ownerDraw.listedMaps = listed;
  return 1;
}

int UI_OwnerDrawVisible(int) { return 1; }

int UI_GetOwnerDrawGameTypeIndex() { return s_ownerDraw.gameTypeIndex; }
void UI_SetOwnerDrawGameTypeIndex(int index) { s_ownerDraw.gameTypeIndex = index; }

const char* UI_GetPartyMapImage() { return UI_GetCurrentMapImage(); }
const char* UI_GetPartyMapName() { return UI_GetCurrentMapDisplayName(); }

bool UI_HaveImageOfTheDay() { return UI_HaveCustomizedImageOfTheDay(); }

bool Item_OwnerDraw_HandleKey(UiContext*, itemDef* item, int key) {
  return UI_OwnerDrawHandleKey(item->window.ownerDraw, item->window.ownerDrawFlags, item->special, key) != 0;
}
