// The gamer profile: its settings files byte for byte and against damaged input, the named
// variables, the save rules, the profile commands and the clan tag.

#include "client/cl_gamer_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "core/platform/sys_thread.h"
#include "core/text/ddl_buffer.h"
#include "core/text/ddl_state.h"
#include "core/text/q_string.h"
#include "support/anim_test_assets.h"
#include "support/test_dir.h"
#include "ui/menus/ui_main.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the twelve bytes that open a settings file: four magic characters, the version with its
// low byte first, then a 32-bit word of 1. Version 24 gives 18 00 00 00 in hex. The tests pass 23
// or 25 to get a file that must be refused.
Bytes Header(uint32_t version = 24) {
  Bytes b = {'S', 'E', 'M', 'V'};
  for (int i = 0; i < 4; i++) b.push_back(static_cast<uint8_t>(version >> (8 * i)));
  b.insert(b.end(), {1, 0, 0, 0});
  return b;
}

// The values are ints so that ids, types and letters can be mixed in one braced list; each is cut
// to its low byte.
void Append(Bytes* b, std::initializer_list<int> bytes) {
  for (int v : bytes) b->push_back(static_cast<uint8_t>(v));
}

// A bit-array entry of n bytes of 0x5A at pool offset 0.
void AppendBits(Bytes* b, int id, int n) {
  // Id, type 7, then offset and length as 16-bit values with the low byte first: 900 is 0x384 and
  // is stored as 84 03. The entry takes six bytes more than its data, which the size sums below
  // rely on.
  Append(b, {id, 7, 0, 0, n & 0xFF, n >> 8});
  b->insert(b->end(), static_cast<size_t>(n), 0x5A);
}

// A file that cannot be opened gives an empty vector, so a caller that needs the file checks for
// it first.
Bytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the missing folders, as the players2 folder need not exist yet.
void WriteAll(const fs::path& path, const Bytes& data) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, so the file is flushed and closed when this statement ends and can
  // be read straight afterwards.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                              static_cast<std::streamsize>(data.size()));
}

bool Contains(const Bytes& haystack, const Bytes& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

// A slot of type 0 is empty; every other type counts as one entry that was read.
int CountSlots(const GamerProfileFileData& file) {
  int n = 0;
  for (const GamerProfileSlot& slot : file.slots) n += slot.type != 0;
  return n;
}

// Gives each test its own scratch folder and a freshly started set of engine parts, with the
// profile back at its defaults. The order in SetUp matters: the folder comes first, then the
// console parts, then the file system, then the profile that uses them.
class GamerProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A static initialiser runs once per process, so the main thread is set up for the first test
    // and not again for the later ones.
    static const bool s_mainThread = (Sys_InitMainThread(), true);
    (void)s_mainThread;
    oldDir_ = fs::current_path();
    dir_ = TestScratchDir("q7_profile_");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // From here on relative paths land in the scratch folder, including the one written just
    // before FS_Start.
    fs::current_path(dir_);
    Dvar_Init();
    CmdBuf_Init();
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Hunk_Init();
    // Has to exist before the file system starts, so it is written first.
    WriteAll("main/fileSysCheck.cfg", {'/', '/', '\n'});
    FS_Start();
    Dvar_RegisterInt(GAMER_PROFILE_DVAR_PLAYLIST, "", 0, 0, 0x7FFFFFFF, 0);  // the core's
    GamerProfile_RegisterDvars();
    GamerProfile_RegisterCommands();
    GamerProfile_Init();
    // Drops whatever the start-up queued, so that a test which compares the command text sees only
    // its own.
    CmdBuf_Init();
  }
  void TearDown() override {
    // The file system is shut down before its folder is deleted.
    FS_Shutdown();
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
    Cmd_ResetTokenizer();
    // Leaves the folder before deleting it, since some platforms refuse to remove the current
    // directory.
    fs::current_path(oldDir_);
    fs::remove_all(dir_);
  }
  // The live profile of controller 0. Tests write its fields directly, in place of the menus, and
  // then let the save or the check notice the difference.
  static GamerProfile* P() { return GamerProfile_Get(0); }
  static void Exec(const char* line) { Cmd_ExecuteString(0, 0, line); }
  fs::path Common() const { return dir_ / "players2" / "settings_c.zip.q7"; }
  fs::path Mp() const { return dir_ / "players2" / "settings_m.zip.q7"; }

  fs::path oldDir_;
  fs::path dir_;
};

