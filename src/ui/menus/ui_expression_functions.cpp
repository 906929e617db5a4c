/*
 * Evaluates the functions that menu expressions can call: an operator id selects a handler, which
 * pops its arguments from the operand stack, asks the client, party, profile or string table
 * modules, and pushes its answer back. Two tables drive this: kFunctions maps ids to handlers, and
 * kFixed describes ids that pop a known shape and then yield a constant or nothing. FunctionIndex
 * turns both into arrays indexed by id during static initialization, and Expression_RunFunction
 * tries the handler array before the fixed one. Operands carry texts as pointers, so a text built
 * here either stays in the shared s_fn buffers or goes through PushCopy.
 */
#include "ui/menus/ui_expression_functions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client/cl_controller.h"
#include "client/cl_gamer_profile.h"
#include "client/cl_keys.h"
#include "client/cl_local.h"
#include "client/cl_main.h"
#include "cgame/cg_client_info.h"
#include "cgame/cg_globals.h"
#include "cgame/cg_queries.h"
#include "cgame/cg_scores.h"
#include "client/cl_cgame.h"
#include "core/config/dvar.h"
#include "core/config/loc_message.h"
#include "core/config/localize.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"
#include "database/db_stringtable.h"
#include "online/community/ffotd.h"
#include "online/community/publisher_variables.h"
#include "online/party/party_data.h"
#include "online/party/party_lobby_members.h"
#include "online/party/party_session.h"
#include "online/party/playlist.h"
#include "online/platform/live_service.h"
#include "playerdata/live_storage_stats.h"
#include "playerdata/live_storage_tasks.h"
#include "ui/menus/ui_context.h"
#include "ui/menus/ui_local_vars.h"
#include "ui/menus/ui_map_list.h"
#include "ui/menus/ui_menu_def.h"

