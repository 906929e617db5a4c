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
#include "expression_cases.h"

namespace {

using q7test::Describe;
using q7test::Entry;
using q7test::ExpressionCase;
using q7test::ExpressionCases;
using q7test::F;
using q7test::I;
using q7test::Op;
using q7test::Ref;
using q7test::S;
using q7test::StatementPool;

// Each case gets a fresh pool, so no cached result or program passes from one statement to the
// next. The expected text carries the type as well as the value: "i:7" and "f:7" are different
// results, and "fail" stands for a statement that gave no single value.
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
  // Two constants with no operator between them leave two values, not one. The evaluation fails,
  // and each typed wrapper turns that into its own zero: 0, an empty string or false.
  ExpressionStatement* twoValues = pool.Make({I(1), I(2)});
  ExpressionStatement* text = pool.Make({S("12abc")});
  // Conversion to an integer drops the fraction toward zero, so -2.9 gives -2 and not -3. As text
  // the same float is written with six decimals.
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
  // The value alone cannot show a skip: the function yields int 0, so "0 && f(x)" is 0 whether or
  // not x ran. That is why each row also says whether the right side must run.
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
    // The reference sits inside a function call, so a skip has to pass over the whole call up to
    // its closing parenthesis and not just over one operand.
    ExpressionStatement* st =
        pool.Make({I(c.left), Op(c.op), Op(q7test::kReservedFunction), Ref(x), Op(OP_RIGHTPAREN)});
    Expression_AdvanceStamp();
    EXPECT_EQ(Describe(pool.Evaluate(st)), c.value) << c.left << " " << c.op;
    // Index 0 is the client the pool evaluates for. A stamp of -1 means never evaluated, and x is
    // made anew for each row, so any other stamp comes from this evaluation.
    EXPECT_EQ(x->cache.evalStamp[0] != -1, c.rightRuns) << c.left << " " << c.op;
  }
}

