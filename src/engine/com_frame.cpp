/*
 * Runs the main thread's frame: it waits out the frame-rate cap, measures and smooths the elapsed
 * time, scales it, and hands the result to the server, the client, zone streaming and the
 * ragdolls. The state sits in one static record, and the scale found in one frame sets the cap of
 * the next. Window events and network packets are drained several times a frame through one event
 * loop, which ends with the packet loop. Errors thrown on the way land in Com_Frame, which cleans
 * up, recovers and rebuilds the front end. The same code polls the shared lobby and depot zones
 * and watches the key sequence that resets the disk cache.
 */
#include "core/platform/com_frame.h"

#include <cstdlib>

#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/config_files.h"
#include "core/config/dvar.h"
#include "core/input/mouse.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "core/platform/sys_event.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/platform/sys_window.h"
#include "core/text/q_string.h"
#include "database/db_registry.h"
#include "database/db_stream.h"
#include "database/db_zonelist.h"
#include "net/msg.h"
#include "net/net_loopback.h"
#include "net/net_reliable.h"
#include "net/net_socket.h"
#include "online/platform/live_pending_join.h"
#include "physics/ragdoll.h"
#include "online/community/disk_cache.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/live_main.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam.h"
#include "online/platform/server_acquire.h"
#include "render/backend/r_init.h"
#include "render/frontend/r_scene.h"
#include "render/frontend/r_workers.h"
#include "render/resources/r_shader_upload.h"
#include "render/resources/r_stream.h"
#include "script/scr_animtree.h"
#include "server/sv_main.h"
#include "server/server.h"
#include "server/sv_packet.h"
#include "ui/lui/lui_menu_queries.h"
#include "ui/menus/ui_main.h"

// Progress is kept in the scale that the ramp drives, not here. Com_AdvanceRamp uses the two times
// only through their difference, which together with the two scales gives the slope.
struct ComTimeScaleRamp {
  bool active;
  float startScale;
  float endScale;
  int32_t startTime;
  int32_t endTime;
};

// The initialisers are the reset state: Com_ResetFrameState assigns a fresh record, so a new field
// needs a default that is right for a restart too.
struct ComFrameGlobals {
  uint32_t (*clock)() = Sys_GetTimeMs;
  int32_t lastFrameTime = 0;
  int minFrameMsec = 1;
  uint32_t frameCounter = 0;
  uint32_t completedFrames = 0;
  int msecSums[COM_SMOOTHING_SLOTS] = {};
  float secondsSums[COM_SMOOTHING_SLOTS] = {};
  float timeScale = 1.0f;
  float effectiveScale = 1.0f;  // read by the next frame's cap
  // Fraction of a millisecond left by the last scaled frame. At scale 0.5, two 5 ms frames give 2
  // and then 3, not 2 and 2.
  float scaleRemainder = 0.0f;
  ComTimeScaleRamp ramp = {};
  ComTimeScaleRamp secondaryRamp = {};
  float secondaryScale = 1.0f;
  int rampDelay = 0;
  int frameMsec = 0;
  float frameSeconds = 0.0f;
  int scaledMsec = 0;
};

static ComFrameGlobals s_comFrame;

// keyWasDown holds the previous call's sample, from which new presses are told apart from keys
// still held; held joins the two alternative keys of a step.
struct ComDiskCacheResetState {
  int progress;
  uint32_t lastAdvanceMs;
  bool keyWasDown[COM_DISK_CACHE_RESET_STEPS][2];
  bool held[COM_DISK_CACHE_RESET_STEPS];
};

static ComDiskCacheResetState s_diskCacheReset;

// Left, left, right, right, up, up, down, down, left, right, up, down, then the two sticks
// (or page up, page down).
static const int s_diskCacheResetKeys[COM_DISK_CACHE_RESET_STEPS][2] = {
    {22, 156}, {22, 156}, {23, 157}, {23, 157}, {20, 154}, {20, 154}, {21, 155},
    {21, 155}, {22, 156}, {23, 157}, {20, 154}, {21, 155}, {16, 164}, {17, 163},
};

