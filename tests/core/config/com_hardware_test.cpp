// Recommended settings from the hardware table: the card pattern, the choice of the best line in
// each section (the processor ties above all), the checksum, the errors of a faulty table (none
// of which may leave a setting half applied), and the table read from the game folder with the
// prompt that a changed table asks.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/com_hardware.h"
#include "core/config/dvar.h"
#include "core/memory/hunk.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "support/expect_error.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kCard = "Unknown video card";
// Contains both "NVIDIA" and "GTX 970", so it passes lines flagged 1 and several card patterns at
// once, while kCard passes lines flagged 0 and, in the tables here, no card pattern but '*'.
constexpr const char* kNvidiaCard = "NVIDIA GeForce GTX 970 (0x10de, 0x13c2, 0x0, 0xa1, 0xf0000000)";

// What "exec configure_mp.cfg" saw of the first table variable when it ran.
std::vector<std::string> s_execs;

// Stands in for the real "exec" and reads v at the moment of the call, which lets a test prove
// that the command ran before the table was applied. A v that does not exist reads as empty text.
void RecordExec() {
  std::string seen = Dvar_GetStringByHash(Dvar_HashName("v"));
  s_execs.push_back(std::string(Cmd_GetArg(1)) + " with v=" + seen);
}

// Video memory is given in MiB and stored in bytes: 1024 << 20 is 1073741824. The 64-bit parameter
// matters, since 4096 << 20 no longer fits in 32 bits.
ComHardwareInfo Machine(double ghz, int mb, int cores, const char* card = kCard,
                        uint64_t vidmemMB = 1024) {
  return ComHardwareInfo{ghz, mb, cores, card, vidmemMB << 20};
}

// Sections after the processor one that every machine fits.
constexpr const char* kOpenTail = "vidmem,w\n0,w0\ngpu,g\n*,g0\n";

// Gives each test empty variables, commands and parse state, because all of these are global to
// the process. Run passes a made-up machine and a table text straight to Com_ConfigureFromTable.
class ComHardwareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool once = false;
    if (!once) {
      Sys_InitMainThread();
      Hunk_Init();
      once = true;
    }
    // The engine's threads raise errors to a jump point; here the test catches them.
    Com_EnterErrorJumpPoint();
    Com_InitParse();
    Com_ResetParseSessions();
    Reset();
  }
  void TearDown() override {
    Com_ResetParseSessions();
    Com_LeaveErrorJumpPoint();
  }

  // A registry without variables, a recording "exec" and an empty command buffer.
  static void Reset() {
    // Also called between the cases of a table-driven test, so a value left by one case cannot
    // satisfy the next. The commands are cleared before "exec" is added, or the recorder would be
    // lost with them; execCmd is static because its address must outlive this call.
    Dvar_Shutdown();
    Cmd_ClearCommandLists();
    Dvar_Init();
    static CmdFunction execCmd;
    Cmd_AddCommand("exec", RecordExec, &execCmd);
    CmdBuf_Init();
    s_execs.clear();
  }

  std::string Value(const char* name) { return Dvar_GetStringByHash(Dvar_HashName(name)); }

  uint32_t Run(const ComHardwareInfo& machine, const std::string& table, int runOptions = 0) {
    return Com_ConfigureFromTable(0, runOptions, &machine, table.c_str(),
                                  static_cast<int>(table.size()));
  }
};

struct PatternCase {
  const char* pattern;
  const char* text;
  bool matches;
};

}  // namespace