TEST_F(GamerProfileTest, TheCommonFileHoldsEveryEntryByteForByte) {
  P()->percentcompletesp = 50;
  // Serialising reads the slots and not the profile's fields, so a field changed by hand reaches
  // the buffer only after this copy.
  GamerProfile_FillSlots(P(), GAMER_PROFILE_FILE_COMMON);
  uint8_t buffer[GAMER_PROFILE_FILE_SIZE];
  const int size = GamerProfile_SerializeSlots(&P()->common, buffer, sizeof(buffer));
  const Bytes file(buffer, buffer + size);
  ASSERT_GE(size, 12);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 12), Header());
  // Id 12, type 4 (an int), then 50 in four bytes with the low byte first.
  EXPECT_TRUE(Contains(file, {0x0C, 0x04, 0x32, 0x00, 0x00, 0x00}));
  // Id 22, type 6 (a text), pool offset 0 and a maximum length of 32; the characters and their
  // terminator follow.
  Bytes buttons = {0x16, 0x06, 0x00, 0x00, 0x20, 0x00};
  for (char c : std::string("buttons_default")) buttons.push_back(static_cast<uint8_t>(c));
  buttons.push_back(0);
  EXPECT_TRUE(Contains(file, buttons));
  // The first entry follows the header: invertedPitch (id 0), bool, 0.
  EXPECT_EQ(Bytes(file.begin() + 12, file.begin() + 15), Bytes({0x00, 0x02, 0x00}));

  GamerProfileFileData parsed{};
  // Reading the engine's own output back shows that writer and parser agree on the length of every
  // entry type in the file.
  ASSERT_TRUE(GamerProfile_ParseSettingsBuffer(buffer, size, &parsed));
  EXPECT_EQ(CountSlots(parsed), GAMER_PROFILE_COMMON_ENTRIES - 5);  // five retired ids
}

