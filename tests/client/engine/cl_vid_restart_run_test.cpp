// The engine's own frames run in this process as a player on the test map: a renderer restart
// in the match keeps what the client game's HUD, visions, aim assist and vehicles had,
// and the match goes on after it.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cgame/cg_aim_assist.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_playerstate.h"
#include "cgame/cg_vehicle_effects.h"
#include "cgame/cg_vision.h"
#include "cgame/hud/cg_hud_sets.h"
#include "client/cl_cgame.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/files/db_filesys.h"
#include "core/platform/com_frame.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "database/db_thread.h"
#include "database/db_zonelist.h"
#include "database/zone/db_zone_reader.h"
#include "support/engine_in_process.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

int VidRestartScenario() {
  bool playing = false;
  auto server = q7test::PlayOnListenServerInProcess("q7vidrestart", {"+set", "g_gametype", "war"}, &playing);
  if (!server) return 1;
  Check(playing, "the player plays on the listen server");
  if (playing) {
    const int32_t now = CG_GetLocalClientGlobals(0)->time;
    const int32_t times[5] = {now, now - 100, now - 200, now - 300, now - 400};
    CG_RestoreHudSetTimes(times);
    CgPlayerFeedback* fb = CG_GetPlayerFeedback(0);
    fb->painVisionActive = 1;
    fb->painLevel = 0.75f;
    VisionState* vision = CG_GetVisionState(0);
    vision->missileCamera = 1;
    const float factors[4] = {0.5f, 0.6f, 0.7f, 0.8f};
    AimAssist_SetSlowdownOverride(0, factors);
    CG_GetVehicleEffectRecord(0, 300)->barrelSpinSpeed = 45.0f;
    CL_VidRestart();

    Check(CL_IsCGameRunning(0), "the client game runs after the restart");
    int32_t back[5];
    CG_SaveHudSetTimes(back);
    bool sameTimes = true;
    for (int i = 0; i < 5; i++) sameTimes = sameTimes && back[i] == times[i];
    Check(sameTimes, "the HUD groups' change times are kept");
    Check(fb->painVisionActive == 1 && fb->painLevel == 0.75f, "the pain vision is kept");
    Check(vision->missileCamera == 1, "the missile camera flag is kept");
    Check(AimAssist_GetState(0)->overrideActive == 1 && AimAssist_GetState(0)->overrideFactors[2] == 0.7f,
          "the aim-assist override is kept");
    Check(CG_GetVehicleEffectRecord(0, 300)->barrelSpinSpeed == 45.0f, "the vehicle's barrel spin is kept");
    const bool goesOn = q7test::RunEngineFramesUntil(
        [now]() { return CG_GetLocalClientGlobals(0)->time > now + 500; }, 10000);
    Check(goesOn && CL_GetConnectionState(0) == CA_ACTIVE, "the match goes on after the restart");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The engine's files, and one more zone file whose read waits for a gate.
constexpr char kSlowZone[] = "q7slow_zone";
std::atomic<int> g_slowGate{0};
std::atomic<int> g_slowEntered{0};

class SlowZoneFiles final : public DB_FileSysInterface {
 public:
  explicit SlowZoneFiles(DB_FileSysInterface* engine) : engine_(engine) {}
  DBFile* OpenFile(int pathKind, const char* name) override {
    // Every file the zone's name expands into (its language's among them).
    if (std::strstr(name, kSlowZone)) return Own();
    return engine_->OpenFile(pathKind, name);
  }
  int BeginRead(DBFile* file, uint64_t offset, uint64_t size, void* buffer) override {
    return file == Own() ? DB_READ_ERROR : engine_->BeginRead(file, offset, size, buffer);
  }
  int WaitRead(DBFile* file, uint64_t* bytesRead) override {
    return file == Own() ? DB_READ_ERROR : engine_->WaitRead(file, bytesRead);
  }
  uint64_t GetFileSize(DBFile* file) override { return file == Own() ? 0 : engine_->GetFileSize(file); }
  void CloseFile(DBFile* file) override {
    if (file != Own()) engine_->CloseFile(file);
  }
  bool FileExists(int pathKind, const char* name) override { return engine_->FileExists(pathKind, name); }

 private:
  DBFile* Own() { return reinterpret_cast<DBFile*>(&own_); }
  DB_FileSysInterface* engine_;
  char own_ = 0;
};

void ReadSlowZone(ZoneMemory*, ZoneRecord*, uint8_t*, bool) {
  g_slowEntered = 1;
  while (!g_slowGate.load()) Sys_Sleep(1);
}

// A restart comes while a zone is still being read (as the front end's zones are just after a
// player leaves a match): it ends the read before the renderer goes, and the engine goes on.
int RestartWhileAZoneIsReadScenario() {
  q7test::StartEngineInProcess("q7vidrestartzone", "+unattended");
  Check(q7test::RunEngineFramesUntil([] { return !DB_HasZonesToFinish() && Sys_IsDatabaseIdle(); }, 20000),
        "the front end's zones are read");
  for (int i = 0; i < 5; i++) Com_Frame();
  const int stops = g_dbLoad.streamStopCount.load();
  SlowZoneFiles files(DB_ActiveFileSys);
  DB_FileSysInterface* engineFiles = DB_ActiveFileSys;
  DB_ActiveFileSys = &files;
  DB_SetZoneReaderHook(ReadSlowZone);
  const ZoneLoadRequest request = {kSlowZone, DB_ZONE_FLAG_MAP, 0};
  DB_LoadZones(&request, 1, DB_LOAD_ASYNC);
  // No frame runs meanwhile: a frame may wait for the batch.
  for (int waited = 0; !g_slowEntered.load() && waited < 10000; waited++) Sys_Sleep(1);
  Check(g_slowEntered.load() != 0, "the slow zone is being read");
  std::atomic<bool> opened{false};
  std::thread opener([&] {
    Sys_Sleep(50);
    opened = true;
    g_slowGate = 1;
  });
  CL_VidRestart();
  Check(opened.load(), "the restart waited for the zone being read");
  opener.join();
  DB_SetZoneReaderHook(nullptr);
  Check(DB_IsZoneLoaded(kSlowZone, 0), "the zone read during the restart is loaded");
  Check(!DB_HasZonesToFinish(), "its batch is finished");
  Check(g_dbLoad.streamStopCount.load() == stops, "streaming goes on after the restart");
  const uint32_t until = Sys_GetTimeMs() + 500;
  while (static_cast<int32_t>(Sys_GetTimeMs() - until) < 0) Com_Frame();
  Check(g_clRuntime.rendererStarted != 0, "the renderer is up again");
  DB_ActiveFileSys = engineFiles;
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineVidRestartRunTest, ARestartInTheMatchKeepsTheClientGamesState) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(VidRestartScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineVidRestartRunTest, ARestartWhileAZoneIsReadEndsTheReadFirst) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(RestartWhileAZoneIsReadScenario), ::testing::ExitedWithCode(0), "");
}