// A pattern is found anywhere in the card name, without regard to case, and its parts may lie
// apart as long as a blank in it does not have to cover a digit. In "GTX 1970" the blank would
// have to take the 1, so "GTX 970" fails, while "GTX970" gives it nothing to take and matches.
TEST(ComGpuPattern, MatchesCardNames) {
  const PatternCase cases[] = {
      {"GTX 970", "NVIDIA GeForce GTX 970", true},
      {"GTX 970", "GeForce GTX970", true},
      {"GTX 970", "gtx-970", true},
      {"GTX 970", "GTX 1970", false},
      {"GTX 970", "NVIDIA GeForce GTX 9700", true},  // the closing '*' takes the rest
      {"GTX  \t\n970", "GeForce GTX 970", true},      // a run of white space is one blank
      {"A B", "A1B", false},                           // a blank never swallows a digit
      {"A B", "A--B", true},
      {"nvidia", "NVIDIA GeForce", true},
      {"NVIDIA", "AMD Radeon HD 7970", false},
      {"R?9", "RX9", true},
      {"R?9", "R9", false},  // '?' takes exactly one character
      {"HD 7*", "Radeon HD 7970", true},
      {"*", "", true},
      {"", "", true},
      {"X", "", false},
      {"Radeon", "Rade", false},
  };
  for (const PatternCase& c : cases) {
    EXPECT_EQ(Com_MatchGpuPattern(c.pattern, c.text), c.matches)
        << "\"" << c.pattern << "\" against \"" << c.text << "\"";
  }
  // Many wildcards against a long text that almost matches: answered, not backtracked forever.
  std::string pattern;
  // Forty 'a*' parts can be spread over 2000 letters in a huge number of ways, so a matcher that
  // tried them all would hang here. One b at the end of the text turns the same pattern into a
  // match.
  for (int i = 0; i < 40; i++) pattern += "a*";
  pattern += "b";
  EXPECT_FALSE(Com_MatchGpuPattern(pattern.c_str(), std::string(2000, 'a').c_str()));
  EXPECT_TRUE(Com_MatchGpuPattern(pattern.c_str(), (std::string(2000, 'a') + "b").c_str()));
}

TEST(ComGpuPattern, OverlongPatternIsAnError) {
  EXPECT_FALSE(Com_MatchGpuPattern(std::string(500, 'x').c_str(), kCard));
  Q7_EXPECT_COM_ERROR(Com_MatchGpuPattern(std::string(2000, 'x').c_str(), kCard), ERR_FATAL,
                      "configure_mp.csv: \"find\" string is too long");
}

TEST(ComConfigureChecksum, SignedBytesTimes31337) {
  // Worked by hand: h = 97, then 97 * 31337 + 98 = 3039787.
  EXPECT_EQ(Com_ConfigureChecksum("ab", 2), 3039787u + 1);
  // 0xFF is -1 as a signed byte: h = 0xFFFFFFFF, masked to 0x0FFFFFFF.
  EXPECT_EQ(Com_ConfigureChecksum("\xff", 1), 0x10000000u);
  // The mask comes before the added one, so results lie between 1 and 0x10000000: an empty text
  // gives 1, and the sum fits the integer variable that stores it.
  EXPECT_EQ(Com_ConfigureChecksum("", 0), 1u);
  EXPECT_NE(Com_ConfigureChecksum("ab", 2), Com_ConfigureChecksum("ac", 2));
}

struct ChoiceCase {
  const char* name;
  ComHardwareInfo machine;
  const char* processorLines;
  const char* expected;
};

// Among the lines that fit, the figure is compared first, then memory, then cores, and a later
// line must be strictly better to replace an earlier one. The tolerances at work: 2.95 * 1.02 =
// 3.009 reaches 3.0 but 2.90 * 1.02 = 2.958 does not, and 2040 + 8 = 2048 reaches 2048 but 2039 +
// 8 = 2047 does not. Memory under 128 is raised to 128, so the smallest legal line stays within
// reach.
TEST_F(ComHardwareTest, ProcessorSectionTakesTheBestFittingLine) {
  const char* header = "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA,v\n";
  const ChoiceCase cases[] = {
      {"equal figures: more memory wins", Machine(4, 16384, 8),
       "3.0,1024,2,0,a\n3.0,2048,2,0,b\n", "b"},
      {"equal figures and memory: more cores win", Machine(4, 16384, 8),
       "3.0,2048,2,0,a\n3.0,2048,4,0,b\n3.0,2048,3,0,c\n", "b"},
      {"an exactly equal later line does not replace", Machine(4, 16384, 8),
       "3.0,2048,4,0,a\n3.0,2048,4,0,b\n", "a"},
      {"the figure comes before memory", Machine(4, 16384, 8),
       "2.0,8192,8,0,a\n3.0,1024,1,0,b\n2.5,16000,8,0,c\n", "b"},
      {"the figure counts 2 percent more", Machine(2.95, 16384, 8),
       "1.0,128,1,0,low\n3.0,128,1,0,high\n", "high"},
      {"but not 3 percent", Machine(2.90, 16384, 8),
       "1.0,128,1,0,low\n3.0,128,1,0,high\n", "low"},
      {"memory counts 8 MiB more", Machine(4, 2040, 8),
       "1.0,128,1,0,low\n1.0,2048,1,0,high\n", "high"},
      {"but no more", Machine(4, 2039, 8), "1.0,128,1,0,low\n1.0,2048,1,0,high\n", "low"},
      {"memory below 128 counts as 128", Machine(4, 64, 8), "1.0,128,1,0,low\n", "low"},
      {"cores are not adjusted", Machine(4, 16384, 3), "1.0,128,1,0,low\n1.0,128,4,0,high\n",
       "low"},
      {"the NVIDIA flag must equal the card's", Machine(4, 16384, 8, kNvidiaCard),
       "3.0,128,1,0,plain\n1.0,128,1,1,nvidia\n", "nvidia"},
      {"a flag other than 0 or 1 never fits", Machine(4, 16384, 8),
       "1.0,128,1,0,low\n3.0,128,1,2,odd\n", "low"},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    // kOpenTail supplies the two later sections; a table without them is an error and nothing
    // would be applied.
    Run(c.machine, std::string(header) + c.processorLines + kOpenTail);
    EXPECT_EQ(Value("v"), c.expected);
  }
}

