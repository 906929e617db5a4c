/*
 * Turns weapon values and attachment combinations into text names, and turns such names back into
 * combination indices. Two spellings exist: the full weapon name, where each suffix follows a
 * separator, and the space-separated key under which a combination is found in the table. Creation
 * looks the key up first, so asking again for a known name gives the old index. Saving writes only
 * the keys in index order, and restoring replays creation and checks that each key lands on its
 * old index. In the results of these routines index 0 means that no combination was found or made.
 */
#include "bgame/weapons/bg_weapon_names.h"

#include <cstdlib>
#include <cstring>

#include "bgame/bg_environment.h"
#include "core/memory/mem_file.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"

static const char* NameOrEmpty(const char* name) { return name ? name : ""; }

// Accepts 'q', a digit 1 to 9 and '_', or "qz", a digit 5 to 9 and '_': "q5_x" and "qz7_x" pass,
// "q0_x" and "qz4_x" do not. Each test reads one character further only after the one before it
// matched, so a short name ends the check at its terminator. The name must not be null.
bool BG_IsPrefixedWeaponName(const char* name) {
  if (name[0] != 'q') return false;
  if (name[1] >= '1' && name[1] <= '9' && name[2] == '_') return true;
  return name[1] == 'z' && name[2] >= '5' && name[2] <= '9' && name[3] == '_';
}

bool BG_IsCustomWeaponComboName(const char* name) { return name && name[0] == '#'; }

// The attachments of a combination in ascending byte order of their names.
static int BG_SortedComboAttachments(const AttachmentCombo* combo, const char** names) {
  // An insertion sort over pointers; the text stays in the attachment definitions. The order makes
  // the name independent of the order in which the record lists its attachments. The caller's
  // array needs room for every attachment of the record.
  const int count = combo->count;
  for (int i = 0; i < count; ++i) {
    const char* name = NameOrEmpty(combo->attachments[i]->name);
    int j = i;
    for (; j > 0 && std::strcmp(name, names[j - 1]) < 0; --j) names[j] = names[j - 1];
    names[j] = name;
  }
  return count;
}

char* BG_BuildAttachmentComboName(uint32_t combo, char* out, int outSize, char separator) {
  int position = 0;
  out[0] = 0;
  const AttachmentCombo* record = BG_GetAttachmentCombo(combo);
  // A custom weapon is named by its kit and furniture instead of by its attachments. With
  // separator '+', kit "k1", furniture "f2" and emblem 3 the result is "+a#k1+f#f2+emblem3";
  // emblem 0 adds nothing.
  if (record->customWeapon) {
    const CustomWeaponKit* kit =
        BG_GetCustomWeaponKit(BG_GetWeaponComboIndex(record->customWeapon));
    I_snprintfAppend(out, outSize, &position, "%ca#%s%cf#%s", separator, kit->kitName, separator,
                     kit->furnitureName);
    if (record->emblem) {
      I_snprintfAppend(out, outSize, &position, "%cemblem%d", separator,
                       static_cast<int>(record->emblem));
    }
    return out + position;
  }
  const char* names[MAX_ATTACHMENTS_PER_COMBO];
  const int count = BG_SortedComboAttachments(record, names);
  for (int i = 0; i < count; ++i) {
    I_snprintfAppend(out, outSize, &position, "%c%s", separator, names[i]);
  }
  return out + position;
}

void BG_GetAttachmentComboName(uint32_t combo, char* out, int outSize) {
  const AttachmentCombo* record = BG_GetAttachmentCombo(combo);
  // A custom weapon is handled here and not by the builder below, because its key also holds the
  // weapon's own name and always ends in the emblem number, even when that is 0.
  if (record->customWeapon) {
    const CustomWeaponKit* kit =
        BG_GetCustomWeaponKit(BG_GetWeaponComboIndex(record->customWeapon));
    // The one customWeapon value carries both the weapon index and, in its combination bits, the
    // number of the kit.
    const WeaponDef* def = BG_GetWeaponDef(BG_GetWeaponIndex(record->customWeapon));
    I_snprintf(out, outSize, "#%s %s %s %d", NameOrEmpty(def->internalName), kit->kitName,
               kit->furnitureName, static_cast<int>(record->emblem));
    return;
  }
  char built[BG_WEAPON_NAME_SIZE];
  BG_BuildAttachmentComboName(combo, built, sizeof(built), ' ');
  // The builder puts a separator before every name, so " a b" has to lose its first space to
  // become the key "a b". A combination without attachments gives an empty string.
  I_strncpy(out, built[0] == ' ' ? built + 1 : built, outSize);
}

