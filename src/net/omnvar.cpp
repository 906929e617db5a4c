/*
 * Turns string table rows into a sorted array of definitions and hands out the slots that hold
 * their values. A load filters and parses the rows, counts them into three blocks, sorts them to
 * match those counts, then derives index widths and default slots. From then on an omnvar is known
 * by its array index, and the block it falls in decides where its value is stored. String defaults
 * are resolved in a second step, Omnvar_ResolveStringDefaults, which belongs after the load and
 * before defaults are copied out. The definitions, names and defaults share one global structure
 * that the next load overwrites.
 */
#include "net/omnvar.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "bgame/bg_state.h"
#include "core/config/dvar.h"
#include "core/platform/com_error.h"
#include "core/platform/com_init.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "net/msg.h"
#include "net/net_const_strings.h"
#include "net/net_hooks.h"

namespace {

constexpr int32_t OMNVAR_UNBOUNDED_BITS = -31;
// Player numbers travel less their minimum: -1 to 17 becomes 0 to 18, which needs 5 bits because 4
// end at 15. A change of either bound has to be checked against this width.
constexpr int32_t OMNVAR_PLAYER_BITS = 5;
constexpr int32_t OMNVAR_PLAYER_MIN = -1;
constexpr int32_t OMNVAR_PLAYER_MAX = 17;
constexpr uint32_t OMNVAR_MAX_CLIENTS_DVAR = 0x1EB0FF97;

// defs and defaults run in parallel by index, and count is the sum of the three block counts after
// a load. clientValues has room for every index, but its entries from the player state block on
// are not used.
struct OmnvarGlobals {
  OmnvarDef defs[OMNVAR_MAX_COUNT];
  int count;
  int globalCount;
  int clientCount;
  int playerStateCount;
  int indexBits;
  int playerStateIndexBits;
  // Names and string default texts lie here one after another with their terminators. The
  // definitions point into it, so those pointers go stale when a load starts filling it again from
  // the front.
  char namePool[OMNVAR_NAME_POOL_SIZE];
  int namePoolUsed;
  OmnvarSlot defaults[OMNVAR_MAX_COUNT];
  OmnvarSlot clientValues[OMNVAR_MAX_LOCAL_CLIENTS][OMNVAR_MAX_COUNT];
  const char* tableName;  // for the errors of a load
};

OmnvarGlobals s_omnvar;

void SetDefaultWord(OmnvarDef* def, uint32_t word) { memcpy(def->defaultValue, &word, sizeof(word)); }
void SetDefaultFloat(OmnvarDef* def, float value) { memcpy(def->defaultValue, &value, sizeof(value)); }

// Raises a drop error that is relied on not to return: the parsers calling this have no value to
// give back for a bad cell.
[[noreturn]] void RowError(uint32_t row, const char* what, const char* text, int column) {
  Com_Error(ERR_DROP, "%s row %u: %s '%s' in column %d", s_omnvar.tableName, row, what, text, column);
  __builtin_unreachable();
}

// An empty cell is 0. Text left over after the digits, as in "12x", is an error, and so is a value
// outside 32 bits, which needs its own test where long is 64 bits wide.
int32_t ParseInt(const char* text, uint32_t row, int column) {
  if (!text[0]) return 0;
  errno = 0;
  char* end;
  const long value = strtol(text, &end, 10);
  if (*end || errno || value < INT32_MIN || value > INT32_MAX) RowError(row, "the integer", text, column);
  return static_cast<int32_t>(value);
}

// A maximum without a sign is read unsigned: the full 32-bit range can be written.
int32_t ParseMax(const char* text, uint32_t row, int column) {
  // strtoul accepts a minus sign and negates in unsigned arithmetic, so -5 would not come back as
  // -5; signed text goes through ParseInt instead.
  if (text[0] == '-') return ParseInt(text, row, column);
  errno = 0;
  char* end;
  const unsigned long value = strtoul(text, &end, 10);
  if (*end || errno || value > UINT32_MAX) RowError(row, "the integer", text, column);
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

float ParseFloat(const char* text, uint32_t row, int column) {
  if (!text[0]) return 0.0f;
  char* end;
  const float value = strtof(text, &end);
  if (*end) RowError(row, "the number", text, column);
  return value;
}

// Copies text to the end of the pool and returns the copy. The length includes the terminator and
// is compared with the room left before anything is written, so text that exactly fills the pool
// is still accepted.
const char* KeepText(const char* text, uint32_t row) {
  const int length = static_cast<int>(strlen(text)) + 1;
  if (length > OMNVAR_NAME_POOL_SIZE - s_omnvar.namePoolUsed) {
    Com_Error(ERR_DROP, "%s row %u: '%s' does not fit the %d bytes of omnvar names", s_omnvar.tableName, row, text,
              OMNVAR_NAME_POOL_SIZE);
  }
  char* kept = &s_omnvar.namePool[s_omnvar.namePoolUsed];
  memcpy(kept, text, static_cast<size_t>(length));
  s_omnvar.namePoolUsed += length;
  return kept;
}

const char* Cell(const StringTable* table, uint32_t row, int column) {
  return StringTable_GetColumnValueForRow(table, static_cast<int>(row), column);
}

// The first recognised letter decides and unknown characters are skipped. With "mZ" the m already
// accepts the row for the modes other than OMNVAR_Z_GAME_MODE, and the Z is not reached. An empty
// filter accepts every mode, while one without a known letter accepts none.
bool FilterAccepts(const char* filter, uint32_t gameModeId) {
  if (!filter[0]) return true;
  for (const char* p = filter; *p; p++) {
    // Clearing bit 0x20 folds ASCII lower case to upper case, so 'z' and 'Z' match alike.
    const char c = static_cast<char>(*p & ~0x20);
    if (c == 'Z') return gameModeId == OMNVAR_Z_GAME_MODE;
    if (c == 'A' || c == 'G' || c == 'M' || c == 'S' || c == 'V') return gameModeId != OMNVAR_Z_GAME_MODE;
  }
  return false;
}

// The type and default, columns 5 to 8; false rejects the row.
bool ParseTypeAndDefault(const StringTable* table, uint32_t row, OmnvarDef* def) {
  const char* type = Cell(table, row, 5);
  const char* value = Cell(table, row, 6);
  // The type is exactly one character; an empty or longer cell rejects the row.
  if (!type[0] || type[1]) return false;
  switch (type[0]) {
    case 'b':
      def->type = OMNVAR_TYPE_BOOL;
      def->bits = 1;
      def->defaultValue[0] = strcmp(value, "1") == 0;
      return true;
    case 'f':
      def->type = OMNVAR_TYPE_FLOAT;
      SetDefaultFloat(def, ParseFloat(value, row, 6));
      return true;
    case 'i': {
      def->type = OMNVAR_TYPE_INT;
      const char* minText = Cell(table, row, 7);
      const char* maxText = Cell(table, row, 8);
      const int32_t min = ParseInt(minText, row, 7);
      const int32_t max = maxText[0] ? ParseMax(maxText, row, 8) : 0;
      // A range counts only with both bounds written and in ascending order. For -10 to 20 the
      // base is -10, the width is that of 30, and a default of 0 is stored as 10. The span is
      // subtracted unsigned because it can exceed what a signed 32-bit integer holds.
      if (minText[0] && maxText[0] && min < max) {
        def->encodeBase = min;
        def->minValue = min;
        def->maxValue = max;
        def->bits = MSG_BitsForValue(static_cast<uint32_t>(max) - static_cast<uint32_t>(min));
      } else {
        // encodeBase keeps its zero here, so an unbounded default is stored unchanged.
        def->minValue = INT32_MIN;
        def->maxValue = INT32_MAX;
        def->bits = OMNVAR_UNBOUNDED_BITS;
      }
      SetDefaultWord(def, static_cast<uint32_t>(ParseInt(value, row, 6)) - static_cast<uint32_t>(def->encodeBase));
      return true;
    }
    // A player number is an integer with a fixed range; columns 7 and 8 are not read. A default of
    // -1 is stored as 0 and player 3 as 4.
    case 'p':
      def->type = OMNVAR_TYPE_INT;
      def->encodeBase = OMNVAR_PLAYER_MIN;
      def->minValue = OMNVAR_PLAYER_MIN;
      def->maxValue = OMNVAR_PLAYER_MAX;
      def->bits = OMNVAR_PLAYER_BITS;
      SetDefaultWord(def, static_cast<uint32_t>(ParseInt(value, row, 6)) - static_cast<uint32_t>(OMNVAR_PLAYER_MIN));
      return true;
    case 't':
      def->type = OMNVAR_TYPE_TIME;
      SetDefaultWord(def, static_cast<uint32_t>(ParseInt(value, row, 6)));
      return true;
    case 's':
      def->type = OMNVAR_TYPE_STRING;
      // Just the text is kept for now. The default's index and the width are filled in by
      // Omnvar_ResolveStringDefaults.
      def->defaultText = KeepText(value, row);
      return true;
    default:
      return false;
  }
}

// A scope other than "c" or "g" rejects the row. Flags set before that is known do no harm, since
// the caller clears the whole definition.
bool ParseFlags(const StringTable* table, uint32_t row, OmnvarDef* def) {
  if (strcmp(Cell(table, row, 1), "1") == 0) def->flags |= OMNVAR_FLAG_REPORTED;
  if (strcmp(Cell(table, row, 2), "1") == 0) def->flags |= OMNVAR_FLAG_TIMED;
  if (strcmp(Cell(table, row, 3), "1") == 0) def->flags |= OMNVAR_FLAG_PLAYERSTATE;
  const char* scope = Cell(table, row, 4);
  if (strcmp(scope, "c") == 0) {
    def->flags |= OMNVAR_FLAG_PER_CLIENT;
    return true;
  }
  return strcmp(scope, "g") == 0;
}

// The player state flag survives only on a per-client omnvar that still finds room there.
// Otherwise it is cleared and the omnvar is counted as per client or global. This has to happen
// before the sort, which orders by the same flags, or the counts would not match the blocks.
void CountDefinition(OmnvarDef* def) {
  if (def->flags & OMNVAR_FLAG_PLAYERSTATE) {
    if ((def->flags & OMNVAR_FLAG_PER_CLIENT) && s_omnvar.playerStateCount < OMNVAR_MAX_PLAYERSTATE_COUNT) {
      s_omnvar.playerStateCount++;
      return;
    }
    def->flags &= ~OMNVAR_FLAG_PLAYERSTATE;
  }
  if (def->flags & OMNVAR_FLAG_PER_CLIENT) {
    s_omnvar.clientCount++;
  } else {
    s_omnvar.globalCount++;
  }
}

// The widest index to send is count - 1. Zero is handled apart because count - 1 would wrap to the
// largest unsigned value.
int BitsForIndexBelow(int count) { return count > 0 ? MSG_BitsForValue(static_cast<uint32_t>(count - 1)) : 0; }

void BuildDefaults() {
  for (int i = 0; i < s_omnvar.count; i++) {
    uint32_t value;
    memcpy(&value, s_omnvar.defs[i].defaultValue, sizeof(value));
    // A bool default is defined by its first byte alone, so the other three are kept out of the
    // value.
    if (s_omnvar.defs[i].type == OMNVAR_TYPE_BOOL) value = s_omnvar.defs[i].defaultValue[0];
    s_omnvar.defaults[i] = {0, value};
  }
}

void FinishLayout() {
  // Global and per-client omnvars share one index width. Player state omnvars have a width of
  // their own, taken from the size of their block.
  s_omnvar.indexBits = BitsForIndexBelow(s_omnvar.globalCount + s_omnvar.clientCount);
  s_omnvar.playerStateIndexBits = BitsForIndexBelow(s_omnvar.playerStateCount);
  BuildDefaults();
}

bool IsValidIndex(int index) { return index >= 0 && index < s_omnvar.count; }

}  // namespace

void Omnvar_LoadDefinitionsFromTable(const StringTable* table, uint32_t gameModeId) {
  // Parsing sets just the fields a type needs and ORs the flags in, so it relies on definitions
  // that start out zeroed.
  memset(s_omnvar.defs, 0, sizeof(s_omnvar.defs));
  s_omnvar.count = s_omnvar.globalCount = s_omnvar.clientCount = s_omnvar.playerStateCount = 0;
  s_omnvar.namePoolUsed = 0;
  // The name is held by pointer and printed again by Omnvar_ResolveStringDefaults, so it has to
  // stay valid until then.
  s_omnvar.tableName = table && table->name ? table->name : OMNVAR_TABLE;
  const int rows = StringTable_GetRowCount(table);
  if (rows > 0 && StringTable_GetColumnCount(table) < OMNVAR_REQUIRED_COLUMNS) {
    Com_Error(ERR_DROP, "%s has %d columns; omnvars need columns 0 to %d", s_omnvar.tableName,
              StringTable_GetColumnCount(table), OMNVAR_REQUIRED_COLUMNS - 1);
  }
  for (uint32_t row = 0; row < static_cast<uint32_t>(rows); row++) {
    const char* name = Cell(table, row, 0);
    if (!name[0] || !FilterAccepts(Cell(table, row, 9), gameModeId)) continue;
    // Once the array is full, the remaining rows are ignored without an error.
    if (s_omnvar.count == OMNVAR_MAX_COUNT) break;
    OmnvarDef* def = &s_omnvar.defs[s_omnvar.count];
    // A rejected row gives back the pool space of its name and of a string default it may have
    // stored, so the next row reuses both the space and the array entry.
    const int poolMark = s_omnvar.namePoolUsed;
    def->name = KeepText(name, row);
    def->row = row;
    if (!ParseTypeAndDefault(table, row, def) || !ParseFlags(table, row, def)) {
      *def = {};
      s_omnvar.namePoolUsed = poolMark;
      continue;
    }
    CountDefinition(def);
    s_omnvar.count++;
  }
  // The masked flags are 0 for global, 4 for per client and 12 for player state, which puts the
  // blocks in that order. Within a block the table's row order is kept.
  std::stable_sort(s_omnvar.defs, s_omnvar.defs + s_omnvar.count, [](const OmnvarDef& a, const OmnvarDef& b) {
    const uint32_t ka = a.flags & (OMNVAR_FLAG_PLAYERSTATE | OMNVAR_FLAG_PER_CLIENT);
    const uint32_t kb = b.flags & (OMNVAR_FLAG_PLAYERSTATE | OMNVAR_FLAG_PER_CLIENT);
    return ka != kb ? ka < kb : a.row < b.row;
  });
  FinishLayout();
}

// A table that no zone holds defines no omnvar: the default table's rows are no definitions.
void Omnvar_LoadDefinitions() {
  const StringTable* table = nullptr;
  if (!DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, OMNVAR_TABLE)) StringTable_GetAsset(OMNVAR_TABLE, &table);
  Omnvar_LoadDefinitionsFromTable(table, Com_GetGameModeId());
}

