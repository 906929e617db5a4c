/*
 * Runs configuration files through "exec" and saves settings through Com_WriteConfiguration, both
 * against real files in a scratch folder. Files of the player, such as config_mp.cfg, pass a line
 * filter and may not change protected variables, whereas other files run every line. The writer
 * puts archived variables and key bindings into two player files when something has changed, and
 * the tests read these back, so the writer's quoting and the tokenizer's unquoting must stay in
 * step. The fixture fills the folder before FS_Start and clears the modified flags, so that setup
 * itself counts as no change.
 */
#include "core/config/config_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/cl_keys.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "support/expect_error.h"
#include "config_test_fixture.h"
#include "support/test_dir.h"

namespace fs = std::filesystem;

namespace {

// The name hash computed here on its own, so that the expected file text does not come from
// the code under test.
uint32_t NameHash(const char* name) {
  uint32_t h = 0x319712C3;
  for (const char* p = name;; p++) {
    int c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c += 32;
    h = (h ^ static_cast<uint32_t>(c)) * 0xB3CB2E29u;
    // The test comes after the mixing step, so the closing zero is hashed too; "name" ends at
    // 0xCE3A6324, which a test below asserts.
    if (!*p) break;
  }
  return h;
}

std::string HashText(const char* name) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", NameHash(name));
  return text;
}

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteAll(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path().empty() ? fs::path(".") : path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets its own folder as the current one, because the paths used here are relative.
// TearDown closes the file system and leaves the folder before deleting it, and clears the global
// variables, commands and tokenizer for the next test.
class ConfigFilesTest : public ConfigCommandTest {
 protected:
  void SetUp() override {
    ConfigTest_InitMainThread();
    oldDir_ = fs::current_path();
    dir_ = TestScratchDir("q7_config_files_");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);

    ConfigTest_ResetCommandsAndDvars();
    Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
    Com_SetConfigWriterEnabled(true);
    Hunk_Init();
    WriteAll("main/fileSysCheck.cfg", "// check\n");
    FS_Start();
  }
  void TearDown() override {
    FS_Shutdown();
    Com_SetConfigWriterEnabled(false);
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
    Cmd_ResetTokenizer();
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }


  fs::path oldDir_;
  fs::path dir_;
};

// In a player file a line must begin with an accepted command, in upper or lower case: the first
// two seta lines pass, while set, a bare name, exec, toggle and the seta behind a blank are
// refused. In other files the leading blank does no harm, and a bare name sets a variable that
// exists.
const char* const kMixedLines =
    "// a comment line\n"
    "seta probe_a 1\n"
    "SETA probe_b 2\n"
    "set probe_c 3\n"
    "probe_d 4\n"
    "exec other\n"
    " seta probe_e 5\n"
    "setaprobe_f 6\n"
    "toggle probe_t\n"
    "unbindall\n";

// kMixedLines at `path`, with the variables it sets without creating and the file it runs.
void WriteMixedLines(const char* path) {
  // A bare "probe_d 4" and a toggle need a variable that exists, so both are registered first; the
  // others checked are created by set and seta.
  Dvar_RegisterInt(NameHash("probe_d"), "", 0, 0, 10, 0);
  Dvar_RegisterBool(NameHash("probe_t"), "", false, 0);
  WriteAll(path, kMixedLines);
  WriteAll("main/other.cfg", "set probe_o 1\n");
}

TEST_F(ConfigFilesTest, PlayerFilesRunOnlyFilteredLines) {
  WriteMixedLines("players2/config_mp.cfg");

  Exec("exec config_mp.cfg");
  EXPECT_EQ(Text("probe_a"), "1");
  EXPECT_EQ(Text("probe_b"), "2");
  EXPECT_EQ(Text("probe_c"), "<absent>");
  EXPECT_EQ(Text("probe_d"), "0");
  EXPECT_EQ(Text("probe_o"), "<absent>");
  EXPECT_EQ(Text("probe_e"), "<absent>");
  EXPECT_EQ(Text("probe_t"), "0");

  WriteAll("players2/keys_mp.cfg", "seta probe_k 1\nset probe_k2 1\n");
  Exec("exec keys_mp");
  EXPECT_EQ(Text("probe_k"), "1");
  EXPECT_EQ(Text("probe_k2"), "<absent>");
}

TEST_F(ConfigFilesTest, OtherFilesRunEveryLine) {
  WriteMixedLines("main/mixed.cfg");

  Exec("exec mixed");
  EXPECT_EQ(Text("probe_a"), "1");
  EXPECT_EQ(Text("probe_c"), "3");
  EXPECT_EQ(Text("probe_d"), "4");
  EXPECT_EQ(Text("probe_o"), "1");
  EXPECT_EQ(Text("probe_e"), "5");
  EXPECT_EQ(Text("probe_t"), "1");
}