namespace {

constexpr int EXPRESSION_TEXT_SIZE = 256;
constexpr int EXPRESSION_TIME_TEXT_SIZE = 128;
constexpr int EXPRESSION_WAIT_TEXTS = 4;
constexpr int EXPRESSION_WAIT_TEXT_SIZE = 64;
// Bytes of a composite message: a reference after the first piece, and a value piece.
constexpr char LOCSTRING_REFERENCE_BYTE = 30;
constexpr char LOCSTRING_VALUE_BYTE = 31;

// Static storage for texts that must outlive the handler that formats them. Giving each function a
// buffer of its own lets one expression hold, say, a countdown and a time text together; a second
// call of the same function rewrites its buffer, except for the wait texts, which rotate through
// several.
struct FunctionGlobals {
  char timeText[EXPRESSION_TIME_TEXT_SIZE];
  char countdownText[EXPRESSION_TIME_TEXT_SIZE];
  char charText[2];
  char locText[EXPRESSION_LOCSTRING_MAX];
  char locResult[EXPRESSION_LOCSTRING_MAX];
  char timePlayedText[EXPRESSION_TIME_TEXT_SIZE];
  char timePlayedHms[EXPRESSION_TIME_TEXT_SIZE];
  char timePlayedDhms[EXPRESSION_TIME_TEXT_SIZE];
  char waitTexts[EXPRESSION_WAIT_TEXTS][EXPRESSION_WAIT_TEXT_SIZE];
  int nextWaitText;
};
// One instance serves all local clients and has no lock, so expressions must be evaluated by one
// thread at a time.
FunctionGlobals s_fn;

using FunctionHandler = void (*)(int localClient, OperandStack* stack);

void PushInt(int localClient, OperandStack* stack, int value) {
  Operand v;
  Expression_SetIntResult(&v, value);
  Expression_PushOperand(localClient, stack, &v);
}
void PushFloat(int localClient, OperandStack* stack, float value) {
  Operand v;
  v.floatValue = value;
  v.type = UI_OPERAND_FLOAT;
  Expression_PushOperand(localClient, stack, &v);
}
// A text that lives in a buffer of its own (static or the conversion ring).
void PushText(int localClient, OperandStack* stack, const char* text) {
  // The operand takes the pointer as it is. Never pass a handler's local array here: it would be
  // gone when the operand is read. Use PushCopy for those.
  Operand v;
  v.string = text;
  v.type = UI_OPERAND_STRING;
  Expression_PushOperand(localClient, stack, &v);
}
// A text copied into the conversion ring first.
void PushCopy(int localClient, OperandStack* stack, const char* text) {
  Operand v;
  Expression_SetStringResult(&v, text);
  Expression_PushOperand(localClient, stack, &v);
}

// Takes a single argument, where PopList takes a whole argument list. Handlers with arguments pop
// them before any early return, so that a call that finds nothing still consumes its input and
// leaves exactly its result on the stack.
Operand PopValue(OperandStack* stack) {
  Operand v;
  OperandStack_PopValue(stack, &v);
  return v;
}
OperandList PopList(OperandStack* stack) {
  OperandList list;
  OperandStack_PopList(stack, &list);
  return list;
}
// An operand can have the string type and still hold a null pointer, so both are tested before a
// text is handed to strlen, strrchr or a lookup.
bool IsText(const Operand& v) { return v.type == UI_OPERAND_STRING && v.string; }

// ---- Values and configuration variables.

void Sin(int lc, OperandStack* s) {
  // The argument is in radians, as std::sin expects.
  const Operand v = PopValue(s);
  PushFloat(lc, s, std::sin(Operand_ToFloat(&v)));
}
void Cos(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  PushFloat(lc, s, std::cos(Operand_ToFloat(&v)));
}
// Smallest or largest value of the list, chosen at compile time. The result is a float even when
// all arguments are integers, and an empty list gives 0.
template <bool Largest>
void Extreme(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  float best = 0.0f;
  for (int i = 0; i < list.count; i++) {
    const float f = Operand_ToFloat(&list.operands[i]);
    // The first value is taken unconditionally, because best starts at 0: without that, the
    // largest of -3 and -7 would come out as 0 instead of -3.
    if (i == 0 || (Largest ? f > best : f < best)) best = f;
  }
  PushFloat(lc, s, best);
}
void Milliseconds(int lc, OperandStack* s) { PushInt(lc, s, Expression_GetTime()); }
void UiMilliseconds(int lc, OperandStack* s) { PushInt(lc, s, UI_GetUIContext()->realTime); }

// The variable's value text; null when the argument is not a text or names no variable.
const char* DvarText(const Operand& name, const Dvar** found) {
  *found = IsText(name) ? Dvar_FindByName(name.string) : nullptr;
  if (!*found) return nullptr;
  // A string variable gives its text directly; the other types are formatted from their current
  // value. The numeric functions below then parse that text, so one path covers all variable
  // types.
  return (*found)->type == DVAR_TYPE_STRING ? Dvar_GetString(*found) : Dvar_ValueToString(*found, (*found)->current);
}
void DvarInt(int lc, OperandStack* s) {
  const Dvar* d;
  const char* text = DvarText(PopValue(s), &d);
  // atoi reads only the leading integer: a text of "2.75" gives 2, and one that does not start
  // with a number gives 0, the same as an unknown variable.
  PushInt(lc, s, text ? atoi(text) : 0);
}
void DvarFloat(int lc, OperandStack* s) {
  const Dvar* d;
  const char* text = DvarText(PopValue(s), &d);
  PushFloat(lc, s, text ? static_cast<float>(atof(text)) : 0.0f);
}
void DvarString(int lc, OperandStack* s) {
  const Dvar* d;
  const char* text = DvarText(PopValue(s), &d);
  PushCopy(lc, s, text ? text : "");
}

// The conditional function: condition, value if true, value if false. All three are already
// evaluated when they arrive here, and the chosen operand is pushed unchanged, so it keeps its
// type. Any other argument count gives integer 0.
void Select(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  if (list.count != 3) {
    PushInt(lc, s, 0);
    return;
  }
  Expression_PushOperand(lc, s, &list.operands[Operand_ToInt(&list.operands[0]) != 0 ? 1 : 2]);
}

// ---- Tables and text.

// The loaded table of the list's first value; null when it is no text or no zone holds it.
const StringTable* ListTable(const OperandList& list) {
  // Reads the first operand without looking at the count, so callers check the list's length
  // before calling.
  return IsText(list.operands[0]) ? StringTable_GetIfLoaded(list.operands[0].string) : nullptr;
}
// Needs a table that is not null. The callers test the table first in the same condition and rely
// on short-circuit evaluation to skip this call otherwise.
bool InColumns(const StringTable* table, int column) {
  return column >= 0 && column < StringTable_GetColumnCount(table);
}

void TableLookup(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  // The arguments are table name, column to search, text to find and column to return. The count
  // is checked first, as the operands past it hold nothing meaningful.
  const StringTable* table = list.count == 4 ? ListTable(list) : nullptr;
  const int search = table ? Operand_ToInt(&list.operands[1]) : -1;
  const int result = table ? Operand_ToInt(&list.operands[3]) : -1;
  // A column outside the table would be an error of the table module; here it finds nothing.
  if (!table || !InColumns(table, search) || !InColumns(table, result)) {
    PushText(lc, s, "");
    return;
  }
  PushCopy(lc, s, StringTable_Lookup(table, search, Operand_ToString(&list.operands[2]), result));
}
void TableLookupByRow(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  const StringTable* table = list.count == 3 ? ListTable(list) : nullptr;
  PushCopy(lc, s, table ? StringTable_GetColumnValueForRow(table, Operand_ToInt(&list.operands[1]),
                                                           Operand_ToInt(&list.operands[2]))
                        : "");
}
void TableGetRowNum(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  // The failures differ in type: a wrong argument count gives an empty text, while a table that is
  // not loaded or a column outside it gives integer -1.
  if (list.count != 3) {
    PushText(lc, s, "");
    return;
  }
  const StringTable* table = ListTable(list);
  const int column = Operand_ToInt(&list.operands[1]);
  PushInt(lc, s, table && InColumns(table, column) ? StringTable_LookupRowNum(table, column, Operand_ToString(&list.operands[2])) : -1);
}

// Falls back to the key itself, so the "%s" conversions that use the result get no null pointer
// and a missing translation shows up as its key.
const char* TranslationOf(const char* key) {
  const char* text = Loc_Translate(key);
  return text ? text : key;
}
void SecondsAsTime(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  const int seconds = Operand_ToInt(&v);
  // Rounds to the nearest minute, since seconds are not shown: 89 seconds become 1 minute and 90
  // become 2. Days and hours are split from the rounded minutes, so 3599 seconds read as 1 hour 0
  // minutes rather than 0 hours 60 minutes.
  const int minutes = static_cast<int>(std::floor(static_cast<float>(seconds) / 60.0f + 0.5f));
  const int days = minutes / 1440;
  // For 90061 seconds, minutes is 1501: that is 1 day, (1501 - 1440) / 60 = 1 hour, and 1501 % 60
  // = 1 minute.
  const int hours = (minutes - days * 1440) / 60;
  snprintf(s_fn.timeText, sizeof(s_fn.timeText), "%i%s %i%s %i%s", days, TranslationOf("MENU_DAYS_ABBREVIATION"), hours,
           TranslationOf("MENU_HOURS_ABBREVIATION"), minutes % 60, TranslationOf("MENU_MINUTES_ABBREVIATION"));
  PushText(lc, s, s_fn.timeText);
}
void SecondsAsCountdown(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  const int seconds = Operand_ToInt(&v);
  s_fn.countdownText[0] = '\0';
  // Minutes are not split into hours: 125 gives " 2:05" and 3725 gives "62:05". A negative time
  // leaves the text empty.
  if (seconds >= 0) snprintf(s_fn.countdownText, sizeof(s_fn.countdownText), "%2i:%02i", seconds / 60, seconds % 60);
  PushText(lc, s, s_fn.countdownText);
}

// Appends one piece of the composite text; its control bytes would end the piece early. False
// when the piece does not fit: the error is raised, and where it returns (the menus show it as a
// popup) nothing more is appended.
bool LocAppend(char* text, int* length, const char* piece, char lead) {
  const int pieceLength = static_cast<int>(strlen(piece));
  // Counts the lead byte too and refuses at equality, which keeps one byte for the terminator: at
  // most 1023 characters are stored in the 1024-byte buffer. The check comes before any write, so
  // a refused piece leaves the text as it was.
  if (*length + (lead ? 1 : 0) + pieceLength >= EXPRESSION_LOCSTRING_MAX) {
    Com_Error(ERR_DISCONNECT_POPUP, "Error: menuDef{%s} itemDef{%s} %s is too long. Max length is %i\n", "", "", piece,
              EXPRESSION_LOCSTRING_MAX);
    return false;
  }
  if (lead) text[(*length)++] = lead;
  for (int i = 0; i < pieceLength; i++) {
    const char c = piece[i];
    // A control byte inside a piece is replaced by a dot and not dropped, so the length computed
    // above stays exact.
    text[(*length)++] = c == LOC_CTRL_PARAM || c == LOCSTRING_REFERENCE_BYTE || c == LOCSTRING_VALUE_BYTE ? '.' : c;
  }
  text[*length] = '\0';
  return true;
}
// Joins the arguments into one composite message and has it localized as a whole. String operands
// are references to localized entries, and other types are literal values. For "@MENU_A", 5 and
// "@MENU_B" the text is MENU_A, byte 31, 5, byte 30, MENU_B.
void LocString(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  char* text = s_fn.locText;
  int length = 0;
  text[0] = '\0';
  bool fits = true;
  for (int i = 0; i < list.count && fits; i++) {
    const Operand& v = list.operands[i];
    if (v.type == UI_OPERAND_STRING) {
      const char* reference = v.string ? v.string : "";
      // An empty text or a lone "@" names no entry, so it adds neither a piece nor a lead byte.
      if (!reference[0] || strcmp(reference, "@") == 0) continue;
      // The first character is the reference's "@", dropped whatever it is.
      fits = LocAppend(text, &length, reference + 1, length > 0 ? LOCSTRING_REFERENCE_BYTE : 0);
    } else {
      const char* value = Operand_ToString(&v);
      if (!value[0]) continue;
      // A value always gets its lead byte, even as the first piece; a reference gets one only when
      // something stands before it.
      fits = LocAppend(text, &length, value, LOCSTRING_VALUE_BYTE);
    }
  }
  // Runs even when a piece was refused, with the pieces gathered up to that point.
  const char* translated = Loc_LocalizeTextMessage(text, "ui string", 0);
  // The result is copied to a buffer apart from the composite text, so the operand does not depend
  // on storage owned by the localization module.
  I_strncpy(s_fn.locResult, translated ? translated : "", sizeof(s_fn.locResult));
  PushText(lc, s, s_fn.locResult);
}

void CharByIndex(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  s_fn.charText[0] = s_fn.charText[1] = '\0';
  // The index must be an integer operand; a float is not converted and gives the empty text, as
  // does an index outside the string.
  if (list.count >= 2 && IsText(list.operands[0]) && list.operands[1].type == UI_OPERAND_INT) {
    const int index = list.operands[1].intValue;
    if (index >= 0 && static_cast<size_t>(index) < strlen(list.operands[0].string)) {
      s_fn.charText[0] = list.operands[0].string[index];
    }
  }
  PushText(lc, s, s_fn.charText);
}

// The number after the text's last '_', false without one.
bool IndexSuffix(const char* text, int* index, const char** underscore) {
  *underscore = strrchr(text, '_');
  // Here underscore is null. On success it points into the caller's text, which lets
  // StringWithoutIndex cut at that position.
  if (!*underscore) return false;
  *index = atoi(*underscore + 1);
  return true;
}
void IndexFromString(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  int index = 0;
  const char* underscore;
  // "perk_7" gives 7. A text without an underscore, or with a number above 10 such as "perk_12",
  // gives 1. "perk_x" gives 0, because atoi finds no digits after the underscore.
  PushInt(lc, s, IsText(v) && IndexSuffix(v.string, &index, &underscore) && index <= 10 ? index : 1);
}
void StringWithoutIndex(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  int index = 0;
  const char* underscore;
  // The order matters: IsText guards the pointer, and IndexSuffix must succeed before underscore
  // is used below. A suffix of 0, which includes one without digits, does not count as an index,
  // so "perk_x" stays whole.
  if (!IsText(v) || !IndexSuffix(v.string, &index, &underscore) || index == 0 || index > 10) {
    // Pushes the popped operand back as it came, so a number passes through with its type kept.
    Expression_PushOperand(lc, s, &v);
    return;
  }
  // For "perk_7" the underscore is at offset 4, so the first 4 characters, "perk", are the result.
  PushText(lc, s, Expression_CopySubstring(v.string, 0, static_cast<int>(underscore - v.string)));
}
void StripColors(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  if (!IsText(v)) {
    PushText(lc, s, "");
    return;
  }
  char text[EXPRESSION_TEXT_SIZE];
  // Works on a local copy because the color codes are stripped in place and the argument's text
  // belongs to someone else. The copy also limits the result to the size of this buffer.
  I_strncpy(text, v.string, sizeof(text));
  I_StripColorCodes(text);
  int kept = 0;
  for (int i = 0; text[i]; i++) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Keeps printable ASCII only. Control characters go, and so does each byte from 127 up, which
    // removes the multi-byte letters of UTF-8 entirely. Compacting in place works because kept
    // never passes i.
    if (c >= 32 && c < 127) text[kept++] = text[i];
  }
  text[kept] = '\0';
  // The text is a local array, so it has to be copied before this function returns.
  PushCopy(lc, s, text);
}

