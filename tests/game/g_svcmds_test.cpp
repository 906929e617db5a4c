// The IP filter list: address parsing with zero bytes as wildcards, the three console commands,
// the text "g_banIPs" keeps and the table a level start rebuilds from it.
#include <gtest/gtest.h>

#include <string>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/config/dvar.h"
#include "game/g_level.h"
#include "game/g_level_fixture.h"
#include "game/g_svcmds.h"

namespace {

class IPFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Dvar_Shutdown();
    Dvar_Init();
    G_RegisterDvars();
    CmdBuf_Init();
    G_LoadIPFilters();
  }
  static bool Console(const char* line) {
    Cmd_Tokenize(line);
    const bool taken = G_ServerConsoleCommand();
    Cmd_PopTokenizer();
    return taken;
  }
  static std::string BanText() { return Dvar_GetStringByHash(G_DVAR_BAN_IPS); }
  static int InUse() {
    int n = 0;
    for (int i = 0; i < G_GetIPFilterCount(); i++) n += G_GetIPFilters()[i].compare != G_IPFILTER_FREE;
    return n;
  }
};

TEST(IPFilterParseTest, PartsBecomeBytesAndZeroPartsWildcards) {
  struct Case {
    const char* text;
    bool ok;
    uint32_t compare, mask;
  };
  // 129 digits: the first 127 make the part (2), the next digit is the separator, and the last
  // begins the second part.
  const std::string longPart = std::string(126, '0') + "257";
  const std::string huge = "99999999999999999999999999";       // 10^26 - 1 = 255 modulo 256
  const Case cases[] = {
      {"192.168.0.0", true, 0x0000A8C0u, 0x0000FFFFu},
      {"10.0.0.0", true, 0x0000000Au, 0x000000FFu},
      {"0", true, 0u, 0u},
      {"1.2.3.4", true, 0x04030201u, 0xFFFFFFFFu},
      {"1.2.3.4.5", true, 0x04030201u, 0xFFFFFFFFu},  // parsing stops after four parts
      {"256.1", true, 0x00000100u, 0x0000FF00u},      // 256 is 0 modulo 256: a wildcard
      {"1-2x3", true, 0x00030201u, 0x00FFFFFFu},      // any one character separates
      {huge.c_str(), true, 0x000000FFu, 0x000000FFu},
      {longPart.c_str(), true, 0x00000702u, 0x0000FFFFu},
      {"abc", false, 0, 0},
      {"", false, 0, 0},
      {"1..2", false, 0, 0},
      {"1.", false, 0, 0},
  };
  for (const Case& c : cases) {
    IPFilter f{};
    EXPECT_EQ(G_ParseIPFilter(c.text, &f), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(f.compare, c.compare) << c.text;
    EXPECT_EQ(f.mask, c.mask) << c.text;
  }
}

TEST_F(IPFilterTest, AddListAndRemoveKeepTheVariable) {
  EXPECT_TRUE(Console("addip 192.168.0.0"));
  EXPECT_EQ(BanText(), "192.168.0.0 ");
  EXPECT_TRUE(Console("LISTIP"));
  // Executing the variable's name prints its value.
  EXPECT_EQ(std::string(CmdBuf_GetText(), static_cast<size_t>(CmdBuf_GetLength())).rfind("g_banIPs\n", 0), 0u);
  EXPECT_TRUE(Console("addip abc"));
  EXPECT_TRUE(Console("addip"));
  EXPECT_EQ(BanText(), "192.168.0.0 ");
  EXPECT_TRUE(Console("addip 10"));
  EXPECT_EQ(BanText(), "192.168.0.0 10.0.0.0 ");
  EXPECT_TRUE(Console("removeip 192.168.0.0"));
  EXPECT_EQ(BanText(), "10.0.0.0 ");
  EXPECT_TRUE(Console("removeip 192.168.0.0"));
  EXPECT_EQ(BanText(), "10.0.0.0 ");
  // The freed slot is taken again before the table grows.
  EXPECT_TRUE(Console("addip 7.7.7.7"));
  EXPECT_EQ(BanText(), "7.7.7.7 10.0.0.0 ");
  EXPECT_EQ(G_GetIPFilterCount(), 2);
  EXPECT_FALSE(Console("kick all"));
  EXPECT_FALSE(Console(""));
}

TEST_F(IPFilterTest, LoadTakesOnlyWordsThatASpaceEnds) {
  struct Case {
    const char* text;
    int filters;
    const char* after;
  };
  const Case cases[] = {
      {"1.2.3.4", 0, "1.2.3.4"},  // no word taken: the variable is not rewritten
      {"1.2.3.4 ", 1, "1.2.3.4 "},
      {"  1.2.3.4    5.6 x 9", 2, "1.2.3.4 5.6.0.0 "},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    Dvar_SetStringByHash(G_DVAR_BAN_IPS, "g_banIPs", c.text);
    G_LoadIPFilters();
    EXPECT_EQ(InUse(), c.filters) << c.text;
    EXPECT_EQ(BanText(), c.after) << c.text;
  }
}

TEST_F(IPFilterTest, AFilterTheVariableCannotHoldIsRefused) {
  // 63 addresses of 15 digits fill 1008 characters; a 64th of 16 characters would not fit.
  for (int i = 0; i < 63; i++) Console("addip 255.255.255.254");
  const std::string full = BanText();
  EXPECT_EQ(full.size(), 63u * 16u);
  Console("addip 255.255.255.253");
  EXPECT_EQ(BanText(), full);
  EXPECT_EQ(InUse(), 63);
  Console("addip 1.1.1.1");  // 8 characters still fit
  EXPECT_EQ(BanText(), full + "1.1.1.1 ");
}

TEST_F(IPFilterTest, LoadKeepsOnlyWhatTheVariableCanHoldAgain) {
  // 300 one-digit words fit the variable as typed, but each is written back as "1.0.0.0 ":
  // 127 of them fill 1016 characters, and the table keeps no filter the text lost.
  std::string words;
  for (int i = 0; i < 300; i++) words += "1 ";
  Dvar_SetStringByHash(G_DVAR_BAN_IPS, "g_banIPs", words.c_str());
  G_LoadIPFilters();
  EXPECT_EQ(InUse(), 127);
  EXPECT_EQ(BanText().size(), 127u * 8u);
  G_LoadIPFilters();
  EXPECT_EQ(InUse(), 127);
}

using IPFilterLevelTest = LevelTest;

TEST_F(IPFilterLevelTest, TheLevelStartReadsTheVariable) {
  G_RegisterDvars();
  Dvar_SetStringByHash(G_DVAR_BAN_IPS, "g_banIPs", "3.3.0.0 4.4.4.4 ");
  StartLevel();
  EXPECT_EQ(G_GetIPFilterCount(), 2);
  EXPECT_EQ(G_GetIPFilters()[0].compare, 0x00000303u);
  EXPECT_EQ(G_GetIPFilters()[1].mask, 0xFFFFFFFFu);
}

}  // namespace
