// The default war match as a player sees it on a display of the test's own: the bundled rifle
// in his hands, the view weapon's arms and gun drawn over the world in the lower right of the
// screen, and nothing said on his standard error about the content.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/engine_process.h"
#include "support/engine_relay.h"
#include "support/jpeg_decode.h"
#include "support/private_game_folder.h"
#include "support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using Rgb = q7test::XvfbScreen::Rgb;

// The view weapon's colours as the map's light leaves them, told apart from the test map's
// world (khaki walls and floor, brown crates, a black sky: red at least green; the lit ceiling
// pale, its blue near its red) by their shape alone: the sleeves' olive has more green than red
// and at most two thirds of red in blue; the gun's steel is dark and near grey.
bool IsSleeve(const Rgb& p) { return p.r >= 20 && p.g >= p.r + 4 && 3 * p.b <= 2 * p.r; }
bool IsSteel(const Rgb& p) {
  const int lo = std::min({p.r, p.g, p.b}), hi = std::max({p.r, p.g, p.b});
  return hi >= 12 && hi <= 60 && hi - lo <= 10;
}

// The banner's white ink (the war script's "MPUI_WAR" text) over the sky's black.
bool IsWhiteInk(const Rgb& p) { return std::min({p.r, p.g, p.b}) >= 200; }

// Where the view weapon's pixels lie in a 640 x 480 frame: the lower right quarter, the rest of
// the lower half, and the upper half; and the white ink in the band near the top where the
// game type's banner stands, with the sum of its columns.
struct WeaponPixels {
  uint64_t sleeveLowerRight = 0, steelLowerRight = 0, sleeveElsewhere = 0, sleeveTop = 0;
  uint64_t bannerInk = 0, bannerColumns = 0;
};

WeaponPixels CountWeaponPixels(const q7test::XvfbScreen& s) {
  WeaponPixels w;
  for (uint32_t y = 0; y < 480; y++) {
    for (uint32_t x = 0; x < 640; x++) {
      const Rgb p = s.At(x, y);
      const bool lowerRight = x >= 320 && y >= 300;
      if (IsSleeve(p)) (lowerRight ? w.sleeveLowerRight : y < 240 ? w.sleeveTop : w.sleeveElsewhere)++;
      if (IsSteel(p) && lowerRight) w.steelLowerRight++;
      if (IsWhiteInk(p) && y >= 20 && y < 70) {
        w.bannerInk++;
        w.bannerColumns += x;
      }
    }
  }
  return w;
}

// The lines of the player's standard error that come from the engine: the display's libraries
// say once a frame that the session has no runtime folder, which is the test machine's, not
// the engine's.
std::string EngineLines(const std::string& text) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && line.find("XDG_RUNTIME_DIR") == std::string::npos) out += line + "\n";
    at = end + 1;
  }
  return out;
}

