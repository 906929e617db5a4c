// The engine's own frames run in this process as a player in the team game on the test map, and
// a second engine, another process, plays there too, standing at its spawn point, where the
// player's scene draws its body in the model the server names for it. The player
// walks into the second engine's line of fire and that engine holds its trigger: the hits put
// a marker on the player's HUD until the player dies, and the body the game type leaves
// reaches the player's client, wearing the player's model, and fades out after its solid time.
// The killcam that follows shows the kill through the killer's eyes, the killer's gun in view.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "anim/dobj.h"
#include "anim/xmodel_types.h"
#include "bgame/bg_entity_types.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_models.h"
#include "cgame/hud/cg_indicators.h"
#include "cgame/killcam/cg_killcam.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/weapons/cg_view_model.h"
#include "client/cl_cgame.h"
#include "client/cl_main.h"
#include "core/config/cmd_buffer.h"
#include "render/frontend/r_scene_ents.h"
#include "support/engine_listen_play.h"

namespace {

using q7test::Check;

struct Place {
  float x, y, yaw;
};
constexpr int kSpawnCount = 4;  // the map's spawn points: the first four clients play
constexpr float kRadToDeg = 57.2957795f;

const PlayerState* Me() { return CG_PredictedPlayerState(0); }

bool PlayerInWorld(int clientNum) {
  const ClientEntity* ce = CG_GetClientEntity(0, clientNum);
  return ce && ce->currentState.eType == ET_PLAYER;
}

// Turns the player's view to the point (the client's angles are the view's less the deltas).
void LookAt(float x, float y, float z) {
  const PlayerState* ps = Me();
  const float dx = x - ps->origin[0], dy = y - ps->origin[1];
  const float dz = z - (ps->origin[2] + ps->viewHeightCurrent);
  const float view[3] = {-std::atan2(dz, std::sqrt(dx * dx + dy * dy)) * kRadToDeg, std::atan2(dy, dx) * kRadToDeg,
                         0.0f};
  const float angles[3] = {view[0] - ps->deltaAngles[0], view[1] - ps->deltaAngles[1], 0.0f};
  CL_SetViewAngles(0, angles);
}

float FlatDistance(float x, float y) {
  const float dx = x - Me()->origin[0], dy = y - Me()->origin[1];
  return std::sqrt(dx * dx + dy * dy);
}

// A hit marker of a real hit (not a near miss) still on screen.
const CgHitDirection* ShownHitMarker() {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(0);
  const CgHitDirection* hits = CG_GetHitDirections(0);
  for (int i = 0; cgs && hits && i < CG_HIT_DIRECTION_COUNT; i++) {
    const int32_t age = cgs->time - hits[i].startTime;
    if (hits[i].kind != CG_HIT_KIND_NEAR_MISS && hits[i].duration > 0 && age >= 0 && age < hits[i].duration) {
      return &hits[i];
    }
  }
  return nullptr;
}

// The body of client `clientNum` among the corpse entities.
const ClientEntity* Body(int clientNum) {
  for (int n = CG_CORPSE_FIRST; n < CG_CORPSE_FIRST + CG_CORPSE_RECORDS; n++) {
    const ClientEntity* ce = CG_GetClientEntity(0, n);
    if (ce && ce->currentState.eType == ET_CORPSE && ce->currentState.clientNum == clientNum) return ce;
  }
  return nullptr;
}

// The scene entry of the last frame that draws the instance, or null.
const GfxSceneDObj* SceneEntryOf(const DObj* dobj) {
  const GfxSceneLists* lists = R_GetSceneLists();
  for (uint32_t i = 0; dobj && i < lists->dobjCount && i < GFX_MAX_SCENE_DOBJS; i++) {
    if (lists->dobjs[i].dobj == dobj) return &lists->dobjs[i];
  }
  return nullptr;
}

// The other player stands at its spawn point: its entity's instance wears the body its client
// record names, and the scene draws that instance where the entity stands.
void SeeTheOtherPlayer(int other) {
  const GfxSceneDObj* entry = nullptr;
  const bool drawn = q7test::RunEngineFramesUntil(
      [&]() { return (entry = SceneEntryOf(Com_GetClientDObj(other))) != nullptr; }, q7test::kEngineStartPatienceMs);
  const DObj* obj = Com_GetClientDObj(other);
  const CgClientInfo* record = CG_GetClientInfo(0, other);
  const XModel* body = obj && DObj_GetNumModels(obj) > 0 ? DObj_GetModel(obj, 0) : nullptr;
  const std::string named = record ? record->bodyModel : "";
  Check(obj != nullptr, "the other player's entity has a model instance");
  Check(!named.empty() && body && body->name && named == body->name,
        "the instance wears the body the server names: " + named + " / " + (body && body->name ? body->name : "none"));
  Check(drawn, "the scene draws the other player");
  if (!entry) return;
  const ClientEntity* at = CG_GetClientEntity(0, other);
  const float dx = entry->origin[0] - at->lerpOrigin[0], dy = entry->origin[1] - at->lerpOrigin[1];
  const float dz = entry->origin[2] - at->lerpOrigin[2];
  Check(std::sqrt(dx * dx + dy * dy + dz * dz) < 1.0f,
        "drawn where it stands: " + std::to_string(entry->origin[0]) + " " + std::to_string(entry->origin[1]) + " " +
            std::to_string(entry->origin[2]) + " for " + std::to_string(at->lerpOrigin[0]) + " " +
            std::to_string(at->lerpOrigin[1]) + " " + std::to_string(at->lerpOrigin[2]));
}

// What the killed player is shown of a view weapon frame by frame: in the killcam it watches
// through the killer's eyes, so the killer's gun is drawn in first person there.
struct KillcamViewWeapon {
  int frames = 0;
  int drawn = 0;
  int thirdPerson = 0;
  bool over = false;  // the killcam ran and has ended
};
KillcamViewWeapon s_killcamView;

void NoteTheKillcamView() {
  const KillcamState* k = CG_GetKillcamState(0);
  const CgViewModelInfo* vm = CG_GetViewModelInfo(0);
  if (!k->active) {
    s_killcamView.over = s_killcamView.frames > 0;
    return;
  }
  s_killcamView.frames++;
  s_killcamView.drawn += vm->hands[0].dobj && SceneEntryOf(vm->hands[0].dobj);
  s_killcamView.thirdPerson += CG_IsThirdPersonFlagSet(0);
}

// The body wears the model the server names for the dead player and shows fully while the server
// holds its flag; it is gone three seconds of client-game time after the flag's last frame, not
// before, and not drawn at all later. (The killcam that starts a second after the death hides
// the body for most of those three seconds, so the partly faded frames are the unit tests'.)
void WatchTheBodyFade(int me) {
  const int number = Body(me)->currentState.number;
  const DObj* obj = Com_GetClientDObj(number);
  const XModel* model = obj && DObj_GetNumModels(obj) > 0 ? DObj_GetModel(obj, 0) : nullptr;
  const CgClientInfo* player = CG_GetClientInfo(0, me);
  const std::string named = player ? player->bodyModel : "";
  Check(!named.empty() && model && model->name && named == model->name,
        "the body is the player's model: " + named + " / " + (model && model->name ? model->name : "none"));
  // The entity read here may be a frame ahead of the one the body was drawn from: the fade may
  // have started from the frame before the last one seen holding the flag.
  int32_t lastHeld = -1, heldFrom = -1, previous = -1, lastShown = -1, gone = -1;
  bool heldFull = true;
  const auto watch = [&]() {
    NoteTheKillcamView();
    const ClientEntity* ce = CG_GetClientEntity(0, number);
    const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(0);
    if (!ce || ce->currentState.eType != ET_CORPSE || !Com_GetClientDObj(number) || !cgs) return false;
    const int alpha = ce->pose.scene.alphaByte;
    const int32_t before = previous;
    previous = cgs->time;
    if (ce->currentState.eFlags & CG_EF_CORPSE_FADE) {
      heldFull = heldFull && alpha == 255;
      lastHeld = cgs->time;
      heldFrom = before >= 0 ? before : lastHeld;
    } else if (lastHeld >= 0 && alpha > 0) {
      lastShown = cgs->time;
    } else if (lastHeld >= 0) {
      gone = cgs->time;
      return true;
    }
    return false;
  };
  // The frame that brought the body drew it already.
  const bool seenHeld = (watch(), lastHeld >= 0);
  const bool faded = seenHeld && q7test::RunEngineFramesUntil(watch, q7test::kEngineStartPatienceMs);
  if (!seenHeld) {
    // On a loaded machine one frame of this client can outlast the body's solid time: then the
    // held part is not seen and there is nothing to time the fade from.
    fprintf(stderr, "the body came with its flag already clear: its fade is not watched\n");
    return;
  }
  Check(heldFull, "a held body shows fully");
  Check(faded, "the body is gone once the flag has cleared");
  Check(!faded || gone >= heldFrom + CG_CORPSE_FADE_MS,
        "not gone before three seconds: " + std::to_string(gone - heldFrom) + " ms");
  Check(lastShown < lastHeld + CG_CORPSE_FADE_MS,
        "still showing after three seconds: " + std::to_string(lastShown - lastHeld) + " ms");
}

int CorpseScenario() {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  if (!server) return 1;
  const std::string address = "127.0.0.1:" + std::to_string(port);
  q7test::StartEngineInProcess("q7corpse", "+connect " + address + " +unattended", q7test::InProcessPicture::kSmall);
  const bool playing = q7test::RunEngineFramesUntil(
      []() { return CL_GetConnectionState(0) == CA_ACTIVE && Me() && Me()->weapon != 0 && Me()->stats[0] > 0; },
      q7test::kEngineStartPatienceMs);
  const int me = playing ? Me()->clientNum : -1;
  Check(playing && me < kSpawnCount, "the player plays on the listen server, client " + std::to_string(me));
  auto other = std::make_unique<q7test::EngineProcess>("corpseshooter",
                                                        std::vector<std::string>{"+connect", address, "+unattended"},
                                                        q7test::EngineStdout::kFile);
  int shooter = -1;
  const bool joined = playing && me < kSpawnCount && q7test::RunEngineFramesUntil(
                                                         [&]() {
                                                           for (int n = 0; n < kSpawnCount; n++) {
                                                             if (n != me && PlayerInWorld(n)) shooter = n;
                                                           }
                                                           return shooter >= 0;
                                                         },
                                                         q7test::kEngineStartPatienceMs);
  Check(joined, "the second engine plays at a spawn point");
  if (joined) SeeTheOtherPlayer(shooter);
  if (joined) {
    // Into its line of fire, 100 units ahead of it, facing it.
    const ClientEntity* at = CG_GetClientEntity(0, shooter);
    const Place s = {at->lerpOrigin[0], at->lerpOrigin[1], at->lerpAngles[1]};
    const float px = s.x + 100.0f * std::cos(s.yaw / kRadToDeg), py = s.y + 100.0f * std::sin(s.yaw / kRadToDeg);
    CmdBuf_AddText(0, "+forward\n");
    const bool there = q7test::RunEngineFramesUntil(
        [&]() {
          LookAt(px, py, Me()->origin[2] + Me()->viewHeightCurrent);
          return FlatDistance(px, py) < 12.0f;
        },
        q7test::kEngineStartPatienceMs);
    CmdBuf_AddText(0, "-forward\n");
    Check(there, "the player walks into the line of fire");
    Check(ShownHitMarker() == nullptr, "no hit marker before the first shot");
    other->Send("+attack");
    // What the player's own state went through while it waited, told if no marker shows.
    std::string seen;
    int lastHealth = -1, lastDamage = -1;
    const bool hit = there && q7test::RunEngineFramesUntil(
                                  [&]() {
                                    const PlayerState* ps = Me();
                                    if (ps->stats[0] != lastHealth || ps->damageEvent != lastDamage) {
                                      lastHealth = ps->stats[0];
                                      lastDamage = ps->damageEvent;
                                      seen += " [t " + std::to_string(CG_GetLocalClientGlobals(0)->time) + " health " +
                                              std::to_string(lastHealth) + " damage event " +
                                              std::to_string(lastDamage) + " count " +
                                              std::to_string(ps->damageCount) + " at " +
                                              std::to_string(ps->origin[0]) + " " + std::to_string(ps->origin[1]) +
                                              "]";
                                    }
                                    return ShownHitMarker() != nullptr;
                                  },
                                  q7test::kEngineStartPatienceMs);
    Check(hit, "a hit shows its marker on the player's HUD: shooter " + std::to_string(shooter) + " at " +
                   std::to_string(s.x) + " " + std::to_string(s.y) + " yaw " + std::to_string(s.yaw) + " now " +
                   std::to_string(at->lerpOrigin[0]) + " " + std::to_string(at->lerpOrigin[1]) + " yaw " +
                   std::to_string(at->lerpAngles[1]) + ", player " + std::to_string(me) + " at " +
                   std::to_string(Me()->origin[0]) + " " + std::to_string(Me()->origin[1]) + "; seen" + seen);
    const bool killed =
        hit && q7test::RunEngineFramesUntil([]() { return Me()->stats[0] <= 0; }, q7test::kEngineStartPatienceMs);
    Check(killed, "the shots kill the player");
    other->Send("-attack");
    const bool body =
        killed && q7test::RunEngineFramesUntil([me]() { return Body(me) != nullptr; }, q7test::kEngineStartPatienceMs);
    Check(body, "the player's body reaches its client");
    if (body) WatchTheBodyFade(me);
    if (body) {
      const bool watched = q7test::RunEngineFramesUntil(
          []() {
            NoteTheKillcamView();
            return s_killcamView.over;
          },
          q7test::kEngineStartPatienceMs);
      Check(watched, "the killed player's killcam runs and ends");
      Check(s_killcamView.thirdPerson == 0 && s_killcamView.drawn > 0,
            "the killcam through the killer's eyes is first person and draws the killer's gun: " +
                std::to_string(s_killcamView.drawn) + " of " + std::to_string(s_killcamView.frames) +
                " frames drawn, " + std::to_string(s_killcamView.thirdPerson) + " in third person");
    }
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

TEST(EngineCorpseRunTest, TheOtherPlayerIsDrawnWhereItStandsHitsShowMarkersTheBodyFadesAndTheKillcamShowsTheKillersGun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(q7test::ExitWithScenario(CorpseScenario), ::testing::ExitedWithCode(0), "");
}
