/*
 * Answers the online layer's small questions by asking the platform, the lobby connection and the
 * peer stack afresh on each call, so a result holds only for the moment it is given. The answers
 * build on one another: log-on and lobby connection feed the service and offline queries, and
 * those feed the play-online check and the status flags. s_queries is the one piece of state kept
 * here; it holds the hosting latch, the prerequisite checks that other layers install, and the
 * test overrides, which are looked at before the real source. An uninstalled prerequisite check
 * counts as met, so checks have to be installed before the flags can report their bits.
 */
#include "online/platform/live_queries.h"

#include <cstring>

#include "core/config/dvar.h"
#include "core/math/math_random.h"
#include "core/platform/sys_info.h"
#include "online/platform/data_centre_ping.h"
#include "online/platform/live_flow.h"
#include "online/platform/live_friends.h"
#include "online/platform/live_main.h"
#include "online/platform/live_service.h"
#include "online/platform/live_session.h"
#include "online/platform/live_status.h"
#include "online/platform/live_user.h"
#include "online/platform/online_net.h"
#include "online/platform/qz_steam.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_location.h"
#include "online/services/foundation/qv_address.h"
#include "platform/net_socket_posix.h"

namespace {
// Keeps the shift in PowerOfTwo far below the width of uint32_t, where shifting would be
// undefined; an attempt counter that keeps growing, say to 40, simply stays at 65536.
constexpr uint32_t LIVE_BACKOFF_MAX_EXPONENT = 16;

struct LiveQueryGlobals {
  bool hostingDisabled;  // lowered once, never raised again
  // Indexed by bit position, not by mask: the check for 0x100 sits at index 8. A null entry means
  // the prerequisite counts as met.
  bool (*prerequisiteMissing[LIVE_STATUS_BIT_COUNT])(int controller);
  // Null means the machine's own link address is read.
  bool (*adapterQuery)(uint64_t* out);
  int serviceAnswerForTest;  // -1 none, else the forced answer of the service query
  uint32_t natType;          // of the last peer address the stack gave
  int natAnswerForTest;      // -1 none, else the forced NAT type
};
LiveQueryGlobals s_queries = {false, {}, nullptr, -1, 0, -1};

uint32_t PowerOfTwo(uint32_t exponent) {
  return exponent < LIVE_BACKOFF_MAX_EXPONENT ? 1u << exponent : 1u << LIVE_BACKOFF_MAX_EXPONENT;
}

bool PrerequisiteMissing(int bitIndex, int controller) {
  bool (*missing)(int) = s_queries.prerequisiteMissing[bitIndex];
  return missing && missing(controller);
}

// Accepts exactly one set bit inside the table: 0x8 gives 3, while 0, a combination such as 0x3,
// or a bit at position 18 or above gives -1.
int BitIndex(uint32_t bit) {
  for (int i = 0; i < LIVE_STATUS_BIT_COUNT; i++)
    if (bit == (1u << i)) return i;
  return -1;
}

bool UsesPeerNetwork() { return Dvar_GetBoolByHash(LIVE_DVAR_USE_PEER_NETWORK); }

// The four bytes of an IPv4 address; anything else leaves the output cleared.
void CopyIPv4(const qvSocketAddress& address, uint8_t* out) {
  // The family is tested before the copy because only an IPv4 address is known to be four bytes;
  // the caller must have zeroed the output.
  if (address.isValid() && address.getAddress().getFamily() == QV_FAMILY_IPV4) std::memcpy(out, address.getAddress().getBytes(), 4);
}
}  // namespace

uint32_t Live_BackoffDelay(uint32_t exponent, uint32_t cap) {
  // With a cap of 30, exponent 4 waits 16 and exponent 5 waits 30, since 32 is over the cap.
  const uint32_t d = PowerOfTwo(exponent);
  return d < cap ? d : cap;
}

bool Live_BackoffReached(uint32_t value, uint32_t exponent, uint32_t cap) {
  // The boundary counts as reached, and a cap of 0 makes the limit 0, so any value passes.
  return value >= Live_BackoffDelay(exponent, cap);
}

uint32_t Live_BackoffDelayWithJitter(uint32_t exponent, uint32_t cap) {
  const uint32_t d = PowerOfTwo(exponent);
  // r < 1, so the sum stays below 2 x 65536: no wrap.
  const uint32_t jittered = d + static_cast<uint32_t>(Math_RandomUnit() * static_cast<float>(d));
  // The cap comes after the jitter. Exponent 3 with r = 0.5 gives 8 + 4 = 12; once 2^exponent
  // reaches the cap the result is the cap itself and no spread is left.
  return jittered < cap ? jittered : cap;
}