char* BG_GetWeaponNameEx(WeaponValue value, bool altName, char* out, int outSize) {
  int position = 0;
  out[0] = 0;
  if (altName) I_snprintfAppend(out, outSize, &position, "alt_");
  const uint32_t index = BG_GetWeaponIndex(value);
  const WeaponDef* def = BG_GetWeaponDef(index);
  const char* base = NameOrEmpty(def->internalName);
  I_snprintfAppend(out, outSize, &position, "%s", base);
  // A weapon with an alternate weapon takes no suffixes.
  if (index == 0 || def->altWeapon != 0 || def->namesAltWeapon) return out;
  // The separator follows the base name: a prefixed name such as "q5_x" joins its suffixes with
  // '_', any other name with '+'.
  const char separator = BG_IsPrefixedWeaponName(base) ? '_' : '+';
  const uint32_t combo = BG_GetWeaponComboIndex(value);
  // A combination index beyond the table is replaced by 0 before the record is fetched.
  char* end = BG_BuildAttachmentComboName(combo < BG_GetNumAttachmentCombos() ? combo : 0,
                                          out + position, outSize - position, separator);
  // The builder returns a pointer to the terminator; turned back into an offset, it lets the next
  // suffixes append at the right place.
  position = static_cast<int>(end - out);
  // Zero means no camouflage or scope and adds no suffix. Camouflage is padded to two digits and
  // scope is not: with '+', the value 7 gives "+camo07" and "+scope7".
  if (const uint32_t camo = BG_GetWeaponCamo(value)) {
    I_snprintfAppend(out, outSize, &position, "%ccamo%02u", separator, camo);
  }
  if (const uint32_t scope = BG_GetWeaponScope(value)) {
    I_snprintfAppend(out, outSize, &position, "%cscope%u", separator, scope);
  }
  return out;
}

char* BG_GetWeaponName(WeaponValue value, char* out, int outSize) {
  return BG_GetWeaponNameEx(value, false, out, outSize);
}

// ---- splitting ----

static void BG_AppendChar(char* out, int outSize, int* length, char c) {
  // With outSize 4 three characters are stored and later ones are dropped, while the text stays
  // terminated. outSize must be at least 1.
  if (*length < outSize - 1) out[(*length)++] = c;
  out[*length] = 0;
}

static bool BG_IsModeSuffixAt(const char* p) {
  if (p[0] != '_') return false;
  const bool mode =
      (p[1] == 'm' && p[2] == 'p') || (p[1] == 's' && p[2] == 'p') || (p[1] == 's' && p[2] == 'o');
  // The suffix counts only when the name ends or a separator follows, so "_mp+x" matches and
  // "_mpx" does not.
  return mode && (p[3] == 0 || p[3] == '_' || p[3] == '+');
}

// Appends the token at the cursor to out (of which length characters are used).
static void BG_ReadWeaponNameToken(const char** cursor, char* out, int outSize, int* length,
                                   bool underscoreSeparates) {
  // With underscores separating, "a_mp_b" stops at the first '_', takes "_mp" as a suffix and
  // yields "a_mp" with the cursor on "_b". Characters that no longer fit in out are dropped, but
  // the cursor still moves past them.
  const char* p = *cursor;
  for (; *p && *p != '+' && !(underscoreSeparates && *p == '_'); ++p) {
    BG_AppendChar(out, outSize, length, *p);
  }
  // The mode suffix belongs to the name before it.
  if (BG_IsModeSuffixAt(p)) {
    for (int i = 0; i < 3; ++i) BG_AppendChar(out, outSize, length, p[i]);
    p += 3;
  }
  *cursor = p;
}

