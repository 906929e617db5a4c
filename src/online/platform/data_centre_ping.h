#pragma once
// Round-trip times to the data centres, measured with small probes from the peer stack's socket
// and kept in a table sorted by best ping (main thread only).

#include <cstdint>

#include "online/peer/qv_addr_handle.h"
#include "online/services/foundation/qv_address.h"

constexpr int DSPING_MAX_DATA_CENTRES = 64;
constexpr int DSPING_MAX_ADDRESSES = 8;
constexpr int DSPING_MAX_SAMPLES = 16;
constexpr int DSPING_NAME_SIZE = 32;
constexpr int DSPING_MAX_VALUE_LENGTH = 255;
constexpr int DSPING_PROBE_SIZE = 17;
constexpr int DSPING_REPLY_SIZE = 16;
constexpr uint8_t DSPING_FIRST_BYTE = 0xFF;
constexpr uint32_t DSPING_PROBE_MAGIC = 0x00010001;
constexpr int DSPING_NO_RESULT = 16385;
constexpr int DSPING_UNREACHABLE = 16384;
constexpr int DSPING_FORCED_NOT_SET = -2;
// The acquisition reads pings up to this.
constexpr int DSPING_MAX_USABLE_PING = 16383;

enum DataCentrePingState : uint32_t {
  WaitingForOnline = 0,
  Starting = 1,
  Pinging = 2,
  Done = 3,
  Unavailable = 4,
};

// Settings by name hash.
constexpr uint32_t DSPING_DVAR_MAX_SAMPLES = 0x2B7BC9DA;         // dsping_maxSamples
constexpr uint32_t DSPING_DVAR_WANTED_REPLIES = 0x419595D4;      // dsping_wantedReplies
constexpr uint32_t DSPING_DVAR_INTERVAL = 0x1088A0C3;            // dsping_interval
constexpr uint32_t DSPING_DVAR_MAX_INTERVAL = 0x39C4D60D;        // dsping_maxInterval
constexpr uint32_t DSPING_DVAR_MAX_LOST = 0xCD2853AE;            // dsping_maxLost
constexpr uint32_t DSPING_DVAR_PROBES_PER_FRAME = 0x1A72C330;    // dsping_probesPerFrame
constexpr uint32_t DSPING_DVAR_FORCED = 0x58DDBE52;              // dsping_forcedDataCentre
constexpr uint32_t DSPING_DVAR_FORCED_ALT = 0x6B5A92C1;          // dsping_forcedDataCentreAlt
constexpr uint32_t DSPING_DVAR_REQUIRED = 0xF1B237EB;            // dsping_required
constexpr uint32_t DSPING_DVAR_REPING_DELAY = 0x8742646D;        // dsping_repingDelay
constexpr uint32_t DSPING_DVAR_MAX_REPINGS = 0x39823FAA;         // dsping_maxRepings
constexpr uint32_t DSPING_DVAR_REPING_THRESHOLD = 0xC8E397D8;    // dsping_repingThreshold
constexpr uint32_t DSPING_DVAR_UNUSED = 0x9C65324D;              // registered, read by nothing
constexpr uint32_t DSPING_DVAR_IDLE_FRAMES = 0x4F291E7B;         // dsping_idleFrames

struct DataCentre {
  int32_t id;
  char name[DSPING_NAME_SIZE];
  int32_t addressCount;
  qvSocketAddress addresses[DSPING_MAX_ADDRESSES];
  uint8_t done;
  int32_t sent;
  int32_t received;
  int32_t samples[DSPING_MAX_SAMPLES];
  int32_t addressIndex;
  uint32_t lastProbe;
  int32_t interval;
  uint8_t replied;
  int32_t bestPing;
};

// One entry of the ping table.
struct DataCentrePing {
  uint16_t id;
  uint16_t ping;
  uint8_t measured;
  uint8_t flags;  // bit 0: the last server search here found no server
  uint32_t lost;
};

// Catches the probes' echoes before the peer stack sees them.
class PingInterceptor : public qvPacketInterceptor {
 public:
  bool intercept(qvUDPSocket* socket, qvSocketAddress from, const uint8_t* data, uint32_t length,
                 uint8_t firstByte) override;
};

// What the ping asks of the layers above it (community services, matchmaking, the database);
// an unset entry answers false.
struct DataCentrePingHooks {
  bool (*onlineContentReady)();  // the patch streamer is idle or done and the publisher variables are read
  bool (*matchmakingActive)();
  bool (*menusIdle)();  // the loaded zones are the menus' and the database thread is idle
};
void DataCentrePing_SetHooks(const DataCentrePingHooks& hooks);

// Common start-up: the module cleared and its settings registered.
void DataCentrePing_Startup();
void DataCentrePing_Init();
// Every common frame.
void DataCentrePing_Frame();
// Entries with ping <= maxPing, at most *count of them, in table order; a forced data centre
// replaces the table unless ignoreForced (then 3 is returned). Returns the run state.
uint32_t DataCentrePing_GetTable(int* count, DataCentrePing* out, int maxPing, bool ignoreForced);
int DataCentrePing_GetForcedId();
bool DataCentrePing_IsNone(int id);
bool DataCentrePing_IsForced();
uint32_t DataCentrePing_GetState();
bool DataCentrePing_IsSatisfied();
void DataCentrePing_SetFlag(int id, int bit, bool value);
// The 16 bytes after the leading 0xFF of an echo.
void DataCentrePing_OnReply(const qvSocketAddress& from, const uint8_t* reply);

// Parsing one "dsping_dc_%d" value into the next record; false when skipped.
bool DataCentrePing_ParseDataCentre(const char* value);
void DataCentrePing_StartRun();
void DataCentrePing_Step(DataCentre* record);
void DataCentrePing_Finish(DataCentre* record);
void DataCentrePing_CheckReping();

// Tests.
int DataCentrePing_GetDataCentreCount();
DataCentre* DataCentrePing_GetDataCentre(int index);
uint32_t DataCentrePing_GetNonce();
void DataCentrePing_SetClockForTest(uint32_t (*clock)());
// Sends through this socket instead of the peer stack's (null: the stack's).
void DataCentrePing_SetSocketForTest(qvUDPSocket* socket);
PingInterceptor* DataCentrePing_GetInterceptor();
void DataCentrePing_SetTableForTest(const DataCentrePing* entries, int count);
