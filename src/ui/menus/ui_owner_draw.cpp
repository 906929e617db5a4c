/*
 * Draws the menu items that carry an owner-draw number, and supplies their text, width and key
 * handling. UI_OwnerDraw offers the item to the running cgame first, then picks a helper by
 * number; the plain text kinds fetch their words through UI_OwnerDrawText, which the width
 * measurement uses as well. The file's state is s_ownerDraw: the key handler steps its game type
 * index, the text function reads it, and the unlock text is built in its buffer. Drawing is not
 * free of side effects, since some helpers write settings or upload an image on the way.
 */
#include "ui/menus/ui_owner_draw.h"

#include <cstdio>
#include <cstring>

#include "cgame/hud/cg_weapon_panel.h"
#include "client/cl_cgame.h"
#include "client/cl_controller.h"
#include "client/cl_names.h"
#include "client/cl_scrn.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "online/community/com_groups.h"
#include "online/community/content_of_the_day.h"
#include "online/community/iotd.h"
#include "online/party/party_data.h"
#include "online/party/party_host.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_members.h"
#include "online/party/playlist.h"
#include "online/platform/live_user.h"
#include "online/party/voice_capture.h"
#include "online/platform/live_main.h"
#include "playerdata/live_storage.h"
#include "playerdata/player_data_sections.h"
#include "playerdata/rank_table.h"
#include "render/resources/r_material.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_draw.h"
#include "ui/menus/ui_feeders.h"
#include "ui/menus/ui_find_game.h"
#include "ui/menus/ui_item_keys.h"
#include "ui/menus/ui_jpeg_upload.h"
#include "ui/menus/ui_keys.h"
#include "ui/menus/ui_map_list.h"
#include "ui/menus/ui_menu_def.h"
#include "ui/menus/ui_menu_keys.h"
#include "ui/menus/ui_paint.h"
#include "ui/menus/ui_playlist_tree.h"
#include "ui/menus/ui_services.h"
#include "ui/menus/ui_text.h"
#include "ui/menus/ui_voice.h"

