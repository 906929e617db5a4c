// Menu expressions: statements stored tokenised in infix order reduce to one typed value by the
// precedence and grouping rules menus rely on; logical operators skip their right side; the
// per-client cache answers again until its stamp moves.

#include "ui/menus/ui_expression.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "expression_builder.h"

namespace {

using q7test::Describe;
using q7test::Entry;
using q7test::F;
using q7test::I;
using q7test::Op;
using q7test::Ref;
using q7test::S;
using q7test::StatementPool;

// One table for the language: the source a menu author writes, the tokens stored in the asset,
// the value it reduces to.
struct ExpressionCase {
  const char* source;
  std::vector<Entry> tokens;
  const char* value;
};

const std::vector<ExpressionCase>& ExpressionCases() {
  static const std::vector<ExpressionCase> cases = {
      {"3 - 2 - 1", {I(3), Op(OP_SUBTRACT), I(2), Op(OP_SUBTRACT), I(1)}, "i:0"},
      {"3 - 2 + 1", {I(3), Op(OP_SUBTRACT), I(2), Op(OP_ADD), I(1)}, "i:0"},
      {"8 / 4 * 2", {I(8), Op(OP_DIVIDE), I(4), Op(OP_MULTIPLY), I(2)}, "i:1"},
      {"16 / 4 / 2", {I(16), Op(OP_DIVIDE), I(4), Op(OP_DIVIDE), I(2)}, "i:2"},
      {"-5", {Op(OP_SUBTRACT), I(5)}, "i:-5"},
      {"-2 + 3", {Op(OP_SUBTRACT), I(2), Op(OP_ADD), I(3)}, "i:-5"},
      {"-1.5", {Op(OP_SUBTRACT), F(1.5f)}, "f:-1.5"},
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
      {"-8 >> 33", {Op(OP_SUBTRACT), I(8), Op(OP_BITSHIFTRIGHT), I(33)}, "i:-4"},
      {"6 & 3 | 8", {I(6), Op(OP_BITWISEAND), I(3), Op(OP_BITWISEOR), I(8)}, "i:10"},
      {"int( \"12abc\" )", {Op(OP_INT), S("12abc"), Op(OP_RIGHTPAREN)}, "i:12"},
      {"int( -2.9 )", {Op(OP_INT), Op(OP_SUBTRACT), F(2.9f), Op(OP_RIGHTPAREN)}, "i:-2"},
      {"float( \"2.5\" )", {Op(OP_FLOAT), S("2.5"), Op(OP_RIGHTPAREN)}, "f:2.5"},
      {"string( 7 ) + \"x\"", {Op(OP_STRING), I(7), Op(OP_RIGHTPAREN), Op(OP_ADD), S("x")}, "s:7x"},
      {"sin( 1 , 2 ) + 1", {Op(OP_FIRSTFUNCTION), I(1), Op(OP_COMMA), I(2), Op(OP_RIGHTPAREN), Op(OP_ADD), I(1)}, "i:1"},
      {"1 2", {I(1), I(2)}, "fail"},
      {"", {}, "fail"},
  };
  return cases;
}

TEST(ExpressionTest, StatementsReduceByPrecedenceAndGrouping) {
  for (const ExpressionCase& c : ExpressionCases()) {
    StatementPool pool;
    ExpressionStatement* st = pool.Make(c.tokens);
    Expression_AdvanceStamp();
    EXPECT_EQ(Describe(pool.Evaluate(st)), c.value) << c.source;
  }
}

TEST(ExpressionTest, TypedWrappersConvertAndFailToZero) {
  StatementPool pool;
  ExpressionStatement* twoValues = pool.Make({I(1), I(2)});
  ExpressionStatement* text = pool.Make({S("12abc")});
  ExpressionStatement* negative = pool.Make({F(-2.9f)});
  ExpressionStatement* number = pool.Make({I(42)});
  Expression_AdvanceStamp();
  EXPECT_EQ(Expression_EvaluateInt(0, twoValues), 0);
  EXPECT_STREQ(Expression_EvaluateString(0, twoValues), "");
  EXPECT_FALSE(Expression_EvaluateBool(0, twoValues));
  EXPECT_EQ(Expression_EvaluateInt(0, text), 12);
  EXPECT_EQ(Expression_EvaluateInt(0, negative), -2);
  EXPECT_EQ(Expression_EvaluateInt64(0, negative), -2);
  EXPECT_FLOAT_EQ(Expression_EvaluateFloat(0, text), 12.0f);
  EXPECT_STREQ(Expression_EvaluateString(0, number), "42");
  EXPECT_STREQ(Expression_EvaluateString(0, negative), "-2.900000");
  EXPECT_EQ(Expression_EvaluateInt(0, nullptr), 0);
}

// The right side of a decided "||" or "&&" is never evaluated: a statement reference there keeps
// its never-evaluated stamp.
TEST(ExpressionTest, LogicalOperatorsSkipTheRightSideTheyDecided) {
  const struct {
    int left;
    int op;
    bool rightRuns;
    const char* value;
  } cases[] = {
      {1, OP_OR, false, "i:1"},
      {0, OP_OR, true, "i:0"},
      {0, OP_AND, false, "i:0"},
      {1, OP_AND, true, "i:0"},
  };
  for (const auto& c : cases) {
    StatementPool pool;
    ExpressionStatement* x = pool.Make({I(3)});
    ExpressionStatement* st =
        pool.Make({I(c.left), Op(c.op), Op(OP_FIRSTFUNCTION), Ref(x), Op(OP_RIGHTPAREN)});
    Expression_AdvanceStamp();
    EXPECT_EQ(Describe(pool.Evaluate(st)), c.value) << c.left << " " << c.op;
    EXPECT_EQ(x->cache.evalStamp[0] != -1, c.rightRuns) << c.left << " " << c.op;
  }
}

TEST(ExpressionTest, StatementReferencesAreEvaluatedInPlace) {
  StatementPool pool;
  ExpressionStatement* inner = pool.Make({I(2), Op(OP_MULTIPLY), I(3)});
  ExpressionStatement* outer = pool.Make({Ref(inner), Op(OP_ADD), I(1)});
  ExpressionStatement* looped = pool.Make({I(0)});
  looped->entries[0] = Ref(looped).entry;
  // A string result is never taken from the cache, so only the nesting bound ends this.
  looped->cache.lastResult[0] = S("x").entry.data.operand;
  Expression_AdvanceStamp();
  EXPECT_EQ(Describe(pool.Evaluate(outer)), "i:7");
  EXPECT_EQ(Describe(pool.Evaluate(looped)), "fail") << "a reference to itself ends";
}

// Functions take one list: more than ten arguments become a single int 0.
TEST(ExpressionTest, ArgumentListsJoinUpToTenValues) {
  const struct {
    int left, right;
    int count;
  } cases[] = {{4, 6, 10}, {5, 6, 1}, {1, 1, 2}};
  for (const auto& c : cases) {
    OperandList lists[4] = {};
    OperandStack stack = {lists, 2, 4};
    lists[0].count = c.left;
    lists[1].count = c.right;
    for (int i = 0; i < 10; i++) {
      lists[0].operands[i] = {{i}, UI_OPERAND_INT};
      lists[1].operands[i] = {{100 + i}, UI_OPERAND_INT};
    }
    OperatorStack ops = {};
    ops.operators[0] = OP_COMMA;
    ops.count = 1;
    Expression_RunOperator(0, nullptr, &ops, &stack);
    ASSERT_EQ(stack.count, 1);
    ASSERT_EQ(lists[0].count, c.count) << c.left << "+" << c.right;
    if (c.count == 1) {
      EXPECT_EQ(lists[0].operands[0].intValue, 0);
    } else {
      EXPECT_EQ(lists[0].operands[c.left].intValue, 100) << "the right list follows the left";
    }
  }
}

TEST(ExpressionTest, StaticVariablesReadByTheirType) {
  Dvar* f = Dvar_RegisterFloat(Dvar_HashName("exprtest_float"), "exprtest_float", 0.5f, -10.0f, 10.0f, 0);
  Dvar* s = Dvar_RegisterString(Dvar_HashName("exprtest_text"), "exprtest_text", "7up", 0);
  ASSERT_TRUE(f && s);
  StaticDvarRef refs[3] = {{nullptr, "exprtest_float"}, {nullptr, "exprtest_text"}, {nullptr, "exprtest_missing"}};
  StaticDvarRef* table[3] = {&refs[0], &refs[1], &refs[2]};
  ExpressionSupportingData support = {};
  support.staticDvarCount = 3;
  support.staticDvars = table;
  const struct {
    float value;
    int op;
    int index;
    const char* result;
  } cases[] = {
      {0.5f, OP_STATICDVARBOOL, 0, "i:1"},   {0.005f, OP_STATICDVARBOOL, 0, "i:0"},
      {2.5f, OP_STATICDVARINT, 0, "i:3"},    {-2.5f, OP_STATICDVARINT, 0, "i:-2"},
      {2.5f, OP_STATICDVARFLOAT, 0, "f:2.5"}, {0, OP_STATICDVARINT, 1, "i:7"},
      {0, OP_STATICDVARSTRING, 1, "s:7up"},  {0, OP_STATICDVARFLOAT, 2, "f:0"},
      {0, OP_STATICDVARSTRING, 2, "s:"},     {0, OP_STATICDVARINT, 3, "i:0"},
      {0, OP_STATICDVARINT, -1, "i:0"},
  };
  for (const auto& c : cases) {
    Dvar_SetFloat(f, c.value);
    StatementPool pool;
    ExpressionStatement* st = pool.Make({Op(c.op), I(c.index), Op(OP_RIGHTPAREN)});
    st->supportingData = &support;
    Expression_AdvanceStamp();
    EXPECT_EQ(Describe(pool.Evaluate(st)), c.result) << c.op << " " << c.index << " at " << c.value;
  }
}

// A cached result is kept until the evaluation stamp moves (mode 0), for good (negative), or
// until player data changes (mode 1); a string result is evaluated on every call.
TEST(ExpressionTest, TheCacheAnswersUntilItsStampMoves) {
  Dvar* v = Dvar_RegisterInt(Dvar_HashName("exprtest_cached"), "exprtest_cached", 1, 0, 100, 0);
  StaticDvarRef ref = {nullptr, "exprtest_cached"};
  StaticDvarRef* table[1] = {&ref};
  ExpressionSupportingData support = {};
  support.staticDvarCount = 1;
  support.staticDvars = table;
  const struct {
    int mode;
    bool afterStamp;
    bool afterPlayerData;
  } cases[] = {{0, true, true}, {-1, false, false}, {1, false, true}};
  for (const auto& c : cases) {
    StatementPool pool;
    ExpressionStatement* st = pool.Make({Op(OP_STATICDVARINT), I(0), Op(OP_RIGHTPAREN)});
    st->supportingData = &support;
    st->cache.cacheMode = c.mode;
    Dvar_SetInt(v, 1);
    Expression_AdvanceStamp();
    EXPECT_EQ(Expression_EvaluateInt(0, st), 1) << c.mode;
    Dvar_SetInt(v, 2);
    EXPECT_EQ(Expression_EvaluateInt(0, st), 1) << c.mode << ": same stamp";
    Expression_AdvanceStamp();
    EXPECT_EQ(Expression_EvaluateInt(0, st), c.afterStamp ? 2 : 1) << c.mode << ": stamp moved";
    Dvar_SetInt(v, 3);
    UI_NotifyPlayerDataChanged();
    Expression_AdvanceStamp();
    EXPECT_EQ(Expression_EvaluateInt(0, st), c.afterPlayerData ? 3 : 1) << c.mode << ": player data changed";
  }
  StatementPool pool;
  ExpressionStatement* text = pool.Make({Op(OP_STRING), Op(OP_STATICDVARINT), I(0), Op(OP_RIGHTPAREN), Op(OP_RIGHTPAREN)});
  text->supportingData = &support;
  Dvar_SetInt(v, 4);
  Expression_AdvanceStamp();
  EXPECT_STREQ(Expression_EvaluateString(0, text), "4");
  Dvar_SetInt(v, 5);
  EXPECT_STREQ(Expression_EvaluateString(0, text), "5") << "strings every call";
}

TEST(ExpressionTest, PopsOfAnEmptyOrWideStackAnswerIntZero) {
  OperandList lists[2] = {};
  OperandStack stack = {lists, 0, 2};
  Operand out;
  EXPECT_FALSE(OperandStack_PopValue(&stack, &out));
  EXPECT_EQ(Describe(&out), "i:0");
  EXPECT_EQ(stack.count, 1) << "an underflow leaves an int 0 behind";
  lists[0].count = 2;
  EXPECT_FALSE(OperandStack_PopValue(&stack, &out));
  EXPECT_EQ(stack.count, 1) << "a list of two stays";
  OperandStack none = {nullptr, 0, 0};
  EXPECT_FALSE(OperandStack_PopValue(&none, &out));
  EXPECT_EQ(none.count, 0);
}

}  // namespace
