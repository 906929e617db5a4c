/*
 * Decodes FLAC with libFLAC on the decode thread and reads the headers of streamed sounds. The
 * mixer thread queues compressed buffers in two slots per stream and takes decoded frames from the
 * stream's ring; SND_FlacSetBudget grants how many frames may be decoded into it.
 * SND_FlacServiceAll then runs decode steps, in which libFLAC pulls input through SND_FlacRead and
 * delivers blocks to SND_FlacWrite. Slot pointers, sizes, available, budget and state cross the
 * two threads and are accessed atomically for that. Releasing an instance only marks it, and the
 * decode thread resets and frees it.
 */
#include "sound/snd_flac.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "sound/snd_mix_pool.h"

namespace {

constexpr uint32_t SND_FLAC_MIN_INPUT = 1024;  // bytes a step wants queued, unless the last chunk is
constexpr int SND_FLAC_IDLE_STEPS = 64;

// Instance i keeps stream i for good, which libFLAC relies on: the stream's address is the client
// data its decoder was initialised with.
struct SndFlacGlobals {
  SndDecoderInstance instances[SND_DECODER_INSTANCES];
  SndFlacStream streams[SND_DECODER_INSTANCES];
} s_flac;

template <typename T>
std::atomic_ref<T> SND_FlacAtomic(T& x) {
  return std::atomic_ref<T>(x);
}

SndFlacStream* SND_Flac(SndDecoderInstance* instance) { return static_cast<SndFlacStream*>(instance->codecState); }
FLAC__StreamDecoder* SND_FlacDecoder(SndFlacStream* s) { return static_cast<FLAC__StreamDecoder*>(s->decoder); }
// A stream without channels counts as mono here, so nothing divides by zero.
uint32_t SND_FlacRingFrames(const SndFlacStream* s) { return SND_FLAC_RING_SAMPLES / (s->channels ? s->channels : 1); }

// The next buffer becomes current: the size first, then the pointer, each after a full fence,
// since the mixer thread looks at the pointers to see which slots are free.
void SND_FlacAdvanceInput(SndFlacStream* s) {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  SND_FlacAtomic(s->currentSize).store(SND_FlacAtomic(s->nextSize).load());
  std::atomic_thread_fence(std::memory_order_seq_cst);
  SND_FlacAtomic(s->current).store(SND_FlacAtomic(s->next).load());
  // Until this store the buffer sits in both slots. Clearing next before current is set would
  // leave it in neither for a moment, and the mixer would take a buffer still to be decoded as
  // done.
  SND_FlacAtomic(s->next).store(nullptr);
  SND_FlacAtomic(s->nextSize).store(0);
}

// ---- libFLAC's callbacks on the decode thread (client data: the instance's stream) ----

FLAC__StreamDecoderReadStatus SND_FlacRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                           void* client) {
  SndFlacStream* s = static_cast<SndFlacStream*>(client);
  size_t copied = 0;
  // Input stops at the sound's own size: with 10000 bytes in total and 9500 consumed, a request
  // for 8192 is cut to 500. With everything consumed it is 0, which ends the stream.
  const size_t wanted = std::min<size_t>(*bytes, s->totalBytes > s->consumed ? s->totalBytes - s->consumed : 0);
  while (copied < wanted && SND_FlacAtomic(s->current).load()) {
    const uint8_t* current = SND_FlacAtomic(s->current).load();
    const uint32_t size = SND_FlacAtomic(s->currentSize).load();
    const uint32_t left = size > s->readPos ? size - s->readPos : 0;
    const size_t k = std::min<size_t>(wanted - copied, left);
    std::memcpy(buffer + copied, current + s->readPos, k);
    copied += k;
    s->readPos += static_cast<uint32_t>(k);
    s->consumed += static_cast<uint32_t>(k);
    // Bytes are left in this buffer, so the request has been met in full.
    if (s->readPos < size) break;
    // The decode step moves a loaded sound, and a stream's last chunk, on: frames read ahead
    // into libFLAC are still to come, and a buffer handed back would end the voice first.
    if (s->inMemory || (SND_FlacAtomic(s->lastQueued).load() && !SND_FlacAtomic(s->next).load())) break;
    // A loop that fits one buffer keeps it and rewinds; a longer stream takes the next chunk, or
    // runs out if none is queued.
    if (!(s->looping && s->fitsOneBuffer)) SND_FlacAdvanceInput(s);
    s->readPos = 0;
    if (!SND_FlacAtomic(s->current).load() || (s->looping && s->fitsOneBuffer)) break;
  }
  *bytes = copied;
  // A short count is fine for libFLAC, which asks again, but zero bytes put it at the end of the
  // stream.
  return copied ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderSeekStatus SND_FlacSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
  SndFlacStream* s = static_cast<SndFlacStream*>(client);
  // A loaded sound lies whole in the current buffer, so an offset into the sound is also one into
  // the buffer. libFLAC's reset also comes through here with offset 0, which rewinds a loaded
  // sound; unsupported, unlike an error, does not make the reset fail for a stream.
  if (!s->inMemory || offset > s->currentSize) return FLAC__STREAM_DECODER_SEEK_STATUS_UNSUPPORTED;
  s->readPos = s->consumed = static_cast<uint32_t>(offset);
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus SND_FlacTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
  const SndFlacStream* s = static_cast<SndFlacStream*>(client);
  if (!s->inMemory) return FLAC__STREAM_DECODER_TELL_STATUS_UNSUPPORTED;
  *offset = s->consumed;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus SND_FlacLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
  const SndFlacStream* s = static_cast<SndFlacStream*>(client);
  if (!s->inMemory) return FLAC__STREAM_DECODER_LENGTH_STATUS_UNSUPPORTED;
  *length = s->totalBytes;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool SND_FlacEof(const FLAC__StreamDecoder*, void* client) {
  const SndFlacStream* s = static_cast<SndFlacStream*>(client);
  return s->consumed >= s->totalBytes;
}

// A block the ring has no room for, of other channels than the sound's or of other than 16
// bits would overwrite what the mixer has not read or be read wrongly: decoding stops there.
FLAC__StreamDecoderWriteStatus SND_FlacWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                             const FLAC__int32* const buffer[], void* client) {
  SndFlacStream* s = static_cast<SndFlacStream*>(client);
  const uint32_t block = frame->header.blocksize;
  const uint32_t capacity = SND_FlacRingFrames(s);
  const uint32_t available = SND_FlacAtomic(s->available).load();
  if (frame->header.channels != s->channels || frame->header.bits_per_sample != 16 || block > capacity - available)
    return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
  const uint32_t channels = s->channels;
  // libFLAC delivers one array per channel and the ring is interleaved: in stereo, frame k of the
  // block lands at samples 2k and 2k + 1 past the write position, wrapped at the ring's end.
  for (uint32_t c = 0; c < channels; c++)
    for (uint32_t k = 0; k < block; k++)
      s->ring[((s->ringWrite + k) * channels + c) % SND_FLAC_RING_SAMPLES] = static_cast<int16_t>(buffer[c][k]);
  s->ringWrite = (s->ringWrite + block) % capacity;
  // Raised only after the samples are in place, because the mixer reads as far as this count
  // allows.
  SND_FlacAtomic(s->available).fetch_add(block);
  // The block is capped at what is left, so the unsigned budget stops at 0 instead of wrapping.
  SND_FlacAtomic(s->budget).fetch_sub(std::min(block, SND_FlacAtomic(s->budget).load()));
  s->decoded += block;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// Playing needs nothing from the metadata: SND_FlacOpen has taken channels and sizes from the
// source.
void SND_FlacMetadataIgnored(const FLAC__StreamDecoder*, const FLAC__StreamMetadata*, void*) {}
// Errors need no action here, since SND_FlacDecodeStep judges by the decoder's state after the
// call.
void SND_FlacErrorIgnored(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

// ---- The decoder row (mixer thread) ----

void SND_FlacInit() {
  for (int i = 0; i < SND_DECODER_INSTANCES; i++) {
    SndFlacStream* s = &s_flac.streams[i];
    void* decoder = s->decoder;  // created once, kept across inits
    std::memset(s, 0, sizeof(*s));
    // This can be null when memory runs out; SND_FlacDecodeStep then refuses the stream.
    s->decoder = decoder ? decoder : FLAC__stream_decoder_new();
    std::memset(&s_flac.instances[i], 0, sizeof(s_flac.instances[i]));
    s_flac.instances[i].codecState = s;
  }
}

void SND_FlacNothing(SndDecoderInstance*) {}
// The libFLAC decoders outlive a shutdown, and the next SND_FlacInit picks them up again.
void SND_FlacNoShutdown() {}

// Counts decoded frames in the ring, not queued input, so it can be 0 while buffers still wait for
// the decode thread.
uint32_t SND_FlacFramesAvailable(SndDecoderInstance* instance) {
  return SND_FlacAtomic(SND_Flac(instance)->available).load();
}

bool SND_FlacBufferNotQueued(SndDecoderInstance* instance, const void* buffer) {
  SndFlacStream* s = SND_Flac(instance);
  return SND_FlacAtomic(s->current).load() != buffer && SND_FlacAtomic(s->next).load() != buffer;
}

bool SND_FlacHasFreeSlot(SndDecoderInstance* instance) {
  SndFlacStream* s = SND_Flac(instance);
  return !SND_FlacAtomic(s->current).load() || !SND_FlacAtomic(s->next).load();
}

// Needs a free slot: with both taken the buffer is not queued. The current slot is filled first,
// and the start frame is used only there.
void SND_FlacSubmit(SndDecoderInstance* instance, const void* buffer, uint32_t bytes, bool last, uint64_t start) {
  instance->last = last;
  instance->lastSubmitted = buffer;
  SndFlacStream* s = SND_Flac(instance);
  const uint8_t* data = static_cast<const uint8_t*>(buffer);
  const bool intoCurrent = !SND_FlacAtomic(s->current).load();
  if (!intoCurrent && SND_FlacAtomic(s->next).load()) return;
  SND_FlacAtomic(s->lastQueued).store(last ? 1 : 0);
  if (intoCurrent) {
    SND_FlacAtomic(s->currentSize).store(bytes);
    // The start becomes a frame to seek to, capped to 32 bits. The decode step acts on it for
    // loaded sounds only, and an empty buffer leaves it alone.
    if (bytes) SND_FlacAtomic(s->seekTarget).store(static_cast<uint32_t>(std::min<uint64_t>(start, UINT32_MAX)));
    std::atomic_thread_fence(std::memory_order_seq_cst);
    SND_FlacAtomic(s->current).store(data);
  } else {
    SND_FlacAtomic(s->nextSize).store(bytes);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    SND_FlacAtomic(s->next).store(data);
  }
}

void SND_FlacReadFrames(SndDecoderInstance* instance, uint32_t channels, uint32_t frames, int16_t* destination) {
  SndFlacStream* s = SND_Flac(instance);
  const uint32_t capacity = SND_FlacRingFrames(s);
  // Never more than has been decoded; a larger request leaves the end of the destination
  // unwritten.
  frames = std::min(frames, SND_FlacAtomic(s->available).load());
  for (uint32_t done = 0; done < frames;) {
    const uint32_t piece = std::min(frames - done, capacity - s->ringRead);
    std::memcpy(destination + size_t{done} * channels, s->ring + size_t{s->ringRead} * channels,
                size_t{piece} * channels * sizeof(int16_t));
    s->ringRead = (s->ringRead + piece) % capacity;
    done += piece;
  }
  // Lowered only after the copy, since the decode thread may overwrite frames as soon as they no
  // longer count as available.
  SND_FlacAtomic(s->available).fetch_sub(frames);
}

// The decode thread may be inside libFLAC with this stream at this moment, so the mixer must not
// clear it. SND_FlacServiceAll does so and then sets the state to free.
uint32_t SND_FlacRelease(SndDecoderInstance*) { return SND_DECODER_RELEASED; }

void SND_FlacOpen(SndDecoderInstance* instance, const SndSoundFormat*) {
  // Fills in what depends on the sound. The slots, ring positions, budget and available are
  // expected to be zero already, from SND_FlacInit or SND_FlacReset.
  SndFlacStream* s = SND_Flac(instance);
  const SndSource* source = instance->owner;
  s->inMemory = source && !source->stream;
  s->looping = source && SND_SourceLoops(source);
  s->fitsOneBuffer = source && SND_SourceFitsOneChunk(source);
  s->channels = source ? SND_SourceChannels(source) : 0;
  s->totalBytes = source ? SND_SourceTotalSize(source) : 0;
  s->totalFrames = source ? SND_SourceFrameCount(source) : 0;
  s->consumed = 0;
  s->seekTarget = 0;
  s->decoded = 0;
}

// ---- Decode thread ----

void SND_FlacReset(SndDecoderInstance* instance) {
  SndFlacStream* s = SND_Flac(instance);
  // libFLAC keeps the callbacks and client data of its first initialisation (this stream, the
  // pool slot's own); reset, it starts over at the next sound's first byte.
  if (s->initialised) FLAC__stream_decoder_reset(SND_FlacDecoder(s));
  // The decoder is kept through the clear, as it would otherwise leak and have to be created
  // again.
  void* decoder = s->decoder;
  std::memset(s, 0, sizeof(*s));
  s->decoder = decoder;
}

// The mixer thread submits: a buffer's size and the last flag are written before its pointer
// is published, so they are read here only after the pointers.
bool SND_FlacInputEnough(SndFlacStream* s) {
  // Holds a step back until enough input is queued, so that libFLAC does not run dry in the middle
  // of a frame and take the gap between two chunks for the end.
  uint32_t input = 0;
  if (SND_FlacAtomic(s->current).load()) {
    const uint32_t size = SND_FlacAtomic(s->currentSize).load();
    input += size > s->readPos ? size - s->readPos : 0;
  }
  if (SND_FlacAtomic(s->next).load()) input += SND_FlacAtomic(s->nextSize).load();
  // After the last chunk no more input will come, so any amount has to do.
  if (SND_FlacAtomic(s->lastQueued).load() || input >= SND_FLAC_MIN_INPUT) return true;
  // A loop near its end may have less than the minimum left: with 5000 bytes in total, 4400
  // consumed and 600 queued, those 600 are all there is before it starts over.
  return s->looping && s->totalBytes - s->consumed == input;
}

}  // namespace

SndDecoderInstance* SND_FlacInstances() { return s_flac.instances; }

void SND_FillFlacRow(SndDecoder* row) {
  *row = SndDecoder{SND_FlacInit,           SND_FlacNoShutdown,      SND_FlacNothing,     SND_FlacNothing,
                    SND_FlacFramesAvailable, SND_FlacBufferNotQueued, SND_FlacHasFreeSlot, SND_FlacSubmit,
                    SND_FlacReadFrames,      SND_FlacRelease,         SND_FlacOpen,        nullptr};
}

// Called on the mixer's side to grant decoding room; true when the decode thread has a reason to
// wake, be it budget to spend or a released instance to reset.
bool SND_FlacSetBudget() {
  bool work = false;
  for (int i = 0; i < SND_DECODER_INSTANCES; i++) {
    SndDecoderInstance* d = &s_flac.instances[i];
    const uint32_t state = SND_FlacAtomic(d->state).load();
    work = work || state == SND_DECODER_RELEASED;
    // A claimed instance is still being opened, so its stream is left alone.
    if (state != SND_DECODER_ACTIVE) continue;
    SndFlacStream* s = SND_Flac(d);
    if (!s->channels) continue;
    if (SND_FlacAtomic(s->budget).load() < SND_FLAC_MAX_BLOCK) {
      const uint32_t available = SND_FlacAtomic(s->available).load();
      const uint32_t capacity = SND_FlacRingFrames(s);
      const uint32_t free = capacity > available ? capacity - available : 0;
      // Granted in whole blocks of the largest size, so a step allowed by the budget has room for
      // its block: with room for two and a half blocks the budget is two. The old remainder is
      // replaced, not added to.
      if (free >= SND_FLAC_MAX_BLOCK) SND_FlacAtomic(s->budget).store(free / SND_FLAC_MAX_BLOCK * SND_FLAC_MAX_BLOCK);
    }
    work = work || SND_FlacAtomic(s->budget).load() >= SND_FLAC_MAX_BLOCK;
  }
  return work;
}

// Decodes at most one block or seeks once; false tells SND_FlacServiceAll to leave this stream
// until a later wake.
bool SND_FlacDecodeStep(SndDecoderInstance* instance) {
  SndFlacStream* s = SND_Flac(instance);
  FLAC__StreamDecoder* decoder = SND_FlacDecoder(s);
  if (!decoder || !SND_FlacInputEnough(s)) return false;
  if (!s->initialised && SND_FlacAtomic(s->current).load()) {
    s->initialised = 1;
    // A decoder reused after a reset is already initialised, and a second init would be refused,
    // so its state is tested and not just the flag.
    if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_UNINITIALIZED)
      FLAC__stream_decoder_init_stream(decoder, SND_FlacRead, SND_FlacSeek, SND_FlacTell, SND_FlacLength, SND_FlacEof,
                                       SND_FlacWrite, SND_FlacMetadataIgnored, SND_FlacErrorIgnored, s);
  }
  if (!s->initialised) return false;
  bool ok;
  const uint32_t seekTarget = SND_FlacAtomic(s->seekTarget).load();
  if (s->inMemory && seekTarget) {
    // Set before the seek, because libFLAC delivers the target's block from inside the call and
    // SND_FlacWrite adds that block's frames to this count.
    s->decoded = seekTarget;
    ok = FLAC__stream_decoder_seek_absolute(decoder, seekTarget);
    // Cleared so that the seek happens once; a target of 0 means the sound plays from its start.
    SND_FlacAtomic(s->seekTarget).store(0);
  } else {
    // Handles one metadata block or one audio frame, so the first steps of a sound may give no
    // frames at all.
    ok = FLAC__stream_decoder_process_single(decoder);
  }
  // A loaded sound hands its buffer back only once the decoder has given its last frame: libFLAC
  // reads ahead, and a buffer handed back while frames are still inside it would let the mixer
  // end the voice early the moment the ring runs dry.
  if ((s->inMemory || SND_FlacAtomic(s->lastQueued).load()) && !SND_FlacAtomic(s->next).load() &&
      SND_FlacAtomic(s->current).load() && s->readPos >= SND_FlacAtomic(s->currentSize).load()) {
    if (s->looping && (s->inMemory || s->fitsOneBuffer)) {
      // A loop keeps its buffer and only rewinds, so the same bytes serve the next round.
      s->readPos = 0;
    } else if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) {
      SND_FlacAdvanceInput(s);
      s->readPos = 0;
    }
  }
  const FLAC__StreamDecoderState state = FLAC__stream_decoder_get_state(decoder);
  if (!ok) {
    if (state == FLAC__STREAM_DECODER_SEEK_ERROR) {
      // After a failed seek libFLAC refuses to decode until it is reset. The sound then starts
      // from its beginning, as the seek target has been cleared.
      FLAC__stream_decoder_reset(decoder);
      s->decoded = 0;
      return false;
    }
    if (state != FLAC__STREAM_DECODER_END_OF_STREAM && state != FLAC__STREAM_DECODER_SEARCH_FOR_FRAME_SYNC) {
      // A stream that cannot go on (lost sync for good, an aborted block) ends: its input is
      // handed back, so the voice ends once the ring has played out.
      SND_FlacAtomic(s->current).store(nullptr);
      SND_FlacAtomic(s->next).store(nullptr);
      s->looping = 0;
      return false;
    }
  }
  // The end of a round is judged by frames, not bytes, since libFLAC may have read the last bytes
  // well before it delivers the last frame.
  if (s->looping && s->decoded >= s->totalFrames) {
    // Reset, the decoder expects the stream's header again, so consumed restarts too; otherwise
    // SND_FlacRead would find nothing left to give.
    FLAC__stream_decoder_reset(decoder);
    s->consumed = 0;
    s->decoded = 0;
    if (s->fitsOneBuffer) s->readPos = 0;
  }
  return FLAC__stream_decoder_get_state(decoder) != FLAC__STREAM_DECODER_END_OF_STREAM;
}