// ---- Profile and waiting state.

int Controller(int localClient) { return CL_GetLocalClientControllerIndex(localClient); }

// The translation with its "&&1".."&&n" parameters, into the buffer; empty without a translation.
void TranslateWith(char* out, int size, const char* key, int count, const char* const* values) {
  const char* text = Loc_Translate(key);
  // Cleared before the early return: the buffers are static, and a missing translation would
  // otherwise leave the text of the previous call in place.
  out[0] = '\0';
  if (!text) return;
  LocParams params = {};
  params.count = count;
  for (int i = 0; i < count; i++) params.texts[i] = values[i];
  Loc_SubstituteParams(text, &params, out, size);
}

void TimePlayed(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  const int controller = Controller(lc);
  int64_t total = 0;
  if (list.count >= 1 && IsText(list.operands[0])) {
    const char* kind = list.operands[0].string;
    // "total" sums all three profile counters, while "sp", "so" and "mp" pick one. Any other kind
    // leaves the total at 0, which is still formatted below.
    const bool all = I_stricmp(kind, "total") == 0;
    if (all || I_stricmp(kind, "sp") == 0) total += GamerProfile_GetTimePlayedSP(controller);
    if (all || I_stricmp(kind, "so") == 0) total += GamerProfile_GetTimePlayedSO(controller);
    if (all || I_stricmp(kind, "mp") == 0) total += GamerProfile_GetTimePlayedMP(controller);
  }
  // The counters are in hundredths of a second. A total of 9006150 is 90061 seconds and 50
  // hundredths: 1 day, 25 % 24 = 1 hour, 1501 - 25 * 60 = 1 minute and 1 second, shown as
  // "1:01:01:01:50".
  const int64_t seconds = total / 100;
  const int days = static_cast<int>(seconds / 86400), hours = static_cast<int>(seconds / 3600 % 24);
  const int minutes = static_cast<int>(seconds / 60 - seconds / 3600 * 60), secs = static_cast<int>(seconds % 60);
  const int hundredths = static_cast<int>(total % 100);
  const char* unit = list.count >= 2 && IsText(list.operands[1]) ? list.operands[1].string : nullptr;
  // The optional second argument decides the type of the result: a unit name gives that part as an
  // integer, "hms" and "dhms" give a translated text, and anything else falls through to the
  // colon-separated form.
  if (unit) {
    const struct {
      const char* name;
      int value;
    } numbers[] = {{"days", days}, {"hours", hours}, {"minutes", minutes}, {"seconds", secs}, {"centiseconds", hundredths}};
    for (const auto& n : numbers) {
      if (I_stricmp(unit, n.name) == 0) {
        PushInt(lc, s, n.value);
        return;
      }
    }
    char d[16], h[16], m[16], sec[16];
    snprintf(d, sizeof(d), "%d", days);
    snprintf(h, sizeof(h), "%02d", hours);
    snprintf(m, sizeof(m), "%02d", minutes);
    snprintf(sec, sizeof(sec), "%02d", secs);
    if (I_stricmp(unit, "hms") == 0) {
      const char* values[] = {h, m, sec};
      TranslateWith(s_fn.timePlayedHms, sizeof(s_fn.timePlayedHms), "MENU_SP_TIME_PLAYED_HMS", 3, values);
      PushText(lc, s, s_fn.timePlayedHms);
      return;
    }
    if (I_stricmp(unit, "dhms") == 0) {
      const char* values[] = {d, h, m, sec};
      TranslateWith(s_fn.timePlayedDhms, sizeof(s_fn.timePlayedDhms), "MENU_SP_TIME_PLAYED_DHMS", 4, values);
      PushText(lc, s, s_fn.timePlayedDhms);
      return;
    }
  }
  snprintf(s_fn.timePlayedText, sizeof(s_fn.timePlayedText), "%i:%02d:%02d:%02d:%02d", days, hours, minutes, secs,
           hundredths);
  PushText(lc, s, s_fn.timePlayedText);
}

