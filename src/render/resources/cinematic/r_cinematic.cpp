/*
 * Plays Bink movies, with the decoding done in ticks on a cinematic thread, or by hand in tests.
 * Callers post starts, stops and pauses into g_cin under small locks; a tick takes what lies in
 * the handover block, opens or seeks the movie, decodes a due frame and publishes the name and
 * play time that the queries read. Three counters tell a movie that ended by itself from one that
 * was stopped. Bink allocates from one fixed block, which is rewound at each open, so the old
 * movie must be closed first.
 */
#include "render/resources/cinematic/r_cinematic.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/memory/mem_heap.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/community/content_file_path.h"
#include "platform/file.h"
#include "render/frontend/r_cinematic.h"
#include "render/resources/cinematic/r_cinematic_local.h"
#include "render/resources/r_image.h"
#include "sound/snd_output_state.h"

// The thread aims at one tick per 15 ms. The pass time is capped at 14 so that at least 1 ms of
// sleep is left, however long a tick took.
constexpr int CIN_TICK_MS = 15;
constexpr int CIN_PASS_MAX_MS = 14;
constexpr uint32_t CIN_OPEN_FROM_MEMORY = 0x4104440;
constexpr uint32_t CIN_OPEN_LOOPING = 0x11044C0;
constexpr uint32_t CIN_OPEN_PLAIN = 0x1104440;
constexpr size_t CIN_IO_SIZE = 0x1000000;
constexpr uint32_t CIN_READ_BUFFER_FULL = 0x1000000;
constexpr uint32_t CIN_SMALL_BUFFER = 131072;
constexpr int CIN_LEAD_IN_MS = 600;

CinematicGlobals g_cin;

// Holds a critical section for one scope, so early returns release it too. Where locks nest around
// a tick, the player lock comes first, then handover, then playing; keep that order, or two
// threads can block each other.
CinLock::CinLock(int s) : section(s) { Sys_EnterCriticalSection(s); }
CinLock::~CinLock() { Sys_LeaveCriticalSection(section); }

static void R_Cinematic_CopyName(char* out, const char* name) {
  snprintf(out, CIN_NAME_SIZE, "%.*s", CIN_NAME_SIZE - 1, name ? name : "");
}

// Volumes go back to 1 after the zeroing, since 0 would be silence. A lastDecoded of -1 means no
// frame yet, because 0 is a valid buffer index. The finish and stop counters start out different,
// so the first ending counts as a finish.
static void R_Cinematic_ClearState() {
  g_cin.request = {};
  g_cin.request.volume = 1.0f;
  g_cin.handover = {};
  g_cin.pendingStart = {};
  g_cin.pendingStart.volume = 1.0f;
  g_cin.pauseRequested = g_cin.pauseSaved = CIN_PAUSE_PLAYING;
  g_cin.playing = {};
  g_cin.player = {};
  g_cin.player.lastDecoded = -1;
  g_cin.finishCounter = 1;
  g_cin.requestCounter = 1;
  g_cin.stopCounter = 0;
  g_cin.finished = false;
  g_cin.startPending = false;
  g_cin.uploadPending = false;
}

static void R_Cinematic_AllocateMemory() {
  // A block left from an earlier call is used again, so a second initialisation does not leak it.
  if (!g_cin.memory) g_cin.memory = static_cast<uint8_t*>(Mem_AlignedAllocZeroed(CIN_MEMORY_SIZE, 32));
  g_cin.memoryUsed = 0;
  g_cin.memoryBase = nullptr;
}

void R_Cinematic_Init() {
  R_Cinematic_ClearState();
  R_Cinematic_AllocateMemory();
  if (!g_cin.threadStarted) g_cin.threadStarted = Sys_StartCinematicThreadSlot(R_Cinematic_Thread);
  g_cin.player.soundOpened = BinkSetSoundSystem(BinkOpenXAudio2, 0);
  g_cin.initialised = true;
}

// Starts no thread and opens no sound system; the test drives playback through
// R_Cinematic_TickForTest.
void R_Cinematic_InitForTest(const char* movieFolder) {
  R_Cinematic_ClearState();
  R_Cinematic_AllocateMemory();
  g_cin.movieFolderForTest = movieFolder;
  g_cin.initialised = true;
}

