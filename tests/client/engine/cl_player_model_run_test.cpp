// The engine's own frames run in this process as a player in the team game on the test map,
// whose server dresses its players in a body with geometry; a second engine, another process,
// plays there too. The player walks up to the other one and looks at it: that player's entity
// wears the body on a model instance, the player-animation step plays the networked legs
// animation on its tree and hands the bone controllers its spine and pelvis, its skeleton stands
// where the entity stands, the scene draws it, and the picture shows the body's green where the
// view looks at it and nowhere when the view turns away.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "anim/dobj.h"
#include "anim/dobj_query.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_pose.h"
#include "cl_scene_floor.h"
#include "core/config/cmd_buffer.h"
#include "render/frontend/r_scene_ents.h"
#include "script/scr_stringlist.h"

namespace {

using q7test::Check;
using q7test::Frame;

constexpr int kSpawnCount = 4;  // the map's spawn points: the first four clients play
constexpr const char* kBody = "q7_character";

const PlayerState* Me() { return CG_PredictedPlayerState(0); }

bool PlayerInWorld(int clientNum) {
  const ClientEntity* ce = CG_GetClientEntity(0, clientNum);
  return ce && ce->currentState.eType == ET_PLAYER && Com_GetClientDObj(clientNum);
}

bool DrawnThisFrame(const DObj* dobj) {
  const GfxSceneLists* lists = R_GetSceneLists();
  for (uint32_t i = 0; dobj && i < lists->dobjCount && i < GFX_MAX_SCENE_DOBJS; i++) {
    if (lists->dobjs[i].dobj == dobj) return true;
  }
  return false;
}

// The body's green: green well above red and blue.
bool IsBody(const Frame& f, size_t pixel) {
  const float r = f.rgb[pixel * 3], g = f.rgb[pixel * 3 + 1], b = f.rgb[pixel * 3 + 2];
  return g > 2.0f * r + 0.02f && g > 2.0f * b + 0.02f;
}

int BodyPixels(const Frame& f) {
  int n = 0;
  for (size_t p = 0, count = size_t(f.width) * f.height; p < count; p++) n += IsBody(f, p);
  return n;
}

// What the player-animation step left on the other player's entity and instance.
void CheckAnimated(int other) {
  const ClientEntity* ce = CG_GetClientEntity(0, other);
  DObj* obj = Com_GetClientDObj(other);
  const XModel* body = obj && DObj_GetNumModels(obj) > 0 ? DObj_GetModel(obj, 0) : nullptr;
  Check(body && body->name && std::string(body->name) == kBody,
        std::string("the instance wears the body the server names: ") + (body && body->name ? body->name : "none"));
  // The controllers get the spine and pelvis bones the body has, in their order.
  const uint8_t wanted[4] = {2, 3, 4, 1};  // back_low, back_mid, back_up, pelvis
  bool bones = true;
  for (int i = 0; i < 4; i++) bones = bones && ce->controllerBones[i] == wanted[i];
  Check(ce->pose.player.script == &ce->animScript && ce->pose.player.kind == 1 && bones,
        "the pose hands the controllers the spine and pelvis: bones " + std::to_string(ce->controllerBones[0]) + " " +
            std::to_string(ce->controllerBones[1]) + " " + std::to_string(ce->controllerBones[2]) + " " +
            std::to_string(ce->controllerBones[3]));
  // The networked legs animation plays on the instance's tree.
  const uint32_t legs = BG_GetEntityLegsAnim(&ce->currentState) & ~ANIM_TOGGLE_BIT;
  const ClientInfo* ci = BG_GetClientInfo(ce->currentState.clientNum);
  XAnimTree* tree = obj ? DObj_GetTree(obj) : nullptr;
  const float weight = tree && legs ? XAnim_GetWeight(tree, static_cast<int>(legs)) : 0.0f;
  Check(legs != 0 && ci && (ci->legsAnim & ~ANIM_TOGGLE_BIT) == legs && weight > 0.0f,
        "the legs animation " + std::to_string(legs) + " (" + (legs ? BG_GetPlayerAnimName(static_cast<int>(legs)) : "") +
            ") plays on the tree, weight " + std::to_string(weight));
  // The skeleton stands where the entity does: the head above its feet.
  float head[3], axis[3][3];
  ClientEntity* mutableCe = CG_GetClientEntity(0, other);
  const bool found = obj && CG_DObjGetWorldTagMatrix(0, mutableCe, obj, SL_FindString("j_head"), head, axis);
  const float dx = found ? head[0] - ce->lerpOrigin[0] : 99.0f, dy = found ? head[1] - ce->lerpOrigin[1] : 99.0f;
  const float up = found ? head[2] - ce->lerpOrigin[2] : 0.0f;
  Check(found && std::sqrt(dx * dx + dy * dy) < 16.0f && up > 40.0f && up < 90.0f,
        "the head stands above the entity: " + std::to_string(dx) + " " + std::to_string(dy) + " " + std::to_string(up));
}

int PlayerModelScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war", "+set", "scr_war_playermodel", kBody});
  if (!server) {
    fprintf(stderr, "no listen server\n");
    return 1;
  }
  const bool playing = q7test::JoinAndPlay("q7playermodel", port, q7test::InProcessPicture::kSmall);
  const int me = playing ? Me()->clientNum : -1;
  auto other = std::make_unique<q7test::EngineProcess>("playermodelother",
                                                        std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"},
                                                        q7test::EngineStdout::kFile);
  int them = -1;
  const bool joined = playing && me < kSpawnCount && q7test::RunEngineFramesUntil(
                                                         [&]() {
                                                           for (int n = 0; n < kSpawnCount; n++) {
                                                             if (n != me && PlayerInWorld(n)) them = n;
                                                           }
                                                           return them >= 0;
                                                         },
                                                         q7test::kEngineStartPatienceMs);
  Check(joined, "the second engine plays at a spawn point");
  if (joined) {
    // Up to it, so that nothing in the room stands between.
    CmdBuf_AddText(0, "+forward\n");
    const bool near = q7test::RunEngineFramesUntil(
        [&]() {
          q7test::LookAtChest(them, false);
          return q7test::FlatDistanceTo(them) < 150.0f;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-forward\n");
    Check(near, "the player walks up to the other one: " + std::to_string(q7test::FlatDistanceTo(them)) + " units");
    int frames = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookAtChest(them, false); return ++frames > 20; }, 20000);
    Check(DrawnThisFrame(Com_GetClientDObj(them)), "the scene draws the other player");
    CheckAnimated(them);
    const int seen = BodyPixels(q7test::ReadSceneFrame());
    frames = 0;
    q7test::RunEngineFramesUntil([&]() { q7test::LookAtChest(them, true); return ++frames > 20; }, 20000);
    const int away = BodyPixels(q7test::ReadSceneFrame());
    Check(seen >= 400 && away == 0, "the body's green fills " + std::to_string(seen) +
                                        " pixels looking at it and " + std::to_string(away) + " looking away");
  }
  if (q7test::ScenarioFailures()) {
    // The second engine's own account: why it did not join in time, if it did not.
    const std::string out = other->Stdout();
    fprintf(stderr, "server:\n%s\nsecond engine:\n%s\n%s\n", server->Stderr().c_str(), other->Stderr().c_str(),
            out.substr(out.size() > 6000 ? out.size() - 6000 : 0).c_str());
  }
  other->Kill();
  server->Kill();
  return q7test::ScenarioFailures();
}

}  // namespace

TEST(EnginePlayerModelRunTest, TheOtherPlayerWearsTheServersBodyAnimatedAndVisibleWhereItStands) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(PlayerModelScenario), ::testing::ExitedWithCode(0), "");
}
