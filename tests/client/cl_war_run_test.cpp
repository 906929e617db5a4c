// The game type "war" between real processes on 127.0.0.1: a listen server on the test map and
// two engine clients, each behind a relay that reads the server's snapshots to it. Both are
// spawned by the game type's connect callback at the map's two spawn points, facing each other,
// with the game type's rifle and body model; one holds the trigger, the other dies through the
// damage handlers and the killed callback, which shakes the victim's view alone, and the
// killer's score reaches the snapshots; the game type's banner, a script HUD element, reaches
// both players' snapshots. The victim then watches the killcam (the killer's
// archived state in its own snapshots), plays again at its spawn point, and is shot dead a
// second time. A player who walks and fires carries its legs and torso animations to the other.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bgame/bg_entity_types.h"
#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;

constexpr uint32_t kSpectating = 0x4000;  // status bit of a player state showing another client
constexpr uint32_t kConstBaselines = 16;   // snapshot flag: new entities start from the map's baselines
constexpr uint32_t kHudText = 1;           // HUD element kind: a localized text
constexpr uint32_t kHudMaterial = 4;       // HUD element kind: a material
constexpr int kLocalizedStrings = 541;     // configstring of localized string 0

class EngineWarRunTest : public ::testing::Test {
 protected:
  void SetUp() override { Start("mp_testmap"); }
  // The clients start while the server loads; they reach it once it answers.
  void Start(const std::string& map) {
    server_ = q7test::LaunchListenServer({"+set", "g_gametype", "war"}, map);
    ASSERT_NE(server_, nullptr);
    for (int i = 0; i < 2; i++) {
      relays_[i] = std::make_unique<EngineRelay>();
      clients_[i] = std::make_unique<EngineProcess>(
          std::string(1, static_cast<char>('a' + i)),
          std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relays_[i]->port()), "+unattended"});
    }
    uint16_t port = 0;
    ASSERT_TRUE(q7test::AwaitListenServer(server_.get(), &port)) << server_->Stderr();
    for (auto& relay : relays_) relay->SetServerPort(port);
  }
  // Both clients quit at once, then the server: each ends with 0.
  void QuitAll() {
    const std::vector<int> codes = q7test::QuitTogether({clients_[0].get(), clients_[1].get()}, q7test::kEngineQuitPatienceMs);
    for (int i = 0; i < 2; i++) EXPECT_EQ(codes[i], 0) << clients_[i]->Stderr();
    EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0) << server_->Stderr();
  }

  bool Pump(const std::function<bool()>& condition, int patienceMs = q7test::kEngineStartPatienceMs) {
    return q7test::PumpUntil({relays_[0].get(), relays_[1].get()}, [&]() {
      NoteEarthquakes();
      return condition();
    }, patienceMs);
  }
  // Every snapshot each client received, while the reader still holds it, searched for an
  // earthquake event entity.
  void NoteEarthquakes() {
    for (int i = 0; i < 2; i++) {
      const svtest::SnapshotReader& reader = relays_[i]->reader;
      for (; scanned_[i] < reader.snapshotMessages.size(); scanned_[i]++) {
        const svtest::ClientFrame* f = reader.Frame(reader.snapshotMessages[scanned_[i]]);
        if (!f) continue;
        for (const auto& e : f->entities) {
          if (e.second.eType == uint32_t{ET_EVENTS} + uint32_t{EV_EARTHQUAKE}) earthquakes_[i]++;
        }
      }
    }
  }
  const PlayerState* Ps(int i) const {
    const svtest::ClientFrame* f = relays_[i]->reader.Latest();
    return f ? &f->ps : nullptr;
  }
  // In the world at one of the two spawn points (x = -320 or 320 on the line y = 0), armed.
  bool Spawned(int i) const {
    const PlayerState* ps = Ps(i);
    return ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 && ps->stats[0] > 0 &&
           std::fabs(std::fabs(ps->origin[0]) - 320.0f) < 1.0f && std::fabs(ps->origin[1]) < 1.0f;
  }
  std::string Trace() const {
    std::string t = "\nserver:\n" + server_->Stderr();
    for (int i = 0; i < 2; i++) {
      t += "\nclient " + std::to_string(i) + ":\n" + clients_[i]->Stderr() + relays_[i]->Trace();
      if (const PlayerState* ps = Ps(i)) {
        t += "\nlatest: pm_type " + std::to_string(ps->pm_type) + " weapon " + std::to_string(ps->weapon) +
             " health " + std::to_string(ps->stats[0]) + " origin " + std::to_string(ps->origin[0]) + " " +
             std::to_string(ps->origin[1]) + " " + std::to_string(ps->origin[2]) + " yaw " +
             std::to_string(ps->viewAngles[1]) + " weapon state " + std::to_string(ps->hands[0].weaponState) +
             " time " + std::to_string(ps->hands[0].weaponTime) + " move flags " + std::to_string(ps->moveFlags);
      }
      if (!relays_[i]->moves.empty()) {
        const UserCmd& cmd = relays_[i]->moves.rbegin()->second;
        int attacking = 0;
        for (const auto& m : relays_[i]->moves) attacking += (m.second.buttons & BUTTON_ATTACK) ? 1 : 0;
        t += "\nlast command: buttons " + std::to_string(cmd.buttons) + " weapon " + std::to_string(cmd.weapon) +
             "; commands with the attack button " + std::to_string(attacking);
      }
    }
    return t;
  }

  std::unique_ptr<EngineProcess> server_;
  std::unique_ptr<EngineRelay> relays_[2];
  std::unique_ptr<EngineProcess> clients_[2];
  size_t scanned_[2] = {};
  int earthquakes_[2] = {};  // snapshots carrying one, per client
};