// A NUL byte inside a file ends its line, never the file: the lines after it still run.
TEST_F(ConfigFilesTest, NulByteEndsOnlyItsLine) {
  const struct {
    const char* name;
    const char* file;
    const char* exec;
  } cases[] = {
      {"player file", "players2/config_mp.cfg", "exec config_mp.cfg"},
      {"other file", "main/nul.cfg", "exec nul"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh registry for each case, or values from the player file would satisfy the second
    // case.
    Dvar_Shutdown();
    Dvar_Init();
    // The length is given because a constructor from a C string would stop at the first zero. 47
    // counts both zeros: 15 + 1 + 15 + 14 + 1 + 1. The first zero ends an empty line, so probe_b
    // starts a new one.
    WriteAll(c.file, std::string("seta probe_a 1\n\0seta probe_b 2\nseta probe_c 3\0\n", 47) +
                         "seta probe_d 4\n");
    Exec(c.exec);
    EXPECT_EQ(Text("probe_a"), "1");
    EXPECT_EQ(Text("probe_b"), "2");
    EXPECT_EQ(Text("probe_c"), "3");
    EXPECT_EQ(Text("probe_d"), "4");
  }
}

// None of the first three commands may raise an error, not even exec without a name.
TEST_F(ConfigFilesTest, MissingFiles) {
  Exec("exec config_mp.cfg");
  Exec("exec nothing_here.cfg");
  Exec("exec");
  // A missing "keys_mp.cfg" falls back to "keys.cfg", filtered the same way.
  WriteAll("main/keys.cfg", "seta probe_k 1\nset probe_k2 1\n");
  Exec("exec keys_mp.cfg");
  EXPECT_EQ(Text("probe_k"), "1");
  EXPECT_EQ(Text("probe_k2"), "<absent>");
}

TEST_F(ConfigFilesTest, RefusedNamesReadNothing) {
  WriteAll("main/inner/evil.cfg", "set probe_x 1\n");
  fs::create_directories("players2");
  Exec("exec ../q7_config_files_RefusedNamesReadNothing/inner/evil.cfg");
  Exec(("exec " + (dir_ / "inner/evil.cfg").string()).c_str());
  EXPECT_EQ(Text("probe_x"), "<absent>");
  // A plain relative name may lead into a subfolder of main.
  Exec("exec inner/evil.cfg");
  EXPECT_EQ(Text("probe_x"), "1");
}

TEST_F(ConfigFilesTest, ProtectedVariablesHoldDuringPlayerFiles) {
  // Protection applies while a player file runs: the same variable can be set by another file and,
  // afterwards, by a command of its own.
  Dvar_RegisterInt(NameHash("probe_p"), "", 1, 0, 10, DVAR_PROTECTED);
  WriteAll("players2/config_mp.cfg", "seta probe_p 2\n");
  WriteAll("main/other.cfg", "set probe_p 3\n");
  Exec("exec config_mp.cfg");
  EXPECT_EQ(Text("probe_p"), "1");
  Exec("exec other.cfg");
  EXPECT_EQ(Text("probe_p"), "3");
  Exec("set probe_p 4");
  EXPECT_EQ(Text("probe_p"), "4");
}

TEST_F(ConfigFilesTest, FileThatExecutesItselfStopsWithAnError) {
  ComErrorJumpPoint jumpPoint;
  WriteAll("main/loop.cfg", "set probe_l 1\nexec loop\n");
  // Each pass sets probe_l and then opens the file one level deeper, until the tokenizer's limit
  // stops it. The error must unwind every level, which leaves the level at -1.
  Q7_EXPECT_COM_ERROR(Exec("exec loop"), ERR_DROP, "nested more than 8 deep");
  EXPECT_EQ(Cmd_TokenizerLevel(), -1);
  EXPECT_EQ(Text("probe_l"), "1");

  // The guard of the player files comes back up after an error inside them.
  Dvar_RegisterInt(NameHash("probe_p"), "", 1, 0, 10, DVAR_PROTECTED);
  static CmdFunction boom;
  // A player file may use bind, so replacing that command is a way to raise an error while the
  // file is being run. If protection stayed on afterwards, the last set would leave probe_p at 1.
  Cmd_AddCommand("bind", [] { Cmd_ExecuteString(0, 0, "exec loop"); }, &boom);
  WriteAll("players2/config_mp.cfg", "bind boom\n");
  Q7_EXPECT_COM_ERROR(Exec("exec config_mp.cfg"), ERR_DROP, "nested");
  Cmd_RemoveCommand("bind");
  Exec("set probe_p 4");
  EXPECT_EQ(Text("probe_p"), "4");
}

TEST_F(ConfigFilesTest, WritesArchivedVariablesAndReadsThemBack) {
  static const char* const modes[] = {"slow", "fast", "insane", nullptr};
  Dvar* name = Dvar_RegisterString(NameHash("name"), "", "player", DVAR_ARCHIVE);
  Dvar* pitch = Dvar_RegisterBool(NameHash("ui_mousePitch"), "", false, DVAR_ARCHIVE);
  Dvar* xuid = Dvar_RegisterFloat(NameHash("xuid"), "", 0.5f, 0.0f, 10.0f,
                                  DVAR_ARCHIVE | DVAR_LATCH);
  Dvar_RegisterInt(NameHash("probe_skip"), "", 1, 0, 10, 0);
  Dvar* mode = Dvar_RegisterEnum(NameHash("probe_mode"), "", modes, 0, DVAR_ARCHIVE);
  Dvar* text = Dvar_RegisterString(NameHash("probe_text"), "", "", DVAR_ARCHIVE);
  ASSERT_EQ(name->hash, 0xCE3A6324u);
  ASSERT_EQ(pitch->hash, 0xDB9118C7u);
  ASSERT_EQ(xuid->hash, 0xEF268943u);

  // The doubled blank is outside quotes: set joins its arguments with one blank, hence "Big Bob"
  // in the file.
  Exec("set name Big  Bob");
  Exec("set ui_mousePitch 1");
  // Latched: the current value stays 0.5 while 2.25 waits, and the writer saves the waiting value,
  // or the choice would be lost at exit.
  Exec("set xuid 2.25");
  Exec("set probe_skip 7");
  Exec("set probe_mode insane");
  Exec("set probe_text \"a;b c\"");
  EXPECT_STREQ(Dvar_GetCurrentText(xuid), "0.5");

  Com_WriteConfiguration();
  const std::string expected = std::string(CONFIG_FIRST_LINE) +
                               "seta 0xCE3A6324 \"Big Bob\"\n"
                               "seta 0xDB9118C7 \"1\"\n"
                               "seta 0xEF268943 \"2.25\"\n"
                               "seta " + HashText("probe_mode") + " \"insane\"\n"
                               "seta " + HashText("probe_text") + " \"a;b c\"\n";
  EXPECT_EQ(ReadAll("players2/config_mp.cfg"), expected);
  EXPECT_EQ(ReadAll("players2/keys_mp.cfg"), std::string(CONFIG_FIRST_LINE) + "unbindall\n");
  EXPECT_FALSE(fs::exists("players2/config_mp.cfg.tmp"));
  EXPECT_FALSE(fs::exists("players2/keys_mp.cfg.tmp"));
  // Saving clears the archive flag, which keeps the next call from writing the same files again.
  EXPECT_EQ(Dvar_GetModifiedFlags() & DVAR_ARCHIVE, 0u);

  // The values go back to their defaults, and xuid to another one, so that a match below can come
  // from the file alone.
  Dvar_SetFromReset(name, DVAR_SOURCE_INTERNAL);
  Dvar_SetFromReset(pitch, DVAR_SOURCE_INTERNAL);
  Dvar_SetFromReset(mode, DVAR_SOURCE_INTERNAL);
  Dvar_SetFromReset(text, DVAR_SOURCE_INTERNAL);
  Exec("set xuid 9");
  Exec("exec config_mp.cfg");
  EXPECT_STREQ(Dvar_GetCurrentText(name), "Big Bob");
  EXPECT_STREQ(Dvar_GetCurrentText(pitch), "1");
  EXPECT_STREQ(Dvar_GetLatchedText(xuid), "2.25");
  EXPECT_STREQ(Dvar_GetCurrentText(mode), "insane");
  EXPECT_STREQ(Dvar_GetCurrentText(text), "a;b c");
}

// A keyboard bound through and through makes a text far longer than one formatted print
// holds: every line reaches the file and binds its key again when the file runs.
TEST_F(ConfigFilesTest, EveryKeyBindingReachesTheKeysFile) {
  CL_RegisterBindCommands();
  CL_ClearAllBindings();
  std::vector<int> keys;
  for (int key = 0; key < CL_KEY_COUNT; key++) {
    // Upper-case letters are their lower-case keys, and gamepad buttons are not saved.
    if ((key >= 'A' && key <= 'Z') || CL_IsGamepadKey(key)) continue;
    char line[64];
    snprintf(line, sizeof(line), "bind 0x%02x +attack_akimbo_accessible", key);
    Exec(line);
    ASSERT_EQ(CL_GetKeyBinding(0, key), 45) << line;
    keys.push_back(key);
  }
  Com_WriteConfiguration();
  const std::string text = ReadAll("players2/keys_mp.cfg");
  EXPECT_GT(text.size(), 4096u);
  std::istringstream lines(text);
  std::string line;
  std::getline(lines, line);
  EXPECT_EQ(line + "\n", CONFIG_FIRST_LINE);
  std::getline(lines, line);
  EXPECT_EQ(line, "unbindall");
  size_t bindLines = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.rfind("bind ", 0), 0u) << line;
    // 28 characters are a blank, two quotes and the 25 of the command; a line cut short would fail
    // here.
    EXPECT_EQ(line.substr(line.size() - 28), " \"+attack_akimbo_accessible\"") << line;
    bindLines++;
  }
  EXPECT_EQ(bindLines, keys.size());

  // 0x41 is 'A' and so binds the 'a' key. The file must turn that key back to 45, which shows that
  // it was really run.
  Exec("bind 0x41 +attack");
  Exec("exec keys_mp.cfg");
  for (int key = 0; key < CL_KEY_COUNT; key++) {
    const bool saved = std::find(keys.begin(), keys.end(), key) != keys.end();
    EXPECT_EQ(CL_GetKeyBinding(0, key), saved ? 45 : 0) << key;
  }
  // Bindings are global and the fixture does not clear them.
  CL_ClearAllBindings();
}

