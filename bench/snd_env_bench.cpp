// The sound environment's share of a sound frame, as a budget: one 21 ms frame with 128
// dynamic-ambience emitters around the listener (their 32 sound records looping), 16 mixes
// ramping volume-mod groups and 64 entities' aliases chosen by sound context, against the same
// frame with the environment off: the same 32 looping voices played directly and the same 64
// picks from a list without contexts. Both frames step the fades and every voice's game-side
// update the same way. The goal is a difference within 0.2 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_link.h"
#include "database/db_local.h"
#include "database/db_pools.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "script/scr_stringlist.h"
#include "sound/env/snd_ambience.h"
#include "sound/env/snd_context.h"
#include "sound/env/snd_filters.h"
#include "sound/snd_alias.h"
#include "sound/snd_buses.h"
#include "sound/snd_decoder.h"
#include "sound/snd_init.h"
#include "sound/snd_mix_pool.h"
#include "sound/snd_mixes.h"
#include "sound/snd_request.h"
#include "sound/snd_update.h"
#include "sound/snd_voice.h"
#include "sound/snd_voice_control.h"
#include "sound/engine/snd_output.h"

namespace {

// Times one sound frame in two setups over engine state that Sounds() builds on its first call and
// keeps for the process. Each benchmark fetches that state, calls Reset() to drop what an earlier
// call left behind, starts its voices or emitters outside the timed loop, then times CommonFrame()
// and 64 alias picks. The run with the environment on also updates mixes and ambience inside its
// loop, so the gap between the two times is the cost of those updates and of choosing by context.
// The voices counter shows whether both ended with the same load.
constexpr int kEmitters = 128;
constexpr int kMixes = 16;
constexpr int kContextEntities = 64;
constexpr uint32_t kFrameMs = 21;

const int16_t kSilence[4800] = {};

// Aliases, files and loaded sounds hold pointers to one another and to the kept names. The deques
// matter here: appending to a deque leaves existing elements where they are, while a growing
// vector would move them and break those pointers.
struct BenchSounds {
  std::deque<std::string> names;
  std::deque<LoadedSound> loaded;
  std::deque<SndSoundFile> files;
  SndAlias wind, bird, plain, contextual[2];
  SndAliasVariantRange ranges[2] = {{0, 1}, {1, 1}};
  SndContext indoor{"indoor", {}};
  SndAliasList* windList = nullptr;
  SndAliasList* plainList = nullptr;
  SndAliasList* contextList = nullptr;
  std::string table;
};

const char* Keep(BenchSounds& s, const std::string& text) { return s.names.emplace_back(text).c_str(); }

void MakeAlias(BenchSounds& s, SndAlias* a, const char* name, uint32_t flags) {
  LoadedSound& l = s.loaded.emplace_back();
  l = LoadedSound{};
  l.name = "silence";
  l.data.data = reinterpret_cast<const uint8_t*>(kSilence);
  l.data.dataSize = sizeof(kSilence);
  // 9600 bytes hold 4800 mono frames of 2 bytes each, 100 ms at 48000 Hz. Each alias gets its own
  // records but shares these samples.
  l.data.format = SndSoundFormat{48000, sizeof(kSilence), 4800, 1, 16, 2, SND_CODEC_PCM};
  SndSoundFile& f = s.files.emplace_back();
  f = SndSoundFile{};
  f.kind = SND_SOURCE_LOADED;
  f.present = 1;
  f.loaded = &l;
  *a = SndAlias{};
  a->name = Keep(s, name);
  a->soundFile = &f;
  a->poly = a->globalPoly = SND_POLY_UNLIMITED;
  a->vol_min = a->vol_max = a->pitch_min = a->pitch_max = 1.0f;
  a->dist_max = 5000.0f;
  a->priority = 1;
  a->slavepercent = 1.0f;
  a->playbackPercentage = 100;
  a->probability = 1.0f;
  a->flags = flags;
}

// The header goes in through slot and the list comes back through it, so callers must use the
// returned pointer: the local header is gone once this returns.
SndAliasList* AddList(BenchSounds& s, const char* name, SndAlias* aliases, int count) {
  SndAliasList header = {Keep(s, name), aliases, nullptr, static_cast<uint8_t>(count), 0, {}};
  XAssetHeader slot = &header;
  DB_AddXAsset(ASSET_TYPE_SOUND, &slot);
  return static_cast<SndAliasList*>(slot);
}

void* TableAlloc(size_t size) { return new uint8_t[size](); }

// The library may call a benchmark function several times while it settles the iteration count, so
// the setup is guarded to run once.
BenchSounds& Sounds() {
  static BenchSounds s;
  static bool ready = false;
  if (ready) return s;
  ready = true;
  Sys_InitMainThread();
  Com_InitParse();
  Dvar_Init();
  SL_Init();
  DB_InitPools();
  ZoneRecord* zone = DB_GetZoneRecord(1);
  std::snprintf(zone->name, sizeof(zone->name), "%s", "bench_mp");
  zone->flags = 0x4;
  g_dbLoad.loadedList[g_dbLoad.loadedCount++] = 1;
  g_dbLoad.currentZone = 1;

  SND_RegisterSettings();
  SND_ClearBusesAndGroups();
  SND_ParseDspBuses("name,voices,policy\nfx,,\n", "buses.csv");
  std::string groups;
  // Builds the lines g0,1 to g15,1, one group for each mix; the mixes later refer to them by index
  // 0 to 15.
  for (int g = 0; g < kMixes; g++) groups += "g" + std::to_string(g) + ",1\n";
  SND_ParseVolModGroups(groups.c_str(), "groups.def");
  SND_ResetSoundState(1000);
  g_snd.effectsVolume = 1.0f;
  g_snd.listener.active = 1;
  // Only the diagonal is written, so the listener's identity orientation relies on the other six
  // elements being zero.
  for (int i = 0; i < 3; i++) g_snd.listener.axis[i][i] = 1.0f;
  SND_SetInitialisedForTest(true);
  SND_SetMixerThreadEnabled(false);
  SND_InitVoicePool();
  SND_InitDecoders();
  SND_InitSoundContexts();
  SND_InitMixes();

  MakeAlias(s, &s.wind, "amb_wind", SND_ALIAS_LOOPING);
  MakeAlias(s, &s.bird, "amb_bird", 0);
  MakeAlias(s, &s.plain, "pick_plain", 0);
  MakeAlias(s, &s.contextual[0], "pick_context", SND_ALIAS_CONTEXTUAL);
  MakeAlias(s, &s.contextual[1], "pick_context", 0);
  XAssetHeader ctx = &s.indoor;
  DB_AddXAsset(ASSET_TYPE_SNDCONTEXT, &ctx);
  s.contextual[1].context = SND_FindSoundContext("indoor");
  s.windList = AddList(s, "amb_wind", &s.wind, 1);
  AddList(s, "amb_bird", &s.bird, 1);
  s.plainList = AddList(s, "pick_plain", &s.plain, 1);
  s.contextList = AddList(s, "pick_context", s.contextual, 2);
  // AddList leaves the ranges empty, so they are set on the list it returned.
  s.contextList->variantRanges = s.ranges;
  s.contextList->variantRangeCount = 2;

  StringTable* table = nullptr;
  // The one preset, forest, joins the looping wind with the one-shot bird. The table is registered
  // before the ambience is initialised and its defaults are loaded.
  StringTable_ParseCsv(
      "dynamic_component\nwind,,amb_wind,,,1,2,0,0\nbirds,,amb_bird,0.1,0.2,0.1,0.2,100,200\n"
      "dynamic_ambience_names\nforest,wind+birds\n",
      &table, SND_DEFAULTS_TABLE, TableAlloc);
  XAssetHeader slot = table;
  DB_AddXAsset(ASSET_TYPE_STRINGTABLE, &slot);
  SND_InitAmbience();
  SND_LoadDefaultAmbience(0);
  return s;
}

void Reset() {
  SND_StopSounds(0);
  SND_ShutdownAmbience(0);
  SND_LoadDefaultAmbience(0);
  SND_ClearMixes();
}

// The frame's work both runs share: the fades and every voice's game-side update.
void CommonFrame() {
  // Game time moves by a fixed 21 ms per iteration, whatever real time has passed, so the step
  // does not depend on the machine's speed.
  g_snd.timeMs += kFrameMs;
  SND_UpdateFades(static_cast<float>(kFrameMs));
  for (int v = 0; v < SND_MAX_VOICES; v++)
    if (g_snd.voices[v].state != SND_VOICE_FREE) SND_UpdateVoiceGame(v, kFrameMs, true);
}

double PlayingVoices() {
  int n = 0;
  for (const SndVoice& v : g_snd.voices) n += v.state != SND_VOICE_FREE;
  return n;
}

void Pick64(SndAliasList* list) {
  for (int e = 0; e < kContextEntities; e++) benchmark::DoNotOptimize(SND_PickSoundAlias(list, 100 + e));
}

void BM_FrameEnvironmentOff(benchmark::State& state) {
  BenchSounds& s = Sounds();
  Reset();
  const float at[3] = {10.0f, 0.0f, 0.0f};
  for (int i = 0; i < SND_MAX_AMBIENT_SOUNDS; i++)
    SND_PlayEntSoundAlias(&s.wind, SND_AMBIENT_FIRST_ENTITY + i, at, 0, 1, 0, nullptr);
  for (auto _ : state) {
    CommonFrame();
    Pick64(s.plainList);
  }
  state.counters["voices"] = PlayingVoices();
}

void BM_FrameEnvironmentOn(benchmark::State& state) {
  BenchSounds& s = Sounds();
  Reset();
  const uint32_t forest = SL_FindString("forest");
  for (int i = 0; i < kEmitters; i++) {
    // A grid of 16 by 8 at 20 units: emitter 37 lands at (100, 40). The farthest, at (300, 140),
    // is about 331 from the origin, well inside the aliases' dist_max of 5000.
    const float at[3] = {static_cast<float>(i % 16) * 20.0f, static_cast<float>(i / 16) * 20.0f, 0.0f};
    SND_AddAmbientEmitter(forest, at, 1000.0f, 0);
  }
  for (int m = 0; m < kMixes; m++) {
    const uint32_t name = SL_GetString(("mix" + std::to_string(m)).c_str(), 0);
    const uint32_t group = static_cast<uint32_t>(m);
    const float value = 0.5f;
    SND_StartMix(name, 1000000, 1.0f, 1, &group, &value);
    SL_RemoveRefToString(name);  // the mix keeps its own
  }
  for (auto _ : state) {
    CommonFrame();
    SND_UpdateMixes();
    SND_UpdateAmbience(static_cast<float>(kFrameMs));
    Pick64(s.contextList);
  }
  state.counters["voices"] = PlayingVoices();
}

}  // namespace

// The 0.2 ms goal is a difference of 200 in this unit.
BENCHMARK(BM_FrameEnvironmentOff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameEnvironmentOn)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