// A translation key for the popup and a shift in milliseconds for its dots, so that popups shown
// together do not animate in step.
struct WaitPopup {
  const char* title;
  int offset;
};
// Whether the wait of that kind is still on.
bool StillWaiting(int kind, int controller) {
  switch (kind) {
    // The kinds are row numbers of kPopups in WaitPopupStatus, so both must change together. Kinds
    // 4 and 6 wait forever and never turn to the completed text; kind 2 takes the default and
    // reads as complete at once.
    case 0: return LiveStorage_IsPlaylistFetchBusy() || !Playlist_AreLoaded() || !FFOTD_IsReady();
    case 1: return !LiveStorage_AreStatsValid(controller) || LiveStorage_IsStatsReadPending(controller);
    case 3: return !Live_IsOnlineServiceConnected(controller) || !FFOTD_IsReady() || !PublisherVariables_AreReady();
    case 4:
    case 6: return true;
    default: return false;
  }
}
void WaitPopupStatus(int lc, OperandStack* s) {
  static const WaitPopup kPopups[] = {
      {"MENU_POPUP_PLAYLISTS", 333},   {"MENU_POPUP_STATS", 555},       {"MENU_POPUP_CHALLENGES", 0},
      {"XBOXLIVE_POPUP_CONNECTION", 777}, {"MENU_POPUP_ACCEPTINVITE", 999}, {nullptr, 0},
      {"MENU_POPUP_ONLINEDATA", 0},
  };
  static const char* const kEllipsis[] = {"   ", ".  ", ".. ", "..."};
  const Operand v = PopValue(s);
  const int kind = Operand_ToInt(&v);
  // The buffers are used in turn, so one menu can hold the texts of several popups. A text stays
  // intact until this function has been called four more times.
  char* text = s_fn.waitTexts[s_fn.nextWaitText];
  s_fn.nextWaitText = (s_fn.nextWaitText + 1) % EXPRESSION_WAIT_TEXTS;
  text[0] = '\0';
  // Row 5 has no title and gives the empty text, like a kind outside the table.
  if (kind >= 0 && kind < static_cast<int>(sizeof(kPopups) / sizeof(kPopups[0])) && kPopups[kind].title) {
    const WaitPopup& popup = kPopups[kind];
    // One step of the dots lasts 500 ms and the cycle 2 seconds. With an offset of 333, time 0
    // gives 333 / 500 = 0, three spaces, and time 200 gives 533 / 500 = 1, one dot. The four
    // strings are equally long, so the line does not change its length.
    const char* tail = StillWaiting(kind, Controller(lc))
                           ? kEllipsis[(Sys_GetTimeMs() + static_cast<uint32_t>(popup.offset)) / 500 % 4]
                           : TranslationOf("MENU_POPUP_COMPLETE");
    snprintf(text, EXPRESSION_WAIT_TEXT_SIZE, "%s %s", TranslationOf(popup.title), tail);
  }
  PushText(lc, s, text);
}