TEST_F(ConfigFilesTest, ValuesCannotAddLinesToThePlayerFile) {
  Dvar* text = Dvar_RegisterString(NameHash("probe_text"), "", "", DVAR_ARCHIVE);
  // The value tries to close its quotes and begin a line of its own. The writer escapes the quotes
  // and drops the line breaks, so one line remains and reads back as one value.
  Dvar_SetString(text, "v\"\nseta probe_injected 1\n\"");
  Com_WriteConfiguration();
  const std::string written = ReadAll("players2/config_mp.cfg");
  EXPECT_EQ(written, std::string(CONFIG_FIRST_LINE) + "seta " + HashText("probe_text") +
                         R"( "v\"seta probe_injected 1\"")" "\n");
  Dvar_SetString(text, "");
  Exec("exec config_mp.cfg");
  EXPECT_EQ(Text("probe_injected"), "<absent>");
  EXPECT_EQ(Text("probe_text"), "v\"seta probe_injected 1\"");
}

// Whatever "set" gave a variable comes back from the file unchanged: quotes, backslashes
// (also at the end), semicolons and blanks at either end.
TEST_F(ConfigFilesTest, EveryValueOfSetSurvivesTheFile) {
  const struct {
    const char* command;  // sets probe_v
    const char* value;
    const char* line;  // as written, between the hash and the line break
  } cases[] = {
      {R"(set probe_v C:\games\)", R"(C:\games\)", R"("C:\games\\")"},
      {R"(set probe_v "C:\my games\\")", R"(C:\my games\)", R"("C:\my games\\")"},
      {R"(set probe_v "say \"hi\"")", R"(say "hi")", R"("say \"hi\"")"},
      {R"(set probe_v "a\\\"b")", R"(a\"b)", R"("a\\\"b")"},
      {R"(set probe_v "a\";b")", R"(a";b)", R"("a\";b")"},
      {R"(set probe_v "x;y z")", "x;y z", R"("x;y z")"},
      {R"(set probe_v " both ends ")", " both ends ", R"(" both ends ")"},
      {R"(set probe_v \\)", R"(\\)", R"("\\\\")"},
      {R"(set probe_v "\"")", R"(")", R"("\"")"},
  };
  Dvar* v = Dvar_RegisterString(NameHash("probe_v"), "", "", DVAR_ARCHIVE);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Exec(c.command);
    ASSERT_STREQ(Dvar_GetCurrentText(v), c.value);
    Com_WriteConfiguration();
    EXPECT_EQ(ReadAll("players2/config_mp.cfg"), std::string(CONFIG_FIRST_LINE) + "seta " +
                                                     HashText("probe_v") + " " + c.line + "\n");
    // Back to empty, so the comparison tests the file and not the value still in memory.
    Dvar_SetFromReset(v, DVAR_SOURCE_INTERNAL);
    Exec("exec config_mp.cfg");
    EXPECT_STREQ(Dvar_GetCurrentText(v), c.value);
    // And through a second save, where the old writer lost one more byte each time.
    Com_WriteConfiguration();
    Dvar_SetFromReset(v, DVAR_SOURCE_INTERNAL);
    Exec("exec config_mp.cfg");
    EXPECT_STREQ(Dvar_GetCurrentText(v), c.value);
  }
}

