// Engine initialisation: the start order (recorded through the step hook, with every step
// skipped), a real start in a prepared game folder run in a child process (configuration
// files, start-up commands, recommended settings, the end marks), the fatal paths of the
// initialisation and the post-initialisation, the failed-start rule, the launch modes and the
// common settings.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/com_hardware.h"
#include "core/config/dvar.h"
#include "core/config/game_messages.h"
#include "core/config/script_client_data.h"
#include "core/files/db_filesys.h"
#include "core/files/fs.h"
#include "core/files/stream_pack.h"
#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/memory/vmem.h"
#include "core/platform/com_error.h"
#include "core/platform/com_frame.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_info.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "net/net_chan.h"
#include "net/net_socket.h"
#include "online/community/disk_cache.h"
#include "script/scr_class.h"
#include "support/expect_error.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> s_steps;

bool RecordAndSkip(const char* step) {
  s_steps.emplace_back(step);
  return false;
}

const std::vector<std::string> kPostInitOrder = {
    "CL_InitRendererMedia", "Com_LoadFrontEndZones", "CL_StartFrontEnd", "UI_SetActiveMenu",
    "Sys_InputFrame",
};

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A temporary game folder, the current directory while the case runs.
class GameFolder {
 public:
  GameFolder() {
    char pattern[] = "/tmp/q7_init_XXXXXX";
    if (mkdtemp(pattern)) root_ = pattern;
    old_ = fs::current_path();
    fs::current_path(root_);
  }
  ~GameFolder() {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  const fs::path& root() const { return root_; }

 private:
  fs::path root_;
  fs::path old_;
};

// The first-run game folder of the full start.
void PrepareGame(const fs::path& root) {
  WriteFile(root / "main/fileSysCheck.cfg", "// found\n");
  WriteFile(root / "main/configure_mp.csv",
            "cpu ghz,sys mb,cpu cores,gpuIsNVIDIA,t_cpu\n0,128,1,0,c0\n0,128,1,1,c1\n"
            "vidmem,t_vid\n0,v0\ngpu,t_gpu\n*,g0\n");
  WriteFile(root / "main/default_mp.cfg", "seta t_order default\nset t_default 1\n");
  WriteFile(root / "players2/keys_mp.cfg", "// keys\nseta t_keys 1\n");
  // The player's file runs only its "seta", "bind" and "unbindall" lines.
  WriteFile(root / "players2/config_mp.cfg", "// player\nseta t_order config\nset t_filtered 1\n");
  WriteFile(root / "main/safemode_mp.cfg", "set t_safemode 1\n");
  WriteFile(root / "main/start_up_core_mp.cfg", "retaildev fromcfg\n");
  // The sound system's routing files.
  WriteFile(root / "main/sounddata/dspbuses.csv", "name,voices,policy\nmusic,2,replaceOldest\n");
  WriteFile(root / "main/sounddata/volumemodgroups.def", "music,1\n");
}

std::vector<std::string> s_commands;
bool s_failCommand;

void RecordCommand() {
  std::string line = Cmd_GetArg(0);
  for (int i = 1; i < Cmd_Argc(); i++) line += std::string(" ") + Cmd_GetArg(i);
  s_commands.push_back(line);
  if (s_failCommand && line == "connect_lobby 5") Com_Error(ERR_DROP, "lobby refused");
}

uint32_t s_archiveBitAfterConfig = 0xFFFFFFFF;
int s_countAfterDiskCache = -1;

bool HasCommand(const char* name) {
  for (const CmdFunction* cmd = Cmd_GetCommandList(); cmd; cmd = cmd->next) {
    if (!std::strcmp(cmd->name, name)) return true;
  }
  return false;
}

std::string Text(const char* name) { return Dvar_GetStringByHash(Dvar_HashName(name)); }

// A variable of the script client data, registered by the test as code would.
constexpr const char* kScriptVariable = "t_script_client";

// What each part of the start leaves behind, in the order the start brings the parts up. A
// part that is never brought up, or comes up out of its place, shows here whatever the steps
// are called.
struct InitProbe {
  const char* what;
  bool (*holds)();
};
const InitProbe kInitProbes[] = {
    {"the command line split", [] { return Com_GetCommandLineCount() > 0; }},
    {"the built-in commands", [] { return HasCommand("exec") && HasCommand("quit"); }},
    {"the common settings", [] { return Dvar_FindByHash(COM_DVAR_MAX_FPS) != nullptr; }},
    {"the virtual-memory regions", [] { return VMem_GetReservationBase() != nullptr; }},
    {"the file system", [] { return FS_ReadFile("fileSysCheck.cfg", nullptr) > 0; }},
    {"the game message keys", [] { return Com_FindGameMessageSlot("MP_CONNECTED", 0) >= 0; }},
    {"the start counted as failed", [] { return DiskCache_GetStartCounter(1) == 1; }},
    {"the configuration files", [] { return Text("t_default") == "1"; }},
    {"the recommended settings", [] { return Dvar_GetBoolByHash(COM_DVAR_CONFIGURED); }},
    {"the unattended command", [] { return HasCommand("unattended"); }},
    {"the version", [] { return Dvar_GetStringByHash(COM_DVAR_VERSION)[0] != 0; }},
    {"the platform checks", [] { return HasCommand("boot_restart"); }},
    // From the time-stamp counter: 0 only once in 65536 starts.
    {"this process's qport", [] { return Netchan_GetQport() != 0; }},
    // Entities freed from here on become removed entities for the scripts that still hold them.
    {"the script classes", [] { return Scr_AreClassesActive(); }},
    {"the network", [] { return NET_GetIPSocketPort() > 0; }},
    {"sound", [] { return Com_IsSoundRunning(); }},
    {"the script client data", [] {
       int index = 0;
       return ScriptClientData_GetDvarIndex(Dvar_FindByName(kScriptVariable), &index) && index > 0;
     }},
    {"the end marks", [] { return Com_IsEngineInitialized(); }},
};
constexpr int kProbeCount = static_cast<int>(sizeof(kInitProbes) / sizeof(kInitProbes[0]));
int s_stepsStarted;
int s_firstHeld[kProbeCount];

void WatchProbes() {
  for (int i = 0; i < kProbeCount; i++) {
    if (s_firstHeld[i] < 0 && kInitProbes[i].holds()) s_firstHeld[i] = s_stepsStarted;
  }
}

// Runs every step; adds the recording commands once the builtins exist and notes the state
// the later checks need.
bool RunAndWatch(const char* step) {
  WatchProbes();
  s_stepsStarted++;
  const std::string name = step;
  if (name == "Com_InitDvars") {
    static CmdFunction retaildev, connectLobby, nameCmd;
    Cmd_AddCommand("retaildev", RecordCommand, &retaildev);
    Cmd_AddCommand("connect_lobby", RecordCommand, &connectLobby);
    Cmd_AddCommand("name", RecordCommand, &nameCmd);
    Dvar_RegisterInt(Dvar_HashName(kScriptVariable), "", 1, 0, 9, DVAR_CLIENT_SCRIPT);
  }
  if (name == "Live_Init") s_archiveBitAfterConfig = Dvar_GetModifiedFlags() & DVAR_ARCHIVE;
  if (name == "DB_InitThread") s_countAfterDiskCache = DiskCache_GetStartCounter(1);
  return true;
}

// What a start in the process entry has done before Com_Init.
void StartLikeTheProcessEntry() {
  Sys_InitCriticalSections();
  Sys_InitMainThread();
  Com_SetCommandLine("+unattended");
  Dvar_Init();
  // The game socket on a port the system picks: the default port and its neighbours may all be
  // held by the engines of tests running beside this one.
  Dvar_SetCommandByName("net_port", "0");
  Sys_InitTimers();
  Sys_DetectSystemInfo();
}

int s_failures;

void Check(bool ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "check failed: %s\n", what);
    s_failures++;
  }
}