// The signed type lets callers subtract two times and see a clock that stepped back as a negative
// difference.
static int32_t Com_Now() { return static_cast<int32_t>(s_comFrame.clock()); }

// Null puts the system clock back. The waits compare this pointer with Sys_GetTimeMs and sleep
// only when it matches.
void Com_SetFrameClock(uint32_t (*clock)()) { s_comFrame.clock = clock ? clock : Sys_GetTimeMs; }

// The installed clock outlives the reset, so it is saved before the record is overwritten and put
// back afterwards.
void Com_ResetFrameState() {
  uint32_t (*clock)() = s_comFrame.clock;
  s_comFrame = ComFrameGlobals{};
  s_diskCacheReset = ComDiskCacheResetState{};
  s_comFrame.clock = clock;
}

void Com_InitFrameTimes() {
  s_comFrame.lastFrameTime = Com_Now();
  s_comFrame.ramp.active = false;
  s_comFrame.secondaryRamp.active = false;
  s_comFrame.secondaryScale = 1.0f;
  s_comFrame.rampDelay = 0;
}

void Com_SetTimeScale(float scale) { s_comFrame.timeScale = scale; }
int32_t Com_GetFrameTime() { return s_comFrame.lastFrameTime; }
int Com_GetMinFrameMsec() { return s_comFrame.minFrameMsec; }
int Com_GetFrameMsec() { return s_comFrame.frameMsec; }
int Com_GetScaledFrameMsec() { return s_comFrame.scaledMsec; }
float Com_GetTimeScaleFactor() { return s_comFrame.timeScale; }

// Gives the setting's own number as a float, not a ratio to the real frame time: 50 returns 50.0,
// and 0, which means off, returns 1.0.
float Com_GetFixedTimeScale() {
  int fixed = Dvar_GetIntByHash(COM_DVAR_FIXED_FRAME_TIME);
  return fixed ? static_cast<float>(fixed) : 1.0f;
}

// Clearing the carried sums with the start time keeps time from before the call out of the next
// smoothed frames.
void Com_ResetFrameTimes() {
  s_comFrame.lastFrameTime = Com_Now();
  for (int i = 0; i < COM_SMOOTHING_SLOTS; i++) {
    s_comFrame.msecSums[i] = 0;
    s_comFrame.secondsSums[i] = 0.0f;
  }
}

int32_t Com_MsecSinceFrameStart() { return Com_Now() - s_comFrame.lastFrameTime; }

// The frame-rate cap's test as the frame waits on it. No worker job is ever queued for the main
// thread to help with, so the test sleeps out the rest of the frame time first (on the real
// clock; a test's clock is only read).
static bool Com_FrameTimeReachedAfterSleep() {
  // With an 11 ms minimum and 4 ms gone this sleeps 7 ms. The answer still comes from
  // R_FrameTimeElapsed, not from the sleep having returned.
  const int32_t left = s_comFrame.minFrameMsec - (Com_Now() - s_comFrame.lastFrameTime);
  if (left > 0 && s_comFrame.clock == Sys_GetTimeMs) Sys_Sleep(left);
  return R_FrameTimeElapsed();
}

// Turns a frame rate into the shortest frame in whole milliseconds. The division rounds down, so
// 85 gives 11 ms; a rate of 0 means no cap and gives 1 ms.
int Com_CalcMinFrameMsec(int maxFps, float effectiveScale) {
  int cap = maxFps;
  if (effectiveScale < COM_SLOW_SCALE) {
    int slowCap = static_cast<int>(effectiveScale * COM_SLOW_SCALE_FPS);
    // A slow cap cut down to 0 would read as "no cap" below, so it is held at 1.
    if (slowCap < 1) slowCap = 1;
    // A limit of 0 is no limit, so it has to be tested apart; a plain comparison would keep it in
    // place of the slow cap.
    if (cap == 0 || cap > slowCap) cap = slowCap;
  }
  if (cap <= 0) return 1;
  int msec = 1000 / cap;
  return msec < 1 ? 1 : msec;
}

