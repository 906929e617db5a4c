#pragma once
// The match rules of the running match, as the shared rules read them.

#include <cstddef>
#include <cstdint>

constexpr int MATCH_RULES_DATA_SIZE = 6144;
// A data area: the DDL data, then the u32 CRC-32 of the definition's byte size of it.
constexpr int MATCH_RULES_AREA_SIZE = MATCH_RULES_DATA_SIZE + 4;

struct MatchRulesMapRotation;

// The lobby record and the default record. Bytes 44..49 travel in the party state and the
// match start message, so the layout is kept.
struct MatchRulesData {
  uint32_t valid;            // built
  uint32_t stamp;            // the launch-mode id the record was built for
  uint32_t usingMatchRules;  // custom rules are in force
  uint8_t* data;             // the record's area (MATCH_RULES_AREA_SIZE bytes)
  uint32_t usingCustomMapRotation;
  uint32_t intermissionTimer;  // the party's flag: the private lobby runs its intermission timer
  MatchRulesMapRotation* rotation;  // the lobby's rotation; null in the default record
  uint32_t ruleWord;                // not 0: bots are enabled
  uint8_t botsConnectType;          // "off", "enabled", "enabled_fill_open"
  uint8_t botsDifficulty[2];        // teams 0 and 1
  uint8_t botsTeamLimit[2];
  uint8_t agents;  // the agent limit, sent with the match start
};
static_assert(offsetof(MatchRulesData, data) == 16 && offsetof(MatchRulesData, rotation) == 32);
static_assert(offsetof(MatchRulesData, botsConnectType) == 44 && offsetof(MatchRulesData, agents) == 49);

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
// Null on the render thread.
MatchRulesData* MatchRules_GetActiveData();
// which 1: the default record, 0: the lobby record; rebuilt when forced, not built yet or built
// for another launch mode. Null on the render thread.
constexpr int MATCH_RULES_LOBBY = 0;
constexpr int MATCH_RULES_DEFAULT = 1;
MatchRulesData* MatchRules_GetData(int which, bool force);
MatchRulesData* MatchRules_GetLobbyData();
// The launch mode's default game type's recipe; without one the drop error
// "MENU_MATCHRULE_FILELOADERROR".
void MatchRules_InitLobbyData(uint8_t* area);
// Rebuilds the active record.
void MatchRules_ResetActiveData();
bool MatchRules_IsDefaultActive();
bool MatchRules_UsesDefaultData();
// On the lobby record: off only clears the flag; on chooses the rotation's next map in a private
// match using one (else moves a pending map name into the map name), then applies the game type.
void MatchRules_SetUsingMatchRules(bool on);
// What the record's build asks of the engine above: whether a local server runs (its agent
// limit then stays).
struct MatchRulesHooks {
  bool (*localServerRuns)();
};
void MatchRules_SetHooks(const MatchRulesHooks& hooks);
// The party's match start and end on a lobby using the custom rotation: the next map is
// chosen, the map played is marked.
void MatchRules_OnLobbyMatchStarting();
void MatchRules_OnLobbyMatchEnded();
// Not built yet: the editable match rules that the menus change.
MatchRulesData* MatchRules_GetEditableData();
// The enumeration value of "gametype" and the index-th name of its enumeration (the party
// sends game types as the index); the drop error "MENU_MATCHRULES_DATAREADERROR" when
// "gametype" is missing or no enumeration. An index outside the enumeration names "".
uint32_t MatchRules_GetGametypeIndex(const uint8_t* data);
const char* MatchRules_GetGametypeName(uint32_t index);
// The playlist entry's recipe (the downloaded playlist file's extra entry recipeIndex, cached
// by index) into the area; false when it is missing, too large or does not bind.
bool MatchRules_LoadPlaylistRecipe(uint8_t* area, const char* gametype, int recipeIndex, int controller);
void MatchRules_ClearPlaylistRecipeCacheForTest();

