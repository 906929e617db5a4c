/*
 * Feeds mixer voices with 16-bit samples through a table of codec operations, so the ring filling
 * need not know which codec it drains. An instance is claimed for a source, opened by its codec's
 * row, given buffers through SND_DecoderSubmit and drained by SND_FillRing until that returns
 * true, then released. PCM is copied on the calling thread, while FLAC is decoded on a thread that
 * sleeps until SND_KickDecoder finds work.
 */
#include "sound/snd_decoder.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/platform/sys_thread.h"
#include "platform/audio_device.h"
#include "sound/snd_flac.h"
#include "sound/snd_mix_pool.h"

namespace {

constexpr int SND_DECODE_STOP_WAITS = 2000;  // 1 ms each

struct SndDecoderGlobals {
  SndDecoder rows[SND_DECODER_ROWS];
  SndDecoderInstance pcmInstances[SND_DECODER_INSTANCES];
  SndPcmStream pcmStreams[SND_DECODER_INSTANCES];
  uint32_t running;  // the decode thread's loop
  uint32_t exited;   // the decode thread has left its loop and its slot
  bool threadStarted;
} s_dec;

template <typename T>
std::atomic_ref<T> SND_Atomic(T& x) {
  return std::atomic_ref<T>(x);
}

SndPcmStream* SND_Pcm(SndDecoderInstance* instance) { return static_cast<SndPcmStream*>(instance->codecState); }

// ---- Codec 1: interleaved 16-bit PCM ----

void SND_PcmInit() {
  // Clearing sets every state to SND_DECODER_FREE; the codecState links come after it, since it
  // would wipe them.
  std::memset(s_dec.pcmStreams, 0, sizeof(s_dec.pcmStreams));
  std::memset(s_dec.pcmInstances, 0, sizeof(s_dec.pcmInstances));
  for (int i = 0; i < SND_DECODER_INSTANCES; i++) s_dec.pcmInstances[i].codecState = &s_dec.pcmStreams[i];
}

void SND_PcmNothing(SndDecoderInstance*) {}
void SND_PcmShutdown() {}

bool SND_PcmLoopsInOneBuffer(SndDecoderInstance* instance) {
  return instance->owner && SND_SourceLoops(instance->owner) && SND_SourceFitsOneChunk(instance->owner);
}

uint32_t SND_PcmFramesAvailable(SndDecoderInstance* instance) {
  // SND_PcmRead replays a loop held in one chunk without end, so a full top-up is offered whatever
  // is left of the buffer.
  if (SND_PcmLoopsInOneBuffer(instance)) return SND_RING_TOP_UP_FRAMES;
  const SndPcmStream* s = SND_Pcm(instance);
  uint32_t frames = 0;
  if (s->current && s->readPos < s->currentLength) frames += s->currentLength - s->readPos;
  if (s->next) frames += s->nextLength;
  return frames;
}

bool SND_PcmBufferNotQueued(SndDecoderInstance* instance, const void* buffer) {
  const SndPcmStream* s = SND_Pcm(instance);
  return s->current != buffer && s->next != buffer;
}

bool SND_PcmHasFreeSlot(SndDecoderInstance* instance) {
  const SndPcmStream* s = SND_Pcm(instance);
  return !s->current || !s->next;
}

// Needs a free slot: with both taken the buffer is not queued. Lengths are kept in frames, so 4096
// bytes of stereo become 4096 / 2 / 2 = 1024; with no channels the length is 0 instead of a
// division by zero.
void SND_PcmSubmit(SndDecoderInstance* instance, const void* buffer, uint32_t bytes, bool last, uint64_t start) {
  instance->last = last;
  instance->lastSubmitted = buffer;
  SndPcmStream* s = SND_Pcm(instance);
  const uint32_t frames = s->channels ? bytes / 2 / s->channels : 0;
  const auto* samples = static_cast<const int16_t*>(buffer);
  if (!s->current) {
    s->current = samples;
    s->currentLength = frames;
    s->currentStart = start;
  } else if (!s->next) {
    s->next = samples;
    s->nextLength = frames;
    s->nextStart = start;
  }
}

// With 10 frames left in the current buffer and 30 wanted, 10 are copied, the next buffer moves up
// and 20 follow. When the queue runs dry the rest of the destination stays unwritten, so the
// request must stay within framesAvailable.
void SND_PcmRead(SndDecoderInstance* instance, uint32_t channels, uint32_t frames, int16_t* destination) {
  SndPcmStream* s = SND_Pcm(instance);
  uint32_t copied = 0;
  while (s->current && copied < frames) {
    if (s->currentStart) {
      // The start is applied once and capped at the length, so the subtraction below cannot wrap.
      s->readPos = static_cast<uint32_t>(std::min<uint64_t>(s->currentStart, s->currentLength));
      s->currentStart = 0;
    }
    const uint32_t k = std::min(frames - copied, s->currentLength - s->readPos);
    std::memcpy(destination + size_t{copied} * channels, s->current + size_t{s->readPos} * channels,
                size_t{k} * channels * sizeof(int16_t));
    s->readPos += k;
    copied += k;
    if (s->readPos < s->currentLength) continue;
    const bool looping = instance->owner && SND_SourceLoops(instance->owner);
    if (looping && SND_SourceFitsOneChunk(instance->owner)) {
      if (s->next) {
        std::swap(s->current, s->next);
        std::swap(s->currentLength, s->nextLength);
        s->nextStart = 0;
      }
      s->currentStart = 0;
      s->readPos = 0;
      if (!s->currentLength) break;  // an empty sound would loop here for ever
    } else {
      // The finished buffer leaves its slot here, which SND_PcmBufferNotQueued then reports as
      // done. An empty next slot makes current null and ends the loop.
      s->current = s->next;
      s->currentLength = s->nextLength;
      s->currentStart = s->nextStart;
      s->next = nullptr;
      s->nextLength = 0;
      s->nextStart = 0;
      s->readPos = 0;
    }
  }
}

// The decode thread does not touch PCM streams, so the instance can go straight to free.
uint32_t SND_PcmRelease(SndDecoderInstance* instance) {
  SndPcmStream* s = SND_Pcm(instance);
  s->current = s->next = nullptr;
  s->currentLength = s->nextLength = 0;
  s->channels = 0;
  return SND_DECODER_FREE;
}

void SND_PcmOpen(SndDecoderInstance* instance, const SndSoundFormat*) {
  SndPcmStream* s = SND_Pcm(instance);
  s->current = s->next = nullptr;
  s->currentLength = s->nextLength = 0;
  s->currentStart = s->nextStart = 0;
  s->readPos = 0;
  s->channels = instance->owner ? SND_SourceChannels(instance->owner) : 0;
}

const SndDecoder& SND_Row(const SndDecoderInstance* instance) { return s_dec.rows[instance->codec]; }

SndDecoderInstance* SND_DecoderPool(uint8_t codec) {
  if (codec == SND_CODEC_PCM && s_dec.rows[SND_CODEC_PCM].open) return s_dec.pcmInstances;
  if (codec == SND_CODEC_FLAC && s_dec.rows[SND_CODEC_FLAC].open) return SND_FlacInstances();
  return nullptr;
}

// The frames must fit the free room. With capacity 1000 and writePos 900, 250 frames go in as 100
// up to the end and 150 from the start.
void SND_WriteSilence(SndVoiceRing* ring, uint32_t capacity, uint32_t channels, uint32_t frames) {
  while (frames) {
    const uint32_t piece = std::min(frames, capacity - ring->writePos);
    std::memset(ring->samples + size_t{ring->writePos} * channels, 0, size_t{piece} * channels * sizeof(int16_t));
    ring->writePos = (ring->writePos + piece) % capacity;
    ring->buffered += piece;
    frames -= piece;
  }
}

}  // namespace

