#pragma once
// The main frame: one turn of the main thread under its error jump point. The frame body
// limits the frame rate, measures and smooths the elapsed time, applies the time scale and
// drives every subsystem's per-frame work in a fixed order.

#include <cstdint>

// Settings the frame reads (registered with the common module's settings).
constexpr uint32_t COM_DVAR_MAX_FPS = 0xF264C46C;
constexpr uint32_t COM_DVAR_FIXED_FRAME_TIME = 0xF27A7AE8;
constexpr uint32_t COM_DVAR_MAX_FRAME_TIME = 0x4EFEDEE1;
// On while a local server runs (the server keeps it): the main thread's packet loop leaves the
// sockets to the server thread, the file system does not restart, the game takes its console
// commands.
constexpr uint32_t COM_DVAR_SERVER_RUNNING = 0x71FC31FE;
constexpr uint32_t COM_DVAR_ANIMTREE_OPTION = 0x85FC5750;
// The shared zones of the front end: the virtual lobby's room and the depot.
constexpr uint32_t COM_DVAR_DEPOT_ENABLED = 0xA0C4C40D;
constexpr uint32_t COM_DVAR_VLOBBY_ZONE = 0x12819974;
constexpr uint32_t COM_DVAR_DEPOT = 0xB8382E36;
constexpr uint32_t COM_DVAR_DEPOT_READY = 0x096C90F4;
constexpr const char* COM_SHARED_ZONE = "common_mp";
constexpr const char* COM_DEPOT_ZONE = "common_depot_mp";
constexpr const char* COM_VLOBBY_SECOND_ZONE_SUFFIX = "_path";

constexpr int COM_SMOOTHING_SLOTS = 3;
constexpr int COM_SMOOTHING_LONG_FRAME = 40;  // longer frames pass unsmoothed
constexpr int COM_FRAME_CLAMP_NO_SERVER = 5000;
constexpr float COM_SLOW_SCALE = 0.1f;        // below it the frame-rate cap follows the scale
constexpr float COM_SLOW_SCALE_FPS = 320.0f;
constexpr int COM_PACKET_BUFFER_SIZE = 0x20000;
constexpr int32_t COM_LOOPBACK_LEAD_MS = 200;
// Refused datagrams a packet pass reads over before it leaves the game socket for the next pass
// and reads on from the peer network alone, and again as many there (a socket's default buffer
// holds about 256 small datagrams): junk can neither hold the match's packets back nor keep a
// pass reading for ever.
constexpr int COM_MAX_REJECTED_DATAGRAMS = 128;
// The pace of an engine whose picture nobody sees: a frame per server tick.
constexpr int COM_UNSEEN_FRAME_MSEC = 50;

void Com_Frame();
// Before a frame of the main loop: an engine out of any game (its client disconnected) whose
// picture nobody sees (it has no window, or its window is minimised or hidden) and that hosts no
// lobby party waits out the rest of COM_UNSEEN_FRAME_MSEC since the last frame. The menus, the
// server and the network go on; the picture is drawn and presented at this pace only. A window
// shown again, or a connection begun, has the frame rate back from the next frame.
void Com_PaceUnseenFrame();
// True while the engine's picture can be seen: it has a window, and the window is neither
// minimised nor hidden.
bool Com_IsPictureSeen();
void Com_FrameBody();
void Com_EventLoop();
void Com_PacketLoop();
// The server thread's packet pass: the sockets while the server-running setting is on, then
// the local client's loopback packets up to the local-packet deadline, then the queued user
// commands.
void Com_ServerPacketLoop();
// Zone upkeep each frame: the virtual lobby's zones once requested, then the depot.
void Com_UpdateSharedZones();
// Sets the three request flags (the lobby zones, a depot reload, a depot unload).
void Com_RequestSharedZones();

int Com_ScaleFrameTime(int msec);
void Com_UpdateTimeScaleRamp(int msec);
void Com_SetTimeScaleRamp(float startScale, float endScale, int durationMs);
float Com_ScaleSecondaryTime(float seconds);
float Com_GetTimeScaleFactor();
float Com_GetFixedTimeScale();
void Com_ResetFrameTimes();
// Milliseconds of the frame clock since the last frame started.
int32_t Com_MsecSinceFrameStart();

// Timing start (engine initialisation): last frame time = now, ramps off, secondary scale 1.0,
// no ramp delay. The time scale itself is set apart (1.0 at start and at every restart).
void Com_InitFrameTimes();
void Com_SetTimeScale(float scale);
// The last frame time, as other subsystems read it.
int32_t Com_GetFrameTime();

// The frame's rules on their own.
int Com_CalcMinFrameMsec(int maxFps, float effectiveScale);
// Smooths one measured frame into the given slot of the three; the frame seconds go to
// *outSeconds.
int Com_SmoothFrameTime(int msec, float seconds, int minFrameMsec, int slot, float* outSeconds);

// The disk-cache reset gesture: 14 steps, each a pair of keys (gamepad, keyboard), the
// progress lost after this long without an advance.
constexpr int COM_DISK_CACHE_RESET_STEPS = 14;
constexpr uint32_t COM_DISK_CACHE_RESET_PATIENCE_MS = 1000;

// One frame of the gesture with keyDown telling whether a key code is down now; true when its
// last step was completed (the progress is then back at 0).
bool Com_AdvanceDiskCacheResetSequence(bool (*keyDown)(int key), uint32_t nowMs);
int Com_GetDiskCacheResetProgress();
// Local client 0, while the main menu is up: a completed gesture clears both disk-cache tables
// and restarts the process.
void Com_CheckDiskCacheResetSequence(int localClient);

// Results of the last frame body.
int Com_GetMinFrameMsec();
int Com_GetFrameMsec();
int Com_GetScaledFrameMsec();

// The frame clock (Sys_GetTimeMs unless replaced); null restores it. Tests install a fake.
void Com_SetFrameClock(uint32_t (*clock)());
// Every timing value back to the state at process start (frame counter and sums 0).
void Com_ResetFrameState();