void SND_FlacServiceAll() {
  for (int i = 0; i < SND_DECODER_INSTANCES; i++) {
    SndDecoderInstance* d = &s_flac.instances[i];
    const uint32_t state = SND_FlacAtomic(d->state).load();
    if (state == SND_DECODER_RELEASED) {
      // The stream is zeroed before the state turns free, since a claimer may open it straight
      // after that store.
      SND_FlacReset(d);
      SND_FlacAtomic(d->state).store(SND_DECODER_FREE);
    } else if (state == SND_DECODER_ACTIVE) {
      // Steps that neither take input nor give frames (metadata blocks, or a stream that lost
      // its sync at the end of its data, which would be repeated for ever) are bounded: the
      // instance then waits for the next wake.
      SndFlacStream* s = SND_Flac(d);
      // A step adds at most one block, so decoding goes on only while a whole largest block is
      // still in the budget.
      for (int idle = 0; idle < SND_FLAC_IDLE_STEPS && SND_FlacAtomic(s->budget).load() >= SND_FLAC_MAX_BLOCK;) {
        const uint32_t consumed = s->consumed, decoded = s->decoded;
        if (!SND_FlacDecodeStep(d)) break;
        // Any progress, in bytes taken or frames given, starts the count of idle steps again.
        idle = s->consumed == consumed && s->decoded == decoded ? idle + 1 : 0;
      }
    }
  }
}

