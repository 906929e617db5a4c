#pragma once
// The small questions the rest of the game asks the online layer: back-off before a retry,
// the prerequisites of online play still missing, sign-in, hosting, the kind of match and this
// machine's figures. Where this platform has one local user and no sign-in levels the answer is
// a constant; callers branch on it all the same.

#include <cstdint>

// Bits of the online status flags (set while that prerequisite is missing).
constexpr uint32_t LIVE_STATUS_NOT_LOGGED_ON = 0x1;
constexpr uint32_t LIVE_STATUS_OFFLINE = 0x2;
constexpr uint32_t LIVE_STATUS_NO_PLAYLISTS = 0x4;
constexpr uint32_t LIVE_STATUS_NO_FFOTD = 0x8;
constexpr uint32_t LIVE_STATUS_NO_SERVICE_CLOCK = 0x10;
constexpr uint32_t LIVE_STATUS_NO_PLAYER_DATA = 0x20;
constexpr uint32_t LIVE_STATUS_NO_MOTD = 0x40;
constexpr uint32_t LIVE_STATUS_NO_PUBLISHER_VARIABLES = 0x100;
constexpr uint32_t LIVE_STATUS_LOCATION_PENDING = 0x200;
constexpr uint32_t LIVE_STATUS_CROSS_PLATFORM_REFUSED = 0x400;
constexpr uint32_t LIVE_STATUS_NO_STORE_CONFIG = 0x1000;
constexpr uint32_t LIVE_STATUS_NO_IMAGE_OF_THE_DAY = 0x2000;
constexpr uint32_t LIVE_STATUS_DATA_CENTRE_PING = 0x8000;
constexpr uint32_t LIVE_STATUS_PATCH_CHECK_PENDING = 0x10000;
constexpr uint32_t LIVE_STATUS_NO_MARKETING = 0x20000;
// Every bit above but the log-on and the connection: what the find-game and join flows wait on.
constexpr uint32_t LIVE_ONLINE_DATA_MASK = 0x3B77C;
// The flag bits that a layer above the online platform answers (one check per bit).
constexpr int LIVE_STATUS_BIT_COUNT = 18;

// Reason of `Live_CheckSignedIn` when nobody is signed in.
constexpr int LIVE_REASON_NOT_SIGNED_IN = 12;

// Back-off, all unsigned: limit(e, cap) = min(2^e, cap), with 2^e at most 65536.
uint32_t Live_BackoffDelay(uint32_t exponent, uint32_t cap);
// value >= limit(exponent, cap): callers pass the time since the last attempt, the attempts so
// far and the cap.
bool Live_BackoffReached(uint32_t value, uint32_t exponent, uint32_t cap);
// min(d + trunc(r x d), cap), d = 2^exponent (65536 from 16 on), r random in [0, 1).
uint32_t Live_BackoffDelayWithJitter(uint32_t exponent, uint32_t cap);

// Who plays: controller 0 once the platform user is logged on, else -1.
int Live_GetPrimaryController();
// Whether the controller lacks its connection to the online service (log-on, lobby connection
// and, with the peer network in use, the peer stack).
bool Live_IsOffline(int controller);
// Whether the controller is offline or the fast file of the day or the publisher variables are
// not there yet.
bool Live_IsOnlineDataMissing(int controller);
// True with reason 0 when the controller's user is signed in, else false with reason 12.
bool Live_CheckSignedIn(int controller, int* reason);
bool Live_IsAnyUserSignedIn();
bool Live_IsNetStackReady();
struct SessionData;
// The member in the slot is on controller 0's platform friends list as a confirmed friend
// (friend state 4 or more); false for an empty slot or one out of range.
bool Live_IsMemberFriend(const SessionData* session, int slot);
// The online-data mask.
uint32_t Live_GetOnlineDataMask();

// A layer above the online platform answers one prerequisite bit: missing(controller) true
// while that prerequisite is not met. An unset bit counts as met. Installed by the start-up.
void Live_SetPrerequisiteCheck(uint32_t bit, bool (*missing)(int controller));

// Hosting is allowed until something lowers it (setting can only lower the flag).
bool Live_IsHostingEnabled();
void Live_SetHostingEnabled(bool enabled);
// An online match that is not private; the same, outside system link.
bool Live_IsPublicOnlineMatch();
bool Live_IsOnlineNonPrivateNonSystemLink();

// This machine: the processor figure (maximum GHz x logical processors) and the memory in MiB.
float Live_GetCpuPower();
int32_t Live_GetSystemMemoryMb();

// This machine's 8-byte network adapter id: the link address of its first wired interface, zero
// extended (false when it has none); twice gives it to two outputs. Live_GetAdapterId gives 0
// when there is none.
bool Live_GetAdapterIdRaw(uint64_t* out);
bool Live_GetAdapterIdTwice(uint64_t* out, uint64_t* second);
uint64_t Live_GetAdapterId(int controller);
// The machine's id that player data keeps: the adapter id.
uint64_t Live_GetMachineId(int which);
// Marks the controller's player data changed and uploads it.
void Live_MarkStatsChangedAndUpload(int controller);

// Tests: the hosting flag back to true; the adapter id query (null: the machine's).
void Live_ResetHostingEnabledForTest();
void Live_SetAdapterIdForTest(bool (*query)(uint64_t* out));
