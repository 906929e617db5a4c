/*
 * Feeds a streamed sound to its decoder chunk by chunk. SND_InitStreamSource takes a state from a
 * fixed pool, and SND_PumpStream then moves chunks from current, the read in flight, through
 * decoderSlots[1] to decoderSlots[0], submitting them on the way and releasing them when the
 * decoder is done. SND_OnStreamHeader creates the decoder once the first chunk has brought the
 * format. Each pointer in current and decoderSlots owns one reference to its request; last only
 * marks a chunk and owns none.
 */
#include "sound/snd_stream_source.h"

#include <algorithm>
#include <cstring>

#include "sound/snd_decoder.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_stream_job.h"

static SndStreamState s_streamStates[SND_STREAM_STATE_COUNT];

const SndFileLocation* SND_AliasStreamLocation(const SndAlias* alias) {
  const SndSoundFile* file = alias ? alias->soundFile : nullptr;
  if (!file) return nullptr;
  if (file->kind == SND_SOURCE_STREAMED) return &file->file;
  if (file->kind == SND_SOURCE_SOUND_FILE) return &file->soundFile.location;
  return nullptr;
}

// A location's words are the language flag and the pack index; a loose file (pack 0) names its
// folder and file, a packed one holds its offset and size where the names would be.
void SND_MakeStreamFileId(const SndFileLocation* location, StreamFileId* id) {
  StreamFileSource source{};
  std::memcpy(&source.languageFlag, location->bytes0, sizeof(source.languageFlag));
  source.packIndex = location->kind;
  if (source.packIndex) {
    std::memcpy(&source.offset, &location->names[0], sizeof(source.offset));
    std::memcpy(&source.size, &location->names[1], sizeof(source.size));
  } else {
    source.folder = location->names[0];
    source.name = location->names[1];
  }
  Stream_MakeFileId(&source, id);
}

// Drops the request pointers without releasing them, so a state in use must go through
// SND_FreeStreamState.
static void SND_ClearStreamState(SndStreamState* s) {
  s->inUse = 0;
  std::memset(&s->file, 0, sizeof(s->file));
  s->slot = -1;
  s->format = SndSoundFormat{};
  s->totalSize = 0;
  s->headerBytes = 0;
  s->slotGeneration = 0;
  s->headRequest.refCount.store(0);
  s->headRequest.data = nullptr;
  s->headRequest.done = s->headRequest.failed = s->headRequest.memory = 0;
  s->headRequest.wholeOffset = 0;
  s->current = s->last = nullptr;
  s->decoderSlots[0] = s->decoderSlots[1] = nullptr;
  s->submitted[0] = s->submitted[1] = 0;
  s->readPosition = 0;
  s->head = nullptr;
  s->headSize = 0;
}

void SND_ClearStreamStates() {
  for (SndStreamState& s : s_streamStates) SND_ClearStreamState(&s);
}

int SND_StreamStatesInUse() {
  int n = 0;
  for (const SndStreamState& s : s_streamStates) n += s.inUse != 0;
  return n;
}

SndStreamState* SND_AllocStreamState(const SndFileLocation* location, const uint8_t* head, uint32_t headSize) {
  for (SndStreamState& s : s_streamStates) {
    if (s.inUse) continue;
    SND_ClearStreamState(&s);
    s.inUse = 1;
    SND_MakeStreamFileId(location, &s.file);
    s.head = head;
    s.headSize = head ? headSize : 0;
    return &s;
  }
  return nullptr;
}

void SND_FreeStreamState(SndStreamState* state) {
  if (!state) return;
  // The releases come before the clear, since one of these may be the state's own headRequest,
  // whose count the clear resets.
  for (StreamReadRequest*& r : state->decoderSlots) {
    SND_ReleaseRequest(r);
    r = nullptr;
  }
  SND_ReleaseRequest(state->current);
  SND_ClearStreamState(state);
}

void SND_InitStreamSource(SndSource* source, const SndAlias* alias, int slot, uint32_t slotGeneration,
                          const uint8_t* head, uint32_t headSize) {
  const SndFileLocation* location = SND_AliasStreamLocation(alias);
  source->stream = location ? SND_AllocStreamState(location, head, headSize) : nullptr;
  source->startOffsetMs = 0;
  source->packFlag = (alias->flags >> 1) & 1;
  source->startDelay = 0;
  if (!source->stream) {
    // A source without a stream starts out ended, so the pump returns at once.
    source->ended = source->primed = source->lastRequested = source->headerKnown = 1;
    return;
  }
  source->primed = source->ended = source->lastRequested = 0;
  source->looping = alias->flags & SND_ALIAS_LOOPING;
  source->stream->slot = slot;
  source->stream->slotGeneration = slotGeneration;
  // With a head in memory the pump asks for no read before the decoder exists.
  source->headerKnown = source->stream->headSize > 0;
}

// The read position has reached the end: a long looping sound starts over, anything else has
// asked for its last chunk.
static void SND_StreamEndTest(SndSource* source) {
  SndStreamState* s = source->stream;
  if (s->readPosition < s->totalSize) return;
  // A looping sound of 300,000 bytes starts over at 0 and never gets a last chunk. One of 131,072
  // bytes or fewer fits a single chunk, which is marked last. The caller must set current before
  // this test, as last is copied from it.
  if (source->looping && s->totalSize > SND_STREAM_REQUEST_SIZE) {
    s->readPosition = 0;
  } else {
    source->lastRequested = 1;
    s->last = s->current;
  }
}

