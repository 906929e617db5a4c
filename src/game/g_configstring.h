#pragma once
// Names that clients must know (models, effects, materials, sounds, menus, texts) become
// indices into fixed configstring ranges; slot 0 of every range means "none".

#include <cstdint>

// First index and size of every range. From index 1192 on names are compared lower-cased.
constexpr int G_CS_HINT_STRINGS = 286;
constexpr int G_CS_HINT_STRING_COUNT = 255;
constexpr int G_CS_LOCALIZED_STRINGS = 541;
constexpr int G_CS_LOCALIZED_STRING_COUNT = 650;
constexpr int G_CS_LOWERCASE_FROM = 1192;
constexpr int G_CS_RUMBLES = 1195;
constexpr int G_CS_RUMBLE_COUNT = 32;
constexpr int G_CS_SCREEN_MATERIALS = 1237;
constexpr int G_CS_SCREEN_MATERIAL_COUNT = 3;
constexpr int G_CS_MODELS = 1240;
constexpr int G_CS_MODEL_COUNT = 1024;
constexpr int G_CS_VEHICLES = 2264;
constexpr int G_CS_VEHICLE_COUNT = 64;
constexpr int G_CS_SOUNDS = 2328;
constexpr int G_CS_SOUND_COUNT = 512;
constexpr int G_CS_EFFECTS = 2904;
constexpr int G_CS_EFFECT_COUNT = 512;
constexpr int G_CS_SHELL_SHOCKS = 3416;
constexpr int G_CS_SHELL_SHOCK_COUNT = 16;
constexpr int G_CS_MENUS = 3432;
constexpr int G_CS_MENU_COUNT = 50;
constexpr int G_CS_MATERIALS = 3482;
constexpr int G_CS_MATERIAL_COUNT = 416;
constexpr int G_CS_TAG_NAMES = 3898;
constexpr int G_CS_TAG_NAME_COUNT = 32;
constexpr int G_CS_HEAD_ICONS = 3930;
constexpr int G_CS_HEAD_ICON_COUNT = 15;
constexpr int G_CS_WEAPONS = 3945;
constexpr int G_CS_WEAPON_COUNT = 200;
constexpr int G_CS_MINIMAP_ICONS = 4273;
constexpr int G_CS_MINIMAP_ICON_COUNT = 15;
constexpr int G_CS_MP_ANIMS = 4302;
constexpr int G_CS_MP_ANIM_COUNT = 127;
constexpr int G_CS_ENTITY_STATE_NAMES = 4945;
constexpr int G_CS_ENTITY_STATE_NAME_COUNT = 32;

// The index of name within the range (0 to size - 1); a new name takes the first free slot
// when create is set. A missing name that may not be registered is a script error (when a
// label is given) and 0; a full range is a drop error.
int G_FindConfigstringIndex(const char* name, int first, int size, bool create, const char* errorLabel);

int G_HintStringIndex(const char* name);
int G_LocalizedStringIndex(const char* name);
int G_RumbleIndex(const char* name);
int G_ScreenMaterialIndex(const char* name);
int G_FindModelIndex(const char* name);
int G_VehicleIndex(const char* name);
int G_LoopSoundIndex(const char* name);
// A fixed network index (512 on) when the alias is one of the constant sounds, else the range.
int G_SoundAliasIndex(const char* name);
int G_EffectIndex(const char* name);
int G_ShellShockIndex(const char* name);
int G_MenuIndex(const char* name);
int G_MaterialIndex(const char* name);
int G_TagNameIndex(const char* name);
int G_HeadIconIndex(const char* name);
int G_MinimapIconIndex(const char* name);
int G_MpAnimIndex(const char* name);
int G_EntityStateNameIndex(const char* name);
// Weapons are registered by the weapon table, never here.
int G_WeaponConfigstringIndex(const char* name);