TEST(ExpressionTest, StatementReferencesAreEvaluatedInPlace) {
  StatementPool pool;
  // The inner statement reduces to 6 before the outer one adds 1, which gives 7.
  ExpressionStatement* inner = pool.Make({I(2), Op(OP_MULTIPLY), I(3)});
  ExpressionStatement* outer = pool.Make({Ref(inner), Op(OP_ADD), I(1)});
  // The constant only reserves one entry. A statement can refer to itself only once it exists, so
  // the entry is replaced on the next line.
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
  // Ten is the last sum that fits: 4 + 6 keeps all ten values, while 5 + 6 makes eleven and
  // collapses to a count of 1.
  const struct {
    int left, right;
    int count;
  } cases[] = {{4, 6, 10}, {5, 6, 1}, {1, 1, 2}};
  for (const auto& c : cases) {
    OperandList lists[4] = {};
    // Two lists are on a stack with room for four. The lower one, lists[0], is the left argument
    // list and also receives the joined result.
    OperandStack stack = {lists, 2, 4};
    lists[0].count = c.left;
    lists[1].count = c.right;
    // All ten places are filled whatever the counts say, with 0 to 9 on the left and 100 to 109 on
    // the right. After joining 4 + 6, place 4 must hold 100; a 4 there would be a leftover of the
    // left list.
    for (int i = 0; i < 10; i++) {
      lists[0].operands[i] = {{i}, UI_OPERAND_INT};
      lists[1].operands[i] = {{100 + i}, UI_OPERAND_INT};
    }
    OperatorStack ops = {};
    ops.operators[0] = OP_COMMA;
    ops.count = 1;
    // Running the one comma directly tests the join without a statement, so the statement argument
    // may be null here.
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
  // The variable pointers start out null, so the reads have to find the variables by name. No
  // variable is registered under the third name, and reading it gives the zero of the type asked
  // for.
  StaticDvarRef refs[3] = {{nullptr, "exprtest_float"}, {nullptr, "exprtest_text"}, {nullptr, "exprtest_missing"}};
  StaticDvarRef* table[3] = {&refs[0], &refs[1], &refs[2]};
  ExpressionSupportingData support = {};
  support.staticDvarCount = 3;
  support.staticDvars = table;
  // Halves round upward, as floor(v + 0.5) does: 2.5 gives floor(3.0) = 3 and -2.5 gives
  // floor(-2.0) = -2. A bool read treats 0.005 as unset. The text "7up" reads as 7 through its
  // leading digits. Indexes 3 and -1 lie just outside the three table entries and answer int 0.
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
    // The index in the statement counts into this table, so the supporting data must be attached
    // before the evaluation.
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
  // The variable goes 1, 2, 3 while the statement is read. Mode 0 follows at each new stamp and
  // reads 1, 2, 3; mode -1 stays at 1 throughout; mode 1 ignores the first new stamp and jumps
  // from 1 to 3 once player data has changed.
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
    // The variable changes but the stamp does not, so the old 1 proves that the cache answered.
    Dvar_SetInt(v, 2);
    EXPECT_EQ(Expression_EvaluateInt(0, st), 1) << c.mode << ": same stamp";
    Expression_AdvanceStamp();
    EXPECT_EQ(Expression_EvaluateInt(0, st), c.afterStamp ? 2 : 1) << c.mode << ": stamp moved";
    Dvar_SetInt(v, 3);
    UI_NotifyPlayerDataChanged();
    // The stamp moves here too, which lets mode 0 refresh. For mode 1 the earlier step has shown
    // that a new stamp alone is not enough, so its 3 is due to the notification.
    Expression_AdvanceStamp();
    EXPECT_EQ(Expression_EvaluateInt(0, st), c.afterPlayerData ? 3 : 1) << c.mode << ": player data changed";
  }
  StatementPool pool;
  ExpressionStatement* text = pool.Make({Op(OP_STRING), Op(OP_STATICDVARINT), I(0), Op(OP_RIGHTPAREN), Op(OP_RIGHTPAREN)});
  text->supportingData = &support;
  Dvar_SetInt(v, 4);
  Expression_AdvanceStamp();
  EXPECT_STREQ(Expression_EvaluateString(0, text), "4");
  // The stamp is deliberately left alone between the two reads: a cached result would still say
  // "4".
  Dvar_SetInt(v, 5);
  EXPECT_STREQ(Expression_EvaluateString(0, text), "5") << "strings every call";
}

// The statements tried both ways: the value and whether the reference "x" ran must not depend on
// whether the statement was walked token by token or run from its compiled program.
struct BothWaysFixture {
  // The table points into refs, and the supporting data points at the table, all inside this
  // object. A copied or moved fixture would still point into the old one, so it has to stay where
  // it was built. The statements made from the pool are used only while the fixture lives.
  StatementPool pool;
  ExpressionStatement* x;    // 3, counted when it runs
  ExpressionStatement* bad;  // two values: fails
  // The given variable, a float 2.5 and a bool set.
  StaticDvarRef refs[3];
  StaticDvarRef* table[3];
  ExpressionSupportingData support{};

  explicit BothWaysFixture(const Dvar* dvar) {
    // These references carry the variable pointer and no name, the reverse of the lookup by name
    // tested above. The order fixes the indexes the statements use: 0 is the given variable, 1 the
    // float, 2 the bool.
    refs[0] = {dvar, nullptr};
    refs[1] = {Dvar_RegisterFloat(Dvar_HashName("exprtest_both_f"), "exprtest_both_f", 2.5f, -10.0f, 10.0f, 0), nullptr};
    refs[2] = {Dvar_RegisterBool(Dvar_HashName("exprtest_both_b"), "exprtest_both_b", true, 0), nullptr};
    for (int i = 0; i < 3; i++) table[i] = &refs[i];
    x = pool.Make({I(3)});
    bad = pool.Make({I(1), I(2)});
    support.staticDvarCount = 3;
    support.staticDvars = table;
  }
};

