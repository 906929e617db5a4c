#pragma once
// The menu-expression evaluator's stacks: operand lists of one operator call, the evaluation
// stack of such lists and the operator stack, and the evaluation of one operator.

#include <cstdint>

constexpr int UI_OPERATOR_COUNT = 354;
constexpr int UI_OPERAND_LIST_SIZE = 10;
constexpr int UI_OPERATOR_STACK_SIZE = 60;
constexpr int UI_EVALUATION_STACK_SIZE = 80;

enum UIOperandType : int32_t {
  UI_OPERAND_INT = 0,
  UI_OPERAND_FLOAT = 1,
  UI_OPERAND_STRING = 2,
};

struct UIOperand {
  union {
    int32_t intValue;
    float floatValue;
    const char* string;
  };
  int32_t type;
};

struct UIOperandList {
  UIOperand operands[UI_OPERAND_LIST_SIZE];
  int32_t count;
};

struct UIEvaluationStack {
  UIOperandList* lists;
  int32_t count;
  int32_t capacity;
};

struct UIOperatorStack {
  int32_t operators[UI_OPERATOR_STACK_SIZE];
  int32_t count;
};

struct MenuItem;

// Not built yet: pops the top operator and answers the integer 0 in place of its arguments.
void UI_EvaluateOperator(int localClient, const MenuItem* item, UIOperatorStack* operators, UIEvaluationStack* stack);
// The result of an evaluation: the top list's operand when it holds exactly one (the list is
// popped); else the integer 0, and false.
bool UI_PopOperand(UIEvaluationStack* stack, UIOperand* out);

using UIOperatorEvaluator = void (*)(int localClient, const MenuItem* item, UIOperatorStack* operators,
                                     UIEvaluationStack* stack);
// Tests: an evaluator in place of the stand-in (null restores it).
void UI_SetOperatorEvaluatorForTest(UIOperatorEvaluator evaluator);
