/*
 * Owns the fixed set of mixer voices and the parameter records that steer them. A start function
 * claims a voice, fills its source and decoder, and publishes it by storing the playing state
 * last. In each pass SND_UpdateVoices feeds decoders and rings and adopts published parameters,
 * then SND_MixVoices mixes the voices that have a current record. Stopping only raises a flag;
 * SND_ReleaseVoices later returns the voice, its decoder and its records. Threads meet at the
 * atomic state, flags and record pointers, so the order of those stores matters.
 */
#include "sound/snd_mix_pool.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/audio_device.h"
#include "sound/engine/snd_output.h"
#include "sound/snd_decoder.h"
#include "sound/snd_stream_job.h"
#include "sound/snd_stream_source.h"
#include "sound/snd_types.h"

// The per-voice arrays share one index. A record moves from the free list to the caller of
// SND_AllocParams, then to pending or current, and back to the list; it must not be in two of
// these places at once, as its next pointer links the free list.
struct SndVoicePool {
  SndMixerVoice voices[SND_MIXER_VOICES];
  uint32_t stopping[SND_MIXER_VOICES];
  SndVoiceMixParams* pending[SND_MIXER_VOICES];
  SndVoiceMixParams* current[SND_MIXER_VOICES];
  int16_t rings[SND_MIXER_VOICES][SND_VOICE_RING_SAMPLES];
  SndVoiceMixParams records[SND_VOICE_PARAM_RECORDS];
  SndVoiceMixParams* freeHead;
};

static SndVoicePool s_pool;

static int SND_VoiceIndex(const SndMixerVoice* v) { return int(v - s_pool.voices); }
// Gives a plain field atomic access, so the pool itself can still be cleared with memset.
template <typename T>
static std::atomic_ref<T> SND_Atomic(T& x) {
  return std::atomic_ref<T>(x);
}

// Releases nothing, so it must run before voices hold decoders or streams and while no other
// thread uses the pool. The last record's next stays null from the memset and ends the free list.
void SND_InitVoicePool() {
  std::memset(&s_pool, 0, sizeof(s_pool));
  for (int i = 0; i < SND_MIXER_VOICES; i++) s_pool.voices[i].ring.samples = s_pool.rings[i];
  for (int i = 0; i < SND_VOICE_PARAM_RECORDS - 1; i++)
    s_pool.records[i].next = &s_pool.records[i + 1];
  s_pool.freeHead = &s_pool.records[0];
}

// Returns null when the list is empty. A failed exchange reloads r with the new head, so the loop
// tries again from there.
SndVoiceMixParams* SND_AllocParams() {
  auto head = SND_Atomic(s_pool.freeHead);
  SndVoiceMixParams* r = head.load();
  while (r && !head.compare_exchange_weak(r, r->next)) {
  }
  if (r) SND_Atomic(r->inUse).store(1);
  return r;
}

static void SND_FreeParams(SndVoiceMixParams* r) {
  if (!r) return;
  SND_Atomic(r->inUse).store(0);
  auto head = SND_Atomic(s_pool.freeHead);
  SndVoiceMixParams* h = head.load();
  do r->next = h;
  while (!head.compare_exchange_weak(h, r));
}

int SND_FreeParamCount() {
  int n = 0;
  for (SndVoiceMixParams* r = s_pool.freeHead; r; r = r->next) n++;
  return n;
}

static void SND_ClaimReset(SndMixerVoice* v) {
  v->finished = v->started = 0;
  v->framesMixed = 0;
  v->playPosition = v->resamplePhase = 0;
  // Only the positions are reset: ring.samples must keep pointing at the storage that
  // SND_InitVoicePool gave this slot.
  v->ring.writePos = v->ring.buffered = 0;
  SND_Atomic(s_pool.stopping[SND_VoiceIndex(v)]).store(0, std::memory_order_relaxed);
  std::memset(&v->chain, 0, sizeof(v->chain));
  std::memset(&v->extraLowPass, 0, sizeof(v->extraLowPass));
  std::memset(&v->meter, 0, sizeof(v->meter));
}

