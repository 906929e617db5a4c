#pragma once
// The cross-platform account service: per controller, whether the service is available, the
// accounts linked to the player's platform account, the platforms the player has played on, and
// the creation and linking of a cross-platform account that the menus start.

#include <cstdint>

#include "online/services/foundation/qv_account_id.h"

constexpr int WAYFARER_MAX_CONTROLLERS = 2;
constexpr int WAYFARER_MAX_LINKED_ACCOUNTS = 16;
constexpr int WAYFARER_MAX_PLATFORMS = 8;
constexpr int WAYFARER_PLATFORM_NAME_SIZE = 16;
constexpr int WAYFARER_STATE_AVAILABLE = 4;
constexpr int WAYFARER_TASK_CREATE = 4;
constexpr int WAYFARER_TASK_LINK = 5;
// The type under which the service lists the cross-platform account itself.
constexpr char WAYFARER_VRX_PLATFORM[] = "Sorrel";
constexpr uint32_t WAYFARER_DVAR_POPUPS_ENABLED = 0xF9777079;

// Field sizes with their terminators.
constexpr int WAYFARER_EMAIL_SIZE = 256;
constexpr int WAYFARER_BIRTH_DATE_SIZE = 12;
constexpr int WAYFARER_COUNTRY_SIZE = 4;
constexpr int WAYFARER_PASSWORD_SIZE = 100;
constexpr int WAYFARER_ACCOUNT_NAME_SIZE = 26;
constexpr int WAYFARER_DESCRIPTIVE_NAME_SIZE = 100;

struct WayfarerPlatformRecord {
  char platform[WAYFARER_PLATFORM_NAME_SIZE];
  int64_t lastPlayed;    // calendar time in seconds, 0 for never
  uint32_t timePlayed;   // seconds
};

struct WayfarerCreation {
  char accountName[WAYFARER_ACCOUNT_NAME_SIZE];
  char password[WAYFARER_PASSWORD_SIZE];
  char firstName[WAYFARER_DESCRIPTIVE_NAME_SIZE];
  char lastName[WAYFARER_DESCRIPTIVE_NAME_SIZE];
  char email[WAYFARER_EMAIL_SIZE];
  char birthDate[WAYFARER_BIRTH_DATE_SIZE];
  char country[WAYFARER_COUNTRY_SIZE];
  bool optIn;
};

struct WayfarerLink {
  char email[WAYFARER_EMAIL_SIZE];
  char password[WAYFARER_PASSWORD_SIZE];
};

struct WayfarerState {
  int32_t serviceState;  // WAYFARER_STATE_AVAILABLE once the linked accounts are known
  bool showPopup = true;  // cleared when the player declines the popups
  bool vrxSaveGame;
  bool accountsKnown;
  int32_t linkedCount;
  qvAccountId linked[WAYFARER_MAX_LINKED_ACCOUNTS];
  int32_t platformCount;
  WayfarerPlatformRecord platforms[WAYFARER_MAX_PLATFORMS];
  int32_t task;  // 0 none, WAYFARER_TASK_CREATE or WAYFARER_TASK_LINK
  WayfarerCreation creation;
  WayfarerLink link;
};

// Not built yet: the state of a controller (null out of range), as the menus read it; tests
// fill it.
WayfarerState* Wayfarer_State(int controller);
// Not built yet: the state of every controller back to its start (the show-popup flag set).
void Wayfarer_ResetState();

// Not built yet: the id of the linked cross-platform account (0 when none).
uint64_t Wayfarer_GetLinkedAccountId(int controller);
// Not built yet, the menus' queries and requests.
void Wayfarer_ClearShowPopup(int controller);
bool Wayfarer_FindVRXAccount(int controller, qvAccountId* out);
// The text of platform record index for a kind (0 last played, 1 time played, 4 its name);
// null when there is no such record. Any other kind is "Unknown", with or without a record.
const char* Wayfarer_GetPlatformName(int index, int kind);
bool Wayfarer_HasPublicKey(int controller);
bool Wayfarer_HasVRXSaveGame(int controller);
bool Wayfarer_IsServiceAvailable(int controller);
bool Wayfarer_IsVRXPlatformRecord(int index);
bool Wayfarer_ShouldShowLinkCreatePopup(int controller, bool force);
bool Wayfarer_ShouldShowLinkVRXPopup(int controller, bool force);
// Every text must be present; each is cut to its field.
void Wayfarer_StartAccountCreation(int controller, const char* email, bool optIn, const char* birthDate,
                                   const char* country, const char* password);
void Wayfarer_StartAccountLinking(int controller, const char* email, const char* password);