TEST_F(EngineWarRunTest, BothSpawnFacingEachOtherAndOneShotKillsAndScores) {
  ASSERT_TRUE(Pump([&]() { return Spawned(0) && Spawned(1); })) << "both players spawn armed" << Trace();
  EXPECT_EQ(relays_[0]->reader.gameState.gameType, "war");
  // The two spawn points, one each, facing each other along x.
  const PlayerState* pa = Ps(0);
  const PlayerState* pb = Ps(1);
  EXPECT_NEAR(pa->origin[0], -pb->origin[0], 1.0f) << Trace();
  for (const PlayerState* ps : {pa, pb}) {
    const float toward = ps->origin[0] < 0.0f ? 0.0f : 180.0f;
    EXPECT_NEAR(std::remainder(ps->viewAngles[1] - toward, 360.0f), 0.0f, 1.0f) << Trace();
  }
  EXPECT_EQ(pa->weapon, pb->weapon) << "the game type's one weapon";
  // The game type names itself on every screen: its banner, a HUD element of all players,
  // reaches both players' snapshots as their first archived element, a text whose localized
  // string slot holds the game type's key; after it the player's own hit marker, a material,
  // clear while none of his shots has hit.
  const auto alpha = [](int32_t colour) { return static_cast<uint32_t>(colour) >> 24; };
  for (int i = 0; i < 2; i++) {
    ASSERT_TRUE(Pump([&]() { return Ps(i)->archivedHudElems[0].type == kHudText; }))
        << "client " << i << " gets the banner" << Trace();
    const HudElem& banner = Ps(i)->archivedHudElems[0];
    ASSERT_TRUE(Pump([&]() { return Ps(i)->archivedHudElems[1].type == kHudMaterial; }))
        << "client " << i << " gets his hit marker" << Trace();
    EXPECT_EQ(alpha(Ps(i)->archivedHudElems[1].color), 0u) << "clear";
    EXPECT_EQ(Ps(i)->archivedHudElems[2].type, 0u);
    EXPECT_NE(banner.text, 0);
    EXPECT_EQ(relays_[i]->reader.configstrings[kLocalizedStrings + banner.text], "MPUI_WAR");
    EXPECT_EQ(banner.color, -1) << "opaque white";
  }

  // The first client holds the trigger until the other has no health left.
  clients_[0]->Send("+attack");
  const bool killed = Pump([&]() {
    const PlayerState* ps = Ps(1);
    return ps && ps->stats[0] <= 0;
  });
  clients_[0]->Send("-attack");
  ASSERT_TRUE(killed) << "the shot player's health runs out" << Trace();
  EXPECT_GT(Ps(0)->stats[0], 0) << "the shooter lives";
  // The shot player lies dead, and the killed callback's one point for the killer reaches both
  // players' snapshots.
  const int killer = Ps(0)->clientNum;
  const int victim = Ps(1)->clientNum;
  EXPECT_TRUE(Pump([&]() { return Ps(1)->pm_type >= PM_TYPE_DEAD; })) << "the shot player dies" << Trace();
  // The killed callback shakes the victim's view alone: the earthquake reaches its snapshots,
  // and the killer's never (checked once the killcam has come and gone).
  EXPECT_TRUE(Pump([&]() { return earthquakes_[1] > 0; })) << "the victim's view shakes" << Trace();
  for (int i = 0; i < 2; i++) {
    EXPECT_TRUE(Pump([&]() {
      const svtest::ClientFrame* f = relays_[i]->reader.Latest();
      return f && f->match.records[killer].b >= 1;
    })) << "the killer's score in client " << i << "'s snapshots" << Trace();
    const svtest::ClientFrame* f = relays_[i]->reader.Latest();
    EXPECT_EQ(f->match.records[killer].b, 1) << "a dead player is not killed again";
    EXPECT_EQ(f->match.records[victim].b, 0) << "no score for the victim";
  }

  // A second after the kill the game type starts the victim's killcam: its snapshots carry the
  // killer's player state from 5 s back, where the killer stood at its spawn point.
  const float stood[3] = {Ps(0)->origin[0], Ps(0)->origin[1], Ps(0)->origin[2]};
  ASSERT_TRUE(Pump([&]() {
    const PlayerState* ps = Ps(1);
    return ps->clientNum == killer && (ps->statusFlags & kSpectating);
  })) << "the victim watches the killer" << Trace();
  const PlayerState* cam = Ps(1);
  EXPECT_NEAR(cam->origin[0], stood[0], 1.0f) << Trace();
  EXPECT_NEAR(cam->origin[1], stood[1], 1.0f) << Trace();
  EXPECT_NEAR(cam->origin[2], stood[2], 16.0f) << Trace();
  EXPECT_EQ(BG_KillcamForcedClient(cam), killer) << "the client the killcam is forced onto";
  EXPECT_EQ(BG_KillcamEntity(cam), 2047) << "no killcam entity";
  // The rest of the killcam's world is the archived one too: the victim's own body, no longer
  // sent since it died, stands in it again.
  EXPECT_TRUE(Pump([&]() {
    const svtest::ClientFrame* f = relays_[1]->reader.Latest();
    const auto body = f->entities.find(victim);
    return f->ps.clientNum == killer && body != f->entities.end() && body->second.eType == ET_PLAYER;
  })) << "the victim alive in the killcam's world" << Trace();
  // The killcam ends after its length, and the victim plays again at its spawn point, at full
  // health, in its own player state.
  ASSERT_TRUE(Pump([&]() {
    const PlayerState* ps = Ps(1);
    return ps->clientNum == victim && !(ps->statusFlags & kSpectating) && Spawned(1);
  })) << "the victim plays again" << Trace();
  EXPECT_EQ(Ps(1)->stats[0], 100);
  EXPECT_EQ(Ps(1)->pm_type, PM_TYPE_NORMAL);
  EXPECT_EQ(earthquakes_[0], 0) << "the killer feels nothing";
  // It can be killed again: the killer's score is 2.
  clients_[0]->Send("+attack");
  const bool killedAgain = Pump([&]() { return Ps(1)->stats[0] <= 0; });
  clients_[0]->Send("-attack");
  ASSERT_TRUE(killedAgain) << "the respawned player is shot dead again" << Trace();
  EXPECT_TRUE(Pump([&]() { return relays_[0]->reader.Latest()->match.records[killer].b >= 2; }))
      << "the second kill scores" << Trace();
  EXPECT_EQ(relays_[0]->reader.Latest()->match.records[killer].b, 2);

  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(relays_[i]->reader.errors, 0);
    clients_[i]->Send("disconnect");
  }
  QuitAll();
}