SndMixerVoice* SND_AllocVoice() {
  for (int round = 0; round < SND_VOICE_ALLOC_ROUNDS; round++) {
    for (SndMixerVoice& v : s_pool.voices) {
      // Set again for each voice, because a failed exchange overwrites it with the state it found.
      uint32_t expected = SND_MIXER_VOICE_FREE;
      if (SND_Atomic(v.state).compare_exchange_strong(expected, SND_MIXER_VOICE_CLAIMED)) {
        SND_ClaimReset(&v);
        // A mixer resting with nothing to play starts again for this voice.
        if (SND_IsDeviceResting()) SND_WakeMixer();
        return &v;
      }
    }
    SND_WakeMixer();  // let the mixer thread free released voices
  }
  return nullptr;
}

// Claimed and releasing voices count as in use, not just playing ones.
bool SND_IsAnyVoiceInUse() {
  for (SndMixerVoice& v : s_pool.voices) {
    if (SND_Atomic(v.state).load() != SND_MIXER_VOICE_FREE) return true;
  }
  return false;
}

bool SND_VoiceHasParams(const SndMixerVoice* voice) {
  return voice->state == SND_MIXER_VOICE_PLAYING && s_pool.current[SND_VoiceIndex(voice)];
}

const SndVoiceMixParams* SND_CurrentVoiceParams(const SndMixerVoice* voice) {
  return s_pool.current[SND_VoiceIndex(voice)];
}

// Installs the record as current directly, without the pending slot. If the voice is playing and
// already has parameters, the record is not taken and stays with the caller.
void SND_SetFirstParams(SndMixerVoice* voice, SndVoiceMixParams* record) {
  if (SND_VoiceHasParams(voice)) return;
  SND_InitBiquad(&voice->extraLowPass);
  SND_CalcLowPass(&voice->extraLowPass, 24000.0f, 48000.0f);
  SND_ResetFilterChain(&voice->chain);
  SND_SetupFilterChain(&voice->chain, record->filters, 48000.0f);
  // SND_ClaimReset leaves these gains alone, so without the copies the slot's previous voice would
  // set the start of this one.
  std::memcpy(voice->lastDryGains, record->dryGains, sizeof(voice->lastDryGains));
  std::memcpy(voice->lastSendGains, record->sendGains, sizeof(voice->lastSendGains));
  // Stored last: SND_MixVoices passes over a voice without a current record, so filters and gains
  // are ready before it can be mixed.
  SND_Atomic(s_pool.current[SND_VoiceIndex(voice)]).store(record);
}

// The pool owns the record from here on. If two are published before a pass takes one, the first
// goes back to the free list and only the newer is used.
void SND_PublishParams(SndMixerVoice* voice, SndVoiceMixParams* record) {
  SndVoiceMixParams* old = SND_Atomic(s_pool.pending[SND_VoiceIndex(voice)]).exchange(record);
  SND_FreeParams(old);
}

// With nothing pending the current record stays in force; otherwise the old one is freed as the
// new one takes its place.
static void SND_TakePending(int i) {
  SndVoiceMixParams* taken = SND_Atomic(s_pool.pending[i]).exchange(nullptr);
  if (!taken) return;
  SND_FreeParams(s_pool.current[i]);
  s_pool.current[i] = taken;
}

// Only asks for the stop; the voice keeps its decoder and records until SND_ReleaseVoices or
// SND_ReleaseAllVoices frees it.
void SND_StopMixerVoice(SndMixerVoice* voice) { SND_Atomic(s_pool.stopping[SND_VoiceIndex(voice)]).store(1); }
uint32_t* SND_VoiceStoppingFlag(SndMixerVoice* voice) { return &s_pool.stopping[SND_VoiceIndex(voice)]; }

static void SND_FreeVoice(int i) {
  SndMixerVoice* v = &s_pool.voices[i];
  // Moves a record that was published but never adopted into current, so that the next line frees
  // it too instead of losing it.
  SND_TakePending(i);
  SND_FreeParams(s_pool.current[i]);
  s_pool.current[i] = nullptr;
  if (v->decoder) SND_DecoderRelease(v->decoder);
  v->decoder = nullptr;
  SND_ResetSource(&v->source);
  s_pool.stopping[i] = 0;
  // Must come last: from this store on SND_AllocVoice may claim the slot again.
  SND_Atomic(v->state).store(SND_MIXER_VOICE_FREE);
}