TEST_F(ComHardwareTest, VideoMemoryAndCardSections) {
  const std::string processor = "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA,v\n0,128,1,0,a\n0,128,1,1,a\n";
  // The largest figure that fits wins wherever it stands: with 3072 MiB, 4096 is too much and 2048
  // beats 0. The last figure cannot be expressed in bytes within 64 bits and must count as too
  // large instead of wrapping.
  const std::string vidmem =
      "vidmem,w\n0,none\n4096,big\n2048,mid\n9223372036854775807,huge\n";
  // Here the first match wins, unlike in the sections before: the GTX 970 also matches NVIDIA and
  // '*', yet keeps "first".
  const std::string gpu = "gpu,g\nGTX 1970,wrong\nGTX 970,first\nNVIDIA,second\n*,any\n";
  struct {
    const char* name;
    ComHardwareInfo machine;
    const char* w;
    const char* g;
  } cases[] = {
      {"3 GiB takes the largest that fits", Machine(1, 1024, 1, kNvidiaCard, 3072), "mid",
       "first"},
      {"exactly 4096 MiB fits 4096", Machine(1, 1024, 1, kCard, 4096), "big", "any"},
      {"one byte short does not", {1, 1024, 1, kCard, (uint64_t{4096} << 20) - 1}, "mid", "any"},
      {"no video memory takes 0", Machine(1, 1024, 1, kCard, 0), "none", "any"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Run(c.machine, processor + vidmem + gpu);
    EXPECT_EQ(Value("w"), c.w);
    EXPECT_EQ(Value("g"), c.g);
  }
}

TEST_F(ComHardwareTest, AppliesThenArchivesAndRecordsTheChecksum) {
  // Puts the tolerated forms into one text: CRLF line ends, mixed case in the column names, a
  // comma inside quotes, trailing commas, a line of separators, and a last line without a line
  // break.
  const std::string table =
      "# comment line, then an empty line and one of separators only\r\n\r\n,,,\r\n"
      "CPU GHZ,Sys MB,cpu cores,gpuisnvidia,v,v2\r\n"
      "1.5,512,2,0,\"quoted, with comma\",x\r\n"
      "vidmem,w\r\n0,w0,,,\r\n"
      "gpu,g\r\n*,g0";
  // v2 exists beforehand without flags, which shows that an existing variable gets both the new
  // value and DVAR_ARCHIVE.
  Dvar_RegisterString(Dvar_HashName("v2"), "v2", "old", 0);
  const uint32_t checksum = Run(Machine(2, 4096, 4), table, COM_CONFIGURE_RUN_OPTIONS);
  EXPECT_EQ(Value("v"), "quoted, with comma");
  EXPECT_EQ(Value("v2"), "x");
  EXPECT_EQ(Value("w"), "w0");
  EXPECT_EQ(Value("g"), "g0");
  for (const char* name : {"v", "v2", "w", "g"}) {
    const Dvar* dvar = Dvar_FindByName(name);
    ASSERT_NE(dvar, nullptr) << name;
    EXPECT_TRUE(dvar->flags & DVAR_ARCHIVE) << name;
  }
  // "exec configure_mp.cfg" runs first, before any table value is set.
  ASSERT_EQ(s_execs.size(), 1u);
  EXPECT_EQ(s_execs[0], "configure_mp.cfg with v=");
  EXPECT_EQ(checksum, Com_ConfigureChecksum(table.c_str(), static_cast<int>(table.size())));
  EXPECT_EQ(static_cast<uint32_t>(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_CHECKSUM)), checksum);
  // These two wait in the command buffer, whereas "exec configure_mp.cfg" has already run by now.
  EXPECT_STREQ(CmdBuf_GetText(), "vid_reconfig\nexec options_graphics.cfg\n");

  // Without run options nothing is queued.
  CmdBuf_Init();
  Run(Machine(2, 4096, 4), table, 0);
  EXPECT_EQ(CmdBuf_GetLength(), 0);
}