// ---- Stream headers (stream thread) ----

namespace {

// What the parse callbacks gather. The flags tell which of the three needed metadata blocks were
// found and whether the format was refused; the table belongs to this struct until
// SND_FlacParseHeader hands it on or deletes it.
struct SndFlacParse {
  const uint8_t* block;
  uint32_t size;
  uint32_t pos;
  SndFlacHeader* header;
  SndFlacSeekPoint* table;
  uint32_t count;
  bool info, seekTable, dataSize, refused;
};

FLAC__StreamDecoderReadStatus SND_FlacParseRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes,
                                                void* client) {
  SndFlacParse* p = static_cast<SndFlacParse*>(client);
  // The subtraction cannot wrap: reading stops at size and SND_FlacParseSeek rejects offsets
  // beyond it.
  const size_t k = std::min<size_t>(*bytes, p->size - p->pos);
  std::memcpy(buffer, p->block + p->pos, k);
  p->pos += static_cast<uint32_t>(k);
  *bytes = k;
  return k ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}
FLAC__StreamDecoderSeekStatus SND_FlacParseSeek(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
  SndFlacParse* p = static_cast<SndFlacParse*>(client);
  if (offset > p->size) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
  p->pos = static_cast<uint32_t>(offset);
  return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}
FLAC__StreamDecoderTellStatus SND_FlacParseTell(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
  *offset = static_cast<SndFlacParse*>(client)->pos;
  return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}
