/*
 * Turns a path or a member name into a DDLState, the position of one value in the definition, and
 * reads or writes that value through a DDLContext. The typed calls resolve below a section's root
 * and raise a drop error on a mismatch, while the stat commands and the text defaults start at the
 * definition's root and pass over what does not resolve. Setters resolve first, then mark the
 * changed bytes, then write. The per-controller forms bind a context on the stack for each call
 * and hand it to the same typed calls. The only state kept here is the command records and the
 * text buffer of the defaults loader.
 */
#include "playerdata/player_data_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/cmd_buffer.h"
#include "core/config/cmd_tokenizer.h"
#include "core/platform/com_error.h"
#include "core/text/ddl_buffer.h"
#include "database/db_rawfile.h"
#include "script/scr_stringlist.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/player_data_sections.h"

namespace {

// Byte, short, uint and int members are expected to hold the type numbers 0 to 3, so one range
// test covers them; a renumbered type list would break IsIntType.
constexpr int PLAYERDATA_HIGHEST_INT_TYPE = 3;
constexpr int PLAYERDATA_STAT_COMMANDS = 3;
// Resolve serves the setters too, so a set with a bad path also reports "getting".
const char* const PLAYERDATA_GET_PATH_ERROR = "Error getting persistent data: see console\n";

// One record per command, in static storage because Cmd_AddCommand is handed its address. A
// further command needs PLAYERDATA_STAT_COMMANDS raised as well.
CmdFunction s_statCommands[PLAYERDATA_STAT_COMMANDS];

// The member at the path below the section's root; a path that does not resolve drops.
DDLState Resolve(const DDLContext* context, const uint32_t* path, int count, int section) {
  DDLState root, state;
  LiveStorage_GetSectionRootState(context->def, &root, section);
  // Nothing after this line handles the failure: state is filled only by a successful move, so the
  // code depends on the drop error not returning.
  if (!DDL_MoveToPathByIndices(&root, &state, count, path)) Com_Error(ERR_DROP, "%s", PLAYERDATA_GET_PATH_ERROR);
  return state;
}

bool IsIntType(int type) { return type >= 0 && type <= PLAYERDATA_HIGHEST_INT_TYPE; }

// Stores by the member's own width and does no range check, so a value too large is cut: 300 into
// a byte member becomes 44, 70000 into a short becomes 4464. Callers that need limits apply them
// beforehand, as PlayerData_SetSmallNumber does.
bool WriteInt(const DDLState* state, DDLContext* context, int32_t value) {
  switch (DDL_GetMemberType(state)) {
    case DDL_BYTE_TYPE:
      return DDL_SetByte(state, context, static_cast<uint8_t>(value));
    case DDL_SHORT_TYPE:
      return DDL_SetShort(state, context, static_cast<int16_t>(value));
    case DDL_UINT_TYPE:
      return DDL_SetUInt(state, context, static_cast<uint32_t>(value));
    default:
      return DDL_SetInt(state, context, value);
  }
}

// Callers go straight on to the typed access after this call, so they too count on the drop error
// not returning.
void TypeError(const char* verb, int type, const char* expected) {
  Com_Error(ERR_DROP, "Error %s persistent data: result type was a %i, expected %s; see console\n", verb, type, expected);
}

// The setters' common start: the member, its bytes marked, its type.
DDLState ResolveForSet(const DDLContext* context, const uint32_t* path, int count, uint8_t* bitmap, int section,
                       int* type) {
  const DDLState state = Resolve(context, path, count, section);
  // Marking needs only the resolved position, so it happens whether or not the value will differ
  // from the stored one.
  LiveStorage_MarkChangedBytes(&state, bitmap, section);
  *type = DDL_GetMemberType(&state);
  return state;
}

// A value word by the member's type: integers and the 64-bit one by decimal value, the floats
// by floating-point value, a string as text, an enum by value name; other types are not set.
bool SetFromText(const DDLState* state, DDLContext* context, const char* text) {
  const int type = DDL_GetMemberType(state);
  // Parsed wide and cut to 32 bits: an unsigned member takes values above INT_MAX.
  const int32_t number = static_cast<int32_t>(static_cast<uint32_t>(strtoll(text, nullptr, 10)));
  // The cut to 32 bits is undone for unsigned members: "4294967295" becomes -1 in number, and
  // WriteInt casts it back to 4294967295. Text without leading digits gives 0.
  if (IsIntType(type)) return WriteInt(state, context, number);
  switch (type) {
    case DDL_UINT64_TYPE:
      return DDL_SetUInt64(state, context, static_cast<uint64_t>(static_cast<int64_t>(number)));
    case DDL_FLOAT_TYPE:
      return DDL_SetFloat(state, context, static_cast<float>(atof(text)));
    case DDL_FIXEDPOINT_TYPE:
      return DDL_SetFixedFloat(state, context, static_cast<float>(atof(text)));
    case DDL_STRING_TYPE:
      return DDL_SetString(state, context, text);
    case DDL_ENUM_TYPE:
      return DDL_SetEnum(state, context, text);
    default:
      return false;
  }
}

// A word that begins with a digit is an index, any other a member name.
uint32_t PathElement(const char* word) {
  // Only the first character decides, and strtoul stops at the first non-digit: "12" and "12ab"
  // both give index 12. A member whose name starts with a digit can therefore not be reached by
  // name.
  if (word[0] >= '0' && word[0] <= '9') return static_cast<uint32_t>(strtoul(word, nullptr, 10));
  return LiveStorage_HashSectionNameX31(word);
}

// The last word of the command is the value and the words before it are the path. With
// "setCommonStat a b 5", words is 3, the path is the hashes of a and b, and argument 3 is the
// value. Input that does not fit is ignored without a message.
void SetStatCommand(int section) {
  // A negative client number, meaning no particular client, falls back to client 0.
  const int localClient = Cmd_LocalClientNum() < 0 ? 0 : Cmd_LocalClientNum();
  LiveStorage_ErrorIfConnected(localClient, "LiveStorage_PlayerDataSetCmd_Internal");
  const int controller = Cmd_ControllerIndex();
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, section)) return;
  const int words = Cmd_Argc() - 1;
  // The value counts against the limit too, so a command can carry at most 15 path elements.
  if (words < 1 || words > PLAYERDATA_MAX_PATH) return;
  uint32_t path[PLAYERDATA_MAX_PATH];
  for (int i = 0; i < words - 1; i++) path[i] = PathElement(Cmd_GetArg(i + 1));
  // The path starts at the definition's root, with the section's own member.
  DDLState root, state;
  DDL_StateInit(&root, context.def);
  // At least one path element is required, and the move must succeed before state may be read. A
  // path ending at a struct or array is refused, as text can set only a single value.
  if (words < 2 || !DDL_MoveToPathByIndices(&root, &state, words - 1, path) || !DDL_StateIsLeaf(&state)) return;
  // The stats are flagged only after a successful write, so a rejected value leaves the
  // controller's stats unflagged.
  if (SetFromText(&state, &context, Cmd_GetArg(words))) LiveStorage_MarkStatsChanged(controller);
}