TEST_F(ConfigFilesTest, WriterRunsOnlyAfterInitialisationAndAChange) {
  Dvar_RegisterInt(NameHash("probe_a"), "", 1, 0, 10, DVAR_ARCHIVE);
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
  Com_WriteConfiguration();
  EXPECT_FALSE(fs::exists("players2/config_mp.cfg"));

  // The change made while the writer is off is not forgotten: enabling it is enough for the next
  // call to write.
  Com_SetConfigWriterEnabled(false);
  Exec("set probe_a 2");
  Com_WriteConfiguration();
  EXPECT_FALSE(fs::exists("players2/config_mp.cfg"));

  Com_SetConfigWriterEnabled(true);
  Com_WriteConfiguration();
  EXPECT_TRUE(fs::exists("players2/config_mp.cfg"));
  // A deleted file is no reason to write; a modified archived variable is.
  fs::remove("players2/config_mp.cfg");
  Com_WriteConfiguration();
  EXPECT_FALSE(fs::exists("players2/config_mp.cfg"));

  // A change of a variable that is not archived is not a reason to write.
  Dvar_RegisterInt(NameHash("probe_b"), "", 1, 0, 10, 0);
  Dvar_ClearModifiedFlags(DVAR_ALL_FLAGS);
  Exec("set probe_b 3");
  Com_WriteConfiguration();
  EXPECT_FALSE(fs::exists("players2/config_mp.cfg"));
}