void R_Cinematic_Shutdown() {
  if (!g_cin.initialised) return;
  // The stop is a request with an empty name, and it must reach a tick before the movie closes.
  // With no thread running, the tick is made here by hand. The movie has to be gone before its
  // memory is freed below, because Bink's own allocations lie in that block.
  R_Cinematic_Stop();
  if (g_cin.threadStarted) {
    R_Cinematic_UploadFrame(true);
  } else {
    R_Cinematic_UploadFrame(false);
    R_Cinematic_TickForTest();
  }
  R_Cinematic_ReleaseFrameBuffers();
  if (g_cin.memory) Mem_AlignedFree(g_cin.memory);
  g_cin.memory = nullptr;
  if (g_cin.player.soundOpened) BinkSetSoundSystem(BinkOpenXAudio2, -1);
  g_cin.player.soundOpened = false;
  BinkFreeGlobals();
  g_cin.initialised = false;
}

// Requests

static void R_Cinematic_SetPauseFromFlags(uint32_t flags) {
  CinLock pause(CIN_LOCK_PAUSE);
  g_cin.pauseRequested = (flags & CIN_FLAGS_START_PAUSED) ? CIN_PAUSE_FROM_START : CIN_PAUSE_PLAYING;
}

// There is one request slot: a second start made before the first is taken replaces it. The pause
// lock is released before the request lock is entered, so the two are not nested here.
void R_Cinematic_StartWithVolume(const char* name, uint32_t flags, int startTimeMs, float volume) {
  g_cin.finished = false;
  g_cin.startPending = true;
  R_Cinematic_SetPauseFromFlags(flags);
  CinLock request(CIN_LOCK_REQUEST);
  R_Cinematic_CopyName(g_cin.request.name, name);
  g_cin.request.volume = volume;
  g_cin.request.flags = flags;
  g_cin.request.startTime = startTimeMs;
  g_cin.request.pending = true;
}

void R_Cinematic_Start(const char* name, int flags, int startTimeMs) {
  R_Cinematic_StartWithVolume(name, static_cast<uint32_t>(flags), startTimeMs, 1.0f);
}

void R_Cinematic_Stop() {
  // Setting the two counters equal makes R_Cinematic_IsFinished false. For example, a movie that
  // ended under request 2 has finishCounter 2; stopping sets stopCounter to 2. When a later movie
  // ends under request 4, finishCounter becomes 4 and differs again.
  g_cin.stopCounter = g_cin.finishCounter.load();
  g_cin.finished = false;
  g_cin.startPending = false;
  CinLock request(CIN_LOCK_REQUEST);
  g_cin.request.name[0] = '\0';
  g_cin.request.volume = 1.0f;
  g_cin.request.flags = 0;
  g_cin.request.startTime = 0;
  g_cin.request.pending = true;
}

void R_Cinematic_SetPause(int state, bool force) {
  CinLock pause(CIN_LOCK_PAUSE);
  // A movie asked to start paused stays so until a caller passes force; an ordinary pause or
  // resume is dropped.
  if (!force && g_cin.pauseRequested == CIN_PAUSE_FROM_START) return;
  g_cin.pauseRequested = state;
}

// Parks one start for later without touching the current movie. An empty name means that none is
// parked.
void R_Cinematic_SetPendingStart(const char* name, uint32_t flags, float volume) {
  CinLock pending(CIN_LOCK_PENDING_START);
  R_Cinematic_CopyName(g_cin.pendingStart.name, name);
  g_cin.pendingStart.flags = flags;
  g_cin.pendingStart.volume = volume;
}

bool R_Cinematic_TakePendingStart() {
  CinLock pending(CIN_LOCK_PENDING_START);
  if (!g_cin.pendingStart.name[0]) return false;
  // Called with the pending-start lock held, so the pause and request locks are taken inside it.
  // The name is cleared after the call because the call still reads it.
  R_Cinematic_StartWithVolume(g_cin.pendingStart.name, g_cin.pendingStart.flags, 0, g_cin.pendingStart.volume);
  g_cin.pendingStart.name[0] = '\0';
  return true;
}

void R_Cinematic_ClearPendingStart() {
  CinLock pending(CIN_LOCK_PENDING_START);
  g_cin.pendingStart.name[0] = '\0';
  g_cin.pendingStart.volume = 1.0f;
  g_cin.pendingStart.flags = 0;
}

// Queries

bool R_Cinematic_IsFinished() { return g_cin.finished && g_cin.stopCounter != g_cin.finishCounter; }