// ---- The match as the client game sees it.

constexpr uint32_t EXPRESSION_UI_KEY_FOCUS = 0x10;

void UiActive(int lc, OperandStack* s) { PushInt(lc, s, CL_HasKeyFocus(lc, EXPRESSION_UI_KEY_FOCUS) ? 1 : 0); }

// The lock-on rows answer 0 until the client loads a map.
bool Loading(int localClient) { return CL_GetConnectionState(localClient) >= CA_LOADING; }
void WeapLockBlink(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  PushInt(lc, s, Loading(lc) ? CG_LockBlink(lc, Operand_ToFloat(&v)) : 0);
}
// The query is a template parameter, so each instance has the plain handler signature and fits in
// kFunctions without a wrapper of its own.
template <bool (*Flag)(int localClient)>
void LockFlag(int lc, OperandStack* s) {
  PushInt(lc, s, Loading(lc) && Flag(lc) ? 1 : 0);
}

// ---- Teams.

constexpr const char* kTeamKeys[4] = {"TEAM_FREE", "TEAM_AXIS", "TEAM_ALLIES", "TEAM_SPECTATOR"};

// The local player's team: that of its client information record when valid, else team 0.
int LocalTeam(int localClient) {
  const ClientGameGlobals* cgs = CG_GetLocalClientGlobals(localClient);
  const CgClientInfo* ci = cgs ? CG_GetClientInfo(localClient, cgs->clientNum) : nullptr;
  // The team also serves as an index into kTeamKeys, so values of 4 and above are turned into 0
  // here.
  return ci && ci->valid && ci->team < 4 ? static_cast<int>(ci->team) : 0;
}
// Swaps teams 1 and 2; teams 0 and 3 have no opponent and are returned as they are.
int OtherTeam(int team) { return team == 1 ? 2 : team == 2 ? 1 : team; }

// A field of a team; the empty text for a non-text field, and for those of the client game
// while it is not running.
void TeamField(int lc, OperandStack* s, int team, bool needsClientGame) {
  const Operand v = PopValue(s);
  const bool running = CL_IsCGameRunning(lc);
  // needsClientGame is set for the opposing team only. The other callers can still ask for "wins"
  // and "count" before a match runs, which is why those two are answered ahead of the running test
  // further down.
  if (!IsText(v) || (needsClientGame && !running)) {
    PushText(lc, s, "");
    return;
  }
  const char* field = v.string;
  if (I_stricmp(field, "wins") == 0) {
    // The lobby party's record keeps no win counts.
    PushInt(lc, s, 0);
  } else if (I_stricmp(field, "count") == 0) {
    const PartyData* lobby = Party_GetInstance(PARTY_LOBBY_INSTANCE);
    int count = 0;
    // The in-use test is part of the loop condition, so a lobby that is not in use counts 0
    // without a look at its members.
    for (int slot = 0; Party_IsInUse(lobby) && slot < PARTY_MAX_MEMBERS; slot++) {
      count += Party_IsMemberPresent(lobby, slot) && lobby->members[slot].team == static_cast<uint32_t>(team) ? 1 : 0;
    }
    PushInt(lc, s, count);
  } else if (!running) {
    PushText(lc, s, "");
  } else if (I_stricmp(field, "score") == 0) {
    PushInt(lc, s, CG_GetTeamScore(lc, team));
  } else if (I_stricmp(field, "name") == 0) {
    // Gives the localization key, not a translated name; the mask keeps the index within the four
    // keys.
    PushText(lc, s, kTeamKeys[team & 3]);
  } else {
    PushInt(lc, s, 0);
  }
}
void Team(int lc, OperandStack* s) { TeamField(lc, s, LocalTeam(lc), false); }
void OtherTeamField(int lc, OperandStack* s) { TeamField(lc, s, OtherTeam(LocalTeam(lc)), true); }
void MarinesField(int lc, OperandStack* s) { TeamField(lc, s, 2, false); }
void OpforField(int lc, OperandStack* s) { TeamField(lc, s, 1, false); }

