#pragma once
// The social-network link of a controller's online account and the linked friends who also
// play, downloaded a page of 100 at a time for the "page_facebook" player list.

#include <cstdint>

#include "online/services/qv_account_services.h"
#include "online/services/qv_remote_task.h"

constexpr int SOCIAL_CONTROLLERS = 4;
constexpr uint32_t SOCIAL_FRIENDS_PAGE = 100;
constexpr uint32_t SOCIAL_LINK_TIMEOUT_S = 20;
// A password longer than this many characters is masked only this far.
constexpr int SOCIAL_MASK_MAX = 254;

// The settings the link menus edit and show.
constexpr uint32_t SOCIAL_DVAR_USER_NAME = 0xea604eaa;
constexpr uint32_t SOCIAL_DVAR_PASSWORD = 0xee41b4ab;
constexpr uint32_t SOCIAL_DVAR_MASKED_PASSWORD = 0x7fe89c3c;
constexpr uint32_t SOCIAL_DVAR_MESSAGE = 0xc86732fc;
constexpr uint32_t SOCIAL_DVAR_FRIEND_COUNT = 0x549f0ded;

// Publisher switches and timings.
constexpr uint32_t SOCIAL_PV_LINK_ENABLED = 0x38ee5d10;
constexpr uint32_t SOCIAL_PV_FRIENDS_ENABLED = 0x5e9e15ce;
constexpr uint32_t SOCIAL_PV_FIRST_CHECK = 0x14106ad1;
constexpr uint32_t SOCIAL_PV_CHECK_STEP = 0x9c92b8e9, SOCIAL_PV_CHECK_CAP = 0x544e3085;
constexpr uint32_t SOCIAL_PV_FETCH_STEP = 0x718f9ed7, SOCIAL_PV_FETCH_CAP = 0xacc5b0fb;
constexpr uint32_t SOCIAL_PV_REFRESH_S = 0x8b574ed;
constexpr uint32_t SOCIAL_PV_MIN_FETCH_MS = 0xc75ce20;

// Service answers the link turns into messages.
constexpr uint32_t SOCIAL_ERROR_AUTH_FAILED = 3601;
constexpr uint32_t SOCIAL_ERROR_TOKEN_INVALID = 3602;
constexpr uint32_t SOCIAL_ERROR_UNAVAILABLE = 3606;
constexpr uint32_t SOCIAL_ERROR_DISABLED = 3609;
constexpr uint32_t SOCIAL_ERROR_MAX_ACCOUNTS = 3611;
constexpr uint32_t SOCIAL_ERROR_ALREADY_REGISTERED = 3614;
constexpr uint32_t SOCIAL_ERROR_REFUSED = 108;

enum SocialLinkStep : uint32_t {
  SOCIAL_LINK_CHECK = 0,
  SOCIAL_LINK_REGISTERING = 1,
  SOCIAL_LINK_UNREGISTERING = 2,
  SOCIAL_LINK_IDLE = 3,
};
enum SocialLinkStatus : uint32_t {
  SOCIAL_LINK_NOT_LINKED = 0,
  SOCIAL_LINK_REFUSED = 1,  // the service refused the stored link
  SOCIAL_LINK_LINKED = 2,
};
enum SocialFetchState : uint32_t {
  SOCIAL_FETCH_NEVER = 0,
  SOCIAL_FETCH_RETRY = 1,
  SOCIAL_FETCH_FETCHING = 2,
  SOCIAL_FETCH_DONE = 3,
  SOCIAL_FETCH_REFUSED = 4,
};

struct SocialLinkState {
  qvReference<qvRemoteTask> task;
  uint32_t state;
  uint32_t pending;
  uint32_t linkStatus;
  uint8_t statusKnown;
  int32_t nextCheckTime;  // negative: no check until "startfacebook"
  uint32_t retryCount;
  qvLinkedAccount link;
};

