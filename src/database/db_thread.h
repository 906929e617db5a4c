#pragma once
// The database thread (thread slot 13): it reads every queued zone file and signals when the
// batch is done; the main thread then finishes the batch. A pause protocol stops it between
// two assets.

#include <cstdint>

void DB_InitThread();
bool DB_IsDatabaseThreadReady();
void DB_Thread(unsigned int slot);
bool DB_LoadZoneFile(const char* name, uint32_t flags);
void DB_FinishLoadedZones(bool fromTransient);
void DB_MarkZonesLoaded();
void DB_WaitForZoneLoads();
void DB_FinishLoadedZonesIfIdle();
void DB_FinishTransientZones();
void DB_SyncZonesAndShaderPreload();
void DB_WaitForShaderPreload();
// The loading screen waits for the shader preload (DB_WaitForShaderPreload runs).
bool DB_IsShaderPreloadActive();
void DB_RaiseStreamResetAndWait();
void DB_PauseZoneLoading();
void DB_ResumeZoneLoading();
void DB_SuspendForZoneChange(int reason);
void DB_ResumeAfterZoneChange(int reason);
// Between two assets (and before each zone): sleeps while another thread asks for a pause.
void DB_HonourPauseRequest();
bool DB_IsLoadingZone();
bool DB_IsLoadingTransientZone();
bool DB_HasZonesToFinish();
// The virtual-memory stack (0 or 1) of the zone being read.
int DB_GetLoadingZoneStack();

// The frame's database step (the first call of every frame).
void DB_FrameUpdate();
// The error recovery's zone-abort mark: raise the streaming reset and wait for the thread.
void DB_AbortZoneLoadsAndWait();
// The quit's first step (main thread): no stream step starts again, the zone batch being read
// ends and is finished, and a stream step under way ends, while everything the thread reads
// into still stands. The thread then stays idle until the process exits.
void DB_StopForQuit();
// The renderer's restart (main thread, the render thread still running): the same stop, held
// until the renderer is up again and then taken back. True when a stop was taken.
bool DB_StopForRendererRestart();
void DB_ResumeAfterRendererRestart(bool stopped);

// Pending transient zone names.
constexpr int DB_PENDING_ZONE_FLAGS = 0x40;
bool DB_AddPendingZoneName(const char* name);
int DB_TakePendingZoneNames();
void DB_RemovePendingZoneName(const char* name);
void DB_RemovePendingNamesOfZones();
void DB_ClearPendingZoneNames();
int DB_SetNamesPending();
int DB_GetPendingZoneNameCount();
