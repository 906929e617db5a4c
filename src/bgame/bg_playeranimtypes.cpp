/*
 * Reads the player animation type names from a raw file into a static table and hands them to the
 * animation scripts by index. Loading has to come first, because registering and the lookups read
 * the same table and find it empty until then.
 */
#include "bgame/bg_playeranimtypes.h"

#include <cstring>

#include "bgame/anim/bg_animscript_parse.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/text/parse.h"
#include "database/db_rawfile.h"

namespace {

constexpr size_t kAnimTypeNameSize = 64;

// The names outlive the hunk: a level start that keeps the combos registers them again after
// the previous level's memory has gone.
struct PlayerAnimTypeGlobals {
  char names[PLAYER_ANIM_TYPE_MAX][kAnimTypeNameSize];
  int count;
};

PlayerAnimTypeGlobals s_animTypes;

// The scratch buffer and the parse session go back however the reading ends.
struct AnimTypeReading {
  ScratchBuffer buffer{};
  AnimTypeReading() {
    Scratch_Begin(&buffer, PLAYER_ANIM_TYPE_FILE_SIZE);
    Com_BeginParseSession("BG_AnimParseAnimScript");
  }
  ~AnimTypeReading() {
    // Released in the reverse order of the constructor.
    Com_EndParseSession();
    Scratch_End(&buffer);
  }
  AnimTypeReading(const AnimTypeReading&) = delete;
  AnimTypeReading& operator=(const AnimTypeReading&) = delete;
  char* Text() { return static_cast<char*>(Scratch_GetBuffer(&buffer)); }
};

void AddAnimType(const char* token) {
  // The copy below relies on the error not returning.
  if (s_animTypes.count >= PLAYER_ANIM_TYPE_MAX) Com_Error(ERR_DROP, "Player anim type array size exceeded");
  // The terminator is counted, so a name may have up to 63 characters.
  const size_t length = strlen(token) + 1;
  if (length > kAnimTypeNameSize) {
    Com_Error(ERR_DROP, "Player anim type '%s' longer than %d characters", token, static_cast<int>(kAnimTypeNameSize) - 1);
  }
  memcpy(s_animTypes.names[s_animTypes.count++], token, length);
}

}  // namespace

void BG_LoadPlayerAnimTypes() {
  s_animTypes.count = 0;
  AnimTypeReading reading;
  const char* cursor = DB_ReadRawFile(PLAYER_ANIM_TYPE_FILE, reading.Text(), PLAYER_ANIM_TYPE_FILE_SIZE);
  if (!cursor) Com_Error(ERR_DROP, "Couldn't load file '%s'", PLAYER_ANIM_TYPE_FILE);
  for (;;) {
    const char* token = Com_ParseToken(&cursor);
    // An empty token marks the end of the text.
    if (!token[0]) break;
    AddAnimType(token);
  }
}

void BG_RegisterPlayerAnimTypes() {
  // The scripts' list is emptied first, so a repeated registration starts again from index 0.
  BG_ResetPlayerAnimTypes();
  for (int i = 0; i < s_animTypes.count; i++) BG_RegisterPlayerAnimType(i, s_animTypes.names[i]);
}

int BG_GetPlayerAnimTypeCount() { return s_animTypes.count; }

const char* BG_GetPlayerAnimTypeName(int index) {
  // A negative index gives null as well.
  return index >= 0 && index < s_animTypes.count ? s_animTypes.names[index] : nullptr;
}
