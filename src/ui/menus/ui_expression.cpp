#include "ui/menus/ui_expression.h"

bool UI_PopOperand(UIEvaluationStack* stack, UIOperand* out) {
  out->type = UI_OPERAND_INT;
  out->intValue = 0;
  if (stack->count > 0) {
    UIOperandList* top = &stack->lists[stack->count - 1];
    if (top->count != 1) return false;
    *out = top->operands[0];
    stack->count--;
    return true;
  }
  if (stack->capacity > 0) {
    // An empty stack is answered as if it held the integer 0.
    stack->lists[0].count = 1;
    stack->lists[0].operands[0] = *out;
  }
  return false;
}