// ---- Party state.

PartyData* Lobby() { return Party_GetInstance(PARTY_LOBBY_INSTANCE); }
PartyData* Private() { return Party_GetInstance(PARTY_PRIVATE_INSTANCE); }
int PresentCount(const PartyData* party) {
  int count = 0;
  for (int slot = 0; slot < PARTY_MAX_MEMBERS; slot++) count += Party_IsMemberPresent(party, slot) ? 1 : 0;
  return count;
}
void InLobby(int lc, OperandStack* s) { PushInt(lc, s, Party_IsInUse(Lobby()) ? 1 : 0); }
void InGameLobby(int lc, OperandStack* s) { PushInt(lc, s, Party_IsActive(Lobby()) ? 1 : 0); }
void InPrivateParty(int lc, OperandStack* s) { PushInt(lc, s, Party_IsInUse(Private()) ? 1 : 0); }
bool HostingFlag(const PartyData* party) { return party && party->hosting; }
void PrivatePartyHost(int lc, OperandStack* s) { PushInt(lc, s, HostingFlag(Private()) ? 1 : 0); }
void PrivatePartyHostInLobby(int lc, OperandStack* s) {
  const PartyData* party = Private();
  const PartyData* lobby = Lobby();
  bool inLobby = false;
  // The host slot is checked against the member array before it is used as an index. The host's id
  // is then searched in the lobby, since the same player can sit in a different slot there.
  if (Party_IsInUse(party) && party->hostSlot >= 0 && party->hostSlot < PARTY_MAX_MEMBERS) {
    const uint64_t host = party->members[party->hostSlot].xuid;
    const int slot = host ? Party_FindUsedMemberByXuid(lobby, host) : -1;
    // Being found is not enough: the lobby slot must also hold a present member.
    inLobby = slot >= 0 && Party_IsMemberPresent(lobby, slot);
  }
  PushInt(lc, s, inLobby ? 1 : 0);
}
// No present member at all also counts as alone, so the answer is 1 without a private party too.
void AloneInParty(int lc, OperandStack* s) { PushInt(lc, s, PresentCount(Private()) < 2 ? 1 : 0); }
void GameHost(int lc, OperandStack* s) { PushInt(lc, s, HostingFlag(Lobby()) ? 1 : 0); }
void VotePassed(int lc, OperandStack* s) {
  const PartyData* lobby = Lobby();
  PushInt(lc, s, Party_IsInUse(lobby) && lobby->votePassed ? 1 : 0);
}

// The map-vote entries 0 and 1: a text of the entry's map, the empty text for other values.
template <const char* (*Text)(int entry)>
void MapVoteText(int lc, OperandStack* s) {
  const Operand v = PopValue(s);
  // Only an integer operand is accepted; a float 1.0 gives the empty text, as does an entry whose
  // text is null.
  const char* text = v.type == UI_OPERAND_INT && (v.intValue == 0 || v.intValue == 1) ? Text(v.intValue) : nullptr;
  PushCopy(lc, s, text ? text : "");
}

// ---- Menu and item state.

void FocusedItemName(int lc, OperandStack* s) {
  const itemDef* item = Menus_GetFocusedItem(UI_GetUIContext());
  // "none" means that nothing has the focus, which lets a menu tell this from a focused item
  // without a name, where the text is empty.
  PushText(lc, s, !item ? "none" : item->window.name ? item->window.name : "");
}
// Field picks x, y, width or height as 0 to 3. The coordinate is cut toward zero, so 12.9 gives
// 12, and 0 is the answer when no item has the focus.
template <int Field>
void FocusedItemRect(int lc, OperandStack* s) {
  const itemDef* item = Menus_GetFocusedItem(UI_GetUIContext());
  if (!item) {
    PushInt(lc, s, 0);
    return;
  }
  const menuRect& r = item->window.rect;
  const float values[4] = {r.x, r.y, r.w, r.h};
  PushInt(lc, s, static_cast<int>(values[Field]));
}

const LocalVar* FindLocalVar(const Operand& name) {
  return IsText(name) ? UI_FindLocalVar(&UI_GetUIContext()->localVars, name.string) : nullptr;
}
void LocalVarInt(int lc, OperandStack* s) {
  const LocalVar* var = FindLocalVar(PopValue(s));
  PushInt(lc, s, var ? UI_LocalVarAsInt(var) : 0);
}
void LocalVarBool(int lc, OperandStack* s) {
  const LocalVar* var = FindLocalVar(PopValue(s));
  PushInt(lc, s, var && UI_LocalVarAsBool(var) ? 1 : 0);
}
void LocalVarFloat(int lc, OperandStack* s) {
  const LocalVar* var = FindLocalVar(PopValue(s));
  PushFloat(lc, s, var ? UI_LocalVarAsFloat(var) : 0.0f);
}
void LocalVarString(int lc, OperandStack* s) {
  const LocalVar* var = FindLocalVar(PopValue(s));
  char text[32] = "";
  if (var && var->type == UILOCALVAR_STRING) {
    // A string variable is passed by pointer to its own text, without the 32-byte limit of the
    // local buffer used for numbers.
    PushText(lc, s, var->u.string ? var->u.string : "");
    return;
  }
  // "%g" keeps six significant digits and drops trailing zeros: 0.5 gives "0.5", and 1000000 gives
  // "1e+06".
  if (var && var->type == UILOCALVAR_FLOAT) snprintf(text, sizeof(text), "%g", static_cast<double>(var->u.value));
  if (var && var->type == UILOCALVAR_INT) snprintf(text, sizeof(text), "%i", var->u.integer);
  PushCopy(lc, s, text);
}

