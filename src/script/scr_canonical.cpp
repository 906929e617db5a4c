/*
 * Turns names into numbers and back. A name is first searched in the sorted constant table; if it
 * is not there, it is found in or added to a hash table, where the slot it lands in gives its
 * number. Such a number therefore depends on which names came before it and holds until
 * Scr_FreeCanonicalNames, while the fixed ones hold throughout. The hash buffer is taken on first
 * need, so no setup call has to come before Scr_GetCanonicalId.
 */
#include "script/scr_canonical.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "script/scr_memory.h"

// 8192 slots of 4 bytes take 32768 bytes and the text 163840, together 196608 or 0x30000, as the
// assertion below checks.
struct ScriptCanonicalName {
  uint32_t slots[SCR_CANONICAL_SLOTS];  // 0 empty, else the text's offset + 1
  char text[SCR_CANONICAL_TEXT_SIZE];
};
static_assert(sizeof(ScriptCanonicalName) == SCR_CANONICAL_BUFFER_SIZE);

// Numbers are alphabetical in the text, so the table is sorted both ways.
static constexpr ScriptFixedName kFixedNames[] = {
    {44, "alignx"}, {45, "aligny"}, {55, "alpha"}, {65, "angles"}, {72, "archived"}, {73, "archivetime"},
    {79, "assists"}, {86, "attackeraccuracy"}, {94, "avoidanceboundshalfsize"}, {125, "birthtime"},
    {170, "classname"}, {172, "code_classname"}, {196, "color"}, {269, "deaths"}, {293, "dmg"},
    {294, "dodamagetoall"}, {315, "enablehudlighting"}, {322, "enemy"}, {328, "enemyradarmode"},
    {359, "extrascore0"}, {360, "extrascore1"}, {392, "font"}, {393, "fontscale"},
    {406, "forcespectatorclient"}, {408, "foreground"}, {431, "game_extrainfo"}, {444, "glowalpha"},
    {445, "glowcolor"}, {480, "hasradar"}, {483, "headicon"}, {484, "headiconteam"}, {486, "health"},
    {488, "height"}, {490, "hidein3rdperson"}, {491, "hidewhendead"}, {493, "hidewheninmenu"},
    {499, "horzalign"}, {507, "ignoreall"}, {511, "ignoreme"}, {512, "ignorerandombulletdamage"},
    {516, "index"}, {528, "isradarblocked"}, {567, "killcamentity"}, {568, "killcamentitylookat"},
    {569, "kills"}, {571, "killstreakcount"}, {577, "label"}, {582, "lastattacker"},
    {611, "lowresbackground"}, {625, "maxhealth"}, {627, "maxsightdistsqrd"}, {629, "maxvisibledist"},
    {668, "model"}, {679, "name"}, {699, "node"}, {722, "objective"}, {733, "onlygoodnearestnodes"},
    {738, "origin"}, {741, "owner"}, {776, "pers"}, {795, "playercardbackground"}, {796, "playercardpatch"},
    {810, "positioninworld"}, {820, "prevnode"}, {843, "psoffsettime"}, {846, "radarmode"},
    {847, "radarshowenemydirection"}, {848, "radarstrength"}, {849, "radius"}, {861, "reciprocality"},
    {909, "score"}, {918, "script_linkname"}, {920, "script_noteworthy"}, {956, "sessionstate"},
    {957, "sessionteam"}, {963, "showinkillcam"}, {971, "slidevelocity"}, {980, "sort"}, {986, "spawnflags"},
    {990, "spectatekillcam"}, {1059, "surprisedbymedistsq"}, {1062, "syncedmeleetarget"}, {1188, "target"},
    {1190, "targetname"}, {1191, "team"}, {1201, "threatbias"}, {1202, "threatbiasgroup"},
    {1237, "turretinvulnerability"}, {1258, "useorcaavoidance"}, {1281, "vertalign"}, {1309, "weaponinfo"},
    {1328, "x"}, {1336, "y"}, {1339, "z"},
};

// Both binary searches run on this one table, by text and by number, so an entry out of either
// order could make a lookup miss. Equal neighbours fail too.
static constexpr bool Scr_FixedNamesAreSorted() {
  for (size_t i = 1; i < sizeof(kFixedNames) / sizeof(kFixedNames[0]); i++) {
    if (kFixedNames[i - 1].id >= kFixedNames[i].id) return false;
    if (std::string_view(kFixedNames[i - 1].text) >= std::string_view(kFixedNames[i].text)) return false;
  }
  // With the numbers ascending, checking the last one covers them all.
  return kFixedNames[sizeof(kFixedNames) / sizeof(kFixedNames[0]) - 1].id < SCR_FIRST_CANONICAL_ID;
}
static_assert(Scr_FixedNamesAreSorted(), "fixed names ascend in number and in text, below 42990");

