// The lobby search in running engines: one engine hosts a public lobby and advertises it through
// its lobby's matchmaking service; a second engine, hosting a lobby of its own on another test
// lobby that keeps the first one's registration, searches from its menu script and lists the
// first engine's session and not its own.

#include <gtest/gtest.h>

#include <string>

#include "lui_menu_run.h"
#include "support/engine_online_services.h"
#include "support/engine_playlist_file.h"

namespace {

using q7test::EngineProcess;
using q7test::kMenuRunKeysFile;
using q7test::kMenuRunPatienceMs;
using q7test::OutputHas;
using q7test::SavedBindingsHold;

// Once told to, the menu starts the search; F7 when it is complete with one session listed.
const char* const kMenuScript = R"(
local root = LUI.roots.UIRootFull
root.m_eventHandlers = root.m_eventHandlers or {}
local started, shown = false, false
root.m_eventHandlers.process_events = function(self, event)
  if shown then return end
  if not started then
    if Engine.GetDvarString("mm_run_search") ~= "1" then return end
    Matchmaking.StartSearch(0)
    started = true
  elseif Matchmaking.IsSearchComplete() and Matchmaking.GetSearchResultCount() == 1 then
    Engine.Exec("bind F7 +attack")
    shown = true
  end
end
)";

class EngineLuiMatchmakingSearchTest : public q7test::EngineOnlineServicesTest {
 protected:
  void SetUp() override {
    EngineOnlineServicesTest::SetUp();
    ASSERT_NE(searchLobby.port(), 0);
    ASSERT_EQ(searchLobby.Control(std::string("{\"cmd\": \"login\", \"secret\": \"") + kLoginSecret +
                                  "\", \"identity\": 1, \"value\": 4660}"),
              "{\"ok\": true}");
    for (q7test::TestService* l : {&lobby, &searchLobby}) {
      ASSERT_EQ(l->Control("{\"cmd\": \"title_files\", \"set\": {\"playlists_tu1.aggr\": {\"text\": \"" +
                           q7test::PlaylistFileJson() + "\"}}}"),
                "{\"ok\": true}");
    }
  }
  // Hosts the public lobby (asked again until the playlists have come) and waits until its
  // lobby keeps more sessions than before.
  static bool HostLobby(EngineProcess& engine, q7test::TestService& at, size_t before) {
    auto kept = [&] {
      const std::string records = at.Control("{\"cmd\": \"session_records\"}");
      size_t n = 0;
      for (size_t p = records.find("[\""); p != std::string::npos; p = records.find("[\"", p + 1)) n++;
      return n;
    };
    bool advertised = false;
    for (int i = 0; i < 20 && !advertised && engine.Running(); i++) {
      engine.Send("xstartlobby");
      advertised = q7test::WaitUntil([&] { return kept() > before || !engine.Running(); }, 3000, 50) && kept() > before;
    }
    return advertised && OutputHas(engine, "online: session advertised", kMenuRunPatienceMs);
  }

  q7test::TestService searchLobby{"lobby_server.py"};
};

TEST_F(EngineLuiMatchmakingSearchTest, ASearchingEngineListsTheSessionAnotherEngineAdvertised) {
  EngineProcess host("mm_search_host", OnlineArguments({"+unattended"}));
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(OutputHas(host, "online: lobby connected", kMenuRunPatienceMs)) << host.Stderr();
  ASSERT_TRUE(HostLobby(host, lobby, 0)) << host.Stderr();
  // The host's registration, as its lobby keeps it, is kept by the searcher's lobby too.
  const std::string records = lobby.Control("{\"cmd\": \"session_records\"}");
  const size_t list = records.find('[');
  ASSERT_NE(list, std::string::npos) << records;
  ASSERT_EQ(searchLobby.Control("{\"cmd\": \"add_session_records\", \"sessions\": " +
                                records.substr(list, records.rfind(']') - list + 1) + "}"),
            "{\"ok\": true}");

  q7test::TestZoneFolder folder("lui_matchmaking_search_run");
  const std::string zone = folder.BuildMenuZone(kMenuScript);
  ASSERT_FALSE(zone.empty()) << "zonetool failed, see " << (folder.Dir() / "zonetool.txt");
  EngineProcess searcher("mm_search_searcher",
                         OnlineArguments({"+set", "zq_lobbyPort", std::to_string(searchLobby.port()), "+unattended"}),
                         q7test::EngineStdout::kFile, {zone});
  ASSERT_TRUE(searcher.Started());
  ASSERT_TRUE(OutputHas(searcher, "online: lobby connected", kMenuRunPatienceMs)) << searcher.Stderr();
  ASSERT_TRUE(HostLobby(searcher, searchLobby, 1)) << searcher.Stderr();
  searcher.Send("set mm_run_search 1");
  EXPECT_TRUE(OutputHas(searcher, "online: 1 sessions found", kMenuRunPatienceMs)) << searcher.Stderr();
  EXPECT_TRUE(q7test::WaitUntil(
      [&] { return SavedBindingsHold(searcher, "bind F7 \"+attack\"") || !searcher.Running(); }, kMenuRunPatienceMs));
  EXPECT_TRUE(SavedBindingsHold(searcher, "bind F7 \"+attack\""))
      << searcher.FolderFile(kMenuRunKeysFile) << "\n" << searcher.Stderr();
  EXPECT_NE(searchLobby.Control("{\"cmd\": \"arrived\"}").find("\"event\": \"search\""), std::string::npos);
  EXPECT_EQ(searcher.Quit(kMenuRunPatienceMs), 0) << searcher.Stderr();
  EXPECT_EQ(host.Quit(kMenuRunPatienceMs), 0) << host.Stderr();
}

}  // namespace