bool R_Cinematic_IsActive() {
  // This test comes first because a movie that ended keeps its name in g_cin.playing until the
  // next start or stop is processed.
  if (R_Cinematic_IsFinished()) return false;
  CinLock playing(CIN_LOCK_PLAYING);
  return g_cin.playing.name[0] != '\0';
}

bool R_Cinematic_IsStartPending() { return g_cin.startPending; }

bool R_Cinematic_IsPaused() {
  CinLock pause(CIN_LOCK_PAUSE);
  return g_cin.pauseRequested == CIN_PAUSE_PAUSED || g_cin.pauseRequested == CIN_PAUSE_FROM_START;
}

bool R_Cinematic_GetPlaying(char* outName, size_t size, int* outTimeMs) {
  if (R_Cinematic_IsFinished()) return false;
  CinLock playing(CIN_LOCK_PLAYING);
  // On a false return neither output is written, so callers must not read them then.
  if (!g_cin.playing.name[0]) return false;
  if (outTimeMs) *outTimeMs = g_cin.playing.playTimeMs;
  if (outName && size) snprintf(outName, size, "%s", g_cin.playing.name);
  return true;
}

// The client's view: a movie plays; its frame ran (false once it ended); drawn full screen.
bool R_Cinematic_IsPlaying() { return R_Cinematic_IsActive(); }
// A start not yet opened by the cinematic thread still runs; without a player nothing does.
bool R_Cinematic_Frame() {
  if (!g_cin.initialised || R_Cinematic_IsFinished()) return false;
  return R_Cinematic_IsActive() || R_Cinematic_IsStartPending();
}
void R_Cinematic_Draw(int) { R_Cinematic_DrawFullScreen(); }

// Memory

void* CinematicHunk_Alloc(size_t size) {
  // Rounds up to the next multiple of 32: with 100 bytes used, the new piece starts at 128. The
  // sum is 64-bit so that a big request cannot wrap past the limit check.
  const uint64_t offset = (uint64_t{g_cin.memoryUsed} + 31) & ~uint64_t{31};
  if (!g_cin.memory || offset + size > CIN_MEMORY_SIZE) {
    const int64_t freeBytes = static_cast<int64_t>(CIN_MEMORY_SIZE) - static_cast<int64_t>(offset);
    Com_Error(ERR_FATAL, "CinematicHunk_Alloc failed for size %d bytes; only %d kilobytes free", static_cast<int>(size),
              static_cast<int>(freeBytes > 0 ? freeBytes / 1024 : 0));
  }
  g_cin.memoryUsed = static_cast<uint32_t>(offset + size);
  return g_cin.memory + offset;
}

// Single pieces are not given back. The space returns all at once when memoryUsed is rewound,
// either at the next open or between the two folder attempts.
static void R_Cinematic_HunkRelease(void*) {}

// The movie

static void R_Cinematic_BackgroundIO(bool run) {
  CinPlayer& p = g_cin.player;
  // Bink is told only about changes, and without a movie the call does nothing, so callers need
  // not check either. Note the inverted argument below: 0 lets reading run and 1 suspends it.
  if (!p.movie || p.backgroundReading == run) return;
  BinkControlBackgroundIO(p.movie, run ? 0 : 1);
  p.backgroundReading = run;
}

static void R_Cinematic_MarkFinished() {
  // The counter is set before the flag, so the ending is already tied to its request when the flag
  // goes up. Equal request and finish counters also keep the tick from marking the same ending
  // twice.
  g_cin.finishCounter = g_cin.requestCounter.load();
  g_cin.finished = true;
}

static void R_Cinematic_CloseMovie() {
  CinPlayer& p = g_cin.player;
  if (!p.movie) return;
  R_Cinematic_BackgroundIO(false);
  BinkClose(p.movie);
  p.movie = nullptr;
  g_cin.memoryBase = nullptr;
}

static void R_Cinematic_MoviePath(char* out, int size, int folder, const char* name) {
  // The test folder wins over everything, then a content override, then the normal base path.
  if (g_cin.movieFolderForTest) {
    snprintf(out, static_cast<size_t>(size), "%s/%s.bik", g_cin.movieFolderForTest, name);
    return;
  }
  if (Content_GetFilePathOverride(out, size, folder, name)) return;
  Sys_BuildBasePath(out, size, folder, name, ".bik");
}