// ---- Fixed results.

enum FixedPop : uint8_t { POP_NONE, POP_VALUE, POP_LIST };
enum FixedResult : uint8_t { FIXED_INT0, FIXED_INT1, FIXED_FLOAT0, FIXED_EMPTY, FIXED_DEPRECATED, FIXED_INERT };
// A function reduced to data: what to take off the stack and what to put on it.
struct FixedFunction {
  int16_t id;
  FixedPop pop;
  FixedResult result;
};
// The rows need no order, since FunctionIndex finds them by id. The pop column must match how the
// function is called in menus, or its arguments would stay on the stack below the result.
constexpr FixedFunction kFixed[] = {
    {58, POP_NONE, FIXED_INT0},   {96, POP_NONE, FIXED_INT0},   {105, POP_NONE, FIXED_INT0},
    {125, POP_LIST, FIXED_INT0},  {130, POP_NONE, FIXED_INT0},  {140, POP_NONE, FIXED_INT0},
    {142, POP_NONE, FIXED_INT0},  {166, POP_NONE, FIXED_INT0},  {186, POP_NONE, FIXED_INT0},
    {197, POP_LIST, FIXED_INT0},  {199, POP_LIST, FIXED_INT0},  {200, POP_LIST, FIXED_INT0},
    {201, POP_LIST, FIXED_INT0},  {202, POP_LIST, FIXED_INT0},  {203, POP_LIST, FIXED_INT0},
    {204, POP_VALUE, FIXED_INT0}, {205, POP_VALUE, FIXED_INT0}, {206, POP_NONE, FIXED_INT0},
    {207, POP_NONE, FIXED_INT0},  {208, POP_NONE, FIXED_INT0},  {212, POP_NONE, FIXED_INT0},
    {223, POP_NONE, FIXED_INT0},  {226, POP_NONE, FIXED_INT0},  {227, POP_NONE, FIXED_INT0},
    {228, POP_NONE, FIXED_INT0},  {236, POP_NONE, FIXED_INT0},  {238, POP_NONE, FIXED_INT0},
    {262, POP_NONE, FIXED_INT0},  {281, POP_NONE, FIXED_INT0},  {282, POP_NONE, FIXED_INT0},
    {284, POP_NONE, FIXED_INT0},  {291, POP_NONE, FIXED_INT0},  {295, POP_LIST, FIXED_INT0},
    {296, POP_NONE, FIXED_INT0},  {301, POP_VALUE, FIXED_INT0}, {310, POP_NONE, FIXED_INT0},
    {311, POP_VALUE, FIXED_INT0}, {312, POP_LIST, FIXED_INT0},  {315, POP_VALUE, FIXED_INT0},
    {319, POP_VALUE, FIXED_INT0}, {322, POP_NONE, FIXED_INT0},  {325, POP_VALUE, FIXED_INT0},
    {326, POP_VALUE, FIXED_INT0}, {329, POP_NONE, FIXED_INT0},  {330, POP_VALUE, FIXED_INT0},
    {331, POP_VALUE, FIXED_INT0}, {340, POP_NONE, FIXED_INT0},  {348, POP_NONE, FIXED_INT0},
    {164, POP_NONE, FIXED_INT1},  {181, POP_NONE, FIXED_INT1},  {183, POP_NONE, FIXED_INT1},
    {184, POP_NONE, FIXED_INT1},  {300, POP_NONE, FIXED_INT1},  {303, POP_NONE, FIXED_INT1},
    {343, POP_NONE, FIXED_INT1},  {141, POP_NONE, FIXED_FLOAT0}, {158, POP_NONE, FIXED_FLOAT0},
    {182, POP_NONE, FIXED_EMPTY}, {198, POP_LIST, FIXED_EMPTY}, {237, POP_LIST, FIXED_EMPTY},
    {247, POP_VALUE, FIXED_EMPTY}, {248, POP_VALUE, FIXED_EMPTY}, {253, POP_LIST, FIXED_EMPTY},
    {278, POP_NONE, FIXED_EMPTY}, {321, POP_NONE, FIXED_EMPTY}, {289, POP_NONE, FIXED_DEPRECATED},
    {107, POP_NONE, FIXED_INERT}, {108, POP_NONE, FIXED_INERT}, {109, POP_NONE, FIXED_INERT},
    {110, POP_NONE, FIXED_INERT}, {114, POP_NONE, FIXED_INERT}, {126, POP_NONE, FIXED_INERT},
    {127, POP_NONE, FIXED_INERT}, {187, POP_NONE, FIXED_INERT}, {188, POP_NONE, FIXED_INERT},
    {213, POP_NONE, FIXED_INERT}, {214, POP_NONE, FIXED_INERT}, {249, POP_NONE, FIXED_INERT},
    {250, POP_NONE, FIXED_INERT}, {274, POP_NONE, FIXED_INERT}, {275, POP_NONE, FIXED_INERT},
    {294, POP_NONE, FIXED_INERT}, {309, POP_NONE, FIXED_INERT}, {314, POP_NONE, FIXED_INERT},
    {349, POP_NONE, FIXED_INERT}, {350, POP_NONE, FIXED_INERT}, {351, POP_NONE, FIXED_INERT},
    {352, POP_NONE, FIXED_INERT},
};