// The named member below the section's root: "Could not lookup" when there is none.
DDLState NamedMember(const DDLContext* context, uint32_t member, int section) {
  // member is a script string id, not a name hash; the lookup goes by the text behind it. An id
  // without text is treated like an unknown member, and the error prints an empty name in place of
  // a null pointer.
  const char* name = SL_ConvertToString(member);
  DDLState root, state;
  LiveStorage_GetSectionRootState(context->def, &root, section);
  if (!name || !DDL_StateMoveToName(&root, &state, name)) {
    Com_Error(ERR_DROP, "Could not lookup \"%s\" in playerdata.ddl", name ? name : "");
  }
  return state;
}

// Two steps, each with its own drop error: first the array by name, then the element, so the
// message tells which of the two was missing.
DDLState ElementByIndex(const DDLContext* context, uint32_t member, int index, int section) {
  const DDLState array = NamedMember(context, member, section);
  DDLState state;
  if (!DDL_StateMoveToIndex(&array, &state, index)) {
    Com_Error(ERR_DROP, "Could not look up \"%d\" entry of \"%s\" array in playerdata.ddl: %s", index,
              SL_ConvertToString(member), "");
  }
  return state;
}

// As ElementByIndex, for arrays whose elements have names; element is a script string id as well.
// The member's text needs no null test in the message, since NamedMember has already dropped in
// that case.
DDLState ElementByName(const DDLContext* context, uint32_t member, uint32_t element, int section) {
  const DDLState array = NamedMember(context, member, section);
  const char* name = SL_ConvertToString(element);
  DDLState state;
  if (!name || !DDL_StateMoveToName(&array, &state, name)) {
    Com_Error(ERR_DROP, "Could not look up \"%s\" entry of \"%s\" array in playerdata.ddl: %s", name ? name : "",
              SL_ConvertToString(member), "");
  }
  return state;
}

