// A 60 s stereo FLAC sound (48000 Hz, zonetool's encoding: blocks of 1024 frames) decoded whole
// through one engine instance as the engine plays it (the mixer's budgets, the decode thread's
// service, the mixer's reads into a voice ring, pass by pass), against libFLAC's own
// FLAC__stream_decoder_process_until_end_of_stream on the same bytes, its write callback
// storing the 16-bit samples interleaved into one buffer of the whole sound.
#include <FLAC/stream_decoder.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/platform/sys_thread.h"
#include "sound/snd_decoder.h"
#include "sound/snd_flac.h"
#include "sound/snd_mix_pool.h"
#include "zonetool_flac.h"

namespace {

// Both benchmarks decode the same generated FLAC bytes, which Sound() encodes once and caches. The
// engine's side repeats budget, service and ring read until the instance reports its end;
// libFLAC's side pulls bytes and stores samples through callbacks that share one LibFlacInput.
// Each counts the frames of an iteration and reports an error if the last count is not kFrames, so
// a decoder that stops early cannot pass for a fast one.
constexpr uint32_t kFrames = 60 * 48000;

const std::vector<uint8_t>& Sound() {
  static const std::vector<uint8_t> flac = [] {
    std::vector<int16_t> pcm(size_t{kFrames} * 2);
    uint32_t noise = 12345;
    for (uint32_t i = 0; i < kFrames; i++) {
      // The fixed seed and the wrap at 32 bits give the same noise, and so the same samples, on
      // every run.
      noise = noise * 1664525u + 1013904223u;
      const double music = 9000.0 * std::sin(0.0287 * i) + 4000.0 * std::sin(0.1931 * i + std::sin(0.0003 * i));
      // The shifted noise spans 0 to 4095, so this adds -2048 to 2047 to a tone of at most 13000
      // and stays within 16 bits.
      pcm[2 * i] = int16_t(music + int32_t(noise >> 20) - 2048);
      pcm[2 * i + 1] = int16_t(0.7 * music - int32_t(noise >> 21) + 1024);
    }
    std::vector<uint8_t> out;
    std::string error;
    ZT_EncodeFlac(pcm, {.channels = 2}, &out, &error);
    return out;
  }();
  return flac;
}

void BM_EngineFlacInstance60sStereo(benchmark::State& state) {
  Sys_InitMainThread();
  SND_InitDecoders();
  const std::vector<uint8_t>& flac = Sound();
  std::vector<int16_t> storage(SND_VOICE_RING_SAMPLES);
  uint64_t frames = 0;
  for (auto _ : state) {
    SndSource source{};
    source.channels = 2;
    source.sampleRate = 48000;
    source.frameCount = kFrames;
    source.dataSize = uint32_t(flac.size());
    source.data = flac.data();
    const SndSoundFormat format{48000, uint32_t(flac.size()), kFrames, 2, 16, 1024, SND_CODEC_FLAC};
    SndDecoderInstance* d = SND_CreateDecoder(&source, &format);
    if (!d) {
      state.SkipWithError("no FLAC instance");
      return;
    }
    SND_DecoderSubmit(d, flac.data(), uint32_t(flac.size()), true, 0);
    SndVoiceRing ring{storage.data(), 0, 0};
    frames = 0;
    for (bool ended = false; !ended;) {
      SND_FlacSetBudget();
      SND_FlacServiceAll();
      ended = SND_FillRing(d, &source, &ring);
      // Counting and then emptying the ring stands in for the mixer taking the samples. Without
      // the reset the same frames would be counted again on the next pass. The pass that reports
      // the end is counted too.
      frames += ring.buffered;
      ring.buffered = 0;
    }
    benchmark::DoNotOptimize(storage.data());
    SND_DecoderRelease(d);
    // Whatever the release leaves to the decode service is done here, while source is still in
    // scope.
    SND_FlacServiceAll();
  }
  if (frames != kFrames) state.SkipWithError("the sound did not decode whole");
}
BENCHMARK(BM_EngineFlacInstance60sStereo)->Unit(benchmark::kMillisecond);

struct LibFlacInput {
  const std::vector<uint8_t>* bytes;
  size_t at;
  std::vector<int16_t> out;
  uint64_t frames;
};

FLAC__StreamDecoderReadStatus LibRead(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* n, void* client) {
  LibFlacInput* in = static_cast<LibFlacInput*>(client);
  // On entry n is the room in the buffer, on return the bytes copied. Once the input is used up k
  // is 0, which ends the stream.
  const size_t k = std::min(*n, in->bytes->size() - in->at);
  std::memcpy(buffer, in->bytes->data() + in->at, k);
  in->at += k;
  *n = k;
  return k ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
}

FLAC__StreamDecoderWriteStatus LibWrite(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                        const FLAC__int32* const buffer[], void* client) {
  LibFlacInput* in = static_cast<LibFlacInput*>(client);
  const uint32_t block = frame->header.blocksize, channels = frame->header.channels;
  // The write position follows from the frames already stored: after one stereo block of 1024 it
  // is sample 2048. The output must have room for the whole sound.
  int16_t* at = in->out.data() + in->frames * channels;
  for (uint32_t c = 0; c < channels; c++)
    for (uint32_t k = 0; k < block; k++) at[k * channels + c] = int16_t(buffer[c][k]);
  in->frames += block;
  return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

// libFLAC refuses to initialise without an error callback. Lost frames show up in the final frame
// count instead.
void LibError(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void*) {}

void BM_LibFlacProcessUntilEnd60sStereo(benchmark::State& state) {
  const std::vector<uint8_t>& flac = Sound();
  FLAC__StreamDecoder* decoder = FLAC__stream_decoder_new();
  LibFlacInput in{&flac, 0, std::vector<int16_t>(size_t{kFrames} * 2), 0};
  for (auto _ : state) {
    in.at = 0;
    in.frames = 0;
    FLAC__stream_decoder_init_stream(decoder, LibRead, nullptr, nullptr, nullptr, nullptr, LibWrite, nullptr,
                                     LibError, &in);
    FLAC__stream_decoder_process_until_end_of_stream(decoder);
    // Finishing returns the decoder to its uninitialised state, so the next iteration can
    // initialise the same object again.
    FLAC__stream_decoder_finish(decoder);
    benchmark::DoNotOptimize(in.out.data());
  }
  FLAC__stream_decoder_delete(decoder);
  if (in.frames != kFrames) state.SkipWithError("the sound did not decode whole");
}
BENCHMARK(BM_LibFlacProcessUntilEnd60sStereo)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
