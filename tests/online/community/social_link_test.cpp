// The social-network link against the test lobby: linking by user name and password and what
// each answer shows, the check of the stored link, unlinking, losing the online state, and the
// linked friends' pages.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config/cmd_buffer.h"
#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/community/social_link.h"
#include "online/platform/live_service.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_test_support.h"
#include "online/services/qv_test_lobby.h"

namespace {

// The module reads time through TestClock, so delays pass only when a test adds to this value.
// SetUp puts it at 100000 before each test.
uint32_t g_now = 1;
uint32_t TestClock() { return g_now; }

// Both menu hooks append here in call order, which lets a test compare the exact sequence. A test
// that does so clears the list just before the step it examines.
std::vector<std::string> g_menus;  // "+name" opened, "-name" closed
bool g_clientActive = true;
bool g_cgame = false;
void OpenMenu(const char* name) { g_menus.push_back(std::string("+") + name); }
void CloseMenu(const char* name) { g_menus.push_back(std::string("-") + name); }

const char* Text(uint32_t hash) { return Dvar_GetStringByHash(hash); }
void SetText(uint32_t hash, const char* text) { Dvar_SetStringByHash(hash, nullptr, text); }

// Runs the link and friends modules against the lobby the base fixture has logged in to, with the
// clock and the menu hooks replaced. Each test starts with both features enabled, a user name and
// password set and no delay scheduled, so the first SocialLink_Frame may already ask for the
// stored link.
class SocialLinkTest : public q7test::QvLoggedInLobbyTest {
 protected:
  static void SetUpTestSuite() { Sys_InitMainThread(); }
  void SetUp() override {
    QvLoggedInLobbyTest::SetUp();
    g_now = 100000;
    g_menus.clear();
    g_clientActive = true;
    g_cgame = false;
    // Clock and hooks go in before the Init calls, so whatever the modules read while starting
    // already comes from the test.
    SocialLink_SetClockForTest(TestClock);
    SocialLink_SetHooks({[] { return g_cgame; }, [] { return g_clientActive; }, OpenMenu, CloseMenu});
    SocialLink_Init();
    SocialLink_RegisterCommands();
    SocialFriends_Init();
    // Three separate conditions make the service usable: the service pointer, the connection state
    // and the online flag. Tests take away the pointer or the flag on its own to see how the
    // module reacts.
    zqLobbyService_SetForTest(&service);
    zqLobbyConnection_SetState(ZQ_LOBBY_CONNECTED);
    Live_SetOnlineServiceConnectedForTest(true);
    PublisherVariables_SetReadyForTest(true);
    PublisherVariables_SetIntForTest(SOCIAL_PV_LINK_ENABLED, 1);
    PublisherVariables_SetIntForTest(SOCIAL_PV_FRIENDS_ENABLED, 1);
    // With no minimum spacing, one page can be fetched right after another while g_now stands
    // still, as the paging test does.
    PublisherVariables_SetIntForTest(SOCIAL_PV_MIN_FETCH_MS, 0);
    SetText(SOCIAL_DVAR_USER_NAME, "someone");
    SetText(SOCIAL_DVAR_PASSWORD, "secret-word");
    // The login has already sent requests of its own. Taking the count now keeps them out of the
    // first NewRequests.
    seen_ = RequestCount();
  }
  // The modules are shut down while the service pointer is still set, then initialised again so
  // that no link or friends state reaches the next test. The base fixture goes last because it
  // owns the lobby login used until here.
  void TearDown() override {
    SocialLink_Shutdown();
    SocialFriends_Shutdown();
    SocialLink_Init();
    SocialFriends_Init();
    SocialLink_SetHooks({});
    SocialLink_SetClockForTest(nullptr);
    PublisherVariables_SetReadyForTest(false);
    Live_SetOnlineServiceConnectedForTest(false);
    zqLobbyConnection_SetState(0);
    zqLobbyService_SetForTest(nullptr);
    QvLoggedInLobbyTest::TearDown();
  }
  // Refers to the module's live state for index 0, not to a copy, so each call shows what the
  // latest frame left.
  const SocialLinkState& State() { return *SocialLink_GetState(0); }
  // Counts quotation marks instead of parsing the reply. Two requests give three strings with the
  // key, so 6 quotes / 2 - 1 = 2, and an empty list gives 2 / 2 - 1 = 0. This holds as long as no
  // request text contains a quote of its own.
  size_t RequestCount() {
    const std::string text = lobby.Control(R"({"cmd": "arrived"})");
    size_t quotes = 0;
    for (char c : text) quotes += c == '"';
    return quotes / 2 - 1;  // the key "requests", then one string per request
  }
  // Requests that reached the lobby since the last call.
  size_t NewRequests() {
    // Every call moves the mark, so a request is reported once; call it and drop the result to
    // ignore what has arrived so far.
    const size_t now = RequestCount();
    const size_t fresh = now - seen_;
    seen_ = now;
    return fresh;
  }
  // Frames until the link is no longer waiting on the service.
  void RunLink() {
    // Each turn runs a frame before looking at pending, because it is the frame that takes the
    // answer in. An ASSERT here leaves only this helper, so a caller that must stop as well wraps
    // the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(PumpUntil([&] {
      SocialLink_Frame(0);
      return !State().pending;
    }));
  }
  void RunFetch() {
    // A download must already be running; without this check one that never started would pass for
    // a finished one. The wait ends on any other state, whether done, refused or waiting to retry,
    // and the caller checks which.
    ASSERT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_FETCHING);
    ASSERT_TRUE(PumpUntil([&] {
      SocialFriends_Frame(0);
      return SocialFriends_GetFetchState(0) != SOCIAL_FETCH_FETCHING;
    }));
  }
  // A linked-account answer of one account named `name`.
  static std::string Linked(uint32_t code, const char* name) {
    // The fields must be written in the order the answer is read: the account's id, then the name
    // with its field size. No test looks at the id.
    qvByteBuffer b(4096, true);
    b.writeUInt64(0x77);
    b.writeString(name, QV_LINKED_NAME_SIZE);
    return "{\"code\": " + std::to_string(code) + ", \"count\": 1, \"results\": \"" + q7test::QvHex(b) + "\"}";
  }
  // A page of friends: (first name, second name, platform id, ordering value) each, of `total`.
  struct Friend {
    const char* first;
    const char* second;
    uint64_t id, order;
  };
  // The order on the wire differs from the order in Friend: ordering value, first name, id, second
  // name, then an empty blob. The total is given apart from the number of records, so a page of
  // 100 can belong to a list of 230.
  static std::string Page(const std::vector<Friend>& friends, uint32_t total) {
    // The largest page built here has 100 friends, which leaves about 2600 of the 262144 bytes for
    // each.
    qvByteBuffer b(1u << 18, true);
    for (const Friend& f : friends) {
      b.writeUInt64(f.order);
      b.writeString(f.first, QV_LINKED_NAME_SIZE);
      b.writeUInt64(f.id);
      b.writeString(f.second, QV_LINKED_SECOND_NAME_SIZE);
      b.writeBlob("", 0);
    }
    return "{\"code\": 0, \"count\": " + std::to_string(friends.size()) + ", \"total\": " + std::to_string(total) +
           ", \"results\": \"" + q7test::QvHex(b) + "\"}";
  }
  // Gives consecutive ids under identical names: Numbered(0x100, 3) yields 0x100, 0x101 and 0x102.
  // The id in row 0 is then enough to tell which page is loaded.
  static std::vector<Friend> Numbered(uint64_t first, int count) {
    std::vector<Friend> all;
    for (int i = 0; i < count; i++) all.push_back({"F", "S", first + static_cast<uint64_t>(i), 0});
    return all;
  }
  // Links with the given answers (the link's, then any after it) and leaves the link idle.
  void Authenticate(const std::string& answer) {
    // The answers are queued before the command because the command sends the request at once; the
    // state is already REGISTERING when it returns. Further answers, separated by commas, serve
    // the requests that follow. After a successful link the friends download is still running, and
    // RunFetch finishes it.
    Script(answer);
    Cmd_ExecuteString(0, 0, "authenticatefacebook");
    ASSERT_EQ(State().state, SOCIAL_LINK_REGISTERING);
    RunLink();
  }
  // Tells only whether the entry occurs, not when or how often. Tests that care about the order
  // compare g_menus itself.
  static bool Listed(const std::string& entry) {
    for (const std::string& m : g_menus) {
      if (m == entry) return true;
    }
    return false;
  }
  static bool Opened(const char* name) { return Listed(std::string("+") + name); }
  static bool Closed(const char* name) { return Listed(std::string("-") + name); }

 private:
  size_t seen_ = 0;
};

