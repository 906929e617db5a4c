/*
 * Signs the player in to the Tandem and Sorrel web services and links the two accounts, one
 * operation and one HTTP request at a time. A Start function records the caller's task and output;
 * zqSingleIdentity_Frame then polls the request and runs the operation's step function. The steps
 * keep no position of their own: they choose the next call from what the sessions in s_identity
 * already hold, which zqSingleIdentity_ParseReply fills. The end of an operation marks the
 * caller's task and leaves the reason for zqSingleIdentity_GetResult. Sessions outlive an
 * operation, so a later one can skip calls.
 */
#include "online/platform/zq_single_identity.h"

#include <cstdio>
#include <cstring>

#include "core/config/dvar.h"
#include "core/text/json.h"
#include "online/platform/online_endpoints.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_service.h"
#include "online/services/foundation/qv_base64.h"
#include "online/services/qv_http_client.h"
#include "online/services/qv_lobby_service.h"

namespace {

constexpr const char* ZQ_IDENTITY_CLIENT = "q7mp";
constexpr uint32_t ZQ_IDENTITY_HTTP_BUSY = QV_PENDING;
constexpr uint32_t ZQ_IDENTITY_ERROR_UNKNOWN = 715;
constexpr uint32_t ZQ_IDENTITY_ERROR_TANDEM = 14002;
constexpr uint32_t ZQ_IDENTITY_ERROR_SORREL = 14100;
constexpr uint32_t ZQ_IDENTITY_ERROR_DATE_OF_BIRTH = 14102;
constexpr uint32_t ZQ_IDENTITY_TANDEM_CODE_241000 = 241000;
constexpr uint32_t ZQ_IDENTITY_URL_SIZE = 1024;

// The values index s_identity.services.
enum zqIdentityServiceKind { ZQ_TANDEM = 0, ZQ_SORREL = 1, ZQ_SERVICE_COUNT = 2 };

struct zqIdentityService {
  // The task of a call whose reply has not been read yet. PollService clears it, while currentCall
  // goes on pointing to the same task until Step has seen the outcome and released it.
  OnlineTask* pending;
  zqIdentityCall pendingCall;
  uint32_t result;  // the service's own result code
};

}  // namespace

struct zqSingleIdentity {
  int32_t controller = -1;
  zqIdentityOperation operation = zqIdentityOperation::Idle;
  OnlineTask* callerTask = nullptr;
  // The caller's memory, written when the operation succeeds, so it must stay valid until the
  // caller's task ends. It is a zqIdentityAccountList for GetLinkedAccounts and a uint64_t for the
  // two linking operations; null means that no output is wanted.
  void* output = nullptr;
  // Not cleared by Reset, so the reason can still be asked for after the operation has ended.
  uint32_t result = 0;
  OnlineTask* currentCall = nullptr;
  qvHTTPClient* http = nullptr;
  char request[ZQ_IDENTITY_BUFFER_SIZE];
  // One byte more than the client is told of, for the terminator PollService writes after the
  // reply.
  char reply[ZQ_IDENTITY_BUFFER_SIZE + 1];
  char url[ZQ_IDENTITY_URL_SIZE];
  // "Bearer " takes 7 of the 8 extra bytes and the terminator the last.
  char authorization[ZQ_IDENTITY_TOKEN_SIZE + 8];
  zqIdentityService services[ZQ_SERVICE_COUNT];
  TandemSession tandem;
  SorrelSession sorrel;
  SorrelCredentials credentials;
  SorrelAccountForm form;
  OnlineTaskSet tasks;
  Dvar* caFile;
  Dvar* tandemUrl;
  Dvar* sorrelUrl;
};