TEST_F(ConfigFilesTest, FailedRewriteKeepsTheOldFile) {
  Dvar_RegisterInt(NameHash("probe_a"), "", 1, 0, 10, DVAR_ARCHIVE);
  const std::string old = std::string(CONFIG_FIRST_LINE) + "seta " + HashText("probe_a") +
                          " \"5\"\n";
  WriteAll("players2/config_mp.cfg", old);
  // The temporary file cannot be created where a folder of its name stands.
  fs::create_directories("players2/config_mp.cfg.tmp");
  Exec("set probe_a 2");
  Com_WriteConfiguration();
  // A failure on one file must leave its previous content whole and must not stop the other from
  // being written.
  EXPECT_EQ(ReadAll("players2/config_mp.cfg"), old);
  EXPECT_TRUE(fs::exists("players2/keys_mp.cfg"));

  fs::remove("players2/config_mp.cfg.tmp");
  // Another change makes sure there is something to save, whatever the failed attempt did to the
  // flag.
  Exec("set probe_a 3");
  Com_WriteConfiguration();
  EXPECT_EQ(ReadAll("players2/config_mp.cfg"), std::string(CONFIG_FIRST_LINE) + "seta " +
                                                   HashText("probe_a") + " \"3\"\n");
}

TEST_F(ConfigFilesTest, StartupOrder) {
  Dvar_RegisterInt(NameHash("probe_reg"), "", 1, 0, 10, 0);
  // Default file first, player file second: probe_arch goes from 5 to 7. probe_reg already exists
  // without flags and keeps 1 although the file asks for 2, because changes to such a variable are
  // held off while the startup files run.
  WriteAll("main/default_mp.cfg", "set probe_def 1\nseta probe_arch 5\nseta probe_reg 2\n");
  WriteAll("players2/config_mp.cfg", "seta probe_arch 7\n");
  WriteAll("main/safemode_mp.cfg", "set probe_safe 1\n");

  Com_ExecStartupConfigs(0, false);
  EXPECT_EQ(Text("probe_def"), "1");
  EXPECT_EQ(Text("probe_arch"), "7");
  EXPECT_EQ(Text("probe_reg"), "1");
  EXPECT_EQ(Text("probe_safe"), "<absent>");
  EXPECT_EQ(Dvar_FindByName("probe_def")->flags, DVAR_EXTERNAL);
  EXPECT_EQ(Dvar_FindByName("probe_arch")->flags, DVAR_EXTERNAL | DVAR_ARCHIVE);
  // Loading the saved settings must not count as a change, or each start would rewrite the files.
  EXPECT_EQ(Dvar_GetModifiedFlags() & DVAR_ARCHIVE, 0u);
  EXPECT_FALSE(Dvar_IsStartupRestricted());

  Com_ExecStartupConfigs(0, true);
  EXPECT_EQ(Text("probe_safe"), "1");
}

}  // namespace