namespace {

constexpr uint32_t UI_DVAR_GAMETYPE_NAME = 0x15EBBF66;
constexpr int UI_TALKER_NAME_SIZE = 43;
constexpr int UI_LOAD_MATERIAL_NAME_SIZE = 64;
// The most objective points read from an arena's load points. They follow the two spawn points, so
// up to 4 + 2 * 5 = 14 floats are looked at.
constexpr int UI_LOAD_OBJECTIVES = 5;
// The teams as the game's texts name them: team 1, then team 2.
constexpr const char* UI_LOAD_FIRST_TEAM_KEY = "TEAM_AXIS";
constexpr const char* UI_LOAD_SECOND_TEAM_KEY = "TEAM_ALLIES";
// The character limit given to the text drawing, lower than the 43 bytes of the buffer that holds
// the name.
constexpr int UI_TALKER_NAME_CHARS = 32;
constexpr int UI_KEY_MOUSE1 = 200, UI_KEY_MOUSE2 = 201, UI_KEY_ENTER = 13, UI_KEY_KP_ENTER = 191;

constexpr int UI_PLAYLIST_STATUS_SIZE = 2048;
// Four characters of a rank's level and the terminator.
constexpr int UI_RANK_NUMBER_SIZE = 5;
// Handled in the same switch as the PLAYLIST_CHOICE values, so it must stay different from each of
// those listed there.
constexpr int UI_PLAYLIST_STATUS_USER_CONTENT = 8;
constexpr uint32_t UI_DVAR_PLAYLIST_USER_COUNT = 0x8E8A37B9;
constexpr uint32_t UI_DVAR_TOTAL_USER_COUNT = 0x6EDFACAF;
constexpr uint32_t UI_DVAR_PLAYLIST_NAME = 0xF11F20C5;
constexpr uint32_t UI_DVAR_PLAYLIST_IMAGE = 0x21AC54FD;

// One set shared by all local clients. It starts zeroed, as static storage does.
struct OwnerDrawState {
  int gameTypeIndex;  // the selector of 305
  int listedMaps;     // the maps the selector's last step listed
  // Handed out by pointer from UI_PlaylistUnlockText, so the next call there overwrites what an
  // earlier caller still holds.
  char unlockText[UI_PLAYLIST_STATUS_SIZE];
};
OwnerDrawState s_ownerDraw;

// Never returns null: a key without a translation is shown as the key itself, and a null key
// becomes empty text.
const char* Localized(const char* key) {
  const char* text = key && key[0] ? Loc_Translate(key) : nullptr;
  return text ? text : (key ? key : "");
}

const char* GameTypeName(bool menuList, int index) {
  const char* key = UI_GetGameTypeDisplayKey(menuList, index);
  // An entry without a display key reads as the text of "EXE_ALL".
  return key && key[0] ? Localized(key) : Localized("EXE_ALL");
}

const char* NetSourceText() {
  static const char* const kSources[] = {"EXE_LOCAL", "EXE_INTERNET", "EXE_FAVORITES"};
  int source = Dvar_GetIntByHash(UI_DVAR_NET_SOURCE);
  // An unknown source is shown as the first one; the setting itself is left as it was.
  if (source < 0 || source > 2) source = 0;
  char composite[64];
  // Both keys travel in one message, each behind its own control character. The longest form takes
  // 1 + 13 + 1 + 13 = 28 characters, well within the buffer.
  snprintf(composite, sizeof(composite), "%cEXE_NETSOURCE%c%s", LOC_CTRL_TRANSLATE, LOC_CTRL_TRANSLATE, kSources[source]);
  return UI_SafeLocalizeTextMessage(composite);
}

// The selected game type; an index past the list goes back to the first entry.
const char* SelectedGameTypeText() {
  int index = Dvar_GetIntByHash(UI_DVAR_GAMETYPE_INDEX);
  // Checked at every use, because the setting can hold an index that the present list does not
  // reach.
  if (index < 0 || index >= UI_GetGameTypeCount(false)) {
    index = 0;
    Dvar_SetIntByHash(UI_DVAR_GAMETYPE_INDEX, "", 0);
    // The name setting is reset together with the index so that the two keep describing the same
    // entry. A null name is stored as empty text.
    const char* first = UI_GetGameTypeName(false, 0);
    Dvar_SetStringByHash(UI_DVAR_GAMETYPE_NAME, "", first ? first : "");
  }
  return GameTypeName(false, index);
}

const char* MenuGameTypeText() {
  int index = Dvar_GetIntByHash(UI_DVAR_MENU_GAMETYPE_INDEX);
  // The same fallback for the menu's own list, which has only an index setting to put right.
  if (index < 0 || index >= UI_GetGameTypeCount(true)) {
    index = 0;
    Dvar_SetIntByHash(UI_DVAR_MENU_GAMETYPE_INDEX, "", 0);
  }
  return GameTypeName(true, index);
}

void DrawNamedMaterial(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const char* name) {
  // Callers pass lookup results straight in; a null or empty name simply draws nothing, and so
  // does a material that cannot be had.
  if (!name || !name[0]) return;
  const Material* material = R_RegisterMaterial(name, 3);
  if (material) UI_DrawMaterial(mapping, a->rect.x, a->rect.y, a->rect.w, a->rect.h, a->rect.horzAlign, a->rect.vertAlign, material, a->color);
}

// Places the text by the item's own offset from the rectangle's corner, without the item's
// alignment. DrawTextInItemRect is the aligned counterpart.
void DrawTextAtOrigin(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const char* text) {
  UI_DrawText(mapping, text, 0, a->font, a->rect.x + a->textX, a->rect.y + a->textY, a->rect.horzAlign,
              a->rect.vertAlign, a->scale, a->color, a->textStyle);
}

void DrawTextInItemRect(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const char* text) {
  // A separate text rectangle, when the item has one, replaces the item's rectangle for both
  // position and alignment.
  const UIRectDef* rect = a->textRect ? a->textRect : &a->rect;
  UI_DrawTextInRect(mapping, text, rect, a->font, rect->x, rect->y, a->scale, a->color, a->textStyle, a->align,
                    nullptr, false);
}

void DrawMapInfo(const ScreenMapping* mapping, const UIOwnerDrawArgs* a) {
  // The image stands for the whole selection: without one, neither the name nor the description is
  // drawn. The item's text then picks the part to show, and an unknown word shows nothing.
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
  // Private matches and system link games have no playlist entry to show, so they take the icon of
  // the game type as offline games do.
  if (Live_IsOnlineGame() && !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH) && !Live_IsSystemLink()) {
    const int index = Playlist_GetIndexFromNumber(0, Dvar_GetIntByHash(Dvar_HashName("playlist")));
    return Playlist_GetImage(0, index);
  }
  const char* gameType = Dvar_GetStringByHash(Dvar_HashName("g_gametype"));
  return StringTable_LookupIfLoaded(UI_GAMETYPES_TABLE, 0, gameType ? gameType : "", 3);
}

