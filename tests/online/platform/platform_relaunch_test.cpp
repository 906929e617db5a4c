// The relaunch through the platform's run address: the encoding, the address each executable
// gets, what the platform layer makes of an address, and the refusals.

#include "online/platform/platform_relaunch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "core/platform/sys_paths.h"
#include "platform/process.h"

namespace {

// Checks the run address in both directions, from executable and arguments to address and back,
// and how a relaunch is refused. Starter takes the place of the real process start and records
// each call in s_started, which SetUp and the table loops renew so that calls counts one case.
// Setting the starter to null brings the real one back.
struct Started {
  int calls = 0;
  std::string path, arguments;
  bool answer = true;
};
Started s_started;

// Both pointers must be non-null, since they are assigned to strings. A relaunch with null
// arguments therefore has to arrive here as "".
bool Starter(const char* path, const char* arguments) {
  s_started.calls++;
  s_started.path = path;
  s_started.arguments = arguments;
  return s_started.answer;
}

class PlatformRelaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s_started = Started{};
    Platform_SetStarterForTest(Starter);
  }
  void TearDown() override { Platform_SetStarterForTest(nullptr); }
};

// Escapes are lowercase hex of the unsigned byte, so 0xE9 becomes %e9.
TEST_F(PlatformRelaunchTest, LettersAndDigitsStayEverythingElseIsEscaped) {
  const struct {
    const char* text;
    const char* encoded;
  } cases[] = {
      {"+", "%2b"},          {" ", "%20"},          {"\xE9", "%e9"}, {"aZ09", "aZ09"}, {"", ""},
      {nullptr, ""},         {"a-b.c", "a%2db%2ec"}, {"%", "%25"},
  };
  for (const auto& c : cases) {
    // Filled beforehand, so the empty and null cases prove that a terminator is written.
    char out[64] = "junk";
    EXPECT_TRUE(Platform_UrlEncode(c.text, out, sizeof(out)));
    EXPECT_STREQ(out, c.encoded) << (c.text ? c.text : "(null)");
  }
  // What does not fit is refused, never cut inside an escape.
  char small[4];
  // "ab%2b" needs six bytes with its terminator and is refused, while "%2b" needs exactly the four
  // there are.
  EXPECT_FALSE(Platform_UrlEncode("ab+", small, sizeof(small)));
  EXPECT_TRUE(Platform_UrlEncode("+", small, sizeof(small)));
  EXPECT_STREQ(small, "%2b");
}

TEST_F(PlatformRelaunchTest, EachExecutableRunsThroughItsAppAddress) {
  const std::string own = Plat_GetExecutablePath();
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole string is the name.
  const std::string ownName = own.substr(own.rfind('/') + 1);
  const struct {
    // Only the name after the last slash decides: /games/q7mp still starts the running program's
    // own path, and q7sp is looked for beside it. The arguments are escaped in the address but
    // reach the starter as they were given.
    std::string executable;
    const char* arguments;
    const char* url;
    std::string path;
    std::string passed;
  } cases[] = {
      {"/games/q7mp", " +set switchFromMP 1", "steam://run/4101//%20%2bset%20switchFromMP%201", own,
       " +set switchFromMP 1"},
      {"/games/q7sp", nullptr, "steam://run/4100//", std::string(Sys_GetExeDirectory()) + "/q7sp", ""},
      {own, "", "steam://run/4101//", own, ""},
      {ownName, "+map x", "steam://run/4101//%2bmap%20x", own, "+map x"},
  };
  for (const auto& c : cases) {
    s_started = Started{};
    EXPECT_TRUE(Platform_RelaunchExecutable(c.executable.c_str(), c.arguments)) << c.executable;
    EXPECT_STREQ(Platform_GetRunUrlForTest(), c.url);
    EXPECT_EQ(s_started.calls, 1);
    EXPECT_EQ(s_started.path, c.path);
    EXPECT_EQ(s_started.arguments, c.passed);
  }
  s_started = Started{};
  s_started.answer = false;
  EXPECT_FALSE(Platform_RelaunchExecutable("q7mp", "")) << "a refused run";
}

TEST_F(PlatformRelaunchTest, UnknownExecutablesAndOverlongArgumentsStartNothing) {
  int code = 0;
  EXPECT_FALSE(Platform_RelaunchExecutable("/games/other", ""));
  EXPECT_FALSE(Platform_RelaunchExecutable(nullptr, ""));
  // A trailing slash leaves an empty name, which is unknown too.
  EXPECT_FALSE(Platform_RelaunchExecutable("/games/q7mp/", ""));
  Platform_GetRelaunchError(&code);
  EXPECT_EQ(code, ENOENT);
  // 400 blanks are 1200 characters of address: refused rather than cut.
  EXPECT_FALSE(Platform_RelaunchExecutable("q7mp", std::string(400, ' ').c_str()));
  Platform_GetRelaunchError(&code);
  EXPECT_EQ(code, E2BIG);
  EXPECT_EQ(s_started.calls, 0);
}

// Escapes may use uppercase hex here, though the encoder writes lowercase. Refused are a raw
// blank, an escape cut short, escaped control characters such as %0a and %7f, and an app number
// beyond 32 bits.
TEST_F(PlatformRelaunchTest, OnlyAWellFormedRunAddressGivesArguments) {
  const struct {
    const char* url;
    bool ok;
    uint32_t app;
    const char* arguments;
  } cases[] = {
      {"steam://run/4101//%2bset%20a%201", true, 4101, "+set a 1"},
      {"steam://run/4100//", true, 4100, ""},
      {"steam://run/4101//%E9", true, 4101, "\xE9"},
      {"steam://run/4101/", false, 0, ""},
      {"steam://run//", false, 0, ""},
      {"steam://run/x//", false, 0, ""},
      {"steam://run/99999999999//", false, 0, ""},
      {"http://run/4101//", false, 0, ""},
      {"steam://run/4101//a b", false, 0, ""},
      {"steam://run/4101//%2", false, 0, ""},
      {"steam://run/4101//%zz", false, 0, ""},
      {"steam://run/4101//%0a", false, 0, ""},
      {"steam://run/4101//%7f", false, 0, ""},
      {nullptr, false, 0, ""},
  };
  for (const auto& c : cases) {
    uint32_t app = 0;
    char arguments[64] = "";
    EXPECT_EQ(Platform_ParseRunUrl(c.url, &app, arguments, sizeof(arguments)), c.ok) << (c.url ? c.url : "(null)");
    // After a refusal the outputs are not looked at, so the app and arguments of those rows mean
    // nothing.
    if (!c.ok) continue;
    EXPECT_EQ(app, c.app);
    EXPECT_STREQ(arguments, c.arguments);
  }
  // Room for two characters and the terminator, one short of "abc".
  char tiny[3];
  uint32_t app = 0;
  EXPECT_FALSE(Platform_ParseRunUrl("steam://run/1//abc", &app, tiny, sizeof(tiny))) << "no room";
}

TEST_F(PlatformRelaunchTest, AMissingExecutableFailsWithTheSystemsReason) {
  // Undoes the fixture's starter, so the system itself has to report the missing program.
  Platform_SetStarterForTest(nullptr);
  // The single-player program is not part of this build.
  EXPECT_FALSE(Platform_RelaunchExecutable("q7sp", "+set a 1"));
  int code = 0;
  const char* text = Platform_GetRelaunchError(&code);
  EXPECT_EQ(code, ENOENT);
  EXPECT_STRNE(text, "");
}

}  // namespace