// Command handlers take no arguments, so each section needs a function of its own to pass its
// number on.
void Cmd_SetRankedStat() { SetStatCommand(PLAYERDATA_SECTION_RANKED); }
void Cmd_SetPrivateStat() { SetStatCommand(PLAYERDATA_SECTION_PRIVATE); }
void Cmd_SetCommonStat() { SetStatCommand(PLAYERDATA_SECTION_COMMON); }

}  // namespace

// Widens byte and short members to 32 bits. An unsigned value above 2147483647 comes back
// negative, 4294967295 as -1; casting the result to uint32_t restores it. There is no type test
// here, and any type other than byte, short or uint is read as an int.
int32_t PlayerData_ReadInt(const DDLState* state, const DDLContext* context) {
  switch (DDL_GetMemberType(state)) {
    case DDL_BYTE_TYPE:
      return DDL_GetByte(state, context);
    case DDL_SHORT_TYPE:
      return DDL_GetShort(state, context);
    case DDL_UINT_TYPE:
      return static_cast<int32_t>(DDL_GetUInt(state, context));
    default:
      return DDL_GetInt(state, context);
  }
}

// Tests the size instead of the type: any member exactly one bit wide passes.
bool PlayerData_GetBool(const DDLContext* context, const uint32_t* path, int count, int section) {
  const DDLState state = Resolve(context, path, count, section);
  const int bits = DDL_StateGetBitSize(&state);
  if (bits != 1) Com_Error(ERR_DROP, "Error getting persistent data: bitSizee was a %i, expected 1; see console\n", bits);
  return DDL_GetBool(&state, context);
}

// The type must match exactly: a short is refused even when its value would fit in a byte.
uint8_t PlayerData_GetByte(const DDLContext* context, const uint32_t* path, int count, int section) {
  const DDLState state = Resolve(context, path, count, section);
  const int type = DDL_GetMemberType(&state);
  if (type != static_cast<int>(DDL_BYTE_TYPE)) TypeError("getting", type, "byte");
  return DDL_GetByte(&state, context);
}

// Integer members are accepted and converted. A float holds whole numbers exactly only up to
// 16777216, so 16777217 reads as 16777216.
float PlayerData_GetFloat(const DDLContext* context, const uint32_t* path, int count, int section) {
  const DDLState state = Resolve(context, path, count, section);
  const int type = DDL_GetMemberType(&state);
  if (type == static_cast<int>(DDL_FLOAT_TYPE)) return DDL_GetFloat(&state, context);
  if (!IsIntType(type)) TypeError("getting", type, "float");
  return static_cast<float>(PlayerData_ReadInt(&state, context));
}

// Accepts the four integer types but refuses a float member instead of truncating it, the reverse
// of what PlayerData_GetFloat allows.
int32_t PlayerData_GetInt(const DDLContext* context, const uint32_t* path, int count, int section) {
  const DDLState state = Resolve(context, path, count, section);
  const int type = DDL_GetMemberType(&state);
  if (!IsIntType(type)) TypeError("getting", type, "int");
  return PlayerData_ReadInt(&state, context);
}

// An enum member gives the name of its current value, so callers can treat enums and strings
// alike.
const char* PlayerData_GetString(const DDLContext* context, const uint32_t* path, int count, int section) {
  const DDLState state = Resolve(context, path, count, section);
  const int type = DDL_GetMemberType(&state);
  if (type == static_cast<int>(DDL_ENUM_TYPE)) return DDL_GetEnumName(&state, context);
  if (type != static_cast<int>(DDL_STRING_TYPE)) TypeError("getting", type, "string");
  return DDL_GetString(&state, context);
}

bool PlayerData_SetSmallNumber(DDLContext* context, const uint32_t* path, int count, int value, uint8_t* bitmap,
                               int section) {
  int type = 0;
  const DDLState state = ResolveForSet(context, path, count, bitmap, section, &type);
  // Clamped to 0 to 255 before the write, so that a byte member saturates instead of wrapping: -5
  // is stored as 0 and 300 as 255. The same limits hold for wider integers and for floats.
  const int small = value < 0 ? 0 : value > 255 ? 255 : value;
  if (type == static_cast<int>(DDL_FLOAT_TYPE)) return DDL_SetFloat(&state, context, static_cast<float>(small));
  if (!IsIntType(type)) TypeError("setting", type, "int");
  return WriteInt(&state, context, small);
}