int FullStartFailures() {
  GameFolder game;
  PrepareGame(game.root());
  StartLikeTheProcessEntry();
  // The qport every process had while the start gave none.
  Netchan_Init(0);
  for (int& held : s_firstHeld) held = -1;
  Com_SetInitStepHook(RunAndWatch);
  char commandLine[1024] = "+retaildev fromline+name x+connect_lobby 5+unattended";
  Com_Init(commandLine);
  WatchProbes();
  for (int i = 0; i < kProbeCount; i++) {
    if (s_firstHeld[i] < 0) {
      fprintf(stderr, "never brought up: %s\n", kInitProbes[i].what);
      s_failures++;
    } else if (i > 0 && s_firstHeld[i] < s_firstHeld[i - 1]) {
      fprintf(stderr, "%s came up before %s\n", kInitProbes[i].what, kInitProbes[i - 1].what);
      s_failures++;
    }
  }

  Check(Text("t_default") == "1", "default_mp.cfg ran");
  Check(Text("t_order") == "config", "config_mp.cfg ran after default_mp.cfg");
  Check(Text("t_keys") == "1", "keys_mp.cfg ran");
  Check(Dvar_FindByName("t_filtered") == nullptr, "config_mp.cfg ran only its seta lines");
  Check(Dvar_FindByName("t_safemode") == nullptr, "safemode_mp.cfg waits for safe mode");
  const std::vector<std::string> expected = {"retaildev fromcfg", "retaildev fromline",
                                             "connect_lobby 5"};
  Check(s_commands == expected, "start-up config, then the kept lines in order, 'name' blanked");
  Check(Text("t_cpu") == "c0" && Text("t_vid") == "v0" && Text("t_gpu") == "g0",
        "recommended settings applied on the first run");
  Check(Dvar_GetBoolByHash(COM_DVAR_CONFIGURED), "configured flag set");
  Check(s_archiveBitAfterConfig == 0, "the files just read are not marked for writing back");
  Check(!Dvar_GetBoolByHash(COM_DVAR_INIT_PENDING), "init-pending setting off at the end");
  Check(Com_IsEngineInitialized(), "engine-initialised flag");
  Check(Com_IsSoundRunning(), "sound marked running");
  const std::string version = Dvar_GetStringByHash(COM_DVAR_VERSION);
  Check(version.rfind("Q7 MP 1.4 build ", 0) == 0 && version.size() > 22 &&
            version.compare(version.size() - 6, 6, " win64") == 0,
        "version text");
  Check(!std::strcmp(Dvar_GetStringByHash(COM_DVAR_SHORT_VERSION), "1.4"), "short version");
  Check(s_countAfterDiskCache == 1, "the start counted as failed until it got through");
  Check(DiskCache_GetStartCounter(1) == 0, "the finished start reset the counter");
  return s_failures;
}

