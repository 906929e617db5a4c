// The player-data image and its sections, the two stats sources and their choice, typed access
// by path and the stat commands, over definitions of the two sections' full sizes.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/platform/sys_thread.h"
#include "core/text/com_helpers.h"
#include "core/text/ddl_test_support.h"
#include "support/anim_test_assets.h"
#include "online/platform/live_error.h"
#include "online/platform/live_main.h"
#include "online/platform/live_user.h"
#include "online/platform/qz_steam.h"
#include "online/platform/qz_steam_stats_file.h"
#include "core/files/fs.h"
#include "core/memory/hunk.h"
#include "support/test_dir.h"
#include "core/platform/com_error.h"
#include "playerdata/ddl_files.h"
#include "playerdata/live_storage_init.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_access.h"
#include "playerdata/player_data_sections.h"
#include "script/scr_stringlist.h"
#include "support/script_strings_reset.h"
#include "support/expect_error.h"
#include "player_data_world.h"

namespace {

using q7test::PlayerDataDefs;
using q7test::Record;

// Member and section names are compared by hash, so a path element holds either this value or a
// plain array index.
uint32_t H(const char* name) { return Com_HashString(name, 0); }

// The match data's DDL version word (the first two bytes of its buffer) set, and its checksum word
// brought up to date, in an offline file's bytes.
void TakeWithVersion(std::string* file, uint16_t version) {
  // Offset of the match data in the file: the 4-byte format word, the 3720 bytes of the common
  // section and the match data's own 4-byte checksum, 3728 in total.
  const size_t data = 4 + 3720 + 4;
  (*file)[data] = static_cast<char>(version);
  (*file)[data + 1] = static_cast<char>(version >> 8);
  // Computed after the version bytes are written, because they are the first two of the 21076
  // bytes it covers. In the other order the checksum would fail before the version was looked at.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(file->data() + data), 21076));
  // Stores the word low byte first at file bytes 3724 to 3727, which are image bytes 3720 to 3723
  // once the format word is dropped.
  for (int i = 0; i < 4; i++) (*file)[4 + 3720 + i] = static_cast<char>(crc >> (8 * i));
}

// Starts a fresh world for each test, in which neither stats source is valid yet. A test that
// needs data calls Defaults() first, then binds a section or goes through the per-controller
// calls, which reach source 1 while the game is offline.
class LiveStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { world_.Start(); }
  void TearDown() override { world_.Stop(); }
  // Source 1 valid with fresh buffers: the offline player's data.
  void Defaults() { LiveStorage_ResetStatsToDefaults(0, LIVESTORAGE_SOURCE_PRIVATE); }
  // Binds a section of controller 0 in the source in force. It uses EXPECT because the ASSERT
  // macros cannot be used in a function that returns a value, so a failed binding is reported and
  // the caller still runs on.
  DDLContext Bind(int section) {
    DDLContext context{};
    EXPECT_TRUE(LiveStorage_GetPlayerDataRoot(&context, 0, section));
    return context;
  }
  q7test::PlayerDataWorld world_;
  PlayerDataDefs& defs = world_.defs;
};

TEST_F(LiveStorageTest, SectionLookupsByHashAndOffset) {
  // The names of the ranked and private match data give different sections, although both lie over
  // the same bytes. A hash of 0 gives section 2, which has no definition.
  const struct {
    uint32_t hash;
    int section;
  } hashes[] = {{H("rankedMatchData"), 0}, {H("privateMatchData"), 1}, {H("commonData"), 4},
                {0, 2}, {H("matchData"), 7}};
  for (const auto& row : hashes) EXPECT_EQ(LiveStorage_GetSectionForNameHash(row.hash), row.section) << row.hash;
  // Each pair of offsets sits on both sides of a border. The common section ends at 4 + 3716 =
  // 3720 and the match data at 3720 + 4 + 21076 = 24800, where section 7 begins.
  const struct {
    uint32_t offset;
    int section;
  } offsets[] = {{0, 4}, {3719, 4}, {3720, 0}, {24799, 0}, {24800, 7}, {37887, 7}};
  for (const auto& row : offsets) EXPECT_EQ(LiveStorage_GetSectionForOffset(row.offset), row.section) << row.offset;
  // The masks do not overlap: bits 0 to 2 for the common data, bits 3 to 19 for the match data.
  // That is 3 bits for 3720 bytes and 17 for 21080, or 1240 bytes a bit in both. Ranked and
  // private give the same mask.
  EXPECT_EQ(LiveStorage_GetSectionStatsPacketMask(4), 0x7u);
  EXPECT_EQ(LiveStorage_GetSectionStatsPacketMask(0), 0xFFFF8u);
  EXPECT_EQ(LiveStorage_GetSectionStatsPacketMask(1), 0xFFFF8u);
  // The sizes leave out the 4-byte checksum in front of each section: 3716 and not 3720, 21076 and
  // not 21080.
  EXPECT_EQ(LiveStorage_GetSectionDDLSize(4), 3716u);
  EXPECT_EQ(LiveStorage_GetSectionDDLSize(0), 21076u);
  EXPECT_EQ(LiveStorage_GetSectionDef(2), nullptr);
  // Indexed by section. Sections 0 and 1 share index 1, and sections 4, 6 and 7 share index 0.
  const int flags[] = {1, 1, 2, 3, 0, 4, 0, 0};
  for (int s = 0; s < 8; s++) EXPECT_EQ(LiveStorage_GetSectionFlagIndex(s), flags[s]) << s;
}

TEST_F(LiveStorageTest, TheMatchDataDefinitionsVersionAndChecksum) {
  EXPECT_EQ(PlayerData_GetDefinitionVersion(), 3);
  EXPECT_EQ(PlayerData_GetDefinitionChecksum(), 0x5EED0003u);
  // With the definitions gone the two calls differ: the version answers -1, which a caller can
  // test for, while the checksum raises a drop error.
  DDL_TestReset(false);
  EXPECT_EQ(PlayerData_GetDefinitionVersion(), -1);
  Q7_EXPECT_COM_ERROR(PlayerData_GetDefinitionChecksum(), ERR_DROP, "Missing DDL file 'mp/playerdata.ddl'");
}