namespace {

zqSingleIdentity s_identity;

// {result, error code}; 2 and 17 or more report {2, 715}.
constexpr zqIdentityResult kResultCodes[] = {
    {0, 0},
    {1, ZQ_IDENTITY_ERROR_UNKNOWN},
    {2, ZQ_IDENTITY_ERROR_UNKNOWN},
    {3, ZQ_IDENTITY_ERROR_UNKNOWN},
    {4, ZQ_IDENTITY_ERROR_TANDEM},
    {5, ZQ_IDENTITY_ERROR_UNKNOWN},
    {6, ZQ_IDENTITY_ERROR_SORREL},
    {7, ZQ_IDENTITY_ERROR_UNKNOWN},
    {8, ZQ_IDENTITY_ERROR_UNKNOWN},
    {9, ZQ_IDENTITY_ERROR_UNKNOWN},
    {10, ZQ_IDENTITY_ERROR_UNKNOWN},
    {11, ZQ_IDENTITY_ERROR_UNKNOWN},
    {12, ZQ_IDENTITY_ERROR_DATE_OF_BIRTH},
    {13, ZQ_IDENTITY_ERROR_UNKNOWN},
    {14, ZQ_IDENTITY_ERROR_UNKNOWN},
    {15, ZQ_IDENTITY_ERROR_UNKNOWN},
    {16, ZQ_IDENTITY_ERROR_UNKNOWN},
};
// zqSingleIdentity_GetResult uses the result as the index, so row n must hold result n, and a new
// result code needs its row here.
static_assert(sizeof(kResultCodes) / sizeof(kResultCodes[0]) == 17);

// The Sorrel error table, first matching row winning; a null field matches any.
struct SorrelErrorRow {
  uint32_t code, contextCode;
  const char* field;
  uint32_t result;
};
// The order matters: the row with a null field stands after the named ones of 214000, or it would
// hide them. With 213000 and 214000, "email" gives ZQ_IDENTITY_BAD_EMAIL, and a field without a
// row falls through to ZQ_IDENTITY_SORREL_REFUSED.
constexpr SorrelErrorRow kSorrelErrors[] = {
    {220000, 0, nullptr, ZQ_IDENTITY_SORREL_REFUSED},
    {213000, 244000, nullptr, ZQ_IDENTITY_SORREL_244000},
    {213000, 245000, nullptr, ZQ_IDENTITY_SORREL_245000},
    {213000, 214000, "firstName", ZQ_IDENTITY_BAD_FIRST_NAME},
    {213000, 214000, "lastName", ZQ_IDENTITY_BAD_LAST_NAME},
    {213000, 214000, "dateOfBirth", ZQ_IDENTITY_BAD_DATE_OF_BIRTH},
    {213000, 214000, "country", ZQ_IDENTITY_BAD_COUNTRY},
    {213000, 214000, "userName", ZQ_IDENTITY_BAD_USER_NAME},
    {213000, 214500, "userName", ZQ_IDENTITY_BAD_USER_NAME},
    {213000, 214000, "email", ZQ_IDENTITY_BAD_EMAIL},
    {213000, 214000, "password", ZQ_IDENTITY_BAD_PASSWORD},
    {213000, 214000, nullptr, ZQ_IDENTITY_SORREL_REFUSED},
};

zqIdentityServiceKind ServiceOf(zqIdentityCall call) {
  return call == zqIdentityCall::SorrelLogin || call == zqIdentityCall::SorrelCreateAccount ? ZQ_SORREL : ZQ_TANDEM;
}

uint32_t FailedResult(zqIdentityServiceKind kind) {
  return kind == ZQ_SORREL ? ZQ_IDENTITY_SORREL_FAILED : ZQ_IDENTITY_TANDEM_FAILED;
}

// ---- replies ----

struct Reply {
  JsonReader reader;
  JsonToken tokens[ZQ_IDENTITY_MAX_JSON_TOKENS];
  JsonToken* root;
};

bool ParseObject(Reply* r, char* text, uint32_t length) {
  if (!text || length == 0) return false;
  Json_ReaderInit(&r->reader, text, length, r->tokens, ZQ_IDENTITY_MAX_JSON_TOKENS);
  return Json_Parse(&r->reader, &r->root) > 0 && r->root && Json_GetType(r->root) == JSON_OBJECT;
}

// A null object gives null, so lookups can be chained without a test between them.
JsonToken* Member(const Reply& r, const JsonToken* object, const char* name) {
  JsonToken* found = nullptr;
  return object && Json_FindPath(&r.reader, object, name, &found) ? found : nullptr;
}

// Leaves *out untouched when it returns false; callers count on this to keep the value they set
// beforehand.
bool UIntMember(const Reply& r, const JsonToken* object, const char* name, uint64_t* out) {
  const JsonToken* t = Member(r, object, name);
  if (!t || Json_GetType(t) != JSON_INTEGER || Json_GetInt64(&r.reader, t) < 0) return false;
  *out = Json_GetUInt64(&r.reader, t);
  return true;
}

// A text that must fit whole (tokens: a cut one would be refused by the service later).
bool TextMember(const Reply& r, const JsonToken* object, const char* name, char* out, size_t size) {
  const JsonToken* t = Member(r, object, name);
  const char* text = t ? Json_GetString(&r.reader, t) : nullptr;
  if (!text || strlen(text) >= size) return false;
  memcpy(out, text, strlen(text) + 1);
  return true;
}

// A name shown to the player: cut to its field.
void NameMember(const Reply& r, const JsonToken* object, const char* name, char* out, size_t size) {
  const JsonToken* t = Member(r, object, name);
  const char* text = t ? Json_GetString(&r.reader, t) : nullptr;
  if (text) snprintf(out, size, "%s", text);
}

// The error form: true when the reply is one, with the service's result set.
bool ReadError(const Reply& r, zqIdentityServiceKind kind, uint32_t* serviceResult) {
  const JsonToken* error = Member(r, r.root, "error");
  if (!error) return false;
  uint64_t code = 0;
  // An "error" without a usable code is still a failure, with the service's general result. The
  // range test comes before the later cast to 32 bits, which would turn 4295187296 into 220000 and
  // match the wrong row.
  if (Json_GetType(error) != JSON_OBJECT || !UIntMember(r, error, "code", &code) || code > 0xFFFFFFFFu) {
    *serviceResult = FailedResult(kind);
    return true;
  }
  if (kind == ZQ_TANDEM) {
    *serviceResult = code == ZQ_IDENTITY_TANDEM_CODE_241000 ? ZQ_IDENTITY_TANDEM_241000 : ZQ_IDENTITY_TANDEM_FAILED;
    return true;
  }
  uint64_t contextCode = 0;
  char field[64] = "";
  const JsonToken* context = Member(r, error, "context");
  if (context && Json_GetType(context) == JSON_OBJECT) {
    // An absent or unusable context code becomes 0, which the table lookup takes as matching any
    // context.
    if (!UIntMember(r, context, "code", &contextCode) || contextCode > 0xFFFFFFFFu) contextCode = 0;
    NameMember(r, context, "field", field, sizeof(field));
  }
  *serviceResult =
      zqSingleIdentity_SorrelErrorResult(static_cast<uint32_t>(code), static_cast<uint32_t>(contextCode), field);
  return true;
}

// "TandemID" and the "Sorrel" and "steam" entries of "accounts", at most two kept.
bool ReadAccounts(const Reply& r, TandemSession* session) {
  // The session's linkedIdentityId is written before the rest is checked, so callers pass a copy
  // and drop it when the reply is refused.
  if (!UIntMember(r, r.root, "TandemID", &session->linkedIdentityId)) return false;
  session->accountCount = 0;
  const JsonToken* accounts = Member(r, r.root, "accounts");
  // A reply without "accounts" is accepted as a player with no linked account; one where it is not
  // an array is refused.
  if (!accounts) return true;
  if (Json_GetType(accounts) != JSON_ARRAY) return false;
  // Every counted entry is kept whole or the reply is refused.
  for (const JsonToken* e = Json_GetValue(&r.reader, accounts); e; e = Json_NextSibling(&r.reader, e)) {
    if (Json_GetType(e) != JSON_OBJECT) continue;
    const JsonToken* provider = Member(r, e, "provider");
    const char* name = provider ? Json_GetString(&r.reader, provider) : nullptr;
    if (!name || (strcmp(name, "Sorrel") != 0 && strcmp(name, "steam") != 0)) continue;
    // Further entries are passed over without refusing the reply, which keeps the index below
    // inside the array.
    if (session->accountCount >= ZQ_IDENTITY_MAX_ACCOUNTS) continue;
    LinkedAccount& a = session->accounts[session->accountCount];
    // The slot can hold an account from an earlier reply, and the optional members below leave it
    // unchanged when they are absent.
    a = LinkedAccount{};
    snprintf(a.provider, sizeof(a.provider), "%s", name);
    if (!UIntMember(r, e, "accountID", &a.accountID)) return false;
    UIntMember(r, e, "secondaryAccountID", &a.secondaryAccountID);
    NameMember(r, e, "username", a.username, sizeof(a.username));
    session->accountCount++;
  }
  return true;
}

// "TandemID" ends up in two fields: identityId here, and linkedIdentityId through ReadAccounts. A
// TandemGetUser reply goes through ReadAccounts alone and so renews just the second.
bool ReadTandemToken(const Reply& r, TandemSession* session) {
  uint64_t id = 0;
  if (!UIntMember(r, r.root, "TandemID", &id)) return false;
  if (!TextMember(r, r.root, "accessToken", session->accessToken, sizeof(session->accessToken))) return false;
  session->identityId = id;
  return ReadAccounts(r, session);
}

bool ReadSorrel(const Reply& r, SorrelSession* session) {
  const JsonToken* tokens = Member(r, r.root, "tokens");
  if (!UIntMember(r, r.root, "SorrelID", &session->crossAccountId) || !tokens || Json_GetType(tokens) != JSON_OBJECT)
    return false;
  NameMember(r, r.root, "userName", session->userName, sizeof(session->userName));
  // Both tokens must be there and fit whole, since TandemLinkSorrel sends the two of them on.
  return TextMember(r, tokens, "accessToken", session->accessToken, sizeof(session->accessToken)) &&
         TextMember(r, tokens, "refreshToken", session->refreshToken, sizeof(session->refreshToken));
}

// ---- calls ----

const char* BaseUrl(zqIdentityServiceKind kind) {
  // A non-empty setting takes the place of the built-in endpoint.
  Dvar* setting = kind == ZQ_SORREL ? s_identity.sorrelUrl : s_identity.tandemUrl;
  const char* own = setting ? Dvar_GetStringByHash(setting->hash) : "";
  if (own && own[0]) return own;
  return kind == ZQ_SORREL ? OnlineEndpoints_GetSorrelBaseUrl() : OnlineEndpoints_GetTandemBaseUrl();
}

// The lobby login's ticket record: title id, seed and the 128-byte ticket.
const qvLobbyLoginInfo* LoginTicket() {
  // Peek does not create the service. The returned record lies inside the lobby service, so it is
  // fetched anew for each use and not kept across frames.
  const qvLobbyService* lobby = zqLobbyService_Peek();
  return lobby && lobby->getStatus() == QV_LOBBY_CONNECTED ? &lobby->getLoginInfo() : nullptr;
}

// The body of a call into the request buffer; its length, or -1.
int32_t BuildBody(zqIdentityCall call) {
  JsonWriter w;
  Json_WriterInit(&w, s_identity.request, sizeof(s_identity.request));
  Json_BeginObject(&w, nullptr);
  switch (call) {
    case zqIdentityCall::TandemToken: {
      // Not tested for null: Issue has already refused this call when there is no ticket.
      const qvLobbyLoginInfo* login = LoginTicket();
      char ticket[256];
      // 128 bytes encode to 172 characters, which fit in the buffer with their terminator.
      qvBase64::encode(login->serverTicket, sizeof(login->serverTicket), ticket, sizeof(ticket));
      char seedText[16];
      // The seed is encoded as its decimal text, not as four raw bytes: 42 becomes "42" and then
      // "NDI=".
      snprintf(seedText, sizeof(seedText), "%u", login->wordB);
      char seed[32];
      qvBase64::encode(seedText, static_cast<uint32_t>(strlen(seedText)), seed, sizeof(seed));
      Json_WriteString(&w, "ticket", ticket);
      Json_WriteString(&w, "initialVectorSeed", seed);
      Json_WriteUInt64(&w, "titleID", login->wordA);
      break;
    }
    case zqIdentityCall::TandemLinkSorrel:
      Json_WriteString(&w, "accessToken", s_identity.sorrel.accessToken);
      Json_WriteString(&w, "refreshToken", s_identity.sorrel.refreshToken);
      break;
    case zqIdentityCall::SorrelLogin:
      Json_WriteString(&w, "grantType", "password");
      Json_WriteString(&w, "password", s_identity.credentials.password);
      // Without an email the member is left out altogether, not sent as an empty text.
      if (s_identity.credentials.email[0]) Json_WriteString(&w, "email", s_identity.credentials.email);
      break;
    case zqIdentityCall::SorrelCreateAccount: {
      const SorrelAccountForm& f = s_identity.form;
      Json_WriteString(&w, "accountType", "full");
      Json_WriteString(&w, "userName", f.userName);
      Json_WriteString(&w, "password", f.password);
      Json_WriteString(&w, "email", f.email);
      Json_WriteString(&w, "firstName", f.firstName);
      Json_WriteString(&w, "lastName", f.lastName);
      Json_WriteString(&w, "dateOfBirth", f.dateOfBirth);
      Json_WriteBool(&w, "isChild", f.isChild != 0);
      Json_WriteString(&w, "country", f.country);
      if (f.subscribeNews) {
        Json_BeginObject(&w, "subscriptions");
        Json_BeginObject(&w, "ironvale_news");
        Json_BeginObject(&w, "email");
        Json_WriteString(&w, "identifier", f.email);
        Json_EndObject(&w);
        Json_EndObject(&w);
        Json_EndObject(&w);
      }
      break;
    }
    case zqIdentityCall::TandemGetUser:
      // A GET carries no body. The length 0 makes Issue leave out the content type and the upload,
      // and the object begun above is never sent.
      return 0;
  }
  Json_EndObject(&w);
  return Json_Finish(&w);
}

// Joins base, path and query without adding a separator, so a base address has to end in a slash.
// For identity 5 TandemGetUser appends "users/5/?client=q7mp"; for linked identity 5 and Sorrel
// account 9 TandemLinkSorrel appends "users/5/Sorrel/9/tokens/?client=q7mp".
bool BuildUrl(zqIdentityCall call, uint32_t* method) {
  const char* tandem = BaseUrl(ZQ_TANDEM);
  const char* sorrel = BaseUrl(ZQ_SORREL);
  char* url = s_identity.url;
  const size_t size = sizeof(s_identity.url);
  int n = -1;
  switch (call) {
    case zqIdentityCall::TandemToken:
      *method = QV_HTTP_POST;
      n = snprintf(url, size, "%s%s%s/?client=%s", tandem, "tokens/", "lsg", ZQ_IDENTITY_CLIENT);
      break;
    case zqIdentityCall::TandemGetUser:
      *method = QV_HTTP_GET;
      n = snprintf(url, size, "%s%s%llu/?client=%s", tandem, "users/",
                   static_cast<unsigned long long>(s_identity.tandem.identityId), ZQ_IDENTITY_CLIENT);
      break;
    case zqIdentityCall::TandemLinkSorrel:
      *method = QV_HTTP_PUT;
      n = snprintf(url, size, "%s%s%llu/%s/%llu/tokens/?client=%s", tandem, "users/",
                   static_cast<unsigned long long>(s_identity.tandem.linkedIdentityId), "Sorrel",
                   static_cast<unsigned long long>(s_identity.sorrel.crossAccountId), ZQ_IDENTITY_CLIENT);
      break;
    case zqIdentityCall::SorrelCreateAccount:
    case zqIdentityCall::SorrelLogin:
      *method = QV_HTTP_POST;
      n = snprintf(url, size, "%s%s?client=%s&fields=%s", sorrel,
                   call == zqIdentityCall::SorrelLogin ? "auth/" : "users/", ZQ_IDENTITY_CLIENT,
                   "userName,SorrelID,tokens");
      break;
  }
  // snprintf returns the length it wanted, so a result of 1024 or more means a cut address, which
  // is refused.
  return n > 0 && static_cast<size_t>(n) < size;
}

bool UsesTandemToken(zqIdentityCall call) {
  return call == zqIdentityCall::TandemGetUser || call == zqIdentityCall::TandemLinkSorrel;
}

// Clears the pointers to the task before giving it back, so that nothing here goes on polling a
// task the manager may hand out again.
void ReleaseCall(OnlineTask* task) {
  if (!task) return;
  for (zqIdentityService& s : s_identity.services)
    if (s.pending == task) s.pending = nullptr;
  if (s_identity.currentCall == task) s_identity.currentCall = nullptr;
  TaskManager_ReleaseTask(task);
}

// False when the call could not start (the service's result then says why when known).
bool Issue(zqIdentityCall call) {
  const zqIdentityServiceKind kind = ServiceOf(call);
  zqIdentityService& service = s_identity.services[kind];
  // Tested before a task is allocated, and the one failure of this function that names its own
  // reason; for the others Fail puts in the service's general result.
  if (call == zqIdentityCall::TandemToken && !LoginTicket()) {
    service.result = ZQ_IDENTITY_NO_TICKET;
    return false;
  }
  qvHTTPClient* http = s_identity.http;
  // The call number becomes the task's type, which IsCurrent and Step compare later to know which
  // call is under way.
  OnlineTask* task = TaskManager_AllocTask(&s_identity.tasks, static_cast<uint8_t>(s_identity.controller),
                                           static_cast<uint32_t>(call));
  if (!task || !http) {
    if (task) TaskManager_ReleaseTask(task);
    return false;
  }
  task->reserved = ZQ_IDENTITY_TASK_RUNNING;
  const char* ca = s_identity.caFile ? Dvar_GetStringByHash(s_identity.caFile->hash) : "";
  http->setCACertificateFile(ca && ca[0] ? ca : nullptr);
  uint32_t method = 0;
  const int32_t bodyLength = BuildBody(call);
  bool ok = bodyLength >= 0 && BuildUrl(call, &method) && http->setupRequest(method, s_identity.url, ZQ_IDENTITY_TIMEOUT_MS) &&
            http->addHeader("Accept", "application/json");
  if (ok && bodyLength > 0) ok = http->addHeader("Content-Type", "application/json");
  if (ok && UsesTandemToken(call)) {
    snprintf(s_identity.authorization, sizeof(s_identity.authorization), "Bearer %s", s_identity.tandem.accessToken);
    ok = http->addHeader("Authorization", s_identity.authorization);
  }
  // The client is given the shared request buffer, so it must stay unchanged until the request
  // ends. Step keeps to this by issuing nothing while a call is current.
  if (ok && bodyLength > 0) ok = http->setUploadBuffer(s_identity.request, static_cast<uint32_t>(bodyLength));
  memset(s_identity.reply, 0, sizeof(s_identity.reply));
  if (ok) ok = http->setResponseBuffer(s_identity.reply, ZQ_IDENTITY_BUFFER_SIZE);
  // Anything but a pending start counts as a failure. The task is released here because neither
  // service.pending nor currentCall points to it yet, so Reset would not find it.
  if (!ok || http->start() != ZQ_IDENTITY_HTTP_BUSY) {
    http->abort();
    TaskManager_ReleaseTask(task);
    return false;
  }
  service.pending = task;
  service.pendingCall = call;
  s_identity.currentCall = task;
  return true;
}

// Turns a finished request into the outcome of its task. It does not release the task or choose
// the next call; Step does that from the value left in reserved.
void PollService(zqIdentityServiceKind kind) {
  zqIdentityService& service = s_identity.services[kind];
  qvHTTPClient* http = s_identity.http;
  if (!service.pending || !http || http->getState() == ZQ_IDENTITY_HTTP_BUSY) return;
  OnlineTask* task = service.pending;
  const uint32_t status = http->getHTTPStatus();
  bool accepted = false;
  // For these two statuses the body is not read, so the sessions stay as they were.
  if (status == 503 || status == 404) {
    service.result = FailedResult(kind);
  } else {
    const uint32_t got = http->getBytesDownloaded();
    // The count is held to the buffer size, so the terminator lands at most in the extra last
    // byte.
    const uint32_t length = got < ZQ_IDENTITY_BUFFER_SIZE ? got : ZQ_IDENTITY_BUFFER_SIZE;
    s_identity.reply[length] = 0;
    // The reply is parsed before the transfer state is tested, so an error form can still give its
    // reason when the request did not end as done. Success needs both.
    accepted = zqSingleIdentity_ParseReply(service.pendingCall, s_identity.reply, length, &service.result) &&
               http->getState() == QV_DONE;
  }
  task->reserved = accepted ? ZQ_IDENTITY_TASK_SUCCEEDED : ZQ_IDENTITY_TASK_FAILED;
  service.pending = nullptr;
}

// ---- operations ----

void Reset() {
  ReleaseCall(s_identity.currentCall);
  for (zqIdentityService& s : s_identity.services) s.pending = nullptr;
  s_identity.controller = -1;
  s_identity.operation = zqIdentityOperation::Idle;
  s_identity.callerTask = nullptr;
  s_identity.output = nullptr;
}

void Finish(bool succeeded) {
  if (s_identity.callerTask)
    s_identity.callerTask->reserved = succeeded ? ZQ_IDENTITY_TASK_SUCCEEDED : ZQ_IDENTITY_TASK_FAILED;
  Reset();
}

void Fail(zqIdentityServiceKind kind) {
  s_identity.result = s_identity.services[kind].result;
  // A failed call always reports a failure, also when the service named no reason.
  if (s_identity.result == ZQ_IDENTITY_SUCCESS) s_identity.result = FailedResult(kind);
  Finish(false);
}

bool IsCurrent(zqIdentityCall call) {
  return s_identity.currentCall && s_identity.currentCall->taskType == static_cast<uint32_t>(call);
}

// Moves one call forward by one stage per frame: issue it, wait for it, then release it. After a
// success it just returns, and the next frame chooses the following call from the updated session.
// A failure of the call ends the whole operation.
void Step(zqIdentityCall call) {
  const zqIdentityServiceKind kind = ServiceOf(call);
  OnlineTask* current = s_identity.currentCall;
  if (!current) {
    if (s_identity.services[kind].pending) return;
    if (!Issue(call)) Fail(kind);
    return;
  }
  if (current->reserved == ZQ_IDENTITY_TASK_RUNNING) return;
  if (current->reserved == ZQ_IDENTITY_TASK_SUCCEEDED) {
    ReleaseCall(current);
    return;
  }
  ReleaseCall(current);
  Fail(ServiceOf(static_cast<zqIdentityCall>(current->taskType)));
}

void Succeed() {
  s_identity.result = ZQ_IDENTITY_SUCCESS;
  Finish(true);
}

// Lines 1-4 of every operation; true when one of them acted.
bool StepTandem() {
  // The reply sets identityId while the token task is still current, so the id alone does not show
  // that the call is finished. The second test sends the frame back to Step, which releases the
  // task or reports its failure before another call can start.
  if (s_identity.tandem.identityId == 0 || IsCurrent(zqIdentityCall::TandemToken)) {
    Step(zqIdentityCall::TandemToken);
    return true;
  }
  if (!s_identity.tandem.accessToken[0] || IsCurrent(zqIdentityCall::TandemGetUser)) {
    Step(zqIdentityCall::TandemGetUser);
    return true;
  }
  return false;
}

bool HasSorrelAccount() {
  for (uint32_t i = 0; i < s_identity.tandem.accountCount && i < ZQ_IDENTITY_MAX_ACCOUNTS; i++)
    if (strcmp(s_identity.tandem.accounts[i].provider, "Sorrel") == 0) return true;
  return false;
}

// With the cross-platform account known: linked already, or link it.
void StepLink() {
  // The link reply is read like a token reply and brings a new account list, so a successful link
  // shows up here as a Sorrel entry.
  if (!HasSorrelAccount()) {
    Step(zqIdentityCall::TandemLinkSorrel);
    return;
  }
  // The entry can be in the list while the link task is still current. Step settles that task
  // first, so a request that failed after its reply was read is not taken for a success.
  if (IsCurrent(zqIdentityCall::TandemLinkSorrel)) {
    Step(zqIdentityCall::TandemLinkSorrel);
    return;
  }
  if (s_identity.output) *static_cast<uint64_t*>(s_identity.output) = s_identity.sorrel.crossAccountId;
  Succeed();
}

// With a session kept from an earlier operation this succeeds in its first frame, without a
// request.
void StepGetLinkedAccounts() {
  if (StepTandem()) return;
  auto* out = static_cast<zqIdentityAccountList*>(s_identity.output);
  if (out) {
    *out = zqIdentityAccountList{};
    for (uint32_t i = 0; i < s_identity.tandem.accountCount && i < ZQ_IDENTITY_MAX_ACCOUNTS; i++) {
      snprintf(out->accounts[i].provider, sizeof(out->accounts[i].provider), "%s", s_identity.tandem.accounts[i].provider);
      out->accounts[i].accountID = s_identity.tandem.accounts[i].accountID;
    }
    out->count = s_identity.tandem.accountCount;
  }
  Succeed();
}

// A first run goes through TandemToken, SorrelLogin, TandemLinkSorrel and then success, with a
// frame that just releases the finished task after each call. A Sorrel id that is already known
// leads straight to StepLink.
void StepLoginAndLink() {
  if (StepTandem()) return;
  const bool known = s_identity.sorrel.crossAccountId != 0;
  if (known && IsCurrent(zqIdentityCall::SorrelLogin)) {
    Step(zqIdentityCall::SorrelLogin);
  } else if (known) {
    StepLink();
  } else {
    Step(zqIdentityCall::SorrelLogin);
  }
}

void StepCreateAndLink() {
  if (StepTandem()) return;
  // The same pattern as for the login: a known id counts once the creating call has been released.
  if (s_identity.sorrel.crossAccountId != 0 && !IsCurrent(zqIdentityCall::SorrelCreateAccount))
    StepLink();
  else
    Step(zqIdentityCall::SorrelCreateAccount);
}

// Refuses a second operation while one runs, since there is one set of buffers, one output and one
// caller's task. The controller is taken from the task, and zqSingleIdentity_Frame ignores calls
// for another one. The start functions copy their input only after this returns true, so a refused
// start leaves the running operation's input alone.
bool Begin(OnlineTask* task, zqIdentityOperation operation, void* out) {
  if (!task || s_identity.operation != zqIdentityOperation::Idle) return false;
  s_identity.controller = task->controller;
  task->reserved = ZQ_IDENTITY_TASK_RUNNING;
  s_identity.callerTask = task;
  s_identity.output = out;
  s_identity.operation = operation;
  // The services' reasons are those of this operation's calls.
  for (zqIdentityService& service : s_identity.services) service.result = ZQ_IDENTITY_SUCCESS;
  return true;
}

Dvar* RegisterText(const char* name) {
  const uint32_t hash = Dvar_HashName(name);
  // A setting that already exists is kept with its value.
  Dvar* d = Dvar_FindByHash(hash);
  return d ? d : Dvar_RegisterString(hash, name, "", 0);
}

}  // namespace

