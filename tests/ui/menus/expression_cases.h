/*
 * Keeps a single table in which each expression appears as source text, as stored tokens and as
 * its expected result, so that parsing and evaluation can be held to the same answers.
 * ExpressionCases hands out the table, whose tokens come from the builder's helpers and whose
 * results use the format of Describe. TokensText renders a token list as text, for comparison with
 * a printed statement.
 */
#pragma once
// The expression language's cases, shared by the evaluator's tests and menuc's.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "expression_builder.h"

namespace q7test {

// One table for the language: the source a menu author writes (a blank between tokens, as
// menuc reads it; "fn<id>" names a function by number), the tokens stored in the asset, the
// value it reduces to.
struct ExpressionCase {
  const char* source;
  std::vector<Entry> tokens;
  // Compared as text, so it must match Describe exactly, including the kind prefix; "fail" stands
  // for a null result.
  const char* value;
};

// Built on the first call and shared by reference afterwards.
inline const std::vector<ExpressionCase>& ExpressionCases() {
  // The values pin down grouping that differs from C. Addition binds tighter than subtraction, so
  // "3 - 2 + 1" is 3 - (2 + 1) = 0 and "- 2 + 3" is -(2 + 3) = -5; multiplication binds tighter
  // than division, so "8 / 4 * 2" is 8 / 8 = 1. Equal operators still group from the left: 16 / 4
  // / 2 = 2. "10" < 9 compares as numbers, since as text it would be true. A shift by 33 acts as a
  // shift by 1. Casts and functions carry their opening bracket, so their tokens hold just the
  // right one.
  static const std::vector<ExpressionCase> cases = {
      {"3 - 2 - 1", {I(3), Op(OP_SUBTRACT), I(2), Op(OP_SUBTRACT), I(1)}, "i:0"},
      {"3 - 2 + 1", {I(3), Op(OP_SUBTRACT), I(2), Op(OP_ADD), I(1)}, "i:0"},
      {"8 / 4 * 2", {I(8), Op(OP_DIVIDE), I(4), Op(OP_MULTIPLY), I(2)}, "i:1"},
      {"16 / 4 / 2", {I(16), Op(OP_DIVIDE), I(4), Op(OP_DIVIDE), I(2)}, "i:2"},
      {"- 5", {Op(OP_SUBTRACT), I(5)}, "i:-5"},
      {"- 2 + 3", {Op(OP_SUBTRACT), I(2), Op(OP_ADD), I(3)}, "i:-5"},
      {"- 1.5", {Op(OP_SUBTRACT), F(1.5f)}, "f:-1.5"},
      {"2 + 3 * 4", {I(2), Op(OP_ADD), I(3), Op(OP_MULTIPLY), I(4)}, "i:14"},
      {"( 2 + 3 ) * 4", {Op(OP_LEFTPAREN), I(2), Op(OP_ADD), I(3), Op(OP_RIGHTPAREN), Op(OP_MULTIPLY), I(4)}, "i:20"},
      {"7 % 3", {I(7), Op(OP_MODULUS), I(3)}, "i:1"},
      {"7 / 0", {I(7), Op(OP_DIVIDE), I(0)}, "i:0"},
      {"1.5 * 2", {F(1.5f), Op(OP_MULTIPLY), I(2)}, "f:3"},
      {"2 && 5", {I(2), Op(OP_AND), I(5)}, "i:5"},
      {"0 && 7", {I(0), Op(OP_AND), I(7)}, "i:0"},
      {"1 || 0", {I(1), Op(OP_OR), I(0)}, "i:1"},
      {"0 || 3", {I(0), Op(OP_OR), I(3)}, "i:3"},
      {"0 && 1 || 4", {I(0), Op(OP_AND), I(1), Op(OP_OR), I(4)}, "i:4"},
      {"\"10\" < 9", {S("10"), Op(OP_LESSTHAN), I(9)}, "i:0"},
      {"\"10\" > 9", {S("10"), Op(OP_GREATERTHAN), I(9)}, "i:1"},
      {"\"ab\" + \"cd\"", {S("ab"), Op(OP_ADD), S("cd")}, "s:abcd"},
      {"\"ab\" == \"ab\"", {S("ab"), Op(OP_EQUALS), S("ab")}, "i:1"},
      {"\"ab\" != \"aB\"", {S("ab"), Op(OP_NOTEQUAL), S("aB")}, "i:1"},
      {"! 0", {Op(OP_NOT), I(0)}, "i:1"},
      {"! \"x\"", {Op(OP_NOT), S("x")}, "i:0"},
      {"~ 5", {Op(OP_BITWISENOT), I(5)}, "i:-6"},
      {"1 << 3", {I(1), Op(OP_BITSHIFTLEFT), I(3)}, "i:8"},
      {"- 8 >> 33", {Op(OP_SUBTRACT), I(8), Op(OP_BITSHIFTRIGHT), I(33)}, "i:-4"},
      {"6 & 3 | 8", {I(6), Op(OP_BITWISEAND), I(3), Op(OP_BITWISEOR), I(8)}, "i:10"},
      {"int ( \"12abc\" )", {Op(OP_INT), S("12abc"), Op(OP_RIGHTPAREN)}, "i:12"},
      {"int ( - 2.9 )", {Op(OP_INT), Op(OP_SUBTRACT), F(2.9f), Op(OP_RIGHTPAREN)}, "i:-2"},
      {"float ( \"2.5\" )", {Op(OP_FLOAT), S("2.5"), Op(OP_RIGHTPAREN)}, "f:2.5"},
      {"string ( 7 ) + \"x\"", {Op(OP_STRING), I(7), Op(OP_RIGHTPAREN), Op(OP_ADD), S("x")}, "s:7x"},
      {"fn99 ( 1 , 2 ) + 1", {Op(kReservedFunction), I(1), Op(OP_COMMA), I(2), Op(OP_RIGHTPAREN), Op(OP_ADD), I(1)}, "i:1"},
      {"1 2", {I(1), I(2)}, "fail"},
      {"", {}, "fail"},
  };
  return cases;
}

// The tokens as menuc prints them: "( 3 - 2 - 1 )", a function with its bracket.
inline std::string TokensText(const std::vector<Entry>& tokens) {
  std::string out = "(";
  for (const Entry& t : tokens) {
    const ExpressionEntry& e = t.entry;
    out += " ";
    if (e.type == EET_OPERATOR) {
      // Indexed by operator id, so the words must stay in the order of the ids and fill the whole
      // array; a missing word would leave a null pointer to be appended.
      static const char* const words[OP_FIRSTFUNCTION] = {
          "NOOP", ")", "*", "/", "%", "+", "-", "!", "<", "<=", ">", ">=", "==", "!=", "&&", "||", "(", ",", "&", "|",
          "~", "<<", ">>", "dvarint(static)", "dvarbool(static)", "dvarfloat(static)", "dvarstring(static)", "int",
          "string", "float"};
      const int op = e.data.op;
      out += op < OP_FIRSTFUNCTION ? words[op] : "fn" + std::to_string(op);
      // From this id on the operator includes its opening bracket, and no OP_LEFTPAREN follows to
      // print it: OP_INT gives "int (", id 99 gives "fn99 (".
      if (op >= OP_STATICDVARINT) out += " (";
    } else if (e.data.operand.type == UI_OPERAND_STRING) {
      out += std::string("\"") + e.data.operand.string + "\"";
    } else if (e.data.operand.type == UI_OPERAND_FLOAT) {
      char text[32];
      snprintf(text, sizeof(text), "%g", static_cast<double>(e.data.operand.floatValue));
      out += text;
      // %g prints 2.0 as "2", which would read as an int, so it becomes "2.0"; "2.5" and "1e+10"
      // already show that they are floats.
      if (!strpbrk(text, ".e")) out += ".0";
    } else {
      out += std::to_string(e.data.operand.intValue);
    }
  }
  // An empty token list comes out as "( )".
  return out + " )";
}

}  // namespace q7test
