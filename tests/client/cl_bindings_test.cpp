// Key bindings typed on the console: the key names both ways, the bind commands and what they
// refuse, the keys a button prompt shows, and the text saved as the bindings file.

#include <fstream>
#include <string>

#include "cl_input_fixture.h"

namespace {

using cltest::ClientInputTest;

// The keys bound to the command, in key order.
std::vector<int> KeysBoundTo(int binding) {
  std::vector<int> keys;
  for (int key = 0; key < CL_KEY_COUNT; key++) {
    if (CL_GetKeyBinding(0, key) == binding) keys.push_back(key);
  }
  return keys;
}

// Copies by the length the builder returns, so a result of 0 gives an empty string whatever the
// buffer still holds. The buffer is static and the next call writes over it, which the returned
// copy survives.
std::string SavedText() {
  static char text[CL_KEY_BINDINGS_TEXT_SIZE];
  const int length = CL_BuildKeyBindingsText(0, text, sizeof(text));
  return std::string(text, static_cast<size_t>(length));
}

// A single character stands for its own code, case included ("a" is 97, "A" is 65), while longer
// names match in either case ("TAB" and "tab" are both 9). A name that only begins like a known
// one, such as "TABS", gives -1.
TEST(ClientKeyNames, ParseKeyName) {
  struct Case {
    const char* name;
    int key;
  };
  // The hex form is 0x and exactly two digits, so "0x4" and "0x411" are refused. A digit other
  // than 0-9 or a-f counts as zero instead of failing the parse: "0xab" is 171, "0xAB" is 0 and
  // "0xg1" is 1.
  const Case cases[] = {
      {"", -1},          {"a", 97},        {"A", 65},          {";", 59},           {"0x41", 65},
      {"0xab", 171},     {"0xAB", 0},      {"0xg1", 1},        {"0x4", -1},         {"0x411", -1},
      {"TAB", 9},        {"tab", 9},       {"mWheelUp", 206},  {"KP_RIGHTARROW", 187}, {"181", 128},
      {"252", 147},      {"BUTTON_A", 1},  {"APAD_RIGHT", 31}, {"SEMICOLON", 59},   {"COMMAND", 150},
      {"\xE9", -1},      {"\x7F", 127},    {"NOSUCHKEY", -1},  {"TABS", -1},        {"KP_RIGHTARROWS", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(CL_ParseKeyName(c.name), c.key) << c.name;
  EXPECT_EQ(CL_ParseKeyName(nullptr), -1);
}

// The saved text and the prompts both rest on this conversion: plain names must parse back to a
// key, display names are for the screen. Both letter cases give the same capital name, so the name
// alone does not tell 'a' from 'A'.
TEST(ClientKeyNames, KeyNumToName) {
  struct Case {
    int key;
    int displayNames;
    int gamepadMode;
    const char* text;
  };
  // The gamepad mode matters only together with display names: key 1 is "BUTTON_A" with the mode
  // alone, "KEY_BUTTON_A" with display names alone, and the raw code as a glyph with both. The
  // double quote is written as 0x22 in either form. Negative keys are "not found", while 256 is
  // the first key out of range, 255 still being "0xff".
  const Case cases[] = {
      {-1, 0, 0, "<KEY NOT FOUND>"}, {-2, 1, 1, "<KEY NOT FOUND>"}, {256, 0, 0, "<OUT OF RANGE>"},
      {'a', 0, 0, "A"},              {'A', 0, 0, "A"},              {'~', 0, 0, "~"},
      {';', 0, 0, "SEMICOLON"},      {';', 1, 0, ";"},              {'"', 0, 0, "0x22"},
      {'"', 1, 0, "0x22"},           {9, 0, 0, "TAB"},              {9, 1, 0, "KEY_TAB"},
      {200, 1, 1, "KEY_MOUSE1"},     {1, 0, 1, "BUTTON_A"},         {1, 1, 0, "KEY_BUTTON_A"},
      {1, 1, 1, "\x01"},             {31, 1, 1, "\x1F"},            {130, 0, 0, "223"},
      {130, 1, 0, "\xC3\x9F"},       {148, 1, 0, "0x94"},           {0, 0, 0, "0x00"},
      {255, 0, 0, "0xff"},           {32, 0, 0, "SPACE"},           {127, 1, 0, "KEY_BACKSPACE"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(CL_KeyNumToName(c.key, c.displayNames, c.gamepadMode), c.text)
        << c.key << " " << c.displayNames << c.gamepadMode;
  }
}

TEST_F(ClientInputTest, BindTakesKeyNamesLowerCased) {
  struct Case {
    const char* key;
    int bound;
  };
  // It is the code found that is lower-cased, not the text before the parse: "0x41" parses to 65
  // and binds 97, whereas "0xAB" still binds key 0, which it would not if its digits had first
  // become "ab".
  const Case cases[] = {
      {"a", 97},     {"A", 97},      {"0x41", 97},   {"0xAB", 0},       {"0xab", 171}, {"MOUSE1", 200},
      {"mouse1", 200}, {"SEMICOLON", 59}, {"181", 128}, {"KP_RIGHTARROW", 187}, {"BUTTON_A", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Each case starts with no keys bound, since the check below expects the command, number 1, on
    // exactly one key.
    Exec("unbindall");
    Exec(std::string("bind ") + c.key + " +attack");
    EXPECT_EQ(KeysBoundTo(1), std::vector<int>{c.bound});
  }
  Exec("unbindall");
  Exec("bind w vote yes");  // a command of two words
  EXPECT_EQ(KeysBoundTo(104), std::vector<int>{'w'});
  Exec("bind w WEAPNEXT");
  EXPECT_EQ(CL_GetKeyBinding(0, 'w'), 91) << "command names are found whatever their case";
}

TEST_F(ClientInputTest, RefusedBindLinesChangeNothing) {
  Exec("bind w +forward");
  Exec("bind MOUSE1 +attack");
  Exec("bind BUTTON_A +activate");
  std::vector<int> before;
  // The whole table is kept, not just the three keys bound above, so that a refused line that hits
  // some other key is noticed too.
  for (int key = 0; key < CL_KEY_COUNT; key++) before.push_back(CL_GetKeyBinding(0, key));
  const std::string longName(1500, 'k');
  const std::string lines[] = {
      "bind",
      "bind w",
      "bind NOSUCHKEY +attack",
      "bind w +nosuchcommand",
      "bind w +forwardx",
      "bind \xE9 +attack",
      "bind \xE9",
      "bind " + longName + " +attack",
      "bind w " + longName,
      "bind 0x1 +attack",
      "unbind NOSUCHKEY",
      "unbind",
      "unbind w MOUSE1",
      "bind_swap w",
      "bind_swap w NOSUCHKEY",
      "bind_swap w s",  // s is unbound
      "bind_swap w MOUSE1 BUTTON_A",
  };
  // The three binds above have marked the archive flag themselves. Without clearing it here, the
  // check after the loop could not tell their mark from one left by a refused line.
  Dvar_ClearModifiedFlags(DVAR_ARCHIVE);
  for (const std::string& line : lines) {
    Exec(line);
    for (int key = 0; key < CL_KEY_COUNT; key++) {
      // An assertion, because after one changed key the later lines would be compared with a table
      // that no longer holds. The message cuts the line at 40 characters on account of the
      // 1500-character names.
      ASSERT_EQ(CL_GetKeyBinding(0, key), before[key]) << line.substr(0, 40) << " key " << key;
    }
  }
  EXPECT_EQ(Dvar_GetModifiedFlags() & DVAR_ARCHIVE, 0u) << "nothing to save";
  // Shows that a real bind does raise the flag; otherwise the check above would also pass if
  // binding never marked anything.
  Exec("bind s +back");
  EXPECT_NE(Dvar_GetModifiedFlags() & DVAR_ARCHIVE, 0u) << "a change is saved";
}

TEST_F(ClientInputTest, SwapUnbindAndUnbindAll) {
  Exec("bind w +forward");
  Exec("bind MOUSE1 +attack");
  // Before the swap w holds 51 (+forward) and MOUSE1 holds 1 (+attack), so each must end with the
  // other's number.
  Exec("bind_swap W mouse1");
  EXPECT_EQ(CL_GetKeyBinding(0, 'w'), 1);
  EXPECT_EQ(CL_GetKeyBinding(0, K_MOUSE1), 51);

  // The key the saved text names A is the one "bind A" bound.
  Exec("bind A +frag");
  // Unbinding goes through the same lower-casing as binding: "A" clears 'a', and w keeps the 1 it
  // got from the swap.
  Exec("unbind A");
  EXPECT_EQ(CL_GetKeyBinding(0, 'a'), 0);
  EXPECT_EQ(CL_GetKeyBinding(0, 'w'), 1);

  Exec("unbindall");
  EXPECT_TRUE(SavedText().empty());
  EXPECT_EQ(CL_GetKeyBinding(0, K_MOUSE1), 0);
}

TEST_F(ClientInputTest, TheSavedTextNamesEveryKeyButTheGamepadButtons) {
  Exec("bind MOUSE1 +attack");
  Exec("bind SEMICOLON +melee");
  Exec("bind 0x22 +frag");
  Exec("bind 0x94 +smoke");
  Exec("bind a vote yes");
  Exec("bind KP_ENTER +attack_akimbo_accessible");
  // These lie between key 1 (BUTTON_A) and key 31 (APAD_RIGHT). They are bound like the others,
  // yet must leave no line in the text.
  for (const char* pad : {"BUTTON_A", "BUTTON_RSHLDR", "BUTTON_START", "DPAD_RIGHT", "APAD_UP", "APAD_RIGHT"}) {
    Exec(std::string("bind ") + pad + " +attack");
  }
  // Lines come in key order (34, 59, 97, 148, 191, 200), not in the order of the binds above. Key
  // 97 is written as A, which bind turns back into 97.
  EXPECT_EQ(SavedText(),
            "bind 0x22 \"+frag\"\n"
            "bind SEMICOLON \"+melee\"\n"
            "bind A \"vote yes\"\n"
            "bind 0x94 \"+smoke\"\n"
            "bind KP_ENTER \"+attack_akimbo_accessible\"\n"
            "bind MOUSE1 \"+attack\"\n");

  // The text read back binds the same keys.
  const std::string text = SavedText();
  // Also drops the gamepad buttons bound to +attack, so the read-back below must find command 1 on
  // MOUSE1 alone.
  Exec("unbindall");
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    Exec(text.substr(start, end - start));
  }
  EXPECT_EQ(KeysBoundTo(1), std::vector<int>{K_MOUSE1});
  EXPECT_EQ(KeysBoundTo(3), std::vector<int>{59});
  EXPECT_EQ(KeysBoundTo(5), std::vector<int>{34});
  EXPECT_EQ(KeysBoundTo(7), std::vector<int>{148});
  EXPECT_EQ(KeysBoundTo(104), std::vector<int>{'a'});
  EXPECT_EQ(KeysBoundTo(45), std::vector<int>{191});
}

TEST_F(ClientInputTest, TheSavedTextStopsBeforeALineThatDoesNotFit) {
  Exec("bind a +attack");
  Exec("bind b +attack");
  const std::string line = "bind A \"+attack\"\n";  // 17 characters, and as many for B
  char text[64];
  // 27 bytes hold the first line of 17 but not the second, which would end at 34. The result is
  // 17: the builder stops after a whole line and does not cut the next one short.
  EXPECT_EQ(CL_BuildKeyBindingsText(0, text, 17 + 4 + 6), 17);
  EXPECT_EQ(std::string(text, 17), line);
  // 39 bytes take both lines, and the text is zero-terminated after them. With 4 bytes, below, not
  // even the first line fits and the length is 0.
  EXPECT_EQ(CL_BuildKeyBindingsText(0, text, 2 * 17 + 4 + 1), 34);
  EXPECT_STREQ(text, (line + "bind B \"+attack\"\n").c_str());
  EXPECT_EQ(CL_BuildKeyBindingsText(0, text, 4), 0);
}

TEST_F(ClientInputTest, TheKeysOfAButtonPrompt) {
  Exec("bind MOUSE1 +attack");
  Exec("bind BUTTON_RTRIG +attack");
  Exec("bind f +attack");
  Exec("bind MOUSE2 +speed_throw");
  int keys[2];
  // Three keys hold +attack, but the array has room for two, filled in key order: 19
  // (BUTTON_RTRIG), then 'f' (102). MOUSE1, key 200, is left out.
  EXPECT_EQ(CL_FindKeysForCommand(0, "+attack", keys), 2);
  EXPECT_EQ(keys[0], 19);
  EXPECT_EQ(keys[1], 'f');
  // Both slots are set to -1 when no key is found, so nothing of the previous search stays in the
  // array.
  EXPECT_EQ(CL_FindKeysForCommand(0, "+frag", keys), 0);
  EXPECT_EQ(keys[0], -1);
  EXPECT_EQ(keys[1], -1);

  char names[2][CL_KEY_DISPLAY_NAME_SIZE];
  EXPECT_EQ(CL_GetAnyKeyBindingNames(0, "+attack", names), 2);
  EXPECT_STREQ(names[0], "KEY_BUTTON_RTRIG");
  EXPECT_STREQ(names[1], "F");
  // Only gamepad keys count here, and the name is the key's own code, 19 or 0x13, instead of the
  // KEY_ name that the call for all keys gives.
  EXPECT_EQ(CL_GetGamepadKeyBindingNames(0, "+attack", names), 1);
  EXPECT_STREQ(names[0], "\x13") << "the button's glyph";
  // +speed_throw is bound, but only to a mouse button, so the gamepad search finds nothing and the
  // first name still gets a text to show.
  EXPECT_EQ(CL_GetGamepadKeyBindingNames(0, "+speed_throw", names), 0);
  EXPECT_STREQ(names[0], "KEY_UNBOUND");
  EXPECT_EQ(CL_GetAnyKeyBindingNames(0, "+nosuchcommand", names), 0);
  EXPECT_STREQ(names[0], "KEY_UNBOUND");
}

// The layouts the game ships: every line names a key and a command that exist, no two lines
// bind one key, and the gamepad's layout is undone whole when the pad goes.
TEST_F(ClientInputTest, TheShippedLayoutsBindWhatTheyName) {
  // Runs only the lines that begin with "bind" or "unbind" and counts those with "bind " and a
  // space. Other commands sharing the prefix are executed but not counted, so the result is the
  // number of keys that should be bound.
  auto run = [](const char* file) {
    std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/main/" + file);
    EXPECT_TRUE(in) << file;
    int binds = 0;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("bind", 0) != 0 && line.rfind("unbind", 0) != 0) continue;
      if (line.rfind("bind ", 0) == 0) binds++;
      Exec(line);
    }
    return binds;
  };
  auto boundKeys = []() {
    int n = 0;
    for (int key = 0; key < CL_KEY_COUNT; key++) n += CL_GetKeyBinding(0, key) != 0;
    return n;
  };
  const int keyboard = run("default_mp.cfg");
  EXPECT_GT(keyboard, 0);
  // Equal only if every counted line took effect on a key of its own: a refused line or a key
  // bound twice would leave fewer bound keys than lines.
  EXPECT_EQ(boundKeys(), keyboard);
  const int pad = run("buttons_default.cfg");
  EXPECT_EQ(boundKeys(), keyboard + pad);
  run("thumbstick_default.cfg");
  for (int axis : {GVA_SIDE, GVA_FORWARD, GVA_YAW, GVA_PITCH, GVA_ATTACK}) {
    EXPECT_NE(g_clGamepadAxes[0].virtualAxes[axis].physicalAxis, CL_GAMEPAD_NO_AXIS) << axis;
  }
  run("buttons_unbind.cfg");
  EXPECT_EQ(boundKeys(), keyboard);
  // The count above could still match with one pad key left and one keyboard key lost, so each
  // gamepad key is checked by itself.
  for (int key = 0; key < CL_KEY_COUNT; key++) {
    if (CL_IsGamepadKey(key)) {
      EXPECT_EQ(CL_GetKeyBinding(0, key), 0) << key;
    }
  }
  for (const GamepadAxisBinding& b : g_clGamepadAxes[0].virtualAxes) EXPECT_EQ(b.physicalAxis, CL_GAMEPAD_NO_AXIS);
}

}  // namespace