// Needs the "lui" constant strings to be in place, as their number sets the width and range of
// every string omnvar: with 300 strings the highest index is 299.
void Omnvar_ResolveStringDefaults() {
  const int n = NetConstStrings_GetCount(NCS_CATEGORY_LUI);
  const uint32_t highest = n > 0 ? static_cast<uint32_t>(n - 1) : 0;
  for (int i = 0; i < s_omnvar.count; i++) {
    OmnvarDef* def = &s_omnvar.defs[i];
    if (def->type != OMNVAR_TYPE_STRING) continue;
    def->bits = MSG_BitsForValue(highest);
    def->maxValue = static_cast<int32_t>(highest);
    def->minValue = 0;
    int index = 0;
    // The lookup comes first in the condition so that it also runs for an empty default. An empty
    // text that is not found is accepted; other missing texts are errors.
    if (!NetConstStrings_GetIndex(NCS_CATEGORY_LUI, def->defaultText, &index) && def->defaultText[0]) {
      Com_Error(ERR_DROP, "%s row %u: the default '%s' of omnvar '%s' is not a lui network constant string",
                s_omnvar.tableName ? s_omnvar.tableName : OMNVAR_TABLE, def->row, def->defaultText, def->name);
    }
    SetDefaultWord(def, static_cast<uint32_t>(index));
  }
  // The default slots were built before the string indexes were known. Slots copied out earlier
  // are not updated by this.
  BuildDefaults();
}

