// The terminal as the engine's console, between real processes on 127.0.0.1. A kill in the war
// game prints its obituary on both players' standard output, once. Players whose standard output
// is closed, a pipe whose reader is gone or a full pipe that nobody reads lose the lines they
// print and play on: their commands keep coming, and they quit as usual.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bgame/bg_pmove.h"
#include "server/sv_test_client.h"
#include "support/engine_relay.h"

namespace {

using q7test::EngineProcess;
using q7test::EngineRelay;
using q7test::EngineStdout;

// Players are called by the default name while the platform gives them none.
constexpr const char* kPlayerName = "UnnamedPlayer";

// The kill feed's line of a kill between two players, as the terminal shows it: the attacker,
// the kill icon (its name in brackets, once materials exist), the victim.
int CountObituaries(const std::string& out) {
  const std::string head = std::string(kPlayerName) + " ";
  const std::string tail = std::string(" ") + kPlayerName;
  std::istringstream lines(out);
  int count = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.size() >= head.size() + tail.size() && line.compare(0, head.size(), head) == 0 &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
      count++;
    }
  }
  return count;
}

class EngineTerminalRunTest : public ::testing::Test {
 protected:
  // A listen server of the game type and one client per output mode, each behind a relay. The
  // clients start while the server loads; they reach it once it answers.
  void Start(const char* gameType, const std::vector<EngineStdout>& outputs) {
    server_ = q7test::LaunchListenServer({"+set", "g_gametype", gameType});
    ASSERT_NE(server_, nullptr);
    for (size_t i = 0; i < outputs.size(); i++) {
      relays_.push_back(std::make_unique<EngineRelay>());
      clients_.push_back(std::make_unique<EngineProcess>(
          std::string(1, static_cast<char>('a' + i)),
          std::vector<std::string>{"+connect", "127.0.0.1:" + std::to_string(relays_[i]->port()), "+unattended"},
          outputs[i]));
    }
    uint16_t port = 0;
    ASSERT_TRUE(q7test::AwaitListenServer(server_.get(), &port)) << server_->Stderr();
    for (auto& relay : relays_) relay->SetServerPort(port);
  }
  bool Pump(const std::function<bool()>& condition, int patienceMs = q7test::kEngineStartPatienceMs) {
    std::vector<EngineRelay*> relays;
    for (auto& r : relays_) relays.push_back(r.get());
    return q7test::PumpUntil(relays, condition, patienceMs);
  }
  const PlayerState* Ps(size_t i) const {
    const svtest::ClientFrame* f = relays_[i]->reader.Latest();
    return f ? &f->ps : nullptr;
  }
  // Playing at one of the test map's two spawn points, armed.
  bool Spawned(size_t i) const {
    const PlayerState* ps = Ps(i);
    return ps && ps->pm_type == PM_TYPE_NORMAL && ps->weapon != 0 && ps->stats[0] > 0 &&
           std::fabs(std::fabs(ps->origin[0]) - 320.0f) < 1.0f;
  }
  // The first client shoots the second dead.
  void Kill() {
    ASSERT_TRUE(Pump([&] { return Spawned(0) && Spawned(1); })) << "both players spawn armed" << Trace();
    clients_[0]->Send("+attack");
    const bool killed = Pump([&] { return Ps(1)->stats[0] <= 0; });
    clients_[0]->Send("-attack");
    ASSERT_TRUE(killed) << "the shot player's health runs out" << Trace();
  }
  // The client sends user commands for a later time than it had reached when asked.
  bool KeepsPlaying(size_t i) {
    const int32_t reached = relays_[i]->moves.empty() ? 0 : relays_[i]->moves.rbegin()->first;
    return Pump([&] { return !relays_[i]->moves.empty() && relays_[i]->moves.rbegin()->first > reached + 1000; });
  }
  // The clients quit at once, then the server: each ends with 0.
  void QuitAll() {
    std::vector<EngineProcess*> clients;
    for (auto& c : clients_) clients.push_back(c.get());
    const std::vector<int> codes = q7test::QuitTogether(clients, q7test::kEngineQuitPatienceMs);
    for (size_t i = 0; i < clients_.size(); i++) EXPECT_EQ(codes[i], 0) << clients_[i]->Stderr();
    EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0) << server_->Stderr();
  }
  std::string Trace() const {
    std::string t = "\nserver:\n" + server_->Stderr();
    for (size_t i = 0; i < clients_.size(); i++) {
      t += "\nclient " + std::to_string(i) + ":\n" + clients_[i]->Stderr() + relays_[i]->Trace();
    }
    return t;
  }

  std::unique_ptr<EngineProcess> server_;
  std::vector<std::unique_ptr<EngineRelay>> relays_;
  std::vector<std::unique_ptr<EngineProcess>> clients_;
};

TEST_F(EngineTerminalRunTest, AKillPrintsItsObituaryOnBothPlayersTerminals) {
  Start("war", {EngineStdout::kFile, EngineStdout::kFile});
  Kill();
  for (size_t i = 0; i < 2; i++) {
    EXPECT_TRUE(Pump([&] { return CountObituaries(clients_[i]->Stdout()) >= 1; }))
        << "the obituary on client " << i << "'s terminal:\n" << clients_[i]->Stdout() << Trace();
  }
  // The victim watches the kill again in its killcam and then plays on: the line stays one.
  ASSERT_NE(Ps(1), nullptr) << "the victim's client has a snapshot" << Trace();
  const int victim = Ps(1)->clientNum;
  ASSERT_TRUE(Pump([&] { return Ps(1)->clientNum != victim; })) << "the killcam starts" << Trace();
  ASSERT_TRUE(Pump([&] { return Ps(1)->clientNum == victim && Spawned(1); })) << "the victim plays again" << Trace();
  for (size_t i = 0; i < 2; i++) {
    EXPECT_EQ(CountObituaries(clients_[i]->Stdout()), 1) << "client " << i << ":\n" << clients_[i]->Stdout();
  }
  QuitAll();
}

// Each mode's player is shot dead, or shoots, and so prints into its broken output.
TEST_F(EngineTerminalRunTest, PlayersWithoutAWorkingTerminalPlayOn) {
  const struct {
    EngineStdout shooter, victim;
  } cases[] = {
      {EngineStdout::kClosed, EngineStdout::kFullPipe},
      {EngineStdout::kFullPipe, EngineStdout::kBrokenPipe},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.shooter));
    Start("war", {c.shooter, c.victim});
    Kill();
    for (size_t i = 0; i < 2; i++) {
      EXPECT_TRUE(KeepsPlaying(i)) << "client " << i << " plays on after printing" << Trace();
      EXPECT_TRUE(clients_[i]->Running());
    }
    // The victim comes back after its killcam, as on a working terminal.
    EXPECT_TRUE(Pump([&] { return Spawned(1); })) << "the victim plays again" << Trace();
    QuitAll();
    clients_.clear();
    relays_.clear();
    server_.reset();
  }
}

}  // namespace