// The case with both fields empty reports the user name, so that field is checked before the
// password. A refusal leaves the link in its CHECK state, which means the check of the stored link
// is still to come.
TEST_F(SocialLinkTest, MissingCredentialsAreRefusedWithoutAskingTheService) {
  struct Case {
    const char* user;
    const char* password;
    const char* message;
  };
  const Case cases[] = {
      {"someone", "", "MENU_FACEBOOK_PASSWORD_NOT_SET"},
      {"", "secret-word", "MENU_FACEBOOK_USERNAME_NOT_SET"},
      {"", "", "MENU_FACEBOOK_USERNAME_NOT_SET"},
  };
  for (const Case& c : cases) {
    // The whole list is compared below, so entries of the previous case must go first.
    g_menus.clear();
    SetText(SOCIAL_DVAR_USER_NAME, c.user);
    SetText(SOCIAL_DVAR_PASSWORD, c.password);
    Cmd_ExecuteString(0, 0, "authenticatefacebook");
    EXPECT_STREQ(Text(SOCIAL_DVAR_MESSAGE), c.message) << c.user << "/" << c.password;
    EXPECT_EQ(g_menus, (std::vector<std::string>{"-popup_facebook_authenticating", "+popup_facebook_authentication_popup"}));
    EXPECT_EQ(State().state, SOCIAL_LINK_CHECK);
    EXPECT_EQ(NewRequests(), 0u);
  }
  // Without the service nothing is asked either.
  zqLobbyService_SetForTest(nullptr);
  // The user name is still empty from the last case. Getting the unavailable message anyway shows
  // that a missing service is noticed before a missing name.
  SetText(SOCIAL_DVAR_PASSWORD, "secret-word");
  Cmd_ExecuteString(0, 0, "authenticatefacebook");
  EXPECT_STREQ(Text(SOCIAL_DVAR_MESSAGE), "MENU_FACEBOOK_UNAVAILABLE");
  zqLobbyService_SetForTest(&service);
  EXPECT_EQ(NewRequests(), 0u);
}