uint32_t zqSingleIdentity_SorrelErrorResult(uint32_t code, uint32_t contextCode, const char* field) {
  for (const SorrelErrorRow& row : kSorrelErrors) {
    // A contextCode of 0 skips the context test, so 213000 without a context code stops at the
    // 244000 row, whose field is null. A code other than 0 must equal the row's, so 220000 with
    // one ends as ZQ_IDENTITY_SORREL_FAILED.
    if (row.code != code || (contextCode != 0 && contextCode != row.contextCode)) continue;
    if (row.field && (!field || strcmp(field, row.field) != 0)) continue;
    return row.result;
  }
  return ZQ_IDENTITY_SORREL_FAILED;
}

// Returns true when the reply was accepted and its session stored. *serviceResult is written just
// for a refused reply, so on success it keeps the value Begin gave it.
bool zqSingleIdentity_ParseReply(zqIdentityCall call, char* reply, uint32_t length, uint32_t* serviceResult) {
  const zqIdentityServiceKind kind = ServiceOf(call);
  static Reply r;  // main thread only; too large for the stack of a frame
  const bool parsed = ParseObject(&r, reply, length);
  bool accepted = false;
  if (parsed && ReadError(r, kind, serviceResult)) {
    accepted = false;
  } else if (!parsed) {
    *serviceResult = FailedResult(kind);
  } else {
    // Read into copies: a refused reply leaves nothing half-written.
    static TandemSession tandem;
    static SorrelSession sorrel;
    // The whole session is copied, so members the reply does not carry survive; a TandemGetUser
    // reply, for one, leaves the access token as it was.
    tandem = s_identity.tandem;
    sorrel = s_identity.sorrel;
    switch (call) {
      case zqIdentityCall::TandemLinkSorrel:
        // Cleared in the live session as well as in the copy: if the link reply is then refused,
        // the next operation starts again with TandemToken. An accepted one sets the new id
        // through ReadTandemToken.
        s_identity.tandem.identityId = 0;
        tandem.identityId = 0;
        [[fallthrough]];
      case zqIdentityCall::TandemToken:
        accepted = ReadTandemToken(r, &tandem);
        break;
      case zqIdentityCall::TandemGetUser:
        accepted = ReadAccounts(r, &tandem);
        break;
      case zqIdentityCall::SorrelLogin:
      case zqIdentityCall::SorrelCreateAccount:
        accepted = ReadSorrel(r, &sorrel);
        break;
    }
    if (accepted && kind == ZQ_TANDEM) s_identity.tandem = tandem;
    if (accepted && kind == ZQ_SORREL) s_identity.sorrel = sorrel;
    if (!accepted) *serviceResult = FailedResult(kind);
  }
  if (!accepted) {
    // A refusal clears the field or session that the step functions test, so a later operation
    // makes the call again and does not build on old data.
    if (call == zqIdentityCall::TandemToken) s_identity.tandem = TandemSession{};
    if (call == zqIdentityCall::TandemGetUser) s_identity.tandem.linkedIdentityId = 0;
    if (kind == ZQ_SORREL) s_identity.sorrel.crossAccountId = 0;
  }
  return accepted;
}