// ---- Sources ----

void SND_ResetSource(SndSource* source) {
  SND_FreeStreamState(source->stream);
  *source = SndSource{};
  // Leaves the source idle: with no stream and lastRequested set, SND_UpdateSource submits
  // nothing.
  source->ended = 1;
  source->lastRequested = 1;
}

// True only for streams; a loaded sound finishes in SND_UpdateVoices when its decoder and ring
// have run out.
bool SND_SourceEnded(const SndSource* source) { return source->stream && source->ended; }
// For a stream this and the size and frame count getters below return 0 until the header is known,
// so 0 can mean not known yet.
uint32_t SND_SourceChannels(const SndSource* source) {
  if (!source->stream) return source->channels;
  return source->headerKnown ? source->stream->format.channels : 0;
}
uint32_t SND_SourceTotalSize(const SndSource* source) {
  if (!source->stream) return source->dataSize;
  return source->headerKnown ? source->stream->totalSize : 0;
}
uint32_t SND_SourceFrameCount(const SndSource* source) {
  if (!source->stream) return source->frameCount;
  return source->headerKnown ? source->stream->format.totalFrames : 0;
}
bool SND_SourceLoops(const SndSource* source) { return (!source->stream || source->headerKnown) && source->looping; }
bool SND_SourceFitsOneChunk(const SndSource* source) {
  if (!source->stream) return true;
  return source->headerKnown && source->stream->totalSize <= SND_STREAM_REQUEST_SIZE;
}

void SND_UpdateSource(SndSource* source, SndDecoderInstance* decoder) {
  if (source->stream) {
    for (int call = 0; call < SND_STREAM_PUMP_CALLS && SND_PumpStream(source, decoder); call++) {
    }
    return;
  }
  // A loaded sound is submitted whole and just once; without a decoder the flag stays clear and a
  // later call can still submit it.
  if (source->lastRequested || !decoder) return;
  const uint32_t start = SND_FramesForMs(static_cast<uint32_t>(source->startOffsetMs > 0 ? source->startOffsetMs : 0),
                                         source->frameCount, source->sampleRate);
  SND_DecoderSubmit(decoder, source->data, source->dataSize, true, start);
  // The decoder starts at this frame, so SND_VoicePosition has to add it to what was played.
  source->basePosition = start;
  source->lastRequested = 1;
}

// The const_cast is there because atomic_ref wants a non-const object; the flag is only read.
bool SND_VoiceSourceEnded(const SndMixerVoice* voice) { return SND_Atomic(const_cast<uint32_t&>(voice->finished)).load(); }

// A start at frame 24000 with 480 frames played gives 24480. Widening before the sum keeps it from
// wrapping at 32 bits.
uint64_t SND_VoicePosition(const SndMixerVoice* voice) {
  return uint64_t{voice->source.basePosition} + voice->playPosition;
}

SndMixerVoice* SND_StartLoadedMixerVoice(uint32_t aliasNameHash, const SndAlias* alias, int32_t startOffsetMs,
                                         int32_t delay) {
  SndMixerVoice* v = SND_AllocVoice();
  if (!v) return nullptr;
  const LoadedSound* sound = SND_AliasLoadedSound(alias);
  SndSource& src = v->source;
  src = SndSource{};
  const SndSoundFormat format = sound ? sound->data.format : SndSoundFormat{};
  src.channels = format.channels;
  src.sampleRate = format.sampleRate;
  src.frameCount = format.totalFrames;
  src.dataSize = sound ? std::min(format.dataSize, sound->data.dataSize) : 0;
  src.data = sound ? sound->data.data : nullptr;
  src.aliasNameHash = aliasNameHash;
  src.primed = 1;
  src.looping = alias->flags & SND_ALIAS_LOOPING;
  src.startOffsetMs = startOffsetMs;
  v->channels = format.channels;
  v->sourceRate = format.sampleRate;
  // Gives source frames for a delay in 1/100000 s: 1000 at 48000 Hz is 480 frames. The product is
  // 64-bit because a delay of 50000 already gives 2400000000, more than an int32_t holds.
  src.startDelay = static_cast<uint32_t>(static_cast<int64_t>(format.sampleRate) * delay / 100000);
  v->fadeOutCount = 0;
  v->decoder = src.data ? SND_CreateDecoder(&src, &format) : nullptr;
  // The voice is still only claimed here, so it is flagged for SND_ReleaseVoices to free, and the
  // caller gets null.
  if (!v->decoder) {
    SND_StopMixerVoice(v);
    return nullptr;
  }
  v->started = 1;
  src.directBus = (alias->flags & (SND_ALIAS_DISTANCE_GATE | SND_ALIAS_2D)) != 0;
  // Publishes the voice, so the fields above have to be filled in before this store.
  SND_Atomic(v->state).store(SND_MIXER_VOICE_PLAYING);
  return v;
}

