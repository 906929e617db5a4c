// Key bindings: the key names in both directions, the console's bind commands, the keys bound
// to a command for the UI's button prompts, and the text saved as "keys_mp.cfg".

#include <cstring>

#include "client/cl_input.h"
#include "client/cl_keys.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"

namespace {

// One key under its two names: name is what bind commands accept and the saved text uses,
// displayName is what prompts show.
struct KeyNameRow {
  const char* name;
  const char* displayName;
  int key;
};

// Adjacent string literals join, so CL_KEY("TAB", 9) becomes {"TAB", "KEY_TAB", 9}.
#define CL_KEY(name, key) {name, "KEY_" name, key}

// The order is the saved order of the two tables; keys 128..147 are named by the Latin-1 code of
// the letter they stand for, and shown as the letter itself.
constexpr KeyNameRow kKeyNames[] = {
    CL_KEY("TAB", 9), CL_KEY("ENTER", 13), CL_KEY("ESCAPE", 27), CL_KEY("SPACE", 32), CL_KEY("BACKSPACE", 127),
    CL_KEY("UPARROW", 154), CL_KEY("DOWNARROW", 155), CL_KEY("LEFTARROW", 156), CL_KEY("RIGHTARROW", 157),
    CL_KEY("ALT", 158), CL_KEY("CTRL", 159), CL_KEY("SHIFT", 160), CL_KEY("CAPSLOCK", 151),
    CL_KEY("F1", 167), CL_KEY("F2", 168), CL_KEY("F3", 169), CL_KEY("F4", 170), CL_KEY("F5", 171),
    CL_KEY("F6", 172), CL_KEY("F7", 173), CL_KEY("F8", 174), CL_KEY("F9", 175), CL_KEY("F10", 176),
    CL_KEY("F11", 177), CL_KEY("F12", 178), CL_KEY("INS", 161), CL_KEY("DEL", 162), CL_KEY("PGDN", 163),
    CL_KEY("PGUP", 164), CL_KEY("HOME", 165), CL_KEY("END", 166), CL_KEY("MOUSE1", 200), CL_KEY("MOUSE2", 201),
    CL_KEY("MOUSE3", 202), CL_KEY("MOUSE4", 203), CL_KEY("MOUSE5", 204), CL_KEY("MWHEELUP", 206),
    CL_KEY("MWHEELDOWN", 205), CL_KEY("BUTTON_A", 1), CL_KEY("BUTTON_B", 2), CL_KEY("BUTTON_X", 3),
    CL_KEY("BUTTON_Y", 4), CL_KEY("BUTTON_LSHLDR", 5), CL_KEY("BUTTON_RSHLDR", 6), CL_KEY("BUTTON_START", 14),
    CL_KEY("BUTTON_BACK", 15), CL_KEY("BUTTON_LSTICK", 16), CL_KEY("BUTTON_RSTICK", 17),
    CL_KEY("BUTTON_RTRIG", 19), CL_KEY("BUTTON_LTRIG", 18), CL_KEY("DPAD_UP", 20), CL_KEY("DPAD_DOWN", 21),
    CL_KEY("DPAD_LEFT", 22), CL_KEY("DPAD_RIGHT", 23), CL_KEY("APAD_UP", 28), CL_KEY("APAD_DOWN", 29),
    CL_KEY("APAD_LEFT", 30), CL_KEY("APAD_RIGHT", 31), CL_KEY("AUX1", 207), CL_KEY("AUX2", 208),
    CL_KEY("AUX3", 209), CL_KEY("AUX4", 210), CL_KEY("AUX5", 211), CL_KEY("AUX6", 212), CL_KEY("AUX7", 213),
    CL_KEY("AUX8", 214), CL_KEY("AUX9", 215), CL_KEY("AUX10", 216), CL_KEY("AUX11", 217), CL_KEY("AUX12", 218),
    CL_KEY("AUX13", 219), CL_KEY("AUX14", 220), CL_KEY("AUX15", 221), CL_KEY("AUX16", 222),
    CL_KEY("KP_HOME", 182), CL_KEY("KP_UPARROW", 183), CL_KEY("KP_PGUP", 184), CL_KEY("KP_LEFTARROW", 185),
    CL_KEY("KP_5", 186), CL_KEY("KP_RIGHTARROW", 187), CL_KEY("KP_END", 188), CL_KEY("KP_DOWNARROW", 189),
    CL_KEY("KP_PGDN", 190), CL_KEY("KP_ENTER", 191), CL_KEY("KP_INS", 192), CL_KEY("KP_DEL", 193),
    CL_KEY("KP_SLASH", 194), CL_KEY("KP_MINUS", 195), CL_KEY("KP_PLUS", 196), CL_KEY("KP_NUMLOCK", 197),
    CL_KEY("KP_STAR", 198), CL_KEY("KP_EQUALS", 199), CL_KEY("PAUSE", 153), CL_KEY("SEMICOLON", 59),
    CL_KEY("COMMAND", 150),
    {"181", "\xC2\xB5", 128}, {"191", "\xC2\xBF", 129}, {"223", "\xC3\x9F", 130}, {"224", "\xC3\xA0", 131},
    {"225", "\xC3\xA1", 132}, {"228", "\xC3\xA4", 133}, {"229", "\xC3\xA5", 134}, {"230", "\xC3\xA6", 135},
    {"231", "\xC3\xA7", 136}, {"232", "\xC3\xA8", 137}, {"233", "\xC3\xA9", 138}, {"236", "\xC3\xAC", 139},
    {"241", "\xC3\xB1", 140}, {"242", "\xC3\xB2", 141}, {"243", "\xC3\xB3", 142}, {"246", "\xC3\xB6", 143},
    {"248", "\xC3\xB8", 144}, {"249", "\xC3\xB9", 145}, {"250", "\xC3\xBA", 146}, {"252", "\xC3\xBC", 147},
};

#undef CL_KEY

constexpr int CL_KEY_NAME_ROWS = static_cast<int>(sizeof(kKeyNames) / sizeof(kKeyNames[0]));
// Adding or removing a row means changing this number as well.
static_assert(CL_KEY_NAME_ROWS == 115);
constexpr int CL_KEY_NAME_SLOTS = 256;  // a power of two above twice the rows
// With at most half the slots taken, a probe always meets an empty one, which is what ends the
// search loops. The power of two lets a mask replace the modulo.
static_assert(CL_KEY_NAME_SLOTS >= 2 * CL_KEY_NAME_ROWS && (CL_KEY_NAME_SLOTS & (CL_KEY_NAME_SLOTS - 1)) == 0);

// Folds ASCII letters only; other bytes pass unchanged.
constexpr char CL_FoldCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// FNV-1a over the lower-cased name.
constexpr uint32_t CL_KeyNameHash(const char* name, int length) {
  uint32_t h = 2166136261u;
  // The cast keeps bytes above 127 from being sign-extended, and the unsigned product wraps modulo
  // 2^32 by definition.
  for (int i = 0; i < length; i++) h = (h ^ static_cast<uint8_t>(CL_FoldCase(name[i]))) * 16777619u;
  return h;
}

// Stands in for std::strlen, which the standard does not make usable in constant expressions.
constexpr int CL_ConstLength(const char* s) {
  int n = 0;
  while (s[n]) n++;
  return n;
}

// Covers codes 33 to 126 without the double quote. Space is left to its table name, and the quote,
// which has no row, is written as 0x22 so that it cannot clash with the quotes around the command
// in a saved line.
constexpr bool CL_IsPrintableKey(int key) { return key > 32 && key < 127 && key != '"'; }

// Both directions without a walk of the table: the row of each key, an open-addressed table of
// the names by their case-folded hash, and the short texts of keys: a printable key upper-cased,
// any other "0x" and two hexadecimal digits, and a gamepad button's glyph byte.
struct KeyNameIndex {
  // Holds -1 for a key without a row; when several rows share a key, the first one wins.
  int16_t rowOfKey[CL_KEY_COUNT];
  int16_t slots[CL_KEY_NAME_SLOTS];
  // Four characters and the terminator, enough for "0x" and two digits.
  char shortText[CL_KEY_COUNT][5];
  char glyph[CL_KEY_COUNT][2];
  // Points either at a name in kKeyNames or into this object's own shortText, so a copy of the
  // object would still point at the original.
  const char* savedText[CL_KEY_COUNT];  // the text without display names, as the file holds it
  int longest;
  // Runs at compile time for the constexpr object below, so the index is ready before any other
  // initialisation. The arrays start zeroed, which also terminates the short texts.
  constexpr KeyNameIndex() : rowOfKey(), slots(), shortText(), glyph(), savedText(), longest(0) {
    // Row 0 is a real row, so "none" has to be -1 and not the zero the arrays start with.
    for (int16_t& r : rowOfKey) r = -1;
    for (int16_t& s : slots) s = -1;
    constexpr char kHexDigits[] = "0123456789abcdef";
    for (int key = 0; key < CL_KEY_COUNT; key++) {
      char* text = shortText[key];
      if (CL_IsPrintableKey(key)) {
        text[0] = static_cast<char>(key >= 'a' && key <= 'z' ? key - 32 : key);
      } else {
        text[0] = '0';
        text[1] = 'x';
        // The high digit comes first: key 181 has 181 >> 4 = 11 and 181 & 15 = 5, giving "0xb5".
        text[2] = kHexDigits[key >> 4];
        text[3] = kHexDigits[key & 15];
      }
      glyph[key][0] = static_cast<char>(key);
    }
    for (int row = 0; row < CL_KEY_NAME_ROWS; row++) {
      const KeyNameRow& r = kKeyNames[row];
      if (rowOfKey[r.key] < 0) rowOfKey[r.key] = static_cast<int16_t>(row);
      const int length = CL_ConstLength(r.name);
      if (length > longest) longest = length;
      // Open addressing with linear probing: a taken slot moves the row on to the next free one,
      // wrapping at the end. CL_FindKeyNameRow has to follow the same path.
      uint32_t slot = CL_KeyNameHash(r.name, length) & (CL_KEY_NAME_SLOTS - 1);
      while (slots[slot] >= 0) slot = (slot + 1) & (CL_KEY_NAME_SLOTS - 1);
      slots[slot] = static_cast<int16_t>(row);
    }
    for (int key = 0; key < CL_KEY_COUNT; key++) {
      // The semicolon is printable but separates commands in console text, so it is saved as
      // SEMICOLON. For comparison, key 97 is saved as "A", key 9 as "TAB" and key 34 as "0x22".
      const bool single = CL_IsPrintableKey(key) && key != ';';
      savedText[key] = !single && rowOfKey[key] >= 0 ? kKeyNames[rowOfKey[key]].name : shortText[key];
    }
  }
};

constexpr KeyNameIndex kKeyNameIndex;
// Ties the limit used elsewhere to the table: a longer key name fails to compile until the
// constant follows.
static_assert(kKeyNameIndex.longest == CL_KEY_TEXT_MAX_CHARS);

// Expects a to have at least length characters before its terminator. A shorter b differs at its
// own terminator, so nothing past its end is read.
bool CL_NamesMatch(const char* a, const char* b, int length) {
  for (int i = 0; i < length; i++) {
    if (CL_FoldCase(a[i]) != CL_FoldCase(b[i])) return false;
  }
  // Rejects a longer b, so that "F1" does not match "F10".
  return b[length] == '\0';
}

int CL_FindKeyNameRow(const char* name) {
  int length = 0;
  while (name[length]) {
    // No table name is longer than this, so long input is turned away before it is hashed.
    if (++length > kKeyNameIndex.longest) return -1;
  }
  uint32_t slot = CL_KeyNameHash(name, length) & (CL_KEY_NAME_SLOTS - 1);
  // An empty slot ends the probe, because the constructor would have put the name there at the
  // latest.
  for (int16_t row; (row = kKeyNameIndex.slots[slot]) >= 0; slot = (slot + 1) & (CL_KEY_NAME_SLOTS - 1)) {
    if (CL_NamesMatch(name, kKeyNames[row].name, length)) return row;
  }
  return -1;
}

int CL_HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // Other characters count as 0, upper-case A to F among them; the texts in shortText use
  // lower-case digits and so read back unchanged.
  return 0;
}

