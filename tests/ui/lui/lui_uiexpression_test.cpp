// The operator table scripts call: one function per operator of the menu-expression language,
// the controller first, the other arguments marshalled into the operator's operands and the one
// result handed back. A test evaluator records what it was given and answers per operator.

#include <string>

#include "lui_test_support.h"
#include "ui/menus/ui_expression.h"

namespace {

constexpr int OP_FLOAT = 29, OP_INT = 27, OP_STRING = 28, OP_SIN = 30, OP_MIN = 32, OP_MAX = 33, OP_GETOMNVAR = 353;

struct Seen {
  int op = -1;
  int localClient = -1;
  std::string operands;  // "i:3 f:1.5 s:text"
};
Seen s_seen;

std::string Describe(const Operand& o) {
  switch (o.type) {
    case UI_OPERAND_INT: return "i:" + std::to_string(o.intValue);
    case UI_OPERAND_FLOAT: {
      char text[32];
      snprintf(text, sizeof(text), "f:%g", static_cast<double>(o.floatValue));
      return text;
    }
    default: return std::string("s:") + o.string;
  }
}

void Push(OperandList* top, Operand o) { top->operands[top->count++] = o; }

// min over all operands as a float; "int" of a text; max leaves two operands; "float" answers
// an operand of no known type; "string" a text; every other operator its operand count.
void TestEvaluator(int localClient, const ExpressionStatement* statement, OperatorStack* ops, OperandStack* stack) {
  ASSERT_EQ(statement, nullptr);
  ASSERT_EQ(ops->count, 1);
  ASSERT_EQ(stack->count, 1);
  ASSERT_EQ(stack->capacity, UI_EVALUATION_STACK_SIZE);
  const int op = ops->operators[--ops->count];
  OperandList* top = &stack->lists[0];
  s_seen.op = op;
  s_seen.localClient = localClient;
  s_seen.operands.clear();
  for (int i = 0; i < top->count; i++) s_seen.operands += (i ? " " : "") + Describe(top->operands[i]);
  Operand r = {};
  if (op == OP_MIN) {
    float m = 1e30f;
    for (int i = 0; i < top->count; i++) {
      const Operand& o = top->operands[i];
      const float f = o.type == UI_OPERAND_FLOAT ? o.floatValue : static_cast<float>(o.intValue);
      if (f < m) m = f;
    }
    r.type = UI_OPERAND_FLOAT;
    r.floatValue = m;
  } else if (op == OP_INT) {
    r.type = UI_OPERAND_INT;
    r.intValue = top->count && top->operands[0].type == UI_OPERAND_STRING ? atoi(top->operands[0].string) : -1;
  } else if (op == OP_STRING) {
    r.type = UI_OPERAND_STRING;
    r.string = "text";
  } else if (op == OP_FLOAT) {
    r.type = 9;
  } else {
    r.type = UI_OPERAND_INT;
    r.intValue = top->count;
  }
  top->count = 0;
  Push(top, r);
  if (op == OP_MAX) Push(top, r);
}

class LuiUIExpressionTest : public LuiTest {
 protected:
  void SetUp() override {
    LuiTest::SetUp();
    UI_SetOperatorEvaluatorForTest(TestEvaluator);
    s_seen = {};
    AddStartFiles();
    Start(true);
  }
  void TearDown() override {
    UI_SetOperatorEvaluatorForTest(nullptr);
    LuiTest::TearDown();
  }
};

TEST_F(LuiUIExpressionTest, EveryNamedOperatorIsAFunctionOfItsNumber) {
  EXPECT_EQ(Global("(function() local n = 0 for k, v in pairs(UIExpression) do n = n + 1 end return n end)()"),
            "342");
  const struct {
    const char* name;
    int op;
  } cases[] = {
      {"NOOP", 0}, {")", 1}, {">>", 22}, {"dvarint(static)\\1\\2", 23}, {"dvarstring(static)\\1\\5", 26},
      {"sin", OP_SIN}, {"gamehost", 98}, {"amiselected", 102}, {"mayinviteplayertoparty", 186},
      {"isThereNewCobaltItems", 334}, {"showStoreNew", 340}, {"getomnvar", OP_GETOMNVAR},
  };
  for (const auto& c : cases) {
    s_seen = {};
    ASSERT_EQ(Run(std::string("UIExpression['") + c.name + "'](0)"), "") << c.name;
    EXPECT_EQ(s_seen.op, c.op) << c.name;
  }
  // The reserved numbers have no function, and the static readers' names need their two bytes.
  EXPECT_EQ(Global("UIExpression['dvarint(static)']"), "nil");
  EXPECT_EQ(Global("UIExpression.DEPRECATED ~= nil"), "true");
}

TEST_F(LuiUIExpressionTest, ArgumentsBecomeOperandsByType) {
  const struct {
    const char* call;
    int op;
    const char* operands;
    const char* result;
  } cases[] = {
      {"UIExpression.min(0, 3, 1.5, 7)", OP_MIN, "i:3 f:1.5 i:7", "1.5"},
      {"UIExpression.int(0, '12')", OP_INT, "s:12", "12"},
      {"UIExpression.sin(0, 2.0, 2.5, -2)", OP_SIN, "i:2 f:2.5 i:-2", "3"},
      {"UIExpression.sin(0, 1, nil, 2)", OP_SIN, "i:1 i:2", "2"},
      {"UIExpression.sin(0, true, {}, print, 'a')", OP_SIN, "s:a", "1"},
      {"UIExpression.sin('not a number', 5)", OP_SIN, "i:5", "1"},
      {"UIExpression.sin('3', 5)", OP_SIN, "i:5", "1"},
      {"UIExpression.sin(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", OP_SIN, "i:1 i:2 i:3 i:4 i:5 i:6 i:7 i:8 i:9 i:10", "10"},
      {"UIExpression.max(0, 1)", OP_MAX, "i:1", "0"},
      {"UIExpression.string(0)", OP_STRING, "", "text"},
  };
  for (const auto& c : cases) {
    s_seen = {};
    EXPECT_EQ(Global(c.call), c.result) << c.call;
    EXPECT_EQ(s_seen.op, c.op) << c.call;
    EXPECT_EQ(s_seen.operands, c.operands) << c.call;
    EXPECT_EQ(s_seen.localClient, 0) << c.call;
  }
  EXPECT_EQ(Global("select('#', UIExpression.float(0, 1))"), "0") << "a result of no known type";
}

TEST_F(LuiUIExpressionTest, RefusedCallsRaiseTheEmptyErrorBeforeEvaluating) {
  const char* const refused[] = {
      "UIExpression.sin()",
      "UIExpression.sin(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)",  // one operand past the list
  };
  for (const char* call : refused) {
    s_seen = {};
    EXPECT_EQ(Run(call), "(empty)") << call;
    EXPECT_EQ(s_seen.op, -1) << call;
  }
}

// Without a test's evaluator the menus' functions answer; the result of an evaluation is the
// top list's single operand, and an empty stack reads as 0.
TEST_F(LuiUIExpressionTest, WithoutAnEvaluatorTheFunctionsAnswer) {
  UI_SetOperatorEvaluatorForTest(nullptr);
  EXPECT_EQ(Global("UIExpression.min(4, 3, 7)"), "3");
  EXPECT_EQ(Global("UIExpression.secondsascountdown(0, 65)"), " 1:05");

  OperandList lists[2] = {};
  OperandStack stack = {lists, 0, 2};
  Operand out;
  out.type = UI_OPERAND_STRING;
  EXPECT_FALSE(OperandStack_PopValue(&stack, &out));
  EXPECT_EQ(out.type, UI_OPERAND_INT);
  EXPECT_EQ(out.intValue, 0);
  lists[0].count = 1;
  lists[0].operands[0].type = UI_OPERAND_FLOAT;
  lists[0].operands[0].floatValue = 2.5f;
  stack.count = 1;
  EXPECT_TRUE(OperandStack_PopValue(&stack, &out));
  EXPECT_EQ(out.floatValue, 2.5f);
  EXPECT_EQ(stack.count, 0);
}

}  // namespace
