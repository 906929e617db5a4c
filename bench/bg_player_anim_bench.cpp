// 18 animated players, the work of one server tick and of one client frame at 60 Hz: the player
// animation update of the bundled scripts (legs running, torso firing), the advance of each
// player's tree and its skeleton of 128 bones with the two animations blended and the bone
// controllers applied; counted against the tick's 50 ms and the frame's 16.7 ms. The baseline,
// like with like: the same 18 skeletons in their base pose.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/xanim.h"
#include "anim/xmodel_types.h"
#include "bench_map_zones.h"
#include "bgame/anim/bg_animscript_parse.h"
#include "bgame/anim/bg_body_yaw.h"
#include "bgame/anim/bg_player_anim.h"
#include "bgame/bg_callbacks.h"
#include "bgame/bg_entity_types.h"
#include "bgame/bg_playeranimtypes.h"
#include "core/memory/hunk.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "script/scr_stringlist.h"
#include "support/player_anim_tree.h"
#include "support/xanim_encoder.h"

namespace {

constexpr int kPlayers = 18;
constexpr int kBones = 128;
constexpr int kFrames = 30;
constexpr int kBundledAnims = 2179;
constexpr int32_t kTickMsec = 50;
constexpr int32_t kFrameMsec = 17;
constexpr double kTickBudget = 0.050;
constexpr double kFrameBudget = 1.0 / 60.0;

void* Alloc(int size) { return std::calloc(1, static_cast<size_t>(size)); }

struct Player {
  EntityState es;
  DObj* obj;
  std::vector<DObjAnimMat> mats;
};

struct Fixture {
  std::vector<PlayerAnimNameRecord> names = std::vector<PlayerAnimNameRecord>(ANIM_MAX_PLAYER_ANIMS);
  XModel model = {};
  std::vector<uint32_t> boneNames;
  std::vector<uint8_t> parents;
  std::vector<int16_t> quats;
  std::vector<float> trans;
  std::unique_ptr<EncodedAnim> legs, torso, empty;
  std::deque<XAnim> copies;
  std::deque<std::string> copyNames;
  XAnimSet* sets[2] = {};
  Player players[2][kPlayers];
  uint32_t all[DOBJ_BONE_BIT_WORDS] = {};
  uint32_t stamp = 1;
};
Fixture* s_fx;

// A body of four limbs of 32 bones, as in the pose benchmark.
void BuildModel(Fixture* fx) {
  for (int b = 0; b < kBones; ++b) {
    fx->boneNames.push_back(SL_GetString(("bone" + std::to_string(b)).c_str(), 0));
    if (b == 0) continue;
    fx->parents.push_back(static_cast<uint8_t>(b < 4 ? b : 4));
    for (int16_t q : {3000, 0, 0, 32630}) fx->quats.push_back(q);
    for (float t : {4.0f, 1.0f, 0.0f}) fx->trans.push_back(t);
  }
  fx->model.name = "bench_body";
  fx->model.numBones = kBones;
  fx->model.numRootBones = 1;
  fx->model.translationScale = 1.0f;
  fx->model.boneNames = fx->boneNames.data();
  fx->model.parentList = fx->parents.data();
  fx->model.baseQuats = fx->quats.data();
  fx->model.baseTrans = fx->trans.data();
  for (int b = 0; b < kBones; ++b) DObj_SetBone(fx->all, b);
}

// A looping animation of every bone: a rotation and a translation key a frame.
std::unique_ptr<EncodedAnim> BuildAnim(const char* name, uint32_t seed, const Fixture* fx) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  EncAnimSpec spec{kFrames};
  for (int b = 0; b < kBones; ++b) {
    std::vector<Quat4> rot;
    std::vector<Vec3> trans;
    for (int k = 0; k <= kFrames; ++k) {
      rot.push_back({u(rng) * 0.3f, u(rng) * 0.3f, u(rng) * 0.3f, 1.0f});
      trans.push_back({u(rng) * 5, u(rng) * 5, u(rng) * 5});
    }
    spec.rot.push_back({EncRot::kKeyed, EvenFrames(kFrames + 1, kFrames), rot});
    spec.trans.push_back({EncTrans::kU16, b, EvenFrames(kFrames + 1, kFrames), trans});
  }
  std::unique_ptr<EncodedAnim> a = EncodeAnim(spec);
  a->anim.name = name;
  a->anim.boneNames = const_cast<uint32_t*>(fx->boneNames.data());
  a->anim.numBones = kBones;
  a->anim.flags |= XANIM_FLAG_LOOPED;
  a->anim.framerate = 30.0f;
  a->anim.frequency = 1.0f;
  return a;
}

