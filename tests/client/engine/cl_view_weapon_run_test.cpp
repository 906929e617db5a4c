// The engine's own frames run in this process as a player in the team game on the test map: the
// player holds the game type's rifle in first person, one model instance for the right hand
// (the arms with the gun on their weapon tag) playing its idle, added to the scene every frame
// while the view weapon is drawn and left out while it is not, or while the game script has the
// server hide it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "anim/dobj.h"
#include "anim/dobj_material.h"
#include "anim/dobj_query.h"
#include "anim/dobj_skel.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_player_util.h"
#include "bgame/weapons/bg_weapon_state.h"
#include "bgame/weapons/bg_weapons.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/math/math_angles.h"
#include "core/platform/com_frame.h"
#include "render/frontend/r_scene_ents.h"
#include "render/resources/r_material_types.h"
#include "script/scr_stringlist.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

constexpr uint32_t kDrawViewWeapon = 0xD648A10C;

// The scene entries of the last frame that draw the hand's instance.
int SceneEntriesOf(const DObj* dobj) {
  const GfxSceneLists* lists = R_GetSceneLists();
  int n = 0;
  for (uint32_t i = 0; dobj && i < lists->dobjCount && i < GFX_MAX_SCENE_DOBJS; i++) n += lists->dobjs[i].dobj == dobj;
  return n;
}

const char* ModelName(const DObj* dobj, int index) {
  const XModel* model = index < DObj_GetNumModels(dobj) ? DObj_GetModel(dobj, index) : nullptr;
  return model && model->name ? model->name : "";
}

int ViewWeaponScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess("q7viewweapon", {"+set", "g_gametype", "war"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  if (active) {
    const bool shown = q7test::RunEngineFramesUntil(
        [&]() { return vm->hands[0].dobj && SceneEntriesOf(vm->hands[0].dobj) == 1; }, q7test::kEngineStartPatienceMs);
    const PlayerState* ps = CG_PredictedPlayerState(0);
    Check(shown, "the right hand's instance is in the scene: weapon " + std::to_string(ps ? ps->weapon : 0) +
                     ", registered " + std::to_string(vm->weapon) + ", instance " +
                     std::to_string(vm->hands[0].dobj != nullptr) + ", scene instances " +
                     std::to_string(R_GetSceneLists()->dobjCount) + ", pm type " + std::to_string(ps ? ps->pm_type : -1));
  }
  if (vm->hands[0].dobj) {
    const DObj* hand = vm->hands[0].dobj;
    Check(Com_GetClientDObj(2048) == hand, "the right hand is client entity 2048");
    Check(DObj_GetNumModels(hand) == 2 && std::string(ModelName(hand, 0)) == "q7_viewarms" &&
              std::string(ModelName(hand, 1)) == "q7_rifle",
          "the arms, then the gun: " + std::string(ModelName(hand, 0)) + ", " + ModelName(hand, 1));
    // Once the rifle is raised (the set has no raise animation) the hand settles on its idle.
    const bool idle = q7test::RunEngineFramesUntil(
        [&]() {
          return CG_PredictedPlayerState(0)->hands[0].weaponState == WEAPON_READY &&
                 XAnim_GetWeight(hand->tree, CG_VM_ANIM_IDLE) > 0.99f;
        },
        q7test::kEngineStartPatienceMs);
    Check(idle, "the hand plays its idle once the rifle is ready: weight " +
                    std::to_string(XAnim_GetWeight(hand->tree, CG_VM_ANIM_IDLE)) + ", weapon state " +
                    std::to_string(CG_PredictedPlayerState(0)->hands[0].weaponState));
    Check(vm->hands[1].dobj == nullptr, "a rifle is held in one hand");
    // Frame after frame the same instance stays: nothing asks for a new registration.
    const DObj* first = hand;
    for (int i = 0; i < 20; i++) Com_Frame();
    Check(vm->hands[0].dobj == first && SceneEntriesOf(first) == 1, "the instance stays and is drawn every frame");
    Dvar_SetBool(Dvar_FindByHash(kDrawViewWeapon), false);
    for (int i = 0; i < 5; i++) Com_Frame();
    Check(vm->hands[0].dobj == first && SceneEntriesOf(first) == 0,
          "with the view weapon off the instance stays but is not drawn");
    Dvar_SetBool(Dvar_FindByHash(kDrawViewWeapon), true);
    for (int i = 0; i < 5; i++) Com_Frame();
    Check(SceneEntriesOf(vm->hands[0].dobj) == 1, "drawn again once it is on");
    // The game script hides the view weapon through the server's command, then shows it again.
    Check(server->Send("set scr_player_hideweapon 1"), "the server takes the command");
    const bool hidden = q7test::RunEngineFramesUntil(
        [&]() { return vm->hands[0].dobj && SceneEntriesOf(vm->hands[0].dobj) == 0; }, q7test::kEngineStartPatienceMs);
    Check(hidden && Dvar_GetBool(Dvar_FindByHash(kDrawViewWeapon)),
          "the server hides the view weapon while it is on: scene entries " +
              std::to_string(SceneEntriesOf(vm->hands[0].dobj)));
    for (int i = 0; i < 5; i++) Com_Frame();
    Check(vm->hands[0].dobj && SceneEntriesOf(vm->hands[0].dobj) == 0, "and it stays hidden");
    Check(server->Send("set scr_player_hideweapon 0"), "the server takes the command");
    const bool back = q7test::RunEngineFramesUntil(
        [&]() { return vm->hands[0].dobj && SceneEntriesOf(vm->hands[0].dobj) == 1; }, q7test::kEngineStartPatienceMs);
    Check(back, "the server shows the view weapon again");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The joints of the gun's bullets that the hand's instance hides, one bit per joint 1..8.
uint32_t HiddenBulletJoints(const DObj* dobj) {
  uint32_t bits[8] = {};
  DObj_GetHidePartBits(dobj, bits);
  uint32_t hidden = 0;
  for (int j = 1; j <= 8; j++) {
    const std::string name = "j_bullet" + std::to_string(j);
    uint8_t bone = DOBJ_NO_START_BONE;
    const uint32_t id = SL_FindString(name.c_str());
    if (!id || !DObj_GetBoneIndex(dobj, id, &bone) || bone >= DObj_GetNumBones(dobj)) return ~0u;
    if (DObj_TestBone(bits, bone)) hidden |= 1u << j;
  }
  return hidden;
}

// The server gives the rifle whose gun shows its clip in eight joints of four cartridges: full,
// every joint shows; as the clip empties the joint past the last full one is hidden.
int BulletJointsScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess(
      "q7bulletjoints", {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_bullets_mp"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  const auto clip = []() {
    const PlayerState* ps = CG_PredictedPlayerState(0);
    return ps && ps->weapon ? BG_PlayerClipAmmo(ps, ps->weapon, false, 0) : -1;
  };
  const bool ready = active && q7test::RunEngineFramesUntil(
                                   [&]() {
                                     const DObj* hand = vm->hands[0].dobj;
                                     return hand && DObj_GetNumModels(hand) == 2 &&
                                            std::string(ModelName(hand, 1)) == "q7_bullet_gun" && clip() == 30 &&
                                            CG_PredictedPlayerState(0)->hands[0].weaponState == WEAPON_READY;
                                   },
                                   q7test::kEngineStartPatienceMs);
  Check(ready, "the player holds the bullet rifle, ready with a full clip: clip " + std::to_string(clip()));
  if (ready) {
    for (int i = 0; i < 3; i++) Com_Frame();
    Check(HiddenBulletJoints(vm->hands[0].dobj) == 0,
          "a full clip shows every joint: hidden " + std::to_string(HiddenBulletJoints(vm->hands[0].dobj)));
    CmdBuf_AddText(0, "+attack\n");
    const bool fired = q7test::RunEngineFramesUntil([&]() { return clip() >= 0 && clip() <= 24; },
                                                    q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-attack\n");
    Check(fired, "the player fires the clip down: clip " + std::to_string(clip()));
    for (int i = 0; i < 20; i++) Com_Frame();
    const int left = clip();
    // c cartridges fill ceil(c / 4) joints: the joint after them is the one hidden.
    const int hiddenJoint = (left + 3) / 4 + 1;
    const uint32_t expected = hiddenJoint <= 8 ? 1u << hiddenJoint : 0u;
    Check(HiddenBulletJoints(vm->hands[0].dobj) == expected,
          "with " + std::to_string(left) + " cartridges joint " + std::to_string(hiddenJoint) +
              " is hidden: hidden bits " + std::to_string(HiddenBulletJoints(vm->hands[0].dobj)));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The material the hand's instance draws in place of `base` on its models, or none.
const Material* OverrideOf(const DObj* dobj, const char* base) {
  for (const DObjMaterialOverride* o = dobj ? dobj->materialOverrides : nullptr; o; o = o->next) {
    if (o->baseMaterial && o->baseMaterial->info.name && std::strcmp(o->baseMaterial->info.name, base) == 0) {
      return o->replacement;
    }
  }
  return nullptr;
}

// On the camouflage's test map the server gives the rifle in camouflage 1: the gun's "_camo"
// material is drawn as the material the camouflage's suffix names.
int CamouflageScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess(
      "q7camouflage", {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_painted_mp_camo01"}, &active,
      "mp_testcamo");
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  const bool held = active && q7test::RunEngineFramesUntil(
                                  [&]() {
                                    const DObj* hand = vm->hands[0].dobj;
                                    return hand && DObj_GetNumModels(hand) == 2 &&
                                           std::string(ModelName(hand, 1)) == "q7_painted_gun";
                                  },
                                  q7test::kEngineStartPatienceMs);
  const PlayerState* ps = CG_PredictedPlayerState(0);
  Check(held, "the player holds the painted rifle: weapon " + std::to_string(ps ? ps->weapon : 0));
  if (held) {
    Check(((ps->weapon >> 9) & 0x7F) == 1, "the weapon value carries camouflage 1: " + std::to_string(ps->weapon));
    for (int i = 0; i < 3; i++) Com_Frame();
    const DObj* hand = vm->hands[0].dobj;
    const Material* shown = OverrideOf(hand, "mc/q7_paint_camo");
    Check(shown && shown->info.name && std::string(shown->info.name) == "m/q7_paint_green" &&
              SceneEntriesOf(hand) == 1,
          "the drawn gun wears the camouflage's material: " +
              std::string(shown && shown->info.name ? shown->info.name : "none"));
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

// The largest turn of the drawn gun away from the view, in degrees, over `frames` frames.
float LargestGunTurn(const CgViewModelInfo* vm, int frames) {
  float largest = 0.0f;
  for (int i = 0; i < frames; i++) {
    Com_Frame();
    const CgViewState* view = CG_GetViewState(0);
    for (int a = 0; view && a < 3; a++) {
      largest = std::max(largest, std::fabs(Math_AngleDelta(vm->hands[0].pose.angles[a], view->angles[a])));
    }
  }
  return largest;
}

// The bullet rifle's gun bobs as its player walks: standing still it points along the view,
// walking it turns away from it and back.
int WalkingBobScenario() {
  bool active = false;
  auto server = q7test::PlayOnListenServerInProcess(
      "q7walkingbob", {"+set", "g_gametype", "war", "+set", "scr_war_weapon", "q7_bullets_mp"}, &active);
  if (!server) return 1;
  Check(active, "the player plays on the listen server");
  const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  const bool ready = active && q7test::RunEngineFramesUntil(
                                   [&]() {
                                     const DObj* hand = vm->hands[0].dobj;
                                     const PlayerState* ps = CG_PredictedPlayerState(0);
                                     return hand && std::string(ModelName(hand, 1)) == "q7_bullet_gun" && ps &&
                                            ps->hands[0].weaponState == WEAPON_READY;
                                   },
                                   q7test::kEngineStartPatienceMs);
  Check(ready, "the player holds the bullet rifle, ready");
  if (ready) {
    for (int i = 0; i < 10; i++) Com_Frame();
    const float still = LargestGunTurn(vm, 20);
    Check(still < 0.001f, "standing, the gun points along the view: " + std::to_string(still) + " degrees off");
    CmdBuf_AddText(0, "+forward\n");
    const float walking = LargestGunTurn(vm, 60);
    CmdBuf_AddText(0, "-forward\n");
    Check(walking > 0.05f, "walking, the gun bobs: at most " + std::to_string(walking) + " degrees off the view");
  }
  if (q7test::ScenarioFailures()) fprintf(stderr, "server:\n%s\n", server->Stderr().c_str());
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EngineViewWeaponRunTest, TheGunShowsItsClipInItsBulletJoints) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(BulletJointsScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineViewWeaponRunTest, ThePlayerHoldsTheRifleInTheScene) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(ViewWeaponScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineViewWeaponRunTest, TheCamouflagedRifleWearsItsCamouflageMaterial) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CamouflageScenario), ::testing::ExitedWithCode(0), "");
}

TEST(EngineViewWeaponRunTest, TheGunBobsWhileItsPlayerWalks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(WalkingBobScenario), ::testing::ExitedWithCode(0), "");
}
