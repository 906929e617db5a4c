#pragma once
// The match rules of the running match, as the shared rules read them.

#include <cstdint>

constexpr int MATCH_RULES_DATA_SIZE = 6144;

struct MatchRulesData {
  uint32_t ruleWord;  // not 0: bots are enabled
  uint8_t botsConnectType;
  uint8_t botsDifficulty[2];  // teams 0 and 1
  uint8_t botsTeamLimit[2];
  uint8_t agents;
  uint32_t intermissionTimer;  // not 0: the private lobby runs its intermission timer
  // The lobby's rules as a DDL record of "mp/recipes.ddl", while inUse is set.
  uint8_t inUse;
  uint8_t data[MATCH_RULES_DATA_SIZE];
  uint8_t rotationInUse;      // a custom map rotation is in use
  uint8_t rotationAvailable;  // a custom map rotation exists
};

// Saved rule sets: the player's two storage files of ten slots each.
constexpr int MATCH_RULES_SAVED_SLOTS = 10;
constexpr int MATCH_RULES_SOURCE_SAVE = 0;     // "cmr_save"
constexpr int MATCH_RULES_SOURCE_HISTORY = 1;  // "cmr_history"

// Fields of a saved slot's metadata.
enum MatchRulesMetaField {
  MATCH_RULES_META_TIMESTAMP = 0,
  MATCH_RULES_META_RAW_GAMETYPE = 1,
  MATCH_RULES_META_GAMETYPE = 2,
  MATCH_RULES_META_NAME = 3,
  MATCH_RULES_META_USED_SLOTS = 4,
  MATCH_RULES_META_NONE = 5,
};

// A typed metadata value: none, a number or a text (null text: none).
struct MatchRulesMetaValue {
  enum Kind { NONE, NUMBER, TEXT } kind;
  int32_t number;
  const char* text;
};

// The lobby record while this machine hosts the lobby party of a private online match or of a
// system-link game; the default record otherwise (local play, public online play, a member).
MatchRulesData* MatchRules_GetActiveData();
bool MatchRules_IsDefaultActive();
bool MatchRules_UsesDefaultData();
// On the lobby record: off only clears the flag; on chooses the rotation's next map in a private
// match using one (else moves a pending map name into the map name), then applies the game type.
void MatchRules_SetUsingMatchRules(bool on);
// Not built yet: the editable match rules that the menus change.
MatchRulesData* MatchRules_GetEditableData();
// Not built yet: the match rules of a private match set up for a controller.
void MatchRules_InitPrivateMatch(int controller);

// Not built yet: the rule sets the fast files carry and the game type they set.
void MatchRules_ApplyGametype(const uint8_t* buffer);
void MatchRules_LoadDefaultData(MatchRulesData* rules);
bool MatchRules_CanLoadFromFF(const char* recipeName);
bool MatchRules_LoadFromFF(uint8_t* buffer, const char* recipeName);
bool MatchRules_IsFastFileDefault(const uint8_t* buffer);
const char* MatchRules_GetGametype(const uint8_t* buffer);
const char* MatchRules_GetLocalizedName(const char* customName, const char* gametype, const char* recipeName);
// Not built yet: the restriction tests of the active rules.
bool MatchRules_IsAttachmentAllowed(const char* name);
bool MatchRules_IsPerkAllowed(const char* name);
bool MatchRules_IsWeaponAllowed(const char* name);
int MatchRules_IsCustomClassAllowed(int controller, const char* name, int classIndex, int source);
int MatchRules_IsAttachKitAllowed(int kit);
// Not built yet: saved rule sets in the player's storage files.
bool MatchRules_GetMetaData(const uint8_t* buffer, int controller, int source, int slot, int field,
                            MatchRulesMetaValue* out);
void MatchRules_ClearMetaDataCache();
bool MatchRules_LoadSaved(uint8_t* buffer, int controller, int source, int slot);
bool MatchRules_SaveRecipe(const uint8_t* buffer, int controller, int source, int slot);
void MatchRules_SaveHistory(const uint8_t* buffer, int controller, int source, int slot);