// Spreads time over three rotating sums; the fixed divisors and indexes need exactly three slots.
// At a steady 12 ms the chosen slot holds 36 and the others 24 and 12: the frame reports 12 and
// carries (72 - 72) / 3 = 0. After a reset the first three such frames report 4, 8 and 12.
int Com_SmoothFrameTime(int msec, float seconds, int minFrameMsec, int slot, float* outSeconds) {
  int* sums = s_comFrame.msecSums;
  float* secondSums = s_comFrame.secondsSums;
  // A long frame is reported whole and unsmoothed. The other slots take only the threshold amount,
  // so one hitch does not stretch the frames after it by its full length.
  if (msec > COM_SMOOTHING_LONG_FRAME) {
    for (int i = 0; i < COM_SMOOTHING_SLOTS; i++) {
      sums[i] += COM_SMOOTHING_LONG_FRAME;
      secondSums[i] += COM_SMOOTHING_LONG_FRAME * 0.001f;
    }
    sums[slot] = 0;
    secondSums[slot] = 0.0f;
    *outSeconds = seconds;
    return msec;
  }
  for (int i = 0; i < COM_SMOOTHING_SLOTS; i++) {
    sums[i] += msec;
    secondSums[i] += seconds;
  }
  // Each frame reports about a third of the last three; the + slot spreads the remainder.
  int m = sums[slot] > minFrameMsec ? sums[slot] : minFrameMsec;
  int frameMsec = (m + slot) / 3;
  // A sum of 1 in slot 0 or 1 divides down to 0; the reported frame stays at least 1 ms.
  if (frameMsec == 0) frameMsec = 1;
  sums[slot] = (sums[0] + sums[1] + sums[2] - 2 * m) / 3;
  float g = secondSums[slot] > minFrameMsec * 0.001f ? secondSums[slot] : minFrameMsec * 0.001f;
  *outSeconds = g / 3.0f;
  // The same carry as the integer one, (sum - 2g) / 3, written over 6.
  secondSums[slot] = (2.0f * (secondSums[0] + secondSums[1] + secondSums[2]) - 4.0f * g) / 6.0f;
  return frameMsec;
}

// Moves the ramp's scale on by msec of frame time; the ramp ends at its end scale.
static void Com_AdvanceRamp(ComTimeScaleRamp* ramp, float* scale, float msec) {
  if (!ramp->active) return;
  // Equal times would divide by zero below, and equal scales leave nothing to travel, so both
  // cases jump to the end.
  if (ramp->endTime == ramp->startTime || ramp->startScale == ramp->endScale) {
    *scale = ramp->endScale;
    ramp->active = false;
    return;
  }
  // Steps from the current scale along the slope: going from 1.0 to 0.5 over 1000 ms, a 20 ms
  // frame moves it by -0.01.
  float v = *scale + (ramp->endScale - ramp->startScale) * msec /
                         static_cast<float>(ramp->endTime - ramp->startTime);
  bool rising = ramp->endScale > ramp->startScale;
  if ((rising && v >= ramp->endScale) || (!rising && v <= ramp->endScale)) {
    *scale = ramp->endScale;
    ramp->active = false;
  } else {
    *scale = v;
  }
}

void Com_UpdateTimeScaleRamp(int msec) {
  // The frame that uses up the delay does not move the ramp as well; movement starts with the next
  // one.
  if (s_comFrame.rampDelay > 0) {
    s_comFrame.rampDelay -= msec;
    return;
  }
  Com_AdvanceRamp(&s_comFrame.ramp, &s_comFrame.timeScale, static_cast<float>(msec));
}

// Places the ramp so that its line passes through the current scale now. From 1.0 to 0.5 over 1000
// ms with the scale at 0.75, it began 500 ms ago and ends 500 ms ahead. a and b must differ, which
// the caller checks first.
static void Com_ArmRamp(ComTimeScaleRamp* ramp, float current, float a, float b, int d) {
  ramp->active = true;
  ramp->startScale = a;
  ramp->endScale = b;
  ramp->startTime = s_comFrame.lastFrameTime + static_cast<int32_t>((a - current) * d / (b - a));
  ramp->endTime = s_comFrame.lastFrameTime + static_cast<int32_t>((b - current) * d / (b - a));
}