FLAC__StreamDecoderLengthStatus SND_FlacParseLength(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
  *length = static_cast<SndFlacParse*>(client)->size;
  return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}
FLAC__bool SND_FlacParseEof(const FLAC__StreamDecoder*, void* client) {
  const SndFlacParse* p = static_cast<SndFlacParse*>(client);
  return p->pos >= p->size;
}
// libFLAC does not initialise without a write callback, though parsing stops before the first
// audio frame.
FLAC__StreamDecoderWriteStatus SND_FlacParseWrite(const FLAC__StreamDecoder*, const FLAC__Frame*,
                                                  const FLAC__int32* const[], void*) {
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void SND_FlacParseMetadata(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* m, void* client) {
  SndFlacParse* p = static_cast<SndFlacParse*>(client);
  SndSoundFormat& f = p->header->format;
  if (m->type == FLAC__METADATA_TYPE_STREAMINFO) {
    const FLAC__StreamMetadata_StreamInfo& info = m->data.stream_info;
    // The narrowing loses nothing for an accepted sound, as a rate above 65535 is refused below.
    f.sampleRate = static_cast<uint16_t>(info.sample_rate);
    f.channels = static_cast<uint8_t>(info.channels);
    f.bitsPerSample = static_cast<uint8_t>(info.bits_per_sample);
    f.totalFrames = static_cast<uint32_t>(info.total_samples);
    f.blockSize = static_cast<uint16_t>(info.min_blocksize);
    f.codec = SND_CODEC_FLAC;
    // What the sound's ring and budget cannot take is refused here rather than mid-play.
    p->refused |= info.max_blocksize > SND_FLAC_MAX_BLOCK || info.channels > 2 || info.bits_per_sample != 16 ||
                  info.total_samples == 0 || info.sample_rate > UINT16_MAX;
    p->info = true;
  } else if (m->type == FLAC__METADATA_TYPE_SEEKTABLE && !p->seekTable) {
    const FLAC__StreamMetadata_SeekTable& t = m->data.seek_table;
    // Only the first seek table is taken, so this allocation happens once per parse. Its offsets
    // count from the first audio frame, not from the start of the file.
    p->table = new SndFlacSeekPoint[t.num_points ? t.num_points : 1];
    p->count = t.num_points;
    for (uint32_t i = 0; i < t.num_points; i++)
      p->table[i] = {t.points[i].sample_number, t.points[i].stream_offset, t.points[i].frame_samples};
    p->seekTable = true;
  } else if (m->type == FLAC__METADATA_TYPE_APPLICATION && std::memcmp(m->data.application.id, "fsiz", 4) == 0) {
    // The application block's length includes its 4-byte identifier.
    if (m->length >= 8 && m->data.application.data) {
      // The four bytes after the identifier are taken in the machine's byte order, and copied
      // because they need not be aligned.
      uint32_t size;
      std::memcpy(&size, m->data.application.data, 4);
      f.dataSize = size;
      p->dataSize = true;
    }
  }
}

void SND_FlacParseError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

}  // namespace