TEST_F(LiveStorageTest, ABindingNeedsAValidImageAndMarksItsSectionWritten) {
  DDLContext context{};
  EXPECT_FALSE(LiveStorage_GetPlayerDataRoot(&context, 0, PLAYERDATA_SECTION_PRIVATE)) << "no valid source yet";
  Defaults();
  EXPECT_FALSE(LiveStorage_IsStatsChanged(0, 1)) << "defaults wait for a change before an upload";
  // Both marks are cleared first, so a mark seen further down comes from the binding or the write
  // through it and not from the reset to defaults.
  LiveStorage_SetSectionWritten(0, 1, 1, false);
  LiveStorage_SetSectionWritten(0, 1, 0, false);
  context = Bind(PLAYERDATA_SECTION_PRIVATE);
  EXPECT_TRUE(PlayerData_SetInt(&context, H("experience"), 1234, nullptr, PLAYERDATA_SECTION_PRIVATE));
  EXPECT_TRUE(LiveStorage_IsSectionWritten(0, 1, 1));
  EXPECT_FALSE(LiveStorage_IsSectionWritten(0, 1, 0));
  EXPECT_FALSE(LiveStorage_IsSectionWritten(0, 0, 1)) << "the other source";
  // Both match-data sections live in every image; the ranked member is another place.
  DDLContext ranked = Bind(PLAYERDATA_SECTION_RANKED);
  // The same member name reached through the two sections gives two places in one image: 0 in the
  // ranked member, 1234 in the private one.
  EXPECT_EQ(PlayerData_GetInt(&ranked, H("experience"), PLAYERDATA_SECTION_RANKED), 0);
  EXPECT_EQ(PlayerData_GetInt(&context, H("experience"), PLAYERDATA_SECTION_PRIVATE), 1234);
  // An invalid image that holds data binds nothing.
  LiveStorage_SetSourceValidForTest(0, 1, false);
  EXPECT_FALSE(LiveStorage_GetPlayerDataRoot(&context, 0, PLAYERDATA_SECTION_PRIVATE));
}

TEST_F(LiveStorageTest, ChangedBytesCoverTheMemberAndTheByteAfterIt) {
  Defaults();
  DDLContext context = Bind(PLAYERDATA_SECTION_COMMON);
  DDLState root, state;
  LiveStorage_GetSectionRootState(context.def, &root, PLAYERDATA_SECTION_COMMON);
  // "total" starts at bit 4 after the 8 header bytes: image bytes 12..16 (16 holds no bit of it).
  ASSERT_TRUE(DDL_MoveToNameHash(&root, &state, H("total")));
  // One bit for each byte of the image, hence the division by 8. It has to start at zero, as the
  // string below shows every set bit among the first 24.
  uint8_t bitmap[LIVE_STORAGE_STATS_SIZE / 8] = {};
  EXPECT_TRUE(LiveStorage_MarkChangedBytes(&state, bitmap, PLAYERDATA_SECTION_COMMON));
  std::string marked;
  // Image byte n is bit n % 8 of bitmap byte n / 8, so byte 12 is bit 4 of bitmap[1]. The string
  // lists the bytes in image order, lowest first.
  for (int byte = 0; byte < 24; byte++) marked += (bitmap[byte / 8] >> (byte % 8) & 1) ? '1' : '0';
  // Twelve clear, five set, seven clear. The first set byte is 12 because the 4-byte checksum word
  // and the 8 header bytes come before the member.
  EXPECT_EQ(marked, "000000000000111110000000");
  // A null bitmap is accepted and still gives true, which is why the setters in these tests can
  // pass nullptr when the changed bytes are of no interest.
  EXPECT_TRUE(LiveStorage_MarkChangedBytes(&state, nullptr, PLAYERDATA_SECTION_COMMON));
}

TEST_F(LiveStorageTest, TypedAccessorsCheckTheMemberType) {
  Defaults();
  DDLContext common = Bind(PLAYERDATA_SECTION_COMMON);
  DDLContext ranked = Bind(PLAYERDATA_SECTION_RANKED);
  const int C = PLAYERDATA_SECTION_COMMON, R = PLAYERDATA_SECTION_RANKED;
  // A bool is judged by its width in bits and not by a type number: the 3 in this message is the
  // member's size, while in the messages that follow the number is its type.
  Q7_EXPECT_COM_ERROR(PlayerData_GetBool(&common, H("three"), C), ERR_DROP,
                      "Error getting persistent data: bitSizee was a 3, expected 1; see console\n");
  Q7_EXPECT_COM_ERROR(PlayerData_GetByte(&common, H("total"), C), ERR_DROP, "result type was a 3, expected byte");
  Q7_EXPECT_COM_ERROR(PlayerData_GetInt(&ranked, H("accuracy"), R), ERR_DROP, "result type was a 5, expected int");
  Q7_EXPECT_COM_ERROR(PlayerData_GetString(&ranked, H("experience"), R), ERR_DROP, "result type was a 3, expected string");
  Q7_EXPECT_COM_ERROR(PlayerData_GetFloat(&ranked, H("name"), R), ERR_DROP, "result type was a 7, expected float");
  Q7_EXPECT_COM_ERROR(PlayerData_SetInt(&ranked, H("name"), 1, nullptr, R), ERR_DROP,
                      "Error setting persistent data: result type was a 7, expected int; see console\n");
  Q7_EXPECT_COM_ERROR(PlayerData_SetString(&ranked, H("accuracy"), "x", nullptr, R), ERR_DROP, "expected string");
  // A path that leads to no member has no type to report, so the message carries only its general
  // part.
  Q7_EXPECT_COM_ERROR(PlayerData_GetInt(&ranked, H("missing"), R), ERR_DROP, "Error getting persistent data: see console\n");

  EXPECT_TRUE(PlayerData_SetString(&ranked, H("primaryClass"), "smg", nullptr, R));
  EXPECT_STREQ(PlayerData_GetString(&ranked, H("primaryClass"), R), "smg");
  EXPECT_TRUE(PlayerData_SetString(&ranked, H("name"), "ghost", nullptr, R));
  EXPECT_STREQ(PlayerData_GetString(&ranked, H("name"), R), "ghost");
  EXPECT_TRUE(PlayerData_SetInt(&ranked, H("experience"), 77, nullptr, R));
  // The float getter takes integer members too. It refuses the string member above, so it is wider
  // than the integer getter, which refuses the fractional one.
  EXPECT_EQ(PlayerData_GetFloat(&ranked, H("experience"), R), 77.0f) << "an integer read as a float";
  // The value is held to the most the member can store and does not wrap: 300 reads back as 255,
  // where keeping the low 8 bits would have given 44.
  EXPECT_TRUE(PlayerData_SetSmallNumber(&ranked, H("accuracy"), 300, nullptr, R));
  EXPECT_EQ(PlayerData_GetFloat(&ranked, H("accuracy"), R), 255.0f);
  // A one-bit member is written through the integer setter and read back through the bool getter.
  EXPECT_TRUE(PlayerData_SetInt(&common, H("hasSeenIntro"), 1, nullptr, C));
  EXPECT_TRUE(PlayerData_GetBool(&common, H("hasSeenIntro"), C));
}

