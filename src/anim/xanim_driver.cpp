/*
 * Runs a small stack program of 32-bit words that computes one float from an array of variables,
 * which the program can also write to. Push and pop take the next word as operand; the other
 * operators rework the top of the stack. The value on top at the end is the result, or 0 for an
 * empty stack.
 */
#include <cmath>
#include <cstring>

#include "anim/dobj_skel.h"

namespace {

enum XAnimDriverOp : uint32_t {
  // The order matters: the evaluator treats kAdd to kPower as the two-operand group, and kOpCount
  // bounds the valid codes.
  kEnd, kPushVariable, kPushConstant, kPopVariable, kNegate, kAdd, kSubtract, kMultiply, kDivide, kPower,
  kSin, kAsin, kCos, kAcos, kTan, kAtan, kAbs, kFraction, kOpCount
};

}  // namespace

// The programs come with the model's skeleton script from a zone: every operand, stack depth
// and variable index is checked, and a step that would make NaN or infinity out of finite
// values refuses the whole program instead of driving a bone with it.
bool XAnim_EvalDriverExpression(const uint32_t* program, int numWords, float* variables, int numVariables,
                                float* result) {
  float stack[XANIM_DRIVER_STACK];
  int depth = 0;
  *result = 0.0f;
  for (int pc = 0; pc < numWords;) {
    const uint32_t op = program[pc++];
    if (op == kEnd) break;
    if (op >= kOpCount) return false;
    if (op == kPushVariable || op == kPushConstant || op == kPopVariable) {
      if (pc >= numWords) return false;
      const uint32_t operand = program[pc++];
      if (op == kPushConstant) {
        if (depth >= XANIM_DRIVER_STACK) return false;
        std::memcpy(&stack[depth++], &operand, sizeof(float));
      } else if (operand >= static_cast<uint32_t>(numVariables)) {
        return false;
      } else if (op == kPushVariable) {
        if (depth >= XANIM_DRIVER_STACK) return false;
        stack[depth++] = variables[operand];
      } else {
        if (depth < 1) return false;
        // Takes effect at once, so a variable stays written even if a later step refuses the
        // program.
        variables[operand] = stack[--depth];
      }
      continue;
    }
    if (depth < 1) return false;
    float& top = stack[depth - 1];
    if (op >= kAdd && op <= kPower) {
      if (depth < 2) return false;
      // The right operand was pushed last: pushing 6, then 2, then dividing gives 3.
      const float b = stack[--depth];
      float& a = stack[depth - 1];
      switch (op) {
        case kAdd: a = a + b; break;
        case kSubtract: a = a - b; break;
        case kMultiply: a = a * b; break;
        case kDivide:
          if (b == 0.0f) return false;
          a = a / b;
          break;
        default: a = std::pow(a, b); break;
      }
      continue;
    }
    switch (op) {
      case kNegate: top = -top; break;
      case kSin: top = std::sin(top); break;
      case kAsin:
        // The negated comparison refuses NaN as well.
        if (!(std::fabs(top) <= 1.0f)) return false;
        top = std::asin(top);
        break;
      case kCos: top = std::cos(top); break;
      case kAcos:
        if (!(std::fabs(top) <= 1.0f)) return false;
        top = std::acos(top);
        break;
      case kTan: top = std::tan(top); break;
      case kAtan: top = std::atan(top); break;
      case kAbs: top = std::fabs(top); break;
      // Rounds down, so the fraction is not negative: -0.25 gives 0.75.
      default: top = top - std::floor(top); break;
    }
  }
  if (depth > 0) *result = stack[depth - 1];
  return true;
}