// The whole file into the cinematic memory.
static const uint8_t* R_Cinematic_ReadWholeFile(const char* path, size_t* outSize, char* error) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    snprintf(error, CIN_ERROR_SIZE, "Open failed");
    return nullptr;
  }
  fseek(f, 0, SEEK_END);
  const long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  if (size == 0 || size < 0) {
    if (size == 0) {
      snprintf(error, CIN_ERROR_SIZE, "Zero file size");
    } else {
      snprintf(error, CIN_ERROR_SIZE, "GetFileSize failed (%i)", static_cast<int>(size));
    }
    fclose(f);
    return nullptr;
  }
  // A file too big for the block is a fatal error, not a failed open. The bytes must stay in place
  // while the movie is open, since Bink plays straight from them.
  auto* bytes = static_cast<uint8_t*>(CinematicHunk_Alloc(static_cast<size_t>(size)));
  const size_t got = fread(bytes, 1, static_cast<size_t>(size), f);
  fclose(f);
  if (got != static_cast<size_t>(size)) {
    snprintf(error, CIN_ERROR_SIZE, "Read was short (wanted %i got %i)", static_cast<int>(size), static_cast<int>(got));
    return nullptr;
  }
  *outSize = static_cast<size_t>(size);
  return bytes;
}

static HBINK R_Cinematic_TryOpen(const char* path, uint32_t flags, char* error) {
  HBINK movie = nullptr;
  if (flags & CIN_FLAG_PRELOAD) {
    size_t size = 0;
    const uint8_t* bytes = R_Cinematic_ReadWholeFile(path, &size, error);
    if (bytes) movie = BinkOpenMemory(bytes, size, CIN_OPEN_FROM_MEMORY);
    if (bytes && !movie) snprintf(error, CIN_ERROR_SIZE, "BinkOpen: %s", BinkGetError());
  } else {
    BinkSetIOSize(CIN_IO_SIZE);
    // Set before the open because a file movie begins with its background reading on; a failed
    // open takes it back. A preloaded movie leaves the flag alone.
    g_cin.player.backgroundReading = true;
    movie = BinkOpen(path, (flags & (CIN_FLAG_LOOP | CIN_FLAG_LOOP_TO_KEY)) ? CIN_OPEN_LOOPING : CIN_OPEN_PLAIN);
    if (!movie) {
      g_cin.player.backgroundReading = false;
      snprintf(error, CIN_ERROR_SIZE, "BinkOpen: %s", BinkGetError());
    }
  }
  if (movie && (flags & CIN_FLAGS_LOOPING)) BinkSetWillLoop(movie, 1);
  BinkSetError("");
  return movie;
}

static HBINK R_Cinematic_OpenNamed(const char* name, uint32_t flags, char* error) {
  char path[512];
  const uint32_t used = g_cin.memoryUsed;
  R_Cinematic_MoviePath(path, sizeof(path), 3, name);
  if (HBINK movie = R_Cinematic_TryOpen(path, flags, error)) return movie;
  // Gives back what the failed attempt took, such as a preloaded file's bytes, so the second
  // folder starts with the same room.
  g_cin.memoryUsed = used;
  R_Cinematic_MoviePath(path, sizeof(path), 2, name);
  return R_Cinematic_TryOpen(path, flags, error);
}

static uint32_t R_Cinematic_FrameAtTime(const BinkMovieInfo* info, int timeMs) {
  // Rounds to the nearest frame, counted from 0: at 30 frames per second, 520 ms is 15.6 and gives
  // 16. Bink counts frames from 1, so callers add 1.
  return static_cast<uint32_t>(std::floor(static_cast<double>(info->frameRate) / info->frameRateDiv / 1000.0 * timeMs + 0.5));
}

static void R_Cinematic_ApplyPause() {
  CinPlayer& p = g_cin.player;
  int requested;
  {
    CinLock pause(CIN_LOCK_PAUSE);
    requested = g_cin.pauseRequested;
  }
  if (requested == p.appliedPause) return;
  // Puts the change off while a library-paced movie's current buffer is index 0. appliedPause
  // stays as it was, so the next pass tries again.
  if ((p.flags & CIN_FLAG_LIBRARY_PACED) && g_cin.libraryBuffers.frameNum == 0) return;
  // Bink hears only of steps between playing and not playing; going from one kind of pause to the
  // other needs no call.
  if (requested == CIN_PAUSE_PLAYING || p.appliedPause == CIN_PAUSE_PLAYING) BinkPause(p.movie, requested >= 1);
  p.appliedPause = requested;
}

