#pragma once
// Streamed voice feeding: the stream state a streamed mixer voice reads through, and the pump
// that keeps its decoder supplied with chunks (two decoder slots and one read in flight), with
// a preloaded head, read-ahead, looping and the end of the sound. Mixer thread only.

#include <cstdint>

#include "core/files/stream_pack.h"
#include "sound/snd_stream_read.h"
#include "sound/snd_types.h"

constexpr int SND_STREAM_STATE_COUNT = 22;
constexpr int SND_STREAM_PUMP_CALLS = 10;  // per voice and pass

struct SndSource;
struct SndMixerVoice;
struct SndDecoderInstance;

struct SndStreamState {
  uint32_t inUse;
  StreamFileId file;
  int32_t slot;  // the streamed voice's stream slot; -1 while free
  SndSoundFormat format;
  uint32_t totalSize;    // bytes of sound data
  uint32_t headerBytes;  // SND_STREAM_HEADER_UNKNOWN: the read job parses it
  uint32_t slotGeneration;
  StreamReadRequest headRequest;  // the memory request over the head
  StreamReadRequest* current;
  StreamReadRequest* last;  // submitted with the last mark
  StreamReadRequest* decoderSlots[2];  // slot 0 is the older
  uint32_t submitted[2];
  uint32_t readPosition;  // bytes after the header of the next chunk to ask for
  const uint8_t* head;
  uint32_t headSize;
};

// The alias's stream file (kinds 2 and 3), or null.
const SndFileLocation* SND_AliasStreamLocation(const SndAlias* alias);
void SND_MakeStreamFileId(const SndFileLocation* location, StreamFileId* id);

void SND_ClearStreamStates();
SndStreamState* SND_AllocStreamState(const SndFileLocation* location, const uint8_t* head, uint32_t headSize);
void SND_FreeStreamState(SndStreamState* state);
// Ended (the voice finishes at once) when no stream state is free.
void SND_InitStreamSource(SndSource* source, const SndAlias* alias, int slot, uint32_t slotGeneration,
                          const uint8_t* head, uint32_t headSize);
// True when it changed something (the caller pumps again, up to SND_STREAM_PUMP_CALLS times).
bool SND_PumpStream(SndSource* source, SndDecoderInstance* decoder);
// A streamed voice without a decoder whose first chunk is complete: its format, its decoder.
void SND_OnStreamHeader(SndMixerVoice* voice);
int SND_StreamStatesInUse();