// Keeps the item's alignment on every piece, so the parts of a bar stay together on the screen.
void FillRect(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, float x, float y, float w, float h,
              const float* color) {
  UI_FillRect(mapping, x, y, w, h, a->rect.horzAlign, a->rect.vertAlign, color);
}

// A black bar, the microphone's level in grey inside it and a one-unit grey frame.
void DrawMicLevelBar(const ScreenMapping* mapping, const UIOwnerDrawArgs* a) {
  static const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  static const float kGrey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  const float x = a->rect.x, y = a->rect.y, w = a->rect.w, h = a->rect.h;
  const float level = Voice_GetLevel();
  // The order matters: the background first, the level over it and the frame last, since later
  // fills cover earlier ones.
  FillRect(mapping, a, x, y, w, h, kBlack);
  // For a bar 104 wide, level 0.5 fills 48 units and level 1 fills 100, from 3 to 103, where the
  // right frame line begins. Levels of 4 / 104 or less would give no positive width and are
  // skipped.
  if (level > 0.0f && level * w - 4.0f > 0.0f) FillRect(mapping, a, x + 3.0f, y + 3.0f, level * w - 4.0f, h - 5.0f, kGrey);
  FillRect(mapping, a, x, y, w, 1.0f, kGrey);
  FillRect(mapping, a, x, y + h - 1.0f, w, 1.0f, kGrey);
  // The side lines start one unit down and are two units shorter, because the top and bottom lines
  // already cover the corners.
  FillRect(mapping, a, x, y + 1.0f, 1.0f, h - 2.0f, kGrey);
  FillRect(mapping, a, x + w - 1.0f, y + 1.0f, 1.0f, h - 2.0f, kGrey);
}

// The slot-th remote talker: the voice icon in the rectangle and the name beside it, centred.
void DrawTalker(int localClient, const ScreenMapping* mapping, const UIOwnerDrawArgs* a, int slot) {
  const int clientNum = UI_GetListedClientNum(localClient, slot);
  if (clientNum == UI_NO_LISTED_CLIENT) return;
  char name[UI_TALKER_NAME_SIZE] = "";
  char clan[UI_TALKER_NAME_SIZE];
  // The name is fetched before anything is drawn, so a talker whose name is missing does not leave
  // a lone icon.
  if (!CL_GetPlayerNameAndClanTagDefault(localClient, clientNum, name, sizeof(name), clan, sizeof(clan)) || !name[0]) {
    return;
  }
  DrawNamedMaterial(mapping, a, "voice_on");
  const float t = UI_TextHeight(a->font, a->scale);
  // The name starts two units right of the icon. Its y is the text's lower edge: with a rectangle
  // 20 high and text 12 high it lies 12 + 4 = 16 below the top, leaving 4 units on each side.
  UI_DrawText(mapping, name, UI_TALKER_NAME_CHARS, a->font, a->rect.x + a->rect.w + 2.0f,
              a->rect.y + t + (a->rect.h - t) * 0.5f, a->rect.horzAlign, a->rect.vertAlign, a->scale, a->color,
              a->textStyle);
}

// Decoded into its texture once, the first time it is drawn after the download.
void DrawImageOfTheDay(const ScreenMapping* mapping, const UIOwnerDrawArgs* a) {
  if (ContentOfTheDay_IsEnabled() && ContentOfTheDay_IsImageReady() && IOTD_NeedsImage()) {
    uint8_t* jpeg = nullptr;
    void* decode = nullptr;
    uint32_t jpegSize = 0, decodeSize = 0;
    IOTD_GetBuffers(&jpeg, &jpegSize, &decode, &decodeSize);
    const uint32_t size = ContentOfTheDay_GetImageSize();
    // The picture's size is held against the buffer's before the upload reads it. When a buffer is
    // missing or the size does not fit, the flag stays set and a later draw comes back here.
    if (jpeg && decode && size > 0 && size <= jpegSize) {
      UI_UploadJpegToImage(IOTD_IMAGE_NAME, jpeg, size, decode, decodeSize);
      // A picture the texture refuses is not tried again every frame.
      IOTD_SetNeedsImage(false);
    }
  }
  DrawNamedMaterial(mapping, a, IOTD_IMAGE_NAME);
}

