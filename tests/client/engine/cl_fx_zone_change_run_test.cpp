// The engine's own frames run in this process as a player of a listen server. While the match
// runs, a background zone brings a looping effect, which plays beside the player; a second zone
// loaded at once gives the effect another definition, and its unload brings the first one back. Each change stops the playing effect and starts it again under the
// definition the zones now hold, while the frames go on: the same effect plays on with that
// definition's elements, and no element outlives the effect it belonged to.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cgame/predict/cg_predict.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_zonelist.h"
#include "fx/fx_looping_effect_json.h"
#include "fx/fx_spawn.h"
#include "fx/fx_system.h"
#include "fx/fx_types.h"
#include "support/engine_in_process.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::Check;

constexpr const char* kEffect = "vfx/test/zone_swap";
constexpr const char* kBaseZone = "fxswap_base_mp";
constexpr const char* kPatchZone = "fxswap_patch_mp";

std::filesystem::path ZoneFolder() { return std::filesystem::path(Q7_GAME_DIR) / "zone"; }

// Whatever a run left among the game's zones, also when its engine ended it early.
void RemovePlacedZones() {
  std::error_code ignored;
  for (const char* zone : {kBaseZone, kPatchZone}) {
    std::filesystem::remove(ZoneFolder() / (std::string(zone) + ".ff"), ignored);
    std::filesystem::remove(ZoneFolder() / "english" / ("eng_" + std::string(zone) + ".ff"), ignored);
  }
}

// The two zones and their language zones, placed among the game's zones for the run and taken
// away after it.
class SwapZones {
 public:
  SwapZones() : folder_("fxswap") {}
  ~SwapZones() { RemovePlacedZones(); }
  bool Build() {
    const std::pair<const char*, int> zones[] = {{kBaseZone, 1}, {kPatchZone, 2}};
    for (const auto& [zone, elems] : zones) {
      const std::string json = std::string(zone) + ".json";
      const std::string built = q7test::BuildTestZone(folder_.Dir(), zone, {{json, q7test::LoopingEffectJson(elems)}},
                                                      std::string("fx ") + kEffect + " " + json + "\n");
      const std::string language = q7test::BuildTestZone(folder_.Dir(), std::string("eng_") + zone, {}, "");
      if (built.empty() || language.empty()) return false;
      const std::pair<std::string, const char*> files[] = {{built, ""}, {language, "english"}};
      for (const auto& [file, sub] : files) {
        const std::filesystem::path at = ZoneFolder() / sub / std::filesystem::path(file).filename();
        std::error_code failed;
        std::filesystem::remove(at, failed);
        std::filesystem::create_symlink(file, at, failed);
        if (failed) return false;
      }
    }
    return true;
  }
  std::string Log() const { return (folder_.Dir() / "zonetool.txt").string(); }

 private:
  q7test::TestZoneFolder folder_;
};

// The live effects of local client 0 playing the definition, and what their elements leave.
struct EffectCensus {
  int effects = 0;
  int elems = 0;           // in the effects' lists
  int strayDefIndex = 0;   // elements naming an element the definition does not have
  int elemsInUse = 0;      // in the whole pool
  int elemsOfAllEffects = 0;
  int32_t beginTime = 0;
  bool holdsDef = false;
};

EffectCensus TakeCensus(const EffectDef* def) {
  EffectSystem* sys = FX_GetSystem(0);
  EffectCensus c;
  FX_LockQueues(sys->queueLock);
  const uint32_t defElems = def->elemCounts[0] + def->elemCounts[1] + def->elemCounts[2];
  for (int pos = sys->firstActive; pos != sys->endActive; ++pos) {
    FxEffect* e = FX_EffectFromHandle(sys, sys->ring[pos % FX_EFFECT_LIMIT]);
    int own = 0;
    for (uint32_t kind = 0; kind < 3; ++kind) {
      for (uint32_t h = e->firstElem[kind]; h != FX_HANDLE_NONE; h = sys->elemNext[h / FX_ELEM_HANDLE_SCALE]) {
        ++own;
        if (e->def == def && (sys->elems[h / FX_ELEM_HANDLE_SCALE].defIndex & 63u) >= defElems) ++c.strayDefIndex;
      }
    }
    c.elemsOfAllEffects += own;
    if (e->def != def) continue;
    ++c.effects;
    c.elems += own;
    c.beginTime = e->beginTime;
  }
  for (int i = 0; i < FX_ELEM_LIMIT; ++i) c.elemsInUse += (sys->elems[i].defIndex & FX_ELEM_IN_USE) ? 1 : 0;
  c.holdsDef = DB_FindXAssetHeader(ASSET_TYPE_FX, kEffect, 0) == def;
  FX_UnlockQueues(sys->queueLock);
  return c;
}