void Com_SetTimeScaleRamp(float startScale, float endScale, int durationMs) {
  s_comFrame.rampDelay = 0;
  // Equal ends set both scales at once and stop both ramps; this is also how a restart cancels a
  // ramp still running.
  if (endScale == startScale) {
    s_comFrame.timeScale = endScale;
    s_comFrame.secondaryScale = endScale;
    s_comFrame.ramp.active = false;
    s_comFrame.secondaryRamp.active = false;
    return;
  }
  Com_ArmRamp(&s_comFrame.ramp, s_comFrame.timeScale, startScale, endScale, durationMs);
  Com_ArmRamp(&s_comFrame.secondaryRamp, s_comFrame.secondaryScale, startScale, endScale,
              durationMs);
}

// Each call moves the secondary ramp on, so a second call for the same frame would run it twice as
// fast. The result is held at 1 ms or more.
float Com_ScaleSecondaryTime(float seconds) {
  Com_AdvanceRamp(&s_comFrame.secondaryRamp, &s_comFrame.secondaryScale, seconds * 1000.0f);
  float scaled = s_comFrame.secondaryScale * seconds;
  return scaled > 0.001f ? scaled : 0.001f;
}

// The ramp is advanced by the unscaled time, so its length does not change with the scale it
// produces. A fixed frame time wins over the time scale.
int Com_ScaleFrameTime(int msec) {
  Com_UpdateTimeScaleRamp(msec);
  int fixed = Dvar_GetIntByHash(COM_DVAR_FIXED_FRAME_TIME);
  int result;
  if (fixed != 0) {
    // The ratio actually applied, kept for the next frame's cap: a fixed 50 over a 10 ms frame
    // gives 5.0. A 0 ms frame counts as 1 to avoid the division by zero.
    s_comFrame.effectiveScale = static_cast<float>(fixed) / static_cast<float>(msec > 0 ? msec : 1);
    s_comFrame.scaleRemainder = 0.0f;
    result = fixed;
  } else if (s_comFrame.timeScale == 1.0f) {
    s_comFrame.effectiveScale = 1.0f;
    s_comFrame.scaleRemainder = 0.0f;
    result = msec;
  } else {
    s_comFrame.effectiveScale = s_comFrame.timeScale;
    float acc = s_comFrame.scaleRemainder + static_cast<float>(msec) * s_comFrame.timeScale;
    result = static_cast<int>(acc);
    s_comFrame.scaleRemainder = acc - static_cast<float>(result);
  }
  // A scale small enough to give 0 still advances the game by 1 ms.
  return result > 1 ? result : 1;
}

// The message buffer of a packet loop, from the scratch region (the calling thread's end).
struct ComPacketBuffer {
  ScratchBuffer scratch;
  uint8_t* data;
  // Borrowing and returning are tied to the object's lifetime, so an error thrown out of a packet
  // handler returns the buffer too. data must not be used after that.
  ComPacketBuffer() {
    Scratch_Begin(&scratch, COM_PACKET_BUFFER_SIZE);
    data = static_cast<uint8_t*>(Scratch_GetBuffer(&scratch));
  }
  ~ComPacketBuffer() { Scratch_End(&scratch); }
  // Packets share the same bytes, so a handler has to be done with the message by the time it
  // returns.
  void Reset(NetMsg* msg) const { MSG_Init(msg, data, COM_PACKET_BUFFER_SIZE); }
};

// One pass over the sockets, every packet to the handler, until nothing is waiting or the
// handler asks to stop. Refused datagrams are passed over: past the first
// COM_MAX_REJECTED_DATAGRAMS of them only the peer network, which carries the match, is read, and
// past as many more the pass ends. True when a packet came.
static bool Com_ReadSocketPackets(const ComPacketBuffer& buffer, NetMsg* msg, NetAdr* from,
                                  NetPacketResult (*read)(NetAdr*, NetMsg*), bool (*handle)(NetAdr*, NetMsg*)) {
  bool received = false;
  int rejected = 0;
  for (;;) {
    const NetPacketResult result =
        rejected < COM_MAX_REJECTED_DATAGRAMS ? read(from, msg) : NET_GetRoutedPacket(from, msg);
    if (result == NET_PACKET_NONE) break;
    if (result == NET_PACKET_REJECTED) {
      buffer.Reset(msg);
      if (++rejected >= 2 * COM_MAX_REJECTED_DATAGRAMS) break;
      continue;
    }
    received = true;
    const bool more = handle(from, msg);
    buffer.Reset(msg);
    // The buffer was reset before this test, so the caller can go on with the same message after
    // an early stop.
    if (!more) break;
  }
  return received;
}

