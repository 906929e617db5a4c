// Menu expressions from outside input: the bytes become up to four statements of entries
// (operators of every id, ints, floats, texts, references to the statements, cycles included)
// with a table of static variable references, and each is evaluated through every typed
// wrapper, twice, so that the cache is read as well as written; then once walked token by token
// and once run from the compiled programs, which must give the same texts.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "ui/menus/ui_expression.h"

namespace {

constexpr int STATEMENTS = 4;
constexpr int MAX_ENTRIES = 64;
const char* const kTexts[] = {"", "0", "12abc", "-3.5", "text", "1e39", "2147483648", "nan"};

struct FuzzStatements {
  ExpressionEntry entries[STATEMENTS][MAX_ENTRIES];
  ExpressionStatement statements[STATEMENTS];
  StaticDvarRef refs[3];
  StaticDvarRef* table[3];
  ExpressionSupportingData support;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Dvar_RegisterFloat(Dvar_HashName("fuzz_menu_float"), "fuzz_menu_float", 0.5f, -1e6f, 1e6f, 0);
  Dvar_RegisterString(Dvar_HashName("fuzz_menu_text"), "fuzz_menu_text", "7up", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzStatements f;
  f = FuzzStatements{};
  f.refs[0] = {nullptr, "fuzz_menu_float"};
  f.refs[1] = {nullptr, "fuzz_menu_text"};
  f.refs[2] = {nullptr, "fuzz_menu_missing"};
  for (int i = 0; i < 3; i++) f.table[i] = &f.refs[i];
  f.support.staticDvarCount = 3;
  f.support.staticDvars = f.table;
  // Five bytes an entry: a kind byte (its top bits pick the statement) and a 32-bit value.
  for (size_t at = 0; at + 5 <= size; at += 5) {
    const uint8_t kind = data[at];
    int32_t value;
    memcpy(&value, data + at + 1, 4);
    ExpressionStatement* st = &f.statements[kind >> 6];
    if (st->numEntries == MAX_ENTRIES) continue;
    ExpressionEntry* e = &f.entries[kind >> 6][st->numEntries++];
    switch (kind & 7) {
      case 0:
      case 1:
        e->type = EET_OPERATOR;
        e->data.op = value % 360;
        break;
      case 2: e->type = EET_OPERAND, e->data.operand.type = UI_OPERAND_INT, e->data.operand.intValue = value; break;
      case 3:
        e->type = EET_OPERAND;
        e->data.operand.type = UI_OPERAND_FLOAT;
        memcpy(&e->data.operand.floatValue, &value, 4);
        break;
      case 4:
        e->type = EET_OPERAND;
        e->data.operand.type = UI_OPERAND_STRING;
        e->data.operand.string = kTexts[static_cast<uint32_t>(value) % (sizeof(kTexts) / sizeof(kTexts[0]))];
        break;
      case 5:
        e->type = EET_OPERAND;
        e->data.operand.type = UI_OPERAND_STATEMENT;
        e->data.operand.statement = &f.statements[static_cast<uint32_t>(value) % STATEMENTS];
        break;
      default: e->type = static_cast<uint32_t>(value); break;  // ignored kinds
    }
  }
  for (int s = 0; s < STATEMENTS; s++) {
    ExpressionStatement* st = &f.statements[s];
    st->entries = f.entries[s];
    st->supportingData = &f.support;
    st->cache.cacheMode = s - 1;
    for (int c = 0; c < EXPRESSION_CACHE_SLOTS; c++) st->cache.evalStamp[c] = -1;
  }
  for (int round = 0; round < 2; round++) {
    Expression_AdvanceStamp();
    if (round) UI_NotifyPlayerDataChanged();
    for (int s = 0; s < STATEMENTS; s++) {
      ExpressionStatement* st = &f.statements[s];
      (void)Expression_EvaluateInt(0, st);
      (void)Expression_EvaluateFloat(0, st);
      (void)Expression_EvaluateInt64(0, st);
      (void)Expression_EvaluateBool(0, st);
      (void)strlen(Expression_EvaluateString(0, st));
    }
  }
  // The same statements from fresh caches, walked token by token and run from their programs:
  // the two must agree. Both within one stamp: the expression clock moves only with the stamp.
  std::string texts[2][STATEMENTS];
  Expression_AdvanceStamp();
  for (int way = 0; way < 2; way++) {
    Expression_UseProgramsForTest(way == 1);
    for (int s = 0; s < STATEMENTS; s++) {
      f.statements[s].cache = ExpressionCache{};
      for (int c = 0; c < EXPRESSION_CACHE_SLOTS; c++) f.statements[s].cache.evalStamp[c] = -1;
    }
    for (int s = 0; s < STATEMENTS; s++) texts[way][s] = Expression_EvaluateString(0, &f.statements[s]);
  }
  Expression_UseProgramsForTest(true);
  for (int s = 0; s < STATEMENTS; s++) {
    if (texts[0][s] != texts[1][s]) __builtin_trap();
  }
  return 0;
}