TEST_F(LiveStorageTest, NamedMembersAndTheirElements) {
  // Has to come before the SL_GetString calls, since the ids they return belong to the string
  // table as it stands after the reset.
  TestResetScriptStrings();
  Defaults();
  DDLContext priv = Bind(PLAYERDATA_SECTION_PRIVATE);
  const int P = PLAYERDATA_SECTION_PRIVATE;
  // These calls take script string ids and not hashes, so their errors can print the name itself,
  // as "missing" below.
  const uint32_t kills = SL_GetString("kills", 0), missing = SL_GetString("missing", 0);
  uint8_t bitmap[LIVE_STORAGE_STATS_SIZE / 8] = {};
  EXPECT_TRUE(PlayerData_SetIntAt(&priv, kills, 5, 321, bitmap, P));
  EXPECT_EQ(PlayerData_GetIntAt(&priv, kills, 5, P), 321);
  // The neighbour still reads 0, so the index picks a single element and the write does not spill
  // into the one before it.
  EXPECT_EQ(PlayerData_GetIntAt(&priv, kills, 4, P), 0);
  // kills[5]: the image's match data (3724), its header (8), the ranked member (21, its 15 class
  // slots of 24 and a byte of flags), experience (4) and five shorts: bytes 4128 and 4129, and the
  // byte after.
  std::string marked;
  // The window runs two bytes past the marked run on both sides, so a mark that begins too early
  // or ends too late shows as well.
  for (int byte = 4126; byte <= 4132; byte++) marked += (bitmap[byte / 8] >> (byte % 8) & 1) ? '1' : '0';
  EXPECT_EQ(marked, "0011100");
  Q7_EXPECT_COM_ERROR(PlayerData_GetIntAt(&priv, missing, 0, P), ERR_DROP, "Could not lookup \"missing\" in playerdata.ddl");
  // Elements run from 0 to 7, so 8 is the first index past the end. It raises an error and does
  // not read the bytes that follow the array.
  Q7_EXPECT_COM_ERROR(PlayerData_GetIntAt(&priv, kills, 8, P), ERR_DROP,
                      "Could not look up \"8\" entry of \"kills\" array in playerdata.ddl: ");
  // An element can be named by a string id as well. Text that names no element fails with the same
  // message as an index out of range, with the text in place of the number.
  Q7_EXPECT_COM_ERROR(PlayerData_SetIntAtName(&priv, kills, SL_GetString("seven", 0), 1, nullptr, P), ERR_DROP,
                      "Could not look up \"seven\" entry of \"kills\" array");
}

TEST_F(LiveStorageTest, PerControllerFormsWithoutStats) {
  const uint32_t path[] = {H("experience")};
  // With no valid source the getters give the empty value of their type, 0, "" or false, so
  // callers can read before the stats arrive. The setters below raise a drop error, since the
  // value would be lost.
  EXPECT_EQ(LiveStorage_GetInt(0, path, 1, PLAYERDATA_SECTION_RANKED), 0);
  EXPECT_STREQ(LiveStorage_GetString(0, path, 1, PLAYERDATA_SECTION_RANKED), "");
  EXPECT_FALSE(LiveStorage_GetBool(0, path, 1, PLAYERDATA_SECTION_RANKED));
  Q7_EXPECT_COM_ERROR(LiveStorage_SetInt(0, path, 1, 5, PLAYERDATA_SECTION_RANKED), ERR_DROP,
                      "Cannot set data hash");
  Q7_EXPECT_COM_ERROR(LiveStorage_SetByte(0, path, 1, 5, PLAYERDATA_SECTION_RANKED), ERR_DROP,
                      "we don't have stats yet");
  Defaults();
  // The same kind of call succeeds once source 1 holds defaults, because that is the source in
  // force offline.
  EXPECT_TRUE(LiveStorage_SetPlayerDataByHash(0, H("experience"), 42, PLAYERDATA_SECTION_PRIVATE));
  EXPECT_EQ(LiveStorage_GetIntByHash(0, H("experience"), PLAYERDATA_SECTION_PRIVATE), 42);
}

TEST_F(LiveStorageTest, StatCommandsSetAMemberFromText) {
  Defaults();
  // The first word after the command names the section, the last is the value, and those between
  // are the path. The number 007 picks element 7 of kills. A row's path has room for three
  // elements and count says how many are used.
  const struct {
    const char* command;
    const uint32_t path[3];
    int count;
    int section;
    int32_t expected;
  } rows[] = {
      {"setPrivateStat privateMatchData experience 900", {H("experience")}, 1, 1, 900},
      {"setPrivateStat privateMatchData kills 007 31", {H("kills"), 7}, 2, 1, 31},
      {"setCommonStat commonData a1 12", {H("a1")}, 1, 4, 12},
      {"setRankedStat rankedMatchData experience -5", {H("experience")}, 1, 0, -5},
  };
  for (const auto& row : rows) {
    // Cleared before each command, so the changed mark checked below is this row's own and not
    // left by the row before.
    LiveStorage_ClearStatsChanged(0);
    Cmd_ExecuteString(0, 0, row.command);
    EXPECT_EQ(LiveStorage_GetInt(0, row.path, row.count, row.section), row.expected) << row.command;
    // Source 1 is marked in the ranked row too, since the command's name picks the section and not
    // the source.
    EXPECT_TRUE(LiveStorage_IsStatsChanged(0, 1)) << row.command;
  }
  // Both ranked and private commands write the image of the source in force (here 1).
  const uint32_t experience[] = {H("experience")};
  // Still 900 after the ranked command stored -5 under the same member name: one image, two
  // separate members.
  EXPECT_EQ(LiveStorage_GetInt(0, experience, 1, PLAYERDATA_SECTION_PRIVATE), 900);
  // These commands are dropped without an error, and the changed mark stays clear, so a mistyped
  // command does not cause an upload.
  const char* const ignored[] = {
      "setCommonStat 5",                                  // a value alone: no path, no leaf
      "setPrivateStat privateMatchData kills 3",          // ends on the array
      "setPrivateStat privateMatchData nothing 3",        // no such member
      "setPrivateStat privateMatchData a b c d e f g h i j k l m n o p q 1",  // 17 words
  };
  for (const char* command : ignored) {
    LiveStorage_ClearStatsChanged(0);
    Cmd_ExecuteString(0, 0, command);
    EXPECT_FALSE(LiveStorage_IsStatsChanged(0, 1)) << command;
  }
  // The value stays text when the member takes a string; the rows above turned theirs into
  // integers.
  Cmd_ExecuteString(0, 0, "setRankedStat rankedMatchData primaryClass rifle");
  const uint32_t cls[] = {H("primaryClass")};
  EXPECT_STREQ(LiveStorage_GetString(0, cls, 1, PLAYERDATA_SECTION_RANKED), "rifle");
}