bool CL_IsBindableKey(int key) { return key >= 0 && key < CL_KEY_COUNT; }

int CL_LowerKey(int key) { return key >= 'A' && key <= 'Z' ? key + 32 : key; }

// A key argument of a bind command, cut to the argument limit and parsed; -1 for none.
int CL_KeyArg(int index, bool lowerCase) {
  char name[CL_KEY_ARG_MAX_CHARS + 1];
  I_strncpy(name, Cmd_GetArg(index), sizeof(name));
  const int key = CL_ParseKeyName(name);
  // Lower-cases the parsed key number, not the text, so "A" and "a" both give 97, while -1 and the
  // named keys stay as they are.
  return lowerCase ? CL_LowerKey(key) : key;
}

// "bind" key command
void CL_Bind_f() {
  if (Cmd_Argc() < 2) return;
  const int key = CL_KeyArg(1, true);
  // A key without a command changes nothing.
  if (!CL_IsBindableKey(key) || Cmd_Argc() < 3) return;
  char command[CL_KEY_ARG_MAX_CHARS + 1];
  Cmd_ArgsFrom(2, command, sizeof(command));
  const int binding = Cmd_FindActionCommand(command);
  // Binding 0 means unbound, so an unknown command leaves the key's present binding alone instead
  // of clearing it.
  if (binding) CL_SetKeyBinding(0, key, binding);
}