int Live_GetPrimaryController() { return QZSteam_IsLoggedOn() ? 0 : -1; }

// A connected online service implies a logged-on user.
bool Live_IsUserOnline(int controller) { return QZSteam_IsLoggedOn() || Live_IsOnlineServiceConnected(controller); }
bool Live_CanUseOnlineServices(int controller) {
  return Live_IsUserOnline(controller) && Live_IsOnlineServiceConnected(controller);
}

bool Live_IsNetStackReady() { return Online_IsNetStackReady(); }

bool Live_IsMemberFriend(const SessionData* session, int slot) {
  if (!session || slot < 0 || slot >= SESSION_MAX_MEMBERS) return false;
  const uint64_t id = session->members[slot].playerId;
  // Id 0 marks an empty slot. Both the platform's list and the friend state must agree, so a
  // listed entry with a state below 4 is refused.
  return id != 0 && QZSteam_HasFriend(id) && Friends_GetState(id) >= 4;
}

bool Live_IsOnlineServiceConnected(int controller) {
  // The forced answer replaces all the conditions below. Live_IsOffline does not consult it, so a
  // test that forces the service on can still find the controller offline.
  if (s_queries.serviceAnswerForTest >= 0) return s_queries.serviceAnswerForTest != 0;
  if (!QZSteam_IsLoggedOn() || !Live_IsLobbyConnected(controller)) return false;
  return !UsesPeerNetwork() || Online_IsNetStackReady();
}
void Live_SetOnlineServiceConnectedForTest(bool connected) { s_queries.serviceAnswerForTest = connected ? 1 : 0; }
void Live_ClearOnlineServiceAnswerForTest() { s_queries.serviceAnswerForTest = -1; }

void Live_AwardAchievement(int, const char* name) { QZSteam_AwardAchievement(name); }

// One controller on this platform: controller 0's lobby connection is the controller's own.
bool Live_IsOffline(int controller) {
  // Asks for the network as well, which the service query does not, so the two can differ.
  if (!Live_IsNetworkReady() || !QZSteam_IsLoggedOn() || !Live_IsLobbyConnected(0)) return true;
  if (UsesPeerNetwork() && !Online_IsNetStackReady()) return true;
  return !Live_IsLobbyConnected(controller);
}

bool Live_IsOnlineDataMissing(int controller) {
  // When offline, the evaluation stops here and the installed checks are not called.
  return Live_IsOffline(controller) || PrerequisiteMissing(BitIndex(LIVE_STATUS_NO_FFOTD), controller) ||
         PrerequisiteMissing(BitIndex(LIVE_STATUS_NO_PUBLISHER_VARIABLES), controller);
}

bool Live_CanPlayOnline(int controller, int* reason) {
  int why = LIVE_REASON_NONE;
  // Log-on is tested first because a logged-off user also counts as offline; in the other order
  // this reason would be hidden behind the missing data.
  if (!QZSteam_IsLoggedOn())
    why = LIVE_REASON_NOT_LOGGED_ON;
  else if (Live_IsOnlineDataMissing(controller))
    why = LIVE_REASON_ONLINE_DATA_MISSING;
  if (reason) *reason = why;
  return why == LIVE_REASON_NONE;
}

bool Live_CheckSignedIn(int controller, int* reason) {
  const bool signedIn = Live_IsUserSignedIn(controller);
  if (reason) *reason = signedIn ? LIVE_REASON_NONE : LIVE_REASON_NOT_SIGNED_IN;
  return signedIn;
}

bool Live_IsControllerActive(int) { return true; }
bool Live_IsAnyUserSignedIn() { return true; }

uint32_t Live_GetOnlineDataMask() { return LIVE_ONLINE_DATA_MASK; }

void Live_SetPrerequisiteCheck(uint32_t bit, bool (*missing)(int controller)) {
  const int index = BitIndex(bit);
  // A null check uninstalls the bit's check. A value that is not a single known bit is ignored.
  if (index >= 0) s_queries.prerequisiteMissing[index] = missing;
}

uint32_t Live_GetOnlineStatusFlags(int controller) {
  uint32_t flags = 0;
  if (!Live_IsUserOnline(controller)) flags |= LIVE_STATUS_NOT_LOGGED_ON;
  if (Live_IsOffline(controller)) flags |= LIVE_STATUS_OFFLINE;
  if (zqLocation_IsPending()) flags |= LIVE_STATUS_LOCATION_PENDING;
  if (!DataCentrePing_IsSatisfied()) flags |= LIVE_STATUS_DATA_CENTRE_PING;
  // Checks can only add bits, never clear those set above. A logged-on but offline controller
  // whose fourth check (index 3) reports missing gets 0x2 | 0x8 = 0xA, if nothing else is missing.
  for (int i = 0; i < LIVE_STATUS_BIT_COUNT; i++)
    if (PrerequisiteMissing(i, controller)) flags |= 1u << i;
  return flags;
}

