// One frame of 1000 play requests while all 174 voices play at full level, so that each
// request runs the whole path (renewal scan, instance limits, slot search, stealing) and is
// refused only at the end; against the same 1000 requests refused at the first test (their
// group is muted). Both leave the voice table as they found it.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "sound/snd_buses.h"
#include "sound/snd_init.h"
#include "sound/snd_request.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_start.h"

namespace {

// SetUp builds one scene per process: sixteen aliases over a single loaded sound, and a global
// voice table in which each voice is playing. Each benchmark then calls SetGroup to choose which
// volume group the aliases belong to, and times RunFrame, which sends the requests and adds up
// their results. After the timed loop one more frame, outside the measurement, sets the refused
// counter, which is 1 only when the results add up to -1000.
constexpr int kRequests = 1000;
constexpr int kAliases = 16;

SndAlias s_aliases[kAliases];
SndSoundFile s_file;
LoadedSound s_loaded;

// Entity numbers start at 1000 while RunFrame asks for entities 0 to 199, so no request names an
// entity that already has a voice here. Voice v plays alias v % 16, so voices 0, 16 and 32 share
// alias 0.
void FillVoices() {
  for (int v = 0; v < SND_MAX_VOICES; v++) {
    SndVoice& voice = g_snd.voices[v];
    voice = SndVoice{};
    voice.state = SND_VOICE_PLAYING;
    voice.alias = voice.blendAlias = &s_aliases[v % kAliases];
    voice.entityNumber = 1000 + v;
    voice.sharedGain = voice.falloff = voice.smartpanAttenuation = 1.0f;
    voice.playId = 1 + v;
    voice.durationMs = 5000;
    g_snd.voiceBus[v] = 0;
    g_snd.audibleVolume[v] = 1.0f;
  }
}

void SetUp() {
  // Each benchmark function calls SetUp on entry and may itself be entered several times; the flag
  // keeps later calls from resetting the sound state.
  static bool done = false;
  if (done) return;
  done = true;
  Sys_InitMainThread();
  Dvar_Init();
  Com_InitParse();
  SND_RegisterSettings();
  SND_ParseDspBuses("name,voices,policy\nfx,,\n", "buses.csv");
  SND_ParseVolModGroups("default,1\nmp_hit_marker,1\n", "groups.def");
  SND_ResetSoundState(1000);
  g_snd.effectsVolume = 1.0f;
  g_snd.listener.active = 1;
  SND_SetInitialisedForTest(true);
  s_loaded.name = "tone";
  s_file.kind = SND_SOURCE_LOADED;
  s_file.present = 1;
  s_file.loaded = &s_loaded;
  // The aliases outlive this call, so the text their names point to must be static as well.
  static char names[kAliases][16];
  for (int i = 0; i < kAliases; i++) {
    SndAlias& a = s_aliases[i];
    snprintf(names[i], sizeof(names[i]), "bench_%d", i);
    a.name = names[i];
    a.soundFile = &s_file;
    a.poly = a.globalPoly = SND_POLY_UNLIMITED;
    a.vol_min = a.vol_max = a.pitch_min = a.pitch_max = 1.0f;
    a.dist_max = 4000.0f;
    a.priority = 1;
    // Aliases 0, 4, 8 and 12 are 2D, so a quarter of the aliases carry that flag.
    a.flags = i % 4 == 0 ? SND_ALIAS_2D : 0;
  }
  FillVoices();
}

// The group number follows the order of the text parsed in SetUp: 0 is default, 1 is
// mp_hit_marker. The mute setting is written both ways, so neither benchmark depends on which ran
// before it.
void SetGroup(int group) {
  for (SndAlias& a : s_aliases) a.vol_mod = static_cast<int16_t>(group);
  Dvar_SetBool(Dvar_FindByHash(SND_DVAR_HIT_MARKER_MUTED), group == 1);
}

int32_t RunFrame() {
  int32_t sum = 0;
  for (int i = 0; i < kRequests; i++) {
    SndPlayRequest r{};
    r.alias = r.blendAlias = &s_aliases[i % kAliases];
    r.volume = r.pitch = 1.0f;
    r.entityNumber = static_cast<uint32_t>(i % 200);
    r.origin[0] = static_cast<float>(i % 500);
    r.timescaleWeight = 1.0f;
    r.groupId = -1;
    sum += SND_PlayAliasRequest(&r, nullptr, 0);
  }
  return sum;
}

void BM_RequestsWithEveryVoiceBusy(benchmark::State& state) {
  SetUp();
  SetGroup(0);
  for (auto _ : state) benchmark::DoNotOptimize(RunFrame());
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["refused"] = RunFrame() == -kRequests ? 1 : 0;
}
BENCHMARK(BM_RequestsWithEveryVoiceBusy)->Unit(benchmark::kMicrosecond);

void BM_RequestsRefusedAtOnce(benchmark::State& state) {
  SetUp();
  SetGroup(1);
  for (auto _ : state) benchmark::DoNotOptimize(RunFrame());
  state.SetItemsProcessed(state.iterations() * kRequests);
  state.counters["refused"] = RunFrame() == -kRequests ? 1 : 0;
}
BENCHMARK(BM_RequestsRefusedAtOnce)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