void zqSingleIdentity_Init() {
  Dvar_RegisterInt(ZQ_IDENTITY_DVAR_UNUSED, "", 1, 1, 0x7fffffff, 0);
  s_identity.caFile = RegisterText("zq_identityCAFile");
  s_identity.tandemUrl = RegisterText("zq_tandemUrl");
  s_identity.sorrelUrl = RegisterText("zq_sorrelUrl");
  // Goes before the sessions and services are cleared, because it releases a task left from an
  // earlier run.
  Reset();
  for (zqIdentityService& s : s_identity.services) s = zqIdentityService{};
  s_identity.tandem = TandemSession{};
  s_identity.sorrel = SorrelSession{};
  s_identity.result = ZQ_IDENTITY_SUCCESS;
  // The task set and the client are made once; a repeated Init reuses them.
  if (!s_identity.tasks.setNumber) TaskManager_ConstructTaskSet(&s_identity.tasks, "zqSingleIdentity_Init");
  if (!s_identity.http) s_identity.http = qvHTTPClient::create();
}

void zqSingleIdentity_Shutdown() {
  Reset();
  delete s_identity.http;
  // The null makes Issue and PollService do nothing with the client, and lets a later Init create
  // a new one.
  s_identity.http = nullptr;
}

bool zqSingleIdentity_StartGetLinkedAccounts(OnlineTask* task, zqIdentityAccountList* out) {
  return Begin(task, zqIdentityOperation::GetLinkedAccounts, out);
}

