// The connection screen's texts: the status line of each connection state, and the server's
// message cut into centred lines while the client connects.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/cl_local.h"
#include "client/cl_main.h"
#include "client/cl_names.h"
#include "client/cl_scrn.h"
#include "core/config/localize.h"
#include "core/text/q_string.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "ui/menus/ui_main.h"
#include "ui/menus/ui_text.h"

namespace {

// Checks the connection screen at two points: status lines as the strings the UI calls return, and
// the server's message as the text commands it queues for the renderer. The fixture installs
// English texts and maps a 640 by 480 screen onto itself, so positions can be compared as written.
// Drawn walks the bytes of the current command list and returns its text commands in order.
// Connection state, server name and message are client globals written by the tests, and queued
// commands stay in the list until it is shut down and started again.
const char* English(const char* key) {
  // The packet count takes the place of &&1, so a count of 7 ends the line in "... 7".
  if (!strcmp(key, "EXE_AWAITINGCONNECTION")) return "Awaiting connection... &&1";
  if (!strcmp(key, "EXE_AWAITINGCHALLENGE")) return "Awaiting challenge... &&1";
  if (!strcmp(key, "EXE_AWAITINGGAMESTATE")) return "Awaiting gamestate...";
  if (!strcmp(key, "EXE_UPLOADINGSTATS")) return "Uploading stats...";
  if (!strcmp(key, "EXE_AWAITINGHOST")) return "Awaiting host...";
  return nullptr;
}

class UiConnectionTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Loc_ResetForTest();
    Loc_RegisterDvars();
    Loc_SetTranslationSourceForTest(English);
    R_InitCommandLists();
    CL_SetPlacementMode0();
    ScreenMapping_Set(CL_GetActiveScreenMapping(0), 0, 0, 640, 480, 640, 480);
  }
  void TearDown() override {
    R_ShutdownCommandLists();
    Loc_SetTranslationSourceForTest(nullptr);
    g_clLocal[0].connectionState = CA_DISCONNECTED;
    g_clConn[0].serverMessage[0] = 0;
  }
  struct DrawnLine {
    std::string text;
    GfxCmdDrawText cmd;
  };
  // The text commands in order, with the characters that follow each.
  static std::vector<DrawnLine> Drawn() {
    std::vector<DrawnLine> out;
    const GfxCmdList* list = R_GetCurrentCommandList();
    for (uint64_t at = 0; at + sizeof(GfxCmdHeader) <= list->used;) {
      GfxCmdHeader header;
      memcpy(&header, list->base + at, sizeof(header));
      // A size smaller than the header, such as 0, would keep the walk in place, and one past the
      // used bytes would read beyond the list.
      if (header.size < sizeof(header) || at + header.size > list->used) break;
      // The text must start within the command, or the length passed to strnlen below would wrap
      // around.
      if (header.id == RC_DRAW_TEXT && header.size > offsetof(GfxCmdDrawText, text)) {
        DrawnLine line{};
        // A short text can make the command smaller than the struct, so no more than its own size
        // is copied and the rest stays zero.
        memcpy(&line.cmd, list->base + at, sizeof(line.cmd) < header.size ? sizeof(line.cmd) : header.size);
        const char* text = reinterpret_cast<const char*>(list->base + at + offsetof(GfxCmdDrawText, text));
        line.text.assign(text, strnlen(text, header.size - offsetof(GfxCmdDrawText, text)));
        out.push_back(line);
      }
      at += header.size;
    }
    return out;
  }
};