// A linked friend as the service lists him: the ordering value, the first name (column 2), the
// platform id and the second name (column 3, and his name on his card).
using SocialFriend = qvLinkedAccountEntry;

struct SocialFriendsList {
  SocialFriend entries[SOCIAL_FRIENDS_PAGE];
  uint32_t count;
  uint32_t total;
  uint32_t offset;  // a multiple of SOCIAL_FRIENDS_PAGE
  uint32_t top;
  uint32_t selected;
  uint8_t sortNeeded;
  uint64_t selectedId;
};

// What the engine above lends the link: the client game, the local client and the old menus.
struct SocialLinkHooks {
  bool (*isCGameRunning)();
  bool (*isLocalClientActive)();
  void (*openMenu)(const char* name);
  void (*closeMenu)(const char* name);
};
void SocialLink_SetHooks(const SocialLinkHooks& hooks);

// Registers the settings; starts at the link check with nothing pending.
void SocialLink_Init();
void SocialLink_RegisterCommands();
// When the publisher variables arrive: the first check after their delay (negative: none until
// "startfacebook").
void SocialLink_ScheduleFirstCheck(int controller);
// Each online frame for the active controller.
void SocialLink_Frame(int controller);
// The online state went: a running link or unlink ends unavailable, and the link starts over.
void SocialLink_Cancel(int controller);
void SocialLink_Shutdown();
const SocialLinkState* SocialLink_GetState(int controller);

void SocialFriends_Init();
// Starts a page download unless one runs; needs the service and the download switch.
void SocialFriends_Fetch(int controller);
void SocialFriends_Frame(int controller);
void SocialFriends_Shutdown();
const SocialFriendsList* SocialFriends_GetList(int controller);
SocialFetchState SocialFriends_GetFetchState(int controller);

// Menu queries.
bool Facebook_IsLoggedIn(int controller);
// The publisher variables arrived, the user is online, and for every bit 0..3 of the mask the
// matching publisher switch is on.
bool Facebook_IsAllowed(int controller, uint32_t mask);
bool SocialLink_IsChecking(int controller);
// Translated texts.
const char* SocialLink_ButtonText(int controller);
const char* SocialLink_ActionHelp(int controller);
const char* SocialFriends_ListHelp(int controller);
// The linked account's display name, "" while not linked.
const char* SocialLink_LinkedName(int controller);

// The friends page (rows are the page's, 0..count-1).
uint32_t SocialFriends_GetCount(int controller);
uint64_t SocialFriends_IdAt(int controller, int row);
int SocialFriends_RowOf(int controller, uint64_t playerId);
void SocialFriends_SetSelectedRow(int controller, int row);
// The selected friend becomes the friend at the selected row (0 outside the page).
void SocialFriends_StoreSelected(int controller);
uint64_t SocialFriends_GetSelectedId(int controller);
const SocialFriend* SocialFriends_GetSelected(int controller);
bool SocialFriends_IsRowSelected(int controller, int offset);
bool SocialFriends_HasNextPage(int controller);
bool SocialFriends_HasPreviousPage(int controller);
void SocialFriends_PreviousPage(int controller);
void SocialFriends_NextPage(int controller);
void SocialFriends_UpdateCursor(int controller, int visibleRows, int* cursor, int* top);
// Online friends first, then by first and second name ignoring case, then the ordering value;
// the selection follows its friend unless the page was just downloaded.
void SocialFriends_Sort(int controller);
// The presence text of the friend at top + offset ("" past the page).
void SocialFriends_GetPresence(int controller, int offset, char* out, int size);
// The feeder's text of a row and column (column 0 is the image, its material through the name).
const char* SocialFriends_FeederText(int controller, int row, int column, bool* isImage);

// Tests: a downloaded page of count entries (at most a page) of total friends (null empties it).
void SocialFriends_SetForTest(int controller, const SocialFriend* entries, uint32_t count, uint32_t total);
// Tests: the link's and the page's clock (null: Sys_GetTimeMs).
void SocialLink_SetClockForTest(uint32_t (*now)());