bool PlayerData_SetByte(DDLContext* context, const uint32_t* path, int count, uint8_t value, uint8_t* bitmap,
                        int section) {
  int type = 0;
  const DDLState state = ResolveForSet(context, path, count, bitmap, section, &type);
  if (type != static_cast<int>(DDL_BYTE_TYPE)) TypeError("setting", type, "byte");
  return DDL_SetByte(&state, context, value);
}

// The full 32-bit value is kept only by int and uint members; for narrower ones WriteInt cuts it.
// Use PlayerData_SetSmallNumber where saturation is wanted.
bool PlayerData_SetInt(DDLContext* context, const uint32_t* path, int count, int32_t value, uint8_t* bitmap,
                       int section) {
  int type = 0;
  const DDLState state = ResolveForSet(context, path, count, bitmap, section, &type);
  if (!IsIntType(type)) TypeError("setting", type, "int");
  return WriteInt(&state, context, value);
}

bool PlayerData_SetString(DDLContext* context, const uint32_t* path, int count, const char* text, uint8_t* bitmap,
                          int section) {
  int type = 0;
  const DDLState state = ResolveForSet(context, path, count, bitmap, section, &type);
  // For an enum the text is the name of the value to select, the counterpart of what
  // PlayerData_GetString returns.
  if (type == static_cast<int>(DDL_ENUM_TYPE)) return DDL_SetEnum(&state, context, text);
  if (type != static_cast<int>(DDL_STRING_TYPE)) TypeError("setting", type, "string");
  return DDL_SetString(&state, context, text);
}

// The short forms pass the address of their own parameter as a path of one element. Here member is
// a name hash, while the forms ending in At or AtName take a script string id; both are uint32_t,
// so the compiler does not catch a mix-up.
bool PlayerData_GetBool(const DDLContext* context, uint32_t member, int section) {
  return PlayerData_GetBool(context, &member, 1, section);
}
uint8_t PlayerData_GetByte(const DDLContext* context, uint32_t member, int section) {
  return PlayerData_GetByte(context, &member, 1, section);
}
float PlayerData_GetFloat(const DDLContext* context, uint32_t member, int section) {
  return PlayerData_GetFloat(context, &member, 1, section);
}
int32_t PlayerData_GetInt(const DDLContext* context, uint32_t member, int section) {
  return PlayerData_GetInt(context, &member, 1, section);
}
const char* PlayerData_GetString(const DDLContext* context, uint32_t member, int section) {
  return PlayerData_GetString(context, &member, 1, section);
}
bool PlayerData_SetSmallNumber(DDLContext* context, uint32_t member, int value, uint8_t* bitmap, int section) {
  return PlayerData_SetSmallNumber(context, &member, 1, value, bitmap, section);
}
bool PlayerData_SetByte(DDLContext* context, uint32_t member, uint8_t value, uint8_t* bitmap, int section) {
  return PlayerData_SetByte(context, &member, 1, value, bitmap, section);
}
bool PlayerData_SetInt(DDLContext* context, uint32_t member, int32_t value, uint8_t* bitmap, int section) {
  return PlayerData_SetInt(context, &member, 1, value, bitmap, section);
}
bool PlayerData_SetString(DDLContext* context, uint32_t member, const char* text, uint8_t* bitmap, int section) {
  return PlayerData_SetString(context, &member, 1, text, bitmap, section);
}

// The default covers only a section that cannot be bound. Once it is bound, a bad path or a wrong
// size still drops, and the && keeps an unbound context from being read.
bool LiveStorage_GetBool(int controller, const uint32_t* path, int count, int section) {
  DDLContext context;
  return LiveStorage_GetPlayerDataRoot(&context, controller, section) && PlayerData_GetBool(&context, path, count, section);
}

uint8_t LiveStorage_GetByte(int controller, const uint32_t* path, int count, int section) {
  DDLContext context;
  return LiveStorage_GetPlayerDataRoot(&context, controller, section) ? PlayerData_GetByte(&context, path, count, section) : 0;
}

float LiveStorage_GetFloat(int controller, const uint32_t* path, int count, int section) {
  DDLContext context;
  return LiveStorage_GetPlayerDataRoot(&context, controller, section) ? PlayerData_GetFloat(&context, path, count, section)
                                                                      : 0.0f;
}