void FullStartScenario() {
  const int failures = FullStartFailures();
  fflush(stderr);
  _exit(failures == 0 ? 0 : 1);
}

bool RecoveredStartWorked() {
  GameFolder game;
  PrepareGame(game.root());
  StartLikeTheProcessEntry();
  Com_SetInitStepHook(RunAndWatch);
  s_failCommand = true;
  char commandLine[] = "+connect_lobby 5+retaildev after";
  Com_Init(commandLine);
  // The error ended the start-up commands; the start itself went on to its end.
  const std::vector<std::string> ran = {"retaildev fromcfg", "connect_lobby 5"};
  return s_commands == ran && Com_IsEngineInitialized() && DiskCache_GetStartCounter(1) == 0;
}

void RecoveredStartScenario() { _exit(RecoveredStartWorked() ? 0 : 1); }

bool FailAt(const char* step) {
  if (!std::strcmp(step, "Hunk_Init")) Com_Error(ERR_DROP, "boom at %s", step);
  return true;
}

bool SkipInitFailFrontEnd(const char* step) {
  if (!std::strcmp(step, "Com_LoadFrontEndZones")) Com_Error(ERR_DROP, "no front end");
  // The post-initialisation's steps run; the initialisation's are skipped.
  for (const std::string& post : kPostInitOrder) {
    if (post == step) return true;
  }
  return false;
}

}  // namespace