static bool Com_ClientSocketPacket(NetAdr* from, NetMsg* msg) {
  CL_PacketEvent(0, from, msg, static_cast<uint32_t>(Com_Now()));
  return true;
}

// A packet may end the server, so the setting is read again after each one, and false stops the
// pass.
static bool Com_ServerSocketPacket(NetAdr* from, NetMsg* msg) {
  SV_PacketEvent(*from, msg);
  return Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING);
}

// Loopback packets go first, then the queued ones, and the sockets last, each source being drained
// before the next is touched.
void Com_PacketLoop() {
  ComPacketBuffer buffer;
  NetMsg msg;
  NetAdr from;
  buffer.Reset(&msg);
  while (NET_GetClientLoopPacket(0, &from, &msg)) {
    CL_PacketEvent(0, &from, &msg, static_cast<uint32_t>(Com_Now()));
    buffer.Reset(&msg);
  }
  while (NET_ReadQueuedPacket(&from, &msg)) {
    CL_PacketEvent(0, &from, &msg, static_cast<uint32_t>(Com_Now()));
    buffer.Reset(&msg);
  }
  // While a local server runs, its own thread reads the sockets.
  if (Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) return;
  Com_ReadSocketPackets(buffer, &msg, &from, NET_GetClientPacket, Com_ClientSocketPacket);
}

void Com_ServerPacketLoop() {
  ComPacketBuffer buffer;
  NetMsg msg;
  NetAdr from;
  buffer.Reset(&msg);
  // With the server not running, the sockets are not read here at all.
  const bool socketTraffic = Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING) &&
                             Com_ReadSocketPackets(buffer, &msg, &from, NET_GetServerPacket, Com_ServerSocketPacket);
  // The local player's packets run at most this far (in server time) ahead of the last
  // socket traffic while enough remote clients play.
  if (socketTraffic || !SV_EnoughRemoteClients()) {
    const int32_t wanted = g_svs.time + COM_LOOPBACK_LEAD_MS;
    // Compared by difference and moved only forward, so a smaller wanted time never pulls the
    // deadline back.
    if (wanted - g_svs.localPacketDeadline > 0) g_svs.localPacketDeadline = wanted;
  }
  // Once server time passes the deadline, local packets stay in the loopback queue until socket
  // traffic or a lack of remote clients moves it on.
  while (g_svs.time - g_svs.localPacketDeadline <= 0 && NET_GetLoopPacket(NETSRC_SERVER, &from, &msg)) {
    // The setting is tested per packet: with the server stopped, the queue is still emptied but
    // its packets are dropped.
    if (Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) SV_PacketEvent(from, &msg);
    buffer.Reset(&msg);
  }
  if (Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING)) SV_RunQueuedUsercmds();
}

// Takes over the event's data and frees it, so a pusher must have allocated it with malloc. The
// newline is added even after an empty event and ends the command.
static void Com_QueueConsoleLine(SysEvent* ev) {
  char* text = static_cast<char*>(ev->data);
  if (text && ev->dataLength > 0) {
    // The length counts the terminator; a pusher that left it out loses its last byte only.
    text[ev->dataLength - 1] = 0;
    CmdBuf_AddText(0, text);
  }
  free(ev->data);
  CmdBuf_AddText(0, "\n");
}