void SND_InitDecoders() {
  std::memset(s_dec.rows, 0, sizeof(s_dec.rows));
  SND_FillFlacRow(&s_dec.rows[SND_CODEC_FLAC]);
  s_dec.rows[SND_CODEC_PCM] = SndDecoder{SND_PcmInit,         SND_PcmShutdown,        SND_PcmNothing,
                                         SND_PcmNothing,      SND_PcmFramesAvailable, SND_PcmBufferNotQueued,
                                         SND_PcmHasFreeSlot,  SND_PcmSubmit,          SND_PcmRead,
                                         SND_PcmRelease,      SND_PcmOpen,            nullptr};
  for (const SndDecoder& row : s_dec.rows)
    if (row.init) row.init();
}

SndDecoderInstance* SND_CreateDecoder(SndSource* source, const SndSoundFormat* format) {
  SndDecoderInstance* pool = SND_DecoderPool(format->codec);
  if (!pool) return nullptr;
  // A released FLAC instance turns free only after the decode thread has reset it, so a full pool
  // is tried again after a short sleep before null is returned.
  for (int attempt = 0; attempt < SND_DECODER_ATTEMPTS; attempt++) {
    for (int i = 0; i < SND_DECODER_INSTANCES; i++) {
      SndDecoderInstance* d = &pool[i];
      uint32_t expected = SND_DECODER_FREE;
      // Claiming shuts out other callers, and the decode thread ignores the instance until it is
      // stored as active, after open has filled its stream.
      if (!SND_Atomic(d->state).compare_exchange_strong(expected, SND_DECODER_CLAIMED)) continue;
      d->owner = source;
      d->lastSubmitted = nullptr;
      d->last = 0;
      d->codec = format->codec;
      // The delay moves to the instance, so a later decoder for this source does not repeat it.
      d->startDelayFrames = source->startDelay;
      source->startDelay = 0;
      d->creationPass = SND_GetMixerPassCount();
      s_dec.rows[d->codec].open(d, format);
      SND_Atomic(d->state).store(SND_DECODER_ACTIVE);
      return d;
    }
    SND_WakeMixer();
    Sys_Sleep(1);
  }
  return nullptr;
}