// The order of choice, strongest first: a forced source, the one frozen at the start of play, then
// the live answer, which is 0 online or while a warning for source 0 is pending and 1 otherwise.
TEST_F(LiveStorageTest, TheSourceInForce) {
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 1) << "offline, no warning";
  Live_SetOnlineGame(true);
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 0);
  Live_SetOnlineGame(false);
  Live_SetSystemLink(true);
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 1);
  Live_SetSystemLink(false);
  // A warning for source 0 keeps it in force offline.
  LiveStorage_CheckStatsIntegrity(0, 0, 1, 0);
  EXPECT_TRUE(LiveStorage_IsResetWarningPending());
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 0);
  // Drops the pending warning, which would otherwise go on holding source 0 in force and hide the
  // effect of the freeze.
  LiveStorage_ResetForTest();
  // Frozen at the start of play; a forced source wins while frozen.
  Live_SetOnlineGame(true);
  LiveStorage_BeginPlay(0);
  Live_SetOnlineGame(false);
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 0) << "frozen";
  LiveStorage_SetForcedStatsSource(0, 1);
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 1);
  // Lifting the force brings back the frozen 0 and not the live answer, which would be 1 as the
  // game is offline by now.
  LiveStorage_ClearForcedStatsSource(0);
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 0);
  // Play ends and the choice follows the live state again: offline, so source 1.
  LiveStorage_EndPlay(0);
  EXPECT_EQ(LiveStorage_GetStatsSource(0), 1);
}

// Confirmed, the warning ends in the drop whose popup tells the player; refused, the warned
// source is left unusable and the quit waits in the command buffer for the next frame.
TEST_F(LiveStorageTest, AnsweringTheResetWarning) {
  // The arguments are the controller, the source, the kind of bad data and the number shown for a
  // record the service reset.
  LiveStorage_CheckStatsIntegrity(0, 0, 1, 0);
  ASSERT_TRUE(LiveStorage_IsResetWarningPending());
  // Confirming leaves through the error, so the pending mark has to be cleared before it is
  // raised. Otherwise the warning would still be pending afterwards.
  Q7_EXPECT_COM_ERROR(LiveStorage_ResetStatsConfirm(), ERR_DROP, "MENU_RESETCUSTOMCLASSES");
  EXPECT_FALSE(LiveStorage_IsResetWarningPending());

  LiveStorage_CheckStatsIntegrity(0, 1, 0, 0);
  ASSERT_TRUE(LiveStorage_IsResetWarningPending());
  // The source is valid while the warning waits, because defaults have replaced the bad data. The
  // loss of validity seen below is therefore the work of the cancel.
  ASSERT_TRUE(LiveStorage_IsSourceValid(0, 1));
  // Empties the buffer so that the text compared below is the cancel's alone.
  CmdBuf_Init();
  LiveStorage_ResetStatsCancel();
  EXPECT_FALSE(LiveStorage_IsResetWarningPending());
  EXPECT_FALSE(LiveStorage_IsSourceValid(0, 1));
  EXPECT_EQ(std::string(CmdBuf_GetText(), CmdBuf_GetLength()), "quit\n");
  // Throws the waiting quit away, so that no later test runs it.
  CmdBuf_Init();
}

TEST_F(LiveStorageTest, ChecksumsAndTheChecksFollowingARead) {
  Defaults();
  Cmd_ExecuteString(0, 0, "setPrivateStat privateMatchData experience 900");
  // The command changes the bytes but the test needs a checksum that matches them, so it is
  // brought up to date before it is compared.
  LiveStorage_UpdateChecksums(0, 1);
  uint8_t* image = LiveStorage_GetSourceImage(0, 1);
  const uint32_t crc = static_cast<uint32_t>(crc32(0, image + 3724, 21076));
  // The word is stored low byte first. The cast on the top byte keeps its shift unsigned, as a
  // value of 0x80 or more moved up 24 bits would not fit an int.
  EXPECT_EQ(image[3720] | image[3721] << 8 | image[3722] << 16 | static_cast<uint32_t>(image[3723]) << 24, crc);
  LiveStorage_VerifyStats(0, 1);
  EXPECT_FALSE(LiveStorage_IsResetWarningPending()) << "good data";
  const uint32_t experience[] = {H("experience")};
  EXPECT_EQ(LiveStorage_GetInt(0, experience, 1, PLAYERDATA_SECTION_PRIVATE), 900);
  // A changed byte under an old checksum: the offline warning, and defaults.
  image[5000] ^= 0x40;
  // Byte 5000 lies in the match data, which runs from 3724 to 24799, and its checksum was not
  // renewed. The check finds the mismatch, and the 900 gives way to the default 0.
  LiveStorage_VerifyStats(0, 1);
  EXPECT_TRUE(LiveStorage_IsResetWarningPending());
  EXPECT_EQ(LiveStorage_GetInt(0, experience, 1, PLAYERDATA_SECTION_PRIVATE), 0);
}

