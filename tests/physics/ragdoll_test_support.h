/*
 * Gives ragdoll tests a fixture that brings the animation, command and physics systems up in order
 * and stands in for the client game. The ragdoll code calls a table of functions, and these find
 * the running test's entities and trace hooks through one static pointer that SetUp aims at the
 * fixture's own member. A test spawns an instance for an entity number, may set that entity's pose
 * or a hook, then steps frames and looks at the bodies. Definitions are not loaded by SetUp, which
 * clears them; a test that needs them runs the definition file itself.
 */
#pragma once
// A humanoid model whose bones the project's ragdoll definition names, a client game that
// serves its instances, traces and entity poses, and the definition file itself.

#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/dobj_skel.h"
#include "anim/skel_test_support.h"
#include "anim/xanim.h"
#include "core/config/cmd_buffer.h"
#include "core/config/cmd_commands.h"
#include "phys_game_test.h"
#include "physics/phys_dobj.h"
#include "physics/phys_step.h"
#include "physics/ragdoll.h"
#include "support/humanoid_model.h"

// Runs every line of the project's ragdoll definition file.
inline int ExecRagdollConfig() {
  // A file that does not open yields no lines, so the result is 0 and a caller can check for that.
  // Blank lines are executed and counted too.
  std::ifstream in(std::string(Q7_SOURCE_DIR) + "/content/main/ragdoll_kestrel.cfg");
  std::string line;
  int lines = 0;
  while (std::getline(in, line)) {
    Cmd_ExecuteString(0, 0, line.c_str());
    lines++;
  }
  return lines;
}

// The client game as the ragdolls see it, served from the test's tables.
struct FakeRagdollClientGame {
  struct Entity {
    DObj* dobj = nullptr;
    float origin[3] = {0, 0, 0};
    float angles[3] = {0, 0, 0};
  };
  std::map<int, Entity> entities;
  // An empty hook is skipped, and the trace then keeps the default result written just before it.
  std::function<void(const float*, const float*, RagdollTrace*)> staticTrace;
  std::function<void(const float*, const float*, RagdollTrace*)> boxTrace;
  int localClients = 1;

  // Returned by reference so that SetUp can assign it. The service functions dereference it
  // without a null test, so it must be set before any of them runs.
  static FakeRagdollClientGame*& Current() {
    static FakeRagdollClientGame* current = nullptr;
    return current;
  }
  static const RagdollClientGame* Services() {
    static const RagdollClientGame services = {
        [](int, int e) -> DObj* {
          auto it = Current()->entities.find(e);
          return it == Current()->entities.end() ? nullptr : it->second.dobj;
        },
        [](int, int e, float* origin, float* angles) {
          auto it = Current()->entities.find(e);
          // For an unknown entity the caller's origin and angles stay unwritten.
          if (it == Current()->entities.end()) return false;
          for (int i = 0; i < 3; i++) origin[i] = it->second.origin[i], angles[i] = it->second.angles[i];
          return true;
        },
        [](int, float* out) { out[0] = out[1] = out[2] = 0.0f; },
        [](int, const float* start, const float* end, uint32_t, RagdollTrace* out) {
          *out = {1.0f, {0, 0, 0}, false, false, -1};
          if (Current()->staticTrace) Current()->staticTrace(start, end, out);
        },
        [](int, const float* start, const float* end, int, uint32_t, RagdollTrace* out) {
          *out = {1.0f, {0, 0, 0}, false, false, -1};
          if (Current()->boxTrace) Current()->boxTrace(start, end, out);
        },
        []() { return Current()->localClients; },
        nullptr,
    };
    return &services;
  }
};

// Worlds, the model registry, the commands and settings of ragdolls, and a client game.
class RagdollTest : public PhysGameTest {
 protected:
  void SetUp() override {
    PhysGameTest::SetUp();
    Dvar_RegisterInt(PHYS_DVAR_PAUSE, "", 0, 0, 2, 0);
    db_.Start();
    Com_InitDObjs();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    CmdBuf_Init();
    Cmd_ClearCommandLists();
    Cmd_InitBuiltins();
    Ragdoll_RegisterDvars();
    Ragdoll_RegisterCommands();
    // Settings a test changes start from their defaults.
    Dvar_SetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING, "", 32);
    Dvar_SetIntByHash(RAGDOLL_DVAR_MAX_SIMULATING_2, "", 32);
    Dvar_SetFloatByHash(PHYS_DVAR_RAGDOLL_GRAVITY, "", -800.0f);
    // Definitions are cleared by command, so this has to follow the registration of the ragdoll
    // commands above.
    for (int d = 0; d < RAGDOLL_MAX_DEFS; d++) Cmd_ExecuteString(0, 0, ("ragdoll_clear " + std::to_string(d)).c_str());
    Ragdoll_ClearInstances();
    Ragdoll_ClearQueuedExplosions();
    FakeRagdollClientGame::Current() = &cg_;
    Ragdoll_SetClientGame(FakeRagdollClientGame::Services());
    Phys_CreateClientWorlds();
    Ragdoll_SetFrameTime(50);
  }
  void TearDown() override {
    Ragdoll_ClearInstances();
    // The table reads cg_, which dies with the fixture, so it is withdrawn here.
    Ragdoll_SetClientGame(nullptr);
    for (int e : ents_) Com_ClientDObjFree(e);
    Cmd_ClearCommandLists();
    db_.Stop();
    PhysGameTest::TearDown();
  }

  // A humanoid instance for an entity, its skeleton in the bind pose.
  DObj* Spawn(int entnum, XModel* model = nullptr) {
    DObjModelEntry entry = {};
    entry.model = model ? model : BuildHumanoid();
    ents_.push_back(entnum);
    DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, entnum);
    SkelBuffer& skel = skels_.emplace_back();
    skel.Attach(obj, 1);
    uint32_t all[8];
    AllBones(all, obj->numBones);
    DObj_CalcBaseSkel(obj, all);
    // Indexing creates the entry if needed, so a pose set before the spawn is kept; otherwise it
    // is all zeros.
    cg_.entities[entnum].dobj = obj;
    return obj;
  }
  // Explosions queued by a frame are flushed in that same step, and worker jobs are flushed last,
  // before the next step begins. A count of 0 does nothing.
  static void Frame(int frames = 1) {
    for (int i = 0; i < frames; i++) {
      Ragdoll_Frame(0);
      Ragdoll_FlushQueuedExplosions(0);
      Phys_FlushWorkerJobs();
    }
  }
  static int BodyCount(int world) { return wqWorld_Get(Phys_GetLibraryWorld(world))->bodies.count; }

  TestAssetDatabase db_;
  FakeRagdollClientGame cg_;
  // A deque, because growing it at the end leaves earlier buffers at their addresses while their
  // instances are still attached to them.
  std::deque<SkelBuffer> skels_;
  std::vector<int> ents_;
};
