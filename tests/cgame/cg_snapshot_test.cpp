// The snapshot window fed by a client written by hand: where the window stands after each
// frame, the entities it resets, the lines a client slot's name prints, and the snapshot
// numbers and times from the server it refuses.

#include "cgame/cg_snapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "cg_snapshot_feed.h"
#include "cg_test_process.h"
#include "cgame/cg_active_frame.h"
#include "cgame/cg_globals.h"
#include "cgame/entities/cg_entities.h"
#include "cgame/entities/cg_entity_services.h"
#include "cgame/entities/cg_helicopter_anims.h"
#include "core/text/com_helpers.h"
#include "support/expect_error.h"
#include "support/terminal_capture.h"

namespace {

class SnapshotWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { q7test::CgTestProcess(); }
  // One frame of the client game at a time: the clock, then the window.
  static void Frame(int32_t time) {
    CgActiveFrameState* frame = CG_GetActiveFrameState(0);
    frame->oldTime = frame->time;
    frame->time = time;
    CG_ProcessSnapshots(0);
  }
  void Snapshot(int32_t serverTime, uint32_t flags = 0) {
    feed.Begin(serverTime, flags);
    feed.Publish();
  }
  static int32_t Current() { return cgameGlob[0].currentSnapshot ? cgameGlob[0].currentSnapshot->serverTime : -1; }
  static int32_t Next() { return cgameGlob[0].nextSnapshot ? cgameGlob[0].nextSnapshot->serverTime : -1; }
  static const ClientEntity& Entity(int n) { return g_cgEntities[0][n]; }

  q7test::TerminalCapture terminal;
  q7test::ClientFeed feed;
};

TEST_F(SnapshotWindowTest, TheWindowStartsAtTheFirstActiveSnapshotAndMovesWithTheClock) {
  Frame(900);
  EXPECT_FALSE(CG_HasSnapshot(0)) << "nothing received";
  Snapshot(1000, CG_SNAPFLAG_NOT_ACTIVE);
  Frame(1000);
  EXPECT_FALSE(CG_HasSnapshot(0)) << "a snapshot not in the world never starts play";
  Snapshot(1050);
  Frame(1040);
  EXPECT_EQ(Current(), 1050);
  EXPECT_EQ(Next(), 1050);
  EXPECT_EQ(CG_GetActiveFrameState(0)->time, 1050) << "play starts at the snapshot's time";

  struct Step {
    const char* name;
    std::vector<int32_t> arrivals;
    int32_t time;
    int32_t current, next;
    bool newSnapshot;
  };
  const Step steps[] = {
      {"two arrive in one frame: the first waits to be reached", {1100, 1150}, 1075, 1050, 1100, true},
      {"the clock reaches the next one", {}, 1100, 1100, 1150, true},
      {"between the two", {}, 1120, 1100, 1150, false},
      {"past the newest: it stays current and the view extrapolates", {}, 1200, 1150, 1150, false},
      {"exactly a second behind the current one, it holds", {1200}, 150, 1150, 1200, true},
      {"a second and 1 ms behind, it moves on", {}, 149, 1200, 1200, false},
      {"1 ms before the next one, it holds", {1250}, 1249, 1200, 1250, true},
      {"at the next one's time, it advances", {}, 1250, 1250, 1250, false},
      {"more than a second behind the current one, the window moves on", {1300, 1350}, -10, 1350, 1350, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    for (int32_t t : s.arrivals) Snapshot(t);
    Frame(s.time);
    EXPECT_EQ(Current(), s.current);
    EXPECT_EQ(Next(), s.next);
    EXPECT_EQ(cgameGlob[0].newSnapshotThisFrame != 0, s.newSnapshot);
    EXPECT_EQ(CG_GetActiveFrameState(0)->snap, cgameGlob[0].currentSnapshot);
    EXPECT_EQ(CG_GetActiveFrameState(0)->nextSnap, cgameGlob[0].nextSnapshot);
  }
  EXPECT_EQ(CG_GetActiveFrameState(0)->time, 1350) << "a clock behind the current snapshot is raised to it";
}

TEST_F(SnapshotWindowTest, ASnapshotTheClientNoLongerHoldsIsSkippedForGood) {
  Snapshot(1000);
  Frame(1000);
  feed.Lose();
  Snapshot(1100);
  Frame(1050);
  EXPECT_EQ(Next(), 1100);
  EXPECT_EQ(cgameGlob[0].requestedSnapshotNum, 3);
}

TEST_F(SnapshotWindowTest, ANumberOrATimeGoingBackIsADropError) {
  Snapshot(1000);
  Frame(1000);
  Snapshot(900);
  Q7_EXPECT_COM_ERROR(Frame(1000), 1, "\x1f" "CG_ProcessSnapshots: Server time went backwards");
  g_clSnap[0].snap.messageNum = 1;
  Q7_EXPECT_COM_ERROR(Frame(1000), 1, "\x1f" "CG_ProcessSnapshots: n < cgameGlob->latestSnapshotNum");
}

// The prediction starts from each new next snapshot's player state, every byte of it, whichever
// of the two buffers the snapshot was read into.
TEST_F(SnapshotWindowTest, EachNewSnapshotsPlayerStateIsTakenWholeAsThePrediction) {
  const struct {
    int32_t serverTime, frameTime;
  } steps[] = {{1000, 1000}, {1050, 1010}, {1100, 1060}, {1150, 1110}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.serverTime);
    ClientSnapshot& s = feed.Begin(step.serverTime);
    const float f = static_cast<float>(step.serverTime);
    s.ps.origin[0] = f;
    s.ps.stats[0] = step.serverTime / 10;
    s.ps.omnvars[PS_OMNVAR_SLOTS - 1].time = step.serverTime;
    s.ps.damageBlend = f / 4096.0f;
    s.ps.viewKickScale = f * 0.5f;  // the record's last word
    feed.Publish();
    Frame(step.frameTime);
    ASSERT_EQ(Next(), step.serverTime);
    const PlayerState& predicted = cgameGlob[0].localPredictedState;
    EXPECT_EQ(memcmp(&predicted, &cgameGlob[0].nextSnapshot->ps, sizeof(PlayerState)), 0);
    EXPECT_EQ(predicted.viewKickScale, f * 0.5f);
    EXPECT_EQ(predicted.omnvars[PS_OMNVAR_SLOTS - 1].time, step.serverTime);
  }
}