bool SND_DecoderBufferDone(SndDecoderInstance* instance, const void* buffer) {
  return SND_Row(instance).bufferNotQueued(instance, buffer);
}
bool SND_DecoderHasFreeBuffer(SndDecoderInstance* instance) { return SND_Row(instance).hasFreeSlot(instance); }
uint32_t SND_DecoderFramesAvailable(SndDecoderInstance* instance) { return SND_Row(instance).framesAvailable(instance); }

void SND_DecoderSubmit(SndDecoderInstance* instance, const void* buffer, uint32_t bytes, bool last, uint64_t start) {
  instance->lastSubmitted = buffer;
  instance->last = last;
  SND_Row(instance).submit(instance, buffer, bytes, last, start);
}

void SND_DecoderRelease(SndDecoderInstance* instance) {
  const uint32_t state = SND_Row(instance).release(instance);
  instance->last = 1;
  instance->owner = nullptr;
  instance->lastSubmitted = nullptr;
  instance->startDelayFrames = 0;
  // This comes last, since a free instance can be claimed at once and the clears above would then
  // hit its new owner's values. For FLAC the state stored is released, not free.
  SND_Atomic(instance->state).store(state);
}

void SND_DecoderBeginPass(SndDecoderInstance* instance) {
  if (SND_Row(instance).passHook) SND_Row(instance).passHook(instance);
}