std::vector<std::vector<Entry>> TrickyStatements(ExpressionStatement* x, ExpressionStatement* bad) {
  const Entry fn = Op(q7test::kReservedFunction), rp = Op(OP_RIGHTPAREN), lp = Op(OP_LEFTPAREN);
  const Entry andOp = Op(OP_AND), orOp = Op(OP_OR), comma = Op(OP_COMMA);
  Entry invalid = I(9);
  // This entry appears once where it must be evaluated, after "1 +", and once behind "0 &&", where
  // the decided operator skips it.
  invalid.entry.type = 7;
  std::vector<std::vector<Entry>> out;
  for (const ExpressionCase& c : ExpressionCases()) out.push_back(c.tokens);
  // No row has an expected value, since the two ways of running only have to agree. Malformed
  // statements therefore belong here as much as good ones: a missing right side, a lone closing
  // parenthesis, an unknown operator number, a static index past the table.
  const std::vector<std::vector<Entry>> more = {
      {I(0), andOp, fn, Ref(x), rp, orOp, I(4)},
      {I(1), orOp, fn, I(1), comma, Ref(x), rp, andOp, I(0)},
      {fn, I(0), andOp, Ref(x), comma, I(2), rp},
      {fn, I(0), andOp, I(1), comma, Ref(x), rp},
      {I(0), andOp, Ref(x), comma, I(2)},
      {fn, I(1), orOp, Ref(x), comma, I(2), rp, Op(OP_ADD), I(1)},
      {I(1), orOp, lp, I(0), andOp, Ref(x), rp, Op(OP_ADD), I(1)},
      {lp, I(1), andOp, I(0), rp, orOp, lp, I(0), orOp, I(2), rp},
      {lp, I(0), andOp, I(1), rp, Op(OP_ADD), lp, I(1), orOp, Ref(x), rp},
      {I(0), andOp, I(1), andOp, Ref(x), orOp, I(2)},
      {I(1), orOp, I(0), orOp, Ref(x)},
      {I(0), orOp, I(0), andOp, Ref(x), orOp, I(1)},
      {I(0), andOp, fn, I(1), orOp, I(2), rp, orOp, I(5)},
      {Op(OP_INT), I(0), andOp, Ref(x), rp},
      {I(1), andOp},
      {I(0), orOp},
      {andOp, I(1)},
      {I(1), andOp, andOp, I(2)},
      {Ref(x), Op(OP_ADD), I(1)},
      {Ref(bad), Op(OP_ADD), I(1)},
      {Ref(bad), andOp, Ref(x)},
      {I(1), andOp, Ref(bad)},
      {Op(OP_SUBTRACT), lp, I(2), Op(OP_ADD), I(3), rp, Op(OP_MULTIPLY), I(2)},
      {I(3), Op(OP_SUBTRACT), Op(OP_SUBTRACT), I(2)},
      {Op(OP_NOT), I(1), andOp, I(1), orOp, Op(OP_NOT), I(0)},
      {lp, I(1), Op(OP_ADD), I(2)},
      {I(1), Op(OP_ADD), I(2), rp},
      {rp, I(1)},
      {I(1), comma, I(2)},
      {I(1), Op(OP_ADD), invalid, I(2)},
      {I(0), andOp, invalid, I(2), orOp, I(3)},
      {I(1), Op(400), I(2)},
      {I(1), Op(-3), Op(OP_ADD), I(2)},
      {I(1), Op(OP_NOOP), Op(OP_ADD), I(2)},
      {Op(OP_STATICDVARINT), I(0), rp, Op(OP_ADD), I(1)},
      {Op(OP_STATICDVARINT), I(5), rp},
      {Op(OP_STATICDVARFLOAT), F(0.0f), rp},
      {Op(OP_STATICDVARSTRING), I(1), Op(OP_SUBTRACT), I(1), rp},
      {I(0), andOp, Op(OP_STATICDVARINT), I(0), rp, orOp, Op(OP_STATICDVARBOOL), I(0), rp},
      {fn, I(1), comma, I(2), comma, I(3), comma, I(4), comma, I(5), comma, I(6), comma, I(7), comma, I(8), comma,
       I(9), comma, I(10), comma, I(11), rp, Op(OP_ADD), I(1)},
      {S("a"), Op(OP_ADD), Op(OP_STRING), Ref(x), rp, Op(OP_EQUALS), S("a3")},
      // Numbers only: ints beside floats, reads of each kind as either operand, floats decided
      // by "&&"/"||", a lone "-" and "!" over floats, and the divisions without a trap.
      {Op(OP_STATICDVARFLOAT), I(0), rp, Op(OP_MULTIPLY), I(3), Op(OP_GREATERTHAN), F(11.5f)},
      {Op(OP_STATICDVARBOOL), I(0), rp, Op(OP_ADD), F(0.5f)},
      {Op(OP_STATICDVARINT), I(1), rp, Op(OP_SUBTRACT), I(1)},
      {Op(OP_STATICDVARBOOL), I(1), rp, Op(OP_MULTIPLY), I(7)},
      {Op(OP_STATICDVARFLOAT), I(2), rp, Op(OP_DIVIDE), I(4)},
      {Op(OP_STATICDVARFLOAT), I(1), rp, Op(OP_BITWISEOR), I(4)},
      {I(2), Op(OP_MULTIPLY), Op(OP_STATICDVARFLOAT), I(1), rp, Op(OP_ADD), I(1)},
      {Op(OP_STATICDVARINT), F(0.9f), rp, Op(OP_SUBTRACT), I(1)},
      {Op(OP_STATICDVARINT), Op(OP_STATICDVARBOOL), I(2), rp, rp, Op(OP_EQUALS), F(2.5f)},
      {Op(OP_STATICDVARINT), I(0), rp, Op(OP_EQUALS), I(4), andOp, Op(OP_STATICDVARFLOAT), I(1), rp, Op(OP_LESSTHAN), I(3)},
      {Op(OP_STATICDVARINT), I(0), rp, Op(OP_LESSTHAN), I(4), orOp, Op(OP_NOT), Op(OP_STATICDVARBOOL), I(2), rp},
      {F(2.5f), andOp, F(0.0f)},
      {I(0), orOp, F(1.5f)},
      {F(0.0f), orOp, Op(OP_STATICDVARFLOAT), I(1), rp},
      {Op(OP_NOT), F(0.0f), Op(OP_ADD), F(1.25f)},
      {Op(OP_SUBTRACT), F(2.5f), Op(OP_MULTIPLY), I(2)},
      {Op(OP_SUBTRACT), Op(OP_STATICDVARINT), I(0), rp},
      {F(7.5f), Op(OP_BITWISEAND), I(6)},
      {F(7.5f), Op(OP_MODULUS), I(0)},
      {I(-7), Op(OP_MODULUS), I(3), Op(OP_ADD), lp, I(7), Op(OP_DIVIDE), I(0), rp},
      {F(7.0f), Op(OP_DIVIDE), I(2), Op(OP_NOTEQUAL), F(3.5f)},
      {lp, Op(OP_STATICDVARFLOAT), I(1), rp, Op(OP_ADD), I(1), rp, Op(OP_MULTIPLY), lp, I(2), Op(OP_SUBTRACT), F(0.5f), rp},
      {Op(OP_STATICDVARFLOAT), I(1), rp, Op(OP_GREATERTHANEQUALTO), F(2.5f), Op(OP_AND), I(3), Op(OP_LESSTHANEQUALTO),
       Op(OP_STATICDVARINT), I(0), rp},
      // "&&"/"||" over a value with another below it, which the decided operator leaves on top.
      {I(6), Op(OP_ADD), lp, Op(OP_STATICDVARINT), I(0), rp, andOp, I(3), rp},
      {F(2.5f), Op(OP_MULTIPLY), lp, I(0), orOp, Op(OP_STATICDVARFLOAT), I(1), rp, rp},
      {I(9), Op(OP_SUBTRACT), lp, I(1), andOp, lp, I(0), orOp, Op(OP_STATICDVARINT), I(0), rp, rp, Op(OP_MULTIPLY), I(2)},
  };
  out.insert(out.end(), more.begin(), more.end());
  // A program of numbers longer than the typed form runs.
  std::vector<Entry> sum = {Op(OP_STATICDVARINT), I(0), rp};
  // Subtraction and addition alternate, and every seventh operand, starting with the first, is the
  // float 0.5, so the sum mixes ints and floats: 4 - 0.5 + 1 - 2 and so on. With the three entries
  // of the read this makes 163.
  for (int i = 0; i < 80; i++) {
    sum.push_back(Op(i % 2 ? OP_ADD : OP_SUBTRACT));
    sum.push_back(i % 7 ? I(i) : F(0.5f));
  }
  out.push_back(sum);
  // Long chains of decided and undecided logical operators: shared tails, and past the longest
  // statement compiled.
  for (int length : {150, 300}) {
    std::vector<Entry> chain = {I(0)};
    // Every third operator is "||" and every fifth operand is x, so the chain starts 0 || x && 1
    // && 0 || 1 && 0 && x. The two lengths give 301 and 601 entries.
    for (int i = 0; i < length; i++) {
      chain.push_back(i % 3 ? andOp : orOp);
      chain.push_back(i % 5 ? I(i % 2) : Ref(x));
    }
    out.push_back(chain);
  }
  // The operator stack full: sixty brackets open.
  std::vector<Entry> deep(60, lp);
  deep.push_back(I(1));
  out.push_back(deep);
  // The same statement is added a second time with one more operator, which arrives while all
  // sixty brackets are still open.
  deep.push_back(Op(OP_ADD));
  out.push_back(deep);
  return out;
}

