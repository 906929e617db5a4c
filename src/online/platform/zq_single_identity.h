#pragma once
// The identity web services: the platform account linked to the publisher's cross-platform
// account. JSON over HTTPS to the Tandem service (the lobby login's ticket traded for a Tandem
// token, the accounts linked to one Tandem identity) and the Sorrel service (cross-platform
// accounts made or logged into with e-mail and password). One operation at a time, a fixed list
// of calls made one after the other, pumped once a frame on the main thread; it ends by
// finishing the caller's task.

#include <cstdint>

struct OnlineTask;

constexpr uint32_t ZQ_IDENTITY_BUFFER_SIZE = 9216;  // the request and the reply buffer
constexpr uint32_t ZQ_IDENTITY_TOKEN_SIZE = 4096;
constexpr uint32_t ZQ_IDENTITY_MAX_ACCOUNTS = 2;
constexpr int ZQ_IDENTITY_MAX_JSON_TOKENS = 256;
constexpr uint32_t ZQ_IDENTITY_TIMEOUT_MS = 30000;
constexpr uint32_t ZQ_IDENTITY_DVAR_UNUSED = 0x16D560C3;
// The caller's task status, kept in the task's reserved word (no task-manager operation reads it).
constexpr uint64_t ZQ_IDENTITY_TASK_RUNNING = 0;
constexpr uint64_t ZQ_IDENTITY_TASK_SUCCEEDED = 1;
constexpr uint64_t ZQ_IDENTITY_TASK_FAILED = 2;

enum SingleIdentityResult : uint32_t {
  ZQ_IDENTITY_SUCCESS = 0,
  ZQ_IDENTITY_CANCELLED = 1,
  ZQ_IDENTITY_NO_TICKET = 3,
  ZQ_IDENTITY_TANDEM_FAILED = 4,
  ZQ_IDENTITY_TANDEM_241000 = 5,
  ZQ_IDENTITY_SORREL_FAILED = 6,
  ZQ_IDENTITY_SORREL_REFUSED = 7,
  ZQ_IDENTITY_SORREL_244000 = 8,
  ZQ_IDENTITY_SORREL_245000 = 9,
  ZQ_IDENTITY_BAD_FIRST_NAME = 10,
  ZQ_IDENTITY_BAD_LAST_NAME = 11,
  ZQ_IDENTITY_BAD_DATE_OF_BIRTH = 12,
  ZQ_IDENTITY_BAD_COUNTRY = 13,
  ZQ_IDENTITY_BAD_USER_NAME = 14,
  ZQ_IDENTITY_BAD_EMAIL = 15,
  ZQ_IDENTITY_BAD_PASSWORD = 16,
};

enum class zqIdentityOperation : uint32_t { Idle = 0, GetLinkedAccounts = 1, LoginAndLink = 2, CreateAndLink = 3 };
enum class zqIdentityCall : uint32_t {
  TandemToken = 0,
  TandemGetUser = 1,
  SorrelLogin = 2,
  SorrelCreateAccount = 3,
  TandemLinkSorrel = 4,
};

struct LinkedAccount {
  uint64_t accountID;
  uint64_t secondaryAccountID;
  char provider[8];
  char username[64];
};

struct TandemSession {
  uint64_t identityId;
  char accessToken[ZQ_IDENTITY_TOKEN_SIZE];
  uint64_t linkedIdentityId;
  uint32_t accountCount;
  LinkedAccount accounts[ZQ_IDENTITY_MAX_ACCOUNTS];
};

struct SorrelSession {
  uint64_t crossAccountId;
  char userName[26];
  char accessToken[ZQ_IDENTITY_TOKEN_SIZE];
  char refreshToken[ZQ_IDENTITY_TOKEN_SIZE];
};

struct SorrelCredentials {
  char email[256];
  char password[100];
};

struct SorrelAccountForm {
  char userName[26];
  char password[100];
  char firstName[100];
  char lastName[100];
  char email[256];
  char dateOfBirth[12];
  uint8_t isChild;
  char country[4];
  uint8_t subscribeNews;
};

// What GetLinkedAccounts hands back.
struct zqIdentityAccount {
  char provider[11];  // its first 10 characters
  uint64_t accountID;
};
struct zqIdentityAccountList {
  zqIdentityAccount accounts[ZQ_IDENTITY_MAX_ACCOUNTS];
  uint32_t count;
};

struct zqIdentityResult {
  uint32_t result;
  uint32_t errorCode;  // a lobby error code
};

// The setting that nothing reads, the module cleared, the task set and the HTTP client.
void zqSingleIdentity_Init();
void zqSingleIdentity_Shutdown();
// False while another operation runs, and for a text longer than its field (an e-mail of 256
// characters, a password of 100, a form field without its end); otherwise the operation starts
// on the task's controller and the task is running. Texts are copied; out is the caller's and
// must outlive the operation.
bool zqSingleIdentity_StartGetLinkedAccounts(OnlineTask* task, zqIdentityAccountList* out);
bool zqSingleIdentity_StartLoginAndLink(OnlineTask* task, const char* email, const char* password, uint64_t* out);
bool zqSingleIdentity_StartCreateAndLink(OnlineTask* task, const SorrelAccountForm* form, uint64_t* out);
// Polls the Sorrel call, then the Tandem call, then steps the running operation.
void zqSingleIdentity_Frame(int controller);
// The running operation of that controller ends cancelled, its task failed.
void zqSingleIdentity_Cancel(int controller);
// The last result and its lobby error code.
void zqSingleIdentity_GetResult(zqIdentityResult* out);
// The caller's task status (ZQ_IDENTITY_TASK_...).
uint64_t zqSingleIdentity_GetTaskStatus(const OnlineTask* task);

// The module's one record.
struct zqSingleIdentity;
const zqSingleIdentity* zqSingleIdentity_Get();
bool zqSingleIdentity_IsRunning();
const TandemSession* zqSingleIdentity_GetTandemSession();
const SorrelSession* zqSingleIdentity_GetSorrelSession();

// The reply parsers, each on a zero-terminated reply changed in place: true when the reply was
// accepted; a refused one leaves the service's result (Tandem 4-5, Sorrel 6-16).
bool zqSingleIdentity_ParseReply(zqIdentityCall call, char* reply, uint32_t length, uint32_t* serviceResult);
// The result of a Sorrel error {code, context code, field}.
uint32_t zqSingleIdentity_SorrelErrorResult(uint32_t code, uint32_t contextCode, const char* field);
