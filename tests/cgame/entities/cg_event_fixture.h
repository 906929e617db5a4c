#pragma once
// A client game with weapons built in code whose sound slots each hold an alias list named
// after the slot ("w7" for slot 7), one local player and a client entity to raise events on;
// every sound, effect and step the events reach is recorded.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "bgame/weapons/bg_weapon_def.h"
#include "bgame/weapons/bg_weapon_test_support.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/dynent/cg_dynent.h"
#include "cgame/entities/cg_event_services.h"
#include "cgame/entities/cg_events.h"
#include "cgame/hud/cg_owner_draw.h"
#include "cgame/predict/cg_predict.h"
#include "cgame/view/cg_view.h"
#include "client/cl_main.h"
#include "sound/snd_types.h"
#include "support/anim_test_assets.h"

namespace q7test {

struct RecordedOutput {
  CgEventOutputKind kind;
  int entityNum;
  std::string name;
  float value;
  int aux;
  float radius;
  float origin[3];
};

inline std::vector<RecordedOutput>& RecordedOutputs() {
  static std::vector<RecordedOutput> outputs;
  return outputs;
}

inline void RecordOutput(const CgEventOutput& out) {
  RecordedOutputs().push_back({out.kind, out.entityNum, out.name ? out.name : "", out.value, out.aux, out.radius,
                               {out.origin[0], out.origin[1], out.origin[2]}});
}

class ClientEventTest : public WeaponTableTest {
 protected:
  static constexpr int kShooter = 5;  // a player entity, client 5
  static constexpr int kLocalClient = 0;

  void SetUp() override {
    CgTestProcess();
    WeaponTableTest::SetUp();
    for (int slot = 0; slot < WEAPON_SOUND_SLOTS; slot++) {
      names_[slot] = "w" + std::to_string(slot);
      aliases_[slot] = SndAliasList{};
      aliases_[slot].name = names_[slot].c_str();
    }
    rifle_ = AddWeapon("q7_rifle_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_SINGLESHOT, false);
    silenced_ = AddWeapon("q7_silenced_mp", WEAPTYPE_BULLET, WEAPCLASS_RIFLE, WEAPON_FIRETYPE_SINGLESHOT, true);
    grenade_ = AddWeapon("q7_grenade_mp", WEAPTYPE_GRENADE, WEAPCLASS_GRENADE, WEAPON_FIRETYPE_SINGLESHOT, false);
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
    *CG_GetEventViewState(kLocalClient) = CgEventViewState{};
    // The view at the origin, where the local player stands, not where an earlier test looked from.
    *CG_GetViewState(kLocalClient) = CgViewState{};
    // The frame's state too: no killcam or view an earlier test left.
    *CG_GetActiveFrameState(kLocalClient) = CgActiveFrameState{};
    // Each case is a new client frame: skeletons built by earlier cases are not this frame's.
    CL_SkeletonFrameBegin();
    // The dynamic entities' sector trees as a level start leaves them, not holding the entities
    // of an earlier test's world, which explosions and impacts would look up in this one's.
    for (int list = 0; list < DYNENT_LIST_COUNT; list++) DynEnt_InitSectorTree(list);
    CG_ResetPrompts(kLocalClient);
    cgameGlob[0].clientNum = 0;
    cgameGlob[0].time = 1000;
    cgameGlob[0].currentSnapshot = &cgameGlob[0].snapshots[0];
    PlayerState* ps = CG_PredictedPlayerState(0);
    *ps = PlayerState{};
    ps->clientNum = 0;
    ps->weapon = rifle_;
    SetTeams(1, 2);
    shooter_ = CG_GetClientEntity(kLocalClient, kShooter);
    shooter_->flags = 1;
    shooter_->currentState.number = kShooter;
    shooter_->currentState.eType = ET_PLAYER;
    shooter_->currentState.clientNum = kShooter;
    shooter_->currentState.weapon = rifle_;
    RecordedOutputs().clear();
    CG_SetEventObserver(RecordOutput);
  }
  void TearDown() override {
    CG_SetEventObserver(nullptr);
    WeaponTableTest::TearDown();
  }

  uint32_t AddWeapon(const char* name, uint32_t type, uint32_t weaponClass, uint32_t fireType, bool silenced,
                     int withoutSlot = -1) {
    WeaponBuilder b(name);
    b.Int(offsetof(WeaponDef, weapType), static_cast<int32_t>(type));
    b.Int(offsetof(WeaponDef, weapClass), static_cast<int32_t>(weaponClass));
    b.Int(offsetof(WeaponDef, fireType), static_cast<int32_t>(fireType));
    b.Byte(offsetof(WeaponDef, silenced), silenced ? 1 : 0);
    for (int slot = 0; slot < WEAPON_SOUND_SLOTS; slot++) {
      if (slot != withoutSlot) b.Pointer(static_cast<int>(offsetof(WeaponDef, sounds) + slot * sizeof(void*)), &aliases_[slot]);
    }
    return Add(b);
  }

  // The local player's (client 0) and the shooter's (client 5) teams in the snapshot.
  void SetTeams(int localTeam, int shooterTeam) {
    ClientGameSnapshot& snap = cgameGlob[0].snapshots[0];
    snap.numClients = 2;
    snap.clients[0].clientNum = 0;
    snap.clients[0].csMember06 = static_cast<uint32_t>(localTeam);
    snap.clients[1].clientNum = kShooter;
    snap.clients[1].csMember06 = static_cast<uint32_t>(shooterTeam);
  }

  void Raise(int event, uint32_t parm, bool own, ClientEntity* cent = nullptr) {
    cent = cent ? cent : shooter_;
    cent->eventParm = parm;
    CG_HandleEntityEvent(kLocalClient, cent, event, own ? CG_EVENT_FLAG_OWN : 0);
  }

  // The recorded sounds' names, in order.
  static std::vector<std::string> Sounds() {
    std::vector<std::string> names;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind == CG_OUT_SOUND) names.push_back(o.name);
    }
    return names;
  }
  static std::vector<std::string> Steps() {
    std::vector<std::string> names;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind == CG_OUT_STEP) names.push_back(o.name);
    }
    return names;
  }

  // The effects played, as "name@entity" in order (entity -1: at a point).
  static std::vector<std::string> Effects() {
    std::vector<std::string> played;
    for (const RecordedOutput& o : RecordedOutputs()) {
      if (o.kind == CG_OUT_EFFECT) played.push_back(o.name + "@" + std::to_string(o.entityNum));
    }
    return played;
  }
  // A model of these bones for the entity (the first is its root); the model instances must
  // have been set up (Com_InitDObjs).
  static DObj* GiveModel(int entityNum, std::vector<const char*> bones) {
    static std::deque<std::string> names;
    Com_ClientDObjFree(entityNum);
    DObjModelEntry entry{};
    entry.model = TestBuildModel({names.emplace_back("q7_test_model_" + std::to_string(entityNum)).c_str(), bones});
    return Com_ClientDObjCreate(&entry, 1, nullptr, entityNum);
  }

  std::string names_[WEAPON_SOUND_SLOTS];
  SndAliasList aliases_[WEAPON_SOUND_SLOTS];
  uint32_t rifle_ = 0, silenced_ = 0, grenade_ = 0;
  ClientEntity* shooter_ = nullptr;
};

}  // namespace q7test