// The engine's own screenshot of the player's frame ("screenshotJpeg <name>"), the window's
// size; with Q7_SCREENSHOT_DIR set it is copied there as <name>.jpg, a picture of the
// documentation.
void SaveScreenshot(q7test::EngineProcess& player, const q7test::PrivateGameFolder& game, const std::string& name) {
  const fs::path shot = game.Main() / "screenshots" / (name + ".jpg");
  ASSERT_TRUE(player.Send("screenshotJpeg " + name));
  EXPECT_TRUE(q7test::WaitUntil(
      [&] {
        std::error_code ec;
        return (fs::exists(shot, ec) && fs::file_size(shot, ec) > 0) || !player.Running();
      },
      60000, 100));
  std::error_code ec;
  if (!fs::exists(shot, ec)) return;
  const std::string bytes = [&] {
    std::ifstream in(shot, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  const q7test::DecodedJpeg jpeg = q7test::DecodeJpeg(bytes.data(), bytes.size());
  EXPECT_EQ(jpeg.width, 640);
  EXPECT_EQ(jpeg.height, 480);
  if (const char* dir = std::getenv("Q7_SCREENSHOT_DIR"); dir && *dir) {
    fs::create_directories(dir, ec);
    fs::copy_file(shot, fs::path(dir) / (name + ".jpg"), fs::copy_options::overwrite_existing, ec);
    EXPECT_FALSE(ec) << ec.message();
  }
}

// The HUD's texts, each in its own colour, in boxes placed as a HUD of a 720-unit-high root
// places them on a 640 x 480 window (960 units wide, two thirds of a pixel a unit): the match
// clock (amber), the friendly and the enemy score (blue, red) at the top right, the clip and
// the reserve ammunition (white) at the bottom right.
bool IsAmber(const Rgb& p) { return p.r >= 200 && p.g >= 150 && p.b <= 130 && p.r - p.g <= 80; }
bool IsBlue(const Rgb& p) { return p.b >= 200 && p.r <= 150 && p.b - p.r >= 80; }
bool IsRed(const Rgb& p) { return p.r >= 200 && p.g <= 150 && p.b <= 140 && p.r - p.g >= 80; }

struct Box {
  uint32_t x0, y0, x1, y1;
  bool Holds(uint32_t x, uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};
// Offsets in root units from the right edge (960) and from the top or the bottom (720) edge.
Box FromTopRight(int left, int right, int top, int bottom) {
  return {static_cast<uint32_t>((960 + left) * 2 / 3), static_cast<uint32_t>(top * 2 / 3),
          static_cast<uint32_t>((960 + right) * 2 / 3 + 1), static_cast<uint32_t>(bottom * 2 / 3 + 1)};
}
Box FromBottomRight(int left, int right, int top, int bottom) {
  return {static_cast<uint32_t>((960 + left) * 2 / 3), static_cast<uint32_t>((720 + top) * 2 / 3),
          static_cast<uint32_t>((960 + right) * 2 / 3 + 1), static_cast<uint32_t>((720 + bottom) * 2 / 3 + 1)};
}
const Box kClock = FromTopRight(-260, -28, 24, 64);
const Box kFriendly = FromTopRight(-260, -28, 72, 108);
const Box kEnemy = FromTopRight(-260, -28, 112, 148);
const Box kClip = FromBottomRight(-300, -130, -110, -56);
const Box kStock = FromBottomRight(-122, -28, -100, -66);

// The ink of each text inside its box, its colour anywhere else in the screen's upper right
// quarter (where nothing of the world has it: the sky is black, the walls khaki), and a
// fingerprint of where each box's ink lies, which changes when its text does and not when the
// world behind it moves (the view's kick as it fires).
struct HudPixels {
  uint64_t clock = 0, friendly = 0, enemy = 0, clip = 0, stock = 0, strayTopRight = 0;
  uint64_t clockPrint = 0, clipPrint = 0;
};

HudPixels CountHudPixels(const q7test::XvfbScreen& s) {
  HudPixels h;
  const auto print = [](uint64_t sum, uint32_t x, uint32_t y, bool ink) {
    return ink ? (sum ^ (uint64_t{x} << 16 | y)) * 0x100000001b3ull : sum;
  };
  for (uint32_t y = 0; y < 480; y++) {
    for (uint32_t x = 0; x < 640; x++) {
      const Rgb p = s.At(x, y);
      if (kClock.Holds(x, y)) {
        h.clock += IsAmber(p);
        h.clockPrint = print(h.clockPrint, x, y, IsAmber(p));
      } else if (kFriendly.Holds(x, y)) {
        h.friendly += IsBlue(p);
      } else if (kEnemy.Holds(x, y)) {
        h.enemy += IsRed(p);
      } else if (x >= 320 && y < 240 && (IsAmber(p) || IsBlue(p) || IsRed(p))) {
        h.strayTopRight++;
      }
      if (kClip.Holds(x, y)) {
        h.clip += IsWhiteInk(p);
        h.clipPrint = print(h.clipPrint, x, y, IsWhiteInk(p));
      }
      if (kStock.Holds(x, y)) h.stock += IsWhiteInk(p);
    }
  }
  return h;
}

bool HudShown(const HudPixels& h) {
  return h.clock >= 30 && h.friendly >= 15 && h.enemy >= 15 && h.clip >= 30 && h.stock >= 30;
}

std::string Describe(const HudPixels& h) {
  return "clock " + std::to_string(h.clock) + ", scores " + std::to_string(h.friendly) + " and " +
         std::to_string(h.enemy) + ", ammo " + std::to_string(h.clip) + " / " + std::to_string(h.stock) +
         ", stray " + std::to_string(h.strayTopRight);
}

class EngineWarMatchXvfbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  }
};

// A player joins the bundled war match on the test map in a window of 640 x 480 at the screen's
// corner (a pixel a virtual unit): within the time a start takes, his frame holds the rifle's
// sleeves and gun in its lower right quarter (some thousands of pixels each), no sleeve colour
// above the screen's middle, the game type's banner in white centred near the top, and his
// standard error holds nothing of the engine's. With
// Q7_SCREENSHOT_DIR set, the frame the engine saves ("screenshotJpeg") is copied there as
// war_match.jpg, the picture of the match in the documentation.
TEST_F(EngineWarMatchXvfbTest, ThePlayerHoldsTheRifleInTheLowerRightOfHisView) {
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port, {"+set", "g_gametype", "war"});
  ASSERT_NE(server, nullptr);
  q7test::XvfbServer display(640, 480);
  ASSERT_FALSE(display.Display().empty()) << "Xvfb did not start";
  q7test::PrivateGameFolder game("war_match");
  fs::create_directories(game.Main() / "screenshots");
  q7test::EngineBuild build;
  build.gameDir = game.Dir();
  build.environment = {{"DISPLAY", display.Display()}};
  q7test::EngineProcess player("xvfb_war_player",
                               {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended", "+set", "ui_matchHud", "1"},
                               q7test::EngineStdout::kFile, {}, build,
                               {{"players2/config_mp.cfg", q7test::WindowConfig(640, 480, 0, 0)}});
  ASSERT_TRUE(player.Started());
  q7test::XvfbScreen screen;
  WeaponPixels w;
  HudPixels hud;
  const auto shown = [&] {
    return w.sleeveLowerRight >= 2000 && w.steelLowerRight >= 2000 && w.sleeveTop == 0 && w.bannerInk >= 100 &&
           HudShown(hud);
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < until && player.Running() && server->Running()) {
    if (screen.Read(display.ScreenFile()) && screen.width >= 640 && screen.height >= 480) {
      w = CountWeaponPixels(screen);
      hud = CountHudPixels(screen);
      if (shown()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
  }
  EXPECT_TRUE(shown()) << "sleeve " << w.sleeveLowerRight << " (elsewhere below " << w.sleeveElsewhere << ", above "
                       << w.sleeveTop << "), steel " << w.steelLowerRight << "; HUD " << Describe(hud) << "\n"
                       << player.Stdout() << player.Stderr();
  // The HUD's colours stand only where its layout puts their texts.
  EXPECT_EQ(hud.strayTopRight, 0u) << Describe(hud);
  // The match clock runs: its text changes within a few seconds.
  const uint64_t clockBefore = hud.clockPrint;
  EXPECT_TRUE(q7test::WaitUntil(
      [&] {
        if (!screen.Read(display.ScreenFile()) || screen.width < 640 || screen.height < 480) return false;
        hud = CountHudPixels(screen);
        return hud.clock >= 30 && hud.clockPrint != clockBefore;
      },
      3000, 100))
      << Describe(hud);
  // More of the sleeves lies in the lower right than in the rest of the lower half.
  EXPECT_GT(w.sleeveLowerRight, w.sleeveElsewhere);
  // The banner is centred: its ink's middle column within 20 pixels of the screen's.
  if (w.bannerInk) {
    EXPECT_NEAR(static_cast<double>(w.bannerColumns) / static_cast<double>(w.bannerInk), 320.0, 20.0);
  }

  SaveScreenshot(player, game, "war_match");
  EXPECT_EQ(player.Quit(q7test::kEngineQuitPatienceMs), 0) << player.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
  EXPECT_EQ(EngineLines(player.Stderr()), "");
}

// The kill icon's bone colour (232, 226, 208) as the screen shows it: pale and a little warm,
// where the feed's text is white and the lit wall behind the feed yellower (its brightest is
// about (251, 234, 190)).
bool IsBone(const Rgb& p) {
  return p.r >= 215 && p.g >= 205 && p.b >= 180 && p.r - p.b >= 12 && p.r - p.b <= 45;
}

// The kill feed's lines stand above the 200th line at the left edge (the game messages' place).
struct FeedPixels {
  uint64_t bone = 0, ink = 0;
};
FeedPixels CountFeedPixels(const q7test::XvfbScreen& s) {
  FeedPixels f;
  for (uint32_t y = 120; y < 205; y++) {
    for (uint32_t x = 0; x < 320; x++) {
      const Rgb p = s.At(x, y);
      if (IsBone(p)) f.bone++;
      if (IsWhiteInk(p) && p.r - p.b < 12) f.ink++;
    }
  }
  return f;
}

// The hit marker's four strokes on the diagonals around the screen's centre, 5 to 14 pixels
// out (the crosshair's reticle and arms stand on the axes between them): the white ink of the
// emptiest of the four boxes.
uint64_t MarkerInk(const q7test::XvfbScreen& s) {
  uint64_t least = ~uint64_t{0};
  for (const int sx : {-1, 1}) {
    for (const int sy : {-1, 1}) {
      uint64_t ink = 0;
      for (int d = 4; d <= 14; d++) {
        for (int e = 4; e <= 14; e++) ink += IsWhiteInk(s.At(static_cast<uint32_t>(320 + sx * d), static_cast<uint32_t>(240 + sy * e)));
      }
      least = std::min(least, ink);
    }
  }
  return least;
}

// The end banner's amber ink across the middle of the screen (where the HUD places it), with
// the sum of its columns.
struct BannerPixels {
  uint64_t ink = 0, columns = 0;
};
BannerPixels CountBannerPixels(const q7test::XvfbScreen& s) {
  BannerPixels b;
  for (uint32_t y = 200; y < 241; y++) {
    for (uint32_t x = 0; x < 640; x++) {
      if (IsAmber(s.At(x, y))) {
        b.ink++;
        b.columns += x;
      }
    }
  }
  return b;
}

// A war match of two players: the player on the test's display, whose HUD is up, and a second
// player, who joins after him and stands facing him.
class WarKill {
 public:
  explicit WarKill(const std::string& name, std::vector<std::string> serverArgs = {}) : display_(640, 480), game_(name) {
    serverArgs.insert(serverArgs.begin(), {"+set", "g_gametype", "war"});
    server_ = q7test::StartListenServer(&port_, serverArgs);
    fs::create_directories(game_.Main() / "screenshots");
  }

  bool Start() {
    if (!server_ || display_.Display().empty()) return false;
    const std::string address = "127.0.0.1:" + std::to_string(port_);
    q7test::EngineBuild build;
    build.gameDir = game_.Dir();
    build.environment = {{"DISPLAY", display_.Display()}};
    player_ = std::make_unique<q7test::EngineProcess>(
        "xvfb_war_killer", std::vector<std::string>{"+connect", address, "+unattended", "+set", "ui_matchHud", "1"},
        q7test::EngineStdout::kFile, std::vector<std::string>{}, build,
        std::vector<std::pair<std::string, std::string>>{{"players2/config_mp.cfg", q7test::WindowConfig(640, 480, 0, 0)}});
    if (!player_->Started() ||
        !q7test::WaitUntil([&] { return Arrivals() >= 1; }, q7test::kEngineStartPatienceMs, 100)) {
      return false;
    }
    other_ = std::make_unique<q7test::EngineProcess>("war_victim",
                                                     std::vector<std::string>{"+connect", address, "+unattended"});
    if (!other_->Started() || !q7test::WaitUntil([&] { return Arrivals() >= 2; }, q7test::kEngineStartPatienceMs, 100)) {
      return false;
    }
    return q7test::WaitUntil(
        [&] {
          if (!Read()) return false;
          hudBefore = CountHudPixels(screen);
          return HudShown(hudBefore);
        },
        30000, 100);
  }

  // The screen as it stands now: false while the display's file is not a whole frame.
  bool Read() { return screen.Read(display_.ScreenFile()) && screen.width >= 640 && screen.height >= 480; }

  bool Killed() const { return player_->Stdout().find("[killicondied]") != std::string::npos; }

  // Bursts until the kill (the other may not stand at his spawn point yet), the screen read
  // between times and handed to the watcher.
  bool FireUntilKill(const std::function<void()>& watch) {
    const auto seen = [&] {
      if (Read()) watch();
      return Killed();
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!Killed() && std::chrono::steady_clock::now() < until && player_->Running() && other_->Running()) {
      player_->Send("+attack");
      q7test::WaitUntil(seen, 500, 20);
      player_->Send("-attack");
      q7test::WaitUntil(seen, 500, 20);
    }
    // The marker of the killing shot is gone 0.65 s after it: the frames of that time are watched too.
    const auto after = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
    while (std::chrono::steady_clock::now() < after) {
      if (Read()) watch();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Killed();
  }

  void Quit() {
    EXPECT_EQ(other_->Quit(q7test::kEngineQuitPatienceMs), 0) << other_->Stderr();
    EXPECT_EQ(player_->Quit(q7test::kEngineQuitPatienceMs), 0) << player_->Stderr();
    EXPECT_EQ(server_->Quit(q7test::kEngineQuitPatienceMs), 0) << server_->Stderr();
    EXPECT_EQ(EngineLines(player_->Stderr()), "");
  }

  q7test::EngineProcess& Player() { return *player_; }
  const q7test::PrivateGameFolder& Game() const { return game_; }

  q7test::XvfbScreen screen;
  HudPixels hudBefore;

 private:
  size_t Arrivals() const {
    const std::string text = player_->Stdout();
    size_t n = 0;
    for (size_t at = text.find(" connected"); at != std::string::npos; at = text.find(" connected", at + 1)) n++;
    return n;
  }

  uint16_t port_ = 0;
  std::unique_ptr<q7test::EngineProcess> server_;
  q7test::XvfbServer display_;
  q7test::PrivateGameFolder game_;
  std::unique_ptr<q7test::EngineProcess> player_, other_;
};

// The end banner comes up within the patience: its ink across the middle, where there was
// little before, centred on the screen.
void ExpectTheBannerComesUpCentred(WarKill& match, const BannerPixels& before, int patienceMs) {
  BannerPixels banner;
  EXPECT_TRUE(q7test::WaitUntil(
      [&] {
        if (!match.Read()) return false;
        banner = CountBannerPixels(match.screen);
        return banner.ink >= before.ink + 150;
      },
      patienceMs, 100))
      << "banner ink " << before.ink << " -> " << banner.ink;
  if (banner.ink) {
    EXPECT_NEAR(static_cast<double>(banner.columns) / static_cast<double>(banner.ink), 320.0, 20.0);
  }
}

// The match is over for the player: his clip's number, once his last shots have come back from
// the server, stays as it is while he holds his trigger for two seconds.
void ExpectTheTriggerFiresNoMore(WarKill& match) {
  HudPixels settled;
  ASSERT_TRUE(q7test::WaitUntil(
      [&] {
        if (!match.Read()) return false;
        const HudPixels h = CountHudPixels(match.screen);
        const bool same = h.clip >= 30 && h.clipPrint == settled.clipPrint;
        settled = h;
        return same;
      },
      10000, 500))
      << Describe(settled);
  match.Player().Send("+attack");
  HudPixels held;
  EXPECT_FALSE(q7test::WaitUntil(
      [&] {
        if (!match.Read()) return false;
        held = CountHudPixels(match.screen);
        return held.clip >= 30 && held.clipPrint != settled.clipPrint;
      },
      2000, 100))
      << "the clip went on emptying: " << Describe(held);
  match.Player().Send("-attack");
}

// A second player joins the player's match; the two stand facing each other, and the player
// fires until his shot kills the other. The hit shows him his marker around the crosshair (white
// strokes on the four diagonals, which were not there before he fired). His kill feed then shows
// the line of the kill with the skull between the two names: bone-coloured pixels at the left
// where there were none, and more of the feed's white ink than the connect notices alone left.
// With Q7_SCREENSHOT_DIR set the frame is copied there as war_kill.jpg.
TEST_F(EngineWarMatchXvfbTest, AfterAKillThePlayersKillFeedShowsTheLineWithTheSkull) {
  WarKill match("war_kill");
  ASSERT_TRUE(match.Start()) << Describe(match.hudBefore);
  const FeedPixels before = CountFeedPixels(match.screen);
  const uint64_t markerBefore = MarkerInk(match.screen);
  uint64_t marker = 0;
  ASSERT_TRUE(match.FireUntilKill([&] { marker = std::max(marker, MarkerInk(match.screen)); }))
      << match.Player().Stdout();
  EXPECT_GE(marker, markerBefore + 20) << "the hit marker: " << markerBefore << " -> " << marker;
  FeedPixels after;
  const auto shown = [&] {
    if (!match.Read()) return false;
    after = CountFeedPixels(match.screen);
    return after.bone >= before.bone + 100 && after.ink > before.ink;
  };
  EXPECT_TRUE(q7test::WaitUntil(shown, 10000, 100))
      << "bone " << before.bone << " -> " << after.bone << ", ink " << before.ink << " -> " << after.ink;
  // The shots left the clip with fewer rounds, and the kill scored for the killer (players of no
  // team: his own score against the best other's, the victim's, which stays). The clip's number
  // reads otherwise in its place; the killer's "0" became a "1", about half its ink; the other's
  // is still a "0", as much ink as before give or take its edges over the moving world.
  const HudPixels& hudBefore = match.hudBefore;
  HudPixels hudAfter;
  EXPECT_TRUE(q7test::WaitUntil(
      [&] {
        if (!match.Read()) return false;
        hudAfter = CountHudPixels(match.screen);
        return HudShown(hudAfter) && 3 * hudAfter.friendly <= 2 * hudBefore.friendly;
      },
      10000, 100))
      << "before " << Describe(hudBefore) << "; after " << Describe(hudAfter);
  EXPECT_NE(hudAfter.clipPrint, hudBefore.clipPrint) << Describe(hudAfter);
  EXPECT_NEAR(static_cast<double>(hudAfter.enemy), static_cast<double>(hudBefore.enemy), hudBefore.enemy / 4.0)
      << "before " << Describe(hudBefore) << "; after " << Describe(hudAfter);
  SaveScreenshot(match.Player(), match.Game(), "war_kill");
  match.Quit();
}

// On a server whose score limit is 1 (its "scr_war_scorelimit") the first kill ends the match:
// the killer's HUD, which learns the limit from the server, shows "Score limit reached" in amber
// across the middle of his screen, centred, where nothing of that colour stood before; and the
// match is over for him: his trigger fires no more (the clip's number stays as it is).
TEST_F(EngineWarMatchXvfbTest, TheKillThatReachesTheScoreLimitEndsTheMatchUnderItsBanner) {
  WarKill match("war_score_limit", {"+set", "scr_war_scorelimit", "1"});
  ASSERT_TRUE(match.Start()) << Describe(match.hudBefore);
  const BannerPixels before = CountBannerPixels(match.screen);
  EXPECT_LT(before.ink, 20u) << "no banner during the match";
  ASSERT_TRUE(match.FireUntilKill([] {})) << match.Player().Stdout();
  ExpectTheBannerComesUpCentred(match, before, 10000);
  ExpectTheTriggerFiresNoMore(match);
  match.Quit();
}

// On a server whose time limit is half a minute (its "scr_war_timelimit") the match ends when
// the time is up, nobody having fired: the player's HUD shows "Time limit reached" in amber
// across the middle of his screen, centred, where nothing of that colour stood before, and his
// trigger fires no more.
TEST_F(EngineWarMatchXvfbTest, TheMatchEndsUnderItsBannerWhenTheTimeIsUp) {
  WarKill match("war_time_limit", {"+set", "scr_war_timelimit", "0.5"});
  ASSERT_TRUE(match.Start()) << Describe(match.hudBefore);
  const BannerPixels before = CountBannerPixels(match.screen);
  EXPECT_LT(before.ink, 20u) << "no banner while the time runs";
  ExpectTheBannerComesUpCentred(match, before, 60000);
  ExpectTheTriggerFiresNoMore(match);
  match.Quit();
}

}  // namespace
