#pragma once
// The cinematic player's shared blocks, each under its numbered critical section.

#include <atomic>
#include <cstdint>

#include "core/platform/sys_thread.h"
#include "platform/video/movie_player.h"
#include "render/resources/cinematic/r_cinematic.h"
#include "render/resources/r_material_types.h"

constexpr int CIN_LOCK_PLAYER = 63;
constexpr int CIN_LOCK_REQUEST = 64;
constexpr int CIN_LOCK_HANDOVER = 65;
constexpr int CIN_LOCK_PLAYING = 66;
constexpr int CIN_LOCK_PENDING_START = 67;
constexpr int CIN_LOCK_PAUSE = 68;
// The core's sections reserved for movies, the last one left unused.
static_assert(CIN_LOCK_PLAYER == CRITSECT_CINEMATIC_FIRST && CIN_LOCK_PAUSE == CRITSECT_CINEMATIC_LAST - 1);
constexpr int CIN_PLANES = 4;  // Y, Cr, Cb, A
constexpr int CIN_PLANE_Y = 0, CIN_PLANE_CR = 1, CIN_PLANE_CB = 2, CIN_PLANE_A = 3;

struct CinLock {
  explicit CinLock(int section);
  ~CinLock();
  CinLock(const CinLock&) = delete;
  CinLock& operator=(const CinLock&) = delete;
  int section;
};

struct CinRequest {
  char name[CIN_NAME_SIZE];
  uint32_t flags;
  int startTime;
  float volume;
  bool pending;
};

struct CinHandover {
  char name[CIN_NAME_SIZE];
  uint32_t flags;
  int startTime;
  float volume;
  bool restartPending;
};

struct CinPendingStart {
  char name[CIN_NAME_SIZE];
  uint32_t flags;
  float volume;
};

struct CinPlaying {
  char name[CIN_NAME_SIZE];
  int playTimeMs;
  uint32_t targetFrame;
  uint32_t movieWidth, movieHeight;  // for the draw, which must not reach into the movie itself
};

struct CinPlayer {
  HBINK movie;
  char name[CIN_NAME_SIZE];  // the active request
  uint32_t flags;
  int startTime;
  float volume;
  uint32_t currentFrame;
  int lastDecoded;  // frame buffer index, -1 none
  int appliedPause;
  bool backgroundReading;
  bool soundOpened;
};

struct CinPlane {
  uint32_t width, height;
  uint8_t* memory;
};

struct CinFrameBuffer {
  CinPlane planes[CIN_PLANES];
  bool hasAlpha;
  std::atomic<bool> uploaded;
  std::atomic<uint32_t> frameNumber;  // the renderer's frame that last showed it
};

struct CinematicGlobals {
  CinRequest request;
  CinHandover handover;
  CinPendingStart pendingStart;
  int pauseRequested, pauseSaved;
  CinPlaying playing;
  CinPlayer player;
  std::atomic<uint32_t> requestCounter, finishCounter, stopCounter;
  std::atomic<bool> finished, startPending;
  std::atomic<bool> uploadPending;
  uint8_t* memory;
  uint32_t memoryUsed;
  uint8_t* memoryBase;
  CinFrameBuffer frames[BINK_MAX_FRAME_BUFFERS];
  BinkFrameBuffers libraryBuffers;
  GfxImage images[CIN_PLANES];
  bool imageMade[CIN_PLANES];
  bool threadStarted;
  bool initialised;
  const char* movieFolderForTest;
};

extern CinematicGlobals g_cin;

// Frames (the frames module) as the playback calls them.
void R_Cinematic_RecordFrameCounters();
void R_Cinematic_SetSpeakerVolumes(HBINK movie, const CinematicSound* sound);
// Waits until the renderer has passed the frame that showed buffer `next`.
void R_Cinematic_WaitForRenderer(int next);