// Covers the answers to a link the player asked for. Here 3602 ends as NOT_LINKED, while the same
// code in answer to the check of a stored link gives REFUSED.
TEST_F(SocialLinkTest, EachLinkAnswerEndsInItsMessage) {
  struct Case {
    uint32_t code;
    const char* message;
    SocialLinkStatus status;
  };
  // 3601 and 3602 share one message, and 17 stands for codes without a message of their own, which
  // fall to the general error.
  const Case cases[] = {
      {0, "MENU_FACEBOOK_OK", SOCIAL_LINK_LINKED},
      {3601, "MENU_FACEBOOK_AUTH_FAIL", SOCIAL_LINK_NOT_LINKED},
      {3602, "MENU_FACEBOOK_AUTH_FAIL", SOCIAL_LINK_NOT_LINKED},
      {3606, "MENU_FACEBOOK_UNAVAILABLE", SOCIAL_LINK_NOT_LINKED},
      {3609, "MENU_FACEBOOK_DISABLED_FOR_USER", SOCIAL_LINK_NOT_LINKED},
      {3611, "MENU_FACEBOOK_MAX_ACCOUNTS", SOCIAL_LINK_NOT_LINKED},
      {3614, "MENU_FACEBOOK_ALREADY_REGISTERED", SOCIAL_LINK_NOT_LINKED},
      {17, "MENU_FACEBOOK_ERROR", SOCIAL_LINK_NOT_LINKED},
  };
  for (const Case& c : cases) {
    // The first case succeeds and starts a download. Without a new start, the later cases would
    // find the account linked and the fetch state no longer NEVER.
    SocialLink_Init();
    SocialFriends_Init();
    g_menus.clear();
    // The previous case emptied the password when it was sent, so without this line the command
    // would be refused before reaching the service. The user name survives an answered link and
    // needs no resetting.
    SetText(SOCIAL_DVAR_PASSWORD, "secret-word");
    // Success needs an account in the answer; a refusal is the bare code.
    ASSERT_NO_FATAL_FAILURE(Authenticate(c.code ? "{\"code\": " + std::to_string(c.code) + "}" : Linked(0, "Me Linked")));
    EXPECT_STREQ(Text(SOCIAL_DVAR_MESSAGE), c.message) << c.code;
    EXPECT_EQ(State().linkStatus, c.status) << c.code;
    EXPECT_EQ(State().state, SOCIAL_LINK_IDLE);
    EXPECT_TRUE(Opened("popup_facebook_authentication_popup")) << c.code;
    // The form is closed only by success; after a refusal it has not been closed and the result
    // popup is opened all the same.
    EXPECT_EQ(Closed("popup_facebook_authenticate"), c.code == 0) << c.code;
    // The typed password is gone once it was sent, whatever the answer.
    EXPECT_STREQ(Text(SOCIAL_DVAR_PASSWORD), "") << c.code;
    EXPECT_EQ(Facebook_IsLoggedIn(0), c.code == 0);
    // A made link starts the friends download.
    EXPECT_EQ(SocialFriends_GetFetchState(0), c.code == 0 ? SOCIAL_FETCH_FETCHING : SOCIAL_FETCH_NEVER) << c.code;
    // Ends the download that the successful case has left running, before the next case
    // initialises the module again.
    SocialFriends_Shutdown();
  }
  // The last case was refused, so the name linked in the first case must not have survived.
  EXPECT_STREQ(SocialLink_LinkedName(0), "");
}