// For pieces with a place and colour of their own inside the item. Unlike DrawNamedMaterial it
// does not test the name, which must be neither null nor empty.
void DrawMaterialAt(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const char* name, float x, float y, float w,
                    float h, const float* color) {
  if (const Material* material = R_RegisterMaterial(name, 3)) {
    UI_DrawMaterial(mapping, x, y, w, h, a->rect.horzAlign, a->rect.vertAlign, material, color);
  }
}

// A spawn point: its marker, and the team's name on a faction plate above it.
void DrawLoadScreenSpawn(const ScreenMapping* mapping, const UIOwnerDrawArgs* a, const float* point,
                         const char* marker, const char* teamKey) {
  const float x = a->rect.x, y = a->rect.y, px = point[0], py = point[1];
  // A map without this point draws neither its marker nor a name plate in the corner.
  if (px <= 0.0f || py <= 0.0f) return;
  // The point is an offset from the item's corner and marks the upper left of a 32 by 32 marker.
  DrawMaterialAt(mapping, a, marker, x + px, y + py, 32.0f, 32.0f, a->color);
  if (!teamKey[0]) return;
  // The plate has half the item's opacity: an alpha of 0.8 gives 0.4. The text on it keeps the
  // full value.
  const float plate[4] = {a->color[0], a->color[1], a->color[2], a->color[3] * 0.5f};
  // Starting 16 units to the left, the 64 wide plate has its middle over the middle of the 32 wide
  // marker, and its 16 units of height end where the marker begins.
  DrawMaterialAt(mapping, a, "img_load_faction_bg", x + px - 16.0f, y + py - 16.0f, 64.0f, 16.0f, plate);
  // The text box is as wide as the whole item, so it is moved until its middle meets the marker's.
  // For a width of 400 the shift is 200 - 16 = 184 to the left, which puts the middle at px + 16.
  UI_DrawTextInRect(mapping, Localized(teamKey), &a->rect, a->font, x + px - (a->rect.w * 0.5f - 16.0f),
                    y + py - 16.0f, a->scale, a->color, a->textStyle, a->align, nullptr, false);
}

// The party's map with the objectives and, for the player's team, the two spawn points of the
// party's game type.
void DrawLoadScreen(int localClient, const ScreenMapping* mapping, const UIOwnerDrawArgs* a) {
  const char* mapName = Party_GetMapName();
  // Without an arena for the party's map not even the background is drawn.
  if (!UI_HasArenaForMap(mapName)) return;
  const float x = a->rect.x, y = a->rect.y, w = a->rect.w, h = a->rect.h;
  DrawMaterialAt(mapping, a, "img_load_map_bg", x, y, w, h, a->color);
  char mapMaterial[UI_LOAD_MATERIAL_NAME_SIZE];
  I_snprintf(mapMaterial, sizeof(mapMaterial), "img_load_%s", mapName);
  // The map is inset by 16 units at the sides and 32 at the top, and reaches the bottom edge: an
  // item of 640 by 480 gets a map of 608 by 448.
  DrawMaterialAt(mapping, a, mapMaterial, x + 16.0f, y + 32.0f, w - 32.0f, h - 32.0f, a->color);
  // The floats come in x, y pairs: the first two are the spawn points, the rest objectives. With
  // none for this game type, the bare map remains.
  const float* points = UI_GetArenaLoadPoints(mapName, Party_GetGameType());
  if (!points) return;
  for (int i = 0; i < UI_LOAD_OBJECTIVES; i++) {
    const float* p = points + 4 + 2 * i;
    // The first pair with neither value above zero ends the list, so the pairs behind it are not
    // looked at. A spawn point is stricter and needs both values above zero.
    if (p[0] <= 0.0f && p[1] <= 0.0f) break;
    DrawMaterialAt(mapping, a, "img_load_objective", x + p[0], y + p[1], 32.0f, 32.0f, a->color);
  }
  const uint64_t self = Live_GetXuid(CL_GetLocalClientControllerIndex(localClient));
  // A player without an id counts as team 0, which gets the neutral marker at both spawn points.
  const int team = self ? Party_GetMemberTeam(Party_GetLobbyParty(), self) : 0;
  const char* first = team == 1 ? "img_load_enemy_spawn" : team == 2 ? "img_load_friendly_spawn" : "img_load_noteam_spawn";
  const char* second = team == 1 ? "img_load_friendly_spawn" : team == 2 ? "img_load_enemy_spawn" : "img_load_noteam_spawn";
  DrawLoadScreenSpawn(mapping, a, points, first, UI_LOAD_FIRST_TEAM_KEY);
  DrawLoadScreenSpawn(mapping, a, points + 2, second, UI_LOAD_SECOND_TEAM_KEY);
}

