/*
 * Turns the weapon, attachment and custom-weapon texts held in configstrings into names, and
 * raises a drop error when the client's own tables give one of those names a different index.
 * CG_CheckWeaponIndices walks both index ranges. A custom weapon's text is expanded first, a '#'
 * text through the kit tables and a '*' text through the attachment configstrings. The resulting
 * name goes to a registering call when the client game owns the weapon table, and to a plain
 * lookup when it does not.
 */
#include "cgame/cg_world_weapons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_weapon_names.h"
#include "bgame/bg_weapons.h"
#include "client/cl_local.h"
#include "core/platform/com_error.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "net/net_const_strings.h"

namespace {

constexpr const char* CG_ATTACH_KIT_TABLE = "mp/attachkits.csv";
constexpr const char* CG_FURNITURE_KIT_TABLE = "mp/furniturekits.csv";

// The client registers only into a table of its own: a listen server's table belongs to the
// server thread, whose indices the client must not move.
bool CG_OwnsWeaponTable() { return BG_GetWeaponTableOwner() == BG_WEAPON_TABLE_OWNER_CLIENT_GAME; }

const char* CG_KitName(const char* table, const char* number) {
  const char* name = StringTable_LookupIfLoaded(table, 0, number, 1);
  // A null must not leave here, because CG_WeaponBuildText prints the result with %s.
  return name ? name : "";
}

// Reads one decimal token; false when none is there.
bool CG_ReadNumberToken(const char** cursor, char* out, int size) {
  const char* p = *cursor;
  while (*p == ' ') p++;
  int n = 0;
  // One byte is kept for the terminator, so a 16-byte buffer takes at most 15 characters, the
  // minus included.
  if (*p == '-' && n < size - 1) out[n++] = *p++;
  while (*p >= '0' && *p <= '9' && n < size - 1) out[n++] = *p++;
  out[n] = 0;
  *cursor = p;
  // The token must end at a space or at the end of the text. "12x" and a lone "-" fail, and so
  // does a number too long for the buffer, because the next character is then still a digit.
  return n > 0 && !(n == 1 && out[0] == '-') && (*p == ' ' || *p == 0);
}

}  // namespace

const char* CG_WeaponConfigstring(int localClient, int index) {
  const char* own = CL_GetConfigstring(localClient, index);
  if (own[0]) return own;
  const char* constant = NetConstStrings_GetConfigstringText(index);
  return constant ? constant : "";
}

void CG_CheckWeaponIndex(int localClient, int weaponIndex) {
  if (weaponIndex < 1 || weaponIndex >= CG_CS_WEAPON_COUNT) return;
  const char* name = CG_WeaponConfigstring(localClient, CG_CS_WEAPONS + weaponIndex);
  if (!name[0]) return;
  const uint32_t own = CG_OwnsWeaponTable() ? BG_GetOrRegisterWeaponIndex(name, nullptr) : BG_FindWeaponIndexForName(name);
  if (own != static_cast<uint32_t>(weaponIndex)) Com_Error(ERR_DROP, "Weapon index mismatch for '%s'", name);
}

void CG_CheckCustomWeaponIndex(int localClient, int customIndex) {
  if (customIndex < 1 || customIndex >= CG_CS_CUSTOM_WEAPON_COUNT) return;
  const char* text = CG_WeaponConfigstring(localClient, CG_CS_CUSTOM_WEAPONS + customIndex);
  // Nothing was sent for this index: there is nothing to compare.
  if (!text[0]) return;
  char expanded[CG_CUSTOM_WEAPON_TEXT_SIZE] = {};
  // Stays 0 when neither form expands to a name. As customIndex is at least 1 here, such a text
  // ends in the mismatch error below.
  uint32_t own = 0;
  if (CG_ExpandCustomWeaponKit(localClient, text, expanded, sizeof(expanded))) {
    own = CG_OwnsWeaponTable() ? BG_GetCustomWeaponComboFromName(expanded, nullptr)
                               : BG_FindAttachmentComboByName(expanded);
  } else if (CG_AttachmentListText(localClient, text, expanded, sizeof(expanded)) && expanded[0]) {
    own = CG_OwnsWeaponTable() ? BG_FindOrCreateAttachmentCombo(expanded, nullptr) : BG_FindAttachmentComboByName(expanded);
  }
  if (own != static_cast<uint32_t>(customIndex)) {
    Com_Error(ERR_DROP, "Custom weapon index mismatch: %s in: %d out: %d\n", expanded[0] ? expanded : text, customIndex,
              static_cast<int>(own));
  }
}

