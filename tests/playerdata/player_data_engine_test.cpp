// The offline player's data as a player meets it: joining a game loads it from the offline file;
// back at the menu a stat set and uploaded is in that file, and the next run of the engine reads
// it back from there when the player joins again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "online/platform/qz_steam_stats_file.h"
#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_relay.h"

namespace {

namespace fs = std::filesystem;


fs::path Folder(const std::string& name) {
  return fs::temp_directory_path() / ("q7run_" + std::to_string(getpid()) + "_" + name);
}

// The offline files the engine wrote under players2 (their paths there), backups included.
std::vector<std::pair<std::string, std::string>> StatsFiles(const q7test::EngineProcess& engine, const std::string& name) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code missing;
  const fs::path root = Folder(name);
  for (fs::recursive_directory_iterator it(root / "players2", missing), end; !missing && it != end; it.increment(missing)) {
    // A file the engine is writing (its ".tmp" copy, renamed into place) may be gone by now.
    std::error_code gone;
    const std::string file = it->path().filename().string();
    const std::string relative = fs::relative(it->path(), root, gone).string();
    if (gone || !it->is_regular_file(gone) || gone || file.rfind("q7_m", 0) != 0) continue;
    if (file.size() >= 4 && file.compare(file.size() - 4, 4, ".tmp") == 0) continue;
    files.emplace_back(relative, engine.FolderFile(relative));
  }
  return files;
}

// The record a local copy holds, opened with the base name and the user id its file name carries
// ("<base>_<id in hex>.stat"); empty when it does not open.
std::string Opened(const std::string& path, std::string bytes) {
  const std::string file = fs::path(path).filename().string();
  const size_t cut = file.rfind('_');
  const size_t dot = file.rfind(".stat");
  if (cut == std::string::npos || dot == std::string::npos || dot < cut) return "";
  const uint64_t user = strtoull(file.substr(cut + 1, dot - cut - 1).c_str(), nullptr, 16);
  std::string record(QZSTEAM_STATS_FILE_MAX, '\0');
  if (QZSteam_OpenStatsFile(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()),
                            file.substr(0, cut).c_str(), user, record.data(),
                            static_cast<uint32_t>(record.size())) != QZSTEAM_STATS_READ) {
    return "";
  }
  return record;
}

// The record of the place-0 file (not a backup, not the remote copy).
std::string MainFile(const std::vector<std::pair<std::string, std::string>>& files) {
  for (const auto& [path, bytes] : files) {
    if (path.find("remote") == std::string::npos && path.find(".bak") == std::string::npos) return Opened(path, bytes);
  }
  return "";
}

// Whether the 32 bits of the value stand anywhere in the bytes, least significant bit first, at
// any bit position (DDL members need not start on a byte).
bool HoldsBits(const std::string& bytes, uint32_t value) {
  const size_t bits = bytes.size() * 8;
  for (size_t start = 0; start + 32 <= bits; start++) {
    bool all = true;
    for (int b = 0; b < 32 && all; b++) {
      const size_t at = start + static_cast<size_t>(b);
      all = ((static_cast<uint8_t>(bytes[at / 8]) >> (at % 8)) & 1u) == ((value >> b) & 1u);
    }
    if (all) return true;
  }
  return false;
}

// Leaves the game, sets and uploads, again until the offline file holds the value (a change is
// refused while the player is on the server, and finds no stats before the join loaded them).
std::string UploadUntilStored(q7test::EngineProcess* engine, const std::string& name, const std::string& set,
                              uint32_t value) {
  std::string file;
  q7test::WaitUntil(
      [&] {
        if (!engine->Running()) return true;
        engine->Send("disconnect");
        engine->Send(set);
        engine->Send("uploadStats");
        file = MainFile(StatsFiles(*engine, name));
        return HoldsBits(file, value);
      },
      q7test::kEngineStartPatienceMs, 250);
  return file;
}