char* BG_NextWeaponNameToken(const char** cursor, char* out, int outSize,
                             bool underscoreSeparates) {
  // A cursor resting on '+' yields an empty token and does not move, so the caller has to step
  // over that separator between calls.
  int length = 0;
  out[0] = 0;
  BG_ReadWeaponNameToken(cursor, out, outSize, &length, underscoreSeparates);
  return out;
}

void BG_SplitWeaponBaseName(const char** cursor, char* out, int outSize, bool* outPrefixed) {
  const char* p = *cursor;
  if (I_strnicmp(p, "alt_", 4) == 0) p += 4;
  int length = 0;
  out[0] = 0;
  // Copying stops after the first underscore, because the prefix must be known before it can be
  // decided whether later underscores separate. "q5_x_mp_b" copies "q5_", then reads "x_mp" and
  // leaves the cursor on "_b"; "ab_c_mp+d" gives "ab_c_mp" and leaves it on "+d".
  for (; *p && *p != '+'; ++p) {
    BG_AppendChar(out, outSize, &length, *p);
    if (*p == '_') {
      ++p;
      break;
    }
  }
  const bool prefixed = BG_IsPrefixedWeaponName(out);
  BG_ReadWeaponNameToken(&p, out, outSize, &length, prefixed);
  if (outPrefixed) *outPrefixed = prefixed;
  *cursor = p;
}

// ---- combinations by name ----

uint32_t BG_FindOrCreateAttachmentCombo(const char* name, BGComboCreatedFn onCreated) {
  if (name[0] == ' ') ++name;
  const uint32_t existing = BG_FindAttachmentComboByName(name);
  if (existing) return existing;

  const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
  int count = 0;
  // Keeps a copy of the failing token, since the message is raised only after the parse session
  // has ended.
  char unknown[PARSE_TOKEN_SIZE] = {};
  Com_BeginParseSession("BG_FindOrCreateAttachmentCombo");
  const char* cursor = name;
  while (count < MAX_ATTACHMENTS_PER_COMBO) {
    const char* token = Com_ParseToken(&cursor);
    if (!token[0]) break;
    const AttachmentDef* attachment =
        static_cast<const AttachmentDef*>(DB_FindXAssetHeader(ASSET_TYPE_ATTACHMENT, token, 0));
    if (!attachment) {
      I_strncpy(unknown, token, sizeof(unknown));
      break;
    }
    attachments[count++] = attachment;
  }
  // The session is closed before an error can unwind past it.
  Com_EndParseSession();
  if (unknown[0])
    Com_Error(ERR_DROP, "Unknown attachment %s for custom weapon %s\n", unknown, name);
  // A name without any attachment creates nothing.
  if (count == 0) return 0;
  const uint32_t index = BG_AddAttachmentCombo(name, count, attachments);
  // The callback runs only for a combination newly added to the table, not for one found by name.
  if (index && onCreated) onCreated(index, name);
  return index;
}

uint32_t BG_FindOrCreateCustomWeaponCombo(WeaponValue weapon, const char* kitName,
                                          const char* furnitureName, uint32_t emblem,
                                          BGComboCreatedFn onCreated) {
  // Unknown kits become "none" before the key is built, so all unknown names for one weapon and
  // emblem share a single combination.
  if (g_bgEnvironment.findAttachmentKit(kitName) < 0) kitName = "none";
  if (g_bgEnvironment.findFurnitureKit(furnitureName) < 0) furnitureName = "none";
  char base[BG_WEAPON_NAME_SIZE];
  BG_GetWeaponBaseName(BG_GetWeaponIndex(weapon), base, sizeof(base));
  char name[BG_WEAPON_NAME_SIZE];
  // This must stay the same format that BG_GetAttachmentComboName writes, or a saved key would not
  // match on restore.
  I_snprintf(name, sizeof(name), "#%s %s %s %d", base, kitName, furnitureName,
             static_cast<int>(emblem));
  const uint32_t existing = BG_FindAttachmentComboByName(name);
  if (existing) return existing;

  const AttachmentDef* attachments[MAX_ATTACHMENTS_PER_COMBO];
  const int count =
      g_bgEnvironment.expandKitAttachments(kitName, furnitureName, base, attachments, MAX_ATTACHMENTS_PER_COMBO);
  const uint32_t index = BG_AddAttachmentCombo(name, count, attachments);
  // A combination the table refuses returns before the kit lookup, so it adds no kit.
  if (!index) return 0;
  uint32_t kit = BG_FindCustomWeaponKit(kitName, furnitureName);
  if (!kit) kit = BG_AddCustomWeaponKit(kitName, furnitureName);
  // The kit number replaces the combination bits of the weapon value: nine bits starting at bit
  // 22, so kit 5 is stored as 5 << 22 = 0x1400000.
  BG_SetComboCustomWeapon(index, (weapon & ~WEAPON_VALUE_COMBO_MASK) | (kit & 0x1FF) << 22, emblem);
  if (onCreated) onCreated(index, name);
  return index;
}