SndMixerVoice* SND_StartStreamedMixerVoice(const SndAlias* alias, int slot, uint32_t slotGeneration,
                                           int32_t startOffsetMs, const uint8_t* head, uint32_t headSize,
                                           int32_t delay) {
  SndMixerVoice* v = SND_AllocVoice();
  if (!v) return nullptr;
  SndSource& src = v->source;
  src = SndSource{};
  SND_InitStreamSource(&src, alias, slot, slotGeneration, head, headSize);
  if (src.ended) {
    v->fadeOutCount = 0;
    SND_StopMixerVoice(v);
    return nullptr;
  }
  SndStreamState* s = src.stream;
  const LoadedSound* sound = SND_AliasLoadedSound(alias);
  // The head can serve only a start from the beginning, and only when the loaded sound is there to
  // give the format.
  if (head && headSize && startOffsetMs == 0 && sound) {
    // The loaded part of the sound tells its format; the location's spare word is where the
    // data begins in the file.
    const SndSoundFormat& format = sound->data.format;
    const SndFileLocation* location = SND_AliasStreamLocation(alias);
    std::memcpy(&s->headerBytes, location->bytes4, sizeof(s->headerBytes));
    s->format = format;
    s->totalSize = format.dataSize;
    src.headerKnown = 1;
    src.basePosition = 0;
    src.channels = v->channels = format.channels;
    src.sampleRate = v->sourceRate = format.sampleRate;
    src.frameCount = format.totalFrames;
    src.startDelay = static_cast<uint32_t>(static_cast<int64_t>(format.sampleRate) * delay / 100000);
    v->decoder = SND_CreateDecoder(&src, &format);
    if (!v->decoder) {
      v->fadeOutCount = 0;
      SND_StopMixerVoice(v);
      return nullptr;
    }
    SND_SetStreamSlotHeader(slot, slotGeneration, &format);
  } else {
    // Without the head (or when starting part-way) the first chunk's read job parses the header.
    s->head = nullptr;
    s->headSize = 0;
    // Until this is set SND_UpdateVoices treats the voice as waiting: it calls SND_OnStreamHeader
    // once the current request completes.
    src.headerKnown = 0;
    src.startOffsetMs = startOffsetMs;
    s->headerBytes = SND_STREAM_HEADER_UNKNOWN;
  }
  v->fadeOutCount = 0;
  src.directBus = (alias->flags & (SND_ALIAS_DISTANCE_GATE | SND_ALIAS_2D)) != 0;
  v->started = 1;
  SND_Atomic(v->state).store(SND_MIXER_VOICE_PLAYING);
  return v;
}

// The main thread owns a claimed voice until it publishes it as playing, or stops it when its
// start fails: nothing of a voice is read here before one of those two stores is seen.
void SND_ReleaseVoices() {
  for (int i = 0; i < SND_MIXER_VOICES; i++) {
    SndMixerVoice* v = &s_pool.voices[i];
    const uint32_t state = SND_Atomic(v->state).load();
    if (state == SND_MIXER_VOICE_FREE) continue;
    if (state != SND_MIXER_VOICE_RELEASING) {
      if (!SND_Atomic(s_pool.stopping[i]).load()) continue;
      // A playing voice with fade steps left stays until they are used up; a finished one has
      // nothing to fade and goes at once.
      if (state == SND_MIXER_VOICE_PLAYING && v->fadeOutCount >= 1 && !v->finished) continue;
      SND_Atomic(v->state).store(SND_MIXER_VOICE_RELEASING);
    }
    SND_FreeVoice(i);
  }
}

