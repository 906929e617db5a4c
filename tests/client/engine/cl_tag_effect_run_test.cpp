// The engine's own frames run in this process as a player in the team game on the test map, in
// the body with a head bone. The map's script plays an effect on every player's head twice a
// second: the effect reaches the player's client game on its own entity's head bone, the tag the
// server numbered among the client tag strings, and, once a second engine plays, on the other
// player's head too.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <cstdio>
#include <string>

#include "anim/dobj.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/predict/cg_predict.h"
#include "cl_scene_floor.h"
#include "support/engine_relay.h"
#include "support/engine_zone.h"

namespace {

using q7test::Check;

constexpr int kSpawnCount = 4;  // the map's spawn points: the first four clients play
constexpr const char* kEffect = "vfx/weaponimpact/bullet_impact";

// The test map's own script with one step more, which only a server with "scr_q7_headfx" set
// takes (the zone sits among the game's zones while the test runs, where engines of other tests
// may load it): the effect loaded as the level starts (LoadFX #336), then twice a second a thread
// per client number 0..3 plays it on that player's "j_head" (GetDvarInt #58, GetEntByNum #64,
// IsDefined #47, PlayFXOnTag #338); a thread that meets a player without a body ends on its
// script error. Empty when the map's script is missing.
std::string HeadEffectScript() {
  std::ifstream file(std::string(Q7_SOURCE_DIR) + "/content/zones/src/scripts/maps/mp/mp_testmap.gsa");
  std::string s((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t at = s.find("\nstill:\n");
  if (at == std::string::npos) return "";
  s.insert(at + 8, "  PushString \"scr_q7_headfx\"\n  CallBuiltin1 #58\n  JumpIfFalse plain\n  PushString \"" +
                       std::string(kEffect) +
                       "\"\n  CallBuiltin1 #336\n  SetLevelField q7headfx\n  ThreadCall every 0\n  Pop\nplain:\n");
  s += "\nfunction every\n  CheckParamsEnd\nagain:\n";
  for (int n = 0; n < kSpawnCount; n++) s += "  ThreadCall on" + std::to_string(n) + " 0\n  Pop\n";
  s += "  PushFloat 0.5\n  Wait\n  LoopBack again\n  End\n";
  for (int n = 0; n < kSpawnCount; n++) {
    s += "function on" + std::to_string(n) + "\n  CreateLocal player\n  CheckParamsEnd\n  PushInt " +
         std::to_string(n) +
         "\n  CallBuiltin1 #64\n  SetLocal player\n  PushLocal player\n  CallBuiltin1 #47\n  JumpIfFalse done\n"
         "  PushString \"j_head\"\n  PushLocal player\n  EvalLevelField q7headfx\n  CallBuiltin3 #338\n  Pop\n"
         "done:\n  End\n";
  }
  return s;
}

// The entities the client game played the effect on.
uint64_t g_headEffects = 0;
void NoteEffect(const CgEventOutput& out) {
  if (out.kind == CG_OUT_EFFECT && out.name && std::string(out.name) == kEffect && out.entityNum >= 0 &&
      out.entityNum < 64) {
    g_headEffects |= uint64_t{1} << out.entityNum;
  }
}

std::filesystem::path PlacedZone() { return std::filesystem::path(Q7_GAME_DIR) / "zone" / "patch_common_mp.ff"; }

// The script's zone among the game's zones for the run, so that both engines load it, taken
// away after it (also what a run that ended early left).
struct PlacedScriptZone {
  explicit PlacedScriptZone(const std::string& built) {
    std::error_code failed;
    std::filesystem::remove(PlacedZone(), failed);
    std::filesystem::create_symlink(built, PlacedZone(), failed);
    placed = !failed;
  }
  ~PlacedScriptZone() {
    std::error_code ignored;
    std::filesystem::remove(PlacedZone(), ignored);
  }
  bool placed = false;
};

bool PlayerInWorld(int clientNum) {
  const ClientEntity* ce = CG_GetClientEntity(0, clientNum);
  return ce && ce->currentState.eType == ET_PLAYER && Com_GetClientDObj(clientNum);
}

int TagEffectScenario() {
  q7test::TestZoneFolder folder("tag_effect");
  const std::string script = HeadEffectScript();
  const std::string zone = script.empty() ? "" : folder.BuildMapScriptZone(script);
  if (zone.empty()) {
    fprintf(stderr, "zonetool failed, see %s\n", (folder.Dir() / "zonetool.txt").c_str());
    return 1;
  }
  const PlacedScriptZone placed(zone);
  if (!placed.placed) {
    fprintf(stderr, "the zone could not be placed among the game's\n");
    return 1;
  }
  uint16_t port = 0;
  auto server = q7test::StartListenServer(
      &port, {"+set", "g_gametype", "war", "+set", "scr_war_playermodel", "q7_character", "+set", "scr_q7_headfx", "1"}, "mp_testmap", {}, {},
      q7test::EngineStdout::kFile);
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  CG_SetEventObserver(NoteEffect);
  const bool playing = q7test::JoinAndPlay("q7tageffect", port, q7test::InProcessPicture::kSmall);
  const int me = playing ? CG_PredictedPlayerState(0)->clientNum : -1;
  const bool inWorld = playing && q7test::RunEngineFramesUntil([&]() { return PlayerInWorld(me); },
                                                               q7test::kEngineStartPatienceMs);
  Check(inWorld, "the player's own entity wears the body");
  if (inWorld) {
    const bool seen = q7test::RunEngineFramesUntil([&]() { return (g_headEffects >> me & 1) != 0; },
                                                   q7test::kEngineStartPatienceMs);
    Check(seen, "the effect plays on the player's own head bone (effects on the entities of mask " +
                    std::to_string(g_headEffects) + ", the player " + std::to_string(me) + ")");
  }
  if (inWorld) {
    // The server raises the effect on the other player's own state: this client sees it only
    // through that player's entity.
    auto other = std::make_unique<q7test::EngineProcess>(
        "tageffectother", std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
        q7test::EngineStdout::kFile);
    int them = -1;
    const bool joined = q7test::RunEngineFramesUntil(
        [&]() {
          for (int n = 0; n < kSpawnCount; n++) {
            if (n != me && PlayerInWorld(n)) them = n;
          }
          return them >= 0;
        },
        q7test::kEngineStartPatienceMs);
    Check(joined, "the second engine plays at a spawn point");
    const bool seen = joined && q7test::RunEngineFramesUntil([&]() { return (g_headEffects >> them & 1) != 0; },
                                                              q7test::kEngineStartPatienceMs);
    Check(!joined || seen, "the effect plays on the other player's head bone too (effects on the entities of mask " +
                               std::to_string(g_headEffects) + ", the other player " + std::to_string(them) + ")");
    other->Kill();
  }
  CG_SetEventObserver(nullptr);
  if (q7test::ScenarioFailures()) {
    const std::string served = server->Stdout();
    fprintf(stderr, "server:\n%s\n%s\n", server->Stderr().c_str(),
            served.substr(served.size() > 4000 ? served.size() - 4000 : 0).c_str());
  }
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineTagEffectRunTest, AMapScriptsEffectOnThePlayersHeadPlaysOnThatBone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(TagEffectScenario), ::testing::ExitedWithCode(0), "");
}