// The popped arguments are discarded. Row {125, POP_LIST, FIXED_INT0} takes one list and pushes
// integer 0, whatever the list held.
void RunFixed(int lc, const FixedFunction& f, OperandStack* s) {
  if (f.pop == POP_VALUE) PopValue(s);
  if (f.pop == POP_LIST) PopList(s);
  switch (f.result) {
    case FIXED_INT0: PushInt(lc, s, 0); return;
    case FIXED_INT1: PushInt(lc, s, 1); return;
    case FIXED_FLOAT0: PushFloat(lc, s, 0.0f); return;
    case FIXED_EMPTY: PushText(lc, s, ""); return;
    case FIXED_DEPRECATED: PushText(lc, s, "DEPRECATED"); return;
    case FIXED_INERT: return;
  }
}

// "coopplayer": the empty text for the two fields menus ask of it, else int 0.
void CoopPlayer(int lc, OperandStack* s) {
  const OperandList list = PopList(s);
  const bool field = list.count == 2 && IsText(list.operands[1]) &&
                     (I_stricmp(list.operands[1].string, "missionsohighestdifficulty") == 0 ||
                      I_stricmp(list.operands[1].string, "name") == 0);
  if (field) PushText(lc, s, "");
  else PushInt(lc, s, 0);
}

struct FunctionRow {
  int16_t id;
  FunctionHandler run;
};
// Ids may come in any order and share a handler, as 36 and 37 do. An id listed both here and in
// kFixed runs the handler from here.
constexpr FunctionRow kFunctions[] = {
    {30, Sin},
    {31, Cos},
    {32, Extreme<false>},
    {33, Extreme<true>},
    {34, Milliseconds},
    {35, UiMilliseconds},
    {36, DvarInt},
    {37, DvarInt},
    {38, DvarFloat},
    {39, DvarString},
    {40, UiActive},
    {66, WeapLockBlink},
    {67, LockFlag<CG_LockAttackTop>},
    {68, LockFlag<CG_LockAttackDirect>},
    {69, LockFlag<CG_LockAcquiring>},
    {70, LockFlag<CG_LockLocked>},
    {71, LockFlag<CG_LockFlag4>},
    {53, Team},
    {54, OtherTeamField},
    {55, MarinesField},
    {56, OpforField},
    {59, InLobby},
    {60, InGameLobby},
    {61, InPrivateParty},
    {62, PrivatePartyHost},
    {63, PrivatePartyHostInLobby},
    {64, AloneInParty},
    {74, SecondsAsTime},
    {75, TableLookup},
    {76, TableLookupByRow},
    {77, TableGetRowNum},
    {78, LocString},
    {79, LocalVarInt},
    {80, LocalVarBool},
    {81, LocalVarFloat},
    {82, LocalVarString},
    {84, SecondsAsCountdown},
    {98, GameHost},
    {148, FocusedItemName},
    {149, FocusedItemRect<0>},
    {150, FocusedItemRect<1>},
    {151, FocusedItemRect<2>},
    {152, FocusedItemRect<3>},
    {165, CoopPlayer},
    {169, TimePlayed},
    {171, CharByIndex},
    {191, VotePassed},
    {192, MapVoteText<UI_GetVoteMapImage>},
    {193, MapVoteText<UI_GetVoteMapDisplayName>},
    {175, WaitPopupStatus},
    {222, Select},
    {285, IndexFromString},
    {286, StringWithoutIndex},
    {313, StripColors},
};

// Lookup by id in constant time, at the price of mostly empty arrays. The default initializers set
// every entry to null or 0 before the constructor fills in the known ids.
struct FunctionIndex {
  FunctionHandler run[UI_OPERATOR_COUNT] = {};
  int16_t fixed[UI_OPERATOR_COUNT] = {};  // 1 + the row of kFixed, 0 none
  FunctionIndex() {
    // Ids are used as array indexes without a check, so each row of both tables needs an id from 0
    // up to, but not including, UI_OPERATOR_COUNT.
    for (const FunctionRow& row : kFunctions) run[row.id] = row.run;
    for (int i = 0; i < static_cast<int>(sizeof(kFixed) / sizeof(kFixed[0])); i++) {
      // Stored one higher than the row so that 0 can mean no entry: id 58 is row 0 and is stored
      // as 1, and Expression_RunFunction subtracts the 1 again.
      fixed[kFixed[i].id] = static_cast<int16_t>(i + 1);
    }
  }
};
// Filled by a constructor at program start, so an initializer of another static object must not
// count on functions being found yet.
const FunctionIndex s_index;

}  // namespace

bool Expression_RunFunction(int localClient, int op, OperandStack* stack) {
  // This bounds the index into both arrays. On each path that returns false the stack is
  // untouched, so the arguments are still there for the caller.
  if (op < OP_FIRSTFUNCTION || op >= UI_OPERATOR_COUNT) return false;
  if (s_index.run[op]) {
    s_index.run[op](localClient, stack);
    return true;
  }
  if (!s_index.fixed[op]) return false;
  RunFixed(localClient, kFixed[s_index.fixed[op] - 1], stack);
  return true;
}