struct FaultCase {
  const char* name;
  std::string table;
  const char* text;
};

// Every fault is a level-0 error naming the table, and no variable of the table is set.
TEST_F(ComHardwareTest, FaultyTablesAreRefusedWhole) {
  const std::string head = "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA,v\n";
  const std::string fits = "0,128,1,0,a\n0,128,1,1,a\n";
  const std::string vidmem = "vidmem,w\n0,w0\n";
  const std::string gpu = "gpu,g\n*,g0\n";
  // One name more than the 64 allowed, with a value for each so that the count is the sole fault.
  std::string names65 = "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA";
  std::string values65 = "0,128,1,0";
  for (int i = 0; i < 65; i++) {
    names65 += ",n" + std::to_string(i);
    values65 += ",1";
  }
  // Where a case spoils one part, the others stay valid, so the expected text points at that part.
  // The last case has already found its card when the faulty line follows, so it passes only if
  // the whole table is read before anything is applied. "\x1e" stands apart from "EXE" because the
  // escape would otherwise take the E as a hex digit.
  const FaultCase cases[] = {
      {"zero-length table", "", "configure_mp.csv: unexpected end-of-file"},
      {"comments only", "# nothing\n\n", "unexpected end-of-file"},
      {"first column", "cpu mhz,sys mb,cpu cores,gpuIsNVIDIA,v\n" + fits + vidmem + gpu,
       "\"cpu ghz\" should be the first column"},
      {"second column", "cpu ghz,mb,cpu cores,gpuIsNVIDIA,v\n" + fits + vidmem + gpu,
       "\"sys mb\" should be the second column"},
      {"third column", "cpu ghz,sys mb,cores,gpuIsNVIDIA,v\n" + fits + vidmem + gpu,
       "\"cpu cores\" should be the third column"},
      {"missing fourth column", "cpu ghz,sys mb,cpu cores\n" + fits + vidmem + gpu,
       "\"gpuIsNVIDIA\" should be the fourth column"},
      {"header at the end of the text", "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA,v",
       "unexpected end-of-file"},
      {"name longer than 31",
       "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA," + std::string(32, 'n') + "\n" + fits + vidmem + gpu,
       "longer than 31"},
      {"gap among the names", "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA,v,,x\n" + fits + vidmem + gpu,
       "missing dvar name"},
      {"65 names", names65 + "\n" + values65 + "\n" + vidmem + gpu, "more than 64 dvars"},
      {"negative figure", head + "-1,128,1,0,a\n" + fits + vidmem + gpu,
       "cpu ghz -1 not allowed to be less than 0"},
      {"memory below 128", head + "0,100,1,0,a\n" + vidmem + gpu,
       "sys mb 100 not allowed to be less than 128"},
      {"no cores", head + "0,128,0,0,a\n" + vidmem + gpu,
       "cpu cores 0 not allowed to be less than 1"},
      {"missing value", head + "0,128,1,0\n" + vidmem + gpu, "missing entry in dvar value column 0"},
      {"empty value", head + "0,128,1,0,,\n" + vidmem + gpu, "missing entry in dvar value column 0"},
      {"value longer than 31", head + "0,128,1,0," + std::string(32, 'x') + "\n" + vidmem + gpu,
       "is longer than 31"},
      {"extra value", head + "0,128,1,0,a,,z\n" + vidmem + gpu,
       "extra dvar value column(s): value = z"},
      {"text ends inside a line", head + "0,128,1,0", "unexpected end-of-file"},
      {"no processor line fits", head + "9,128,1,0,a\n9,128,1,1,a\n" + vidmem + gpu,
       "\x1e" "EXE_ERR_COULDNT_CONFIGURE\x1f 2 GHz 1000 MB"},
      {"no video-memory section", head + fits + gpu, "\"vidmem\" should be the first column"},
      {"negative video memory", head + fits + "vidmem,w\n-5,w0\n" + gpu,
       "vidmem -5 not allowed to be less than 0"},
      {"no video-memory line fits", head + fits + "vidmem,w\n4096,w0\n" + gpu,
       "EXE_ERR_COULDNT_CONFIGURE\x1f \"Unknown video card\""},
      {"no card section", head + fits + vidmem, "EXE_ERR_COULDNT_CONFIGURE\x1f \"Unknown video card\""},
      {"no card matches", head + fits + vidmem + "gpu,g\nRadeon,g0\n",
       "EXE_ERR_COULDNT_CONFIGURE\x1f \"Unknown video card\""},
      {"a fault after the matching card line", head + fits + vidmem + "gpu,g\n*,g0\nRadeon\n",
       "missing entry in dvar value column 0"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Q7_EXPECT_COM_ERROR(Run(Machine(2, 1000, 4, kCard, 1024), c.table), ERR_FATAL, c.text);
    // Dvar_FindByName tells an absent variable from an empty one; Value would return empty text
    // for both.
    EXPECT_EQ(Dvar_FindByName("v"), nullptr);
    EXPECT_EQ(Dvar_FindByName("w"), nullptr);
    EXPECT_EQ(Dvar_FindByName("g"), nullptr);
    EXPECT_TRUE(s_execs.empty());
    EXPECT_EQ(CmdBuf_GetLength(), 0);
  }
  // Every refused table closed its parse session: a good one still reads.
  Run(Machine(2, 1000, 4), head + fits + vidmem + gpu);
  EXPECT_EQ(Value("g"), "g0");
}

// The table as the start reads it: "configure_mp.csv" in the game folder.
class ComHardwareFileTest : public ComHardwareTest {
 protected:
  // The folder must be current before the table is read, since the table is found by a path
  // relative to it. The base runs first and resets the variables; the measured machine is then
  // replaced by fixed figures.
  void SetUp() override {
    ComHardwareTest::SetUp();
    // mkdtemp overwrites the six X characters, so it needs a writable array and not a literal.
    char pattern[] = "/tmp/q7_configure_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "main");
    oldCwd_ = fs::current_path();
    fs::current_path(root_);
    SysInfo info{};
    info.configureGHz = 3.0;
    info.logicalCpuCount = 4;
    info.physicalCpuCount = 4;
    info.sysMB = 8192;
    snprintf(info.gpuDescription, sizeof(info.gpuDescription), "%s", kNvidiaCard);
    info.videoMemory = uint64_t{4096} << 20;
    Sys_SetSystemInfoForTest(info);
    Sys_SetSysInfoPromptForTest(nullptr);
  }
  // Leaves the folder before deleting it; given an error code, remove_all reports a failure there
  // instead of throwing.
  void TearDown() override {
    Sys_SetSysInfoPromptForTest(nullptr);
    fs::current_path(oldCwd_);
    std::error_code ec;
    fs::remove_all(root_, ec);
    ComHardwareTest::TearDown();
  }
  // Binary mode keeps the bytes equal to the text whose checksum the tests compute. The stream
  // closes on return, so the file is complete before it is read.
  void WriteTable(const std::string& text) {
    std::ofstream out(root_ / "main" / COM_CONFIGURE_FILE, std::ios::binary | std::ios::trunc);
    out << text;
  }
  fs::path root_;
  fs::path oldCwd_;
};

namespace {

// On the machine set above (3.0 GHz, 8192 MB, 4 cores, 4096 MiB of video memory, NVIDIA) this
// yields high, w4 and gtx970. It ends inside the card section with a line break, so a test can
// append a card line and still have a valid table.
const std::string kTable =
    "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA,v\n0,128,1,1,low\n3,4096,4,1,high\n"
    "vidmem,w\n0,w0\n4096,w4\ngpu,g\nGTX 970,gtx970\n*,other\n";

std::vector<int> s_prompts;
int s_promptAnswer;

// Packs both ids into one number, text times 100 plus title, and returns the answer the test chose
// in place of a dialog.
int RecordPrompt(int textId, int titleId, int, int) {
  s_prompts.push_back(textId * 100 + titleId);
  return s_promptAnswer;
}

}  // namespace

TEST_F(ComHardwareFileTest, MissingOrHugeTableIsTheError) {
  Q7_EXPECT_COM_ERROR(Com_ConfigureFromHardware(0, 0), ERR_FATAL, "configure_mp.csv not found");
  Q7_EXPECT_COM_ERROR(Com_CheckConfigureFileChanged(), ERR_FATAL, "configure_mp.csv not found");
  // The added '#' characters form one long comment, so size is the sole reason for the refusal.
  WriteTable(kTable + std::string(COM_CONFIGURE_FILE_MAX, '#'));
  Q7_EXPECT_COM_ERROR(Com_ConfigureFromHardware(0, 0), ERR_FATAL, "a table may hold");
  EXPECT_EQ(Dvar_FindByName("v"), nullptr);
}

TEST_F(ComHardwareFileTest, ConfiguresFromTheMeasuredMachine) {
  WriteTable(kTable);
  Com_ConfigureFromHardware(0, 0);
  EXPECT_EQ(Value("v"), "high");
  EXPECT_EQ(Value("w"), "w4");
  EXPECT_EQ(Value("g"), "gtx970");
  EXPECT_EQ(static_cast<uint32_t>(Dvar_GetIntByHash(SYS_DVAR_CONFIGURED_CHECKSUM)),
            Com_ConfigureChecksum(kTable.c_str(), static_cast<int>(kTable.size())));
}

// The recorded checksum notices a changed table and asks "Recommended Settings Updated";
// the first check records silently, an unchanged table asks nothing.
TEST_F(ComHardwareFileTest, ChangedTableAsksBeforeReconfiguring) {
  WriteTable(kTable);
  Sys_SetSysInfoPromptForTest(RecordPrompt);
  s_prompts.clear();
  // Yes is set beforehand, so a prompt that should not appear would make the check return true.
  s_promptAnswer = 6;
  EXPECT_FALSE(Com_CheckConfigureFileChanged());
  EXPECT_FALSE(Com_CheckConfigureFileChanged());
  EXPECT_TRUE(s_prompts.empty());

  WriteTable(kTable + "Radeon,radeon\n");
  // Declining returns false but still records the new checksum, which is why the next check stays
  // silent.
  s_promptAnswer = 7;  // No
  EXPECT_FALSE(Com_CheckConfigureFileChanged());
  ASSERT_EQ(s_prompts.size(), 1u);
  EXPECT_EQ(s_prompts[0], SYSINFO_STR_SETTINGS_UPDATED_TEXT * 100 + SYSINFO_STR_SETTINGS_UPDATED_TITLE);
  // The answer was given for this table: it is not asked about again.
  EXPECT_FALSE(Com_CheckConfigureFileChanged());
  EXPECT_EQ(s_prompts.size(), 1u);

  WriteTable(kTable + "Intel,intel\n");
  s_promptAnswer = 6;  // Yes
  EXPECT_TRUE(Com_CheckConfigureFileChanged());
  EXPECT_EQ(s_prompts.size(), 2u);
}

// No prompt function is installed here; the check must answer by itself once the command line
// carries +unattended and Sys_Unattended_f has run.
TEST_F(ComHardwareFileTest, UnattendedPromptTakesTheDefaultYes) {
  WriteTable(kTable);
  EXPECT_FALSE(Com_CheckConfigureFileChanged());
  WriteTable(kTable + "Radeon,radeon\n");
  Com_SetCommandLine("+unattended");
  Sys_Unattended_f();
  EXPECT_TRUE(Com_CheckConfigureFileChanged());
}