// The empty event is the way out, so a normal pass over the events finishes with the packet loop.
void Com_EventLoop() {
  for (;;) {
    SysEvent ev = Sys_PopEvent();
    switch (ev.type) {
      case SE_NONE:
        Com_PacketLoop();
        return;
      case SE_KEY:
        CL_KeyEvent(0, static_cast<int>(ev.value), static_cast<int>(ev.value2), ev.time);
        break;
      case SE_CHAR:
        CL_CharEvent(0, static_cast<int>(ev.value));
        break;
      case SE_CONSOLE:
        Com_QueueConsoleLine(&ev);
        break;
      case SE_ACTIVATE:
        // The small-heap statistics mark follows with its module.
        Sys_ActivateMouse(static_cast<int>(ev.value));
        // Done on gaining and on losing focus alike: a key let go while another window has the
        // focus would otherwise seem held.
        CL_ReleaseAllKeys(0);
        Sys_UpdateKeyboardHook();
        break;
      case SE_IGNORED:
        break;
      default:
        // Freed before the error is raised, since an error that leaves by a throw would skip
        // anything after it.
        free(ev.data);
        Com_Error(ERR_FATAL, "\x1f" "Com_EventLoop: bad event type %i", static_cast<int>(ev.type));
        break;
    }
  }
}

// Requests stay set until the conditions for serving them hold, then are cleared as they are
// served.
struct ComSharedZonesState {
  bool lobbyRequested;
  bool depotReloadRequested;
  bool depotUnloadRequested;
};

static ComSharedZonesState s_sharedZones;

void Com_RequestSharedZones() {
  s_sharedZones.lobbyRequested = true;
  s_sharedZones.depotReloadRequested = true;
  s_sharedZones.depotUnloadRequested = true;
}

// One local client: the game is never split-screen.
static bool Com_IsLocalGame() { return Live_IsSystemLink(); }

static void Com_UnloadDepot() {
  const ZoneLoadRequest unload = {nullptr, 0, DB_ZONE_FLAG_DEPOT};
  DB_LoadZones(&unload, 1, DB_LOAD_ASYNC);
}

// Polled each frame. The lobby pair is requested first; the depot steps below wait until the
// second of the pair is loaded and, in an online game, run only over system link.
void Com_UpdateSharedZones() {
  // Every branch needs the shared zone: until zones load, nothing to do.
  if (!DB_IsZoneLoaded(COM_SHARED_ZONE, 0)) return;
  const bool depotEnabled = Dvar_GetBoolByHash(COM_DVAR_DEPOT_ENABLED);
  char room[DB_ZONE_NAME_SIZE];
  char path[DB_ZONE_NAME_SIZE];
  I_strncpy(room, Dvar_GetStringByHash(COM_DVAR_VLOBBY_ZONE), sizeof(room));
  I_snprintf(path, sizeof(path), "%s%s", room, COM_VLOBBY_SECOND_ZONE_SUFFIX);
  if (depotEnabled && s_sharedZones.lobbyRequested && (Live_IsOnlineGame() || Com_IsLocalGame()) &&
      !Live_IsJoinInProgress()) {
    s_sharedZones.lobbyRequested = false;
    const ZoneLoadRequest lobby[2] = {{room, DB_ZONE_FLAG_BACKGROUND_MAP, 0},
                                      {path, DB_ZONE_FLAG_BACKGROUND_MAP, 0}};
    DB_LoadZones(lobby, 2, DB_LOAD_ASYNC);
  }
  if (!DB_IsZoneLoaded(path, 0) || (Live_IsOnlineGame() && !Com_IsLocalGame())) return;
  const bool depot = Dvar_GetBoolByHash(COM_DVAR_DEPOT);
  if (s_sharedZones.depotUnloadRequested) {
    s_sharedZones.depotUnloadRequested = false;
    Com_UnloadDepot();
  }
  if (depot && s_sharedZones.depotReloadRequested) {
    s_sharedZones.depotReloadRequested = false;
    Com_UnloadDepot();
  }
  const bool depotLoaded = DB_IsZoneLoaded(COM_DEPOT_ZONE, 0);
  // The two presence tests keep a depot that is already loaded or listed from being requested
  // again on the next poll.
  if (depot && depotEnabled && !depotLoaded && !DB_IsZoneInLoadedList(COM_DEPOT_ZONE) &&
      !(DB_GetLoadedZoneFlags() & DB_ZONE_FLAG_TRANSIENT)) {
    const ZoneLoadRequest load = {COM_DEPOT_ZONE, DB_ZONE_FLAG_BACKGROUND_MAP | DB_ZONE_FLAG_DEPOT, 0};
    DB_LoadZones(&load, 1, DB_LOAD_ASYNC_NO_SYNC);
  }
  if (depotLoaded && !Dvar_GetBoolByHash(COM_DVAR_DEPOT_READY)) {
    Dvar_SetBoolByHash(COM_DVAR_DEPOT_READY, "", true);
  }
}