// Frame 0 means the start; the key frame at or before, reached with 0.6 s of lead-in.
static uint32_t R_Cinematic_Seek(uint32_t frame) {
  CinPlayer& p = g_cin.player;
  if (frame == 0) frame = 1;
  const uint32_t key = BinkGetKeyFrame(p.movie, frame, BINK_KEY_BEFORE);
  // Seeks go forward only: 0 tells the caller that the key frame lies behind the current frame and
  // nothing was moved.
  if (key < p.currentFrame) return 0;
  R_Cinematic_BackgroundIO(true);
  const BinkMovieInfo* info = BinkGetInfo(p.movie);
  // At 30 frames per second the lead is 30 * 600 / 1000 = 18 frames, so key frame 100 is
  // approached from 82. Key frame 10 would give -8, which becomes 1. The key frame itself is
  // returned, and the play time reads 0 until playback is past it.
  const int64_t lead = static_cast<int64_t>(info->frameRate) * CIN_LEAD_IN_MS / (static_cast<int64_t>(info->frameRateDiv) * 1000);
  const int64_t to = static_cast<int64_t>(key) - lead;
  BinkGoto(p.movie, static_cast<uint32_t>(to > 1 ? to : 1), BINK_GOTO_QUICK);
  p.currentFrame = BinkGetInfo(p.movie)->frameNum;
  return key;
}

static bool R_Cinematic_Open(const char* name, uint32_t flags, int startTime, uint32_t* frame, float volume) {
  CinPlayer& p = g_cin.player;
  R_Cinematic_RecordFrameCounters();
  const CinematicSound sound = R_Cinematic_ChooseSound(name);
  g_cin.memoryBase = g_cin.memory;
  // Rewinding hands out the same bytes again, so no earlier movie may still be open here. The
  // rewind and the allocator must both be in place before Bink opens anything.
  g_cin.memoryUsed = 0;
  BinkSetMemory(CinematicHunk_Alloc, R_Cinematic_HunkRelease);
  BinkSetSoundTrack(sound.count, sound.tracks);
  char error[CIN_ERROR_SIZE] = {};
  p.movie = R_Cinematic_OpenNamed(name, flags, error);
  // A movie that cannot be opened is replaced by the one called "default". The caller still
  // publishes the requested name, so queries report that name. When both fail, the request counts
  // as finished, and nobody waits for it.
  if (!p.movie) p.movie = R_Cinematic_OpenNamed("default", flags, error);
  if (!p.movie) {
    g_cin.memoryBase = nullptr;
    R_Cinematic_MarkFinished();
    return false;
  }
  p.currentFrame = BinkGetInfo(p.movie)->frameNum;
  CinematicSound scaled = sound;
  scaled.volume = sound.volume * volume;
  R_Cinematic_SetSpeakerVolumes(p.movie, &scaled);
  // The order matters: Bink describes the buffers it needs, the images are made, and the filled
  // description is registered before the first decode.
  BinkGetFrameBuffersInfo(p.movie, &g_cin.libraryBuffers);
  R_Cinematic_MakeBinkImage_PC();
  BinkRegisterFrameBuffers(p.movie, &g_cin.libraryBuffers);
  p.appliedPause = CIN_PAUSE_PLAYING;
  // With no position to reach, the pause is left to the first update.
  if (!startTime && !*frame) return true;
  R_Cinematic_ApplyPause();
  if (startTime) {
    const BinkMovieInfo* info = BinkGetInfo(p.movie);
    uint32_t target = R_Cinematic_FrameAtTime(info, startTime);
    // Wraps a time past the end of a looping movie: 12000 ms at 30 frames per second is frame 360,
    // which in a 300-frame movie becomes 60, then 61 in Bink's count. The test for zero frames
    // avoids a division by zero.
    if ((flags & CIN_FLAG_LOOP) && info->frames) target %= info->frames;
    target += 1;
    if (flags & CIN_FLAG_START_AT_KEY) target = BinkGetKeyFrame(p.movie, target, 0);
    BinkGoto(p.movie, target, (flags & CIN_FLAG_START_AT_KEY) ? 1 : 0);
    p.currentFrame = BinkGetInfo(p.movie)->frameNum;
  } else {
    *frame = R_Cinematic_Seek(*frame);
  }
  return true;
}