TEST(ComInitOrder, PostInitStepsRunInTheirOrder) {
  Scratch_Init();  // the event loop at its end reads packets into scratch memory
  s_steps.clear();
  Com_SetInitStepHook(RecordAndSkip);
  Com_PostInit();
  EXPECT_EQ(s_steps, kPostInitOrder);
  Com_SetInitStepHook(nullptr);
}

TEST(ComInitDeathTest, FullStartInAGameFolder) {
  EXPECT_EXIT(FullStartScenario(), ::testing::ExitedWithCode(0), "");
}

TEST(ComInitDeathTest, ErrorDuringInitializationIsFatal) {
  EXPECT_EXIT(
      {
        StartLikeTheProcessEntry();
        Com_SetInitStepHook(FailAt);
        char commandLine[] = "";
        Com_Init(commandLine);
        _exit(0);
      },
      ::testing::ExitedWithCode(255), "Error during initialization:\nboom at Hunk_Init\n");
}

TEST(ComInitDeathTest, MissingGameFolderIsFatal) {
  GameFolder empty;  // the child starts in it
  EXPECT_EXIT(
      {
        StartLikeTheProcessEntry();
        char commandLine[] = "";
        Com_Init(commandLine);
        _exit(0);
      },
      ::testing::ExitedWithCode(255), "Error during initialization:\n.*fileSysCheck.cfg");
}

TEST(ComInitDeathTest, ErrorAfterInitializationIsFatalWithItsOwnText) {
  EXPECT_EXIT(
      {
        StartLikeTheProcessEntry();
        Com_SetInitStepHook(SkipInitFailFrontEnd);
        char commandLine[] = "";
        Com_Init(commandLine);
        _exit(0);
      },
      ::testing::ExitedWithCode(255), "Failed init after: no front end");
}

// An error in a start-up command goes to the error recovery: the start goes on.
TEST(ComInitDeathTest, ErrorInAStartupCommandIsRecovered) {
  EXPECT_EXIT(RecoveredStartScenario(), ::testing::ExitedWithCode(0), "");
}

// A back-end that counts the files it has open.
class CountingFileSys final : public DB_FileSysInterface {
 public:
  int open = 0;
  char handles[8];
  DBFile* OpenFile(int, const char*) override { return reinterpret_cast<DBFile*>(&handles[open++ % 8]); }
  int BeginRead(DBFile*, uint64_t, uint64_t, void*) override { return DB_READ_ERROR; }
  int WaitRead(DBFile*, uint64_t*) override { return DB_READ_ERROR; }
  uint64_t GetFileSize(DBFile*) override { return 0; }
  void CloseFile(DBFile*) override { open--; }
  bool FileExists(int, const char*) override { return true; }
};

