#pragma once
// Online groups: named counters the online services keep. The game tells the service which
// groups the player is in (the playlist searched, the kind of match, how far each data centre
// is) and asks how many players each group holds. Membership is a 1024-bit mask per controller;
// categories map texts such as "playlist/12" or "cl_dcid/5" to bit numbers. Changes go up at
// most once per upload interval; counts are fetched only after somebody asked for one.

#include <cstdint>

#include "online/platform/online_task.h"

constexpr int COMGROUPS_MAX_GROUPS = 1024;
constexpr int COMGROUPS_MASK_WORDS = COMGROUPS_MAX_GROUPS / 32;
constexpr int COMGROUPS_CONTROLLERS = 1;
constexpr int COMGROUPS_MAX_DATA_CENTRES = 64;
constexpr int COMGROUPS_MAX_VALUE_NAMES = 4;
constexpr uint32_t COMGROUPS_TASK_UPLOAD = 0;
constexpr uint32_t COMGROUPS_TASK_COUNTS = 1;
constexpr uint32_t COMGROUPS_DVAR_UPLOAD_INTERVAL = 0x64A716C8;  // seconds
constexpr uint32_t COMGROUPS_DVAR_COUNTS_INTERVAL = 0x1B20ED1F;  // seconds

struct ComGroupCategory {
  const char* name;
  bool exclusive;  // joining one of its groups leaves the others
  int groupCount;
  int base;        // the bit of its group 0
  const char* valueNames[COMGROUPS_MAX_VALUE_NAMES];  // null: the values are numbers
};

struct ComGroupMembership {
  uint32_t groups[COMGROUPS_MASK_WORDS];
  uint32_t changeCount;     // changes the service has not confirmed
  uint32_t lastUploadTime;  // seconds of the calendar clock
};

// Online start-up: membership, counts and data-centre slots cleared; the task set, the two
// commands and the two settings.
void ComGroups_Init();
// Non-zero when the controller's mask changed; 0 for an unchanged mask or a text that does not
// parse.
int ComGroups_Join(int controller, const char* text);
int ComGroups_Leave(int controller, const char* text);
// On connecting to the lobby service: the mask cleared, then "online/mp".
void ComGroups_ResetForController(int controller);
// The members of the group, or the sum over the category; 0 when the text does not parse. Asks
// for a fetch at the next interval.
int ComGroups_GetCount(const char* text);
// Every online frame: the upload, the count fetch, the tasks' completions.
void ComGroups_Frame(int controller);
// The match-type and data-centre groups as the game stands.
void ComGroups_UpdateMatchKeys(int controller);

// The categories (ComGroups_Init counts them and the groups in use).
const ComGroupCategory* ComGroups_GetCategories(int* count);
int ComGroups_GetTotalGroupCount();
// The bit of a text, -1 for a whole category, -2 when it does not parse; the category's index.
int ComGroups_ParseText(const char* text, int* category);
const ComGroupMembership* ComGroups_GetMembership(int controller);
const OnlineTaskSet* ComGroups_GetTaskSet();
// Tests: the calendar clock in seconds (null: the system's).
void ComGroups_SetClockForTest(uint32_t (*seconds)());