// Each case is a whole file image with the parser's expected verdict. One bad entry fails the
// entire buffer, even when the entries before it are sound.
TEST_F(GamerProfileTest, DamagedSettingsBuffersFailWhole) {
  struct Case {
    const char* what;
    Bytes data;
    bool ok;
  };
  std::vector<Case> cases;
  cases.push_back({"header only", Header(), true});
  // Only eight bytes: magic and version are enough, and the word after them may be absent.
  Bytes noFlags = {'S', 'E', 'M', 'V', 24, 0, 0, 0};
  cases.push_back({"no word after the version", noFlags, true});
  cases.push_back({"bad magic", {'S', 'E', 'M', 'X', 24, 0, 0, 0, 1, 0, 0, 0}, false});
  cases.push_back({"version 23", Header(23), false});
  // One complete int entry and then an id with no type byte after it. That ends the list quietly,
  // whereas an id and a type with no value, as in typeLast below, is a failure.
  Bytes lone = Header();
  Append(&lone, {0x0C, 0x04, 0x32, 0, 0, 0, 0x05});
  cases.push_back({"a lone id byte at the end", lone, true});
  Bytes badId = Header();
  Append(&badId, {72, 1, 0});
  cases.push_back({"id 72", badId, false});
  // The two types on either side of the accepted range: 0 is what marks an empty slot, and 8 is
  // one above the bit arrays' 7.
  for (int type : {0, 8}) {
    Bytes badType = Header();
    Append(&badType, {1, type, 0});
    cases.push_back({"type 0 or 8", badType, false});
  }
  Bytes cutInt = Header();
  Append(&cutInt, {12, 4, 0x32, 0});
  cases.push_back({"a truncated int", cutInt, false});
  Bytes typeLast = Header();
  Append(&typeLast, {12, 4});
  cases.push_back({"a type byte at the end", typeLast, false});
  // The maximum is 3, so the terminator must come within 'a', 'b', 'c'. The zero after them lies
  // outside the text and does not count.
  Bytes unterminated = Header();
  Append(&unterminated, {22, 6, 0, 0, 3, 0, 'a', 'b', 'c', 0});
  cases.push_back({"a text that fills its maximum unterminated", unterminated, false});
  Bytes textCut = Header();
  Append(&textCut, {22, 6, 0, 0, 8, 0, 'a', 'b'});
  cases.push_back({"a text cut short", textCut, false});
  Bytes pastPool = Header();
  Append(&pastPool, {30, 7, 0xE0, 0x03, 0x08, 0x00});  // 992 + 8 reaches 1000
  pastPool.insert(pastPool.end(), 8, 1);
  cases.push_back({"a range reaching the pool's end", pastPool, false});
  // The offset FF FF is -1 as a signed 16-bit value. With length 1 the range ends at 0, so a check
  // of the upper end alone would let it through.
  Bytes negative = Header();
  Append(&negative, {30, 7, 0xFF, 0xFF, 0x01, 0x00, 1});
  cases.push_back({"a negative offset", negative, false});
  // The entry announces four bytes and the buffer holds two.
  Bytes shortBits = Header();
  Append(&shortBits, {30, 7, 0, 0, 4, 0, 1, 2});
  cases.push_back({"bits cut short", shortBits, false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GamerProfileFileData file{};
    EXPECT_EQ(GamerProfile_ParseSettingsBuffer(c.data.data(), static_cast<int>(c.data.size()), &file), c.ok);
  }
}

// The parser accepts any known type for an id; the comparison with the field's own type comes
// later, in GamerProfile_ApplySlots. A mismatch skips that one field and the rest still apply.
TEST_F(GamerProfileTest, SlotsOfTheWrongTypeLeaveTheirFieldAlone) {
  Bytes data = Header();
  Append(&data, {12, 4, 0x32, 0, 0, 0});  // percentcompletesp 50
  Append(&data, {13, 2, 1});              // percentcompletemp as a bool: skipped
  // The text stops at its terminator, well short of the 32 bytes it may use.
  Append(&data, {22, 6, 0, 0, 32, 0, 'B', 'U', 'T', 0});
  GamerProfile* p = P();
  ASSERT_TRUE(GamerProfile_ParseSettingsBuffer(data.data(), static_cast<int>(data.size()), &p->common));
  GamerProfile_ApplySlots(p, GAMER_PROFILE_FILE_COMMON);
  EXPECT_EQ(p->percentcompletesp, 50);
  EXPECT_EQ(p->percentcompletemp, 0);
  EXPECT_STREQ(p->gpadButtonsConfig, "BUT");
  // The data has no entry for this field, so the default from GamerProfile_Init stays.
  EXPECT_STREQ(p->gpadSticksConfig, "thumbstick_default");
}

TEST_F(GamerProfileTest, SerialisingStopsAtTheBufferEnd) {
  GamerProfileFileData file{};
  // Each array takes 6 + 900 = 906 bytes. The first brings the file to 918; the second would bring
  // it to 1824, which is more than the buffer holds.
  for (int id : {3, 9}) {
    file.slots[id].type = GPVT_BITS;
    file.slots[id].range.offset = 0;
    file.slots[id].range.length = 900;
  }
  file.slots[20].type = GPVT_BOOL;
  uint8_t buffer[GAMER_PROFILE_FILE_SIZE + 16];
  // The sixteen extra bytes hold a pattern, so a write past the stated size would show.
  memset(buffer, 0xEE, sizeof(buffer));
  const int size = GamerProfile_SerializeSlots(&file, buffer, GAMER_PROFILE_FILE_SIZE);
  // The header and the first array only: the second array is left out whole, and the three-byte
  // bool of slot 20 is not written after it.
  EXPECT_EQ(size, 12 + 906);
  EXPECT_EQ(buffer[GAMER_PROFILE_FILE_SIZE], 0xEE) << "nothing is written past the buffer";
}

TEST_F(GamerProfileTest, SavedFilesComeBackAfterARestart) {
  // A profile that was never loaded does not count as changed, so without this call the later save
  // would write nothing.
  GamerProfile_Load(0);
  EXPECT_FALSE(fs::exists(Common())) << "no change, no file";
  GamerProfile_SaveSettings(0);
  EXPECT_FALSE(fs::exists(Common()));
  // One change of each kind: a number, a switch, a text, a bit array and a negative value, so that
  // the round trip covers the different entry types.
  P()->percentcompletesp = 50;
  P()->gpadEnabled = 1;
  I_strncpy(P()->gpadButtonsConfig, "buttons_lefty", sizeof(P()->gpadButtonsConfig));
  P()->iconUnlocked[3] = 0x81;
  P()->ach_classWarfare_heavy = -7;
  // One save writes both the common and the multiplayer file.
  GamerProfile_SaveSettings(0);
  ASSERT_TRUE(fs::exists(Common()));
  ASSERT_TRUE(fs::exists(Mp()));
  EXPECT_FALSE(fs::exists(dir_ / "players2" / "settings_c.zip.q7.tmp"));
  const Bytes common = ReadAll(Common());
  EXPECT_TRUE(Contains(common, {0x0C, 0x04, 0x32, 0x00, 0x00, 0x00}));
  GamerProfileFileData parsed{};
  const Bytes mp = ReadAll(Mp());
  ASSERT_TRUE(GamerProfile_ParseSettingsBuffer(mp.data(), static_cast<int>(mp.size()), &parsed));
  EXPECT_EQ(CountSlots(parsed), GAMER_PROFILE_MP_ENTRIES - 3);

  // Takes the place of a restart: the fields return to their defaults, so the values checked after
  // the load can only have come from the files.
  GamerProfile_Init();
  EXPECT_EQ(P()->percentcompletesp, 0);
  GamerProfile_Load(0);
  EXPECT_EQ(P()->percentcompletesp, 50);
  EXPECT_EQ(P()->gpadEnabled, 1);
  EXPECT_STREQ(P()->gpadButtonsConfig, "buttons_lefty");
  EXPECT_EQ(P()->iconUnlocked[3], 0x81);
  EXPECT_EQ(P()->ach_classWarfare_heavy, -7);
  EXPECT_TRUE(GamerProfile_IsGamepadEnabled(0));
}

// The limit is tried from both sides: a file of exactly 1500 bytes is applied, and one byte more
// leaves the defaults in place.
TEST_F(GamerProfileTest, AFileOfMoreThan1500BytesIsNotRead) {
  for (int extra : {0, 1}) {
    SCOPED_TRACE(extra);
    Bytes data = Header();
    Append(&data, {12, 4, 0x32, 0, 0, 0});
    // Two arrays are used because a single range must end below pool offset 1000.
    AppendBits(&data, 41, 900);
    // Header, int entry and first array make 12 + 6 + 906 = 924 bytes. The last array then has
    // 1500 - 924 - 6 = 570 data bytes, or 571 in the second round.
    AppendBits(&data, 43, 1500 - static_cast<int>(data.size()) - 6 + extra);
    ASSERT_EQ(data.size(), 1500u + extra);
    WriteAll(Common(), data);
    GamerProfile_Init();
    GamerProfile_Load(0);
    EXPECT_EQ(P()->percentcompletesp, extra ? 0 : 50);
  }
}

TEST_F(GamerProfileTest, ABadVersionClearsBothFilesSlots) {
  Bytes mp = Header();
  // Ids are counted separately for each file: 0 is playlistSelection here and invertedPitch in the
  // common file.
  Append(&mp, {0, 4, 9, 0, 0, 0});
  WriteAll(Mp(), mp);
  Bytes common = Header(25);
  Append(&common, {12, 4, 0x32, 0, 0, 0});
  WriteAll(Common(), common);
  GamerProfile_Load(0);
  EXPECT_EQ(P()->percentcompletesp, 0);
  // The refused common file leaves no parsed slots behind, so its 50 never reaches the field.
  EXPECT_EQ(CountSlots(P()->common), 0);
  EXPECT_EQ(P()->playlistSelection, 9) << "the good multiplayer file still applies";

  // A bad multiplayer file clears the common file's parsed slots too.
  Bytes goodCommon = Header();
  Append(&goodCommon, {12, 4, 0x32, 0, 0, 0});
  WriteAll(Common(), goodCommon);
  WriteAll(Mp(), Header(23));
  GamerProfile_Init();
  GamerProfile_Load(0);
  // The common file is read and applied before the multiplayer file fails. The failure then
  // empties the slots of both, but the 50 already copied into the field remains.
  EXPECT_EQ(P()->percentcompletesp, 50) << "fields keep what was applied";
  EXPECT_EQ(CountSlots(P()->common), 0);
  EXPECT_EQ(CountSlots(P()->mp), 0);
}

TEST_F(GamerProfileTest, PlayTimeBelowFiveMinutesIsNoChange) {
  GamerProfile_Load(0);
  // One second short of the 300 that count as a change.
  P()->timePlayedMP += 299;
  EXPECT_FALSE(GamerProfile_HasChanged(0));
  EXPECT_EQ(GamerProfile_GetSaved(0)->timePlayedMP, 0) << "the saved counter is restored";
  // The 299 seconds stayed in the live counter, so one more second makes 300. Short sessions add
  // up instead of being lost.
  P()->timePlayedMP += 1;
  EXPECT_TRUE(GamerProfile_HasChanged(0));
  // A small difference beside a real change is written too.
  GamerProfile_Init();
  GamerProfile_Load(0);
  // Ten seconds alone would not be a change; the autoAim switch beside it is what makes the
  // profile differ.
  P()->timePlayedSP += 10;
  P()->autoAim = 0;
  EXPECT_TRUE(GamerProfile_HasChanged(0));
  // Not loaded: never a change.
  GamerProfile_Init();
  P()->autoAim = 0;
  EXPECT_FALSE(GamerProfile_HasChanged(0));
}

TEST_F(GamerProfileTest, VariablesByName) {
  EXPECT_EQ(GamerProfile_GetValue(0, "noSuchSetting", -1).type, 0);
  // Names are matched without regard to case.
  EXPECT_EQ(GamerProfile_FindVariableIndex("ICONUNLOCKED"), 39);
  // Bit n lives in byte n / 8 under the mask 1 << (n % 8): 10 gives byte 1 and mask 0x04.
  P()->iconUnlocked[1] = 0x04;  // bit 10
  EXPECT_STREQ(GamerProfile_GetValue(0, "iconUnlocked", 10).text, "1");
  EXPECT_STREQ(GamerProfile_GetValue(0, "iconUnlocked", 11).text, "0");
  // The array has 128 bytes, so its last bit is 1023; reading beyond it gives "0".
  EXPECT_STREQ(GamerProfile_GetValue(0, "iconUnlocked", 1024).text, "0");
  // Index -1 asks for the whole array and returns a pointer to the profile's own bytes, not a
  // copy.
  EXPECT_EQ(GamerProfile_GetValue(0, "iconUnlocked", -1).text, reinterpret_cast<const char*>(P()->iconUnlocked));
  EXPECT_EQ(GamerProfile_GetValue(0, "cardIcon", -1).type, GPVT_SHORT);

  const int icon = GamerProfile_FindVariableIndex("iconUnlocked");
  GamerProfileValue v{GPVT_BITS, 0, 0.0f, "true"};
  // Bit 10 was set above, so a text other than "1" clears a bit and does not just leave it alone.
  GamerProfile_SetValue(0, icon, 10, &v);
  EXPECT_EQ(P()->iconUnlocked[1], 0) << "only exactly \"1\" sets a bit";
  v.text = "1";
  // 1023 is byte 127, mask 0x80: the last bit that can be set.
  GamerProfile_SetValue(0, icon, 1023, &v);
  GamerProfile_SetValue(0, icon, 1024, &v);
  EXPECT_EQ(P()->iconUnlocked[127], 0x80);
  EXPECT_EQ(P()->titleUnlocked[0], 0) << "a bit past the array changes nothing";

  GamerProfileValue tag{GPVT_STRING, 0, 0.0f, "LONGTAG"};
  GamerProfile_SetValue(0, GamerProfile_FindVariableIndex("clanPrefix"), -1, &tag);
  EXPECT_STREQ(P()->clanPrefix, "LONG");
  // 70000 does not fit 16 bits and is stored as 70000 - 65536 = 4464.
  GamerProfileValue card{GPVT_SHORT, 70000, 0.0f, nullptr};
  GamerProfile_SetValue(0, GamerProfile_FindVariableIndex("cardIcon"), -1, &card);
  EXPECT_EQ(GamerProfile_GetValue(0, "cardIcon", -1).intValue, static_cast<int16_t>(70000));

  GamerProfile_SetBit(0, 5, "miscItemUnlocked");
  EXPECT_TRUE(GamerProfile_TestBit(0, 5, "miscItemUnlocked"));
  GamerProfile_ClearBit(0, 5, "miscItemUnlocked");
  EXPECT_FALSE(GamerProfile_TestBit(0, 5, "miscItemUnlocked"));
  // 256 is past this array's end, so the set is ignored and the test of the same bit reads false.
  GamerProfile_SetBit(0, 256, "miscItemUnlocked");
  EXPECT_FALSE(GamerProfile_TestBit(0, 256, "miscItemUnlocked"));
  EXPECT_FALSE(GamerProfile_TestBit(0, 0, "autoAim")) << "not a bit array";
}

TEST_F(GamerProfileTest, ProfileCommands) {
  struct Case {
    const char* line;
    float GamerProfile::*field;
    float expected;
  };
  // The first three lines check yaw and pitch in turn, as profile_setViewSensitivity sets both.
  // Sensitivities are held to at least 0.01 and the volume to 0 through 1. The cases run in order,
  // and the final volume of 0.25 is what the check after the loop expects.
  const Case cases[] = {
      {"profile_setViewSensitivity 0", &GamerProfile::viewSensitivityYaw, 0.01f},
      {"profile_setViewSensitivity -3", &GamerProfile::viewSensitivityPitch, 0.01f},
      {"profile_setViewSensitivity 2.5", &GamerProfile::viewSensitivityYaw, 2.5f},
      {"profile_setViewSensitivityPitch -1", &GamerProfile::viewSensitivityPitch, 0.01f},
      {"profile_setVolume 1.7", &GamerProfile::snd_volume, 1.0f},
      {"profile_setVolume -1", &GamerProfile::snd_volume, 0.0f},
      {"profile_setVolume 0.25", &GamerProfile::snd_volume, 0.25f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Exec(c.line);
    EXPECT_FLOAT_EQ(P()->*c.field, c.expected);
  }
  Exec("profile_setVolume");
  EXPECT_FLOAT_EQ(P()->snd_volume, 0.25f) << "no argument, no change";

  struct Toggle {
    const char* line;
    uint8_t before;
    uint8_t after;
  };
  // An argument of 0 switches off and does not invert, as the second case shows by starting at 0.
  // Without an argument the value is inverted.
  const Toggle toggles[] = {
      {"profile_toggleRumble 0", 1, 0}, {"profile_toggleRumble 0", 0, 0}, {"profile_toggleRumble", 1, 0},
      {"profile_toggleRumble", 0, 1},   {"profile_toggleRumble abc", 1, 0}, {"profile_toggleRumble 7", 0, 1},
  };
  for (const Toggle& t : toggles) {
    SCOPED_TRACE(t.line);
    P()->rumble = t.before;
    Exec(t.line);
    EXPECT_EQ(P()->rumble, t.after);
  }
  Exec("profile_SetStartCRPLobby");
  EXPECT_EQ(P()->mp_StartCRPLobby, 1);
  Exec("profile_ClearStartCRPLobby");
  EXPECT_EQ(P()->mp_StartCRPLobby, 0);
  P()->renderColorBlind = 0;
  Exec("profile_toggleRenderColorBlind 0");
  EXPECT_EQ(P()->renderColorBlind, 1) << "inverts, whatever the argument";
}

TEST_F(GamerProfileTest, ButtonLayoutsFollowTheGamepadSetting) {
  // Copies the queued command text by its length. The layouts are only queued and never run here,
  // so no layout files are needed.
  auto queued = [] { return std::string(CmdBuf_GetText(), CmdBuf_GetLength()); };
  GamerProfile_Load(0);
  // Clears what the load may have queued, so the text below comes from the save alone.
  CmdBuf_Init();
  GamerProfile_SaveSettings(0);
  // The gamepad setting is off by default, so the save queues the unbinding layout and nothing for
  // the sticks or menus.
  EXPECT_EQ(queued(), "exec buttons_unbind\n");

  Exec("profile_enableGamepad");
  Exec("profile_setButtonsConfig BUTTONS_DEFAULT");
  // The name is kept as typed, while the command queued below uses the lower-case layout name.
  EXPECT_STREQ(P()->gpadButtonsConfig, "BUTTONS_DEFAULT");
  Exec("profile_setSticksConfig thumbstick_southpaw");
  CmdBuf_Init();
  GamerProfile_ExecButtonConfig(0);
  EXPECT_EQ(queued(), "exec buttons_default\nexec thumbstick_southpaw\nexec buttons_menu_mp\n");
  // An unknown button layout falls back to buttons_default when it is executed; the stick layout
  // is not affected.
  Exec("profile_setButtonsConfig buttons_nosuch");
  CmdBuf_Init();
  GamerProfile_ExecButtonConfig(0);
  EXPECT_EQ(queued(), "exec buttons_default\nexec thumbstick_southpaw\nexec buttons_menu_mp\n");
  Exec("profile_setButtonsConfig buttons_one-hand_gunslinger_alt");
  CmdBuf_Init();
  GamerProfile_ExecButtonConfig(0);
  EXPECT_EQ(queued(), "exec buttons_one-hand_gunslinger_alt\nexec thumbstick_southpaw\nexec buttons_menu_mp\n");
}

TEST_F(GamerProfileTest, ClanTagsAreCleaned) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A caret becomes a space and control characters are dropped. The second text is split into two
  // literals because "\x01B" would be read as the single character 0x1B.
  const Case cases[] = {{"^1AB", " 1AB"}, {"A\x01" "B\tC", "ABC"}, {"", ""}, {"\x1f^", " "}};
  for (const Case& c : cases) {
    char text[16];
    I_strncpy(text, c.in, sizeof(text));
    GamerProfile_SanitizeClanTag(text);
    EXPECT_STREQ(text, c.out) << c.in;
  }
  // Without the reserved-tag tables no tag can be checked, so none is kept.
  GamerProfile_SetClanPrefix(0, "ABCD");
  EXPECT_STREQ(P()->clanPrefix, "");
}

}  // namespace

