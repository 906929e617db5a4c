#include "game/script/gsc_tables.h"

#include <cstdio>
#include <cstdlib>

#include "core/config/dvar.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "game/script/gsc_math.h"
#include "game/script/gsc_player_client.h"
#include "script/scr_vm.h"

namespace {

// At least count arguments, else the script error.
bool GScr_MinArgs(uint32_t count) {
  if (Scr_GetNumParam() >= count) return true;
  Scr_Error();
  return false;
}

const char* GScr_TextArg(uint32_t index) {
  const char* text = Scr_GetString(index);
  return text ? text : "";
}

// The table named by argument 0; null for a missing (default) table.
const StringTable* GScr_TableArg() {
  const char* name = GScr_TextArg(0);
  const StringTable* table = nullptr;
  StringTable_GetAsset(name, &table);
  if (!table || DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  return table;
}

// Table, search column, search text and result column, the first four arguments of a lookup
// of at least minArgs arguments; false after the script error or for a missing table.
struct GScrLookupArgs {
  const StringTable* table;
  int searchColumn;
  const char* value;
  int resultColumn;
};

bool GScr_ReadLookupArgs(uint32_t minArgs, GScrLookupArgs* args) {
  if (!GScr_MinArgs(minArgs)) return false;
  args->table = GScr_TableArg();
  if (!args->table) return false;
  args->searchColumn = Scr_GetInt(1);
  args->value = GScr_TextArg(2);
  args->resultColumn = Scr_GetInt(3);
  return true;
}

void GScr_PushCell(const char* text, bool localized) {
  if (localized) {
    Scr_AddIString(text);
  } else {
    Scr_AddString(text);
  }
}

// TableLookup and TableLookupIString: no match pushes nothing.
void GScr_LookupCell(bool localized) {
  GScrLookupArgs args;
  if (!GScr_ReadLookupArgs(4, &args)) return;
  const int row = StringTable_LookupRowNum(args.table, args.searchColumn, args.value);
  if (row < 0) return;
  GScr_PushCell(StringTable_GetColumnValueForRow(args.table, row, args.resultColumn), localized);
}

void GScr_LookupByRow(bool localized) {
  if (!GScr_MinArgs(3)) return;
  const StringTable* table = GScr_TableArg();
  if (!table) return;
  const int row = Scr_GetInt(1);
  const int column = Scr_GetInt(2);
  GScr_PushCell(StringTable_GetColumnValueForRow(table, row, column), localized);
}

// The rows [header, end) of the section keyed by argument keyIndex among the header words of
// argument keyIndex + 1; false when there is none.
bool GScr_SectionRows(const StringTable* table, uint32_t keyIndex, int* header, int* end) {
  const char* key = GScr_TextArg(keyIndex);
  const char* words = GScr_TextArg(keyIndex + 1);
  *header = StringTable_FindSection(table, key, words);
  if (*header < 0) return false;
  const int next = StringTable_FindNextSection(table, *header + 1, words);
  *end = next < 0 ? StringTable_GetRowCount(table) : next;
  return true;
}

// The result column of the first row in [first, end) whose search column holds the text;
// "" when none.
void GScr_PushLookupInRange(const GScrLookupArgs& args, int first, int end) {
  const int row = StringTable_LookupRowNumInRange(args.table, args.searchColumn, args.value, first, end);
  Scr_AddString(row < 0 ? "" : StringTable_GetColumnValueForRow(args.table, row, args.resultColumn));
}

// A value text read back by GetDvar and its conversions: the variable's, else the default
// (argument 1, or fallback without one); null after the script error.
const char* GScr_DvarTextArg(const char* fallback) {
  const uint32_t count = Scr_GetNumParam();
  if (count < 1 || count > 2) {
    Scr_Error();
    return nullptr;
  }
  const char* name = GScr_TextArg(0);
  const Dvar* dvar = Dvar_FindByName(name);
  if (dvar) return Dvar_GetValueText(dvar);
  return count > 1 ? GScr_TextArg(1) : fallback;
}

}  // namespace

void GScr_TableLookup() { GScr_LookupCell(false); }

void GScr_TableLookupIString() { GScr_LookupCell(true); }

void GScr_TableLookupRowNum() {
  if (!GScr_MinArgs(3)) return;
  const StringTable* table = GScr_TableArg();
  if (!table) return;
  const int column = Scr_GetInt(1);
  const char* value = GScr_TextArg(2);
  const int row = Scr_GetNumParam() > 3 ? StringTable_LookupRowNumUpTo(table, column, value, Scr_GetInt(3))
                                        : StringTable_LookupRowNum(table, column, value);
  Scr_AddInt(row);
}

void GScr_TableLookupByRow() { GScr_LookupByRow(false); }

void GScr_TableLookupIStringByRow() { GScr_LookupByRow(true); }

void GScr_TableLookupInSection() {
  GScrLookupArgs args;
  if (!GScr_ReadLookupArgs(6, &args)) return;
  int header;
  int end;
  if (!GScr_SectionRows(args.table, 4, &header, &end)) {
    Scr_AddString("");
    return;
  }
  GScr_PushLookupInRange(args, header, end);
}

void GScr_TableGetSectionRange() {
  if (!GScr_MinArgs(3)) return;
  const StringTable* table = GScr_TableArg();
  if (!table) return;
  int header;
  int end;
  if (!GScr_SectionRows(table, 1, &header, &end)) {
    Scr_AddString("");
    return;
  }
  Scr_MakeArray();
  Scr_AddInt(header);
  Scr_AppendToArray();
  Scr_AddInt(end);
  Scr_AppendToArray();
}

void GScr_TableLookupInRows() {
  GScrLookupArgs args;
  if (!GScr_ReadLookupArgs(6, &args)) return;
  const int first = Scr_GetInt(4);
  const int end = Scr_GetInt(5);
  GScr_PushLookupInRange(args, first, end);
}

void GScr_TableGetRowCount() {
  const StringTable* table = GScr_TableArg();
  Scr_AddInt(table ? StringTable_GetRowCount(table) : 0);
}

void GScr_TableGetColumnCount() {
  const StringTable* table = GScr_TableArg();
  Scr_AddInt(table ? StringTable_GetColumnCount(table) : 0);
}

void GScr_TableExists() {
  if (!GScr_MinArgs(1)) return;
  // A lookup of a missing name leaves a default entry under it: that is no table.
  const char* name = GScr_TextArg(0);
  Scr_AddBool(DB_XAssetExists(ASSET_TYPE_STRINGTABLE, name) && !DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, name));
}