// Puts the main menu back when the client is disconnected and neither menu system shows anything.
// A join under way is left alone.
static void Com_CheckMainMenuReturn() {
  if (CL_GetConnectionState(0) != CA_DISCONNECTED || Live_IsJoinInProgress()) return;
  if (UI_GetActiveMenu(0) != UIMENU_NONE || LUI_AnyActiveMenusInStack(0)) return;
  UI_SetActiveMenu(0, UI_GetReturnMenuCommand());
}

// Advances only on a new press. Keys are sampled for the whole table on each call, so holding left
// does not pass both left steps; it must be released and pressed again. Too long a pause starts
// over.
bool Com_AdvanceDiskCacheResetSequence(bool (*keyDown)(int key), uint32_t nowMs) {
  ComDiskCacheResetState& st = s_diskCacheReset;
  bool pressed[COM_DISK_CACHE_RESET_STEPS];
  bool anyDown = false;
  for (int i = 0; i < COM_DISK_CACHE_RESET_STEPS; i++) {
    pressed[i] = false;
    for (int k = 0; k < 2; k++) {
      const bool down = keyDown(s_diskCacheResetKeys[i][k]);
      pressed[i] = pressed[i] || (down && !st.keyWasDown[i][k]);
      st.keyWasDown[i][k] = down;
    }
    st.held[i] = st.keyWasDown[i][0] || st.keyWasDown[i][1];
    anyDown = anyDown || st.held[i];
  }
  const int32_t sinceAdvance = static_cast<int32_t>(nowMs - st.lastAdvanceMs);
  if (sinceAdvance > static_cast<int32_t>(COM_DISK_CACHE_RESET_PATIENCE_MS)) {
    st.progress = 0;
  }
  if (pressed[st.progress]) {
    st.progress++;
    st.lastAdvanceMs = nowMs;
    if (st.progress == COM_DISK_CACHE_RESET_STEPS) {
      st.progress = 0;
      return true;
    }
  } else if (anyDown && st.progress > 0 && !st.held[st.progress - 1]) {
    st.progress = 0;
  }
  return false;
}

int Com_GetDiskCacheResetProgress() { return s_diskCacheReset.progress; }

static bool Com_IsLocalClientKeyDown(int key) { return CL_IsKeyDown(0, key); }

void Com_CheckDiskCacheResetSequence(int localClient) {
  (void)localClient;  // the gesture is read from local client 0 only
  if (!Com_AdvanceDiskCacheResetSequence(Com_IsLocalClientKeyDown, Sys_GetTimeMs())) return;
  DiskCache_Reset(0);
  DiskCache_Reset(1);
  Sys_RestartProcess();
}

// Steps 2 to 10: the frame-rate cap, the wait and the measured, smoothed frame time.
static void Com_MeasureFrame(int* slot) {
  // This frame's scale is not known yet, so the cap uses the one the previous frame left.
  s_comFrame.minFrameMsec =
      Com_CalcMinFrameMsec(Dvar_GetIntByHash(COM_DVAR_MAX_FPS), s_comFrame.effectiveScale);
  Sys_UpdateThreadAffinity();
  *slot = static_cast<int>(s_comFrame.frameCounter++ % COM_SMOOTHING_SLOTS);
  Com_EventLoop();
  // After the clock steps back, the wait below would last until it caught up again; starting the
  // frame from now avoids that.
  if (Com_Now() - s_comFrame.lastFrameTime < 0) s_comFrame.lastFrameTime = Com_Now();
  R_ProcessWorkerCmdsUntil(Com_FrameTimeReachedAfterSleep, 1);
  // Input and packets that came in during the wait still reach this frame.
  Com_EventLoop();

  int32_t now = Com_Now();
  int msec = now - s_comFrame.lastFrameTime;
  s_comFrame.lastFrameTime = now;
  // The event loop may have seen the clock step back again since the check above.
  if (msec < 0) msec = 0;
  int clamp = Dvar_GetBoolByHash(COM_DVAR_SERVER_RUNNING) ? Dvar_GetIntByHash(COM_DVAR_MAX_FRAME_TIME)
                                                          : COM_FRAME_CLAMP_NO_SERVER;
  // A long stall, such as a load, advances the game by the limit at most instead of its full
  // length.
  if (msec > clamp) msec = clamp;
  float seconds = static_cast<float>(msec) * 0.001f;
  s_comFrame.frameMsec =
      Com_SmoothFrameTime(msec, seconds, s_comFrame.minFrameMsec, *slot, &s_comFrame.frameSeconds);
}