// Entities that enter, stay, teleport, change type and leave, seen through their records:
// the type last taken, the events to replay (0 replays all) and the in-next-snapshot bit.
TEST_F(SnapshotWindowTest, EntitiesAreResetWhenTheyEnterTeleportOrChangeTypeAndRemovedWhenTheyLeave) {
  feed.Begin(1000);
  feed.AddEntity(100, ET_GENERAL).eventCounter = 7;
  feed.AddEntity(101, ET_GENERAL).eventCounter = 7;
  feed.AddEntity(102, ET_GENERAL).eventCounter = 7;
  feed.AddEntity(103, ET_SCRIPTMOVER).eventCounter = 7;
  feed.Publish();
  Frame(1000);
  for (int n = 100; n <= 103; n++) {
    EXPECT_EQ(Entity(n).lastEventSequence, 0u) << n << ": a new entity's events replay";
    g_cgEntities[0][n].lastEventSequence = 5;  // as the event code leaves it
  }

  feed.Begin(1100);
  feed.AddEntity(100, ET_GENERAL).eventCounter = 9;                // stays
  feed.AddEntity(101, ET_GENERAL, 0x2).eventCounter = 9;           // teleports
  feed.AddEntity(102, ET_MISSILE).eventCounter = 9;                // another kind under the number
  feed.AddEntity(104, ET_GENERAL).eventCounter = 9;                // enters
  feed.Publish();                                                  // 103 leaves
  Frame(1100);
  struct Case {
    int number;
    uint8_t prevEType;
    uint32_t lastEvent;
    bool inNext;
  };
  const Case cases[] = {
      {100, ET_GENERAL, 5, true},
      {101, ET_GENERAL, 5, true},  // not replayed, and interpolated from its new place
      {102, ET_MISSILE, 0, true},
      {103, 0, 5, false},
      {104, ET_GENERAL, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(Entity(c.number).prevEType, c.prevEType);
    EXPECT_EQ(Entity(c.number).lastEventSequence, c.lastEvent);
    EXPECT_EQ((Entity(c.number).flags & CG_ENTITY_IN_NEXT_SNAPSHOT) != 0, c.inNext);
  }
  EXPECT_EQ(Entity(101).prevState.eFlags & 0x2, 0x2) << "the teleported entity's span is its new one";
}

// What an entity's record holds once the window has reached each snapshot of a sequence: the
// current state is the snapshot's, and the previous values (the span, the client number, the
// type, the other-entity number) are the current snapshot's too, however the entity got there.
// A step the clock does not reach leaves the previous values at the step before.
TEST_F(SnapshotWindowTest, APromotedEntityHoldsTheValuesOfTheSnapshotItIsIn) {
  struct State {
    bool present;
    uint8_t type;
    int32_t eFlags;
    float x;
    uint32_t trType;
    int8_t clientNum;
    int16_t other;
    uint32_t linkWord;
    bool reached;
  };
  constexpr State A{true, ET_GENERAL, 0, 10.0f, 0, 1, 2047, 0, true};
  const auto with = [](State s, auto change) {
    change(s);
    return s;
  };
  const State moved = with(A, [](State& s) { s.x = 20.0f; });
  const State teleported = with(A, [](State& s) { s.eFlags = 0x2; s.x = 500.0f; s.clientNum = 3; });
  const State physics = with(A, [](State& s) { s.trType = 12; });
  const State gone = with(A, [](State& s) { s.present = false; });
  struct Case {
    const char* name;
    std::vector<State> steps;
  };
  const Case cases[] = {
      {"unchanged", {A, A, A}},
      {"interpolated", {A, moved, with(moved, [](State& s) { s.x = 30.0f; })}},
      {"moved and back", {A, moved, A}},
      {"teleported, then still", {A, teleported, teleported}},
      {"another type under the number, then still", {A, with(A, [](State& s) { s.type = ET_MISSILE; }),
                                                     with(A, [](State& s) { s.type = ET_MISSILE; })}},
      {"removed and back unchanged", {A, gone, A}},
      {"removed on a physics trajectory and back", {physics, gone, physics}},
      {"removed, and another takes the number", {A, gone, with(moved, [](State& s) { s.clientNum = 4; })}},
      {"only the client number", {A, with(A, [](State& s) { s.clientNum = 4; })}},
      {"only the other-entity number", {A, with(A, [](State& s) { s.other = 300; })}},
      {"only the word after the span", {A, with(A, [](State& s) { s.linkWord = 0x40; }), A}},
      {"received, reached a frame later",
       {A, with(moved, [](State& s) { s.reached = false; }), moved, moved}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed = q7test::ClientFeed();
    int32_t time = 1000;
    const State* held = nullptr;  // the state of the snapshot the window is at
    EntityState heldState{};
    for (const State& st : c.steps) {
      time += 50;
      feed.Begin(time);
      feed.AddEntity(121, ET_GENERAL);  // a neighbour that never changes
      EntityState es{};
      if (st.present) {
        EntityState& added = feed.AddEntity(120, st.type, st.eFlags);
        added.pos.trBase[0] = st.x;
        added.pos.trType = st.trType;
        added.clientNum = st.clientNum;
        added.otherEntityNum = st.other;
        added.linkWord = st.linkWord;
        es = added;
      }
      feed.Publish();
      Frame(st.reached ? time : time - 10);
      const ClientEntity& e = Entity(120);
      if (st.present) {
        EXPECT_EQ(memcmp(&e.currentState, &es, sizeof(es)), 0) << "the newest state";
      }
      if (st.reached) {
        held = &st;
        heldState = es;
      }
      ASSERT_NE(held, nullptr);
      if (!held->present) {
        EXPECT_EQ(e.prevEType, 0) << "a removed entity holds nothing";
        EXPECT_EQ(e.flags & CG_ENTITY_IN_NEXT_SNAPSHOT, 0u);
        continue;
      }
      EXPECT_EQ(memcmp(&e.prevState, &heldState.eFlags, sizeof(e.prevState)), 0) << "the span";
      EXPECT_EQ(e.prevState.pos.trBase[0], held->x);
      EXPECT_EQ(e.prevState.pos.trType, held->trType);
      EXPECT_EQ(e.prevEType, held->type);
      EXPECT_EQ(e.prevClientNum, static_cast<uint8_t>(held->clientNum));
      EXPECT_EQ(e.prevOtherEntityNum, held->other);
      EXPECT_NE(e.flags & CG_ENTITY_IN_NEXT_SNAPSHOT, 0u);
    }
  }
}

// An entity that comes again unchanged keeps the state its record holds, so that state must
// be the one the last snapshot left there: a record written since by something else, or a
// number that came twice, takes the new snapshot's state again.
TEST_F(SnapshotWindowTest, AnEntityComingAgainHoldsTheNewSnapshotsState) {
  struct Entry {
    float x;
  };
  struct Case {
    const char* name;
    bool spectating;  // the local player's entity, number 120, is built from the player state too
    std::vector<Entry> first, second;  // entity 120's entries in two snapshots
  };
  const Case cases[] = {
      {"the local spectator's number is in the entity list", true, {{10.0f}}, {{10.0f}}},
      {"the number came twice, then once", false, {{10.0f}, {20.0f}}, {{10.0f}}},
      {"the number came twice both times", false, {{10.0f}, {20.0f}}, {{10.0f}, {20.0f}}},
      {"the number came once, then twice, last as before", false, {{10.0f}}, {{20.0f}, {10.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    feed = q7test::ClientFeed();
    int32_t time = 1000;
    EntityState last{};
    for (const std::vector<Entry>* entries : {&c.first, &c.second}) {
      time += 50;
      ClientSnapshot& snap = feed.Begin(time);
      if (c.spectating) {
        snap.ps.clientNum = 120;
        snap.ps.statusFlags = 0x4000;
        snap.ps.origin[0] = 99.0f;
      }
      feed.AddEntity(119, ET_GENERAL);
      for (const Entry& e : *entries) {
        EntityState& added = feed.AddEntity(120, ET_GENERAL);
        added.pos.trBase[0] = e.x;
        last = added;
      }
      feed.AddEntity(121, ET_GENERAL);
      feed.Publish();
      Frame(time);
      EXPECT_EQ(memcmp(&Entity(120).currentState, &last, sizeof(last)), 0) << "after snapshot at " << time;
    }
  }
}

// An entity's own animation tree (a corpse's, a helicopter's) goes when the entity leaves; one
// that stays keeps it.
TEST_F(SnapshotWindowTest, ALeavingEntityTakesItsTreeWithIt) {
  CG_InitHelicopterAnims(false);
  feed.Begin(1000);
  feed.AddEntity(110, ET_GENERAL);
  feed.AddEntity(111, ET_GENERAL);
  feed.Publish();
  Frame(1000);
  XAnimTree* staying = CG_GetHelicopterAnimTree(0);
  ASSERT_NE(staying, nullptr);
  g_cgEntities[0][110].tree = staying;
  g_cgEntities[0][111].tree = CG_GetHelicopterAnimTree(0);
  feed.Begin(1100);
  feed.AddEntity(110, ET_GENERAL);
  feed.Publish();  // 111 leaves
  Frame(1100);
  EXPECT_EQ(Entity(110).tree, staying);
  EXPECT_EQ(Entity(111).tree, nullptr);
  Com_XAnimTreeFree(staying);
  g_cgEntities[0][110].tree = nullptr;
}

// An event the entity pass handed on.
struct Raised {
  int entity, event;
  uint32_t parm;
  bool operator==(const Raised& o) const { return entity == o.entity && event == o.event && parm == o.parm; }
  friend std::ostream& operator<<(std::ostream& o, const Raised& r) {
    return o << "entity " << r.entity << " event " << r.event << " parm " << r.parm;
  }
};

// A stalled frame passes several snapshots at once: the events of each one passed are raised in
// snapshot order, once, though the entity or event entity that carried them is gone from the
// snapshot the frame stops at.
TEST_F(SnapshotWindowTest, AFramePassingSeveralSnapshotsRaisesEachOnesEventsOnceInOrder) {
  static std::vector<Raised> raised;
  raised.clear();
  CG_SetEntityEventObserver([](int entity, int event, uint32_t parm) { raised.push_back({entity, event, parm}); });
  // The frame as the active frame runs it: the window, then the pass over the entities.
  const auto frame = [](int32_t time) {
    Frame(time);
    int turrets[CG_MAX_USED_TURRET_ENTITIES], riders[CG_MAX_CARRIED_ENTITIES];
    int turretCount = 0, riderCount = 0;
    CG_ProcessSnapshotEntities(0, turrets, &turretCount, riders, &riderCount);
  };
  Snapshot(1000);
  frame(1000);

  feed.Begin(1050);
  feed.AddEntity(200, ET_EVENTS + 5);
  EntityState& mover = feed.AddEntity(100, ET_GENERAL);
  mover.eventCounter = 1;
  mover.events[0] = {9, 4};
  feed.Publish();
  feed.Begin(1100);
  EntityState& moved = feed.AddEntity(100, ET_GENERAL);
  moved.eventCounter = 2;
  moved.events[0] = {9, 4};
  moved.events[1] = {11, 6};
  feed.AddEntity(201, ET_EVENTS + 7);
  feed.Publish();
  feed.Begin(1150);
  feed.AddEntity(201, ET_EVENTS + 7);  // still there: it fired already
  feed.Publish();                      // 100 has left
  Snapshot(1200);
  frame(1160);
  EXPECT_EQ(Current(), 1150);
  EXPECT_EQ(Next(), 1200);
  EXPECT_EQ(raised, (std::vector<Raised>{{200, 5, 0}, {100, 9, 4}, {100, 11, 6}, {201, 7, 0}}));

  raised.clear();
  frame(1170);
  EXPECT_TRUE(raised.empty()) << "a frame that takes no new snapshot raises nothing again";
  CG_SetEntityEventObserver(nullptr);
}

TEST_F(SnapshotWindowTest, AToggledRestartBitResetsEveryEntityAndStartsTheWindowThere) {
  feed.Begin(1000);
  feed.AddEntity(100, ET_GENERAL).eventCounter = 3;
  feed.Publish();
  Frame(1000);
  g_cgEntities[0][100].lastEventSequence = 3;
  feed.Begin(1050);
  feed.AddEntity(100, ET_GENERAL).eventCounter = 3;  // kept: its events stay handled
  feed.Publish();
  feed.Begin(1100, CG_SNAPFLAG_RESTART);
  feed.AddEntity(100, ET_GENERAL).eventCounter = 3;
  feed.Publish();
  Frame(1060);
  EXPECT_EQ(Current(), 1100);
  EXPECT_EQ(Next(), 1100);
  EXPECT_EQ(Entity(100).lastEventSequence, 0u) << "reset as new";
  EXPECT_EQ(CG_GetActiveFrameState(0)->time, 1100);
}

// A type-2 entity has a corpse record only from 42 to 49, a type-19 one only from 50 to 57:
// any other number is left alone rather than indexed past the records.
TEST_F(SnapshotWindowTest, CorpsesOutsideTheirRecordsAreIgnored) {
  feed.Begin(1000);
  feed.AddEntity(42, ET_CORPSE, 0x100000).eventCounter = 4;
  feed.AddEntity(300, ET_CORPSE, 0x100000).eventCounter = 4;
  feed.AddEntity(57, ET_AGENT_CORPSE, 0x100000).eventCounter = 4;
  feed.AddEntity(58, ET_AGENT_CORPSE, 0x100000).eventCounter = 4;
  feed.Publish();
  for (int n : {42, 300, 57, 58}) g_cgEntities[0][n].lastEventSequence = 99;
  Frame(1000);
  EXPECT_EQ(Entity(42).lastEventSequence, 0u);
  EXPECT_EQ(Entity(300).lastEventSequence, 99u);
  EXPECT_EQ(Entity(57).lastEventSequence, 0u);
  EXPECT_EQ(Entity(58).lastEventSequence, 99u);
}

// The keys have no translation here: each line shows its key and its values.
TEST_F(SnapshotWindowTest, NamesPrintTheConnectedLineOnceAndARenameLine) {
  const auto names = [&](int32_t time, std::vector<std::pair<uint8_t, const char*>> clients) {
    feed.Begin(time);
    for (const auto& [num, name] : clients) feed.AddClient(num, name);
    feed.Publish();
    Frame(time);
    return terminal.Read();
  };
  EXPECT_EQ(names(1000, {{0, "Walker"}, {3, "Runner"}}), "MP_CONNECTEDWalker\nMP_CONNECTEDRunner\n");
  EXPECT_EQ(names(1100, {{0, "Walker"}, {3, "Runner"}}), "") << "names seen before print nothing";
  EXPECT_EQ(names(1200, {{0, "Walker"}, {3, "Sprinter"}}),
            "Runner CGAME_PLAYERRENAMES Sprinter\nMP_CONNECTEDSprinter\n")
      << "old name, colour reset (the terminal drops colour codes), the rename word, new name";
  EXPECT_EQ(names(1300, {{0, "Walker"}}), "") << "slot 3 is left";
  EXPECT_EQ(names(1400, {{0, "Walker"}, {3, "Jumper"}}), "MP_CONNECTEDJumper\n")
      << "the slot's next occupant only connects";
  EXPECT_EQ(names(1500, {{0, "Walker"}, {18, "Nobody"}, {255, "Nobody"}}), "")
      << "a client number past the slots is skipped";
}

}  // namespace