// The flag is compared beside the value because a right side that ran by mistake can leave the
// value unchanged.
struct BothWaysResult {
  std::string value;
  bool xRan;
};

// Every statement once through the evaluation stack of its own and once through a stack with
// room for two values.
std::vector<BothWaysResult> EvaluateTricky(bool programs, const Dvar* dvar) {
  // The switch outlasts this call, so it is turned back on before returning; otherwise later tests
  // would run without compiled programs.
  Expression_UseProgramsForTest(programs);
  BothWaysFixture f(dvar);
  std::vector<BothWaysResult> out;
  for (const std::vector<Entry>& tokens : TrickyStatements(f.x, f.bad)) {
    // The order is fixed: result 2n is statement n with the full stack, and result 2n + 1 is the
    // same statement with two slots. The comparing test works the statement number out from that.
    for (int capacity : {UI_EVALUATION_STACK_SIZE, 2}) {
      // A new statement for each capacity keeps the second run from being answered by the first
      // one's cache.
      ExpressionStatement* st = f.pool.Make(tokens);
      st->supportingData = &f.support;
      // All statements share x, so its stamp has to be cleared each time, or a run in an earlier
      // statement would count for this one.
      q7test::ResetCache(f.x);
      Expression_AdvanceStamp();
      OperandList lists[UI_EVALUATION_STACK_SIZE];
      // The array has its full size in both rounds; only the capacity given here limits the stack
      // to two.
      OperandStack stack = {lists, 0, capacity};
      // A braced list is evaluated from left to right, so the statement has run before the stamp
      // of x is read. As ordinary function arguments the two would have no such order.
      out.push_back({Describe(Expression_Evaluate(0, st, &stack)), f.x->cache.evalStamp[0] != -1});
    }
  }
  Expression_UseProgramsForTest(true);
  return out;
}

