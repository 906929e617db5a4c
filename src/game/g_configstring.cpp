/*
 * Maps names to small indices by scanning a fixed range of configstrings, and adds a new name when
 * the range allows it. The lookups for the individual kinds of name differ only in the range they
 * scan, whether they may add, and the label that turns a miss into a script error. The shared
 * state is the server's configstrings themselves: nothing is cached here, so an index stays valid
 * as long as its configstring does. Several ranges accept new names only while the level is
 * initialising.
 */
#include "game/g_configstring.h"

#include "core/platform/com_error.h"
#include "game/g_level.h"
#include "net/net_const_strings.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"
#include "server/sv_configstring.h"

int G_FindConfigstringIndex(const char* name, int first, int size, bool create, const char* errorLabel) {
  // Null and empty names end here with index 0, before a label could raise a script error.
  if (!name || !name[0]) return 0;
  // A name that is no script string yet matches no slot and creates nothing here.
  const uint32_t id = first < G_CS_LOWERCASE_FROM ? SL_FindString(name) : SL_FindLowercaseString(name);
  // Unset configstrings hold the empty string's id: the scan compares ids only.
  const uint32_t empty = SL_FindString("");
  // Slot 0 means "none", so a range holds one name fewer than its size. The screen materials,
  // first 1237 and size 3, use only 1238 and 1239; 1240 already belongs to the models.
  int i = 1;
  for (; i < size; i++) {
    uint32_t slot = SV_GetConfigstringConst(first + i);
    if (!slot || slot == empty) {
      // A slot of the network constant strings is the clients' already, stored here or not:
      // it is never free, and names its constant text.
      const int index = first + i;
      const char* constant = NetConstStrings_GetConfigstringText(index);
      if (!constant || !constant[0] || NetConstStrings_IsConfigstringOverridable(index)) break;
      slot = first < G_CS_LOWERCASE_FROM ? SL_FindString(constant) : SL_FindLowercaseString(constant);
      if (!slot) continue;
    }
    // An id of 0 cannot match, because zero slots have left the loop or moved on before this
    // point.
    if (slot == id) return i;
  }
  // Reached by a break at the first free slot or by running out of slots; names are packed from
  // slot 1, so nothing is searched for beyond a free slot.
  if (!create) {
    if (errorLabel) Scr_Error();
    return 0;
  }
  if (i == size) {
    Com_Error(ERR_DROP, "\x1fG_FindConfigstringIndex: overflow (%d, max is %d): '%s'", first, size, name);
  }
  SV_SetConfigstring(first + i, name);
  return i;
}

// Read on each call, so the same lookup adds a name during level start and reports an unknown one
// afterwards.
static bool G_Initialising() { return G_GetLevel()->initializing != 0; }

int G_HintStringIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_HINT_STRINGS, G_CS_HINT_STRING_COUNT, true, nullptr);
}
int G_LocalizedStringIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_LOCALIZED_STRINGS, G_CS_LOCALIZED_STRING_COUNT, true, nullptr);
}
int G_RumbleIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_RUMBLES, G_CS_RUMBLE_COUNT, true, nullptr);
}
int G_ScreenMaterialIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_SCREEN_MATERIALS, G_CS_SCREEN_MATERIAL_COUNT, G_Initialising(),
                                 "screen material");
}
int G_FindModelIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_MODELS, G_CS_MODEL_COUNT, G_Initialising(), "model");
}
int G_VehicleIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_VEHICLES, G_CS_VEHICLE_COUNT, G_Initialising(), "vehicle");
}
// Shares its range with G_SoundAliasIndex but does not consult the constant sounds, so the two can
// give different indices for one alias.
int G_LoopSoundIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_SOUNDS, G_CS_SOUND_COUNT, true, nullptr);
}
int G_SoundAliasIndex(const char* name) {
  uint16_t fixed = 0;
  // The constant sounds come first and take up no slot of the range.
  if (NetConstStrings_GetSoundIndex(name, &fixed)) return fixed;
  return G_FindConfigstringIndex(name, G_CS_SOUNDS, G_CS_SOUND_COUNT, true, nullptr);
}
int G_EffectIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_EFFECTS, G_CS_EFFECT_COUNT, G_Initialising(), "effect");
}
int G_ShellShockIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_SHELL_SHOCKS, G_CS_SHELL_SHOCK_COUNT, G_Initialising(), "shell shock");
}
int G_MenuIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_MENUS, G_CS_MENU_COUNT, G_Initialising(), "menu");
}
int G_MaterialIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_MATERIALS, G_CS_MATERIAL_COUNT, G_Initialising(), "material");
}
int G_TagNameIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_TAG_NAMES, G_CS_TAG_NAME_COUNT, true, nullptr);
}
int G_HeadIconIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_HEAD_ICONS, G_CS_HEAD_ICON_COUNT, G_Initialising(), "head icon");
}
int G_MinimapIconIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_MINIMAP_ICONS, G_CS_MINIMAP_ICON_COUNT, G_Initialising(),
                                 "minimap icon");
}
int G_MpAnimIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_MP_ANIMS, G_CS_MP_ANIM_COUNT, G_Initialising(), "mp anim");
}
int G_EntityStateNameIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_ENTITY_STATE_NAMES, G_CS_ENTITY_STATE_NAME_COUNT, G_Initialising(),
                                 "entity state name");
}
int G_WeaponConfigstringIndex(const char* name) {
  return G_FindConfigstringIndex(name, G_CS_WEAPONS, G_CS_WEAPON_COUNT, false, "weapon");
}