bool SND_FlacParseHeader(SndFlacHeader* header, const void* block, uint32_t blockSize, SndFlacSeekPoint** table,
                         uint32_t* count) {
  *table = nullptr;
  *count = 0;
  // The outputs are cleared first, so a caller gets a null table and a count of 0 on every
  // failure. On success the table is the caller's to delete[].
  if (!block) return false;
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  if (!decoder) return false;
  std::memset(header, 0, sizeof(*header));
  SndFlacParse p{static_cast<const uint8_t*>(block), blockSize, 0, header, nullptr, 0, false, false, false, false};
  // libFLAC reports only the stream info block unless others are asked for, and that has to happen
  // before the init.
  FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_SEEKTABLE);
  FLAC__stream_decoder_set_metadata_respond(decoder, FLAC__METADATA_TYPE_APPLICATION);
  if (FLAC__stream_decoder_init_stream(decoder, SND_FlacParseRead, SND_FlacParseSeek, SND_FlacParseTell,
                                       SND_FlacParseLength, SND_FlacParseEof, SND_FlacParseWrite,
                                       SND_FlacParseMetadata, SND_FlacParseError,
                                       &p) != FLAC__STREAM_DECODER_INIT_STATUS_OK) {
    FLAC__stream_decoder_delete(decoder);
    return false;
  }
  const bool processed = FLAC__stream_decoder_process_until_end_of_metadata(decoder);
  FLAC__uint64 position = 0;
  // The decode position is where the first audio frame starts; p.pos can lie beyond it, as libFLAC
  // reads ahead, and serves only when the position is not to be had.
  if (!FLAC__stream_decoder_get_decode_position(decoder, &position)) position = p.pos;
  header->headerSize = static_cast<uint32_t>(std::min<FLAC__uint64>(position, blockSize));
  FLAC__stream_decoder_delete(decoder);
  // All three blocks are needed; when one is missing or the format is refused, the table must be
  // deleted here, since the caller gets no pointer to it.
  if (!processed || !p.info || !p.seekTable || !p.dataSize || p.refused) {
    delete[] p.table;
    return false;
  }
  *table = p.table;
  *count = p.count;
  return true;
}