int AnimIndex(const char* name) {
  const PlayerAnimScriptData* d = BG_GetScriptData();
  for (uint32_t i = 1; i < d->numAnimations; i++) {
    if (!(d->animations[i].flags & PANIM_NOT_NAMED) && std::strcmp(d->animations[i].name, name) == 0) {
      return static_cast<int>(i);
    }
  }
  std::fprintf(stderr, "no player animation %s\n", name);
  std::exit(1);
}

GameModuleContext s_contexts[2];

void Ready() {
  static std::once_flag once;
  std::call_once(once, [] {
    BenchStartDatabase();
    Hunk_Init();
    Com_InitParse();
    XAnim_Init();
    Com_InitDObjs();
    s_fx = new Fixture;
    BG_LoadPlayerAnimTypes();
    BG_SetPlayerAnimRegisterFunc(TestRegisterBundledPlayerAnim);
    BuildModel(s_fx);
    s_fx->legs = BuildAnim("bench_legs", 1, s_fx);
    s_fx->torso = BuildAnim("bench_torso", 2, s_fx);
    s_fx->empty = EncodeAnim(EncAnimSpec{0});
    s_fx->empty->anim.name = "bench_empty";
    // Both modules load the bundled scripts over a tree whose torso animations are one of the
    // two and every other animation the other.
    for (uint8_t module : {GAME_MODULE_CGAME, GAME_MODULE_GAME}) {
      s_contexts[module].module = module;
      BG_SetThreadGameContext(&s_contexts[module]);
      TestStartBundledPlayerTree(kBundledAnims);
      int count = 0;
      BG_CollectPlayerAnimNames("mp_testmap", s_fx->names.data(), &count);
      s_fx->sets[module] = TestBuildPlayerTreeByHandles(
          s_fx->names.data(), count, Alloc, &s_fx->empty->anim, [](const char* name) {
            // The table takes each animation's name from its record: a copy of one of the
            // two under the script's name, sharing its keys.
            XAnim& copy = s_fx->copies.emplace_back(std::strstr(name, "fireweapon") ? s_fx->torso->anim : s_fx->legs->anim);
            copy.name = s_fx->copyNames.emplace_back(name).c_str();
            // The script checks each animation's looping against its kind: keep the bundled one's.
            const XAnim* bundled = DB_XAssetExists(ASSET_TYPE_XANIM, name)
                                       ? static_cast<XAnim*>(DB_FindXAssetHeader(ASSET_TYPE_XANIM, name, 0))
                                       : nullptr;
            if (bundled && !(bundled->flags & XANIM_FLAG_LOOPED)) copy.flags &= static_cast<uint8_t>(~XANIM_FLAG_LOOPED);
            return &copy;
          });
      BG_SetPlayerAnimTree(s_fx->sets[module]);
      BG_FinalizePlayerAnims("mp_testmap", s_fx->names.data(), count);
      const uint32_t legs = static_cast<uint32_t>(AnimIndex("pa_run_rifle"));
      const uint32_t torso = static_cast<uint32_t>(AnimIndex("pa_fireweapon_rifle"));
      PlayerAnimModule* m = BG_GetPlayerAnimModule(module);
      for (int p = 0; p < kPlayers; ++p) {
        Player& pl = s_fx->players[module][p];
        pl.es = EntityState{};
        pl.es.number = static_cast<uint16_t>(p);
        pl.es.eType = ET_PLAYER;
        pl.es.pos.trBase[0] = 100.0f * static_cast<float>(p);
        DObjModelEntry entry = {};
        entry.model = &s_fx->model;
        pl.obj = Com_ClientDObjCreate(&entry, 1, XAnim_CreateTree(s_fx->sets[module], Alloc),
                                      module * kPlayers + p + 1);
        pl.mats.resize(kBones + 4);
        ClientInfo* ci = &m->clientInfo[p];
        ci->valid = 1;
        ci->dobj = pl.obj;
        ci->legsAnim = legs;
        ci->torsoAnim = torso;
        ci->viewAngles[1] = 30.0f;
      }
      m->times = {1000, 1000, module == GAME_MODULE_GAME ? kTickMsec : kFrameMsec};
    }
    BG_SetThreadGameContext(nullptr);
  });
}

// One skeleton of the frame: a fresh buffer for the stamp, the controllers, all 128 bones.
void Skeleton(Player* pl, const ClientInfo* ci) {
  DObj_IsSkeletonCurrent(pl->obj, s_fx->stamp);
  DObj_SetSkelMatrices(pl->obj, pl->mats.data(), s_fx->stamp);
  BoneControllerRecord record = {ci->controllerAngles, {1, 2, 3, 4}, BG_CONTROLLER_PLAYER};
  BG_ApplyBoneControllers(&record, pl->obj, s_fx->all);
  DObj_CalcSkel(pl->obj, s_fx->all);
}

PlayerControllerInput ControllerInput(const Player& pl, const ClientInfo* ci) {
  PlayerControllerInput in = {};
  in.eFlags = pl.es.eFlags;
  in.legsYaw = ci->legs.yaw;
  in.torsoYaw = ci->torso.yaw;
  in.torsoPitch = ci->torso.pitch;
  in.viewYaw = ci->viewAngles[1];
  in.lean = 0.3f;
  return in;
}

