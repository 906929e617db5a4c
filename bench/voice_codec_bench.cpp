// Voice chat's codec and relay plan. Speex encode and decode of 60 s of speech-like 8 kHz PCM
// (formant-shaped pulses and silences), with libopus on the same input and the same 20 ms frames
// at a like rate where it is installed; the counter "x_realtime" is 60 s over the time taken
// (the goal for Speex is 100 or more). The relay plan of a member among 18 on random hearing
// graphs, reported with the destinations a brute-force minimal cover needs ("plan_dests" against
// "cover_dests", averaged over the graphs).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "online/party/voice_chat.h"
#include "online/party/voice_codec.h"
#include "online/platform/live_session.h"
#include "support/voice_fakes.h"

#ifdef Q7_BENCH_OPUS
#include <opus/opus.h>
#endif

namespace {

constexpr int kSeconds = 60;
constexpr int kFrame = 160;

const std::vector<int16_t>& Speech() {
  static const std::vector<int16_t> pcm = voicetest::SpeechLike(8000 * kSeconds, 7);
  return pcm;
}

const std::vector<std::vector<uint8_t>>& SpeexFrames() {
  static const std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> out;
    VoiceCodec_InitEncoder(VOICE_CODEC_NARROWBAND);
    const std::vector<int16_t>& pcm = Speech();
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
      uint8_t bits[256];
      int n = VoiceCodec_Encode(&pcm[at], bits, sizeof(bits));
      out.emplace_back(bits, bits + n);
    }
    VoiceCodec_ShutdownEncoder();
    return out;
  }();
  return frames;
}

void Realtime(benchmark::State& state) {
  state.counters["x_realtime"] =
      benchmark::Counter(double(kSeconds) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_SpeexEncode60s(benchmark::State& state) {
  VoiceCodec_InitEncoder(VOICE_CODEC_NARROWBAND);
  const std::vector<int16_t>& pcm = Speech();
  uint8_t bits[256];
  for (auto _ : state) {
    int total = 0;
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) total += VoiceCodec_Encode(&pcm[at], bits, sizeof(bits));
    benchmark::DoNotOptimize(total);
  }
  VoiceCodec_ShutdownEncoder();
  Realtime(state);
}
BENCHMARK(BM_SpeexEncode60s)->Unit(benchmark::kMillisecond);

void BM_SpeexDecode60s(benchmark::State& state) {
  const std::vector<std::vector<uint8_t>>& frames = SpeexFrames();
  VoiceCodec_InitDecoder(VOICE_CODEC_NARROWBAND);
  int16_t out[kFrame];
  for (auto _ : state) {
    int total = 0;
    for (const std::vector<uint8_t>& f : frames) total += VoiceCodec_Decode(f.data(), int(f.size()), out, kFrame);
    benchmark::DoNotOptimize(total);
  }
  VoiceCodec_ShutdownDecoder();
  Realtime(state);
}
BENCHMARK(BM_SpeexDecode60s)->Unit(benchmark::kMillisecond);

#ifdef Q7_BENCH_OPUS
// Opus at 8 kHz, VoIP, 8 kbit/s: the rate of Speex's quality 3.
void BM_OpusEncode60s(benchmark::State& state) {
  int error = 0;
  OpusEncoder* enc = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(8000));
  const std::vector<int16_t>& pcm = Speech();
  uint8_t bits[256];
  for (auto _ : state) {
    int total = 0;
    for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) total += opus_encode(enc, &pcm[at], kFrame, bits, sizeof(bits));
    benchmark::DoNotOptimize(total);
  }
  opus_encoder_destroy(enc);
  Realtime(state);
}
BENCHMARK(BM_OpusEncode60s)->Unit(benchmark::kMillisecond);

void BM_OpusDecode60s(benchmark::State& state) {
  int error = 0;
  OpusEncoder* enc = opus_encoder_create(8000, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(enc, OPUS_SET_BITRATE(8000));
  std::vector<std::vector<uint8_t>> frames;
  const std::vector<int16_t>& pcm = Speech();
  for (size_t at = 0; at + kFrame <= pcm.size(); at += kFrame) {
    uint8_t bits[256];
    int n = opus_encode(enc, &pcm[at], kFrame, bits, sizeof(bits));
    frames.emplace_back(bits, bits + (n > 0 ? n : 0));
  }
  opus_encoder_destroy(enc);
  OpusDecoder* dec = opus_decoder_create(8000, 1, &error);
  int16_t out[kFrame];
  for (auto _ : state) {
    int total = 0;
    for (const std::vector<uint8_t>& f : frames) total += opus_decode(dec, f.data(), int(f.size()), out, kFrame, 0);
    benchmark::DoNotOptimize(total);
  }
  opus_decoder_destroy(dec);
  Realtime(state);
}
BENCHMARK(BM_OpusDecode60s)->Unit(benchmark::kMillisecond);
#endif

// The host (slot 0, this machine) with 17 members: each hears the host, and each other member
// with a chance of 3 in 10. A session of the bench's own, held by no party.
SessionData* RandomLobby(uint32_t seed) {
  static SessionData s;
  s = SessionData{};
  s.active = 1;
  for (int slot = 0; slot < SESSION_MAX_MEMBERS; slot++) {
    SessionMember& m = s.members[slot];
    m.registered = 1;
    m.playerId = 0x100 + uint64_t(slot);
    m.address.type = slot == 0 ? NA_LOOPBACK : NA_IP;
    m.address.ip[0] = 10;
    m.address.ip[3] = uint8_t(slot);
    m.talkerMask = 1u | (1u << slot);
    for (int other = 1; slot && other < SESSION_MAX_MEMBERS; other++) {
      seed = seed * 1664525u + 1013904223u;
      if (other != slot && (seed >> 8) % 10 < 3) m.talkerMask |= 1u << other;
    }
  }
  return &s;
}

// The fewest members that reach all 17 when each plays the voice and relays it to those that
// hear it (every subset tried).
int MinimalCover(const SessionData* s) {
  int best = 17;
  for (uint32_t set = 1; set < (1u << 17); set++) {
    const int n = __builtin_popcount(set);
    if (n >= best) continue;
    bool all = true;
    for (int j = 1; j < SESSION_MAX_MEMBERS && all; j++) {
      all = (set & (1u << (j - 1))) || ((s->members[j].talkerMask >> 1) & set);
    }
    if (all) best = n;
  }
  return best;
}

void BM_RelayPlan18(benchmark::State& state) {
  constexpr int kGraphs = 16;
  double planned = 0, cover = 0;
  for (int g = 0; g < kGraphs; g++) {
    SessionData* s = RandomLobby(uint32_t(g) * 7919u + 1u);
    uint32_t masks[SESSION_MAX_MEMBERS];
    int order[SESSION_MAX_MEMBERS];
    planned += Voice_PlanRelays(s, 0, 0, masks, order);
    cover += MinimalCover(s);
  }
  SessionData* s = RandomLobby(1);
  for (auto _ : state) {
    uint32_t masks[SESSION_MAX_MEMBERS];
    int order[SESSION_MAX_MEMBERS];
    benchmark::DoNotOptimize(Voice_PlanRelays(s, 0, 0, masks, order));
  }
  state.counters["plan_dests"] = planned / kGraphs;
  state.counters["cover_dests"] = cover / kGraphs;
}
BENCHMARK(BM_RelayPlan18);

}  // namespace

BENCHMARK_MAIN();
