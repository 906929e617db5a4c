/*
 * Replaces key-binding groups such as [{command}] in UI text with the text of the bound keys.
 * UI_ReplaceKeyBindings copies the plain text and hands the inside of each group to
 * UI_GetCommandKeyText. That tries the comma-separated commands in order, then two special names
 * that show a running intro clock, and finally falls back to the localized "unbound" text. Output
 * is cut to the caller's buffer, and nothing is kept between calls.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cgame/cg_client_queries.h"
#include "client/cl_cgame.h"
#include "client/cl_keys.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "ui/menus/ui_bindings.h"

namespace {

constexpr int UI_KEY_SPEC_COPY_SIZE = 1024;
constexpr int UI_KEY_SPEC_NAME_SIZE = 64;
constexpr int UI_KEY_SPEC_ARG_SIZE = 256;
// A longer countdown is no intro's: it counts from now.
constexpr int UI_FAKE_INTRO_MAX_SECONDS = 40;

// The client game's clock in whole seconds, 0 before it runs.
int ClientGameSeconds(int localClient) {
  return CL_IsCGameRunning(localClient) ? CG_GetTime(localClient) / 1000 : 0;
}

// The first of the comma-separated commands that has a key, its text into out.
bool FindBoundAlternative(int localClient, const char* spec, char* out, int size) {
  // The split writes terminators over the commas, so it works on a copy and leaves the caller's
  // text alone.
  char copy[UI_KEY_SPEC_COPY_SIZE];
  I_strncpy(copy, spec, sizeof(copy));
  for (char* command = copy; command;) {
    char* comma = strchr(command, ',');
    if (comma) *comma = '\0';
    if (Binding_GetKeyText(localClient, command, out, size, 0)) {
      Loc_BlinkGlyphs(out, size);
      return true;
    }
    command = comma ? comma + 1 : nullptr;
  }
  return false;
}

// A group cut at its buffer ends inside a command: a cut name could be another command's, so the
// group keeps only the commands before its last comma.
int CompleteCommandsLength(const char* group, int length) {
  while (length > 0 && group[length - 1] != ',') length--;
  // Drops the comma as well: "use,rel" stops at length 4 and returns 3, leaving "use". Without a
  // comma the result is 0.
  return length > 0 ? length - 1 : 0;
}

}  // namespace

// The text is a start time to which the client game's clock is added. Fields that do not parse
// stay 0. With "1:59:50" and a clock of 15 seconds, 65 seconds carry into 60 minutes and then into
// the hour, giving "02:00:05". Hours do not wrap at 24.
void UI_FormatIntroTime(int localClient, const char* text, char* buffer, int size) {
  int hours = 0, minutes = 0, seconds = 0;
  sscanf(text ? text : "", "%d:%d:%d", &hours, &minutes, &seconds);
  if (hours < 0) hours = 0;
  // A start field of 60 or more is dropped, not carried; only the sum with the clock carries.
  if (minutes >= 60) minutes = 0;
  if (seconds >= 60) seconds = 0;
  seconds += ClientGameSeconds(localClient);
  minutes += seconds / 60;
  seconds %= 60;
  hours += minutes / 60;
  minutes %= 60;
  I_snprintf(buffer, size, "%02d:%02d:%02d", hours, minutes, seconds);
}

void UI_GetCommandKeyText(int localClient, const char* spec, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  // Bound commands come first, so the special names below are reached only when no alternative has
  // a key.
  if (!spec || FindBoundAlternative(localClient, spec, out, size)) return;
  char name[UI_KEY_SPEC_NAME_SIZE];
  char argument[UI_KEY_SPEC_ARG_SIZE] = "";
  const char* colon = strchr(spec, ':');
  const size_t nameLength = colon ? static_cast<size_t>(colon - spec) : strlen(spec);
  // The size includes the terminator: in "FAKE_INTRO_SECONDS:5" the colon is at 18, so 19 is
  // passed.
  I_strncpy(name, spec, static_cast<int>(nameLength < sizeof(name) ? nameLength + 1 : sizeof(name)));
  if (colon) I_strncpy(argument, colon + 1, sizeof(argument));
  if (!I_stricmp(name, "FAKE_INTRO_SECONDS")) {
    int extra = atoi(argument);
    if (extra < 0 || extra > UI_FAKE_INTRO_MAX_SECONDS) extra = 0;
    if (!CL_IsCGameRunning(localClient)) {
      I_strncpy(out, "00", size);
      return;
    }
    // Only the seconds are shown: a clock of 50 plus an argument of 15 gives 65 % 60, written
    // "05".
    I_snprintf(out, size, "%02d", (ClientGameSeconds(localClient) + extra) % 60);
  } else if (!I_stricmp(name, "FAKE_INTRO_TIME")) {
    UI_FormatIntroTime(localClient, argument, out, size);
  } else {
    I_snprintf(out, size, "%s", Loc_TranslateWithCopy("KEY_UNBOUND"));
  }
}

// The text must not be null, as strstr reads it directly; the same holds for
// UI_ReplaceKeyBindings.
bool UI_HasKeyBindingGroup(const char* text) { return strstr(text, "[{") != nullptr; }

// Returns the length written, without the terminator. A group that is never closed produces no
// output, and the text after its opening is dropped with it.
int UI_ReplaceKeyBindings(int localClient, const char* text, char* out, int size) {
  if (size <= 0) return 0;
  // Most texts hold no group: one copy (every localized UI text passes here).
  if (!UI_HasKeyBindingGroup(text)) {
    const size_t length = strnlen(text, static_cast<size_t>(size - 1));
    memcpy(out, text, length);
    out[length] = '\0';
    return static_cast<int>(length);
  }
  int length = 0;
  char group[UI_KEY_GROUP_SIZE];
  int groupLength = 0;
  bool inGroup = false;
  bool groupCut = false;
  for (const char* c = text; *c && length < size - 1; c++) {
    if (!inGroup) {
      if (c[0] == '[' && c[1] == '{') {
        inGroup = true;
        groupLength = 0;
        groupCut = false;
        // Together with the loop's own step this skips both characters of the marker.
        c++;
      } else {
        out[length++] = *c;
      }
      continue;
    }
    if (c[0] == '}' && c[1] == ']') {
      inGroup = false;
      c++;
      // A group that was empty from the start writes nothing, while one cut back to no complete
      // command is still looked up.
      if (groupCut) groupLength = CompleteCommandsLength(group, groupLength);
      else if (groupLength == 0) continue;
      group[groupLength] = '\0';
      char keys[CL_KEY_DISPLAY_NAME_SIZE * 2];
      UI_GetCommandKeyText(localClient, group, keys, sizeof(keys));
      for (const char* k = keys; *k && length < size - 1; k++) out[length++] = *k;
      continue;
    }
    // The last byte stays free for the terminator written when the group closes.
    if (groupLength < UI_KEY_GROUP_SIZE - 1) group[groupLength++] = *c;
    else groupCut = true;
  }
  out[length] = '\0';
  return length;
}