std::string Describe(const EffectCensus& c) {
  char text[256];
  snprintf(text, sizeof(text),
           "%d effects, %d elements (%d naming no element of the definition), %d elements in use, %d in effects' lists",
           c.effects, c.elems, c.strayDefIndex, c.elemsInUse, c.elemsOfAllEffects);
  return text;
}

bool RunFrames(int count) {
  int frames = 0;
  return q7test::RunEngineFramesUntil([&frames, count]() { return ++frames > count; }, 20000);
}

int ZoneChangeScenario() {
  SwapZones zones;
  if (!zones.Build()) {
    fprintf(stderr, "zonetool failed, see %s\n", zones.Log().c_str());
    return 1;
  }
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  q7test::StartEngineInProcess("q7fxswap", "+connect 127.0.0.1:" + std::to_string(port) + " +unattended",
                               q7test::InProcessPicture::kSmall);
  const bool active = q7test::RunEngineFramesUntil(
      []() {
        const PlayerState* ps = CG_PredictedPlayerState(0);
        return CL_GetConnectionState(0) == CA_ACTIVE && ps && ps->stats[0] > 0;
      },
      q7test::kEngineStartPatienceMs);
  Check(active, "the player plays on the listen server");
  if (active) {
    const ZoneLoadRequest base = {kBaseZone, DB_ZONE_FLAG_BACKGROUND_MAP, 0};
    DB_LoadZones(&base, 1, DB_LOAD_ASYNC);
    Check(q7test::RunEngineFramesUntil([]() { return DB_IsZoneLoaded(kBaseZone, 0); }, 20000),
          "the background zone loads during the match");
    const auto* def = static_cast<const EffectDef*>(DB_FindXAssetHeader(ASSET_TYPE_FX, kEffect, 0));
    Check(def && def->elemCounts[0] == 1, "the zone's effect has one looping element");
    if (def && def->elemCounts[0] == 1) {
      const PlayerState* ps = CG_PredictedPlayerState(0);
      const Mat33 axis = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      FX_PlayEffect(0, def, FX_GetSystem(0)->time, ps->origin, axis);
      RunFrames(10);
      const EffectCensus before = TakeCensus(def);
      Check(before.effects == 1 && before.elems == 1, "the effect plays: " + Describe(before));

      struct Step {
        const char* what;
        const char* load;  // null: unload the second zone
        int elems;
      };
      const Step steps[] = {{"the second zone loaded", kPatchZone, 2}, {"the second zone unloaded", nullptr, 1}};
      for (const Step& s : steps) {
        if (s.load) {
          // Loaded at once, as a map's own zones are: a zone loaded so replaces the definitions
          // it shares with the zones before it. Its flag alone unloads it again.
          const ZoneLoadRequest load = {s.load, DB_ZONE_FLAG_DEPOT, 0};
          DB_LoadZones(&load, 1, DB_LOAD_SYNC);
        } else {
          const ZoneLoadRequest unload = {nullptr, 0, DB_ZONE_FLAG_DEPOT};
          DB_LoadZones(&unload, 1, DB_LOAD_ASYNC);
        }
        const bool changed = q7test::RunEngineFramesUntil(
            [&s]() {
              const bool patch = s.load ? DB_IsZoneLoaded(kPatchZone, 0) : DB_IsZoneUnloadedOrAbsent(kPatchZone);
              return patch && DB_IsZoneLoaded(kBaseZone, 0);
            },
            20000);
        Check(changed, std::string(s.what) + ": the zones changed");
        RunFrames(10);
        const EffectCensus c = TakeCensus(def);
        const std::string what = std::string(s.what) + ": " + Describe(c);
        Check(c.holdsDef, what + ", the asset keeps its record");
        Check(static_cast<int>(def->elemCounts[0]) == s.elems, what + ", the definition is the zone's");
        Check(c.effects == 1 && c.elems == s.elems, what + ", the same effect plays with the definition's elements");
        Check(c.beginTime == before.beginTime, what + ", from its old begin time");
        Check(c.strayDefIndex == 0 && c.elemsInUse == c.elemsOfAllEffects, what + ", no stale element");
        Check(FX_GetSystem(0)->effectListCount == 0, what + ", nothing is left to restart");
      }
    }
    Check(RunFrames(20) && CL_GetConnectionState(0) == CA_ACTIVE, "the match goes on");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineFxZoneChangeRunTest, APlayingEffectRestartsUnderEachZonesDefinitionDuringAMatch) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ZoneChangeScenario), ::testing::ExitedWithCode(0), "");
  RemovePlacedZones();
}
