/*
 * Runs an installed evaluator in place of the built-in fallback. The fallback pops one operator
 * and reuses the top operand list for its answer, so the evaluation stack keeps its depth and
 * empty stacks are left alone.
 */
#include "ui/menus/ui_expression.h"

namespace {
UIOperatorEvaluator s_evaluator = nullptr;
}

// Not built yet: the operators are not evaluated; each answers the integer 0.
void UI_EvaluateOperator(int localClient, const MenuItem* item, UIOperatorStack* operators, UIEvaluationStack* stack) {
  if (s_evaluator) {
    s_evaluator(localClient, item, operators, stack);
    return;
  }
  if (operators->count < 1) return;
  operators->count--;
  if (stack->count < 1) return;
  UIOperandList* top = &stack->lists[stack->count - 1];
  top->count = 1;
  top->operands[0].type = UI_OPERAND_INT;
  top->operands[0].intValue = 0;
}

void UI_SetOperatorEvaluatorForTest(UIOperatorEvaluator evaluator) { s_evaluator = evaluator; }