TEST(EnginePlayerDataTest, APrivateStatComesBackFromTheOfflineFileAfterARestart) {
  constexpr uint32_t kExperience = 0x5A17C3E9;  // 1511507945
  constexpr uint32_t kKills = 0x2B6E1D4C;
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  const std::vector<std::string> join = {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"};
  std::vector<std::pair<std::string, std::string>> stored;
  {
    q7test::EngineProcess first("pd_first", join);
    ASSERT_TRUE(first.Started());
    const std::string file = UploadUntilStored(
        &first, "pd_first", "setPrivateStat privateMatchData experience " + std::to_string(kExperience), kExperience);
    ASSERT_TRUE(HoldsBits(file, kExperience)) << first.Stderr();
    // The format word 2, then the image.
    ASSERT_EQ(file.size(), 37892u);
    EXPECT_EQ(file.substr(0, 4), std::string("\x02\x00\x00\x00", 4));
    stored = StatsFiles(first, "pd_first");
    EXPECT_EQ(first.Quit(q7test::kEngineQuitPatienceMs), 0) << first.Stderr();
  }
  ASSERT_FALSE(stored.empty());
  q7test::EngineProcess second("pd_second", join, q7test::EngineStdout::kNull, {}, {}, stored);
  ASSERT_TRUE(second.Started());
  // A second change: the upload keeps the first run's value only when the file was read back.
  const std::string file = UploadUntilStored(
      &second, "pd_second", "setPrivateStat privateMatchData kills " + std::to_string(kKills), kKills);
  ASSERT_TRUE(HoldsBits(file, kKills)) << second.Stderr();
  EXPECT_TRUE(HoldsBits(file, kExperience)) << "the first run's value was not read back";
  EXPECT_EQ(second.Quit(q7test::kEngineQuitPatienceMs), 0) << second.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

// The DDL bytes of a record the lobby keeps for the user (its hex in the lobby's answer): the
// checksum word, then one zlib stream; empty when the record is missing or does not inflate.
std::string KeptRecord(q7test::TestService& lobby, const std::string& name) {
  const std::string kept = lobby.Control(R"({"cmd": "user_files"})");
  const std::string key = "\"" + name + "\": \"";
  const size_t at = kept.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  const std::string hex = kept.substr(from, kept.find('"', from) - from);
  std::string record;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) record += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  if (record.size() <= 4) return "";
  std::string bytes(65536, '\0');
  uLongf length = bytes.size();
  if (uncompress(reinterpret_cast<Bytef*>(bytes.data()), &length, reinterpret_cast<const Bytef*>(record.data() + 4),
                 record.size() - 4) != Z_OK) {
    return "";
  }
  bytes.resize(length);
  return bytes;
}

// Sets and uploads, again until the lobby keeps the value in the user's match-data record (the
// change finds no ranked stats before the sign-in has read them).
std::string UploadUntilKept(q7test::EngineProcess* engine, q7test::TestService& lobby, const std::string& set,
                            uint32_t value) {
  std::string bytes;
  q7test::WaitUntil(
      [&] {
        if (!engine->Running()) return true;
        engine->Send(set);
        engine->Send("uploadStats");
        bytes = KeptRecord(lobby, "mpdata");
        return HoldsBits(bytes, value);
      },
      q7test::kEngineStartPatienceMs, 250);
  return bytes;
}

class EngineOnlinePlayerDataTest : public q7test::EngineOnlineServicesTest {};

// Signed in with ranked stats, the player's records come from the lobby's user storage (none at
// first: defaults), a changed stat goes back there as its record, and the next run reads it back.
TEST_F(EngineOnlinePlayerDataTest, ARankedStatGoesToTheLobbyAndComesBackFromItInTheNextRun) {
  constexpr uint32_t kExperience = 0x5A17C3E9;
  constexpr uint32_t kKills = 0x2B6E1D4C;
  ASSERT_NE(lobby.Control(R"({"cmd": "user_files"})").find("\"files\": {}"), std::string::npos);
  const std::vector<std::string> ranked = OnlineArguments({"+set", "0xA3C69226", "1", "+unattended"});
  {
    q7test::EngineProcess first("pd_online_first", ranked);
    ASSERT_TRUE(first.Started());
    const std::string bytes = UploadUntilKept(
        &first, lobby, "setRankedStat rankedMatchData experience " + std::to_string(kExperience), kExperience);
    ASSERT_TRUE(HoldsBits(bytes, kExperience)) << first.Stderr() << lobby.Control(R"({"cmd": "arrived"})");
    EXPECT_EQ(bytes.size(), 21076u) << "the match data's DDL bytes";
    EXPECT_EQ(first.Quit(q7test::kEngineQuitPatienceMs), 0) << first.Stderr();
  }
  q7test::EngineProcess second("pd_online_second", ranked);
  ASSERT_TRUE(second.Started());
  // A second change: the upload keeps the first run's value only when the record was read back.
  const std::string bytes =
      UploadUntilKept(&second, lobby, "setRankedStat rankedMatchData kills " + std::to_string(kKills), kKills);
  ASSERT_TRUE(HoldsBits(bytes, kKills)) << second.Stderr();
  EXPECT_TRUE(HoldsBits(bytes, kExperience)) << "the first run's record was not read back";
  EXPECT_EQ(second.Quit(q7test::kEngineQuitPatienceMs), 0) << second.Stderr();
}

// In ranked play (the setting 0xfeeba516 at 1), joining someone else's match charges the division table's forfeit (-20) to the
// MMR the fresh data started from (the table's 1200, stored less 32768): the offline file keeps it.
TEST(EnginePlayerDataTest, JoiningARankedMatchChargesTheForfeitToTheStoredMMR) {
  constexpr uint32_t kFresh = static_cast<uint32_t>(1200 - 32768);
  constexpr uint32_t kCharged = static_cast<uint32_t>(1200 - 32768 - 20);
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  q7test::EngineRelay relay(port);
  q7test::EngineProcess client("pd_ranked", {"+set", "0xfeeba516", "1", "+connect",
                                             "127.0.0.1:" + std::to_string(relay.port()), "+unattended"});
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(q7test::PumpUntil({&relay}, [&] { return relay.reader.snapshotMessages.size() >= 5; },
                                q7test::kEngineStartPatienceMs))
      << "the client never became active" << relay.Trace();
  std::string file;
  q7test::WaitUntil(
      [&] {
        if (!client.Running()) return true;
        client.Send("disconnect");
        client.Send("uploadStats");
        file = MainFile(StatsFiles(client, "pd_ranked"));
        return HoldsBits(file, kCharged);
      },
      q7test::kEngineStartPatienceMs, 250);
  EXPECT_TRUE(HoldsBits(file, kCharged)) << client.Stderr();
  EXPECT_FALSE(HoldsBits(file, kFresh)) << "the forfeit was not charged";
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

// "prestigeReset" at the top rank promotes the offline player: the offline file keeps the kills
// the promotion keeps and loses the score and the experience it does not.
TEST(EnginePlayerDataTest, PrestigeResetKeepsOnlyWhatThePromotionKeepsInTheOfflineFile) {
  constexpr uint32_t kExperience = 0x0ABCDEF1;  // far past the top rank
  constexpr uint32_t kKills = 0x2B6E1D4C;
  constexpr uint32_t kScore = 0x3C7F2E5D;
  uint16_t port = 0;
  auto server = q7test::StartListenServer(&port);
  ASSERT_NE(server, nullptr);
  q7test::EngineProcess client("pd_prestige", {"+connect", "127.0.0.1:" + std::to_string(port), "+unattended"});
  ASSERT_TRUE(client.Started());
  std::string file = UploadUntilStored(&client, "pd_prestige",
                                       "setRankedStat rankedMatchData experience " + std::to_string(kExperience) +
                                           "; setRankedStat rankedMatchData kills " + std::to_string(kKills) +
                                           "; setRankedStat rankedMatchData score " + std::to_string(kScore),
                                       kScore);
  ASSERT_TRUE(HoldsBits(file, kScore) && HoldsBits(file, kKills) && HoldsBits(file, kExperience)) << client.Stderr();
  q7test::WaitUntil(
      [&] {
        if (!client.Running()) return true;
        client.Send("prestigeReset");
        client.Send("uploadStats");
        file = MainFile(StatsFiles(client, "pd_prestige"));
        return !file.empty() && !HoldsBits(file, kScore);
      },
      q7test::kEngineStartPatienceMs, 250);
  EXPECT_FALSE(HoldsBits(file, kScore)) << "no promotion" << client.Stderr();
  EXPECT_FALSE(HoldsBits(file, kExperience)) << "the experience starts again";
  EXPECT_TRUE(HoldsBits(file, kKills)) << "the kills are kept";
  EXPECT_EQ(client.Quit(q7test::kEngineQuitPatienceMs), 0) << client.Stderr();
  EXPECT_EQ(server->Quit(q7test::kEngineQuitPatienceMs), 0) << server->Stderr();
}

}  // namespace
