/*
 * Turns short token lists into expression statements that the evaluator can run and renders the
 * answer as text a test can compare. The token helpers build single entries, Make copies them into
 * storage the pool owns, Evaluate runs the statement on the pool's operand lists, and Describe
 * formats the result. A statement must not be used after its pool is gone.
 */
#pragma once
// Statements for tests: entries written as tokens, the cache as a fresh asset holds it.

#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include "ui/menus/ui_expression.h"

namespace q7test {

// An id without a function: it takes its arguments and answers int 0.
constexpr int kReservedFunction = 99;

struct Entry {
  ExpressionEntry entry;
};

inline Entry Op(int id) {
  Entry e{};
  e.entry.data.op = id;
  e.entry.type = EET_OPERATOR;
  return e;
}
inline Entry I(int v) {
  Entry e{};
  e.entry.data.operand.intValue = v;
  e.entry.data.operand.type = UI_OPERAND_INT;
  e.entry.type = EET_OPERAND;
  return e;
}
inline Entry F(float v) {
  Entry e{};
  e.entry.data.operand.floatValue = v;
  e.entry.data.operand.type = UI_OPERAND_FLOAT;
  e.entry.type = EET_OPERAND;
  return e;
}
inline Entry S(const char* v) {
  Entry e{};
  // Stores the pointer alone, so the text has to outlive the entry; string literals do.
  e.entry.data.operand.string = v;
  e.entry.data.operand.type = UI_OPERAND_STRING;
  e.entry.type = EET_OPERAND;
  return e;
}
inline Entry Ref(ExpressionStatement* st) {
  Entry e{};
  e.entry.data.operand.statement = st;
  e.entry.data.operand.type = UI_OPERAND_STATEMENT;
  e.entry.type = EET_OPERAND;
  return e;
}

inline void ResetCache(ExpressionStatement* st) {
  st->cache = ExpressionCache{};
  // Has to follow the assignment above, which would overwrite the -1 stamps.
  for (int i = 0; i < EXPRESSION_CACHE_SLOTS; i++) st->cache.evalStamp[i] = -1;
}

// Statements and their entries, alive as long as the pool.
class StatementPool {
 public:
  ExpressionStatement* Make(const std::vector<Entry>& tokens) {
    // Adding at the end of a deque moves no existing element, so entry pointers and statements
    // handed out earlier stay valid as more are made.
    std::vector<ExpressionEntry>& entries = entries_.emplace_back();
    for (const Entry& t : tokens) entries.push_back(t.entry);
    ExpressionStatement& st = statements_.emplace_back();
    st = ExpressionStatement{};
    st.numEntries = static_cast<int32_t>(entries.size());
    st.entries = entries.empty() ? nullptr : entries.data();
    ResetCache(&st);
    return &st;
  }
  const Operand* Evaluate(ExpressionStatement* st) {
    // The stack starts at 0 on every call over the same lists_, so read one result before
    // evaluating again.
    OperandStack stack = {lists_, 0, UI_EVALUATION_STACK_SIZE};
    return Expression_Evaluate(0, st, &stack);
  }

 private:
  std::deque<std::vector<ExpressionEntry>> entries_;
  std::deque<ExpressionStatement> statements_;
  OperandList lists_[UI_EVALUATION_STACK_SIZE];
};

// "i:3", "f:2.5", "s:text", "fail" for no value.
inline std::string Describe(const Operand* v) {
  if (!v) return "fail";
  char text[64];
  switch (v->type) {
    case UI_OPERAND_INT: snprintf(text, sizeof(text), "i:%d", v->intValue); break;
    // %g drops trailing zeros: 3.0 becomes "f:3", not "f:3.0".
    case UI_OPERAND_FLOAT: snprintf(text, sizeof(text), "f:%g", static_cast<double>(v->floatValue)); break;
    // Returned directly, because a string may be longer than the 64-byte buffer.
    case UI_OPERAND_STRING: return std::string("s:") + (v->string ? v->string : "(null)");
    default: snprintf(text, sizeof(text), "kind %u", v->type); break;
  }
  return text;
}

}  // namespace q7test
