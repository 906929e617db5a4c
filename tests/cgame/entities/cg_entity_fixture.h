/*
 * Puts client 0 halfway between two snapshots and runs the entity pass on entities a test writes
 * itself. The fixture's constructor clears the globals, and Add then lists an entity in the next
 * snapshot and returns a builder whose setters keep the current, previous and listed states in
 * step. Frame runs the pass and hands back the entity numbers it collected, while events arrive
 * through the observer in a static list.
 */
#pragma once
// A client game between two snapshots with entities written by hand: an entity-state builder,
// the predicted player, the frame's pass, and the events the pass hands on.

#include <cstring>
#include <utility>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_test_process.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_fields.h"
#include "cgame/predict/cg_predict.h"

namespace q7test {

// One entity of the newest snapshot, as the snapshot window leaves it.
class EntityBuilder {
 public:
  EntityBuilder(ClientEntity* cent, EntityState* listed) : cent_(cent), listed_(listed) {}
  EntityBuilder& At(float x, float y, float z) {
    const float p[3] = {x, y, z};
    memcpy(es().pos.trBase, p, sizeof(p));
    return Sync();
  }
  EntityBuilder& Trajectory(uint32_t type, int32_t time) {
    es().pos.trType = type;
    es().pos.trTime = time;
    return Sync();
  }
  EntityBuilder& LinkedTo(int parent, uint32_t extraBits = CG_LINK_TO_ORIGIN) {
    // The parent is stored plus one, so a link to entity 0 gives 1 and differs from a cleared
    // word. Bits passed in replace the default origin bit.
    es().linkWord = static_cast<uint32_t>(parent + 1) | extraBits;
    return Sync();
  }
  EntityBuilder& Flags(int32_t flags) {
    es().eFlags = flags;
    return Sync();
  }
  EntityBuilder& Other(int16_t other) {
    es().otherEntityNum = other;
    return Sync();
  }
  EntityBuilder& TypeWord(int word, uint32_t value) {
    es().typeData[word] = value;
    return Sync();
  }
  // A write through this reference reaches the previous and listed states only at the next setter
  // call.
  EntityState& es() { return cent_->currentState; }

 private:
  // The previous snapshot held the same trajectories; the snapshot lists the same state.
  EntityBuilder& Sync() {
    // Each setter overwrites these fields, so a test that wants the two snapshots to differ must
    // change prevState after its last setter. The link word and other entity number are not
    // carried into prevState.
    cent_->prevState.eFlags = es().eFlags;
    cent_->prevState.pos = es().pos;
    cent_->prevState.apos = es().apos;
    memcpy(cent_->prevState.typeData, es().typeData, sizeof(es().typeData));
    if (listed_) *listed_ = es();
    return *this;
  }
  ClientEntity* cent_;
  EntityState* listed_;
};

// Works on globals and one static event list, so only one fixture may be alive at a time.
class EntityPassFixture {
 public:
  static constexpr int32_t kCurrentTime = 1000, kNextTime = 1050, kTime = 1025;

  EntityPassFixture() {
    CgTestProcess();
    memset(&cgameGlob[0], 0, sizeof(cgameGlob[0]));
    memset(g_cgEntities[0], 0, sizeof(g_cgEntities[0]));
    ClientGameGlobals& cgs = cgameGlob[0];
    cgs.currentSnapshot = &cgs.snapshots[0];
    cgs.nextSnapshot = &cgs.snapshots[1];
    cgs.currentSnapshot->serverTime = kCurrentTime;
    cgs.nextSnapshot->serverTime = kNextTime;
    cgs.time = kTime;
    // Matches the times above: (1025 - 1000) / (1050 - 1000) = 0.5. Nothing recomputes it here, so
    // change them together.
    cgs.snapshotLerpFraction = 0.5f;
    ps_ = CG_PredictedPlayerState(0);
    *ps_ = PlayerState{};
    ps_->clientNum = 0;
    ps_->usedEntityNum = CG_ENTITY_NONE;
    // The list outlives the fixture; without this, events of an earlier test would remain.
    s_events().clear();
    CG_SetEntityEventObserver(Record);
  }
  ~EntityPassFixture() { CG_SetEntityEventObserver(nullptr); }

  // Listed in the snapshot in the order of the calls.
  EntityBuilder Add(int num, uint8_t type) {
    ClientGameSnapshot* snap = cgameGlob[0].nextSnapshot;
    EntityState* listed = &snap->entities[snap->numEntities++];
    ClientEntity* cent = &g_cgEntities[0][num];
    cent->currentState.number = static_cast<uint16_t>(num);
    cent->currentState.eType = type;
    cent->flags |= CG_CENT_VALID;
    EntityBuilder b(cent, listed);
    // Run for its sync: it copies the number and type into the snapshot's list even if the test
    // calls no setter.
    b.At(0.0f, 0.0f, 0.0f);
    return b;
  }
  // Valid, but in no snapshot list: never processed.
  void AddUnlisted(int num, uint8_t type) {
    ClientEntity* cent = &g_cgEntities[0][num];
    cent->currentState.number = static_cast<uint16_t>(num);
    cent->currentState.eType = type;
    cent->flags |= CG_CENT_VALID;
  }
  static ClientEntity& Cent(int num) { return g_cgEntities[0][num]; }

  struct Pass {
    std::vector<int> turrets, riders;
  };
  static Pass Frame(bool newSnapshot = false) {
    cgameGlob[0].newSnapshotThisFrame = newSnapshot ? 1 : 0;
    // Left unset; only the first entries, up to the returned counts, are read.
    int turrets[CG_MAX_USED_TURRET_ENTITIES], riders[CG_MAX_CARRIED_ENTITIES];
    int turretCount = 0, riderCount = 0;
    CG_ProcessSnapshotEntities(0, turrets, &turretCount, riders, &riderCount);
    return {{turrets, turrets + turretCount}, {riders, riders + riderCount}};
  }

  struct Event {
    int entity, event;
    uint32_t parm;
    bool operator==(const Event& o) const { return entity == o.entity && event == o.event && parm == o.parm; }
  };
  static std::vector<Event>& s_events() {
    static std::vector<Event> events;
    return events;
  }
  // Static, as the observer is registered without a fixture pointer.
  static void Record(int entity, int event, uint32_t parm) { s_events().push_back({entity, event, parm}); }

  PlayerState* ps_;
};

}  // namespace q7test