const OmnvarDef* Omnvar_GetDef(int index) { return IsValidIndex(index) ? &s_omnvar.defs[index] : nullptr; }

// The comparison is case-sensitive. If a name occurs twice, the lower index wins, so a global
// omnvar hides a per-client one of the same name.
int Omnvar_FindIndexByName(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < s_omnvar.count; i++) {
    if (strcmp(s_omnvar.defs[i].name, name) == 0) return i;
  }
  return -1;
}

// Global and per-client values come from the local copy, player state values from the predicted
// player state, counted from the start of their block. With 10 global and 5 per-client omnvars,
// index 17 is omnvars[2]. Callers must expect null when there is no predicted state.
OmnvarSlot* Omnvar_GetValueForClient(int localClient, int index) {
  if (!IsValidIndex(index) || localClient < 0 || localClient >= OMNVAR_MAX_LOCAL_CLIENTS) return nullptr;
  const int start = Omnvar_GetPlayerStateStartIndex();
  if (index < start) return &s_omnvar.clientValues[localClient][index];
  PlayerState* ps = g_netHooks.predictedPlayerState(localClient);
  return ps ? &ps->omnvars[index - start] : nullptr;
}

// The index picks one of three stores and is rebased to it: with 10 global and 5 per-client
// omnvars, 4 is global slot 4, 12 is slot 2 of the client's block and 17 is slot 2 of ps.
// clientNum matters just for the middle block and ps for the last.
OmnvarSlot* Omnvar_GetServerValuePtr(int index, int clientNum, PlayerState* ps) {
  if (!IsValidIndex(index)) return nullptr;
  const int start = Omnvar_GetPlayerStateStartIndex();
  if (index >= start) return ps ? &ps->omnvars[index - start] : nullptr;
  if (index < s_omnvar.globalCount) return &g_netHooks.globalOmnvars()[index];
  OmnvarSlot* block = g_netHooks.clientOmnvars(clientNum);
  return block ? &block[index - s_omnvar.globalCount] : nullptr;
}