bool SND_FillRing(SndDecoderInstance* instance, SndSource* source, SndVoiceRing* ring) {
  const uint32_t channels = source->channels;
  if (channels < 1 || channels > 2) return true;  // nothing a ring can hold
  const uint32_t capacity = SND_VOICE_RING_SAMPLES / channels;
  if (ring->buffered >= SND_RING_TOP_UP_FRAMES) return false;
  const SndDecoder& row = SND_Row(instance);
  row.beginPass(instance);
  uint32_t available = row.framesAvailable(instance);
  // The voice is finished when its last buffer has left the queue and no frames wait: FLAC input
  // can be used up while decoded frames are still in the stream's ring.
  if (instance->lastSubmitted && row.bufferNotQueued(instance, instance->lastSubmitted) && instance->last &&
      available == 0 && !SND_SourceLoops(source)) {
    row.endPass(instance);
    return true;
  }
  uint32_t room = capacity - ring->buffered;
  if (available > 0 && instance->startDelayFrames) {
    if (instance->creationPass) {
      const uint32_t passes = SND_GetMixerPassCount() - instance->creationPass;
      if (!passes) {
        row.endPass(instance);
        return false;
      }
      // Each pass since creation counts as 10 ms already waited: at 48000 Hz, 3 passes serve 1440
      // frames, so a delay of 2000 becomes 560. Clearing creationPass makes this happen once.
      const uint64_t served = uint64_t{source->sampleRate} * passes / 100;
      instance->startDelayFrames =
          served >= instance->startDelayFrames ? 0 : instance->startDelayFrames - static_cast<uint32_t>(served);
      instance->creationPass = 0;
    }
    // A delay longer than the room fills it and leaves none for sound below; later calls write the
    // rest.
    const uint32_t silence = std::min(instance->startDelayFrames, room);
    SND_WriteSilence(ring, capacity, channels, silence);
    instance->startDelayFrames -= silence;
    room = capacity - ring->buffered;
  }
  for (uint32_t frames = std::min(available, room); frames;) {
    const uint32_t piece = std::min(frames, capacity - ring->writePos);
    row.read(instance, channels, piece, ring->samples + size_t{ring->writePos} * channels);
    ring->writePos = (ring->writePos + piece) % capacity;
    ring->buffered += piece;
    frames -= piece;
  }
  row.endPass(instance);
  return false;
}

// ---- The decode thread: only FLAC decodes there ----

void SND_DecodeThread(unsigned int) {
  while (SND_Atomic(s_dec.running).load()) {
    Sys_WaitSoundDecode();
    SND_FlacServiceAll();
  }
  // The slot is given up before exited is set, so whoever sees exited finds the slot free.
  Sys_ForgetSoundDecodeThreadSlot();
  SND_Atomic(s_dec.exited).store(1);
}

bool SND_StartDecodeThread() {
  SND_InitDecoders();
  // Both flags are set before the thread starts, or it could see running at 0 and leave at once.
  SND_Atomic(s_dec.running).store(1);
  SND_Atomic(s_dec.exited).store(0);
  s_dec.threadStarted = Sys_StartSoundDecodeThreadSlot(SND_DecodeThread);
  return s_dec.threadStarted;
}

void SND_StopDecoders() {
  for (const SndDecoder& row : s_dec.rows)
    if (row.shutdown) row.shutdown();
  SND_Atomic(s_dec.running).store(0);
  if (!s_dec.threadStarted) return;
  // The thread leaves its slot as it ends; a sound restart that came before that would find
  // the slot taken and start no decode thread at all. Each wait is bounded.
  for (int wait = 0; wait < SND_DECODE_STOP_WAITS && !SND_Atomic(s_dec.exited).load(); wait++) {
    // The thread looks at running only between waits, so it needs a wake to notice the cleared
    // flag.
    Sys_WakeSoundDecode();
    Sys_Sleep(1);
  }
  s_dec.threadStarted = false;
}

// The decode thread sleeps while nothing streams: it is woken only for work.
void SND_KickDecoder() {
  if (SND_FlacSetBudget() && s_dec.threadStarted) Sys_WakeSoundDecode();
}