// Drops remaining fades and frees voices that are stopping or releasing without waiting; voices in
// neither condition stay in the pool.
void SND_ReleaseAllVoices() {
  for (SndMixerVoice& v : s_pool.voices) v.fadeOutCount = 0;
  for (int i = 0; i < SND_MIXER_VOICES; i++)
    if (s_pool.stopping[i] || s_pool.voices[i].state == SND_MIXER_VOICE_RELEASING) SND_FreeVoice(i);
}

void SND_UpdateVoices() {
  for (int i = 0; i < SND_MIXER_VOICES; i++) {
    SndMixerVoice* v = &s_pool.voices[i];
    if (SND_Atomic(v->state).load() != SND_MIXER_VOICE_PLAYING) continue;
    if (v->source.stream && !v->decoder && !v->source.headerKnown && SND_IsRequestComplete(v->source.stream->current))
      SND_OnStreamHeader(v);
    if (v->decoder) SND_DecoderBeginPass(v->decoder);
    SND_UpdateSource(&v->source, v->decoder);
    // A stream whose read failed plays out what it had read, then finishes.
    if (SND_SourceEnded(&v->source)) {
      if (v->decoder) SND_FillRing(v->decoder, &v->source, &v->ring);
      // Samples already decoded are still played: the voice finishes only when the ring is empty
      // and the decoder, if there is one, has no frames left.
      if (!v->ring.buffered && (!v->decoder || !SND_DecoderFramesAvailable(v->decoder)))
        SND_Atomic(v->finished).store(1);
      continue;
    }
    if (v->source.primed) v->started = 1;
    // Comes before the primed check, so a voice still waiting for data already follows its newest
    // parameters.
    SND_TakePending(i);
    if (!v->source.primed) continue;
    // A true result lets the decoder go at once, though the ring may still hold samples to play;
    // the voice finishes only when the ring is empty as well.
    if (v->decoder && SND_FillRing(v->decoder, &v->source, &v->ring)) {
      SND_DecoderRelease(v->decoder);
      v->decoder = nullptr;
    }
    if (!v->decoder && !v->ring.buffered) SND_Atomic(v->finished).store(1);
  }
}

// Only the buses something wrote need clearing: a pass with nothing to mix clears nothing.
static void SND_ClearWrittenBuses(SndMixBuses* buses) {
  if (buses->written & SND_BUS_SEND) std::memset(buses->send, 0, sizeof(buses->send));
  if (buses->written & SND_BUS_MAIN) std::memset(buses->main, 0, sizeof(buses->main));
  if (buses->written & SND_BUS_DIRECT) std::memset(buses->direct, 0, sizeof(buses->direct));
  buses->written = 0;
}

void SND_MixVoices(SndMixBuses* buses) {
  SND_ClearWrittenBuses(buses);
  SndMixerVoice* voices[SND_MIX_GROUP_VOICES];
  const SndVoiceMixParams* params[SND_MIX_GROUP_VOICES];
  int16_t* rings[SND_MIX_GROUP_VOICES];
  uint32_t* stopping[SND_MIX_GROUP_VOICES];
  int count = 0;
  for (int i = 0; i < SND_MIXER_VOICES; i++) {
    // SND_FreeVoice nulls this pointer, so free slots drop out here without a look at their state.
    if (!s_pool.current[i]) continue;
    voices[count] = &s_pool.voices[i];
    params[count] = s_pool.current[i];
    rings[count] = s_pool.rings[i];
    stopping[count++] = &s_pool.stopping[i];
    if (count == SND_MIX_GROUP_VOICES) {
      SND_MixVoiceGroup(count, voices, params, buses, rings, stopping);
      count = 0;
    }
  }
  // Mixes the last group when it is not full; a full one was mixed in the loop and left count at
  // 0.
  if (count) SND_MixVoiceGroup(count, voices, params, buses, rings, stopping);
}

// Picks voices by the same test as SND_MixVoices but takes them one by one, with no buses to
// write.
void SND_SkipVoices() {
  for (int i = 0; i < SND_MIXER_VOICES; i++)
    if (s_pool.current[i]) SND_SkipVoicePass(&s_pool.voices[i], s_pool.current[i], &s_pool.stopping[i]);
}