int32_t LiveStorage_GetInt(int controller, const uint32_t* path, int count, int section) {
  DDLContext context;
  return LiveStorage_GetPlayerDataRoot(&context, controller, section) ? PlayerData_GetInt(&context, path, count, section) : 0;
}

int32_t LiveStorage_GetIntByHash(int controller, uint32_t member, int section) {
  return LiveStorage_GetInt(controller, &member, 1, section);
}

const char* LiveStorage_GetString(int controller, const uint32_t* path, int count, int section) {
  DDLContext context;
  return LiveStorage_GetPlayerDataRoot(&context, controller, section) ? PlayerData_GetString(&context, path, count, section)
                                                                      : "";
}

// Passes no bitmap, so the change is not recorded per byte. Unlike SetStatCommand, it does not
// call LiveStorage_MarkStatsChanged either.
bool LiveStorage_SetByte(int controller, const uint32_t* path, int count, uint8_t value, int section) {
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, section)) {
    // The message shows the first path element as a signed number, so a large hash appears
    // negative; an empty path shows 0.
    Com_Error(ERR_DROP, "Cannot set data %d to %i: we don't have stats yet\n", static_cast<int>(count > 0 ? path[0] : 0),
              value);
  }
  return PlayerData_SetByte(&context, path, count, value, nullptr, section);
}

bool LiveStorage_SetInt(int controller, const uint32_t* path, int count, int32_t value, int section) {
  DDLContext context;
  if (!LiveStorage_GetPlayerDataRoot(&context, controller, section)) {
    Com_Error(ERR_DROP, "Cannot set data hash %d to %i: we don't have stats yet\n",
              static_cast<int>(count > 0 ? path[0] : 0), value);
  }
  return PlayerData_SetInt(&context, path, count, value, nullptr, section);
}

bool LiveStorage_SetPlayerDataByHash(int controller, uint32_t member, int32_t value, int section) {
  return LiveStorage_SetInt(controller, &member, 1, value, section);
}

// Unlike PlayerData_GetBool, the element's size is not tested; the caller must name an array of
// booleans.
bool PlayerData_GetBoolAt(const DDLContext* context, uint32_t member, int index, int section) {
  const DDLState state = ElementByIndex(context, member, index, section);
  return DDL_GetBool(&state, context);
}

bool PlayerData_GetBoolAtName(const DDLContext* context, uint32_t member, uint32_t element, int section) {
  const DDLState state = ElementByName(context, member, element, section);
  return DDL_GetBool(&state, context);
}

// No type test either: the element is read through PlayerData_ReadInt, so the caller must know
// that the array holds integers.
int32_t PlayerData_GetIntAt(const DDLContext* context, uint32_t member, int index, int section) {
  const DDLState state = ElementByIndex(context, member, index, section);
  return PlayerData_ReadInt(&state, context);
}

bool PlayerData_SetBoolAt(DDLContext* context, uint32_t member, int index, bool value, uint8_t* bitmap, int section) {
  const DDLState state = ElementByIndex(context, member, index, section);
  // Marked only after both lookups have succeeded, so a missing member or element leaves the
  // bitmap as it was.
  LiveStorage_MarkChangedBytes(&state, bitmap, section);
  return DDL_SetBool(&state, context, value);
}

bool PlayerData_SetBoolAtName(DDLContext* context, uint32_t member, uint32_t element, bool value, uint8_t* bitmap,
                              int section) {
  const DDLState state = ElementByName(context, member, element, section);
  LiveStorage_MarkChangedBytes(&state, bitmap, section);
  return DDL_SetBool(&state, context, value);
}

bool PlayerData_SetIntAt(DDLContext* context, uint32_t member, int index, int32_t value, uint8_t* bitmap, int section) {
  const DDLState state = ElementByIndex(context, member, index, section);
  LiveStorage_MarkChangedBytes(&state, bitmap, section);
  // The element's own width applies: 300 set in an array of bytes is stored as 44.
  return WriteInt(&state, context, value);
}

bool PlayerData_SetIntAtName(DDLContext* context, uint32_t member, uint32_t element, int32_t value, uint8_t* bitmap,
                             int section) {
  const DDLState state = ElementByName(context, member, element, section);
  LiveStorage_MarkChangedBytes(&state, bitmap, section);
  return WriteInt(&state, context, value);
}

