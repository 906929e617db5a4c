#pragma once
// Cross-platform account linking: asks the identity client which accounts are linked to the
// player's platform account, creates or links a cross-platform account when the menus ask,
// shows the working, success and error popups, retries with back-off, and tells other modules
// whether the account state is known. Only local controller 0 is driven.

#include <cstdint>

#include "online/platform/online_task.h"
#include "online/platform/zq_single_identity.h"
#include "online/services/foundation/qv_account_id.h"

constexpr int WAYFARER_MAX_LINKED_ACCOUNTS = 16;
constexpr int WAYFARER_MAX_PLATFORMS = 8;
constexpr int WAYFARER_PLATFORM_NAME_SIZE = 16;
constexpr int WAYFARER_MAX_RETRIES = 3;
constexpr uint32_t WAYFARER_FIRST_RETRY_MS = 1000;
// The type under which the service lists the cross-platform account itself.
constexpr char WAYFARER_VRX_PLATFORM[] = "Sorrel";
constexpr char WAYFARER_OWN_ACCOUNT_TYPE[] = "steam";
constexpr int WAYFARER_PLATFORM_ID = 2;

// The module's own settings.
constexpr uint32_t WAYFARER_DVAR_ERROR_TEXT = 0x5E9F228B;
constexpr uint32_t WAYFARER_DVAR_POPUPS_ENABLED = 0xF9777079;
constexpr uint32_t WAYFARER_DVAR_SUCCESS_TEXT = 0x3847F877;
// Publisher variables it reads.
constexpr uint32_t WAYFARER_DVAR_QUERY_AT_START = 0x10B5639A;
constexpr uint32_t WAYFARER_DVAR_REQUIRED = 0x3F502170;
constexpr uint32_t WAYFARER_DVAR_RECORD_OWN = 0x355A23B5;

// The menus' requests and the frame's steps; also the index of an operation's state.
enum WayfarerOperation : int32_t {
  WAYFARER_OP_NONE = 0,
  WAYFARER_OP_QUERY = 0,
  WAYFARER_OP_CREATE = 4,
  WAYFARER_OP_LINK = 5,
  WAYFARER_OP_COUNT = 6,
};
enum WayfarerOpState : uint32_t {
  WAYFARER_IDLE = 0,
  WAYFARER_START = 1,
  WAYFARER_RUNNING = 2,
  WAYFARER_WAITING = 3,
  WAYFARER_DONE = 4,
};
// Task types of the "Wayfarer" set.
constexpr uint32_t WAYFARER_TASK_CREATE = 2;
constexpr uint32_t WAYFARER_TASK_LINK = 3;
constexpr uint32_t WAYFARER_TASK_QUERY = 4;

constexpr char WAYFARER_WORKING_POPUP[] = "wayfarer_working_popup_menu";
constexpr char WAYFARER_SUCCESS_EVENT[] = "open_wayfarer_success_popup";
constexpr char WAYFARER_ERROR_EVENT[] = "open_wayfarer_error_popup";

struct WayfarerPlatformRecord {
  char platform[WAYFARER_PLATFORM_NAME_SIZE];
  int64_t lastPlayed;    // calendar time in seconds, 0 for never
  uint32_t timePlayed;   // seconds
};

struct WayfarerLink {
  char email[256];  // or the account name
  char password[100];
};

static_assert(sizeof(SorrelAccountForm) == 600);
static_assert(sizeof(SorrelAccountForm::password) == sizeof(WayfarerLink::password));

struct WayfarerState {
  int32_t operation;  // WAYFARER_OP_NONE, _CREATE or _LINK: what the menus asked for
  int32_t step;       // what the frame works on
  uint32_t opState[WAYFARER_OP_COUNT];
  uint32_t retryTime[WAYFARER_OP_COUNT];  // ms
  int32_t retries[WAYFARER_OP_COUNT];
  uint8_t hasVrxAccount;
  uint8_t showLinkPopup;
  uint8_t vrxSaveGame;  // never set
  uint8_t wasOnline;
  qvAccountId ownAccount;
  qvAccountId linkedAccounts[WAYFARER_MAX_LINKED_ACCOUNTS];
  uint32_t linkedCount;
  SorrelAccountForm creation;  // the identity client's form: text A is its date, text B its country
  WayfarerLink link;
  // What the identity client fills while a task runs.
  zqIdentityAccountList queried;
  uint64_t linkedId;
  // The other-platform list the menus read; the service never fills it.
  int32_t platformCount;
  WayfarerPlatformRecord platforms[WAYFARER_MAX_PLATFORMS];
};

// What the module asks of the menus and the Lua UI; an unset hook does nothing, an unset event
// hook cannot send.
struct WayfarerHooks {
  void (*openPopup)(int controller, const char* menu);
  void (*leavePopup)(int controller, const char* menu);
  bool (*sendEvent)(int controller, const char* name);  // false when it could not be sent
};
void Wayfarer_SetHooks(const WayfarerHooks& hooks);

// Online start-up: the task set, the settings, the state, the identity client.
void Wayfarer_Init();
// Every online frame.
void Wayfarer_Frame(int controller);
// Controller 0's tasks released, the state reset (the query restarting when allowed), the
// identity client shut down; the next frame brings the client back.
void Wayfarer_Shutdown();
// At sign-in: the platform account recorded when the publisher allows it.
void Wayfarer_OnSignIn(int controller);
bool Wayfarer_IsReady(int controller);
bool Wayfarer_GetVrxAccount(int controller, qvAccountId* out);
void Wayfarer_GetOwnAccount(qvAccountId* out, int controller);
const char* Wayfarer_GetAccountTypeName(bool steam);
int Wayfarer_GetPlatformId();
// The id of the linked cross-platform account (0 when none).
uint64_t Wayfarer_GetLinkedAccountId(int controller);

// The menus' requests and questions.
void Wayfarer_StartAccountCreation(int controller, const char* email, bool optIn, const char* textA,
                                   const char* textB, const char* password);
void Wayfarer_StartAccountLinking(int controller, const char* account, const char* password);
void Wayfarer_DoNotShowPopup(int controller);
bool Wayfarer_ShouldShowLinkCreatePopup(int controller, bool force);
bool Wayfarer_ShouldShowLinkVrxPopup(int controller, bool force);
bool Wayfarer_IsServiceAvailable(int controller);
bool Wayfarer_HasVrxSaveGame(int controller);
// The text of platform record index for a kind (0 last played, 1 time played, 4 its name);
// null when there is no such record. Any other kind is "Unknown", with or without a record.
const char* Wayfarer_GetPlatformName(int index, int what);
bool Wayfarer_IsVrxPlatformRecord(int index);

// The frame's steps and their helpers.
void Wayfarer_Query(int controller);
void Wayfarer_Create(int controller);
void Wayfarer_Link(int controller);
void Wayfarer_Retry(int controller, int operation);
void Wayfarer_ShowError(int controller, uint32_t code, uint32_t detail);
void Wayfarer_Reset(int controller, bool restart);

// The state of a controller (null but for 0).
WayfarerState* Wayfarer_State(int controller);
// Tests: the state as at start, no task; the linked accounts as a finished query leaves them.
void Wayfarer_ResetState();
void Wayfarer_SetLinkedAccountsForTest(const qvAccountId* accounts, int count);
// Tests: the millisecond clock of the retries (null: the system's).
void Wayfarer_SetClockForTest(uint32_t (*now)());