TEST_F(SocialLinkTest, ThePasswordIsNeverArchivedAndOnlyItsMaskIsShown) {
  // The lookup hands out a const pointer, hence the cast further down. The pointer stays in use
  // across the frame, so the final check reads the same dvar.
  const Dvar* password = Dvar_FindByHash(SOCIAL_DVAR_PASSWORD);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(password->flags & DVAR_ARCHIVE, 0u);
  // Marked for archiving (as "seta" marks it), it is unmarked before the next frame's work.
  Dvar_AddFlags(const_cast<Dvar*>(password), DVAR_ARCHIVE);
  SocialLink_Frame(0);
  EXPECT_EQ(password->flags & DVAR_ARCHIVE, 0u);
  Cmd_ExecuteString(0, 0, "editfacebookpassword");
  // "secret-word" has 11 characters and gives 11 stars, so the mask shows the length of a short
  // password.
  EXPECT_STREQ(Text(SOCIAL_DVAR_MASKED_PASSWORD), "***********");
  // With 300 characters the mask stops at SOCIAL_MASK_MAX stars, so it no longer tells the length.
  const std::string longest(300, 'x');
  SetText(SOCIAL_DVAR_PASSWORD, longest.c_str());
  Cmd_ExecuteString(0, 0, "editfacebookpassword");
  EXPECT_EQ(std::string(Text(SOCIAL_DVAR_MASKED_PASSWORD)), std::string(SOCIAL_MASK_MAX, '*'));
}