// A player who walks and fires is animated by the server: the other player's snapshots carry
// its entity with a legs animation (bits 11 to 21 of the anim word, its network number) and a
// torso animation (bits 1 to 9).
TEST_F(EngineWarRunTest, AWalkingFiringPlayerCarriesItsLegsAndTorsoAnimations) {
  ASSERT_TRUE(Pump([&]() { return Spawned(0) && Spawned(1); })) << "both players spawn armed" << Trace();
  const int walker = Ps(0)->clientNum;
  clients_[0]->Send("+forward");
  clients_[0]->Send("+attack");
  uint32_t word = 0;
  const bool animated = Pump([&]() {
    const svtest::ClientFrame* f = relays_[1]->reader.Latest();
    if (!f) return false;
    const auto it = f->entities.find(walker);
    if (it == f->entities.end()) return false;
    word = it->second.animWord;
    return ((word >> 11) & 0x7FF) != 0 && ((word >> 1) & 0x1FF) != 0;
  });
  clients_[0]->Send("-attack");
  clients_[0]->Send("-forward");
  EXPECT_TRUE(animated) << "anim word " << word << Trace();
  for (int i = 0; i < 2; i++) clients_[i]->Send("disconnect");
  QuitAll();
}

// The second test map: the same two spawn points, with a wooden wall 4 units thick between
// them (x = -2 to 2). A rifle bullet, of medium penetration, goes through as the penetration
// table lets it: it loses thickness / depth of its power, the depth being the table's 6 for
// medium bullets through wood_solid (times the rifle's multiplier 1), so a shot that would kill
// outright (150 damage) arrives with at most 150 x (1 - 4 / 6) = 50. The map ships constant baselines
// for "war", which the server's initial snapshots say they use.
class EngineWarWallRunTest : public EngineWarRunTest {
 protected:
  void SetUp() override { Start("mp_testmap2"); }
  // Whether a snapshot has shown the shot player hurt, with its health then in *health. Every
  // snapshot is looked at as it arrives: on a loaded machine several arrive between two looks,
  // and the latest may already carry a second shot. The shooter's rounds in its clip are kept
  // by server time as they arrive, to count the shots the hurt came from.
  bool FirstHurt(int* health) {
    const svtest::SnapshotReader& shooter = relays_[0]->reader;
    for (; shooterScanned_ < shooter.snapshotMessages.size(); shooterScanned_++) {
      const svtest::ClientFrame* f = shooter.Frame(shooter.snapshotMessages[shooterScanned_]);
      if (f) clips_.emplace_back(f->serverTime, Clip(f->ps));
    }
    const svtest::SnapshotReader& reader = relays_[1]->reader;
    for (; !hurtSeen_ && hurtScanned_ < reader.snapshotMessages.size(); hurtScanned_++) {
      const svtest::ClientFrame* f = reader.Frame(reader.snapshotMessages[hurtScanned_]);
      if (f && f->ps.stats[0] < 100) {
        hurtSeen_ = true;
        firstHurt_ = f->ps.stats[0];
        hurtTime_ = f->serverTime;
      }
    }
    *health = firstHurt_;
    return hurtSeen_ && !clips_.empty() && clips_.back().first >= hurtTime_;
  }
  // The shots fired from the clip of `before` rounds up to the shooter's first snapshot at or
  // after the hurt (it may count a later shot too, never one less).
  int ShotsUntilHurt(int before) const {
    for (const auto& [time, clip] : clips_) {
      if (time >= hurtTime_) return before - clip;
    }
    return 0;
  }
  static int Clip(const PlayerState& ps) {
    int n = 0;
    for (const PlayerClipRecord& r : ps.clipRecords) n += r.clip[0] + r.clip[1];
    return n;
  }
  size_t hurtScanned_ = 0, shooterScanned_ = 0;
  bool hurtSeen_ = false;
  int firstHurt_ = 100;
  int32_t hurtTime_ = 0;
  std::vector<std::pair<int32_t, int>> clips_;
};