bool SND_FlacFindSeekPoint(const SndFlacHeader* header, uint32_t startMs, const SndFlacSeekPoint* table,
                           uint32_t count, uint64_t* offset, uint64_t* wholeOffset, bool whole) {
  const int64_t total = header->format.totalFrames;
  // The start time becomes a frame rounded to the nearest multiple of 128, with a remainder of 64
  // going down: 1500 ms at 44100 Hz is frame 66150, remainder 102, so 66176.
  int64_t t = static_cast<int64_t>(double(header->format.sampleRate) * (double(startMs) / 1000.0));
  const int64_t r = t % 128;
  t = r > 64 ? t + 128 - r : t - r;
  // A start past the end falls back to the last multiple of 128 before it: with 50000 frames in
  // total, 66176 becomes 66176 - 16128 - 128 = 49920. A total of 0 gives -128, which the limit
  // below raises to 0.
  if (t >= total) t = t - (t - total) / 128 * 128 - 128;
  *offset = 0;
  *wholeOffset = 0;
  const uint64_t limit = static_cast<uint64_t>(std::max<int64_t>(t, 0));
  // The points must ascend by sample, so the last one at or before the start wins. Placeholder
  // points carry the largest sample number and end the search.
  for (uint32_t i = 0; i < count && table[i].sample <= limit; i++) {
    // The same table offset goes to one output or the other, as the caller asks, and the unused
    // one stays 0.
    if (whole) {
      *wholeOffset = table[i].offset;
      *offset = 0;
    } else {
      *offset = table[i].offset;
      *wholeOffset = 0;
    }
  }
  // False also when the point found lies at offset 0, which is the same as playing from the first
  // frame.
  return *offset || *wholeOffset;
}