// "bind_swap" key1 key2: both keys bound, or nothing changes.
void CL_BindSwap_f() {
  if (Cmd_Argc() != 3) return;
  const int a = CL_KeyArg(1, true);
  const int b = CL_KeyArg(2, true);
  if (!CL_IsBindableKey(a) || !CL_IsBindableKey(b)) return;
  // Both bindings are read before either is written, or the first write would destroy the value
  // the second one needs.
  const int bindingA = CL_GetKeyBinding(0, a);
  const int bindingB = CL_GetKeyBinding(0, b);
  if (!bindingA || !bindingB) return;
  CL_SetKeyBinding(0, a, bindingB);
  CL_SetKeyBinding(0, b, bindingA);
}

// "unbind" key. The key is lower-cased as "bind" does: "unbind A" unbinds the key that
// "bind A" bound and that the saved text names A.
void CL_Unbind_f() {
  if (Cmd_Argc() != 2) return;
  const int key = CL_KeyArg(1, true);
  if (CL_IsBindableKey(key)) CL_SetKeyBinding(0, key, 0);
}

void CL_Unbindall_f() {
  // Goes through CL_SetKeyBinding, so unlike CL_ClearAllBindings it also marks the archived
  // settings as modified.
  for (int key = 0; key < CL_KEY_COUNT; key++) CL_SetKeyBinding(0, key, 0);
}