TEST_F(EngineWarWallRunTest, ARifleBulletThroughTheWoodenWallHurtsAsThePenetrationTableSays) {
  ASSERT_TRUE(Pump([&]() { return Spawned(0) && Spawned(1); })) << "both players spawn armed" << Trace();
  EXPECT_EQ(relays_[0]->reader.gameState.mapName, "mp_testmap2");
  for (int i = 0; i < 2; i++) {
    int initial = 0, withBaselines = 0;
    for (const uint32_t flags : relays_[i]->reader.snapshotFlags) {
      if (!(flags & SNAPFLAG_INITIAL)) continue;
      initial++;
      if (flags & kConstBaselines) withBaselines++;
    }
    EXPECT_GT(initial, 0) << "client " << i << " began with initial snapshots";
    EXPECT_EQ(withBaselines, initial) << "client " << i << "'s initial snapshots use the map's baselines";
  }
  hurtScanned_ = relays_[1]->reader.snapshotMessages.size();
  shooterScanned_ = relays_[0]->reader.snapshotMessages.size();
  const int clipBefore = Clip(*Ps(0));
  clients_[0]->Send("+attack");
  int hurt = 100;
  const bool hit = Pump([&]() { return FirstHurt(&hurt); });
  ASSERT_TRUE(hit) << "the bullet goes through the wall" << Trace();
  // Straight through the wall leaves 50 of the shot's 150, and the spread of a shot from the
  // hip makes its way through the wood longer and leaves less. The server runs the commands of
  // a late packet together, so the first snapshot may carry several such shots: what each one
  // did is counted against the rounds that left the clip by then.
  const int shots = ShotsUntilHurt(clipBefore);
  ASSERT_GE(shots, 1) << "the clip held " << clipBefore << " before the shot" << Trace();
  EXPECT_LE(100 - hurt, 50 * shots) << shots << " shots: a 150-damage shot loses most of it in the wall" << Trace();
  const bool killed = Pump([&]() { return Ps(1)->stats[0] <= 0; });
  clients_[0]->Send("-attack");
  ASSERT_TRUE(killed) << "more shots through the wall kill" << Trace();
  const int killer = Ps(0)->clientNum;
  EXPECT_TRUE(Pump([&]() { return relays_[0]->reader.Latest()->match.records[killer].b >= 1; }))
      << "a kill through the wall scores" << Trace();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(relays_[i]->reader.errors, 0);
    clients_[i]->Send("disconnect");
  }
  QuitAll();
}

}  // namespace