const ScriptFixedName* Scr_GetFixedNames(int* count) {
  *count = static_cast<int>(sizeof(kFixedNames) / sizeof(kFixedNames[0]));
  return kFixedNames;
}

uint32_t Scr_FindFixedName(const char* text) {
  const auto* end = kFixedNames + sizeof(kFixedNames) / sizeof(kFixedNames[0]);
  const auto* at = std::lower_bound(kFixedNames, end, std::string_view(text),
                                    [](const ScriptFixedName& n, std::string_view t) { return n.text < t; });
  // The search gives the first entry not below the text, so it must still be compared: "alpha1"
  // lands on "angles" and yields 0.
  return at != end && std::string_view(at->text) == text ? at->id : 0;
}

static const char* Scr_FixedNameText(uint32_t id) {
  const auto* end = kFixedNames + sizeof(kFixedNames) / sizeof(kFixedNames[0]);
  const auto* at = std::lower_bound(kFixedNames, end, id, [](const ScriptFixedName& n, uint32_t i) { return n.id < i; });
  // In the same way 46 lands on 55 and gives null.
  return at != end && at->id == id ? at->text : nullptr;
}

// used is both the number of text bytes taken and the offset where the next text goes.
static struct {
  ScriptCanonicalName* names;
  uint32_t used;
} s_scrCanonical;

void Scr_AllocCanonicalNames() {
  if (s_scrCanonical.names) return;
  Scr_AllocUserHunks();
  s_scrCanonical.names =
      static_cast<ScriptCanonicalName*>(Hunk_UserAlloc(Scr_GetCanonicalHunk(), sizeof(ScriptCanonicalName), 4));
  // Clearing the slots is enough, since text is read only through a slot that is set.
  memset(s_scrCanonical.names->slots, 0, sizeof(s_scrCanonical.names->slots));
  s_scrCanonical.used = 0;
}

// Texts returned earlier point into this buffer and must not be used after this call.
void Scr_FreeCanonicalNames() {
  s_scrCanonical.names = nullptr;
  s_scrCanonical.used = 0;
  if (Scr_GetCanonicalHunk()) Hunk_UserReset(Scr_GetCanonicalHunk());
}

uint32_t Scr_GetCanonicalId(const char* text) {
  if (const uint32_t fixed = Scr_FindFixedName(text)) return fixed;
  Scr_AllocCanonicalNames();
  ScriptCanonicalName* names = s_scrCanonical.names;
  uint32_t h = 0;
  // The cast to signed char gives bytes above 127 the same hash whether or not the platform's char
  // is signed.
  for (const char* c = text; *c; c++) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
  // Maps the hash to slots 1 to 8191. For "ab" it is 97 * 31 + 98 = 3105, so slot 3106 and, if
  // that is free, id 46095.
  const uint32_t first = h % (SCR_CANONICAL_SLOTS - 1) + 1;
  uint32_t slot = first;
  while (names->slots[slot]) {
    if (strcmp(names->text + names->slots[slot] - 1, text) == 0) return slot + SCR_FIRST_CANONICAL_ID - 1;
    // Steps to the next slot, and from 8191 back to 1.
    slot = slot % (SCR_CANONICAL_SLOTS - 1) + 1;
    // Back at the start means that all 8191 slots hold other names.
    if (slot == first) Sys_Error("MAX_CANONICAL_STRING exceeded");
  }
  const size_t size = strlen(text) + 1;
  // used does not pass the size of the area, so the subtraction cannot wrap.
  if (size > SCR_CANONICAL_TEXT_SIZE - s_scrCanonical.used) Sys_Error("CANONICAL_STRING_BUFFER_SIZE exceeded");
  // The 1 added keeps the first text, at offset 0, from looking like an empty slot.
  names->slots[slot] = s_scrCanonical.used + 1;
  memcpy(names->text + s_scrCanonical.used, text, size);
  s_scrCanonical.used += static_cast<uint32_t>(size);
  // Entries are not moved or removed one by one, so the slot can serve as the id. Ids run from
  // 42990 to 51180 and fit in 16 bits.
  return slot + SCR_FIRST_CANONICAL_ID - 1;
}

const char* Scr_GetCanonicalText(uint32_t id) {
  if (id < SCR_FIRST_CANONICAL_ID) return Scr_FixedNameText(id);
  if (!s_scrCanonical.names || id < SCR_FIRST_CANONICAL_ID || id >= SCR_FIRST_CANONICAL_ID + SCR_CANONICAL_SLOTS - 1) {
    return nullptr;
  }
  const uint32_t slot = id - SCR_FIRST_CANONICAL_ID + 1;
  const uint32_t at = s_scrCanonical.names->slots[slot];
  // An id in range whose slot is empty has no text yet.
  return at ? s_scrCanonical.names->text + at - 1 : nullptr;
}