// The record is passed to Cmd_AddCommand by address, so the table is static and not const.
struct BindCommand {
  const char* name;
  CmdHandler handler;
  CmdFunction record;
};

BindCommand s_bindCommands[] = {
    {"bind", CL_Bind_f, {}},
    {"bind_swap", CL_BindSwap_f, {}},
    {"unbind", CL_Unbind_f, {}},
    {"unbindall", CL_Unbindall_f, {}},
};

}  // namespace

void CL_RegisterBindCommands() {
  for (BindCommand& c : s_bindCommands) Cmd_AddCommand(c.name, c.handler, &c.record);
  CL_RegisterAxisCommands();
}

int CL_ParseKeyName(const char* name) {
  if (!name || !name[0]) return -1;
  if (!name[1]) {
    // A single character is its own code, with its case kept; lower-casing is left to CL_KeyArg.
    // Bytes above 127 are refused, since those letters have table names such as "181".
    const int code = static_cast<uint8_t>(name[0]);
    return code > 127 ? -1 : code;
  }
  // Takes exactly two digits after "0x", so "0x1f" gives 16 * 1 + 15 = 31. Any other length falls
  // through to the name table.
  if (name[0] == '0' && name[1] == 'x' && name[2] && name[3] && !name[4]) {
    return 16 * CL_HexDigitValue(name[2]) + CL_HexDigitValue(name[3]);
  }
  const int row = CL_FindKeyNameRow(name);
  return row < 0 ? -1 : kKeyNames[row].key;
}

// Returns static text that the caller must not free. Key 1 reads "BUTTON_A" in saved form, its
// one-byte glyph for display in gamepad mode, and "KEY_BUTTON_A" for display otherwise.
const char* CL_KeyNumToName(int key, int displayNames, int gamepadMode) {
  if (key < 0) return "<KEY NOT FOUND>";
  if (key >= CL_KEY_COUNT) return "<OUT OF RANGE>";
  if (!displayNames) return kKeyNameIndex.savedText[key];
  // Tested before the table, so the semicolon key is displayed as ";" although it is saved by
  // name.
  if (CL_IsPrintableKey(key)) return kKeyNameIndex.shortText[key];
  if (gamepadMode && CL_IsGamepadKey(key)) return kKeyNameIndex.glyph[key];
  const int row = kKeyNameIndex.rowOfKey[key];
  return row >= 0 ? kKeyNames[row].displayName : kKeyNameIndex.shortText[key];
}

void CL_SetKeyBinding(int localClient, int key, int binding) {
  if (!CL_IsBindableKey(key)) return;
  Sys_EnterCriticalSection(CRITSECT_KEY_BINDINGS);
  g_clKeys[localClient].keys[key].binding = binding;
  Sys_LeaveCriticalSection(CRITSECT_KEY_BINDINGS);
  // Marks archived settings as changed, so that the new binding gets saved.
  Dvar_AddModifiedFlags(DVAR_ARCHIVE);
}