bool zqSingleIdentity_StartLoginAndLink(OnlineTask* task, const char* email, const char* password, uint64_t* out) {
  // Credentials cut to their fields would log into another account or none: refused whole.
  SorrelCredentials& c = s_identity.credentials;
  if ((email && strlen(email) >= sizeof(c.email)) || (password && strlen(password) >= sizeof(c.password)))
    return false;
  if (!Begin(task, zqIdentityOperation::LoginAndLink, out)) return false;
  c = SorrelCredentials{};
  if (email && email[0]) memcpy(c.email, email, strlen(email) + 1);
  if (password) memcpy(c.password, password, strlen(password) + 1);
  return true;
}

bool zqSingleIdentity_StartCreateAndLink(OnlineTask* task, const SorrelAccountForm* form, uint64_t* out) {
  if (!form) return false;
  // Every text of the caller's form must end inside its field.
  const auto ends = [](const char* field, size_t size) { return memchr(field, 0, size) != nullptr; };
  if (!ends(form->userName, sizeof(form->userName)) || !ends(form->password, sizeof(form->password)) ||
      !ends(form->firstName, sizeof(form->firstName)) || !ends(form->lastName, sizeof(form->lastName)) ||
      !ends(form->email, sizeof(form->email)) || !ends(form->dateOfBirth, sizeof(form->dateOfBirth)) ||
      !ends(form->country, sizeof(form->country)))
    return false;
  if (!Begin(task, zqIdentityOperation::CreateAndLink, out)) return false;
  // Copied whole, so the caller's form need not outlive this call.
  s_identity.form = *form;
  return true;
}

