#pragma once
// Movie playback over FFmpeg: WebM files (VP9 video, alpha carried as a second layer, Opus sound
// tracks) under the calls the cinematic player makes. A movie is decoded on the caller's thread
// into two frame buffers of separate Y, Cr, Cb and A planes that the caller owns; its sound
// tracks are mixed and played through an SDL audio device.

#include <cstddef>
#include <cstdint>

struct BinkMovie;
using HBINK = BinkMovie*;

constexpr uint32_t BINK_OPEN_FROM_MEMORY = 0x04000000;
constexpr uint32_t BINK_GOTO_QUICK = 0x1;  // to the key frame before, then decoded forward
constexpr int BINK_MAX_FRAME_BUFFERS = 2;
constexpr int BINK_MAX_TRACKS = 4;
constexpr int BINK_KEY_BEFORE = 1;  // BinkGetKeyFrame: at or before
constexpr int BINK_KEY_AFTER = 2;   // at or after; 0: the nearest before, not counting the frame
constexpr uint32_t BINK_MAGIC = 0xA3DF451A;  // 1A 45 DF A3: an EBML (WebM) file

struct BinkPlane {
  int allocate;  // the movie wants this plane (A only with alpha)
  uint8_t* buffer;
  uint32_t bufferPitch;
};

struct BinkFrameBufferSet {
  BinkPlane yPlane, cRPlane, cBPlane, aPlane;
};

struct BinkFrameBuffers {
  uint32_t totalFrames;
  uint32_t yABufferWidth, yABufferHeight;
  uint32_t cRcBBufferWidth, cRcBBufferHeight;
  uint32_t frameNum;  // the buffer the last decoded frame went into
  BinkFrameBufferSet frames[BINK_MAX_FRAME_BUFFERS];
};

struct BinkMovieInfo {
  uint32_t width, height;
  uint32_t frames;     // frame count
  uint32_t frameNum;   // the current frame, 1-based
  uint32_t frameRate, frameRateDiv;
  uint32_t numTracks;  // sound tracks in the file
  bool hasAlpha;
};

struct BinkRealtime {
  uint32_t frameNum;
  uint32_t readBufferSize, readBufferUsed;
};

using BinkAllocFn = void* (*)(size_t size);
using BinkFreeFn = void (*)(void* p);

// Library state
void BinkSetMemory(BinkAllocFn alloc, BinkFreeFn release);
void BinkSetIOSize(size_t size);
void BinkSetSoundTrack(uint32_t count, const uint32_t* tracks);
// The sound device, an SDL audio device here: `open` with param 0 opens it, with -1 closes it;
// false when no device opened.
using BinkSoundSystemFn = bool (*)(int param);
bool BinkOpenXAudio2(int param);
bool BinkSetSoundSystem(BinkSoundSystemFn open, int param);
void BinkFreeGlobals();
const char* BinkGetError();
void BinkSetError(const char* text);

// A movie
HBINK BinkOpen(const char* path, uint32_t flags);
HBINK BinkOpenMemory(const void* data, size_t size, uint32_t flags);
void BinkClose(HBINK movie);
const BinkMovieInfo* BinkGetInfo(HBINK movie);
void BinkGetFrameBuffersInfo(HBINK movie, BinkFrameBuffers* out);
void BinkRegisterFrameBuffers(HBINK movie, const BinkFrameBuffers* buffers);
// Decodes the current frame into the next frame buffer; false when it could not be decoded.
bool BinkDoFrame(HBINK movie);
void BinkNextFrame(HBINK movie);
// 0 when the next frame is due, else 1 (also while paused).
int BinkWait(HBINK movie);
void BinkPause(HBINK movie, int pause);
void BinkGoto(HBINK movie, uint32_t frame, uint32_t flags);
uint32_t BinkGetKeyFrame(HBINK movie, uint32_t frame, int search);
void BinkSetWillLoop(HBINK movie, int loop);
void BinkGetRealtime(HBINK movie, BinkRealtime* out);
// Suspend (1) or resume (0) background reading; reading is on demand here, so only recorded.
void BinkControlBackgroundIO(HBINK movie, int suspend);
void BinkSetSpeakerVolumes(HBINK movie, uint32_t track, const uint32_t* speakers, const int32_t* volumes,
                           uint32_t count);

// Tests: the mixed sound of the open movies goes here instead of the device (null: the device).
using BinkSoundSink = void (*)(const float* stereo, uint32_t frames, void* user);
void BinkSetSoundSinkForTest(BinkSoundSink sink, void* user);