// Clears the first local client only, under a single lock, and does not mark the settings as
// modified.
void CL_ClearAllBindings() {
  Sys_EnterCriticalSection(CRITSECT_KEY_BINDINGS);
  for (KeyStateKey& k : g_clKeys[0].keys) k.binding = 0;
  Sys_LeaveCriticalSection(CRITSECT_KEY_BINDINGS);
}

int CL_FindKeysForCommand(int localClient, const char* commandName, int keys[2]) {
  keys[0] = keys[1] = -1;
  const int binding = Cmd_FindActionCommand(commandName);
  // Without this return, binding 0 would match the unbound keys.
  if (!binding) return 0;
  int count = 0;
  // Keys are tried in ascending order, so with more than two bound the two lowest numbers are
  // reported. Places not filled stay -1.
  for (int key = 0; key < CL_KEY_COUNT && count < 2; key++) {
    if (g_clKeys[localClient].keys[key].binding == binding) keys[count++] = key;
  }
  return count;
}

int CL_GetKeyBindingNames(int localClient, const char* commandName, char names[2][CL_KEY_DISPLAY_NAME_SIZE],
                          int gamepadOnly) {
  names[0][0] = names[1][0] = '\0';
  const int binding = Cmd_FindActionCommand(commandName);
  int count = 0;
  Sys_EnterCriticalSection(CRITSECT_KEY_BINDINGS);
  // The test of binding keeps an unknown command from matching unbound keys. The lock is held
  // until the names are copied out, so both come from the same state of the bindings.
  for (int key = 0; binding && key < CL_KEY_COUNT && count < 2; key++) {
    if (g_clKeys[localClient].keys[key].binding != binding) continue;
    if (gamepadOnly && !CL_IsGamepadKey(key)) continue;
    // gamepadOnly doubles as the gamepad mode, so a gamepad-only request gets glyph bytes and a
    // general one gets the longer display names.
    I_strncpy(names[count++], CL_KeyNumToName(key, 1, gamepadOnly), CL_KEY_DISPLAY_NAME_SIZE);
  }
  Sys_LeaveCriticalSection(CRITSECT_KEY_BINDINGS);
  // The placeholder text goes with a count of 0, so callers that need a real key must test the
  // count and not the string.
  if (!count) I_strncpy(names[0], "KEY_UNBOUND", CL_KEY_DISPLAY_NAME_SIZE);
  return count;
}

int CL_GetGamepadKeyBindingNames(int localClient, const char* commandName, char names[2][CL_KEY_DISPLAY_NAME_SIZE]) {
  return CL_GetKeyBindingNames(localClient, commandName, names, 1);
}

int CL_GetAnyKeyBindingNames(int localClient, const char* commandName, char names[2][CL_KEY_DISPLAY_NAME_SIZE]) {
  return CL_GetKeyBindingNames(localClient, commandName, names, 0);
}

int CL_BuildKeyBindingsText(int localClient, char* buffer, int size) {
  // Four bytes of the buffer are held back below, so at least five are needed for even an empty
  // text.
  if (size < 5) {
    if (size > 0) buffer[0] = '\0';
    return 0;
  }
  const int room = size - 4;
  int length = 0;
  buffer[0] = '\0';
  for (int key = 0; key < CL_KEY_COUNT; key++) {
    const int binding = g_clKeys[localClient].keys[key].binding;
    // Gamepad bindings are left out of the saved text.
    if (!binding || CL_IsGamepadKey(key)) continue;
    // Key 97 gives a line starting with bind A, which CL_Bind_f lower-cases back to 97 when the
    // file is run.
    const int n = I_snprintf(buffer + length, room - length, "bind %s \"%s\"\n", CL_KeyNumToName(key, 0, 0),
                             Cmd_GetActionName(binding));
    // A line that does not fit ends the text at the last whole line. Part of it may already lie in
    // the buffer, so callers must go by the returned length and not by the terminator.
    if (n < 0 || n >= room - length) return length;
    length += n;
  }
  return length;
}

void CL_WriteKeyBindings(int localClient, int fileHandle) {
  // The whole text goes out in one write: the formatting file printer holds 4096 bytes, less
  // than the bindings of a full keyboard.
  static char text[CL_KEY_BINDINGS_TEXT_SIZE];
  const int length = CL_BuildKeyBindingsText(localClient, text, sizeof(text));
  // With nothing bound the length is 0 and the file is not touched.
  if (length > 0) FS_WriteToHandle(text, length, fileHandle);
}