const char* LocalizedWithInt(const char* key, int value) { return Loc_FormatWithInt(Localized(key), value); }

// The find-game selection's status for the player and the party: the counts and the entry's name
// and image into their settings, and the text of its status.
const char* PlaylistStatusText(int localClient) {
  const int controller = CL_GetLocalClientControllerIndex(localClient);
  const int category = FindGame_GetCurrentCategory();
  const int position = FindGame_GetSelection();
  int partySize = Party_CountPresentMembers(Party_GetInstance(PARTY_PRIVATE_INSTANCE));
  // The party counts as the largest of its present members, the local clients and 1. Two local
  // players with no party members therefore give 2.
  if (CL_GetLocalClientCount() > partySize) partySize = CL_GetLocalClientCount();
  if (partySize < 1) partySize = 1;
  const int status = Playlist_GetChoiceReason(controller, category, position, LiveStorage_GetExperience(controller),
                                              LiveStorage_GetPrestige(controller), partySize);
  // The order is that of the message's parameters: players in the selected entry, then the count
  // of the "playlist" group.
  const int counts[2] = {Playlist_GetActivePlayersCount(controller, category, position),
                         ComGroups_GetCount("playlist")};
  // The settings are written before the status is judged, so they follow the selection even when
  // no status text is returned.
  Dvar_SetStringByHash(UI_DVAR_PLAYLIST_USER_COUNT, "",
                       Loc_FormatWithInts(Localized("XBOXLIVE_PLAYLISTUSERCOUNT"), 2, counts));
  Dvar_SetStringByHash(UI_DVAR_TOTAL_USER_COUNT, "",
                       LocalizedWithInt("XBOXLIVE_TOTALUSERCOUNT", ComGroups_GetCount("online")));
  const char* name = UI_GetPlaylistEntryText(controller, category, position, UI_PLAYLIST_TEXT_NAME);
  const char* image = UI_GetPlaylistEntryText(controller, category, position, UI_PLAYLIST_TEXT_IMAGE);
  // A missing name or image is written as empty text, which clears what the last selection left
  // there.
  Dvar_SetStringByHash(UI_DVAR_PLAYLIST_NAME, "", name ? name : "");
  Dvar_SetStringByHash(UI_DVAR_PLAYLIST_IMAGE, "", image ? image : "");
  // Only an entry of the playlist kind has a record with party limits. For other kinds the record
  // stays null, and the two party size cases return no text.
  const UIPlaylistEntry* entry = UI_GetPlaylistEntry(category, position, true);
  const PlaylistRecord* record = entry && entry->kind == UI_PLAYLIST_ENTRY_PLAYLIST
                                     ? Playlist_GetRecord(controller, entry->target)
                                     : nullptr;
  switch (status) {
    case PLAYLIST_CHOICE_OK: {
      const char* text = UI_GetPlaylistEntryText(controller, category, position, UI_PLAYLIST_TEXT_DESCRIPTION);
      // Null tells DrawPlaylistStatus to draw nothing, where Localized would have turned a missing
      // description into empty text.
      return text && text[0] ? Localized(text) : nullptr;
    }
    case PLAYLIST_CHOICE_EXPERIENCE:
      // The experience the entry asks for is turned into the rank that reaches it, which is what
      // the player is shown.
      return UI_PlaylistUnlockText(localClient, static_cast<int>(UI_GetPlaylistEntryMinimumXp(controller, category, position)));
    case PLAYLIST_CHOICE_PARTY_TOO_LARGE: return record ? LocalizedWithInt("MPUI_MAXPARTYSIZE", record->maxParty) : nullptr;
    case PLAYLIST_CHOICE_PARTY_TOO_SMALL: return record ? LocalizedWithInt("MPUI_MINPARTYSIZE", record->minParty) : nullptr;
    case PLAYLIST_CHOICE_CLAN: return Localized("MPUI_CLAN_ONLY");
    case UI_PLAYLIST_STATUS_USER_CONTENT: return Localized("LUA_MENU_USER_CONTENT_RESTRICTIONS");
    default: return nullptr;
  }
}