void zqSingleIdentity_Frame(int controller) {
  // While nothing runs the controller is -1, so frames for a real controller end here.
  if (controller != s_identity.controller) return;
  // Polling comes before the step, so a reply that has arrived is acted on in the same frame. Both
  // services share one client, but just the one with a pending task looks at it.
  PollService(ZQ_SORREL);
  PollService(ZQ_TANDEM);
  switch (s_identity.operation) {
    case zqIdentityOperation::GetLinkedAccounts: StepGetLinkedAccounts(); break;
    case zqIdentityOperation::LoginAndLink: StepLoginAndLink(); break;
    case zqIdentityOperation::CreateAndLink: StepCreateAndLink(); break;
    case zqIdentityOperation::Idle: break;
  }
}

// Ends the operation as failed with ZQ_IDENTITY_CANCELLED and does nothing for a controller that
// does not own it. The sessions stay, so what was already signed in can be used by the next
// operation.
void zqSingleIdentity_Cancel(int controller) {
  if (s_identity.operation == zqIdentityOperation::Idle || controller != s_identity.controller) return;
  s_identity.result = ZQ_IDENTITY_CANCELLED;
  // A call under way ends here: its late answer must not land in the next one's buffer.
  if (s_identity.http && s_identity.http->getState() == ZQ_IDENTITY_HTTP_BUSY) s_identity.http->abort();
  Finish(false);
}

void zqSingleIdentity_GetResult(zqIdentityResult* out) {
  // 12 gives {12, 14102}, while 17 and above have no row and give {2, 715}.
  const uint32_t result = s_identity.result;
  *out = result < sizeof(kResultCodes) / sizeof(kResultCodes[0]) ? kResultCodes[result]
                                                                 : zqIdentityResult{2, ZQ_IDENTITY_ERROR_UNKNOWN};
}

// A null task reads as failed, so a caller polling without a task does not wait forever.
uint64_t zqSingleIdentity_GetTaskStatus(const OnlineTask* task) { return task ? task->reserved : ZQ_IDENTITY_TASK_FAILED; }

const zqSingleIdentity* zqSingleIdentity_Get() { return &s_identity; }
bool zqSingleIdentity_IsRunning() { return s_identity.operation != zqIdentityOperation::Idle; }
const TandemSession* zqSingleIdentity_GetTandemSession() { return &s_identity.tandem; }
const SorrelSession* zqSingleIdentity_GetSorrelSession() { return &s_identity.sorrel; }
