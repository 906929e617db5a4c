#pragma once
// What the local player is doing, as friends see it: a 20-byte record pushed to the status
// service and a text under the platform's rich-presence key "status"; and, while a friends menu
// is open, the records of everyone on the player's lists.

#include <cstddef>
#include <cstdint>

enum PresenceActivity : uint8_t {
  PRESENCE_NOT_IN_GAME = 0,
  PRESENCE_PLAYING_MP = 1,
  PRESENCE_PLAYING_SP = 2,
  PRESENCE_LOBBY = 3,
  PRESENCE_PARTY = 4,
  PRESENCE_NOT_IN_GAME_2 = 5,
  PRESENCE_WATCHING_CREDITS = 6,
  PRESENCE_PLAYING_SO = 7,
  PRESENCE_SO_LOBBY = 8,
  PRESENCE_PLAYING_SO_SURVIVAL = 9,
  PRESENCE_PLAYING_THEATRE = 10,
};

// Sent as it is.
#pragma pack(push, 1)
struct PresenceState {
  uint8_t zero;
  uint8_t activity;
  uint8_t gameType;
  uint8_t map;
  uint64_t lobbyId;  // the platform lobby, 0 without a game session
  uint32_t flags;
  uint32_t zero2;
};
#pragma pack(pop)
constexpr size_t PRESENCE_RECORD_SIZE = 20;
static_assert(sizeof(PresenceState) == PRESENCE_RECORD_SIZE);
static_assert(offsetof(PresenceState, lobbyId) == 4 && offsetof(PresenceState, flags) == 12);

// Record flags.
constexpr uint32_t PRESENCE_FLAG_FULL = 1;
constexpr uint32_t PRESENCE_FLAG_PRIVATE = 2;
constexpr uint32_t PRESENCE_FLAG_NO_SESSION = 4;
constexpr uint32_t PRESENCE_FLAG_THIS_PROGRAM = 8;

constexpr int PRESENCE_GAME_TYPE_COUNT = 37;
constexpr int PRESENCE_MP_MAP_COUNT = 18;
constexpr int PRESENCE_SP_LEVEL_COUNT = 23;
constexpr int PRESENCE_SO_MISSION_COUNT = 17;
constexpr int PRESENCE_TABLE_MAX = 350;
constexpr int PRESENCE_TEXT_SIZE = 128;
constexpr int PRESENCE_FRIEND_TEXT_SIZE = 1024;

// Settings by hash.
constexpr uint32_t PRESENCE_DVAR_ENABLED = 0xE2909C4D;
constexpr uint32_t PRESENCE_DVAR_PUSH_INTERVAL = 0xC47D8A65;
constexpr uint32_t PRESENCE_DVAR_PUSH_DELAY = 0xDC82355A;
constexpr uint32_t PRESENCE_DVAR_FIRST_QUERY = 0xFDA9675D;
constexpr uint32_t PRESENCE_DVAR_QUERY_INTERVAL = 0xA3FDE81A;

// One player's answer of the status service.
struct FriendPresence {
  bool valid;
  PresenceState state;
};

struct FriendPresenceTable {
  FriendPresence records[PRESENCE_TABLE_MAX];
  uint64_t ids[PRESENCE_TABLE_MAX];
  uint32_t count;
  uint32_t total;
};

// The 20 wire bytes of a record and back; a record of any other length is refused.
void Presence_WriteRecord(const PresenceState& state, uint8_t out[PRESENCE_RECORD_SIZE]);
bool Presence_ReadRecord(const uint8_t* bytes, size_t length, PresenceState* out);

void Presence_SetActivity(int controller, int activity, uint32_t map);
void Presence_SetGameType(int controller, uint32_t gameType);
void Presence_SetInLobby(int controller);
void Presence_SetInParty(int controller);
void Presence_SetNotInGame(int controller);
// The translated text of an activity into out (size bytes); the dialog flag takes the keys'
// "_SYSTEM_DIALOG" forms.
void Presence_BuildText(int activity, int map, int gameType, char* out, int size, bool dialog);
// The friend's text (PRESENCE_FRIEND_TEXT_SIZE bytes are enough), offline without a record.
void Presence_GetFriendText(int controller, uint64_t playerId, char* out, int size);
// The friend's record, null when presence is off or there is no valid one.
const PresenceState* Presence_FindFriend(int controller, uint64_t playerId);

void Presence_Init();
void Presence_Shutdown();
void Presence_Frame();

// Tests: the controller's record, the last pushed copy, the last push time and the table.
const PresenceState* Presence_GetStateForTest(int controller);
int32_t Presence_GetLastPushForTest();
bool Presence_IsPushPendingForTest();
FriendPresenceTable* Presence_GetTableForTest();
void Presence_SetClockForTest(uint32_t (*clock)());