// One pass of the update; true when the movie ended.
static bool R_Cinematic_Update() {
  CinPlayer& p = g_cin.player;
  R_Cinematic_ApplyPause();
  const BinkMovieInfo* info = BinkGetInfo(p.movie);
  const bool libraryPaced = (p.flags & CIN_FLAG_LIBRARY_PACED) && g_cin.libraryBuffers.frameNum == 0;
  // In the library-paced case the pause is ignored, under the same condition that holds back
  // R_Cinematic_ApplyPause. Otherwise a paused movie decodes nothing, and a playing one waits
  // until Bink says the frame is due.
  const bool decode = libraryPaced ? BinkWait(p.movie) == 0
                                   : p.appliedPause == CIN_PAUSE_PLAYING && BinkWait(p.movie) == 0;
  const bool looping = (p.flags & CIN_FLAGS_LOOPING) != 0;
  if (decode) {
    const int next = (g_cin.libraryBuffers.frameNum + 1) % BINK_MAX_FRAME_BUFFERS;
    // The renderer may still be using the buffer about to be overwritten, so the wait must come
    // before the decode.
    R_Cinematic_WaitForRenderer(next);
    // The current buffer moves on only for a non-zero result; otherwise the same slot is tried
    // again at the next decode. Clearing uploaded marks the new picture as not yet sent to the
    // textures.
    if (BinkDoFrame(p.movie)) {
      g_cin.libraryBuffers.frameNum = static_cast<uint32_t>(next);
      p.lastDecoded = next;
      g_cin.frames[next].uploaded = false;
    }
    const bool last = info->frameNum >= info->frames;
    if (last && looping && !(p.flags & CIN_FLAG_PRELOAD)) R_Cinematic_BackgroundIO(true);
    if (last && (p.flags & CIN_FLAG_LOOP_TO_KEY)) {
      // For this kind of loop startTime is the point to return to, not where playback begins. A
      // start time of 2000 ms at 30 frames per second looks for a key frame from frame 61; if
      // there is none, the loop goes back to frame 1.
      const uint32_t at = R_Cinematic_FrameAtTime(info, p.startTime) + 1;
      const uint32_t key = BinkGetKeyFrame(p.movie, at, BINK_KEY_AFTER);
      BinkGoto(p.movie, key ? key : 1, 0);
    } else if (!last || looping) {
      BinkNextFrame(p.movie);
    }
    p.currentFrame = info->frameNum;
    if (looping) BinkSetWillLoop(p.movie, 1);
  }
  bool ended = false;
  if (!looping && info->frameNum >= info->frames && decode) {
    R_Cinematic_BackgroundIO(false);
    ended = true;
  }
  BinkRealtime rt;
  BinkGetRealtime(p.movie, &rt);
  {
    CinLock playing(CIN_LOCK_PLAYING);
    // A frame number with the top bit set is a wrapped negative and counts as not started.
    // Otherwise the time is frames times divisor over rate: 90 frames at 30/1 give 3000 ms. The
    // 64-bit product keeps long movies from overflowing.
    const bool past = rt.frameNum < 0x80000000u && p.currentFrame > g_cin.playing.targetFrame;
    g_cin.playing.playTimeMs =
        past ? static_cast<int>(static_cast<int64_t>(info->frameRateDiv) * rt.frameNum * 1000 / info->frameRate) : 0;
  }
  int fill = 0;
  if (p.flags & CIN_FLAG_PRELOAD) {
    fill = 100;
  } else {
    const uint32_t framesLeft = info->frames > info->frameNum ? info->frames - info->frameNum : 0;
    // Within the last second of the movie a small buffer leaves fill at 0, which keeps reading on.
    // A buffer below the full size that is not yet filled also counts as 0.
    const bool nearEnd = rt.readBufferSize >= 1 && rt.readBufferSize <= CIN_SMALL_BUFFER &&
                         framesLeft * info->frameRateDiv <= info->frameRate;
    if (!nearEnd) {
      if (rt.readBufferUsed >= rt.readBufferSize) {
        fill = 100;
      } else if (rt.readBufferSize >= CIN_READ_BUFFER_FULL) {
        fill = static_cast<int>(static_cast<uint64_t>(rt.readBufferUsed) * 100 / CIN_READ_BUFFER_FULL);
      }
    }
  }
  // Two limits stop the reading from flickering: it stops above 95 and resumes below 50. With
  // 0x600000 bytes used of a full-size buffer, fill is 37, so reading resumes.
  if (p.backgroundReading && fill > 95) R_Cinematic_BackgroundIO(false);
  else if (!p.backgroundReading && fill < 50) R_Cinematic_BackgroundIO(true);
  return ended;
}

