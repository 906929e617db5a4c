#pragma once
// Engine initialisation and shutdown: the start-up order, the start-up commands, the
// post-initialisation that every error recovery runs again, the launch-mode table and the
// ordered shutdown.

#include <cstdint>

#include "core/platform/com_cmdline.h"

// Common settings read outside the frame.
constexpr uint32_t COM_DVAR_INIT_PENDING = 0x2A70777D;  // on until the end of Com_InitBody
constexpr uint32_t COM_DVAR_VERSION = 0x66A3D7F1;
constexpr uint32_t COM_DVAR_SHORT_VERSION = 0x9939715B;
constexpr uint32_t COM_DVAR_MOTD = 0x787077E1;
// The upload bits per second and processor capacity a host needs, by player count.
constexpr uint32_t COM_DVAR_HOST_BANDWIDTH_2 = 0x2700FBF7;   // party_hostBandwidth2
constexpr uint32_t COM_DVAR_HOST_BANDWIDTH_4 = 0xBFDB5EE1;   // party_hostBandwidth4
constexpr uint32_t COM_DVAR_HOST_BANDWIDTH_8 = 0x17860F2D;   // party_hostBandwidth8
constexpr uint32_t COM_DVAR_HOST_BANDWIDTH_12 = 0x5B5EB44E;  // party_hostBandwidth12
constexpr uint32_t COM_DVAR_HOST_BANDWIDTH_18 = 0xBA2A8E84;  // party_hostBandwidth18
constexpr uint32_t COM_DVAR_HOST_GHZ_8 = 0xB14054DA;         // party_hostCpuCapacity8
constexpr uint32_t COM_DVAR_HOST_GHZ_12 = 0xA0A7D9D1;        // party_hostCpuCapacity12
constexpr uint32_t COM_DVAR_HOST_GHZ_18 = 0x36399FEB;        // party_hostCpuCapacity18

constexpr const char* COM_CODE_PRE_GFX_ZONE = "code_pre_gfx_mp";
constexpr const char* COM_FRONT_END_ZONE = "ui_mp";

struct LaunchModeInfo {
  uint32_t modeId;
  uint32_t gameModeId;
  uint32_t reserved;
  const char* commandLineSwitch;
  const char* keyword;
  const char* coreZone;
  const char* downloadableCoreZone;
  const char* mapPrefix;
  const char* serverCommandName;
  const char* startCommand;
  const char* unusedText;
  const char* defaultGameType;
  const char* defaultMap;
  const char* startupCommand;
  const char* switchConfigFile;
  uint32_t partyModeId;
};

// Errors during it end the process.
void Com_Init(char* commandLine);
void Com_InitBody(char* commandLine);
void Com_PostInit();
void Com_InitDvars();
bool Com_IsSafeMode();
void Com_ExecStartupCommands();
void Com_ExecStartupConfig();
void Com_ExecSwitchToCoreConfig();
void Com_LoadCodePreGfxZone();
void Com_ResetCodeZoneFlag();
void Com_LoadFrontEndZones();
// After a level-1 error in an online game: only while the depot is enabled.
void Com_ReloadFrontEndZones();
void Com_CheckDiskCacheResetButtons();
// One more start that has not reached the end of Com_Init; at the limit the cache is cleared.
void Com_CountFailedStart();
// Disconnects local client 0, stops the server thread and shuts the local server down with
// the reason, then resets what a restart resets.
void Com_ShutdownLocalServer(const char* reason);
// Before a map change or a restart: the per-map memory and tables, the stream pack files, the
// disconnect request, time scale back to 1.
void Com_ShutdownForRestart();
// At quit: the memory, the zones, the stream files and image streaming.
void Com_ShutdownSubsystems();
void Com_ReturnToMainMenu(const char* message);
// The render thread paused, the server thread stopped, the worker commands finished.
void Com_SyncThreads();
bool Com_IsSoundRunning();
bool Com_IsEngineInitialized();
void Com_Shutdown();

// Launch modes: the active one is always record 1.
const LaunchModeInfo* Com_GetGameModeInfo();
// Whether the text is, case-sensitively, the mode name of a launch mode (only "MP"); false for
// an empty text.
bool Com_IsLaunchModeName(const char* text);
uint32_t Com_GetGameModeId();
uint32_t Com_GetLaunchModeForPartyMode(uint32_t partyModeId);
uint32_t Com_GetLaunchModeForGameModeId(uint32_t gameModeId);
uint32_t Com_GetLaunchModeForServerCommand(const char* name);
uint32_t Com_GetLaunchModeForCommand(const char* text);

// Called with each start-up step's name before it runs; returning false skips the step.
// Tests record the order with it; null removes it.
void Com_SetInitStepHook(bool (*hook)(const char* step));