namespace {

// The unlock tables as zones would hold them; the stand-in player data finds every item unlocked.
class GamerProfileUnlockTest : public GamerProfileTest {
 protected:
  void SetUp() override {
    // The base fixture comes first, as it starts the engine parts; TearDown runs the other way
    // round and stops the database before them.
    GamerProfileTest::SetUp();
    db_.Start();
    TestRegisterStringTable("mp/defaultStringTable.csv", "default\n");
    // name, three unused columns, the camouflage index
    TestRegisterStringTable("mp/unlocktable.csv", "name,a,b,c,camo\nemblemA,,,,\ncardA,,,,\ncamoA,,,,7\ncamoZero,,,,0\n");
    // Empty columns between name and index, the same in the heading and the rows, so that the
    // index stands in one column throughout.
    const std::string blank12 = ",,,,,,,,,";
    TestRegisterStringTable("mp/emblemsOrBackings.csv", "a,b,c,name" + blank12 + "index\n" + ",,,emblemA" + blank12 +
                                                            "5\n" + ",,,unlisted" + blank12 + "6\n");
    // The heading is row 0, so cardA is row 2; the unlock test expects that number as its bit.
    TestRegisterStringTable("mp/callingcards.csv", "a,name\nx,nothing\nx,cardA\n");
  }
  void TearDown() override {
    db_.Stop();
    GamerProfileTest::TearDown();
  }
  TestAssetDatabase db_;
};

// Reserved clan tags (owner, tag) go only to the players their owner lists (owner, player id).
TEST_F(GamerProfileUnlockTest, ClanTagsAreKeptOnlyWhereAllowed) {
  // DUP has two owners, and the later row, club, decides: player 200 may wear it and player 100
  // may not.
  TestRegisterStringTable(UI_CLAN_TAG_TABLE, "team,DEV\nteam,DUP\nclub,DUP\nclub,SHORT\n");
  // Owners are compared with case, so "Team" does not make player 300 a member of "team". Tags are
  // compared without it, which is why "dev" passes for player 100.
  TestRegisterStringTable(UI_GAMER_TAG_TABLE, "team,100\nclub,200\nTeam,300\n");
  const struct {
    const char* tag;
    const char* player;
    bool allowed;
  } cases[] = {
      {"DEV", "100", true},    {"dev", "100", true},     {"DEV", "200", false},  {"DEV", "300", false},
      {"DEV", "999", false},   {"DUP", "200", true},     {"DUP", "100", false},  {"FREE", "999", true},
      {"", "100", false},      {"FREE", "", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UI_IsClanTagAllowed(c.tag, c.player), c.allowed) << c.tag << " " << c.player;
    char tag[16];
    I_strncpy(tag, c.tag, sizeof(tag));
    // Both functions must give the same verdict; this one also edits the tag in place, so it works
    // on a fresh copy for each case.
    EXPECT_EQ(GamerProfile_CheckClanTag(tag, c.player), c.allowed) << c.tag << " " << c.player;
    EXPECT_STREQ(tag, c.allowed ? c.tag : "") << "a refused tag is cleared";
  }
  // The cut to four characters comes before the cleaning: '^', 0x02, 'X' and 'Y' remain, and the
  // control character then drops out. Cleaning first would have left " XYZ".
  GamerProfile_SetClanPrefix(0, "^\x02XYZW9");
  EXPECT_STREQ(P()->clanPrefix, " XY") << "four characters kept, then cleaned";
}

// A table of one column names no owner: no tag can be checked, so every tag is refused.
TEST_F(GamerProfileUnlockTest, ClanTagsNeedOwnersInBothTables) {
  TestRegisterStringTable(UI_CLAN_TAG_TABLE, "team,DEV\n");
  TestRegisterStringTable(UI_GAMER_TAG_TABLE, "team\n");
  // FREE is not a reserved tag and would be allowed with complete tables.
  EXPECT_FALSE(UI_IsClanTagAllowed("FREE", "100"));
}

TEST_F(GamerProfileUnlockTest, TheUnlockUpdateMarksTheFirstItemOfEveryFamilyAndTheUnlockedOnes) {
  // Bits 4 to 7 are set beforehand and must survive the update: 0xF0 gains bit 0 and becomes 0xF1.
  P()->iconUnlocked[0] = 0xF0;
  // Only the first item's new mark is removed, giving 0xFE. The emblem at index 5 is unlocked but
  // keeps its mark.
  P()->iconNew[0] = 0xFF;
  P()->titleNew[0] = 0x01;
  const DDLContext section{};
  GamerProfile_UpdateUnlockBitsWith(0, &section, &section);
  EXPECT_EQ(P()->iconUnlocked[0], 0xF1 | 1 << 5) << "bit 0 and the emblem's index 5; the unlisted 6 untouched";
  EXPECT_EQ(P()->iconNew[0], 0xFE);
  EXPECT_EQ(P()->titleUnlocked[0], 0x01 | 1 << 2) << "a calling card by its row number";
  EXPECT_EQ(P()->titleNew[0], 0x00);
  // Bit 0 belongs to the first item, and bit 7 comes from the camouflage index in camoA's row.
  EXPECT_EQ(P()->weaponXCamoUnlocked[0], 0x01 | 1 << 7);
  // Without the player data's sections nothing changes.
  memset(P()->iconUnlocked, 0, sizeof(P()->iconUnlocked));
  GamerProfile_SyncWithPlayerData(0, 0);
  EXPECT_EQ(P()->iconUnlocked[0], 0);
}

}  // namespace