// What each check of a read image leaves: the section that fails, the warning shown, whether
// good data came through (its value kept) or the source was reset to defaults.
TEST_F(LiveStorageTest, EachSectionCheckLeavesItsWarningOrTheData) {
  // The place where a row is damaged. The two byte faults leave a stale checksum; the version
  // fault renews it, so that only the version can be at fault.
  enum Fault { kNone, kCommonByte, kMatchByte, kMatchVersion };
  const struct {
    const char* what;
    int source;
    Fault fault;
    bool commonPasses, matchPasses;
    const char* warning;  // null: no warning
  } rows[] = {
      {"good data", 1, kNone, true, true, nullptr},
      {"good ranked data", 0, kNone, true, true, nullptr},
      {"common data changed, offline", 1, kCommonByte, false, true, "MENU_CORRUPT_STATS_WARNING_OFFLINE"},
      {"common data changed, online", 0, kCommonByte, false, true, "MENU_CORRUPT_STATS_WARNING_ONLINE"},
      {"match data changed, offline", 1, kMatchByte, true, false, "MENU_CORRUPT_STATS_WARNING_OFFLINE"},
      {"match data of an unknown version", 1, kMatchVersion, true, false, "MENU_STATS_WRONG_VERSION_WARNING"},
  };
  const uint32_t experience[] = {H("experience")};
  for (const auto& row : rows) {
    LiveStorage_ResetForTest();
    const int section = row.source == 0 ? PLAYERDATA_SECTION_RANKED : PLAYERDATA_SECTION_PRIVATE;
    // The binding and the getters below take no source and use the one in force. Forcing it lets
    // the rows for source 0 run while the game is offline.
    LiveStorage_SetForcedStatsSource(0, row.source);
    LiveStorage_ResetStatsToDefaults(0, row.source);
    LiveStorage_SetForcedStatsSource(0, row.source);
    DDLContext context{};
    ASSERT_TRUE(LiveStorage_GetPlayerDataRoot(&context, 0, section)) << row.what;
    PlayerData_SetInt(&context, experience, 1, 900, nullptr, section);
    // Done after the value is stored and before the fault is put in: the good rows need a matching
    // checksum and the byte faults need one that has gone stale.
    LiveStorage_UpdateChecksums(0, row.source);
    uint8_t* image = LiveStorage_GetSourceImage(0, row.source);
    // A file is the format word 2 followed by the image. The length 4 is given because the zero
    // bytes in the literal would otherwise end the string after its first byte.
    std::string file = std::string("\x02\x00\x00\x00", 4) + std::string(reinterpret_cast<char*>(image), LIVE_STORAGE_STATS_SIZE);
    if (row.fault == kCommonByte) image[100] ^= 0x40;
    if (row.fault == kMatchByte) image[5000] ^= 0x40;
    if (row.fault == kMatchVersion) {
      TakeWithVersion(&file, 9);
      // Copies the image back from behind the 4-byte format word, now with version 9 and a
      // checksum that holds.
      memcpy(image, file.data() + 4, LIVE_STORAGE_STATS_SIZE);
    }
    // Takes a popup left pending by the row before.
    Com_TakeErrorPopupPending();
    EXPECT_EQ(LiveStorage_VerifySection(0, PLAYERDATA_SECTION_COMMON, row.source), row.commonPasses) << row.what;
    // A failed common section has already reset the whole source, as the value 0 expected below
    // shows. Checking the match data then would look at defaults and not at the row's data.
    if (row.commonPasses) {
      EXPECT_EQ(LiveStorage_VerifySection(0, section, row.source), row.matchPasses) << row.what;
    }
    EXPECT_EQ(LiveStorage_IsResetWarningPending(), row.warning != nullptr) << row.what;
    if (row.warning) {
      EXPECT_STREQ(Com_GetErrorPopupMessage(), row.warning) << row.what;
    }
    // The source is valid in the failing rows too, since fresh defaults stand in for the rejected
    // data.
    EXPECT_TRUE(LiveStorage_IsSourceValid(0, row.source)) << row.what;
    EXPECT_EQ(LiveStorage_GetInt(0, experience, 1, section), row.warning ? 0 : 900) << row.what << ": defaults or kept";
    LiveStorage_ClearForcedStatsSource(0);
  }
}

// Every kind of bad data opens the reset warning's menu for the controller alone, and the defaults
// that replace the data tell the loadouts and the menus. Until the warning is answered and its
// menu closed, an upload keeps the defaults home.
TEST_F(LiveStorageTest, TheResetWarningOpensItsMenuAndHoldsTheUploadBack) {
  // One row for each kind, 0 to 4, spread over both sources. The requests compared below are the
  // same and in the same order for each of them.
  const struct {
    int source, kind;
  } rows[] = {{1, 0}, {0, 1}, {1, 2}, {1, 3}, {0, 4}};
  for (const auto& row : rows) {
    LiveStorage_ResetForTest();
    // Has to exist before the check, because it records the requests made during it. A new one for
    // each row starts with an empty list.
    q7test::StorageMenuSpy spy;
    LiveStorage_CheckStatsIntegrity(0, row.source, row.kind, 12345);
    const std::vector<std::string> asked = {"open 0 menu_resetstats_warning", "script 0 reset_empty_loadouts",
                                            "changed"};
    EXPECT_EQ(spy.asked, asked) << row.source << " " << row.kind;
    EXPECT_TRUE(LiveStorage_IsResetWarningPending()) << row.kind;
  }
  q7test::StorageMenuSpy spy;
  LiveStorage_ResetForTest();
  LiveStorage_ReadPlatformStats(0);  // no file: defaults, and the offline file may be written
  LiveStorage_CheckStatsIntegrity(0, 1, 0, 0);
  // Makes the spy report the warning's menu as open, which holds the upload back on its own even
  // after the warning is answered.
  spy.openMenu = "menu_resetstats_warning";
  LiveStorage_MarkStatsChanged(0);
  LiveStorage_UploadStats(0);
  // The changed mark shows what the upload did: it stays set while the data is held back and is
  // cleared once the data is written.
  EXPECT_TRUE(LiveStorage_IsStatsChanged(0, 1)) << "pending";
  Q7_EXPECT_COM_ERROR(LiveStorage_ResetStatsConfirm(), ERR_DROP, "MENU_RESETCUSTOMCLASSES");
  LiveStorage_UploadStats(0);
  EXPECT_TRUE(LiveStorage_IsStatsChanged(0, 1)) << "answered, its menu still open";
  spy.openMenu.clear();
  LiveStorage_UploadStats(0);
  EXPECT_FALSE(LiveStorage_IsStatsChanged(0, 1)) << "written";
}