void LiveStorage_RegisterStatCommands() {
  Cmd_AddCommand("setRankedStat", Cmd_SetRankedStat, &s_statCommands[0]);
  Cmd_AddCommand("setPrivateStat", Cmd_SetPrivateStat, &s_statCommands[1]);
  Cmd_AddCommand("setCommonStat", Cmd_SetCommonStat, &s_statCommands[2]);
}

// The elements point into text, which is overwritten and must outlive them. For "a.[3].b" the
// first dot becomes the terminator of "a", the opening bracket is skipped, the closing one is
// dropped so that "3" ends early, and "b" ends with the text: count is 3. Runs of separators count
// as one, so no empty element arises between two dots.
bool PlayerData_SplitPath(char* text, const char** elements, int maximum, int* count) {
  *count = 0;
  char* c = text;
  while (*c) {
    while (*c == '.' || *c == ' ') *c++ = 0;
    // Separators at the end of the text add no element, and this test comes before the limit, so a
    // full path may still be followed by spaces.
    if (!*c) break;
    // A bracket is skipped only at the start of an element and does not split: "a[3]" stays a
    // single element, "a[3". The index needs a separator before it.
    if (*c == '[') c++;
    if (*count >= maximum) {
      Com_Error(ERR_FATAL, "Illegal specifier");
      return false;
    }
    elements[(*count)++] = c;
    // ']' characters are dropped: the rest of the element moves over them.
    char* out = c;
    while (*c && *c != '.' && *c != ' ') {
      if (*c != ']') *out++ = *c;
      c++;
    }
    const bool end = !*c;
    // If a bracket was dropped, out lies behind c and the element must be closed here. Otherwise c
    // stands on the separator, which the next round overwrites with the terminator.
    if (out < c || end) *out = 0;
    if (end) break;
  }
  return *count > 0;
}

bool PlayerData_ApplyTextDefaults(DDLContext* context, const char* rawFileName) {
  // 0x18000 is 98304 bytes, too much to put on the stack. Being static, the buffer is shared by
  // all calls, so the function must not run on two threads at once.
  static char text[PLAYERDATA_TEXT_DEFAULTS_MAX];
  if (!DB_ReadRawFile(rawFileName, text, sizeof(text))) return false;
  // A blank line still holds its newline here, so it does not end the loop; only the end of the
  // text or a missing next line does.
  for (char* line = text; line && *line;) {
    char* next = strchr(line, '\n');
    if (next) *next++ = 0;
    char pathWord[256];
    char value[256];
    // A line without a value is skipped: the value of an earlier line must not carry over.
    if (sscanf(line, "%255s = %255s", pathWord, value) == 2) {
      // Each %255s stops at white space, so the equals sign needs a space before it: "a.b = 5" is
      // applied, "a.b=5" is skipped. A value of several words keeps only the first.
      const char* words[PLAYERDATA_MAX_PATH];
      int count = 0;
      if (PlayerData_SplitPath(pathWord, words, PLAYERDATA_MAX_PATH, &count)) {
        uint32_t path[PLAYERDATA_MAX_PATH];
        for (int i = 0; i < count; i++) path[i] = PathElement(words[i]);
        DDLState root, state;
        DDL_StateInit(&root, context->def);
        // A path unknown to the definition is passed over and the remaining lines still apply. The
        // result is true whenever the file was read, even if no line took effect.
        if (DDL_MoveToPathByIndices(&root, &state, count, path)) SetFromText(&state, context, value);
      }
    }
    line = next;
  }
  return true;
}

// Bad arguments also give false instead of a drop error. No bytes are marked and the stats are not
// flagged as changed; that is left to the caller.
bool PlayerData_SetIfPresent(DDLContext* context, const uint32_t* path, int count, const char* text, int section) {
  if (!context || !context->def || !path || count < 1 || count > PLAYERDATA_MAX_PATH || !text) return false;
  DDLState root, state;
  LiveStorage_GetSectionRootState(context->def, &root, section);
  // The order matters: state is filled only by a successful move, so the leaf test and the write
  // must come after it.
  return DDL_MoveToPathByIndices(&root, &state, count, path) && DDL_StateIsLeaf(&state) &&
         SetFromText(&state, context, text);
}

namespace {
// The walk takes a callback for its output; this one discards it, leaving only the count.
void IgnoreMember(const char*, int, void*) {}
}  // namespace

int PlayerData_WalkMembers(const DDLContext* context, bool flag) {
  return DDL_WriteMembersAsText(context, IgnoreMember, flag, nullptr);
}