// The scriptables' test map: the same two spawn points with an exploding barrel on the line
// between them. The barrel's one networked part starts intact (state 0) in both clients'
// snapshots; the shooter's bullets stop at the barrel, which takes them, explodes into state 1,
// and both clients' snapshots carry the new state.
class EngineWarBarrelRunTest : public EngineWarRunTest {
 protected:
  void SetUp() override { Start("mp_testbarrel"); }
  // The count of networked parts and the barrel's slot (slot 0: state, recent-change bit).
  static uint32_t Word(const svtest::ClientFrame* f, int i) {
    uint32_t w = 0;
    std::memcpy(&w, f->scriptable.data() + 4 * i, 4);
    return w;
  }
};

TEST_F(EngineWarBarrelRunTest, ShotsExplodeTheBarrelAndBothClientsSeeItsNewState) {
  ASSERT_TRUE(Pump([&]() { return Spawned(0) && Spawned(1); })) << "both players spawn armed" << Trace();
  for (int i = 0; i < 2; i++) {
    const svtest::ClientFrame* f = relays_[i]->reader.Latest();
    EXPECT_EQ(Word(f, 0), 1u) << "one networked part: the barrel's" << Trace();
    EXPECT_EQ(Word(f, 1) & 0x7, 0u) << "intact" << Trace();
  }
  clients_[0]->Send("+attack");
  const bool exploded = Pump([&]() {
    for (int i = 0; i < 2; i++) {
      const svtest::ClientFrame* f = relays_[i]->reader.Latest();
      if (!f || (Word(f, 1) & 0x7) != 1) return false;
    }
    return true;
  });
  clients_[0]->Send("-attack");
  ASSERT_TRUE(exploded) << "both clients see the barrel's new state" << Trace();
  EXPECT_EQ(Ps(1)->stats[0], 100) << "the barrel took the bullets" << Trace();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(relays_[i]->reader.errors, 0);
    clients_[i]->Send("disconnect");
  }
  QuitAll();
}