// What the game logic does for its players in a tick: playback on the level time, the tree's
// weights and time with its notetrack stops, and (when traced or tagged) the skeleton with the
// controllers' angles unsmoothed.
void BM_ServerTick(benchmark::State& state) {
  Ready();
  BG_SetThreadGameContext(&s_contexts[GAME_MODULE_GAME]);
  PlayerAnimModule* m = BG_GetPlayerAnimModule(GAME_MODULE_GAME);
  const float dt = static_cast<float>(kTickMsec) * 0.001f;
  for (auto _ : state) {
    m->times.animTime = m->times.time += kTickMsec;
    ++s_fx->stamp;
    for (int p = 0; p < kPlayers; ++p) {
      Player& pl = s_fx->players[GAME_MODULE_GAME][p];
      ClientInfo* ci = &m->clientInfo[p];
      pl.es.pos.trBase[0] += 190.0f * dt;
      BG_UpdatePlayerAnimation(-1, &pl.es, ci, pl.es.pos.trBase, pl.es.apos.trBase, m->times.time, false, false, true);
      DObj_UpdateServerWeights(pl.obj, dt);
      while (DObj_UpdateServerTree(pl.obj, dt, true)) {
      }
      const PlayerControllerInput in = ControllerInput(pl, ci);
      BG_ComputePlayerControllerAngles(&in, ci->controllerAngles);
      Skeleton(&pl, ci);
    }
    benchmark::ClobberMemory();
  }
  // The figures count only if both animations are playing in every skeleton.
  for (int p = 0; p < kPlayers; ++p) {
    const XAnimTree* tree = DObj_GetTree(s_fx->players[GAME_MODULE_GAME][p].obj);
    if (XAnim_GetWeight(tree, static_cast<int>(m->clientInfo[p].legsAnim & ~ANIM_TOGGLE_BIT)) <= 0.0f ||
        XAnim_GetWeight(tree, static_cast<int>(m->clientInfo[p].torsoAnim & ~ANIM_TOGGLE_BIT)) <= 0.0f) {
      state.SkipWithError("legs and torso are not both playing");
    }
  }
  BG_SetThreadGameContext(nullptr);
  state.counters["share_of_tick"] =
      benchmark::Counter(kTickBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ServerTick);

// What the client game does for the players it draws in a frame: playback on the snapshot's
// time, the tree's update, the controllers eased, the skeleton the renderer asks for.
void BM_ClientFrame(benchmark::State& state) {
  Ready();
  BG_SetThreadGameContext(&s_contexts[GAME_MODULE_CGAME]);
  PlayerAnimModule* m = BG_GetPlayerAnimModule(GAME_MODULE_CGAME);
  const float dt = static_cast<float>(kFrameMsec) * 0.001f;
  for (auto _ : state) {
    m->times.animTime = m->times.time += kFrameMsec;
    ++s_fx->stamp;
    for (int p = 0; p < kPlayers; ++p) {
      Player& pl = s_fx->players[GAME_MODULE_CGAME][p];
      ClientInfo* ci = &m->clientInfo[p];
      pl.es.pos.trBase[0] += 190.0f * dt;
      BG_UpdatePlayerAnimation(p, &pl.es, ci, pl.es.pos.trBase, pl.es.apos.trBase, m->times.time, false, false, false);
      DObj_UpdateClientTree(pl.obj, dt, true, 0);
      const PlayerControllerInput in = ControllerInput(pl, ci);
      BG_UpdatePlayerControllers(&in, ci->controllerAngles, kFrameMsec);
      Skeleton(&pl, ci);
    }
    XAnim_ResetNotetrackQueue();
    benchmark::ClobberMemory();
  }
  BG_SetThreadGameContext(nullptr);
  state.counters["share_of_frame"] =
      benchmark::Counter(kFrameBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClientFrame);

// The baseline: the same 18 skeletons of 128 bones in their base pose, no animation.
void BM_BasePoseSkeletons(benchmark::State& state) {
  Ready();
  for (auto _ : state) {
    ++s_fx->stamp;
    for (int p = 0; p < kPlayers; ++p) {
      Player& pl = s_fx->players[GAME_MODULE_GAME][p];
      DObj_IsSkeletonCurrent(pl.obj, s_fx->stamp);
      DObj_SetSkelMatrices(pl.obj, pl.mats.data(), s_fx->stamp);
      DObj_CalcBaseSkel(pl.obj, s_fx->all);
    }
    benchmark::ClobberMemory();
  }
  state.counters["share_of_tick"] =
      benchmark::Counter(kTickBudget, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BasePoseSkeletons);

}  // namespace

BENCHMARK_MAIN();
