#pragma once
// Decoders: rows of operations by codec and their instances, the ring filling of a mixer
// voice and the decode thread.

#include <cstdint>

#include "sound/snd_types.h"

struct SndSource;
struct SndVoiceRing;
struct SndDecoderInstance;

constexpr int SND_DECODER_ROWS = 7;
constexpr int SND_DECODER_INSTANCES = 208;
constexpr int SND_DECODER_ATTEMPTS = 4;
// A ring holding this many frames is full enough for the next pass.
constexpr uint32_t SND_RING_TOP_UP_FRAMES = 960;

enum SndDecoderState : uint32_t {
  SND_DECODER_FREE = 0,
  SND_DECODER_CLAIMED = 1,
  SND_DECODER_ACTIVE = 2,
  SND_DECODER_RELEASED = 3,
};

struct SndDecoder {
  void (*init)();
  void (*shutdown)();
  void (*beginPass)(SndDecoderInstance* instance);
  void (*endPass)(SndDecoderInstance* instance);
  uint32_t (*framesAvailable)(SndDecoderInstance* instance);
  bool (*bufferNotQueued)(SndDecoderInstance* instance, const void* buffer);
  bool (*hasFreeSlot)(SndDecoderInstance* instance);
  void (*submit)(SndDecoderInstance* instance, const void* buffer, uint32_t bytes, bool last, uint64_t start);
  void (*read)(SndDecoderInstance* instance, uint32_t channels, uint32_t frames, int16_t* destination);
  uint32_t (*release)(SndDecoderInstance* instance);
  void (*open)(SndDecoderInstance* instance, const SndSoundFormat* format);
  void (*passHook)(SndDecoderInstance* instance);
};

struct SndDecoderInstance {
  uint32_t state;
  void* codecState;
  SndSource* owner;
  const void* lastSubmitted;
  uint32_t last;
  uint32_t codec;
  uint32_t startDelayFrames;
  uint32_t creationPass;
};

// The codec state of one PCM instance: at most two queued buffers.
struct SndPcmStream {
  uint32_t channels;
  uint32_t readPos;  // frames into the current buffer
  const int16_t* current;
  const int16_t* next;
  uint32_t currentLength;  // frames
  uint32_t nextLength;
  uint64_t currentStart;  // non-zero: the frame reading of that buffer begins at
  uint64_t nextStart;
};

// Rows 1 (PCM) and 6 (FLAC) filled; slot 0 of each run.
void SND_InitDecoders();
SndDecoderInstance* SND_CreateDecoder(SndSource* source, const SndSoundFormat* format);
bool SND_DecoderBufferDone(SndDecoderInstance* instance, const void* buffer);
bool SND_DecoderHasFreeBuffer(SndDecoderInstance* instance);
void SND_DecoderSubmit(SndDecoderInstance* instance, const void* buffer, uint32_t bytes, bool last, uint64_t start);
void SND_DecoderRelease(SndDecoderInstance* instance);
void SND_DecoderBeginPass(SndDecoderInstance* instance);
uint32_t SND_DecoderFramesAvailable(SndDecoderInstance* instance);
// Tops the ring up; true when the decoder has finished and may be released.
bool SND_FillRing(SndDecoderInstance* instance, SndSource* source, SndVoiceRing* ring);

bool SND_StartDecodeThread();
void SND_DecodeThread(unsigned int slot);
void SND_StopDecoders();
void SND_KickDecoder();

// The mixer's pass counter (stamped into new instances).
uint32_t SND_GetMixerPassCount();