// A stored link that is found behaves like one just made: the name is known, the button offers to
// unregister, and the friends download starts without a further command.
TEST_F(SocialLinkTest, TheStoredLinkIsCheckedOnceTheFirstDelayHasPassed) {
  PublisherVariables_SetIntForTest(SOCIAL_PV_FIRST_CHECK, 750);
  SocialLink_ScheduleFirstCheck(0);
  // Two answers are needed, one for the check and one for the download that follows it.
  Script(Linked(0, "Me Linked") + ", " + Page(Numbered(0x100, 3), 3));
  SocialLink_Frame(0);
  EXPECT_FALSE(State().pending);
  // The check was scheduled at 100000, so this is 100750, exactly the delay. The comparison is
  // strict, and the request goes out one millisecond later at 100751.
  g_now += 750;
  SocialLink_Frame(0);
  EXPECT_FALSE(State().pending) << "due only after the delay";
  g_now += 1;
  SocialLink_Frame(0);
  ASSERT_TRUE(State().pending);
  RunLink();
  EXPECT_TRUE(Facebook_IsLoggedIn(0));
  EXPECT_STREQ(SocialLink_LinkedName(0), "Me Linked");
  EXPECT_STREQ(SocialLink_ButtonText(0), "MENU_FACEBOOK_UN_REGISTER");
  RunFetch();
  EXPECT_EQ(SocialFriends_GetCount(0), 3u);
  EXPECT_EQ(Dvar_GetIntByHash(SOCIAL_DVAR_FRIEND_COUNT), 3);
  EXPECT_STREQ(SocialFriends_ListHelp(0), "");
}

// Goes through the three outcomes of the check: an answer without an account, a refused link and
// an error worth retrying. Each part starts from SocialLink_Init, after which a frame asks at once
// because no first delay was scheduled.
TEST_F(SocialLinkTest, CheckAnswersSetTheLinkStatusOrWaitLonger) {
  // No account: not linked, known.
  Script(R"({"code": 0})");
  SocialLink_Frame(0);
  RunLink();
  EXPECT_EQ(State().linkStatus, SOCIAL_LINK_NOT_LINKED);
  EXPECT_TRUE(State().statusKnown);
  EXPECT_STREQ(SocialFriends_ListHelp(0), "MENU_FACEBOOK_HELP_NOT_REGISTERED");
  // A refused stored link.
  SocialLink_Init();
  Script(R"({"code": 3602})");
  SocialLink_Frame(0);
  RunLink();
  EXPECT_EQ(State().linkStatus, SOCIAL_LINK_REFUSED);
  EXPECT_STREQ(SocialLink_ActionHelp(0), "MENU_FACEBOOK_AUTH_FAIL_ON_REGISTER");
  // Any other error waits 2 s, then 4 s, and asks again.
  SocialLink_Init();
  // One answer is used per check, so the third attempt is the one that succeeds.
  Script(R"({"code": 5}, {"code": 5}, {"code": 0})");
  SocialLink_Frame(0);
  RunLink();
  EXPECT_EQ(State().state, SOCIAL_LINK_CHECK);
  // The first failure at 100000 sets the next check to 102000. The second, at 102001, sets it to
  // 106001. Each wait is stepped over by one millisecond because a check is due only after its
  // time.
  EXPECT_EQ(State().nextCheckTime, static_cast<int32_t>(g_now + 2000));
  g_now += 2001;
  SocialLink_Frame(0);
  RunLink();
  EXPECT_EQ(State().nextCheckTime, static_cast<int32_t>(g_now + 4000));
  g_now += 4001;
  SocialLink_Frame(0);
  RunLink();
  EXPECT_EQ(State().state, SOCIAL_LINK_IDLE);
  // A successful answer clears the count of failures, so they do not lengthen a later wait.
  EXPECT_EQ(State().retryCount, 0u);
}