// Returns true when calling again at once may get further, and false when the source has ended or
// must wait for the reader or the decoder. The steps are tried in a fixed order, so finished
// chunks leave before new ones are taken in.
bool SND_PumpStream(SndSource* source, SndDecoderInstance* decoder) {
  SndStreamState* s = source->stream;
  if (source->ended || !s) return false;
  // Before the decoder too: a first chunk that failed would otherwise be waited for for ever.
  if (SND_HasRequestFailed(s->current)) {
    source->lastRequested = 1;
    source->primed = 0;
    source->ended = 1;
    return false;
  }
  if (!decoder) {
    if (source->headerKnown || s->current) return false;
    s->current = SND_RequestStreamRead(&s->file, s->readPosition, SND_STREAM_REQUEST_SIZE, s->slot, s->headerBytes,
                                       nullptr, source->packFlag, static_cast<uint32_t>(std::max(source->startOffsetMs, 0)));
    return true;
  }
  if (!source->primed) {
    if (s->head) {
      s->current = SND_MakeMemoryRequest(&s->headRequest, s->readPosition, s->head, s->headSize);
      source->primed = 1;
      // The first read from the file follows on from the head: after a head of 65,536 bytes it
      // starts at 65,536.
      s->readPosition += s->headSize;
      SND_StreamEndTest(source);
      return true;
    }
    if (!SND_IsRequestComplete(s->current)) return false;
    source->primed = 1;
    return true;
  }
  // The decoder is given the chunk's own buffer, so the reference is kept until it is done with
  // it; an earlier release could let another read overwrite the data.
  if (s->submitted[0] && SND_DecoderBufferDone(decoder, s->decoderSlots[0]->data)) {
    SND_ReleaseRequest(s->decoderSlots[0]);
    s->decoderSlots[0] = nullptr;
    s->submitted[0] = 0;
    return true;
  }
  if (s->decoderSlots[1] && !s->decoderSlots[0]) {
    s->decoderSlots[0] = s->decoderSlots[1];
    s->submitted[0] = s->submitted[1];
    s->decoderSlots[1] = nullptr;
    s->submitted[1] = 0;
    return true;
  }
  // The reference moves along with the pointer, so the count stays as it is.
  if (!s->decoderSlots[1] && SND_IsRequestComplete(s->current)) {
    s->decoderSlots[1] = s->current;
    s->submitted[1] = 0;
    s->current = nullptr;
    return true;
  }
  if (!s->current && !source->lastRequested &&
      (!s->decoderSlots[1] || s->decoderSlots[1]->size < SND_STREAM_REQUEST_SIZE)) {
    // At position 262,144 of 300,000 this asks for 37,856 bytes. The inner min keeps the unsigned
    // subtraction from wrapping when the position is past the end.
    const uint32_t size = std::min(s->totalSize - std::min(s->readPosition, s->totalSize), SND_STREAM_REQUEST_SIZE);
    s->current = SND_RequestStreamRead(&s->file, s->readPosition, size, s->slot, s->headerBytes, &s->format,
                                       source->packFlag, static_cast<uint32_t>(std::max(source->startOffsetMs, 0)));
    // When no request was free, the position stays and a later call asks for the same chunk.
    if (s->current) {
      s->readPosition += s->current->size;
      SND_StreamEndTest(source);
      return true;
    }
  }
  // Slot 0 holds the older chunk and is tried first, which keeps the play order.
  for (int i = 0; i < 2; i++) {
    StreamReadRequest* r = s->decoderSlots[i];
    if (!r || s->submitted[i] || !SND_DecoderHasFreeBuffer(decoder)) continue;
    SND_DecoderSubmit(decoder, r->data, r->size, r == s->last, r->wholeOffset);
    s->submitted[i] = 1;
  }
  return false;
}

// Needs a source with a stream and a completed read in current, whose format and header size it
// takes over.
void SND_OnStreamHeader(SndMixerVoice* voice) {
  SndSource* source = &voice->source;
  SndStreamState* s = source->stream;
  const StreamReadRequest* r = s->current;
  s->format = r->format;
  s->headerBytes = r->headerBytes;
  s->totalSize = s->format.dataSize;
  source->channels = voice->channels = s->format.channels;
  source->sampleRate = voice->sourceRate = s->format.sampleRate;
  source->frameCount = s->format.totalFrames;
  source->headerKnown = 1;
  voice->decoder = SND_CreateDecoder(source, &s->format);
  source->primed = 1;
  // The first chunk ends its own size past where the read job delivered it from (a seek moves
  // that point).
  const uint32_t from = std::min(r->offset, s->totalSize);
  // Of 300,000 bytes, a first chunk delivered from 0 puts the position at 131,072; one delivered
  // from 200,000 after a seek puts it at 300,000, the end, and becomes the last chunk.
  s->readPosition = from + std::min(s->totalSize - from, SND_STREAM_REQUEST_SIZE);
  SND_StreamEndTest(source);
  if (voice->decoder) SND_SetStreamSlotHeader(s->slot, s->slotGeneration, &s->format);
}