TEST(ExpressionTest, CompiledStatementsGiveTheTokenWalksResults) {
  Dvar* dvar = Dvar_RegisterInt(Dvar_HashName("exprtest_both"), "exprtest_both", 4, 0, 10, 0);
  ASSERT_TRUE(dvar);
  const std::vector<BothWaysResult> walked = EvaluateTricky(false, dvar);
  const std::vector<BothWaysResult> compiled = EvaluateTricky(true, dvar);
  // The loop indexes both lists by the walked size, so unequal sizes must stop the test here.
  ASSERT_EQ(walked.size(), compiled.size());
  // Counting the runs guards against empty agreement: if x never ran in either way, all the flags
  // would match and prove nothing.
  int xRuns = 0;
  for (size_t i = 0; i < walked.size(); i++) {
    EXPECT_EQ(compiled[i].value, walked[i].value) << "statement " << i / 2 << (i % 2 ? " (two slots)" : "");
    EXPECT_EQ(compiled[i].xRan, walked[i].xRan) << "statement " << i / 2 << (i % 2 ? " (two slots)" : "");
    xRuns += walked[i].xRan;
  }
  EXPECT_GT(xRuns, 0) << "the reference is reached somewhere";
}

// A program belongs to the statement and the entries it was compiled from: entries changed where
// they lie, and a slot hint that names another statement or nothing, compile again.
TEST(ExpressionTest, AChangedStatementIsCompiledAgain) {
  StatementPool pool;
  ExpressionStatement* a = pool.Make({I(6), Op(OP_ADD), I(2)});
  ExpressionStatement* b = pool.Make({I(6), Op(OP_SUBTRACT), I(2)});
  Expression_AdvanceStamp();
  EXPECT_EQ(Describe(pool.Evaluate(a)), "i:8");
  EXPECT_EQ(Describe(pool.Evaluate(b)), "i:4");
  // The statement keeps its address and its number of entries, and only the operator differs: 6 +
  // 2 = 8 becomes 6 * 2 = 12. A program recognised by the statement alone would still give 8.
  a->entries[1] = Op(OP_MULTIPLY).entry;
  // Without a new stamp the cached 8 would answer, and the program would not be consulted at all.
  Expression_AdvanceStamp();
  EXPECT_EQ(Describe(pool.Evaluate(a)), "i:12") << "entries changed in place";
  const struct {
    // The slot of b is read after b has been evaluated, so it names a slot that b's program was
    // given.
    int slot;
    const char* why;
  } hints[] = {{b->programSlot, "another statement's"}, {-7, "negative"}, {1 << 30, "past the slots"}};
  for (const auto& h : hints) {
    a->programSlot = h.slot;
    Expression_AdvanceStamp();
    EXPECT_EQ(Describe(pool.Evaluate(a)), "i:12") << h.why;
    // Evaluating b after a shows that a, compiled again while holding b's slot number, does not
    // leave b with a's program.
    EXPECT_EQ(Describe(pool.Evaluate(b)), "i:4") << h.why;
  }
}

TEST(ExpressionTest, PopsOfAnEmptyOrWideStackAnswerIntZero) {
  OperandList lists[2] = {};
  OperandStack stack = {lists, 0, 2};
  Operand out;
  // A failed pop still writes the output, so a caller that ignores the return value reads int 0
  // and not an uninitialised operand.
  EXPECT_FALSE(OperandStack_PopValue(&stack, &out));
  EXPECT_EQ(Describe(&out), "i:0");
  EXPECT_EQ(stack.count, 1) << "an underflow leaves an int 0 behind";
  // The int 0 left by the underflow is widened to a list of two, which cannot be popped as one
  // value. The stack must stay as it was, so the list is not lost.
  lists[0].count = 2;
  EXPECT_FALSE(OperandStack_PopValue(&stack, &out));
  EXPECT_EQ(stack.count, 1) << "a list of two stays";
  // With no capacity there is no place for the int 0 either: the pop fails, the count stays 0 and
  // the null list pointer must not be written through.
  OperandStack none = {nullptr, 0, 0};
  EXPECT_FALSE(OperandStack_PopValue(&none, &out));
  EXPECT_EQ(none.count, 0);
}

}  // namespace