TEST_F(SocialLinkTest, ANegativeFirstDelayWaitsForTheStartCommand) {
  PublisherVariables_SetIntForTest(SOCIAL_PV_FIRST_CHECK, -1);
  SocialLink_ScheduleFirstCheck(0);
  // One hundred seconds pass, far beyond any delay used in this file, to show that -1 means no
  // time at all and not a short one.
  g_now += 100000;
  SocialLink_Frame(0);
  EXPECT_FALSE(State().pending);
  EXPECT_EQ(NewRequests(), 0u);
  Script(R"({"code": 0})");
  Cmd_ExecuteString(0, 0, "startfacebook");
  SocialLink_Frame(0);
  EXPECT_TRUE(State().pending);
  RunLink();
  // Nothing starts while the client game runs.
  SocialLink_Init();
  // After Init a frame would normally start the check, as the tests above show, so the running
  // client game is all that holds it back here. No answer is queued since no request may go out.
  g_cgame = true;
  SocialLink_Frame(0);
  EXPECT_FALSE(State().pending);
}

TEST_F(SocialLinkTest, LosingTheOnlineStateWhileLinkingShowsUnavailableAndChecksAfresh) {
  // The lobby takes the request and never answers, which keeps the link pending until the online
  // flag is dropped.
  Script(R"({"silent": true})");
  Cmd_ExecuteString(0, 0, "authenticatefacebook");
  ASSERT_EQ(State().state, SOCIAL_LINK_REGISTERING);
  // The link request reaches the lobby (which keeps silent) before the state goes.
  ASSERT_TRUE(PumpUntil([&] { return NewRequests() == 1; }));
  g_menus.clear();
  Live_SetOnlineServiceConnectedForTest(false);
  SocialLink_Frame(0);
  // The first two entries close the popups that may be open. The last two are the usual pair for
  // showing a result, which is why the authenticating popup is closed twice.
  EXPECT_EQ(g_menus, (std::vector<std::string>{"-popup_facebook_authenticating", "-popup_facebook",
                                                "-popup_facebook_authenticating",
                                                "+popup_facebook_authentication_popup"}));
  EXPECT_STREQ(Text(SOCIAL_DVAR_MESSAGE), "MENU_FACEBOOK_UNAVAILABLE");
  EXPECT_EQ(State().state, SOCIAL_LINK_CHECK);
  // Losing the online state clears the typed name, unlike an answer from the service, which leaves
  // it.
  EXPECT_STREQ(Text(SOCIAL_DVAR_USER_NAME), "");
  EXPECT_FALSE(State().statusKnown);
  // Online again, on a new lobby link (the silent request went with the old one): one fresh check.
  service.disconnect();
  ASSERT_NO_FATAL_FAILURE(q7test::QvLogInToTestLobby(lobby, service));
  // Drops the requests of the second login, so the count of 1 below is the check alone and also
  // proves that the interrupted link was not sent again.
  NewRequests();
  Live_SetOnlineServiceConnectedForTest(true);
  Script(R"({"code": 0})");
  SocialLink_Frame(0);
  ASSERT_TRUE(State().pending);
  RunLink();
  EXPECT_EQ(NewRequests(), 1u);
  EXPECT_TRUE(State().statusKnown);
}

TEST_F(SocialLinkTest, UnlinkingClearsTheCredentialsAndThePage) {
  ASSERT_NO_FATAL_FAILURE(Authenticate(Linked(0, "Me Linked") + ", " + Page(Numbered(0x100, 2), 2)));
  RunFetch();
  ASSERT_EQ(SocialFriends_GetCount(0), 2u);
  // Set to a known value, so that the empty name at the end can only come from unlinking.
  SetText(SOCIAL_DVAR_USER_NAME, "someone");
  struct Case {
    const char* answer;
    const char* message;
  };
  // The two failures come first because success removes the link. Since the command is accepted
  // again after each, a failed unlink leaves the link ready for another attempt.
  const Case cases[] = {
      {R"({"code": 3606})", "MENU_FACEBOOK_UNAVAILABLE"},
      {R"({"code": 40})", "MENU_FACEBOOK_ERROR"},
      {R"({"code": 0})", "MENU_FACEBOOK_UNREGISTER_OK"},
  };
  for (const Case& c : cases) {
    g_menus.clear();
    Script(c.answer);
    Cmd_ExecuteString(0, 0, "unregisterfacebook");
    ASSERT_EQ(State().state, SOCIAL_LINK_UNREGISTERING);
    RunLink();
    EXPECT_STREQ(Text(SOCIAL_DVAR_MESSAGE), c.message);
    // Only the first and last entries are fixed: the progress popup closes before anything else
    // and the result opens after everything else.
    EXPECT_EQ(g_menus.front(), "-popup_facebook_unregistering");
    EXPECT_EQ(g_menus.back(), "+popup_facebook_authentication_popup");
  }
  EXPECT_FALSE(Facebook_IsLoggedIn(0));
  EXPECT_STREQ(Text(SOCIAL_DVAR_USER_NAME), "");
  EXPECT_EQ(SocialFriends_GetCount(0), 0u);
  EXPECT_EQ(SocialFriends_GetList(0)->offset, 0u);
}

