// The five player animation scripts, split at zero bytes: the collecting pass, then the filling
// pass over a table of the collected names, each to its end or a level error; what the tables
// hold stays inside their limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bgame/anim/bg_animscript_parse.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"

namespace {

// Counts the names registered in the current collecting pass. Handles start at 1, so the first
// name's handle is also its index in the animation table, where 0 is the root.
int s_registered;
void Register(const char*, uint64_t* handle) { *handle = static_cast<uint64_t>(1 + s_registered++); }

PlayerAnimScriptData s_data;
PlayerAnimNameRecord s_names[ANIM_MAX_PLAYER_ANIMS];
uint8_t s_usage[ANIM_MAX_PLAYER_ANIMS];

// Any broken limit aborts, which the fuzzer reports as a crash with its input. The counts are
// tested first because the loops below index by them.
void CheckScript(const AnimScript& script) {
  if (script.numItems < 0 || script.numItems > ANIM_MAX_ITEMS_PER_SCRIPT) abort();
  if (script.numTransitions < 0 || script.numTransitions > ANIM_MAX_TRANSITIONS_PER_SCRIPT) abort();
  for (int i = 0; i < script.numItems; i++) {
    const AnimScriptItem* item = script.items[i];
    // An item must lie in the used part of the shared array, not merely inside the array.
    if (item < s_data.items || item >= s_data.items + s_data.numItems) abort();
    if (item->numConditions > ANIM_MAX_CONDITIONS || item->numCommands > ANIM_MAX_COMMANDS) abort();
    for (int c = 0; c < item->numCommands; c++) {
      if (item->commands[c].anim < 0 || item->commands[c].anim >= ANIM_MAX_PLAYER_ANIMS) abort();
    }
  }
}

// The totals come first: CheckScript uses numItems as the end of the valid items.
void Check() {
  if (s_data.numItems > ANIM_MAX_ITEMS || s_data.numTransitions > ANIM_MAX_TRANSITIONS) abort();
  if (s_data.numTurnSets > ANIM_MAX_IDLE_TURN_SETS || s_data.numTwitchSets > ANIM_MAX_IDLE_TWITCH_SETS) abort();
  for (const AnimScript& s : s_data.scripts[0]) CheckScript(s);
  for (const AnimScript& s : s_data.events) CheckScript(s);
}

// Collecting fills s_names and counts; filling passes no name table and marks usage instead. False
// means that a level error ended the parse, and the tables are then not checked.
bool Pass(const char* const texts[ANIM_SCRIPT_FILE_COUNT], bool collecting) {
  try {
    // Must be alive during the parse, so that a level error arrives as the exception caught below.
    ComErrorJumpPoint jumpPoint;
    int count = 0;
    if (collecting) {
      // Restarted for each input; otherwise the handles would go on from the last one and no
      // longer match the table.
      s_registered = 0;
      BG_AnimParseScriptTexts(&s_data, s_names, &count, nullptr, texts);
    } else {
      memset(s_usage, 0, sizeof(s_usage));
      BG_AnimParseScriptTexts(&s_data, nullptr, nullptr, s_usage, texts);
    }
    Check();
    return true;
  } catch (const ComErrorJump&) {
    // The jump left the parser in the middle of a text, so the error and the open parse sessions
    // are cleared before the next pass.
    Com_ResetErrorState();
    Com_ResetParseSessions();
    return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Sys_InitMainThread(), Scratch_Init(), Com_InitParse(), BG_SetPlayerAnimRegisterFunc(Register),
                       true);
  (void)ready;
  std::vector<std::string> parts(ANIM_SCRIPT_FILE_COUNT);
  size_t part = 0;
  // Each zero byte moves on to the next script: "a", zero, "b" gives "a" and "b" and leaves the
  // rest empty. Bytes after the last script's zero are ignored.
  for (size_t i = 0; i < size; i++) {
    if (data[i] == 0) {
      if (++part == parts.size()) break;
    } else {
      parts[part] += static_cast<char>(data[i]);
    }
  }
  const char* texts[ANIM_SCRIPT_FILE_COUNT];
  // Taken after the splitting, as appending to a string may move its text.
  for (size_t i = 0; i < parts.size(); i++) texts[i] = parts[i].c_str();
  // The filling pass needs the names of a complete collection, so an error here ends the input.
  if (!Pass(texts, true)) return 0;
  // The table the player tree would give: each collected name at its record's node.
  const int count = s_registered;
  if (count + 1 > ANIM_MAX_PLAYER_ANIMS) return 0;  // no room for the root before them
  s_data.numAnimations = static_cast<uint32_t>(count + 1);
  s_data.animations[0] = PlayerAnim{"root", 0, 0, 0, 0x8000001, 0xFFFF, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < count; i++) {
    PlayerAnim& a = s_data.animations[i + 1];
    a = PlayerAnim{};
    a.name = s_names[i].name;
    a.nameHash = s_names[i].hash;
    a.duration = 1000;
    // Speed goes by twos and the flag by threes, so the first four names already cover every
    // pairing: flag alone, speed alone, neither, both.
    a.speed = (i & 1) ? 10.0f : 0.0f;
    a.flags = (i % 3 == 0) ? 0x100 : 0;
  }
  // The result is not needed: a level error is an accepted end, and a broken limit has already
  // aborted.
  Pass(texts, false);
  return 0;
}
