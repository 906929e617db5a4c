// FLAC data as a stream header, as a loaded sound and, when its header parses, as a stream: the
// header parse, then the decoder row run as the mixer and the decode thread would, for a
// bounded number of turns, the stream's frames handed over in chunks as its voice would hand
// them. Nothing may hang, overrun the voice's ring or the codec's own, or read past the data.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "sound/snd_decoder.h"
#include "sound/snd_flac.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_stream_source.h"

// The mixer's and the decode thread's turns, feed first in each, until the decoder has finished;
// the mix takes all the ring holds.
static void Play(SndDecoderInstance* d, SndSource* source, int turns, const std::function<void()>& feed) {
  std::vector<int16_t> storage(SND_VOICE_RING_SAMPLES);
  SndVoiceRing ring{storage.data(), 0, 0};
  for (int turn = 0; turn < turns; turn++) {
    feed();
    SND_FlacSetBudget();
    SND_FlacServiceAll();
    if (SND_FillRing(d, source, &ring)) break;
    ring.buffered = 0;
  }
  SND_DecoderRelease(d);
  SND_FlacServiceAll();
}

// The frames after the header in chunks of 256 bytes to 32 KiB, each submitted once the decoder
// has a free slot, the last one marked.
static void DecodeAsStream(const SndFlacHeader& header, const uint8_t* frames, uint32_t size, uint8_t flags) {
  static SndStreamState state;
  state.format = header.format;
  state.totalSize = header.format.dataSize;
  SndSource source{};
  source.stream = &state;
  source.headerKnown = 1;
  source.primed = 1;
  source.looping = flags & 2;
  source.channels = header.format.channels;
  source.sampleRate = header.format.sampleRate;
  SndDecoderInstance* d = SND_CreateDecoder(&source, &header.format);
  if (!d) return;
  const uint32_t chunk = 256u << ((flags >> 3) & 7);
  uint32_t at = 0;
  Play(d, &source, 256, [&] {
    while (at < size && SND_DecoderHasFreeBuffer(d)) {
      const uint32_t n = size - at < chunk ? size - at : chunk;
      SND_DecoderSubmit(d, frames + at, n, at + n == size, 0);
      at += n;
    }
  });
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = (SND_InitDecoders(), true);
  (void)ready;
  if (size < 1 || size > 1 << 16) return 0;
  const uint32_t channels = (data[0] & 1) + 1;
  const bool looping = data[0] & 2;
  std::vector<uint8_t> flac(data + 1, data + size);
  flac.push_back(0);  // never empty, so the sound has a place
  const uint32_t bytes = static_cast<uint32_t>(size - 1);

  SndFlacHeader header;
  SndFlacSeekPoint* table = nullptr;
  uint32_t count = 0;
  uint32_t frames = 48000;
  bool parsed = false;
  if (SND_FlacParseHeader(&header, flac.data(), bytes, &table, &count)) {
    parsed = true;
    uint64_t offset = 0, whole = 0;
    SND_FlacFindSeekPoint(&header, data[0] * 10u, table, count, &offset, &whole, looping);
    frames = header.format.totalFrames;
  }
  delete[] table;

  SndSource source{};
  source.channels = channels;
  source.sampleRate = 48000;
  source.frameCount = frames;
  source.dataSize = bytes;
  source.data = flac.data();
  source.looping = looping;
  const SndSoundFormat format{48000, bytes, frames, static_cast<uint8_t>(channels), 16, 1024, SND_CODEC_FLAC};
  SndDecoderInstance* d = SND_CreateDecoder(&source, &format);
  if (!d) return 0;
  SND_DecoderSubmit(d, flac.data(), bytes, true, data[0] & 4 ? 1000 : 0);
  Play(d, &source, 64, [] {});
  if (parsed && header.headerSize < bytes && header.format.channels >= 1 && header.format.channels <= 2)
    DecodeAsStream(header, flac.data() + header.headerSize, bytes - header.headerSize, data[0]);
  return 0;
}
