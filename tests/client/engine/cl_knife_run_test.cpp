// The engine's own frames run in this process as a player in the team game on the test map,
// holding the melee weapon, and a second engine, another process, plays there too, standing at
// its spawn point. The player walks up to it and strikes: the strike draws blood, and the blood
// starts on the first-person knife, at its arms' knife tag, and shows on screen there.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_player_answers.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/predict/cg_predict.h"
#include "cl_scene_floor.h"
#include "client/cl_keys.h"
#include "client/cl_main.h"
#include "core/config/cmd_action.h"
#include "core/config/cmd_buffer.h"
#include "fx/fx_types.h"
#include "script/scr_stringlist.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

constexpr int kSpawnCount = 4;  // the map's spawn points: the first four clients play
constexpr const char* kBlood = "vfx/weaponimpact/flesh_impact_knife";
constexpr int kMeleeKey = 0xC0DF;  // a key no device sends

const PlayerState* Me() { return CG_PredictedPlayerState(0); }

bool PlayerInWorld(int clientNum) {
  const ClientEntity* ce = CG_GetClientEntity(0, clientNum);
  return ce && ce->currentState.eType == ET_PLAYER;
}

// The blood effects the client game started on the right hand's view model, and where.
int g_bloodOnKnife = 0;
int g_bloodElsewhere = 0;
float g_bloodAt[3];
void NoteEffect(const CgEventOutput& out) {
  if (out.kind != CG_OUT_EFFECT || !out.name || std::string(out.name) != kBlood) return;
  if (out.entityNum != CG_VIEW_MODEL_ENTITY_RIGHT) {
    g_bloodElsewhere++;
    return;
  }
  g_bloodOnKnife++;
  for (int k = 0; k < 3; k++) g_bloodAt[k] = out.origin[k];
}

// The blood's red (content/zones/src/fx/flesh_impact_knife.json: 1, 0.1, 0.1) against the room.
bool IsBlood(const q7test::Frame& f, size_t pixel) {
  const float r = f.rgb[pixel * 3], g = f.rgb[pixel * 3 + 1], b = f.rgb[pixel * 3 + 2];
  return r > 0.3f && r > 2.5f * g && r > 2.5f * b;
}

// Blood pixels of the frame within the square of half size `reach` around (x, y), and outside it.
void CountBlood(const q7test::Frame& f, int x, int y, int reach, int* near, int* far) {
  *near = *far = 0;
  for (int py = 0; py < f.height; py++) {
    for (int px = 0; px < f.width; px++) {
      if (!IsBlood(f, static_cast<size_t>(py) * f.width + px)) continue;
      (std::abs(px - x) <= reach && std::abs(py - y) <= reach ? *near : *far)++;
    }
  }
}

// The hand's effect list holds the blood at the view model's knife tag.
bool BloodKeptAtTheKnifeTag() {
  const DObj* obj = Com_GetClientDObj(CG_VIEW_MODEL_ENTITY_RIGHT);
  uint8_t bone = DOBJ_NO_START_BONE;
  if (!obj || !DObj_GetBoneIndex(obj, SL_FindString("tag_knife_fx"), &bone)) return false;
  const CgViewModelEffectList* list = CG_GetViewModelEffects(0, 0);
  for (int i = 0; list && i < list->count; i++) {
    const EffectDef* def = reinterpret_cast<const EffectDef*>(list->effects[i].effect);
    if (list->effects[i].bone == bone && def && def->name && std::string(def->name) == kBlood) return true;
  }
  return false;
}

int KnifeScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_knife_mp"},
                                          "mp_testmap", {}, {}, q7test::EngineStdout::kFile);
  if (!server) return 1;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  q7test::StartEngineInProcess("q7knife", "+connect " + address + " +unattended");
  const bool playing = q7test::RunEngineFramesUntil(
      []() { return CL_GetConnectionState(0) == CA_ACTIVE && Me() && Me()->weapon != 0 && Me()->stats[0] > 0; },
      q7test::kEngineStartPatienceMs);
  const int me = playing ? Me()->clientNum : -1;
  Check(playing && me < kSpawnCount, "the player plays on the listen server, client " + std::to_string(me));
  auto other = std::make_unique<q7test::EngineProcess>(
      "knifetarget", std::vector<std::string>{"+connect", address, "+unattended"}, q7test::EngineStdout::kFile);
  int target = -1;
  const bool joined = playing && me < kSpawnCount && q7test::RunEngineFramesUntil(
                                                         [&]() {
                                                           for (int n = 0; n < kSpawnCount; n++) {
                                                             if (n != me && PlayerInWorld(n)) target = n;
                                                           }
                                                           return target >= 0;
                                                         },
                                                         q7test::kEngineStartPatienceMs);
  Check(joined, "the second engine plays at a spawn point");
  if (joined) {
    CG_SetEventObserver(NoteEffect);
    // Up to it, within the knife's reach, facing its chest.
    CmdBuf_AddText(0, "+forward\n");
    const bool there = q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookAtChest(target, false);
          return q7test::FlatDistanceTo(target) < 40.0f;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-forward\n");
    Check(there, "the player walks up to the other player");
    Check(g_bloodOnKnife == 0, "no blood on the knife before a strike");
    const q7test::Frame before = q7test::ReadSceneFrame();
    int near = 0, far = 0;
    CountBlood(before, 0, 0, -1, &near, &far);
    Check(!before.rgb.empty() && far == 0, "the view shows no blood before a strike: " + std::to_string(far) + " pixels");
    int strikes = 0;
    const bool bled = there && q7test::RunEngineFramesUntil(
                                   [&]() {
                                     q7test::LookAtChest(target, false);
                                     // A press, then its release a few frames on, strike after strike.
                                     const int frame = strikes++ % 20;
                                     if (frame == 0) CL_ExecuteBinding(0, Cmd_FindActionCommand("+melee"), kMeleeKey, 0);
                                     if (frame == 5) CL_ExecuteBinding(0, Cmd_FindActionCommand("-melee"), kMeleeKey, 1);
                                     return g_bloodOnKnife > 0;
                                   },
                                   q7test::kEngineStartPatienceMs);
    CL_ExecuteBinding(0, Cmd_FindActionCommand("-melee"), kMeleeKey, 1);
    Check(bled, "a strike that draws blood starts the blood on the first-person knife: " +
                    std::to_string(g_bloodOnKnife) + " on the knife, " + std::to_string(g_bloodElsewhere) +
                    " elsewhere, the other player " +
                    std::to_string(q7test::FlatDistanceTo(target)) + " units away");
    Check(!bled || BloodKeptAtTheKnifeTag(), "the blood stands at the view model's knife tag");
    // The blood's puff lives a second: on screen where the knife's tag is.
    int x = -1, y = -1, reach = 0;
    const bool seen = bled && q7test::RunEngineFramesUntil(
                                  [&]() {
                                    const q7test::Frame f = q7test::ReadSceneFrame();
                                    const GfxSceneDef& scene = CG_GetActiveFrameState(0)->scene;
                                    if (f.rgb.empty() || !q7test::PixelOfPoint(scene, f, g_bloodAt, &x, &y)) return false;
                                    reach = f.width / 8;
                                    CountBlood(f, x, y, reach, &near, &far);
                                    return near > 0;
                                  },
                                  3000);
    Check(seen && far == 0, "the blood shows on screen around the knife's tag at (" + std::to_string(x) + ", " +
                                std::to_string(y) + "): " + std::to_string(near) + " pixels within " +
                                std::to_string(reach) + ", " + std::to_string(far) + " beyond");
    CG_SetEventObserver(nullptr);
  }
  if (q7test::ScenarioFailures()) {
    const std::string served = server->Stdout();
    const std::string out = other->Stdout();
    fprintf(stderr, "server:\n%s\n%s\nsecond engine:\n%s\n", server->Stderr().c_str(),
            served.substr(served.size() > 4000 ? served.size() - 4000 : 0).c_str(),
            out.substr(out.size() > 3000 ? out.size() - 3000 : 0).c_str());
  }
  other->Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineKnifeRunTest, AnOwnStrikeThatDrawsBloodStartsTheBloodAtTheViewKnifesTag) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(KnifeScenario), ::testing::ExitedWithCode(0), "");
}