// Updates the area's checksum and sets the game-type settings to its game type.
void MatchRules_ApplyGametype(uint8_t* area);
// The data's "gametype" under the newest "mp/recipes.ddl"; empty without one.
const char* MatchRules_GetGametype(const uint8_t* buffer);
const char* MatchRules_GetStringField(const uint8_t* buffer, const char* name);
// Restrictions of the active rules ("commonOption" flags by name and by class); true: allowed.
// The weapons "none" and "qz5_combatknife" pass the OrNone form and a custom class.
bool MatchRules_IsAttachmentAllowed(const char* name);
bool MatchRules_IsPerkAllowed(const char* name);
bool MatchRules_IsWeaponAllowed(const char* name);
bool MatchRules_IsWeaponOrNoneAllowed(const char* name);
// A kit passes when each of its (up to four) attachments does.
bool MatchRules_IsKitAllowed(int kitId);
// The custom class classList[index] of the controller's player data of the source.
bool MatchRules_IsClassAllowed(int controller, const char* classList, int index, int source);
// Saved rule sets in the player's two recipe files (kind 1 the history, any other the save file).
// Failures open "recipe_load_failed_popup" or "recipe_save_failed_popup" for the controller.
bool MatchRules_LoadFromSlot(uint8_t* data, int controller, int kind, int index);
bool MatchRules_SaveRecipe(const uint8_t* data, int controller, int kind, int index);
// At the front of the history; an equal recipe (by checksum) moves there instead.
void MatchRules_SaveToHistory(const uint8_t* data, int controller, int kind);
bool MatchRules_GetSlotInfo(const uint8_t* data, int controller, int kind, int index, int what,
                            MatchRulesMetaValue* out);
void MatchRules_ClearSlotCache();
// The name; else the competitive version's recipe name; else the game type's display name.
const char* MatchRules_GetRecipeDisplayName(const char* name, const char* gametype, const char* trzVersion);
bool MatchRules_AreDefaultFromFF(const uint8_t* data);
// An online game that is no private match.
bool MatchRules_IsPublicOnline();
const char* MatchRules_GetModePrefix(const uint8_t* data);
// When a custom game starts: the rules in force go to the front of the history (not in public
// online play, nor for "horde").
void MatchRules_SaveActiveToHistory(int controller);
struct NetAdr;
// The word an accepted connection keeps: 0 for a system-link server on another machine, -1
// otherwise.
void MatchRules_SetConnectionSource(int32_t* sourceWord, const NetAdr& server);

// Recipes of the fast files ("mp/recipes/%s.recipe" over the definition's defaults), one name
// per cache; a name of 30 characters or more never hits.
constexpr int MATCH_RULES_CACHE_NAME_BYTES = 30;
struct MatchRulesCacheEntry {
  uint32_t valid;
  char name[MATCH_RULES_CACHE_NAME_BYTES];
  uint8_t data[MATCH_RULES_DATA_SIZE];
  uint32_t size;  // the definition's byte size
  uint32_t checksum;
};

uint32_t MatchRules_Checksum(const uint8_t* data, uint32_t size);
// The byte size of "mp/recipes.ddl" (0 without one that fits 6144 bytes).
uint32_t MatchRules_DefinedSize();
// Stores the CRC-32 of the data behind it in the area (MATCH_RULES_AREA_SIZE bytes).
void MatchRules_UpdateChecksum(uint8_t* area);
// Loads the entry from the raw file of the name; a missing raw file leaves the defaults and
// still loads. False only without a definition that fits 6144 bytes.
bool MatchRules_LoadRecipe(MatchRulesCacheEntry* entry, const char* name);
MatchRulesCacheEntry* GetMatchRulesDefaultDataFromFF(const char* gametype);
bool LoadMatchRulesDefaultFromFF(uint8_t* data, const char* gametype);
bool MatchRules_CanLoadFromFF(const char* name);
bool MatchRules_LoadFromFF(uint8_t* data, const char* name);
MatchRulesCacheEntry* GetMatchRulesOtherDataFromFF(const char* gametype, const char* prefix);
void MatchRules_ClearRecipeCachesForTest();

// Change records for the party members: a u16 chunk count, chunks of {u32 length, records of
// {u16 offset, u16 length, the bytes}}. Equal bytes are skipped; a run takes up to four equal
// bytes between changes.
constexpr int MATCH_RULES_DELTA_CHUNK_BYTES = 1224;
// Every byte changed needs 6; the limit keeps a margin.
constexpr int MATCH_RULES_DELTA_MAX_CHUNKS = 8;
struct MatchRulesDeltaChunk {
  uint32_t length;
  uint8_t bytes[MATCH_RULES_DELTA_CHUNK_BYTES];
};
struct MatchRulesDelta {
  uint16_t count;
  MatchRulesDeltaChunk chunks[MATCH_RULES_DELTA_MAX_CHUNKS];
};
// False (printed) when the records need more than MATCH_RULES_DELTA_MAX_CHUNKS chunks.
bool MatchRules_EncodeDelta(MatchRulesDelta* out, const uint8_t* reference, const uint8_t* data, uint32_t size);
bool MatchRules_EncodeDeltaFrom(MatchRulesDelta* out, const uint8_t* data, const uint8_t* reference);
// Against the default recipe of the data's game type; without one the drop error
// "Couldn't load defaults ff for matchrules %s".
bool MatchRules_EncodeDeltaFromDefault(MatchRulesDelta* out, const uint8_t* data);