// What a restart leaves of the last map: no stream pack file open, no disconnect asked for.
TEST(ComInitDeathTest, RestartClosesThePackFilesAndForgetsTheDisconnect) {
  EXPECT_EXIT(
      {
        Sys_InitMainThread();
        Hunk_Init();
        Scratch_Init();
        CountingFileSys files;
        DB_ActiveFileSys = &files;
        StreamFileId id{};
        id.packIndex = 3;
        id.packed.size = 10;
        StreamHandle handle{};
        Stream_OpenPackFile(&handle, &id);
        const bool opened = files.open == 1;
        Com_SetDisconnectRequested();
        Com_ShutdownForRestart();
        _exit(opened && files.open == 0 && !Com_IsDisconnectRequested() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(ComInitFailedStarts, ThirdFailedStartClearsTheCache) {
  DiskCache_ResetStartCounter(false);
  DiskCache_SetStartCounter(0, 7);  // stands for the first table's content
  Com_CountFailedStart();
  Com_CountFailedStart();
  EXPECT_EQ(DiskCache_GetStartCounter(1), 2);
  EXPECT_EQ(DiskCache_GetStartCounter(0), 7);
  Com_CountFailedStart();
  EXPECT_EQ(DiskCache_GetStartCounter(1), 0);
  EXPECT_EQ(DiskCache_GetStartCounter(0), 0);
}

TEST(ComInitLaunchModes, LookupsOverTheTwoRecords) {
  EXPECT_EQ(Com_GetGameModeId(), 2u);
  EXPECT_STREQ(Com_GetGameModeInfo()->startupCommand, "exec start_up_core_mp.cfg");
  EXPECT_STREQ(Com_GetGameModeInfo()->defaultMap, "mp_shipment");
  const struct {
    uint32_t party, gameMode, expectedByParty, expectedByGameMode;
  } ids[] = {{3, 2, 1, 1}, {2, 1, 0, 0}, {9, 5, 0, 0}};
  for (const auto& c : ids) {
    EXPECT_EQ(Com_GetLaunchModeForPartyMode(c.party), c.expectedByParty);
    EXPECT_EQ(Com_GetLaunchModeForGameModeId(c.gameMode), c.expectedByGameMode);
  }
  const struct {
    const char* text;
    uint32_t mode;
  } commands[] = {{"mp_shipment", 1}, {"MP_Crash", 1}, {"", 0}, {"zm_town", 0}, {"mp", 0}};
  for (const auto& c : commands) EXPECT_EQ(Com_GetLaunchModeForCommand(c.text), c.mode) << c.text;
  EXPECT_EQ(Com_GetLaunchModeForServerCommand("MP"), 1u);
  Com_EnterErrorJumpPoint();
  Q7_EXPECT_COM_ERROR(Com_GetLaunchModeForServerCommand("mp"), ERR_DROP,
                      "Could not find MP Launch Mode for server command, mp.");
  Com_LeaveErrorJumpPoint();
}

TEST(ComInitDvars, RegisteredWithTheirDefaultsAndFlags) {
  Dvar_Init();
  Com_InitDvars();
  const struct {
    uint32_t hash;
    const char* value;
    uint32_t flags;
  } cases[] = {
      {COM_DVAR_MAX_FPS, "85", 0},
      {0xF19B6082, "0", DVAR_SAVED},
      {COM_DVAR_FIXED_FRAME_TIME, "0", DVAR_PROTECTED},
      {COM_DVAR_INIT_PENDING, "1", DVAR_ARCHIVE},
      {0x6E6F259F, "0", 0x10000},
      {0xBE195624, "playlists.info", 0},
      {0x0B5C8E27, "playlists_tu1.aggr", 0},
      {0x12819974, "mp_vlobby_room", 0},
      {0xBA2A8E84, "725000", 0},
      {0x0A824B2C, "30000", 0},
      {0x6CF16C3B, "none", 0},
      {COM_DVAR_HOST_GHZ_8, "5.7", 0},
      {COM_DVAR_HOST_GHZ_18, "9", 0},
  };
  for (const auto& c : cases) {
    const Dvar* dvar = Dvar_FindByHash(c.hash);
    ASSERT_NE(dvar, nullptr) << std::hex << c.hash;
    EXPECT_STREQ(Dvar_GetValueText(dvar), c.value) << std::hex << c.hash;
    EXPECT_EQ(dvar->flags & ~DVAR_INIT, c.flags) << std::hex << c.hash;
  }
  const Dvar* workers = Dvar_FindByHash(0x9D559CCC);
  ASSERT_NE(workers, nullptr);
  EXPECT_EQ(Dvar_GetBool(workers), Sys_GetCpuCount() >= 2);
  EXPECT_TRUE(workers->flags & DVAR_READONLY);
}

TEST(ComInitSwitchToCore, SetsTheCoreDefaults) {
  Dvar_Init();
  Com_ExecSwitchToCoreConfig();
  EXPECT_STREQ(Dvar_GetStringByHash(0x8B8C71AD), "war");
  EXPECT_STREQ(Dvar_GetStringByHash(0x39DDE3CE), "war");
  EXPECT_STREQ(Dvar_GetStringByHash(0x64DE9623), "mp_shipment");
  EXPECT_STREQ(Dvar_GetStringByHash(0x4E5326AC), "");
}

TEST(ComLaunchModes, OnlyTheMultiplayerModeNameMatchesExactly) {
  struct Case {
    const char* text;
    bool matches;
  } cases[] = {{"MP", true}, {"mp", false}, {"", false}, {"MP ", false}, {"M", false}, {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(Com_IsLaunchModeName(c.text), c.matches) << (c.text ? c.text : "null");
}
