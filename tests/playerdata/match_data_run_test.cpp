// A listen server's online match of two players, recorded by the war game type, ends: its match
// data reaches the host's test lobby compressed, with the players', map's and game type's tags
// and the report that names the uploaded file.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "online/services/foundation/qv_test_support.h"
#include "support/engine_join.h"
#include "support/engine_online_services.h"
#include "support/engine_process.h"
#include "support/engine_zone.h"

namespace {

using q7test::EngineProcess;
using q7test::OutputHas;

constexpr int kPatienceMs = 60000;
constexpr uint64_t kFirstFileId = 20817;
constexpr uint64_t kTesterId = 76561197960287930ull;  // the platform service's users
constexpr uint64_t kSecondId = 76561197960287931ull;

using q7test::QvHex;

// The bits of the bytes, each byte's lowest first: the record's texts lie at any bit.
std::string Bits(const void* data, size_t size) {
  std::string out;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < size; i++) {
    for (int b = 0; b < 8; b++) out += (bytes[i] >> b & 1) ? '1' : '0';
  }
  return out;
}

bool HasText(const std::string& bits, const std::string& text) {
  return bits.find(Bits(text.c_str(), text.size() + 1)) != std::string::npos;
}

// A tag as the tags request carries it: two little-endian u64.
std::string Pair(uint64_t key, uint64_t value) {
  uint8_t bytes[16];
  std::memcpy(bytes, &key, 8);
  std::memcpy(bytes + 8, &value, 8);
  return QvHex(bytes, sizeof(bytes));
}

class EngineMatchDataUploadTest : public q7test::EngineJoinFixture {
 protected:
  void SetUp() override {
    q7test::EngineJoinFixture::SetUp();
    ASSERT_EQ(lobby.Control("{\"cmd\": \"record_ids\", \"first\": " + std::to_string(kFirstFileId) + "}"),
              "{\"ok\": true}");
  }
  // The bytes of the first data record of that id the lobby kept, empty when none arrived.
  std::string RecordHex(int id) {
    const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
    const std::string mark = "{\"id\": " + std::to_string(id) + ", ";
    for (size_t at = arrived.find(mark); at != std::string::npos; at = arrived.find(mark, at + 1)) {
      const size_t hex = arrived.find("\"hex\": \"", at);
      const size_t end = arrived.find('}', at);
      if (hex == std::string::npos || hex > end) continue;
      const size_t first = hex + 8;
      return arrived.substr(first, arrived.find('"', first) - first);
    }
    return "";
  }
  // The payloads of the requests of a service and task, by their first three typed bytes.
  std::vector<std::string> Requests(const std::string& prefix) {
    const std::string arrived = lobby.Control("{\"cmd\": \"arrived\"}");
    std::vector<std::string> out;
    const size_t end = arrived.find(']', arrived.find("\"requests\""));
    for (size_t at = arrived.find("\"" + prefix); at != std::string::npos && at < end;
         at = arrived.find("\"" + prefix, at + 1)) {
      out.push_back(arrived.substr(at + 1, arrived.find('"', at + 1) - at - 1));
    }
    return out;
  }
};

TEST_F(EngineMatchDataUploadTest, AnEndedWarMatchOfTwoPlayersUploadsItsRecordTagsAndReport) {
  EngineProcess host("match_data_host",
                     OnlineArguments(Peer({"+set", "ui_mapname", "mp_testmap", "+set", "ui_gametype", "war",
                                           "+unattended"})),
                     q7test::EngineStdout::kFile);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kPatienceMs)) << host.Stderr();
  q7test::TestZoneFolder folder("match_data_member_menu");
  const std::string zone = folder.BuildMenuZone(q7test::kJoinMemberMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess member("match_data_member", MemberArguments({"+unattended"}), q7test::EngineStdout::kFile, {zone});
  ASSERT_TRUE(member.Started());
  ASSERT_TRUE(OutputHas(member, "online: lobby connected", kPatienceMs)) << member.Stderr();
  host.Send("set 0xF19B6082 1");  // the online menu's mark of an online game
  ASSERT_TRUE(q7test::StartPrivateMatch(host, "Tester connected")) << host.Stdout() << host.Stderr();
  member.Send("connect_lobby " + std::to_string(q7test::kFirstPlatformLobbyId));
  ASSERT_TRUE(OutputHas(member, "Second connected", kPatienceMs)) << member.Stdout() << member.Stderr();
  // The match starts again with both players in it and lasts six seconds.
  host.Send("set scr_war_timelimit 0.1");
  host.Send("map_restart");

  std::string record;
  ASSERT_TRUE(q7test::WaitUntil([&] { return !(record = RecordHex(2)).empty() || !host.Running(); }, kPatienceMs, 100))
      << host.Stdout() << host.Stderr() << lobby.Control("{\"cmd\": \"arrived\"}");
  // A private match's record (2): the whole definition compressed, naming the map, the game type
  // and both players by their ids.
  const std::vector<uint8_t> packed = q7test::QvBytes(record);
  std::vector<uint8_t> data(0x3FC00);
  uLongf size = data.size();
  ASSERT_EQ(uncompress(data.data(), &size, packed.data(), packed.size()), Z_OK);
  const std::string bits = Bits(data.data(), size);
  EXPECT_TRUE(HasText(bits, "mp_testmap"));
  EXPECT_TRUE(HasText(bits, "war"));
  EXPECT_TRUE(HasText(bits, "1100001000056ba")) << "the host's id in hexadecimal";
  EXPECT_TRUE(HasText(bits, "1100001000056bb")) << "the member's";
  // The trail's header: 28800 bytes of samples, one every 2 s.
  const uint8_t header[] = {0x80, 0x70, 0, 0, 2};
  EXPECT_NE(bits.find(Bits(header, sizeof(header))), std::string::npos);

  // The report follows the tags and names the file the lobby gave the record.
  std::string report;
  ASSERT_TRUE(q7test::WaitUntil([&] { return !(report = RecordHex(4)).empty() || !host.Running(); }, kPatienceMs, 100))
      << lobby.Control("{\"cmd\": \"arrived\"}");
  const std::string id = ",id:" + std::to_string(kFirstFileId);
  EXPECT_EQ(report.substr(0, 6), QvHex("pl:", 3)) << report;
  EXPECT_NE(report.find(QvHex(id.data(), id.size())), std::string::npos) << report;
  // The tags for that file (data records' tags, task 2): the players, the map's and the game
  // type's indexes in the server's lists, the private match's category.
  const std::vector<std::string> tags = Requests("340302");
  ASSERT_EQ(tags.size(), 1u) << lobby.Control("{\"cmd\": \"arrived\"}");
  uint8_t file[8];
  std::memcpy(file, &kFirstFileId, 8);
  EXPECT_NE(tags[0].find(QvHex(file, 8)), std::string::npos) << tags[0];
  for (const std::string& pair : {Pair(4, kTesterId), Pair(4, kSecondId), Pair(1, 0), Pair(0, 1), Pair(8, 2)}) {
    EXPECT_NE(tags[0].find(pair), std::string::npos) << pair << " in " << tags[0];
  }
  EXPECT_EQ(member.Quit(kPatienceMs), 0) << member.Stderr();
  EXPECT_EQ(host.Quit(kPatienceMs), 0) << host.Stderr();
}

}  // namespace