TEST_F(SocialLinkTest, TwoHundredThirtyFriendsComeInThreePages) {
  // Service order, names alternating: a sort would move them.
  std::vector<Friend> first;
  // Ids fall from 0x1064 in row 0 to 0x1001 in row 99 while the names go b, a, b, a. Sorting by
  // name or by id would therefore change row 0.
  for (int i = 0; i < 100; i++) first.push_back({i % 2 ? "a" : "b", "S", 0x1000 + static_cast<uint64_t>(100 - i), 0});
  // The link and all three pages are queued now, because each later page request takes the next
  // answer. The pages hold 100 + 100 + 30 friends, which makes the total of 230.
  ASSERT_NO_FATAL_FAILURE(Authenticate(Linked(0, "Me Linked") + ", " + Page(first, 230) + ", " +
                                       Page(Numbered(0x2000, 100), 230) + ", " + Page(Numbered(0x3000, 30), 230)));
  RunFetch();
  // The list is refilled in place, so this pointer stays good across the pages and shows the
  // current one.
  const SocialFriendsList* l = SocialFriends_GetList(0);
  EXPECT_EQ(l->offset, 0u);
  EXPECT_EQ(l->total, 230u);
  EXPECT_FALSE(SocialFriends_HasPreviousPage(0));
  EXPECT_TRUE(SocialFriends_HasNextPage(0));
  SocialFriends_Sort(0);
  EXPECT_EQ(SocialFriends_IdAt(0, 0), 0x1000u + 100) << "a page of a longer list is not sorted";
  SocialFriends_PreviousPage(0);
  EXPECT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_DONE) << "no page before the first";

  SocialFriends_NextPage(0);
  // The old page is emptied as soon as the next is asked for, and the count the menus read drops
  // to 0 with it, so old rows are never shown under the new offset.
  EXPECT_EQ(l->offset, 100u);
  EXPECT_EQ(l->count, 0u);
  EXPECT_EQ(Dvar_GetIntByHash(SOCIAL_DVAR_FRIEND_COUNT), 0);
  RunFetch();
  EXPECT_EQ(SocialFriends_IdAt(0, 0), 0x2000u);
  EXPECT_TRUE(SocialFriends_HasPreviousPage(0));
  EXPECT_TRUE(SocialFriends_HasNextPage(0));

  SocialFriends_NextPage(0);
  RunFetch();
  EXPECT_EQ(l->offset, 200u);
  // 200 + 30 reaches the total of 230, which is what makes this the last page.
  EXPECT_EQ(l->count, 30u);
  EXPECT_TRUE(SocialFriends_HasPreviousPage(0));
  EXPECT_FALSE(SocialFriends_HasNextPage(0));
  SocialFriends_NextPage(0);
  // A request would have put the state to FETCHING and moved the offset; both stay as they were.
  EXPECT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_DONE) << "no page after the last";
  EXPECT_EQ(l->offset, 200u);
}

