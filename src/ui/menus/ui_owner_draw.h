#pragma once
// The front end's owner draws (numbers 305 to 390): game-type and server-browser texts, the
// key-binding prompt, map previews and texts, the microphone level and the talkers, the playlist
// status, the image of the day, the game-type icon and the load screen; their text widths and the
// keys of the game-type selector.

#include "ui/menus/ui_main.h"

struct FontHandle;
struct Material;

constexpr int UI_OWNERDRAW_GAMETYPE = 305;
constexpr int UI_OWNERDRAW_NETSOURCE = 320;
constexpr int UI_OWNERDRAW_SELECTED_GAMETYPE = 345;
constexpr int UI_OWNERDRAW_KEYBINDSTATUS = 350;
constexpr int UI_OWNERDRAW_MENU_GAMETYPE = 353;
constexpr int UI_OWNERDRAW_MAPPREVIEW = 354;
constexpr int UI_OWNERDRAW_MIC_LEVEL = 365;
constexpr int UI_OWNERDRAW_LOCAL_TALKING = 366;
constexpr int UI_OWNERDRAW_TALKER0 = 367;  // to 370: the first four remote talkers
constexpr int UI_OWNERDRAW_PLAYLIST_STATUS = 375;
constexpr int UI_OWNERDRAW_MAPINFO = 378;
constexpr int UI_OWNERDRAW_IMAGE_OF_THE_DAY = 387;
constexpr int UI_OWNERDRAW_GAMETYPE_ICON = 389;
constexpr int UI_OWNERDRAW_LOAD_SCREEN = 390;
constexpr uint32_t UI_DVAR_NET_SOURCE = 0x0DD8BADA;
constexpr uint32_t UI_DVAR_MENU_GAMETYPE_INDEX = 0x53E3E4C4;
constexpr const char* UI_GAMETYPES_TABLE = "mp/gameTypesTable.csv";

struct UIOwnerDrawArgs {
  UIRectDef rect;
  float textX, textY;
  int ownerDraw, ownerDrawFlags, align;
  float special;
  const FontHandle* font;
  float scale;
  const float* color;
  const Material* material;
  int textStyle;
  const UIRectDef* textRect;  // the item's text rectangle; the rectangle itself when null
  const char* text;           // the item's text (owner draw 378 reads it)
};

// The client game's owner draws first when it runs, then the front end's.
void UI_OwnerDraw(int localClient, const UIOwnerDrawArgs* args);
// The text that owner draws 305, 320, 345, 350 and 353 show; null for the others.
const char* UI_OwnerDrawText(int ownerDraw);
int UI_OwnerDrawTextWidth(int ownerDraw, const FontHandle* font, float scale);
// Nonzero when the key was used (owner draw 305: mouse buttons and the enter keys).
int UI_OwnerDrawHandleKey(int ownerDraw, int ownerDrawFlags, float special, int key);
int UI_OwnerDrawVisible(int ownerDrawFlags);
// The game-type selector's index (305); tests set it.
int UI_GetOwnerDrawGameTypeIndex();
void UI_SetOwnerDrawGameTypeIndex(int index);

// The rank a playlist's required experience reaches before the first prestige, in the text
// "MPUI_UNLOCKXP" (the rank's name and its number).
const char* UI_PlaylistUnlockText(int localClient, int requiredXp);
