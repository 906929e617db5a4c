#pragma once
// Weapons as the client game knows them: its weapon table checked against the server's weapon
// and custom-weapon configstrings, and the texts those configstrings expand to.

#include <cstdint>

constexpr int CG_CS_WEAPONS = 3945;  // + weapon index 1..199
constexpr int CG_CS_WEAPON_COUNT = 200;
constexpr int CG_CS_WEAPON_ATTACHMENTS = 4145;  // + attachment number
constexpr int CG_CS_WEAPON_ATTACHMENT_COUNT = 128;
constexpr int CG_CS_CUSTOM_WEAPONS = 4429;  // + custom weapon index 1..511
constexpr int CG_CS_CUSTOM_WEAPON_COUNT = 512;
constexpr int CG_CUSTOM_WEAPON_TEXT_SIZE = 128;

// The configstring as the client holds it: received text, else the level's constant text.
const char* CG_WeaponConfigstring(int localClient, int index);

// A weapon configstring names the weapon of index i on the server. A client game that filled
// the weapon table itself registers a weapon it does not know yet, so its table grows in the
// server's order; a different index is a drop error.
void CG_CheckWeaponIndex(int localClient, int weaponIndex);
void CG_CheckCustomWeaponIndex(int localClient, int customIndex);
// Weapons 1..199, then custom weapons 1..511.
void CG_CheckWeaponIndices(int localClient);

// "*3 7" -> "name3 name7" from the attachment configstrings; false unless the text starts
// with '*'. The output never passes size - 1 characters.
bool CG_AttachmentListText(int localClient, const char* text, char* out, int size);
// "#w a b n" -> "#weapon kit furniture n"; false unless the text starts with '#' and holds
// four numbers.
bool CG_WeaponBuildText(int localClient, const char* text, char* out, int size);
bool CG_ExpandCustomWeaponKit(int localClient, const char* text, char* out, int size);

struct DObj;
struct DObjModelEntry;
struct Material;
struct XModel;

constexpr int CG_ITEM_WEAPON_MODELS = 32;
constexpr int CG_CAMO_SLOTS = 5;
// Stands in for a weapon whose models still stream in.
constexpr const char* CG_PLACEHOLDER_WEAPON_MODEL = "defaultweapon";

// The model instance of an item entity showing the weapon; created is set when it was built
// now. Null when the weapon has no world model.
DObj* CG_SetItemWeaponModel(int localClient, int entityNum, uint32_t weapon, bool* created);
// Fills the camouflage slots of a model: its "_camo" materials and the camouflage's
// replacement for each; returns how many of the model's materials were collected.
int CG_GetWeaponCamoMaterials(uint32_t weapon, const XModel* model, bool variant, uint32_t camo,
                              Material* collected[CG_CAMO_SLOTS], Material* replaced[CG_CAMO_SLOTS]);
// An entry's camouflage pairs: the "_camo" materials of its model and their replacements, looked
// up under the variant flag given.
void CG_FillWeaponCamo(DObjModelEntry* entry, uint32_t weapon, bool variantKey, uint32_t camo);
constexpr const char* CG_WEAPON_EMBLEM_TABLE = "mp/emblemsOrBackings.csv";
constexpr int CG_WEAPON_EMBLEM_COLUMN = 16;
// The material of a weapon value's emblem (row emblem - 1 of the emblem table); null for 0, a row
// or column the table lacks, an empty cell, or while the local player's profile hides weapon
// emblems.
Material* CG_GetWeaponEmblemMaterial(int localClient, uint32_t emblem);
void CG_TouchWeaponCamoMaterials(uint32_t weapon, bool variant, uint32_t camo);
void CG_TouchWeaponMaterials(int localClient, uint32_t weapon);
// Forgets the level's weapon models (their zones may go).
void CG_ClearWorldWeapons();