void CG_CheckWeaponIndices(int localClient) {
  // Ascending order matters when the client owns the table: each unknown name is registered as it
  // is met, so walking in another order could give it another index than the server's.
  for (int i = 1; i < CG_CS_WEAPON_COUNT; i++) CG_CheckWeaponIndex(localClient, i);
  for (int i = 1; i < CG_CS_CUSTOM_WEAPON_COUNT; i++) CG_CheckCustomWeaponIndex(localClient, i);
}

bool CG_AttachmentListText(int localClient, const char* text, char* out, int size) {
  if (size < 1) return false;
  out[0] = 0;
  if (text[0] != '*') return false;
  const char* cursor = text + 1;
  int length = 0;
  char number[16];
  while (CG_ReadNumberToken(&cursor, number, sizeof(number))) {
    const int n = std::atoi(number);
    // A number outside the attachment configstrings names nothing.
    const char* name = n >= 0 && n < CG_CS_WEAPON_ATTACHMENT_COUNT
                           ? CG_WeaponConfigstring(localClient, CG_CS_WEAPON_ATTACHMENTS + n)
                           : "";
    const int nameLength = static_cast<int>(std::strlen(name));
    // The space depends on what is already written, not on the token's position: an empty first
    // name adds no leading space, while an empty later name still adds one.
    const int separator = length ? 1 : 0;
    // A name is added whole or not at all. With size 8, "acog" fits, but "acog grip" needs 9
    // characters where 7 are allowed, so the output stays "acog" and the result is still true.
    if (length + separator + nameLength > size - 1) break;
    if (separator) out[length++] = ' ';
    std::memcpy(out + length, name, static_cast<size_t>(nameLength) + 1);
    length += nameLength;
  }
  return true;
}

bool CG_WeaponBuildText(int localClient, const char* text, char* out, int size) {
  if (size < 1) return false;
  out[0] = 0;
  if (text[0] != '#') return false;
  const char* cursor = text + 1;
  char w[16], a[16], b[16], n[16];
  if (!CG_ReadNumberToken(&cursor, w, sizeof(w)) || !CG_ReadNumberToken(&cursor, a, sizeof(a)) ||
      !CG_ReadNumberToken(&cursor, b, sizeof(b)) || !CG_ReadNumberToken(&cursor, n, sizeof(n))) {
    return false;
  }
  const int weapon = std::atoi(w);
  if (weapon < 0 || weapon >= CG_CS_WEAPON_COUNT) return false;
  // The two kit tokens are looked up as text, but the last number is converted, so "07" is
  // searched for as "07" in a kit table and printed as 7 in the last place. A result longer than
  // size - 1 is cut off and still returns true.
  std::snprintf(out, static_cast<size_t>(size), "#%s %s %s %d", CG_WeaponConfigstring(localClient, CG_CS_WEAPONS + weapon),
                CG_KitName(CG_ATTACH_KIT_TABLE, a), CG_KitName(CG_FURNITURE_KIT_TABLE, b), std::atoi(n));
  return true;
}

bool CG_ExpandCustomWeaponKit(int localClient, const char* text, char* out, int size) {
  return CG_WeaponBuildText(localClient, text, out, size);
}