bool Live_IsHostingEnabled() { return !s_queries.hostingDisabled; }
void Live_SetHostingEnabled(bool enabled) {
  // A request to enable is dropped, so one caller cannot undo another's ban; only the test reset
  // lifts it.
  if (!enabled) s_queries.hostingDisabled = true;
}
void Live_ResetHostingEnabledForTest() { s_queries.hostingDisabled = false; }

bool Live_IsPublicOnlineMatch() { return Live_IsOnlineGame() && !Dvar_GetBoolByHash(LIVE_DVAR_PRIVATE_MATCH); }
bool Live_IsOnlineNonPrivateNonSystemLink() { return Live_IsPublicOnlineMatch() && !Live_IsSystemLink(); }

float Live_GetCpuPower() {
  SysInfo info;
  Sys_GetSystemInfo(&info);
  // The configured figure counts physical processors; this one counts logical ones.
  if (info.physicalCpuCount <= 0) return 0.0f;
  // Scales the figure per physical processor up to the logical count: 24 over 8 physical
  // processors with 16 logical ones gives 48.
  return static_cast<float>(info.configureGHz / info.physicalCpuCount * info.logicalCpuCount);
}

int32_t Live_GetSystemMemoryMb() {
  SysInfo info;
  Sys_GetSystemInfo(&info);
  return info.sysMB < SYS_MAX_SYSTEM_MB ? info.sysMB : SYS_MAX_SYSTEM_MB;
}

bool Live_GetAdapterIdRaw(uint64_t* out) {
  *out = 0;
  if (s_queries.adapterQuery) return s_queries.adapterQuery(out);
  uint8_t link[6];
  if (!Plat_GetEthernetAddress(link)) return false;
  // First byte ends up highest: bytes 1 to 6 become 0x010203040506, and the top 16 bits stay zero.
  // This relies on the output having been cleared above.
  for (uint8_t byte : link) *out = (*out << 8) | byte;
  return true;
}

bool Live_GetAdapterIdTwice(uint64_t* out, uint64_t* second) {
  const bool found = Live_GetAdapterIdRaw(out);
  *second = *out;
  return found;
}

// The raw query, not the peer-stack-gated one: player data keeps the machine's id offline too.
uint64_t Live_GetAdapterId(int) {
  uint64_t id = 0;
  // The id is discarded when the query fails, even if an installed query wrote something before
  // failing.
  return Live_GetAdapterIdRaw(&id) ? id : 0;
}

uint64_t Live_GetMachineId(int which) { return Live_GetAdapterId(which); }

bool Live_GetNetworkInfo(int, int, uint8_t* localIp, uint8_t* publicIp, uint64_t* id0, uint64_t* id1, uint64_t* id2) {
  std::memset(localIp, 0, 4);
  std::memset(publicIp, 0, 4);
  *id0 = *id1 = *id2 = 0;
  uint64_t adapterId = 0;
  // The ids are filled before the peer stack is asked, so they reach the caller even when the
  // function then returns false for want of a stack.
  const bool haveId = Live_GetAdapterIdRaw(&adapterId);
  *id0 = *id1 = *id2 = adapterId;
  qvPeerAddress own;
  if (!Online_WaitForNetStack(&own)) return false;
  if (own.getLocalAddressCount() > 0) CopyIPv4(*own.getLocalAddress(0), localIp);
  CopyIPv4(own.getPublicAddress(), publicIp);
  // True needs both the adapter id and the stack. It does not promise addresses: one that is
  // missing or not IPv4 is still four zero bytes.
  return haveId;
}

uint32_t Live_GetNatType() {
  if (s_queries.natAnswerForTest >= 0) return static_cast<uint32_t>(s_queries.natAnswerForTest);
  qvPeerAddress own;
  // Without a stack the stored type falls back to 0 instead of keeping the last one seen.
  s_queries.natType = Online_WaitForNetStack(&own) ? own.getNATType() : 0;
  return s_queries.natType;
}
// Any negative value brings the real query back.
void Live_SetNatTypeForTest(int natType) { s_queries.natAnswerForTest = natType; }

void Live_SetAdapterIdForTest(bool (*query)(uint64_t* out)) { s_queries.adapterQuery = query; }