void Omnvar_InitClientValues(int localClient) {
  if (localClient < 0 || localClient >= OMNVAR_MAX_LOCAL_CLIENTS) return;
  memcpy(s_omnvar.clientValues[localClient], s_omnvar.defaults,
         sizeof(OmnvarSlot) * static_cast<size_t>(Omnvar_GetPlayerStateStartIndex()));
}

void Omnvar_CopyGlobalDefaults(OmnvarSlot* out) {
  memcpy(out, s_omnvar.defaults, sizeof(OmnvarSlot) * static_cast<size_t>(s_omnvar.globalCount));
}

// The client's block starts at 0 while its defaults start after the global ones. out must have
// room for Omnvar_GetClientCount() slots.
void Omnvar_CopyClientDefaults(OmnvarSlot* out) {
  memcpy(out, &s_omnvar.defaults[s_omnvar.globalCount], sizeof(OmnvarSlot) * static_cast<size_t>(s_omnvar.clientCount));
}

void Omnvar_CopyPlayerStateDefaults(OmnvarSlot* out) {
  memcpy(out, &s_omnvar.defaults[Omnvar_GetPlayerStateStartIndex()],
         sizeof(OmnvarSlot) * static_cast<size_t>(s_omnvar.playerStateCount));
}

bool Omnvar_GetStringValue(const OmnvarDef* def, const OmnvarSlot* slot, const char** text) {
  *text = nullptr;
  if (def->type != OMNVAR_TYPE_STRING) return false;
  const void* entry;
  if (!NetConstStrings_GetString(NCS_CATEGORY_LUI, slot->value, &entry) || !entry) return false;
  *text = static_cast<const char*>(entry);
  return true;
}