// True when the tick ends here (a seek within the playing movie).
static bool R_Cinematic_StartNew() {
  CinPlayer& p = g_cin.player;
  char name[CIN_NAME_SIZE];
  R_Cinematic_CopyName(name, p.name);
  uint32_t frame = 0;
  // A name may carry a frame after a colon: "intro:120" opens intro and seeks to frame 120. The
  // cut is made in the local copy, so p.name keeps the whole text.
  if (char* colon = strchr(name, ':')) {
    *colon = '\0';
    frame = static_cast<uint32_t>(strtoul(colon + 1, nullptr, 10));
  }
  bool seekPlaying = false;
  {
    CinLock playing(CIN_LOCK_PLAYING);
    seekPlaying = p.movie && frame != 0 && I_stricmp(name, g_cin.playing.name) == 0;
  }
  if (seekPlaying) {
    const uint32_t reached = R_Cinematic_Seek(frame);
    if (reached) {
      CinLock playing(CIN_LOCK_PLAYING);
      g_cin.playing.playTimeMs = 0;
      g_cin.playing.targetFrame = reached;
      return true;
    }
    // The wanted key frame lies behind the current one, so the request counts as finished. The
    // emptied name makes the code below close the movie and open nothing.
    R_Cinematic_MarkFinished();
    name[0] = '\0';
  }
  R_Cinematic_CloseMovie();
  // A loop-to-key movie plays from its beginning, because its startTime is the loop point used by
  // the update.
  const int startTime = (p.flags & CIN_FLAG_LOOP_TO_KEY) ? 0 : p.startTime;
  const bool opened = name[0] && R_Cinematic_Open(name, p.flags, startTime, &frame, p.volume);
  // Taken after the open, which can be slow, so that queries on other threads do not wait for it.
  CinLock playing(CIN_LOCK_PLAYING);
  if (opened) {
    R_Cinematic_CopyName(g_cin.playing.name, name);
    g_cin.playing.targetFrame = frame;
    g_cin.playing.movieWidth = BinkGetInfo(p.movie)->width;
    g_cin.playing.movieHeight = BinkGetInfo(p.movie)->height;
  } else {
    g_cin.playing.name[0] = '\0';
    g_cin.playing.targetFrame = 0;
  }
  g_cin.playing.playTimeMs = 0;
  return false;
}

// The caller must hold the player lock, as both callers here do; the player's fields are used
// without further locking.
static void R_Cinematic_Tick() {
  CinPlayer& p = g_cin.player;
  if (SND_TakeDefaultDeviceChanged()) {
    if (p.movie) {
      CinLock handover(CIN_LOCK_HANDOVER);
      CinLock playing(CIN_LOCK_PLAYING);
      // After a sound device change the movie is handed over to itself, to be opened again at its
      // present time. startTime then holds the resume position and can no longer serve as the loop
      // point, so a loop to a key frame becomes a plain loop.
      g_cin.handover.startTime = g_cin.playing.playTimeMs;
      g_cin.handover.restartPending = true;
      if (g_cin.handover.flags & CIN_FLAG_LOOP_TO_KEY) {
        g_cin.handover.flags = (g_cin.handover.flags & ~CIN_FLAG_LOOP_TO_KEY) | CIN_FLAG_LOOP;
      }
    } else {
      p.soundOpened = BinkSetSoundSystem(BinkOpenXAudio2, 0);
    }
  }
  bool restart = false;
  {
    CinLock handover(CIN_LOCK_HANDOVER);
    if (g_cin.handover.restartPending) {
      R_Cinematic_CopyName(p.name, g_cin.handover.name);
      p.flags = g_cin.handover.flags;
      p.startTime = g_cin.handover.startTime;
      p.volume = g_cin.handover.volume;
      // A new number for each handover, even a stop, lets the ending of this request be told from
      // earlier ones. The fields are copied under the lock, and the opening follows after it is
      // released.
      g_cin.requestCounter++;
      g_cin.handover.restartPending = false;
      p.lastDecoded = -1;
      restart = true;
    }
  }
  if (restart && R_Cinematic_StartNew()) return;
  bool playing;
  {
    CinLock lock(CIN_LOCK_PLAYING);
    playing = g_cin.playing.name[0] != '\0';
  }
  // A movie that has ended stays open and is still updated; the counter comparison keeps it from
  // being marked finished again.
  if (playing && p.movie && R_Cinematic_Update() && g_cin.requestCounter != g_cin.finishCounter) {
    R_Cinematic_MarkFinished();
  }
}