void DrawPlaylistStatus(int localClient, const ScreenMapping* mapping, const UIOwnerDrawArgs* a) {
  const char* text = PlaylistStatusText(localClient);
  if (!text || !text[0]) return;
  char shown[UI_PLAYLIST_STATUS_SIZE];
  // The text may lie in s_ownerDraw.unlockText or in storage of the text functions, so the drawing
  // works on a copy of its own.
  I_strncpy(shown, text, sizeof(shown));
  DrawTextInItemRect(mapping, a, shown);
}

}  // namespace

// Finds the rank for the needed experience and puts its name and level into the unlock message.
// The result lives in the shared buffer until the next call; the client argument is not used.
const char* UI_PlaylistUnlockText(int, int requiredXp) {
  const int rank = Rank_GetRankForXP(requiredXp, 0);
  char number[UI_RANK_NUMBER_SIZE];
  I_strncpy(number, Rank_GetTableValue(rank, 0, RANK_TABLE_LEVEL_COLUMN), sizeof(number));
  char name[UI_PLAYLIST_STATUS_SIZE];
  // Name and level each get a buffer here, so both are still whole when the message is put
  // together.
  I_strncpy(name, Localized(Rank_GetTableValue(rank, 0, RANK_TABLE_NAME_COLUMN)), sizeof(name));
  // The order is fixed by the message: the rank's name is the first parameter, its level the
  // second.
  const LocParams params = {2, {name, number}};
  Loc_SubstituteParams(Localized("MPUI_UNLOCKXP"), &params, s_ownerDraw.unlockText, sizeof(s_ownerDraw.unlockText));
  return s_ownerDraw.unlockText;
}

// Returns null for a number without plain text, so callers must pass one of the kinds listed here.
// Asking for a selected game type can also reset its setting.
const char* UI_OwnerDrawText(int ownerDraw) {
  switch (ownerDraw) {
    // This selector reads the index kept in s_ownerDraw; the two other game type kinds read theirs
    // from settings.
    case UI_OWNERDRAW_GAMETYPE: return GameTypeName(false, s_ownerDraw.gameTypeIndex);
    case UI_OWNERDRAW_NETSOURCE: return NetSourceText();
    case UI_OWNERDRAW_SELECTED_GAMETYPE: return SelectedGameTypeText();
    case UI_OWNERDRAW_KEYBINDSTATUS: return Localized(UI_IsWaitingForBindKey() ? "EXE_KEYWAIT" : "EXE_KEYCHANGE");
    case UI_OWNERDRAW_MENU_GAMETYPE: return MenuGameTypeText();
    default: return nullptr;
  }
}