// A record the service reset shows its number in the translated text, under the error title.
TEST_F(LiveStorageTest, TheServiceResetShowsItsNumber) {
  Loc_ResetForTest();
  Loc_RegisterDvars();
  // Translates one key and gives null for the others. The &&1 in the text marks where the number
  // goes, so 12345 turns it into "Stats reset (12345) by the service".
  Loc_SetTranslationSourceForTest([](const char* key) -> const char* {
    return strcmp(key, "MENU_ONLINE_STATS_RESET") == 0 ? "Stats reset (&&1) by the service" : nullptr;
  });
  Com_TakeErrorPopupPending();
  LiveStorage_CheckStatsIntegrity(0, 0, 4, 12345);
  EXPECT_STREQ(Com_GetErrorPopupMessage(), "Stats reset (12345) by the service");
  EXPECT_STREQ(Com_GetErrorPopupTitleKey(), "MENU_ERROR");
  EXPECT_TRUE(LiveStorage_IsResetWarningPending());
  // The translation source is taken away again so that later tests do not see its text.
  Loc_SetTranslationSourceForTest(nullptr);
  Loc_ResetForTest();
}

TEST_F(LiveStorageTest, FreshDataNamesTheClassSlotsAndStoresTheUserIdHalves) {
  // Set before the defaults are made, because that is when the id is written into the common data.
  // Its sixteen hex digits all differ, so swapped or shifted halves would show.
  Live_SetUserForTest(0, "slots", 0x0123456789ABCDEFull);
  Defaults();
  const struct {
    int section;
    const char* member;
    int index;
    const char* name;
  } slots[] = {
      {PLAYERDATA_SECTION_PRIVATE, "privateMatchCustomClasses", 0, "CLASS_SLOT1"},
      {PLAYERDATA_SECTION_PRIVATE, "privateMatchCustomClasses", 9, "CLASS_SLOT10"},
      {PLAYERDATA_SECTION_RANKED, "customClasses", 0, "CLASS_SLOT1"},
      {PLAYERDATA_SECTION_RANKED, "customClasses", 14, "CLASS_SLOT15"},
  };
  for (const auto& slot : slots) {
    // Array, element and member in one path: the index goes in as a plain number between two
    // hashes. The slot names count from 1, so element 0 is CLASS_SLOT1 and element 14 is
    // CLASS_SLOT15.
    const uint32_t path[] = {H(slot.member), static_cast<uint32_t>(slot.index), H("name")};
    EXPECT_STREQ(LiveStorage_GetString(0, path, 3, slot.section), slot.name) << slot.member << " " << slot.index;
  }
  // This platform's element 2 of the arrays, the others left alone.
  const struct {
    const char* member;
    uint32_t element;
    uint32_t value;
  } ids[] = {{"playerXuidHigh", 2, 0x01234567u}, {"playerXuidLow", 2, 0x89ABCDEFu}, {"playerXuidLow", 1, 0u}};
  for (const auto& id : ids) {
    const uint32_t path[] = {H(id.member), id.element};
    // The getter returns a signed value, and the low half 0x89ABCDEF has its top bit set and comes
    // back negative. The cast compares the same 32 bits as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(LiveStorage_GetInt(0, path, 2, PLAYERDATA_SECTION_COMMON)), id.value) << id.member;
  }
  Live_SetUserForTest(0, "", 0);
}

TEST_F(LiveStorageTest, TheStatsAreReadyForPlayOnlyWhenValidAndUnwarned) {
  EXPECT_FALSE(LiveStorage_IsStatsReadyForPlay(0)) << "no stats yet";
  Defaults();
  EXPECT_TRUE(LiveStorage_IsStatsReadyForPlay(0));
  uint8_t* image = LiveStorage_GetSourceImage(0, 1);
  image[5000] ^= 1;
  LiveStorage_VerifyStats(0, 1);
  // The source itself is valid again by now, with defaults in place of the damaged data. It is the
  // unanswered warning that keeps play from starting.
  EXPECT_FALSE(LiveStorage_IsStatsReadyForPlay(0)) << "the reset warning is pending";
}

// A record as the service stores it: the CRC-32 word, then the bytes deflated.

TEST_F(LiveStorageTest, StoredRecordsAreBoundedToTheirSection) {
  const std::string common(3716, 'c');
  const std::string spill(3717, 's');
  // Cut to one byte above the limit of 32768. The deflated run of equal bytes is far shorter than
  // that, so the rest of the record is padding.
  std::string oversized = Record(0, std::string(40000, 'x'));
  oversized.resize(32769, 'x');
  const struct {
    const char* what;
    std::string record;
    int section;
    int result;
  } rows[] = {
      {"good commondata", Record(0xA1B2C3D4, common), PLAYERDATA_SECTION_COMMON, LIVESTORAGE_RECORD_GOOD},
      {"good mpdata", Record(7, std::string(21076, 'm')), PLAYERDATA_SECTION_RANKED, LIVESTORAGE_RECORD_GOOD},
      {"one byte too many", Record(0, spill), PLAYERDATA_SECTION_COMMON, LIVESTORAGE_RECORD_CORRUPT},
      {"reset number", std::string("\x39\x30\x00\x00", 4), PLAYERDATA_SECTION_COMMON, LIVESTORAGE_RECORD_RESET},
      {"not a stream", std::string(40, '\x55'), PLAYERDATA_SECTION_COMMON, LIVESTORAGE_RECORD_CORRUPT},
      {"shorter than a word", std::string(3, '\0'), PLAYERDATA_SECTION_COMMON, LIVESTORAGE_RECORD_CORRUPT},
      {"above 32768 bytes", oversized, PLAYERDATA_SECTION_COMMON, LIVESTORAGE_RECORD_CORRUPT},
      {"no section", Record(0, "abc"), 2, LIVESTORAGE_RECORD_CORRUPT},
  };
  // The good rows carry checksum words that do not match their bytes, 0xA1B2C3D4 and 7, and are
  // still accepted. Reading a record only stores the word; comparing it with the data is left to
  // the later checks.
  for (const auto& row : rows) {
    std::string image(LIVE_STORAGE_STATS_SIZE, '\0');
    uint32_t number = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(image.data());
    EXPECT_EQ(LiveStorage_ReadStatsRecord(row.section, reinterpret_cast<const uint8_t*>(row.record.data()),
                                          static_cast<uint32_t>(row.record.size()), bytes, &number),
              row.result)
        << row.what;
    if (row.result == LIVESTORAGE_RECORD_RESET) {
      // A record of just four bytes is a number and not data: 39 30 00 00, low byte first, is
      // 0x3039 or 12345.
      EXPECT_EQ(number, 12345u);
    }
    if (row.result != LIVESTORAGE_RECORD_GOOD) {
      // The whole image is compared, so a record that turns out too long halfway through inflating
      // must not leave its first part behind.
      EXPECT_EQ(image, std::string(LIVE_STORAGE_STATS_SIZE, '\0')) << row.what << ": nothing stored";
    }
  }
  std::string image(LIVE_STORAGE_STATS_SIZE, '\0');
  const std::string record = Record(0xA1B2C3D4, common);
  // The place for the reset number may be null when the caller does not want it.
  LiveStorage_ReadStatsRecord(PLAYERDATA_SECTION_COMMON, reinterpret_cast<const uint8_t*>(record.data()),
                              static_cast<uint32_t>(record.size()), reinterpret_cast<uint8_t*>(image.data()), nullptr);
  // The record's word lands in the section's checksum place, low byte first.
  EXPECT_EQ(image.substr(0, 4), "\xD4\xC3\xB2\xA1");
  EXPECT_EQ(image.substr(4, 3716), common);
  EXPECT_EQ(image[3720], '\0') << "the match data after it is untouched";
}