struct CustomComboName {
  char base[BG_WEAPON_NAME_SIZE];
  char kit[CUSTOM_WEAPON_KIT_NAME_SIZE];
  char furniture[CUSTOM_WEAPON_KIT_NAME_SIZE];
  uint32_t emblem;
};

// "#base kit furniture emblem"; each part is cut to its field.
static void BG_SplitCustomComboName(const char* text, CustomComboName* out) {
  char* fields[3] = {out->base, out->kit, out->furniture};
  const int sizes[3] = {sizeof(out->base), sizeof(out->kit), sizeof(out->furniture)};
  const char* p = text[0] == '#' ? text + 1 : text;
  // Missing parts become empty strings and a missing emblem becomes 0: "#ab k1" gives base "ab",
  // kit "k1", furniture "" and emblem 0. One space is consumed per part, so a doubled space
  // produces an empty part.
  for (int f = 0; f < 3; ++f) {
    int length = 0;
    fields[f][0] = 0;
    for (; *p && *p != ' '; ++p) BG_AppendChar(fields[f], sizes[f], &length, *p);
    if (*p == ' ') ++p;
  }
  out->emblem = static_cast<uint32_t>(std::strtoul(p, nullptr, 10));
}

uint32_t BG_GetCustomWeaponComboFromName(const char* text, BGComboCreatedFn onCreated) {
  CustomComboName parts;
  BG_SplitCustomComboName(text, &parts);
  const uint32_t weapon = BG_FindWeaponIndexForName(parts.base);
  // A custom weapon needs its weapon: without it no combination is made.
  if (!weapon) return 0;
  return BG_FindOrCreateCustomWeaponCombo(weapon, parts.kit, parts.furniture, parts.emblem,
                                          onCreated);
}

// ---- saving and restoring the table ----

void BG_SaveAttachmentCombos(MemFile* file) {
  uint32_t count = BG_GetNumAttachmentCombos();
  MemFile_WriteData(file, sizeof(count), &count);
  // The count includes entry 0, which is not written: a count of 4 is followed by three names.
  for (uint32_t i = 1; i < count; ++i) {
    char name[BG_COMBO_SAVE_NAME_SIZE];
    BG_GetAttachmentComboName(i, name, sizeof(name));
    MemFile_WriteCString(file, name);
  }
}

bool BG_RestoreAttachmentCombos(MemFile* file, BGComboCreatedFn onCreated) {
  uint32_t count = 0;
  MemFile_ReadData(file, sizeof(count), &count);
  // Saved state is outside input: a count the table cannot hold cannot be rebuilt.
  if (file->failed || count == 0 || count > MAX_ATTACHMENT_COMBOS) return false;
  for (uint32_t i = 1; i < count; ++i) {
    const char* read = MemFile_ReadCString(file);
    if (file->failed || !read) return false;
    char name[BG_COMBO_SAVE_NAME_SIZE];
    I_strncpy(name, read, sizeof(name));
    uint32_t index;
    if (BG_IsCustomWeaponComboName(name)) {
      index = BG_GetCustomWeaponComboFromName(name, onCreated);
    } else {
      index = BG_FindOrCreateAttachmentCombo(name, onCreated);
    }
    // Weapon values refer to combinations by index, so every name must return to its old one. A
    // repeated name fails, for example: the second copy finds index 1 where 2 is expected. Entries
    // made before a failure stay in the table.
    if (index != i) return false;
  }
  // Entries beyond the saved ones also make the restore fail.
  return BG_GetNumAttachmentCombos() == count;
}