void UI_OwnerDraw(int localClient, const UIOwnerDrawArgs* a) {
  // There is no return after this call: the same number goes on to the switch below, whose drawing
  // comes after the cgame's.
  if (CL_IsCGameRunning(localClient)) {
    const OwnerDrawRect rect{a->rect.x, a->rect.y, a->rect.w, a->rect.h, a->rect.horzAlign, a->rect.vertAlign};
    // The colour is copied value by value, so the cgame item has its own and the caller's
    // arguments stay unchanged.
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
    // The key binding hint alone among the plain texts is aligned in the item's rectangle; the
    // ones above start at its text offset.
    case UI_OWNERDRAW_KEYBINDSTATUS: DrawTextInItemRect(mapping, a, UI_OwnerDrawText(a->ownerDraw)); return;
    case UI_OWNERDRAW_MAPPREVIEW: DrawNamedMaterial(mapping, a, UI_GetSelectedArenaImage()); return;
    case UI_OWNERDRAW_MAPINFO: DrawMapInfo(mapping, a); return;
    case UI_OWNERDRAW_GAMETYPE_ICON: DrawNamedMaterial(mapping, a, GameTypeIconName()); return;
    case UI_OWNERDRAW_MIC_LEVEL: DrawMicLevelBar(mapping, a); return;
    case UI_OWNERDRAW_IMAGE_OF_THE_DAY: DrawImageOfTheDay(mapping, a); return;
    case UI_OWNERDRAW_PLAYLIST_STATUS: DrawPlaylistStatus(localClient, mapping, a); return;
    case UI_OWNERDRAW_LOAD_SCREEN: DrawLoadScreen(localClient, mapping, a); return;
    case UI_OWNERDRAW_LOCAL_TALKING:
      if (UI_IsLocalPlayerTalking(localClient)) DrawNamedMaterial(mapping, a, "voice_on");
      return;
    case UI_OWNERDRAW_TALKER0:
    case UI_OWNERDRAW_TALKER0 + 1:
    case UI_OWNERDRAW_TALKER0 + 2:
    // The four numbers are consecutive, so the distance from the first is the talker's slot:
    // UI_OWNERDRAW_TALKER0 + 2 draws slot 2.
    case UI_OWNERDRAW_TALKER0 + 3: DrawTalker(localClient, mapping, a, a->ownerDraw - UI_OWNERDRAW_TALKER0); return;
    default: return;
  }
}

int UI_OwnerDrawTextWidth(int ownerDraw, const FontHandle* font, float scale) {
  // Only these three kinds are measured. The others report 0, including the two further game type
  // texts.
  if (ownerDraw != UI_OWNERDRAW_GAMETYPE && ownerDraw != UI_OWNERDRAW_NETSOURCE &&
      ownerDraw != UI_OWNERDRAW_KEYBINDSTATUS) {
    return 0;
  }
  return UI_TextWidth(UI_OwnerDrawText(ownerDraw), 0, font, scale);
}

int UI_OwnerDrawHandleKey(int ownerDraw, int, float, int key) {
  if (ownerDraw != UI_OWNERDRAW_GAMETYPE) return 0;
  // A mouse button or an enter key steps the selector; other keys return 0 and leave the state
  // untouched.
  if (key != UI_KEY_MOUSE1 && key != UI_KEY_MOUSE2 && key != UI_KEY_ENTER && key != UI_KEY_KP_ENTER) return 0;
  const int listed = UI_MarkMapsForGameType();
  const int count = UI_GetGameTypeCount(false);
  // A reference, so the steps below change the shared index directly.
  int& index = s_ownerDraw.gameTypeIndex;
  // Entries 0 and 2 are never chosen by keys.
  if (key == UI_KEY_MOUSE2) {
    // Going back with 9 entries: 4, 3, 1, then 8, 7 and so on. Entry 2 is jumped over, and 1 wraps
    // to the last entry.
    if (index == 3) index = 1;
    else if (index == 1 || index == 2) index = count - 1;
    else index--;
  } else {
    const int next = index + 1;
    // Going forward with 9 entries: 1, 3, 4 and on to 8, whose next value 9 equals the count and
    // wraps to 1.
    index = next == 2 ? 3 : next == count ? 1 : next;
  }
  // A different number of listed maps means that the old position belongs to another list, so the
  // map selection starts again at 0. With an equal number it is kept.
  if (listed != s_ownerDraw.listedMaps) Dvar_SetIntByHash(UI_DVAR_MAP_SELECTION, "", 0);
  s_ownerDraw.listedMaps = listed;
  return 1;
}

// Owner-draw numbers never hide an item: the answer is 1 for each of them.
int UI_OwnerDrawVisible(int) { return 1; }

int UI_GetOwnerDrawGameTypeIndex() { return s_ownerDraw.gameTypeIndex; }
// The index is stored as given, and the next step by key starts from it.
void UI_SetOwnerDrawGameTypeIndex(int index) { s_ownerDraw.gameTypeIndex = index; }


// True only when the game type selector took the key. The context is not needed, since the
// selector's state is shared.
bool Item_OwnerDraw_HandleKey(UiContext*, itemDef* item, int key) {
  return UI_OwnerDrawHandleKey(item->window.ownerDraw, item->window.ownerDrawFlags, item->special, key) != 0;
}