// All four friends fit on one page, so sorting is allowed here, unlike in the 230-friend list.
TEST_F(SocialLinkTest, AShortListSortsOnlineFirstThenByNamesAndKeepsTheSelection) {
  ASSERT_NO_FATAL_FAILURE(Authenticate(
      Linked(0, "Me Linked") + ", " +
      Page({{"bob", "Zed", 0x11, 2}, {"Alice", "x", 0x12, 0}, {"bob", "zed", 0x13, 1}, {"alice", "Y", 0x14, 0}}, 4)));
  RunFetch();
  SocialFriends_Sort(0);  // the first sort after a download leaves the cursor
  // The lowest ordering value comes first: 0x12 and 0x14 have 0, 0x13 has 1 and 0x11 has 2. The
  // two friends with 0 have the same first name apart from case, so the second names decide, and x
  // comes before Y because case is ignored.
  EXPECT_EQ((std::vector<uint64_t>{SocialFriends_IdAt(0, 0), SocialFriends_IdAt(0, 1), SocialFriends_IdAt(0, 2),
                                   SocialFriends_IdAt(0, 3)}),
            (std::vector<uint64_t>{0x12, 0x14, 0x13, 0x11}));
  // Row 3 of the sorted list is 0x11. StoreSelected remembers that friend's id, not the row, which
  // is why the cursor can be moved away before the next sort.
  SocialFriends_SetSelectedRow(0, 3);
  SocialFriends_StoreSelected(0);
  EXPECT_EQ(SocialFriends_GetSelectedId(0), 0x11u);
  EXPECT_EQ(SocialFriends_GetSelected(0)->secondId, 0x11u);
  SocialFriends_SetSelectedRow(0, 0);
  SocialFriends_Sort(0);
  EXPECT_EQ(SocialFriends_GetList(0)->selected, 3u) << "the selection follows its friend";
  EXPECT_EQ(SocialFriends_RowOf(0, 0x99), -1);
  bool image = false;
  // The arguments after the index are row and column. Column 0 names an image and sets the flag,
  // while columns 2 and 3 are the two names as text.
  EXPECT_STREQ(SocialFriends_FeederText(0, 0, 0, &image), "facebook");
  EXPECT_TRUE(image);
  EXPECT_STREQ(SocialFriends_FeederText(0, 0, 2, &image), "Alice");
  EXPECT_STREQ(SocialFriends_FeederText(0, 0, 3, &image), "x");
  // Rows run from 0 to 3, and a row past the end gives an empty text.
  EXPECT_STREQ(SocialFriends_FeederText(0, 4, 2, &image), "");
}

TEST_F(SocialLinkTest, RefusedDownloadsStopAndOtherFailuresRetry) {
  ASSERT_NO_FATAL_FAILURE(Authenticate(Linked(0, "Me Linked") + R"(, {"code": 108})"));
  // 108 was queued with the link, so the first pass uses the download that the link started. The
  // other codes need an answer and a fetch of their own.
  for (uint32_t code : {108u, 3606u, 3609u}) {
    if (code != 108) {
      Script("{\"code\": " + std::to_string(code) + "}");
      SocialFriends_Fetch(0);
    }
    RunFetch();
    EXPECT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_REFUSED) << code;
    EXPECT_STREQ(SocialFriends_ListHelp(0), "MENU_FACEBOOK_HELP_DISABLED");
    // An hour passes, long enough for any retry to have come due, and one more frame still starts
    // nothing.
    g_now += 3600000;
    SocialFriends_Frame(0);
    EXPECT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_REFUSED) << "no further attempt";
  }
  Script(R"({"code": 40}, {"code": 0})");
  SocialFriends_Fetch(0);
  RunFetch();
  EXPECT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_RETRY);
  g_now += 2000;
  SocialFriends_Frame(0);
  EXPECT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_RETRY);
  // Like the link's check, the retry is due only after its 2000 ms, here at 2001. The frame that
  // follows puts the state back to FETCHING, which RunFetch requires on entry.
  g_now += 1;
  SocialFriends_Frame(0);
  RunFetch();
  EXPECT_EQ(SocialFriends_GetFetchState(0), SOCIAL_FETCH_DONE);
  // An answer of code 0 without records is a finished download of an empty list, and it has a help
  // text different from that of a refusal.
  EXPECT_STREQ(SocialFriends_ListHelp(0), "MENU_FACEBOOK_HELP_NO_FRIENDS");
}

}  // namespace