// The order matters: time is measured before it is scaled, commands queued by events run before
// the server frame, and the server runs before the client. A second event and command pass serves
// what arrived meanwhile.
void Com_FrameBody() {
  Com_WriteConfiguration();
  Sys_UpdateKeyboardHook();
  Scr_SetAnimTreeKeepAll(Dvar_GetBoolByHash(COM_DVAR_ANIMTREE_OPTION));

  int slot;
  Com_MeasureFrame(&slot);
  int scaled = Com_ScaleFrameTime(s_comFrame.frameMsec);
  s_comFrame.scaledMsec = scaled;

  CmdBuf_Execute(0, 0);
  GamerProfile_SyncDvarsFrame();
  Com_UpdateSharedZones();
  QZSteam_RunCallbacks();
  if (DB_IsZoneLoaded("common_mp", 0)) SV_Frame(scaled);
  ServerAcquire_TakeThreadResults();
  DataCentrePing_Frame();
  CL_RunClientFrame(scaled, s_comFrame.frameSeconds);
  DB_StreamSetFrameTime(scaled);
  Com_EventLoop();
  CmdBuf_Execute(0, 0);
  CL_ApplyPendingVideoChange();
  R_ShaderPreUpload_Frame();
  if (R_IsShaderPreloadPending()) R_PreuploadShaders();
  NET_ReliableFrame();
  CL_RunLocalClientFrame(0);
  // Cleared only after the client frame, so user-info changes made earlier in this frame are still
  // marked when it runs.
  Dvar_ClearModifiedFlags(DVAR_USERINFO);
  Com_CheckMainMenuReturn();
  Ragdoll_SetFrameTime(scaled);
  if (Com_IsSoundRunning()) CL_SoundFrame(0);
  CL_UpdateScreen();
  CL_UpdateRumble();
  if (UI_GetActiveMenu(0) == UIMENU_MAIN) Com_CheckDiskCacheResetSequence(0);
}

bool Com_IsPictureSeen() { return Sys_GetMainWindow() && !Sys_IsWindowMinimized(); }

void Com_PaceUnseenFrame() {
  // The lobby party of this machine answers its members every frame. A client in a game keeps
  // its frame rate: the client game plays only the events of the last snapshot a frame reaches,
  // and frames a tick apart would reach two snapshots often.
  if (Com_IsPictureSeen() || Party_IsLobbyActive() || CL_GetConnectionState(0) != CA_DISCONNECTED) return;
  // Measured from the frame's start, so the work already done counts towards the pause.
  const int32_t left = COM_UNSEEN_FRAME_MSEC - (Com_Now() - s_comFrame.lastFrameTime);
  if (left > 0 && s_comFrame.clock == Sys_GetTimeMs) Sys_Sleep(left);
}

void Com_Frame() {
  try {
    ComErrorJumpPoint jumpPoint;
    DB_FrameUpdate();
    Com_FrameBody();
    // Counts finished frames only; frameCounter also counts those an error cut short.
    s_comFrame.completedFrames++;
  } catch (const ComErrorJump&) {
    // Handled below, on either path.
  }
  // Tested after the try block because an error may be pending without having been thrown here.
  // Recovery is followed by Com_PostInit, which brings the front end back.
  if (Com_ErrorIsPending()) {
    Com_ErrorCleanup();
    Com_ReleaseErrorLock();
    Com_ErrorRecovery();
    Com_PostInit();
  }
}