TEST_F(LiveStorageTest, PackedRecordsReadBackIntoAnotherImage) {
  Defaults();
  Cmd_ExecuteString(0, 0, "setPrivateStat privateMatchData experience 900");
  Cmd_ExecuteString(0, 0, "setCommonStat commonData total 77");
  const uint8_t* image = LiveStorage_GetSourceImage(0, 1);
  std::string copy(LIVE_STORAGE_STATS_SIZE, '\0');
  auto* target = reinterpret_cast<uint8_t*>(copy.data());
  // Two records carry both match-data sections: ranked and private cover the same 21076 bytes, so
  // the private experience set above travels in the ranked record.
  for (const int section : {PLAYERDATA_SECTION_COMMON, PLAYERDATA_SECTION_RANKED}) {
    uint8_t record[LIVESTORAGE_RECORD_MAX];
    const uint32_t size = LiveStorage_PackStatsRecord(image, section, record, sizeof(record));
    // A record of exactly 4 bytes would be read back as a reset number, so packed data has to be
    // longer than its checksum word.
    ASSERT_GT(size, 4u) << section;
    EXPECT_EQ(LiveStorage_ReadStatsRecord(section, record, size, target, nullptr), LIVESTORAGE_RECORD_GOOD);
    // A buffer too small for the record gives 0, which a caller can tell from any size that was
    // really packed.
    EXPECT_EQ(LiveStorage_PackStatsRecord(image, section, record, 8), 0u) << "no room";
  }
  // No LiveStorage_UpdateChecksums call follows the two commands, and the copy still checks as
  // good.
  EXPECT_EQ(LiveStorage_CheckStatsImage(target), LIVESTORAGE_IMAGE_GOOD) << "the checksum words came with the records";
  EXPECT_EQ(copy.substr(4, 3716), std::string(reinterpret_cast<const char*>(image) + 4, 3716));
  EXPECT_EQ(copy.substr(3724, 21076), std::string(reinterpret_cast<const char*>(image) + 3724, 21076));
}

TEST_F(LiveStorageTest, AnOfflineFileOfAnotherFormatOrBadDataIsNotTaken) {
  Defaults();
  // Needed before the image is copied into the file, as the copy is expected to check as good.
  LiveStorage_UpdateChecksums(0, 1);
  std::string file = std::string("\x02\x00\x00\x00", 4) +
                     std::string(reinterpret_cast<const char*>(LiveStorage_GetSourceImage(0, 1)), LIVE_STORAGE_STATS_SIZE);
  std::string image(LIVE_STORAGE_STATS_SIZE, '\0');
  auto* bytes = reinterpret_cast<uint8_t*>(image.data());
  ASSERT_EQ(LiveStorage_TakeOfflineFile(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int>(file.size()), bytes), 1);
  EXPECT_EQ(LiveStorage_CheckStatsImage(bytes), LIVESTORAGE_IMAGE_GOOD);
  // Changes a byte of the match data through the string; bytes points into the same storage.
  image[3724 + 100] ^= 1;
  EXPECT_EQ(LiveStorage_CheckStatsImage(bytes), LIVESTORAGE_IMAGE_CORRUPT) << "match data changed under its checksum";
  // A version of the match data no definition describes, under a checksum that holds.
  TakeWithVersion(&file, 9);
  // Taking the file looks at its format word and not at the version of the match data, so it
  // succeeds; the check of the image finds the version. It also overwrites the byte changed above.
  ASSERT_EQ(LiveStorage_TakeOfflineFile(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int>(file.size()), bytes), 1);
  EXPECT_EQ(LiveStorage_CheckStatsImage(bytes), LIVESTORAGE_IMAGE_WRONG_VERSION);
  // Format 3 in place of 2 makes the file refused outright, as is one of three bytes, which cannot
  // even hold the format word.
  file[0] = 3;
  EXPECT_EQ(LiveStorage_TakeOfflineFile(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int>(file.size()), bytes), 0);
  EXPECT_EQ(LiveStorage_TakeOfflineFile(reinterpret_cast<const uint8_t*>(file.data()), 3, bytes), 0);
}