void R_Cinematic_TickForTest() {
  CinLock player(CIN_LOCK_PLAYER);
  R_Cinematic_Tick();
}

// The player has no movie open and the main thread has handed none over.
static bool R_Cinematic_ThreadHasNothing() {
  // Takes the player lock before the handover lock, the same order as a tick.
  CinLock player(CIN_LOCK_PLAYER);
  CinLock handover(CIN_LOCK_HANDOVER);
  return !g_cin.player.movie && !g_cin.handover.restartPending;
}

void R_Cinematic_Thread(unsigned int) {
  uint32_t last = 0;
  for (;;) {
    // A tick of 4 ms is followed by 11 ms of sleep, one of 20 ms by 1 ms.
    const uint32_t pass = last > CIN_PASS_MAX_MS ? CIN_PASS_MAX_MS : last;
    if (R_Cinematic_ThreadHasNothing()) {
      // No movie and none handed over: asleep until one is (a tick then follows at once).
      Sys_WaitCinematicWake();
    } else {
      Sys_Sleep(static_cast<int>(CIN_TICK_MS - pass));
    }
    const uint32_t start = Sys_GetTimeMs();
    {
      // Held for the tick alone, so the main thread can get the lock while this one sleeps.
      CinLock player(CIN_LOCK_PLAYER);
      R_Cinematic_Tick();
    }
    last = Sys_GetTimeMs() - start;
  }
}

void R_Cinematic_CloseForFatalError() {
  if (!g_cin.initialised) return;
  // Entered directly, because a CinLock would leave the section on return. The thread then blocks
  // at its next attempt to take the lock and cannot touch the closed movie.
  Sys_EnterCriticalSection(CIN_LOCK_PLAYER);  // kept: nothing plays again
  CinPlayer& p = g_cin.player;
  if (p.movie) {
    R_Cinematic_BackgroundIO(false);
    BinkClose(p.movie);
    p.movie = nullptr;
  }
}

void R_Cinematic_PauseForDeviceReset() {
  if (!g_cin.initialised) return;
  CinLock player(CIN_LOCK_PLAYER);
  CinPlayer& p = g_cin.player;
  R_Cinematic_BackgroundIO(false);
  {
    CinLock pause(CIN_LOCK_PAUSE);
    g_cin.pauseSaved = g_cin.pauseRequested;
    g_cin.pauseRequested = CIN_PAUSE_PAUSED;
  }
  // Bink is paused here by hand, since no tick can run while the player lock is held. Recording it
  // in appliedPause keeps later updates from pausing twice.
  if (p.movie && p.appliedPause == CIN_PAUSE_PLAYING) BinkPause(p.movie, 1);
  p.appliedPause = CIN_PAUSE_PAUSED;
  for (int i = 0; i < CIN_PLANES; i++) {
    if (g_cin.imageMade[i]) R_ReleaseTexture(&g_cin.images[i]);
  }
}

void R_Cinematic_ResumeAfterDeviceReset() {
  if (!g_cin.initialised) return;
  CinLock player(CIN_LOCK_PLAYER);
  R_Cinematic_MakeBinkTexture();
  R_Cinematic_ClearTextures();
  CinLock pause(CIN_LOCK_PAUSE);
  // Restores the request alone; the next update compares it with appliedPause and lets Bink run
  // again. The textures are made and cleared before that, under the same player lock.
  g_cin.pauseRequested = g_cin.pauseSaved;
}

// The index of the buffer decoded last, or -1 when nothing has been decoded since the latest
// handover.
int R_Cinematic_GetLastDecodedForTest() { return g_cin.player.lastDecoded; }
uint32_t R_Cinematic_GetCurrentFrameForTest() { return g_cin.player.currentFrame; }
