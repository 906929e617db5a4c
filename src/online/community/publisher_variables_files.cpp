/*
 * Fetches four key/value files from the lobby service and writes their values into dvars.
 * Publisher_Variables must run first, because fetches, polling and cancelling do nothing until the
 * task set exists. A fetch ties a remote task to a file index; Frame polls these tasks, applies or
 * fails each finished one, retries failures after a back-off, and fetches again when a version
 * notice asks for it. The file records are shared by all controllers, while the attempt records
 * are kept for each controller.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "online/community/publisher_variables.h"
#include "online/community/publisher_variables_int.h"
#include "online/platform/live_queries.h"
#include "online/platform/online_task.h"
#include "online/platform/zq_lobby_connection.h"
#include "online/platform/zq_location.h"
#include "online/platform/zq_task.h"
#include "online/services/qv_remote_task.h"

namespace {

// Frame passes controller 0 for its retries and refreshes, so a higher count here needs those
// loops changed too.
constexpr int PUBLISHER_CONTROLLERS = 1;
// "MajorVersion" and "MinorVersion" are compared over at most this many characters.
constexpr int PUBLISHER_VERSION_KEY_CHARS = 16;
// The social timers re-armed after file 0.
constexpr uint32_t PUBLISHER_SOCIAL_TIMER_A = 0x8F4BBF0F;
// Both timer hashes stand in the integer table with a minimum of -1, the kind of value
// ReArmSocialTimer hands on without adding the time.
constexpr uint32_t PUBLISHER_SOCIAL_TIMER_B = 0x14106AD1;
// The text that splits the keys between files 0 and 3.
constexpr const char* PUBLISHER_QOS_KEY_TEXT = "dsping_dc_";

// One integer dvar: its hash, default, lowest and highest value, and the flags given at
// registration.
struct PublisherIntSetting {
  uint32_t hash;
  int value;
  int min;
  int max;
  uint32_t flags;
};

// The second column is the default at registration and also the value
// PublisherVariables_ResetIntsForTest puts back.
const PublisherIntSetting PUBLISHER_INT_SETTINGS[] = {
    {0x126FB323, 0, 0, 1, 0},
    {0x38EE5D10, 0, 0, 1, 0},
    {0x5E9E15CE, 0, 0, 1, 0},
    {0x8157F3D2, 0, 0, 1, 0},
    {0x66F38EF7, 0, 0, 1, 0},
    {0x6008345E, 0, 0, 1, 0},
    {0xF462EECE, 0, 0, 1, 0},
    {0x3F80D25C, 0, 0, 1, 0},
    {0x48C54E67, 0, 0, 1, 0},
    {0xE2909C4D, 0, 0, 1, 0},
    {0x97687B73, 0, 0, 1, 0},
    {0x40013426, 0, 0, 1, 0},
    {0x00221C72, 0, 0, 1, 0},
    {0xD0E481C3, 0, 0, 1, 0},
    {0x9A0F5198, 0, 0, 1, 0},
    {0xECF19FFE, 0, 0, 1, 0},
    {0xA6BDD72C, 0, 0, 1, 0},
    {0x0AF6AEC1, 0, 0, 1, 0},
    {0xB3B3D704, 0, 0, 1, 0},
    {0x2F0EE1B5, 0, 0, 1, 0},
    {0xCA883560, 0, 0, 1, 0},
    {0x3F502170, 0, 0, 1, 0},
    {0x02774C4F, 0, 0, 1, 0},
    {0x7A91FB5D, 0, 0, 1, 0},
    {0x452716FE, 0, 0, 1, 0},
    {0x5991EEFF, 0, 0, 1, 0},
    {0x727EB65A, 0, 0, 1, 0},
    {0x90245CDC, 1, 0, 1, 0},
    {0x8E6D084F, 1, 0, 1, 0},
    {0x6055C7F2, 1, 0, 1, 0},
    {0x891B83E6, 1, 0, 1, 0},
    {0x9370FD4B, 1, 0, 1, 0},
    {0xD88CD1E8, 1, 0, 1, 0},
    {0x93F07A1E, 1, 0, 1, 0},
    {0x9EAF066A, 1, 0, 1, 0},
    {0x9B84FBB7, 1, 0, 1, 0},
    {0x355A23B5, 1, 0, 1, 0},
    {0x973ED608, 1, 0, 1, 0},
    {0x10B5639A, 1, 0, 1, 0},
    {0x36614752, 1, 0, 1, 0},
    {0x838E535C, 1, 0, 1, 0},
    {0xC9852695, 1, 0, 1, 0},
    {0x9DD75399, 1, 0, 1, 0},
    {0xC205C727, 1, 0, 1, 0},
    {0xCC2A82A1, 1, 0, 1, 0},
    {0x544E3085, 30000, 0, 300000, 0},
    {0xACC5B0FB, 30000, 0, 300000, 0},
    {0x5A90098B, 30000, 0, 300000, 0},
    {0x6789C31D, 30000, 0, 300000, 0},
    {0xFFC5AB06, 30000, 0, 300000, 0},
    {0xF53A2BF2, 30000, 0, 300000, 0},
    {0x3BB7DCA0, 30000, 0, 300000, 0},
    {0x9502FEA6, 30000, 0, 300000, 0},
    {0xA4FF0B63, 30000, 0, 300000, 0},
    {0x59D13CB7, 30000, 0, 300000, 0},
    {0x89E05A8C, 30000, 0, 300000, 0},
    {0x6049CF92, 30000, 0, 300000, 0},
    {0xA2913C95, 30000, 0, 300000, 0},
    {0xEAA3D2BA, 30000, 0, 300000, 0},
    {0xD8216958, 30000, 0, 300000, 0},
    {0x37D89CDF, 30000, 0, 300000, 0},
    {0x9A476609, 30000, 0, 300000, 0},
    {0x19188C7B, 30000, 0, 300000, 0},
    {0x0A2C618A, 30000, 0, 300000, 0},
    {0x9C92B8E9, 1000, 0, 300000, 0},
    {0x718F9ED7, 1000, 0, 300000, 0},
    {0xAEE64A67, 1000, 0, 300000, 0},
    {0x5CE9A431, 1000, 0, 300000, 0},
    {0x9A597AFA, 1000, 0, 300000, 0},
    {0x01A4F82E, 1000, 0, 300000, 0},
    {0x5ADA56DC, 1000, 0, 300000, 0},
    {0x1667E25A, 1000, 0, 300000, 0},
    {0x05BB854F, 1000, 0, 300000, 0},
    {0x8BEB271B, 1000, 0, 300000, 0},
    {0x6F9A5EB0, 1000, 0, 300000, 0},
    {0xE55D958E, 1000, 0, 300000, 0},
    {0xF48872B9, 1000, 0, 300000, 0},
    {0x505E0166, 1000, 0, 300000, 0},
    {0xD6D19F44, 1000, 0, 300000, 0},
    {0x6C5D0EDB, 1000, 0, 300000, 0},
    {0x501C6F25, 1000, 0, 300000, 0},
    {0xEB980A57, 1000, 0, 300000, 0},
    {0xB266E076, 1000, 0, 300000, 0},
    {0xD1470F97, 60000, 0, 300000, 0},
    {0xC8C4F127, 60000, 0, 300000, 0},
    {0xB75377F3, 60000, 0, 300000, 0},
    {0x682D8E7B, 2000, 0, 300000, 0},
    {0xF2839D7D, 2000, 0, 300000, 0},
    {0x14106AD1, 750, -1, 10000, 0},
    {0x8F4BBF0F, 1000, -1, 10000, 0},
    {0x284B91DB, 500, -1, 10000, 0},
    {0x08B574ED, 660, 0, 86400, 0},
    {0x0C75CE20, 1000, 0, 10000, 0},
    {0xBD275927, 2000, 0, 2147483647, 4},
    {0x76B90DBC, 1200, 0, 2147483647, 4},
    {0xDC82355A, 5000, 0, 2147483647, 0},
    {0xFDA9675D, 5000, 0, 2147483647, 0},
    {0xC47D8A65, 15000, 0, 2147483647, 0},
    {0xA3FDE81A, 60000, 0, 2147483647, 0},
    {0xFD1B52AB, 60000, 0, 2147483647, 0},
    {0x0FB05314, 10000, 0, 2147483647, 0},
    {0x9C9A2953, 10000, 0, 2147483647, 0},
    {0x7F9A6A84, 120000, 0, 2147483647, 0},
    {0x76A6BFBC, 100, 0, 2147483647, 0},
    {0x76793B82, 200, 0, 2147483647, 0},
    {0x6106F1D7, 2700, 0, 2147483647, 0},
    {0xA103C280, 0, 0, 2147483647, 0},
    {0x5C39DD2D, 0, 0, 32, 0},
    {0xCD954329, 0, 0, 240, 0},
    {0xDB60F655, 261120, 14336, 261120, 0},
    {0x0F1B15CB, 1800000, 0, 3600000, 0},
    {0xF20C1E05, 300000, 0, 3600000, 0},
    {0x655FF669, 1000, 0, 3600000, 0},
    {0xAAEFE150, 63, 0, 65535, 0},
    {0xDE28C2C7, 3, 0, 11, 0},
    {0x31B3DB6E, 10, 0, 3600, 0},
    {0xAAD59558, 10, 0, 60, 0},
    {0x5AC8FD29, 1, 0, 2, 0},
    {0xA4FC8C0C, 1, 0, 2, 0},
};
// Adding or removing a row must change this count as well, or the build stops.
static_assert(sizeof(PUBLISHER_INT_SETTINGS) / sizeof(PUBLISHER_INT_SETTINGS[0]) == 119);

// Has no range of its own: RegisterSettings gives every row 0 to 1, so a default outside that
// needs a change there.
struct PublisherFloatSetting {
  uint32_t hash;
  float value;
};
const PublisherFloatSetting PUBLISHER_FLOAT_SETTINGS[] = {{0x0C695AC6, 0.1f}, {0xE75D66C0, 1.0f}};
// The online flows' peer-network switch: on, going online starts and waits for the peer stack.
constexpr uint32_t PUBLISHER_PEER_NETWORK_SETTING = 0xA7B5AC41;

// What is known of one file. During a refresh loaded stays 1, so the old version can still be read
// and PublisherVariables_AreReady does not drop back to false.
struct PublisherFile {
  uint8_t loaded;
  uint16_t majorVersion;
  uint16_t minorVersion;
  uint8_t refreshWanted;
  // The version named by the last notice that differed from the loaded one; ApplyFile clears it
  // once that version has been read.
  uint16_t wantedMajor;
  uint16_t wantedMinor;
  char name[PUBLISHER_DOCUMENT_NAME_SIZE];
};

struct PublisherAttempts {
  // Frame's retry loop looks only at files with this set, so a file that was never tried is not
  // started by it.
  uint8_t fetchFailed;
  // Counts started fetches. A success does not zero it, only ClearFiles does, so a refresh also
  // has to pass the back-off.
  uint32_t attempts;
  uint32_t lastAttemptMs;
};

struct PublisherGlobals {
  // A setNumber of 0 means the set is not constructed yet; the public calls use it as their
  // start-up test.
  OnlineTaskSet tasks;
  PublisherFile files[PUBLISHER_FILE_COUNT];
  PublisherAttempts attempts[PUBLISHER_CONTROLLERS][PUBLISHER_FILE_COUNT];
  bool (*isInMatch)();
  void (*rearmSocialTimer)(uint32_t hash, int deadlineMs);
  void (*revalidateMatchmaking)();
  uint32_t (*clock)();
};
PublisherGlobals s_publisher;

// Indexed by the PUBLISHER_FILE constants. The two dashes in the third name hold the place of the
// country letters.
const char* const PUBLISHER_FILE_NAMES[PUBLISHER_FILE_COUNT] = {"mp_tu1", "mm_tu1", "mm--_tu1", "qos_tu1"};

uint32_t Now() { return s_publisher.clock ? s_publisher.clock() : Sys_GetTimeMs(); }

bool ValidFile(int file) { return file >= 0 && file < PUBLISHER_FILE_COUNT; }
bool ValidController(int controller) { return controller >= 0 && controller < PUBLISHER_CONTROLLERS; }

// Also takes file 2 back to its name with dashes and zeroes the attempts, so the next fetch of
// each file has no back-off to wait for.
void ClearFiles() {
  for (int f = 0; f < PUBLISHER_FILE_COUNT; f++) {
    s_publisher.files[f] = {};
    I_strncpy(s_publisher.files[f].name, PUBLISHER_FILE_NAMES[f], sizeof(s_publisher.files[f].name));
  }
  for (auto& perController : s_publisher.attempts) {
    for (PublisherAttempts& a : perController) a = {};
  }
}

void RegisterSettings() {
  for (const PublisherIntSetting& s : PUBLISHER_INT_SETTINGS)
    Dvar_RegisterInt(s.hash, "publisher variable", s.value, s.min, s.max, s.flags);
  for (const PublisherFloatSetting& s : PUBLISHER_FLOAT_SETTINGS)
    Dvar_RegisterFloat(s.hash, "publisher variable", s.value, 0.0f, 1.0f, 0);
  Dvar_RegisterBool(PUBLISHER_PEER_NETWORK_SETTING, "live_usePeerNetwork", true, 0);
}

// File 2's name takes the two-letter country once the location answer has one.
void NameCountryFile() {
  char* name = s_publisher.files[PUBLISHER_FILE_MM_COUNTRY].name;
  const char* country = zqLocation_GetCountryText();
  // Without a usable country the name stays as it is, and the fetch goes out under that name.
  if (!country || strlen(country) < 2 || country[0] == '-') return;
  // Written at fixed places, so a later country simply replaces an earlier one: "US" turns
  // "mm--_tu1" into "mmUS_tu1".
  name[2] = country[0];
  name[3] = country[1];
}

// The integer a value gives, bounded to 32 bits (no overflow for long digit runs).
int ParseInt(const char* text) {
  errno = 0;
  // Text that does not begin with a number gives 0. The value 3000000000 fits in long long and is
  // then cut to 2147483647; longer runs are already held at the limits of long long by strtoll.
  const long long value = strtoll(text, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int>(value);
}

// Held to 0 through 65535 in place of a plain cast: "70000" gives 65535, where a cast would wrap
// to 4464, and "-1" gives 0.
uint16_t ParseVersion(const char* text) {
  const long long value = strtoll(text, nullptr, 10);
  if (value < 0) return 0;
  return value > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(value);
}

// Decides whether a key may be set from this file. A key containing "dsping_dc_" is taken from
// file 3 and passed over in file 0, other keys the reverse; files 1 and 2 take both kinds.
bool KeyApplies(int file, const char* key) {
  const bool qos = I_stristr(key, PUBLISHER_QOS_KEY_TEXT) != nullptr;
  if (file == PUBLISHER_FILE_MP) return !qos;
  if (file == PUBLISHER_FILE_QOS) return qos;
  return true;
}

// The dvar's own type decides how the text is read, not the look of the text.
void SetFromValue(Dvar* dvar, const char* value) {
  switch (dvar->type) {
    case DVAR_TYPE_STRING:
      Dvar_SetString(dvar, value);
      break;
    case DVAR_TYPE_FLOAT:
      Dvar_SetFloat(dvar, strtof(value, nullptr));
      break;
    case DVAR_TYPE_BOOL:
      // Only the number 1 turns a switch on: "2" gives false, and so does "true", which parses as
      // 0.
      Dvar_SetBool(dvar, ParseInt(value) == 1);
      break;
    default:
      Dvar_SetInt(dvar, ParseInt(value));
      break;
  }
}

void ReArmSocialTimer(uint32_t hash) {
  if (!s_publisher.rearmSocialTimer) return;
  // The hook gets an absolute time: a value of 1000 at clock 50000 gives 51000, while -1 is passed
  // as -1. A dvar that is not registered counts as 0, which means now.
  const int value = Dvar_FindByHash(hash) ? Dvar_GetIntByHash(hash) : 0;
  s_publisher.rearmSocialTimer(hash, value < 0 ? value : static_cast<int>(Now()) + value);
}

// Takes in a finished fetch. The values come from the service's stored document under the record's
// name, not from the task, so the task can be released before the read.
void ApplyFile(int controller, int file, OnlineTask* task) {
  PublisherFile& record = s_publisher.files[file];
  // Set even when the document cannot be opened below; the file then counts as loaded with its
  // values and version unchanged.
  record.loaded = 1;
  s_publisher.attempts[controller][file].fetchFailed = 0;
  TaskManager_ReleaseTask(task);

  PublisherVariablesIterator it;
  if (PublisherVariables_OpenDocument(controller, record.name, &it)) {
    char key[PUBLISHER_TEXT_SIZE];
    char value[PUBLISHER_TEXT_SIZE];
    while (PublisherVariables_ReadMember(controller, &it, key, sizeof(key), value, sizeof(value))) {
      // The version keys go into the record and are never looked up as dvars. The limit of 16
      // exceeds their 12 characters plus terminator, so a longer key with the same beginning does
      // not match.
      if (I_strncmp(key, "MajorVersion", PUBLISHER_VERSION_KEY_CHARS) == 0) {
        record.majorVersion = ParseVersion(value);
      } else if (I_strncmp(key, "MinorVersion", PUBLISHER_VERSION_KEY_CHARS) == 0) {
        record.minorVersion = ParseVersion(value);
      } else if (KeyApplies(file, key)) {
        // A key without a registered dvar is skipped, so a file can change settings but not create
        // them.
        if (Dvar* dvar = Dvar_FindByName(key)) SetFromValue(dvar, value);
      }
    }
  }
  // The request for a refresh ends only when the version just read is the wanted one. If 2.5 is
  // wanted and 2.4 arrives, it stays set and Frame can fetch again.
  if (record.refreshWanted && record.majorVersion == record.wantedMajor && record.minorVersion == record.wantedMinor) {
    record.refreshWanted = 0;
    record.wantedMajor = 0;
    record.wantedMinor = 0;
  }
  // These hooks come after the loop because they depend on the new values: ReArmSocialTimer reads
  // its dvars at this point.
  if (file == PUBLISHER_FILE_MP) {
    ReArmSocialTimer(PUBLISHER_SOCIAL_TIMER_A);
    ReArmSocialTimer(PUBLISHER_SOCIAL_TIMER_B);
  } else if (file != PUBLISHER_FILE_QOS && s_publisher.revalidateMatchmaking) {
    s_publisher.revalidateMatchmaking();
  }
}

void FailFile(int controller, int file, OnlineTask* task, uint32_t errorCode) {
  TaskManager_ReleaseTask(task);
  // A missing country file is a valid answer. Marking it loaded lets PublisherVariables_AreReady
  // turn true and, unless a refresh is wanted, ends the retries.
  if (file == PUBLISHER_FILE_MM_COUNTRY && errorCode == PUBLISHER_FILE_NOT_FOUND) {
    s_publisher.files[file].loaded = 1;
    s_publisher.attempts[controller][file].fetchFailed = 0;
    return;
  }
  s_publisher.attempts[controller][file].fetchFailed = 1;
}

// Settles each task that is no longer pending. Either outcome releases the task, which allows a
// new fetch of that file.
void PollTasks() {
  for (OnlineTask& task : s_publisher.tasks.tasks) {
    if (!task.active || !ValidFile(static_cast<int>(task.taskType)) || !ValidController(task.controller)) continue;
    const int file = static_cast<int>(task.taskType);
    // An active task without a remote one counts as failed; left alone, it would keep its file
    // pending and block further fetches.
    const uint32_t status = task.remoteTask ? task.remoteTask->getStatus() : QV_TASK_FAILED;
    if (status == QV_TASK_PENDING) continue;
    if (status == QV_TASK_DONE) {
      ApplyFile(task.controller, file, &task);
    } else {
      // The error code is read here, as an argument, before FailFile releases the task.
      FailFile(task.controller, file, &task, task.remoteTask ? task.remoteTask->getErrorCode() : 0);
    }
  }
}

bool BetweenMatches() {
  // With no match check set, being connected to the lobby is enough.
  return Live_IsLobbyConnected(0) && !(s_publisher.isInMatch && s_publisher.isInMatch());
}

bool Wanted(const PublisherFile& f) { return !f.loaded || f.refreshWanted; }

}  // namespace

// Can be called again: the task set is constructed once, while the file records are cleared and
// the settings registered on each call.
void Publisher_Variables() {
  if (!s_publisher.tasks.setNumber) TaskManager_ConstructTaskSet(&s_publisher.tasks, "Publisher_Variables");
  ClearFiles();
  RegisterSettings();
}

// Starts a fetch only after all tests pass, so callers may ask on every frame. The result is not
// known here; PollTasks picks it up later.
bool PublisherVariables_Fetch(int controller, int fileIndex) {
  if (!ValidController(controller) || !ValidFile(fileIndex) || !s_publisher.tasks.setNumber) return false;
  const auto type = static_cast<uint32_t>(fileIndex);
  const auto c = static_cast<uint8_t>(controller);
  if (PublisherVariables_IsFetchPending(controller, fileIndex)) return false;
  PublisherFile& file = s_publisher.files[fileIndex];
  if (!Wanted(file)) return false;
  PublisherAttempts& a = s_publisher.attempts[controller][fileIndex];
  // The first attempt does not wait. After that the time since the last start is judged against
  // the number of attempts, and the unsigned difference stays right when the clock wraps.
  if (a.attempts > 0 && !Live_BackoffReached(Now() - a.lastAttemptMs, a.attempts, PUBLISHER_BACKOFF_CAP_MS)) return false;
  OnlineTask* task = TaskManager_AllocTask(&s_publisher.tasks, c, type);
  if (!task) return false;
  // Must come before the request: file refers to the same record, so file.name below already has
  // the country letters.
  if (fileIndex == PUBLISHER_FILE_MM_COUNTRY) NameCountryFile();
  // The text argument selects the overload that makes the raw request, not this function again.
  qvReference<qvRemoteTask> remote = PublisherVariables_Fetch(controller, file.name);
  // No request could be held. The task is given back, and since attempts is not raised, Frame can
  // retry without a longer back-off.
  if (!zqTask_Hold(task, remote.get())) {
    TaskManager_ReleaseTask(task);
    a.fetchFailed = 1;
    return false;
  }
  a.attempts++;
  a.lastAttemptMs = Now();
  return true;
}

bool PublisherVariables_IsFetchPending(int controller, int fileIndex) {
  return ValidController(controller) && ValidFile(fileIndex) && s_publisher.tasks.setNumber &&
         TaskManager_IsTaskActiveForController(&s_publisher.tasks, static_cast<uint32_t>(fileIndex),
                                               static_cast<uint8_t>(controller));
}

// File 2 is not started here, and Frame's retry loop covers only failed fetches, so its first
// fetch has to be asked for separately.
void PublisherVariables_FetchInitial(int controller) {
  PublisherVariables_Fetch(controller, PUBLISHER_FILE_MP);
  PublisherVariables_Fetch(controller, PUBLISHER_FILE_MM);
  PublisherVariables_Fetch(controller, PUBLISHER_FILE_QOS);
}

// Leaves the file records and the attempt counts as they are, so loaded files stay loaded.
void PublisherVariables_CancelTasks(int controller) {
  if (!s_publisher.tasks.setNumber || !ValidController(controller)) return;
  for (int f = 0; f < PUBLISHER_FILE_COUNT; f++)
    TaskManager_CancelTasksOfTypeForController(&s_publisher.tasks, static_cast<uint32_t>(f),
                                               static_cast<uint8_t>(controller));
}

void PublisherVariables_OnVersionNotice(const char* fileName, uint16_t major, uint16_t minor) {
  if (!fileName) return;
  for (PublisherFile& file : s_publisher.files) {
    // The whole name must match, so a notice for file 2 is recognised only in the form its record
    // has at that moment.
    if (strcmp(file.name, fileName) != 0) continue;
    // A notice of the version already loaded changes nothing. With 3.7 loaded, a notice of 3.8
    // marks the file and stores 3.8 as wanted.
    if (!file.loaded || file.majorVersion != major || file.minorVersion != minor) {
      file.refreshWanted = 1;
      file.wantedMajor = major;
      file.wantedMinor = minor;
    }
    return;
  }
}

void PublisherFiles_OnFileChanged(const char* fileName, uint16_t high, uint16_t low) {
  PublisherVariables_OnVersionNotice(fileName, high, low);
}

void PublisherVariables_Frame() {
  if (!s_publisher.tasks.setNumber) return;
  // Polling comes first, so a fetch that fails now is seen by the retry loop in the same call.
  PollTasks();
  for (int f = 0; f < PUBLISHER_FILE_COUNT; f++) {
    if (!Wanted(s_publisher.files[f]) || !BetweenMatches()) continue;
    if (s_publisher.attempts[0][f].fetchFailed && !PublisherVariables_IsFetchPending(0, f)) PublisherVariables_Fetch(0, f);
  }
  bool minorWanted = false;
  for (const PublisherFile& file : s_publisher.files) {
    if (!file.refreshWanted) continue;
    // One file with a differing major version holds back the minor refreshes of all files; the
    // retries above have already run.
    if (file.wantedMajor != file.majorVersion) return;  // major changes wait for the next connection
    if (file.wantedMinor != file.minorVersion) minorWanted = true;
  }
  if (!minorWanted || !BetweenMatches()) return;
  for (int f = 0; f < PUBLISHER_FILE_COUNT; f++) {
    const PublisherFile& file = s_publisher.files[f];
    // Fetch refuses while a task runs or the back-off has not passed, so asking again on every
    // frame starts no second fetch.
    if (file.refreshWanted && file.wantedMinor != file.minorVersion) PublisherVariables_Fetch(0, f);
  }
}

bool PublisherVariables_AreReady() {
  const PublisherFile* f = s_publisher.files;
  return f[PUBLISHER_FILE_MP].loaded && f[PUBLISHER_FILE_MM].loaded && f[PUBLISHER_FILE_MM_COUNTRY].loaded &&
         f[PUBLISHER_FILE_QOS].loaded;
}

uint16_t PublisherVariables_GetMajor(int fileIndex) {
  return ValidFile(fileIndex) && s_publisher.files[fileIndex].loaded ? s_publisher.files[fileIndex].majorVersion : 0;
}

uint16_t PublisherVariables_GetMinor(int fileIndex) {
  return ValidFile(fileIndex) && s_publisher.files[fileIndex].loaded ? s_publisher.files[fileIndex].minorVersion : 0;
}

// The pointer leads into the live record, so its text changes when the country is filled in or the
// records are cleared.
const char* PublisherVariables_GetFileName(int fileIndex) {
  if (!ValidFile(fileIndex)) return "";
  return s_publisher.files[fileIndex].name;
}

void PublisherVariables_SetMatchCheck(bool (*isInMatch)()) { s_publisher.isInMatch = isInMatch; }
void PublisherVariables_SetSocialTimerHook(void (*rearm)(uint32_t, int)) { s_publisher.rearmSocialTimer = rearm; }
void PublisherVariables_SetMatchmakingHook(void (*revalidate)()) { s_publisher.revalidateMatchmaking = revalidate; }
void PublisherVariables_SetClockForTest(uint32_t (*now)()) { s_publisher.clock = now; }

// Changes the loaded flags alone; versions and wanted refreshes stay, so a file set ready may
// still be fetched.
void PublisherVariables_SetReadyForTest(bool ready) {
  for (PublisherFile& file : s_publisher.files) file.loaded = ready ? 1 : 0;
}

int PublisherVariables_GetInt(uint32_t nameHash, int defaultValue) {
  // The default stands in for a dvar that is not registered; a registered one that holds 0 gives
  // 0.
  return Dvar_FindByHash(nameHash) ? Dvar_GetIntByHash(nameHash) : defaultValue;
}

void PublisherVariables_SetIntForTest(uint32_t nameHash, int value) {
  // Registers the whole table if the dvar is missing. A hash that is still unknown after that is
  // ignored.
  if (!Dvar_FindByHash(nameHash)) RegisterSettings();
  if (Dvar* dvar = Dvar_FindByHash(nameHash)) Dvar_SetInt(dvar, value);
}

// Restores the integer table only; the two float settings and the peer-network switch keep their
// values.
void PublisherVariables_ResetIntsForTest() {
  for (const PublisherIntSetting& s : PUBLISHER_INT_SETTINGS) {
    if (Dvar* dvar = Dvar_FindByHash(s.hash)) Dvar_SetInt(dvar, s.value);
  }
}