// The offline files as the engine keeps them, in both places with their backups: which copy the
// read takes, and what a missing, unreadable or foreign file leaves.
TEST_F(LiveStorageTest, TheOfflineReadTakesTheRemoteCopyFirstThenTheLocalThenABackup) {
  const std::filesystem::path old = std::filesystem::current_path();
  const std::filesystem::path dir = TestScratchDir("q7_offline_read_");
  // Clears what an interrupted earlier run may have left, since an old copy would change which
  // file the read finds.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "main");
  // The paths used from here on are relative to the scratch directory, so it must be current
  // before the file system starts and finds main there.
  std::filesystem::current_path(dir);
  std::ofstream(dir / "main/fileSysCheck.cfg") << "//\n";
  Hunk_Init();
  FS_Start();
  char base[64];
  LiveStorage_GetStatsFileName(base, sizeof(base), Dvar_GetStringByHash(FS_DVAR_GAME));
  const std::string bak = std::string(base) + ".bak";
  const uint32_t experience[] = {H("experience")};
  // Each copy: 0 absent, -1 bytes that do not open, -2 a good file of format 3, else the value.
  auto put = [&](int place, const std::string& name, int value) {
    if (value == 0) return;
    Defaults();
    // Copies that are not good still hold 5, so a row that wrongly took the copy of format 3 would
    // read 5 and not the expected 0.
    LiveStorage_SetInt(0, experience, 1, value > 0 ? value : 5, PLAYERDATA_SECTION_PRIVATE);
    LiveStorage_UpdateChecksums(0, 1);
    std::string file = std::string(value == -2 ? "\x03" : "\x02", 1) + std::string(3, '\0') +
                       std::string(reinterpret_cast<const char*>(LiveStorage_GetSourceImage(0, 1)), LIVE_STORAGE_STATS_SIZE);
    // Overwrites the contents but keeps their length.
    if (value == -1) file.assign(file.size(), 'u');
    if (value == -1) {
      char path[128];
      QZSteam_GetLocalStatsFileName(name.c_str(), QZSteam_GetUserId(), path, sizeof(path));
      // Place 0 is the local directory, where the file name also depends on the user id; place 1
      // is the remote one, which keeps the plain name.
      const std::string at = place == 0 ? std::string("players2/") + path : "players2/remote/" + name;
      // Written straight to disk and not through QZSteam_WriteStatsFile, so the reader finds a
      // file it cannot open.
      std::ofstream(dir / at, std::ios::binary) << std::string(file.size() + 16, 'u');
      return;
    }
    // ASSERT returns from this lambda only: after a failed write the test is marked as failed but
    // the row goes on.
    ASSERT_TRUE(QZSteam_WriteStatsFile(static_cast<uint32_t>(place), name.c_str(), file.data(),
                                       static_cast<uint32_t>(file.size())));
  };
  // An unreadable remote main copy is retried for 1.5 s: one row has it.
  const struct {
    const char* what;
    int localMain, localBak, remoteMain, remoteBak;
    int value;
    const char* warning;
  } rows[] = {
      {"both places good", 111, 0, 222, 0, 222, nullptr},
      {"local alone", 111, 0, 0, 0, 111, nullptr},
      {"remote alone", 0, 0, 222, 0, 222, nullptr},
      {"remote backup alone and unreadable, local good", 111, 0, 0, -1, 111, nullptr},
      {"local main unreadable, its backup good", -1, 333, 0, 0, 333, nullptr},
      {"remote main unreadable, its backup good", 111, 0, -1, 444, 444, nullptr},
      {"nothing anywhere", 0, 0, 0, 0, 0, nullptr},
      {"nothing that opens", -1, -1, 0, -1, 0, nullptr},
      {"another format", 0, 0, -2, 0, 0, "MENU_STATS_WRONG_VERSION_WARNING"},
  };
  // Each row follows the order remote main, remote backup, local main, local backup. With 111
  // local, a broken remote main and 444 in its backup, the read gives 444: the remote backup comes
  // before a good local copy.
  for (const auto& row : rows) {
    std::filesystem::remove_all(dir / "players2");
    std::filesystem::create_directories(dir / "players2/remote");
    put(0, base, row.localMain);
    put(0, bak, row.localBak);
    put(1, base, row.remoteMain);
    put(1, bak, row.remoteBak);
    // put() builds its files in source 1 itself, so without this reset the last value written
    // there could pass for one that was read.
    LiveStorage_ResetForTest();
    Com_TakeErrorPopupPending();
    LiveStorage_ReadPlatformStats(0);
    // The source ends up valid in each row: where no copy can be used, defaults take its place and
    // the value is 0.
    EXPECT_TRUE(LiveStorage_IsSourceValid(0, 1)) << row.what;
    EXPECT_EQ(LiveStorage_GetInt(0, experience, 1, PLAYERDATA_SECTION_PRIVATE), row.value) << row.what;
    EXPECT_EQ(LiveStorage_IsResetWarningPending(), row.warning != nullptr) << row.what;
    if (row.warning) {
      EXPECT_STREQ(Com_GetErrorPopupMessage(), row.warning) << row.what;
    }
  }
  FS_Shutdown();
  // The directory is left before it is removed, as some platforms refuse to delete the current
  // one, and later tests expect the old path.
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

TEST_F(LiveStorageTest, SplitPathAndTheFileName) {
  // Dots, spaces and brackets separate the elements, and a run of them counts as one: "a.[3].b c"
  // gives a, 3, b and c with no empty pieces. The text is an array and not a literal because the
  // function takes it as writable.
  char text[] = "a.[3].b c";
  const char* elements[4];
  int count = 0;
  EXPECT_TRUE(PlayerData_SplitPath(text, elements, 4, &count));
  ASSERT_EQ(count, 4);
  EXPECT_STREQ(elements[0], "a");
  EXPECT_STREQ(elements[1], "3");
  EXPECT_STREQ(elements[2], "b");
  EXPECT_STREQ(elements[3], "c");
  char none[] = " . ";
  // Text made of separators alone has no elements, which is reported as false and not as an error.
  EXPECT_FALSE(PlayerData_SplitPath(none, elements, 4, &count));
  char many[] = "a.b.c";
  // The limit is 2 here although the array has room for 4. A third element is a fatal error and is
  // not cut off.
  Q7_EXPECT_COM_ERROR(PlayerData_SplitPath(many, elements, 2, &count), ERR_FATAL, "Illegal specifier");

  // The CRC-32 of the empty seed with its zero byte is that of one zero byte: 0xD202EF8D.
  char name[LIVESTORAGE_FILE_NAME_SIZE];
  LiveStorage_GetStatsFileName(name, sizeof(name), "");
  // An empty game name adds no suffix; "main" below adds "_main" and leaves the hash part the
  // same.
  EXPECT_STREQ(name, "q7_md202ef8d");
  LiveStorage_GetStatsFileName(name, sizeof(name), "main");
  EXPECT_STREQ(name, "q7_md202ef8d_main");
}

}  // namespace