TEST_F(UiConnectionTextTest, EachConnectionStateHasItsStatusLine) {
  struct Case {
    int state;
    const char* expected;  // null: none
  };
  const Case cases[] = {
      {CA_DISCONNECTED, nullptr},
      {CA_LOGO, nullptr},
      {CA_CONNECTING, "Awaiting connection... 7"},
      {CA_CHALLENGING, "Awaiting challenge... 7"},
      {CA_CONNECTED, "Awaiting gamestate..."},
      {CA_SENDINGSTATS, "Uploading stats..."},
      {CA_SYNCING, "Uploading stats..."},
      {CA_LOADING, "Awaiting host..."},
      {CA_PRIMED, "Awaiting host..."},
      {CA_ACTIVE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    ClConnectionInfo info{};
    info.connectionState = c.state;
    info.connectPacketCount = 7;
    const char* text = UI_GetConnectionStatusText(&info);
    if (!c.expected) {
      EXPECT_EQ(text, nullptr);
    } else {
      ASSERT_NE(text, nullptr);
      EXPECT_STREQ(text, c.expected);
    }
  }
}

TEST_F(UiConnectionTextTest, ARemoteServersLoadingStatusIsItsConnectionLineAndTheLocalOnesNone) {
  g_clLocal[0].connectionState = CA_CHALLENGING;
  g_clConn[0].connectPacketCount = 2;
  UI_SetLoadingMap("", "");
  I_strncpy(g_clRuntime.serverName, "127.0.0.1:28960", sizeof(g_clRuntime.serverName));
  const char* remote = UI_GetLoadingStatusText(0);
  ASSERT_NE(remote, nullptr);
  EXPECT_STREQ(remote, "Awaiting challenge... 2");
  UI_SetLoadingMap("mp_testmap", "dm");
  EXPECT_EQ(UI_GetLoadingStatusText(0), nullptr) << "its map is known";
  // The map is unknown again, so the null that follows is due to the server name alone.
  UI_SetLoadingMap("", "");
  I_strncpy(g_clRuntime.serverName, "localhost", sizeof(g_clRuntime.serverName));
  EXPECT_EQ(UI_GetLoadingStatusText(0), nullptr);
  // TearDown leaves the server name alone, so it is emptied here.
  g_clRuntime.serverName[0] = 0;
}

TEST_F(UiConnectionTextTest, TheServersMessageIsCutAtASpaceFromThe42ndCharacterOrAtThe59th) {
  const std::string a41(41, 'a'), a40(40, 'a'), b30(30, 'b'), x70(70, 'x');
  std::string e60;
  for (int i = 0; i < 60; i++) e60 += "\xc3\xa9";
  struct Case {
    const char* what;
    std::string message;
    std::vector<std::string> lines;
  };
  // In the second row the space is the 41st of 71 characters and is passed over, so the line ends
  // at 59: 40 a's, the space and 18 b's, which leaves 12 b's. In the fourth, 59 characters of two
  // bytes end at byte 118.
  const Case cases[] = {
      {"a space at the 42nd character ends the line and stays on it", a41 + " " + b30, {a41 + " ", b30}},
      {"a space at the 41st does not", a40 + " " + b30, {(a40 + " " + b30).substr(0, 59), b30.substr(30 - 12)}},
      {"no space: 59 characters", x70, {x70.substr(0, 59), x70.substr(59)}},
      {"a character of two bytes counts once and is never split", e60, {e60.substr(0, 118), e60.substr(118)}},
      {"a short message", "Server is full.", {"Server is full."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A restarted list holds the commands of this message only, so the line count is not mixed
    // with earlier rows.
    R_ShutdownCommandLists();
    R_InitCommandLists();
    g_clLocal[0].connectionState = CA_CONNECTING;
    I_strncpy(g_clConn[0].serverMessage, c.message.c_str(), sizeof(g_clConn[0].serverMessage));
    UI_DrawConnectionMessage(0);
    const std::vector<DrawnLine> drawn = Drawn();
    ASSERT_EQ(drawn.size(), c.lines.size());
    for (size_t i = 0; i < drawn.size(); i++) {
      EXPECT_EQ(drawn[i].text, c.lines[i]);
      // Lines are 22 units apart: the first at 299, a second at 321.
      EXPECT_FLOAT_EQ(drawn[i].cmd.y, 299.0f + 22.0f * static_cast<float>(i)) << "line " << i;
      EXPECT_EQ(drawn[i].cmd.color[0], 255);
      EXPECT_EQ(drawn[i].cmd.color[1], 255);
      EXPECT_EQ(drawn[i].cmd.color[2], 0) << "yellow";
    }
  }
}

TEST_F(UiConnectionTextTest, TheMessageIsShownOnlyBeforeTheServerAccepts) {
  I_strncpy(g_clConn[0].serverMessage, "Server is full.", sizeof(g_clConn[0].serverMessage));
  for (const int state : {CA_DISCONNECTED, CA_LOGO, CA_CONNECTED, CA_LOADING, CA_ACTIVE}) {
    SCOPED_TRACE(state);
    g_clLocal[0].connectionState = state;
    UI_DrawConnectionMessage(0);
    EXPECT_TRUE(Drawn().empty());
  }
  // The message has not changed since the loop, so the one command now queued shows that the state
  // decided.
  g_clLocal[0].connectionState = CA_CHALLENGING;
  UI_DrawConnectionMessage(0);
  EXPECT_EQ(Drawn().size(), 1u);
}

}  // namespace