// On failure the slot is left as it was; on success the value changes and the slot's time does
// not.
bool Omnvar_SetStringValue(const OmnvarDef* def, OmnvarSlot* slot, const char* text) {
  int index;
  if (def->type != OMNVAR_TYPE_STRING || !NetConstStrings_GetIndex(NCS_CATEGORY_LUI, text, &index)) return false;
  slot->value = static_cast<uint32_t>(index);
  return true;
}

// Player state values are offsets from a time base: 1200 with a base of 50000 gives 51200. Zero is
// returned unchanged instead of becoming the base itself.
uint32_t Omnvar_GetClientTimeValue(const OmnvarDef* def, const OmnvarSlot* slot, int localClient) {
  if (!(def->flags & OMNVAR_FLAG_PLAYERSTATE) || slot->value == 0) return slot->value;
  return slot->value + static_cast<uint32_t>(g_netHooks.predictedPlayerStateTimeBase(localClient));
}

int Omnvar_GetGlobalCount() { return s_omnvar.globalCount; }
int Omnvar_GetClientCount() { return s_omnvar.clientCount; }
int Omnvar_GetPlayerStateCount() { return s_omnvar.playerStateCount; }
int Omnvar_GetPlayerStateStartIndex() { return s_omnvar.globalCount + s_omnvar.clientCount; }
int Omnvar_GetIndexBits() { return s_omnvar.indexBits; }
int Omnvar_GetPlayerStateIndexBits() { return s_omnvar.playerStateIndexBits; }

void Omnvar_GetClientBlockCount(int* count) { *count = std::max(1, Dvar_GetIntByHash(OMNVAR_MAX_CLIENTS_DVAR)); }

void Omnvar_SetDefinitionsForTest(const OmnvarDef* defs, int globalCount, int clientCount, int playerStateCount) {
  // The clamp limits what is copied, but the three counts are stored as given, so they must not be
  // negative or add up to more than OMNVAR_MAX_COUNT.
  const int total = std::clamp(globalCount + clientCount + playerStateCount, 0, OMNVAR_MAX_COUNT);
  if (total > 0) memcpy(s_omnvar.defs, defs, sizeof(OmnvarDef) * static_cast<size_t>(total));
  s_omnvar.count = total;
  s_omnvar.globalCount = globalCount;
  s_omnvar.clientCount = clientCount;
  s_omnvar.playerStateCount = playerStateCount;
  FinishLayout();
}