void GScr_SetDvar() {
  const char* name = GScr_TextArg(0);
  if (!Dvar_IsValidName(name)) {
    Scr_Error();
    return;
  }
  char value[GSC_DVAR_VALUE_SIZE];
  GScr_DvarValueArg(1, Scr_GetNumParam() - 1, "Dvar Value", value);
  Dvar_SetFromStringByName(name, value, DVAR_SOURCE_SCRIPT);
}

void GScr_SetDvarIfUninitialized() {
  if (Scr_GetNumParam() != 2) {
    Scr_Error();
    return;
  }
  const char* name = GScr_TextArg(0);
  const Dvar* dvar = Dvar_FindByName(name);
  if (dvar && Dvar_GetValueText(dvar)[0]) return;
  Dvar_SetFromStringByName(name, GScr_TextArg(1), DVAR_SOURCE_SCRIPT);
}

void GScr_GetDvar() {
  const char* text = GScr_DvarTextArg("");
  if (text) Scr_AddString(text);
}

void GScr_GetDvarInt() {
  const char* text = GScr_DvarTextArg("");
  if (text) Scr_AddInt(GScr_TextToInt(text));
}

void GScr_GetDvarFloat() {
  const char* text = GScr_DvarTextArg("");
  if (text) Scr_AddFloat(static_cast<float>(std::atof(text)));
}

void GScr_GetDvarVector() {
  const char* text = GScr_DvarTextArg("0.0 0.0 0.0");
  if (!text) return;
  float v[3];
  if (std::sscanf(text, "(%f, %f, %f)", &v[0], &v[1], &v[2]) != 3 &&
      std::sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]) != 3) {
    Scr_Error();
    return;
  }
  Scr_AddVector(v);
}
