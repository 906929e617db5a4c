#include "ui/menus/ui_expression.h"
#include "ui/menus/ui_expression_functions.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/config/dvar.h"
#include "core/platform/sys_time.h"
#include "core/text/q_string.h"

namespace {

constexpr int EXPRESSION_RING_SLOTS = 16;
constexpr int EXPRESSION_RING_TEXT = 256;
// Statement references nest this deep at most; a stored cycle is refused at load, this bounds
// anything that slips past.
constexpr int EXPRESSION_MAX_NESTING = 32;
// Statements evaluated for one outermost evaluation: references that share statements would
// otherwise grow their work with every level.
constexpr int EXPRESSION_MAX_EVALUATIONS = 4096;

struct ExpressionRing {
  char texts[EXPRESSION_RING_SLOTS][EXPRESSION_RING_TEXT];
  int next;
};

struct ExpressionGlobals {
  uint32_t evalStamp;
  uint32_t playerDataStamp;
  int time;
  bool timeRead;  // time is this frame's
  int nesting;
  int evaluations;
  ExpressionRing conversion;
  ExpressionRing concat;
  char stringResult[EXPRESSION_STRING_SIZE];
  ExpressionOperatorRunner runnerForTest;
};
ExpressionGlobals s_expr;

char* NextRingText(ExpressionRing* ring) {
  char* text = ring->texts[ring->next];
  ring->next = (ring->next + 1) % EXPRESSION_RING_SLOTS;
  return text;
}

bool IsFunction(int op) { return op >= OP_STATICDVARINT && op < UI_OPERATOR_COUNT; }

// C's float-to-int truncation is undefined out of range: NaN reads 0, the rest saturates.
int32_t TruncToInt(float f) {
  if (std::isnan(f)) return 0;
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

// Leading sign and digits, 0 when there are none; saturates instead of overflowing.
int64_t ParseInt64(const char* text) {
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') text++;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint64_t value = 0;
  for (; *text >= '0' && *text <= '9'; text++) {
    value = value * 10 + static_cast<uint64_t>(*text - '0');
    if (value > static_cast<uint64_t>(INT64_MAX)) {
      value = static_cast<uint64_t>(INT64_MAX) + (negative ? 1 : 0);
      break;
    }
  }
  return negative ? static_cast<int64_t>(0 - value) : static_cast<int64_t>(value);
}

int32_t ParseInt(const char* text) {
  const int64_t v = ParseInt64(text);
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
}

float ParseFloat(const char* text) { return static_cast<float>(atof(text)); }

// The value's eight bytes in one store: operands are copied as eight bytes and four, and a copy
// reading eight bytes stored as four waits for the store to retire, which once per operator made
// up most of an evaluation's time.
void SetWord(Operand* out, uint32_t bits, uint32_t type) {
  const uint64_t word = bits;
  memcpy(static_cast<void*>(out), &word, sizeof(word));
  out->type = type;
}
void SetInt(Operand* out, int32_t value) { SetWord(out, static_cast<uint32_t>(value), UI_OPERAND_INT); }
void SetFloat(Operand* out, float value) {
  uint32_t bits;
  memcpy(&bits, &value, sizeof(bits));
  SetWord(out, bits, UI_OPERAND_FLOAT);
}
void SetString(Operand* out, const char* text) {
  out->type = UI_OPERAND_STRING;
  out->string = text;
}

inline bool IsTrue(const Operand* v) {
  switch (v->type) {
    case UI_OPERAND_INT: return v->intValue != 0;
    case UI_OPERAND_FLOAT: return v->floatValue != 0.0f || std::isnan(v->floatValue);
    case UI_OPERAND_STRING: return v->string && v->string[0];
    default: return false;
  }
}

// A lone "-" before a number; false for anything else.
bool Negate(const Operand* v, Operand* out) {
  if (v->type == UI_OPERAND_INT) SetInt(out, static_cast<int32_t>(0u - static_cast<uint32_t>(v->intValue)));
  else if (v->type == UI_OPERAND_FLOAT) SetFloat(out, -v->floatValue);
  else return false;
  return true;
}
void Not(const Operand* v, Operand* out) {
  if (v->type == UI_OPERAND_INT) SetInt(out, v->intValue == 0);
  else if (v->type == UI_OPERAND_FLOAT) SetInt(out, v->floatValue == 0.0f);
  else SetInt(out, 0);
}

float AsFloat(const Operand* v) { return v->type == UI_OPERAND_FLOAT ? v->floatValue : static_cast<float>(v->intValue); }

// The two-operand operators of RunOperatorId, by bit.
constexpr uint32_t kTwoOperandOperators = (1u << OP_MULTIPLY) | (1u << OP_DIVIDE) | (1u << OP_MODULUS) |
                                          (1u << OP_ADD) | (1u << OP_LESSTHAN) | (1u << OP_LESSTHANEQUALTO) |
                                          (1u << OP_GREATERTHAN) | (1u << OP_GREATERTHANEQUALTO) |
                                          (1u << OP_EQUALS) | (1u << OP_NOTEQUAL) | (1u << OP_BITWISEAND) |
                                          (1u << OP_BITWISEOR);
// Those with numbers, binary "-" among them.
inline bool IsNumberOperator(int op) {
  return op >= 0 && op < 32 && ((kTwoOperandOperators | 1u << OP_SUBTRACT) >> op & 1u);
}
// Over floats these give a float, the rest an int.
inline bool GivesFloat(int op) { return op >= OP_MULTIPLY && op <= OP_SUBTRACT; }

// The comparison operators, 0 for any other.
template <typename T>
inline int32_t Comparison(int op, T a, T b) {
  switch (op) {
    case OP_LESSTHAN: return a < b;
    case OP_LESSTHANEQUALTO: return a <= b;
    case OP_GREATERTHAN: return a > b;
    case OP_GREATERTHANEQUALTO: return a >= b;
    case OP_EQUALS: return a == b;
    case OP_NOTEQUAL: return a != b;
    default: return 0;
  }
}

// A number operator over ints.
inline int32_t IntResult(int op, int32_t a, int32_t b) {
  const int64_t wa = a, wb = b;
  switch (op) {
    case OP_MULTIPLY: return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    case OP_DIVIDE: return b ? static_cast<int32_t>(wa / wb) : 0;  // no trap on 0 or INT_MIN / -1
    case OP_MODULUS: return b ? static_cast<int32_t>(wa % wb) : 0;
    case OP_ADD: return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    case OP_SUBTRACT: return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    case OP_BITWISEAND: return a & b;
    case OP_BITWISEOR: return a | b;
    default: return Comparison(op, a, b);
  }
}

// A number operator over floats: the bits of a float where GivesFloat, else of an int.
[[gnu::always_inline]] inline uint32_t FloatResultBits(int op, float a, float b) {
  float f;
  switch (op) {
    case OP_MULTIPLY: f = a * b; break;
    case OP_DIVIDE: f = b != 0.0f ? a / b : 0.0f; break;
    case OP_MODULUS: f = b != 0.0f ? fmodf(a, b) : 0.0f; break;
    case OP_ADD: f = a + b; break;
    case OP_SUBTRACT: f = a - b; break;
    case OP_BITWISEAND: return static_cast<uint32_t>(TruncToInt(a) & TruncToInt(b));
    case OP_BITWISEOR: return static_cast<uint32_t>(TruncToInt(a) | TruncToInt(b));
    default: return static_cast<uint32_t>(Comparison(op, a, b));
  }
  uint32_t bits;
  memcpy(&bits, &f, sizeof(bits));
  return bits;
}

inline bool IntOperator(int op, int32_t a, int32_t b, Operand* out) {
  if (!IsNumberOperator(op)) return false;
  SetInt(out, IntResult(op, a, b));
  return true;
}

inline bool FloatOperator(int op, float a, float b, Operand* out) {
  if (!IsNumberOperator(op)) return false;
  SetWord(out, FloatResultBits(op, a, b), GivesFloat(op) ? UI_OPERAND_FLOAT : UI_OPERAND_INT);
  return true;
}

bool StringOperator(int op, const char* a, const char* b, Operand* out) {
  switch (op) {
    case OP_ADD: {
      char* text = Expression_NextConcatBuffer();
      I_snprintf(text, EXPRESSION_RING_TEXT, "%s%s", a, b);
      SetString(out, text);
      return true;
    }
    case OP_EQUALS: SetInt(out, strcmp(a, b) == 0); return true;
    case OP_NOTEQUAL: SetInt(out, strcmp(a, b) != 0); return true;
    default: return false;
  }
}

// The two-operand operator functions by operand kinds; false when there is none for the pair.
bool BinaryOperator(int op, const Operand* left, const Operand* right, Operand* out) {
  const uint32_t l = left->type, r = right->type;
  if (l > UI_OPERAND_STRING || r > UI_OPERAND_STRING) return false;
  if (l == UI_OPERAND_STRING || r == UI_OPERAND_STRING) {
    if (l != r) return false;
    return StringOperator(op, left->string ? left->string : "", right->string ? right->string : "", out);
  }
  if (l == UI_OPERAND_INT && r == UI_OPERAND_INT) return IntOperator(op, left->intValue, right->intValue, out);
  return FloatOperator(op, AsFloat(left), AsFloat(right), out);
}

void StringToFloat(Operand* v) {
  if (v->type == UI_OPERAND_STRING) SetFloat(v, ParseFloat(v->string ? v->string : ""));
}

// A statement reference replaced by its value; false when its evaluation fails.
bool ResolveReference(int localClient, OperandStack* stack, Operand* value) {
  while (value->type == UI_OPERAND_STATEMENT) {
    const Operand* result = Expression_Evaluate(localClient, value->statement, stack);
    if (!result) return false;
    *value = *result;
  }
  return true;
}

// The stack's own push and pop, which the operators run inline.
inline void PushOperand(int localClient, OperandStack* stack, const Operand* operand) {
  Operand value = *operand;
  if (value.type == UI_OPERAND_STATEMENT && !ResolveReference(localClient, stack, &value)) return;
  if (stack->count >= stack->capacity) return;
  OperandList* list = &stack->lists[stack->count++];
  list->count = 1;
  list->operands[0] = value;
}

inline bool PopValue(OperandStack* stack, Operand* out) {
  SetInt(out, 0);
  if (stack->count > 0) {
    OperandList* top = &stack->lists[stack->count - 1];
    if (top->count != 1) return false;
    *out = top->operands[0];
    stack->count--;
    return true;
  }
  if (stack->capacity > 0) {
    // An underflow leaves an int 0 behind.
    stack->count = 1;
    stack->lists[0].count = 1;
    SetInt(&stack->lists[0].operands[0], 0);
  }
  return false;
}

void RunOperator(int localClient, const ExpressionStatement* statement, OperatorStack* operators, OperandStack* stack);
void RunOperatorId(int localClient, int op, const ExpressionStatement* statement, OperatorStack* operators,
                   OperandStack* stack);

// Operators run by the evaluation itself: through the tests' runner when one is set.
inline void RunNext(int localClient, const ExpressionStatement* statement, OperatorStack* operators,
                    OperandStack* stack) {
  if (s_expr.runnerForTest) {
    s_expr.runnerForTest(localClient, statement, operators, stack);
    return;
  }
  RunOperator(localClient, statement, operators, stack);
}

// Lower binds tighter; ids past the language's own are functions.
constexpr int8_t kPrecedence[OP_FIRSTFUNCTION] = {
    127, 0, 11, 11, 11, 13, 13, 9, 15, 15, 15, 15, 16, 16, 25, 25, 99, 80, 17, 18, 9, 14, 14, 5, 5, 5, 5, 5, 5, 5,
};
inline int Precedence(int op) {
  if (op == OP_NOOP) return INT32_MAX;
  return op > OP_NOOP && op < OP_FIRSTFUNCTION ? kPrecedence[op] : 5;
}

void PushResult(int localClient, OperandStack* stack, Operand* result) {
  if (!ResolveReference(localClient, stack, result)) return;
  PushOperand(localClient, stack, result);
}

void RunBinary(int localClient, int op, OperandStack* stack, Operand* left, Operand* right) {
  Operand result;
  if (!BinaryOperator(op, left, right, &result)) {
    StringToFloat(left);
    StringToFloat(right);
    if (!BinaryOperator(op, left, right, &result)) SetInt(&result, 0);
  }
  PushResult(localClient, stack, &result);
}

// Numbers of the same kind take the direct path; everything else goes through the operand kinds.
inline void RunTwoValues(int localClient, int op, OperandStack* stack, Operand* left, Operand* right) {
  Operand result;
  if (left->type == UI_OPERAND_INT && right->type == UI_OPERAND_INT) {
    IntOperator(op, left->intValue, right->intValue, &result);
    PushOperand(localClient, stack, &result);
  } else if (left->type <= UI_OPERAND_FLOAT && right->type <= UI_OPERAND_FLOAT) {
    FloatOperator(op, AsFloat(left), AsFloat(right), &result);
    PushOperand(localClient, stack, &result);
  } else {
    RunBinary(localClient, op, stack, left, right);
  }
}

inline void RunTwoOperands(int localClient, int op, OperandStack* stack) {
  Operand left, right;
  PopValue(stack, &right);
  PopValue(stack, &left);
  RunTwoValues(localClient, op, stack, &left, &right);
}

void RunStaticDvarIndex(int localClient, int op, int i, const ExpressionStatement* statement, OperandStack* stack);

void RunStaticDvar(int localClient, int op, const ExpressionStatement* statement, OperandStack* stack) {
  Operand index;
  PopValue(stack, &index);
  RunStaticDvarIndex(localClient, op, Operand_ToInt(&index), statement, stack);
}

// The value of static variable i as the read operator gives it.
void ReadStaticDvar(int op, int i, const ExpressionStatement* statement, Operand* out);

// ReadStaticDvar for the number reads of a resolved bool, int or float variable, inline; the
// rest (unresolved, out of the table, other types) through it.
inline void ReadNumberDvar(int op, int i, const ExpressionStatement* statement, Operand* out) {
  const ExpressionSupportingData* support = statement->supportingData;
  const StaticDvarRef* ref =
      support && support->staticDvars && i >= 0 && i < support->staticDvarCount ? support->staticDvars[i] : nullptr;
  const Dvar* dvar = ref ? ref->dvar : nullptr;
  if (dvar) {
    switch (dvar->type) {
      case DVAR_TYPE_BOOL:
        if (op == OP_STATICDVARFLOAT) SetFloat(out, dvar->current.enabled ? 1.0f : 0.0f);
        else SetInt(out, dvar->current.enabled ? 1 : 0);
        return;
      case DVAR_TYPE_INT:
        if (op == OP_STATICDVARFLOAT) SetFloat(out, static_cast<float>(dvar->current.integer));
        else SetInt(out, dvar->current.integer);
        return;
      case DVAR_TYPE_FLOAT:
        if (op == OP_STATICDVARFLOAT) SetFloat(out, dvar->current.value);
        else if (op == OP_STATICDVARBOOL) SetInt(out, fabsf(dvar->current.value) >= 0.01f ? 1 : 0);
        else SetInt(out, TruncToInt(floorf(dvar->current.value + 0.5f)));
        return;
      default: break;
    }
  }
  ReadStaticDvar(op, i, statement, out);
}

void ReadStaticDvar(int op, int i, const ExpressionStatement* statement, Operand* out) {
  Operand& result = *out;
  const ExpressionSupportingData* support = statement ? statement->supportingData : nullptr;
  StaticDvarRef* ref = nullptr;
  if (support && support->staticDvars && i >= 0 && i < support->staticDvarCount) ref = support->staticDvars[i];
  if (ref && !ref->dvar && ref->dvarName) ref->dvar = Dvar_FindByName(ref->dvarName);
  const Dvar* dvar = ref ? ref->dvar : nullptr;
  if (!dvar) {
    if (op == OP_STATICDVARFLOAT) SetFloat(&result, 0.0f);
    else if (op == OP_STATICDVARSTRING) SetString(&result, "");
    else SetInt(&result, 0);
    return;
  }
  // The value text only for the types read through it: formatting it costs more than the rest.
  const bool direct = dvar->type == DVAR_TYPE_BOOL || dvar->type == DVAR_TYPE_INT || dvar->type == DVAR_TYPE_FLOAT ||
                      (dvar->type == DVAR_TYPE_STRING && op == OP_STATICDVARSTRING);
  const char* text = direct ? "" : Dvar_GetValueText(dvar);
  switch (op) {
    case OP_STATICDVARINT:
      if (dvar->type == DVAR_TYPE_BOOL) SetInt(&result, dvar->current.enabled ? 1 : 0);
      else if (dvar->type == DVAR_TYPE_INT) SetInt(&result, dvar->current.integer);
      else if (dvar->type == DVAR_TYPE_FLOAT) SetInt(&result, TruncToInt(floorf(dvar->current.value + 0.5f)));
      else SetInt(&result, ParseInt(text));
      break;
    case OP_STATICDVARBOOL:
      if (dvar->type == DVAR_TYPE_BOOL) SetInt(&result, dvar->current.enabled ? 1 : 0);
      else if (dvar->type == DVAR_TYPE_INT) SetInt(&result, dvar->current.integer);
      else if (dvar->type == DVAR_TYPE_FLOAT) SetInt(&result, fabsf(dvar->current.value) >= 0.01f ? 1 : 0);
      else SetInt(&result, ParseInt(text) != 0);
      break;
    case OP_STATICDVARFLOAT:
      if (dvar->type == DVAR_TYPE_BOOL) SetFloat(&result, dvar->current.enabled ? 1.0f : 0.0f);
      else if (dvar->type == DVAR_TYPE_INT) SetFloat(&result, static_cast<float>(dvar->current.integer));
      else if (dvar->type == DVAR_TYPE_FLOAT) SetFloat(&result, dvar->current.value);
      else SetFloat(&result, ParseFloat(text));
      break;
    default:
      if (dvar->type == DVAR_TYPE_STRING) {
        Expression_SetStringResult(&result, dvar->current.string ? dvar->current.string : "");
      } else {
        SetString(&result, text);
      }
      break;
  }
}

void RunStaticDvarIndex(int localClient, int op, int i, const ExpressionStatement* statement, OperandStack* stack) {
  Operand result;
  ReadStaticDvar(op, i, statement, &result);
  PushOperand(localClient, stack, &result);
}

// Runs pending operators down to (not including) the nearest "(" or function.
void RunDownToBracket(int localClient, const ExpressionStatement* statement, OperatorStack* operators,
                      OperandStack* stack) {
  while (operators->count > 0) {
    const int top = operators->operators[operators->count - 1];
    if (top == OP_LEFTPAREN || IsFunction(top)) return;
    RunNext(localClient, statement, operators, stack);
  }
}

// The left side of "&&" or "||" taken: true when it decided the result, which is then pushed and
// the right side skipped.
inline bool DecideLogical(int localClient, int op, OperandStack* stack) {
  Operand left;
  if (!PopValue(stack, &left)) return false;
  const bool truth = IsTrue(&left);
  if (truth == (op == OP_AND)) return false;
  Operand decided;
  SetInt(&decided, truth ? 1 : 0);
  PushOperand(localClient, stack, &decided);
  return true;
}

void RunLogical(int localClient, int op, const ExpressionStatement* statement, OperatorStack* operators,
                OperandStack* stack) {
  RunDownToBracket(localClient, statement, operators, stack);
  if (!DecideLogical(localClient, op, stack)) return;
  operators->skipDepth = 1;
  operators->skipOperator = op;
}

void RunComma(int localClient, OperandStack* stack) {
  if (stack->count < 1) return;
  OperandList right, left;
  OperandStack_PopList(stack, &right);
  if (stack->count < 1) return;
  OperandStack_PopList(stack, &left);
  OperandList joined;
  OperandList_Concat(localClient, stack, &left, &right, &joined);
  if (stack->count >= stack->capacity) return;
  stack->lists[stack->count++] = joined;
}

// The functions not built yet take their arguments and answer the integer 0, as reserved ids do.
void RunFunctionStandIn(int localClient, OperatorStack* operators, OperandStack* stack) {
  (void)operators;
  if (stack->count > 0) {
    OperandList args;
    OperandStack_PopList(stack, &args);
  }
  Operand zero;
  SetInt(&zero, 0);
  PushOperand(localClient, stack, &zero);
}

// The evaluation stack of one typed evaluation.
struct OwnOperandStack {
  OperandList lists[UI_EVALUATION_STACK_SIZE];
  OperandStack stack = {lists, 0, UI_EVALUATION_STACK_SIZE};
};

bool EvaluateEntries(int localClient, ExpressionStatement* statement, OperandStack* local) {
  OperatorStack operators;
  operators.count = 0;
  operators.skipDepth = 0;
  operators.skipOperator = 0;
  for (int e = 0; e < statement->numEntries; e++) {
    const ExpressionEntry* entry = &statement->entries[e];
    if (entry->type != EET_OPERATOR && entry->type != EET_OPERAND) continue;
    if (operators.count > 0) {
      const int top = operators.operators[operators.count - 1];
      if (top == OP_AND || top == OP_OR) RunNext(localClient, statement, &operators, local);
    }
    if (operators.skipDepth > 0) {
      if (entry->type == EET_OPERATOR) {
        const int op = entry->data.op;
        if (IsFunction(op) || op == OP_LEFTPAREN) {
          operators.skipDepth++;
        } else if (op == OP_RIGHTPAREN) {
          operators.skipDepth--;
        } else if (operators.skipDepth == 1 &&
                   (op == OP_COMMA || (op == OP_OR && operators.skipOperator == OP_AND))) {
          operators.skipDepth = 0;
        }
      }
      if (operators.skipDepth > 0) continue;
    }
    if (entry->type == EET_OPERAND) {
      if (local->count >= local->capacity) return false;
      PushOperand(localClient, local, &entry->data.operand);
      continue;
    }
    const int op = entry->data.op;
    if (op != OP_LEFTPAREN) {
      const int p = Precedence(op);
      const bool leftGroup = op == OP_DIVIDE || op == OP_MODULUS || op == OP_SUBTRACT;
      while (operators.count > 0) {
        const int top = operators.operators[operators.count - 1];
        const int q = Precedence(top);
        if ((q < p && !IsFunction(top)) || (leftGroup && top == op)) {
          RunNext(localClient, statement, &operators, local);
        } else {
          break;
        }
      }
    }
    if (operators.count == UI_OPERATOR_STACK_SIZE) return false;
    operators.operators[operators.count++] = op;
  }
  while (operators.count > 0) RunNext(localClient, statement, &operators, local);
  return local->count == 1 && local->lists[0].count == 1;
}

// Compiled programs. The token walk above decides which operator runs next from the operator
// stack alone, never from a value, except where "&&" or "||" decides its result and skips the
// right side. A statement is therefore walked once with the operator stack held at compile time,
// writing down the pushes and operator runs the walk would make, with a branch where a logical
// operator may skip; running that list over the same operand stack gives the walk's results.

enum ProgramStepKind : uint8_t {
  STEP_PUSH,     // arg: the entry whose operand is pushed
  STEP_PUSH_VALUE,  // the same for an int, float or string: nothing to resolve
  // A static variable read whose index is the int the step before pushed (arg); the read is
  // done here and the step after, the read itself, stepped over.
  STEP_STATIC_READ,
  STEP_RUN,      // op: the operator run
  STEP_LOGICAL,  // op: "&&" or "||"; arg: the step that continues when it decided the result
  STEP_JUMP,     // arg: the next step
  STEP_FAIL,
  STEP_END,
};

struct ProgramStep {
  uint8_t kind;
  uint16_t op;
  int32_t arg;
};

constexpr int EXPRESSION_PROGRAM_SLOTS = 4096;
constexpr int EXPRESSION_PROGRAM_STEPS = 65536;
constexpr int EXPRESSION_PROGRAM_ENTRIES = 65536;
// Past these a statement is walked instead.
constexpr int EXPRESSION_PROGRAM_MAX_ENTRIES = 512;
constexpr int EXPRESSION_PROGRAM_MAX_STEPS = 2048;
constexpr int EXPRESSION_PROGRAM_MAX_STATES = 256;
constexpr int EXPRESSION_PROGRAM_MAX_FORKS = 256;

struct ExpressionProgram {
  const ExpressionStatement* statement;
  int32_t numEntries;
  int32_t firstEntry;  // the entries compiled from, to tell a changed statement
  int32_t firstStep;   // -1: walked
  int32_t numberDepth;  // > 0: a program of numbers only, whose stack is at most this deep
  int32_t firstNumberStep;  // its typed form, -1: none
};

// A program of numbers whose every value has one type wherever it is reached, with its
// operands read from the entries once, at compile time: values need no type tags and a
// constant right operand joins its operator.
enum NumberStepCode : uint8_t {
  NUM_PUSH,       // value
  NUM_READ,       // op, index: a static variable read
  NUM_READ_TOP,   // op: the read of the index on top (float when types & 1)
  NUM_BINARY,     // op over the two on top; types: bit 0 left, bit 1 right is a float
  NUM_BINARY_VALUE,  // op over the top and value
  NUM_READ_BINARY_VALUE,  // op over the read of readOp, index and value
  NUM_NEGATE,     // the lone "-"; types & 1: a float
  NUM_NOT,        // types & 1: a float
  NUM_LOGICAL,    // op "&&"/"||" on the top (types & 1: a float); next: where it decided
  NUM_JUMP,       // next
  NUM_END,        // types & 1: the one value is a float
  NUM_FAIL,
};

union NumberWord {
  int32_t i;
  float f;
  uint32_t bits;
};

struct NumberStep;
// Each step runs through the handler made for its code, operator and types, so that running it
// decides nothing that compiling it decided. The value on top travels in a register from one
// handler to the next, which each handler calls last (so as a jump); below points past the
// values under it.
using NumberHandler = bool (*)(const NumberStep* s, NumberWord* below, NumberWord top,
                               const ExpressionStatement* statement, Operand* out);

// Only what running needs, so that a statement's steps share few cache lines.
struct NumberStep {
  NumberHandler run;
  NumberWord value;
  int32_t arg;  // a read's variable index, a jump's distance in steps
};
static_assert(sizeof(NumberStep) == 16);

// A typed step as compiled, before it is packed.
struct NumberCode {
  NumberStepCode code;
  uint8_t op;
  uint8_t types;
  uint8_t readOp;
  int32_t next;
  int32_t index;
  NumberWord value;
};

struct ExpressionPrograms {
  ExpressionProgram slots[EXPRESSION_PROGRAM_SLOTS];
  ProgramStep steps[EXPRESSION_PROGRAM_STEPS];
  ExpressionEntry entries[EXPRESSION_PROGRAM_ENTRIES];
  NumberStep numberSteps[EXPRESSION_PROGRAM_STEPS];
  int slotCount;
  int stepCount;
  int numberStepCount;
  int entryCount;
  bool walkForTest;
};
ExpressionPrograms s_programs;

// A point of the walk: before (phase 0) or after (phase 1) the pending "&&"/"||" runs at entry.
struct CompiledState {
  int entry;
  int phase;
  int opCount;
  int pc;
  int next;  // the next state remembered at the same entry
  int ops[UI_OPERATOR_STACK_SIZE];
};

// A logical operator's skip, compiled after the path that continues past it.
struct CompileFork {
  int entry;
  int skipOperator;
  int pc;
  int opCount;
  int ops[UI_OPERATOR_STACK_SIZE];
};

enum RunContext { RUN_AT_ENTRY, RUN_AT_END, RUN_INNER };

struct ProgramBuilder {
  const ExpressionStatement* statement;
  ProgramStep steps[EXPRESSION_PROGRAM_MAX_STEPS];
  int stepCount;
  int ops[UI_OPERATOR_STACK_SIZE];
  int opCount;
  CompiledState states[EXPRESSION_PROGRAM_MAX_STATES];
  int stateCount;
  // The states by entry, so that a lookup reads only those of its entry.
  int firstState[EXPRESSION_PROGRAM_MAX_ENTRIES + 1];
  CompileFork forks[EXPRESSION_PROGRAM_MAX_FORKS];
  int forkCount;
  bool failed;
};
ProgramBuilder s_builder;

int EmitStep(ProgramBuilder* b, ProgramStepKind kind, int op, int arg) {
  if (b->stepCount == EXPRESSION_PROGRAM_MAX_STEPS) {
    b->failed = true;
    return 0;
  }
  b->steps[b->stepCount] = {kind, static_cast<uint16_t>(op), arg};
  return b->stepCount++;
}

bool IsValidEntry(const ExpressionEntry* e) { return e->type == EET_OPERATOR || e->type == EET_OPERAND; }

void EmitRunTop(ProgramBuilder* b, RunContext context, int entry);

// What RunDownToBracket runs.
void EmitDownToBracket(ProgramBuilder* b) {
  while (b->opCount > 0 && !b->failed) {
    const int top = b->ops[b->opCount - 1];
    if (top == OP_LEFTPAREN || IsFunction(top)) return;
    EmitRunTop(b, RUN_INNER, 0);
  }
}

// What RunOperator does with the operator stack's top.
void EmitRunTop(ProgramBuilder* b, RunContext context, int entry) {
  if (b->opCount < 1) return;
  const int op = b->ops[--b->opCount];
  switch (op) {
    case OP_RIGHTPAREN:
      while (b->opCount > 0 && !b->failed) {
        const int top = b->ops[b->opCount - 1];
        EmitRunTop(b, RUN_INNER, 0);
        if (top == OP_LEFTPAREN || IsFunction(top)) break;
      }
      return;
    case OP_NOOP:
    case OP_LEFTPAREN: return;
    case OP_STATICDVARINT:
    case OP_STATICDVARBOOL:
    case OP_STATICDVARFLOAT:
    case OP_STATICDVARSTRING: {
      ProgramStep* last = b->stepCount > 0 ? &b->steps[b->stepCount - 1] : nullptr;
      EmitStep(b, STEP_RUN, op, 0);
      const ExpressionEntry* e = last && last->kind == STEP_PUSH_VALUE ? &b->statement->entries[last->arg] : nullptr;
      if (!b->failed && e && e->data.operand.type == UI_OPERAND_INT) {
        // The read stays in place for a jump that lands on it.
        last->kind = STEP_STATIC_READ;
        last->op = static_cast<uint16_t>(op);
      }
      return;
    }
    case OP_AND:
    case OP_OR: {
      // A logical operator waits on top of the stack for the next entry; nowhere else can a
      // skip start. Anything else is walked.
      if (context == RUN_INNER) {
        b->failed = true;
        return;
      }
      EmitDownToBracket(b);
      const int pc = EmitStep(b, STEP_LOGICAL, op, 0);
      if (b->failed) return;
      if (context == RUN_AT_END) {
        b->steps[pc].arg = pc + 1;  // no entries left to skip
        return;
      }
      if (b->forkCount == EXPRESSION_PROGRAM_MAX_FORKS) {
        b->failed = true;
        return;
      }
      CompileFork* fork = &b->forks[b->forkCount++];
      fork->entry = entry;
      fork->skipOperator = op;
      fork->pc = pc;
      fork->opCount = b->opCount;
      memcpy(fork->ops, b->ops, sizeof(int) * static_cast<size_t>(b->opCount));
      return;
    }
    default:
      if (op > OP_NOOP && op < UI_OPERATOR_COUNT) EmitStep(b, STEP_RUN, op, 0);
      return;
  }
}

int FindState(const ProgramBuilder* b, int entry, int phase) {
  for (int i = b->firstState[entry]; i >= 0; i = b->states[i].next) {
    const CompiledState* s = &b->states[i];
    if (s->entry == entry && s->phase == phase && s->opCount == b->opCount &&
        memcmp(s->ops, b->ops, sizeof(int) * static_cast<size_t>(b->opCount)) == 0) {
      return s->pc;
    }
  }
  return -1;
}

void RememberState(ProgramBuilder* b, int entry, int phase) {
  if (b->stateCount == EXPRESSION_PROGRAM_MAX_STATES) return;  // only fewer shared tails
  CompiledState* s = &b->states[b->stateCount];
  s->next = b->firstState[entry];
  b->firstState[entry] = b->stateCount++;
  s->entry = entry;
  s->phase = phase;
  s->opCount = b->opCount;
  s->pc = b->stepCount;
  memcpy(s->ops, b->ops, sizeof(int) * static_cast<size_t>(b->opCount));
}

// EvaluateEntries from one point of its walk, with no skip under way.
void CompilePath(ProgramBuilder* b, int entry, int phase) {
  const ExpressionStatement* st = b->statement;
  const int n = st->numEntries;
  while (!b->failed) {
    while (entry < n && !IsValidEntry(&st->entries[entry])) {
      entry++;
      phase = 0;
    }
    if (entry == n) phase = 0;
    const int seen = FindState(b, entry, phase);
    if (seen >= 0) {
      EmitStep(b, STEP_JUMP, 0, seen);
      return;
    }
    RememberState(b, entry, phase);
    if (entry == n) {
      while (b->opCount > 0 && !b->failed) EmitRunTop(b, RUN_AT_END, 0);
      EmitStep(b, STEP_END, 0, 0);
      return;
    }
    if (phase == 0) {
      if (b->opCount > 0) {
        const int top = b->ops[b->opCount - 1];
        if (top == OP_AND || top == OP_OR) EmitRunTop(b, RUN_AT_ENTRY, entry);
      }
      phase = 1;
      continue;
    }
    const ExpressionEntry* e = &st->entries[entry];
    entry++;
    phase = 0;
    if (e->type == EET_OPERAND) {
      EmitStep(b, e->data.operand.type == UI_OPERAND_STATEMENT ? STEP_PUSH : STEP_PUSH_VALUE, 0, entry - 1);
      continue;
    }
    const int op = e->data.op;
    if (op != OP_LEFTPAREN) {
      const int p = Precedence(op);
      const bool leftGroup = op == OP_DIVIDE || op == OP_MODULUS || op == OP_SUBTRACT;
      while (b->opCount > 0 && !b->failed) {
        const int top = b->ops[b->opCount - 1];
        if (!((Precedence(top) < p && !IsFunction(top)) || (leftGroup && top == op))) break;
        EmitRunTop(b, RUN_INNER, 0);
      }
    }
    if (b->opCount == UI_OPERATOR_STACK_SIZE) {
      EmitStep(b, STEP_FAIL, 0, 0);
      return;
    }
    b->ops[b->opCount++] = op;
  }
}

// The skip a decided logical operator starts, then the walk from where it ends.
void CompileSkip(ProgramBuilder* b, const CompileFork* fork) {
  const ExpressionStatement* st = b->statement;
  const int n = st->numEntries;
  int depth = 1;
  int entry = fork->entry;
  for (; entry < n; entry++) {
    const ExpressionEntry* e = &st->entries[entry];
    if (!IsValidEntry(e)) continue;
    if (e->type == EET_OPERATOR) {
      const int op = e->data.op;
      if (IsFunction(op) || op == OP_LEFTPAREN) {
        depth++;
      } else if (op == OP_RIGHTPAREN) {
        depth--;
      } else if (depth == 1 && (op == OP_COMMA || (op == OP_OR && fork->skipOperator == OP_AND))) {
        depth = 0;
      }
    }
    if (depth <= 0) break;
  }
  b->opCount = fork->opCount;
  memcpy(b->ops, fork->ops, sizeof(int) * static_cast<size_t>(fork->opCount));
  b->steps[fork->pc].arg = b->stepCount;
  CompilePath(b, entry, 1);
}

bool CompileStatement(ProgramBuilder* b, const ExpressionStatement* st) {
  b->statement = st;
  b->stepCount = 0;
  b->opCount = 0;
  b->stateCount = 0;
  for (int e = 0; e <= st->numEntries; e++) b->firstState[e] = -1;
  b->forkCount = 0;
  b->failed = false;
  CompilePath(b, 0, 0);
  for (int f = 0; f < b->forkCount && !b->failed; f++) CompileSkip(b, &b->forks[f]);
  return !b->failed;
}

// Every word of every entry, with no early exit: statements are short and almost always equal,
// and the compare waits mostly on memory. The words go straight from memory into the compare.
inline bool SameEntries(const ExpressionEntry* a, const ExpressionEntry* b, int n) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  uint64_t low = 0, high = 0;
  for (size_t at = 0, end = sizeof(ExpressionEntry) * static_cast<size_t>(n); at < end; at += 16) {
    uint64_t x0, x1, y0, y1;
    memcpy(&x0, x + at, 8);
    memcpy(&x1, x + at + 8, 8);
    memcpy(&y0, y + at, 8);
    memcpy(&y1, y + at + 8, 8);
    low |= x0 ^ y0;
    high |= x1 ^ y1;
  }
  return (low | high) == 0;
}

void ResetPrograms() {
  s_programs.slotCount = 0;
  s_programs.stepCount = 0;
  s_programs.numberStepCount = 0;
  s_programs.entryCount = 0;
}


// A program of numbers only: int and float pushes, static variable reads as numbers, the
// arithmetic, comparison, "!" and lone "-" operators, "&&"/"||" and jumps, with every step
// reached at one stack depth that its operator's operands fit. Such a program runs on a small
// stack of values instead of operand lists, with the same results. Its deepest stack, or 0.
constexpr int EXPRESSION_NUMBER_DEPTH = 16;
// Longer programs of numbers run stepped: each typed step calls the next, which only an
// optimised build turns into a jump.
constexpr int EXPRESSION_NUMBER_MAX_STEPS = 64;

bool IsNumberStaticRead(int op) {
  return op == OP_STATICDVARINT || op == OP_STATICDVARBOOL || op == OP_STATICDVARFLOAT;
}

// The depth after the operator at depth d, -1 when it is not a number operator there.
int NumberStepDepth(int op, int d) {
  if (op < 32 && (kTwoOperandOperators >> op & 1u)) return d >= 2 ? d - 1 : -1;
  if (op == OP_SUBTRACT) return d >= 2 ? d - 1 : (d == 1 ? 1 : -1);
  if (op == OP_NOT || IsNumberStaticRead(op)) return d >= 1 ? d : -1;
  if (op == OP_LEFTPAREN || op == OP_RIGHTPAREN || op == OP_NOOP) return d;
  return -1;
}

int NumberProgramDepth(const ExpressionStatement* st, const ProgramStep* steps, int count) {
  int8_t depth[EXPRESSION_PROGRAM_MAX_STEPS];
  int pending[EXPRESSION_PROGRAM_MAX_STEPS];
  memset(depth, -1, sizeof(int8_t) * static_cast<size_t>(count));
  int deepest = 1, n = 0;
  // Each step's depth, reached once: a second arrival at another depth disqualifies.
  const auto reach = [&](int pc, int d) {
    if (pc < 0 || pc >= count || d < 0 || d > EXPRESSION_NUMBER_DEPTH) return false;
    if (depth[pc] >= 0) return depth[pc] == d;
    depth[pc] = static_cast<int8_t>(d);
    pending[n++] = pc;
    if (d > deepest) deepest = d;
    return true;
  };
  if (!reach(0, 0)) return 0;
  while (n > 0) {
    const int pc = pending[--n];
    const ProgramStep* step = &steps[pc];
    const int d = depth[pc];
    bool ok = true;
    switch (step->kind) {
      case STEP_PUSH_VALUE: {
        const uint32_t type = st->entries[step->arg].data.operand.type;
        ok = (type == UI_OPERAND_INT || type == UI_OPERAND_FLOAT) && reach(pc + 1, d + 1);
        break;
      }
      case STEP_STATIC_READ: ok = IsNumberStaticRead(step->op) && reach(pc + 2, d + 1); break;
      case STEP_RUN: ok = reach(pc + 1, NumberStepDepth(step->op, d)); break;
      case STEP_LOGICAL: ok = d >= 1 && reach(step->arg, d) && reach(pc + 1, d - 1); break;
      case STEP_JUMP: ok = reach(step->arg, d); break;
      case STEP_FAIL:
      case STEP_END: break;
      default: ok = false;
    }
    if (!ok) return 0;
  }
  return deepest;
}

// RunProgram for a program of numbers only, its one value into out.
bool RunNumberProgram(const ExpressionStatement* statement, const ProgramStep* steps, Operand* out) {
  Operand v[EXPRESSION_NUMBER_DEPTH + 1];
  int sp = 0;
  for (int pc = 0;;) {
    const ProgramStep* step = &steps[pc++];
    switch (step->kind) {
      case STEP_PUSH_VALUE: v[sp++] = statement->entries[step->arg].data.operand; break;
      case STEP_STATIC_READ:
        ReadNumberDvar(step->op, statement->entries[step->arg].data.operand.intValue, statement, &v[sp++]);
        pc++;
        break;
      case STEP_RUN: {
        const int op = step->op;
        if ((op < 32 && (kTwoOperandOperators >> op & 1u)) || (op == OP_SUBTRACT && sp >= 2)) {
          Operand* left = &v[sp - 2];
          const Operand* right = &v[sp - 1];
          if (left->type == UI_OPERAND_INT && right->type == UI_OPERAND_INT) {
            IntOperator(op, left->intValue, right->intValue, left);
          } else {
            FloatOperator(op, AsFloat(left), AsFloat(right), left);
          }
          sp--;
        } else if (op == OP_SUBTRACT) {
          const Operand value = v[0];
          Negate(&value, &v[0]);
        } else if (op == OP_NOT) {
          const Operand value = v[sp - 1];
          Not(&value, &v[sp - 1]);
        } else if (IsNumberStaticRead(op)) {
          ReadNumberDvar(op, Operand_ToInt(&v[sp - 1]), statement, &v[sp - 1]);
        }
        break;
      }
      case STEP_LOGICAL: {
        const bool truth = IsTrue(&v[sp - 1]);
        if (truth == (step->op == OP_AND)) {
          sp--;
        } else {
          SetInt(&v[sp - 1], truth ? 1 : 0);
          pc = step->arg;
        }
        break;
      }
      case STEP_JUMP: pc = step->arg; break;
      case STEP_FAIL: return false;
      default:
        if (sp != 1) return false;
        *out = v[0];
        return true;
    }
  }
}

// The typed form of a program of numbers, into out (at most count steps); 0 when some value is
// reached with two types, or the program's shape is not the one the typed form runs.
struct NumberState {
  int8_t depth;  // -1: not reached
  uint16_t floats;  // bit j: slot j holds a float
};
struct NumberCompiler {
  NumberState states[EXPRESSION_PROGRAM_MAX_STEPS];
  int pending[EXPRESSION_PROGRAM_MAX_STEPS];
  bool target[EXPRESSION_PROGRAM_MAX_STEPS];
  int codeOf[EXPRESSION_PROGRAM_MAX_STEPS + 1];
  NumberCode codes[EXPRESSION_PROGRAM_MAX_STEPS];
};
NumberCompiler s_numbers;

bool IsFloat(uint16_t floats, int slot) { return floats >> slot & 1u; }
uint16_t WithSlot(uint16_t floats, int slot, bool isFloat) {
  const uint16_t bit = static_cast<uint16_t>(1u << slot);
  return static_cast<uint16_t>(isFloat ? floats | bit : floats & ~bit);
}
// Only the slots below depth count.
uint16_t Below(uint16_t floats, int depth) { return static_cast<uint16_t>(floats & ((1u << depth) - 1u)); }

bool TypeNumberSteps(const ExpressionStatement* st, const ProgramStep* steps, int count) {
  NumberCompiler* c = &s_numbers;
  for (int pc = 0; pc < count; pc++) {
    c->states[pc] = {-1, 0};
    c->target[pc] = false;
  }
  int n = 0;
  const auto reach = [&](int pc, int d, uint16_t floats) {
    if (pc < 0 || pc >= count || d < 0 || d > EXPRESSION_NUMBER_DEPTH) return false;
    floats = Below(floats, d);
    NumberState* state = &c->states[pc];
    if (state->depth >= 0) return state->depth == d && state->floats == floats;
    *state = {static_cast<int8_t>(d), floats};
    c->pending[n++] = pc;
    return true;
  };
  if (!reach(0, 0, 0)) return false;
  while (n > 0) {
    const int pc = c->pending[--n];
    const ProgramStep* step = &steps[pc];
    const int d = c->states[pc].depth;
    const uint16_t f = c->states[pc].floats;
    bool ok = true;
    switch (step->kind) {
      case STEP_PUSH_VALUE:
        ok = reach(pc + 1, d + 1, WithSlot(f, d, st->entries[step->arg].data.operand.type == UI_OPERAND_FLOAT));
        break;
      case STEP_STATIC_READ: ok = reach(pc + 2, d + 1, WithSlot(f, d, step->op == OP_STATICDVARFLOAT)); break;
      case STEP_RUN: {
        const int op = step->op;
        if (IsNumberOperator(op) && d >= 2) {
          const bool anyFloat = IsFloat(f, d - 2) || IsFloat(f, d - 1);
          ok = reach(pc + 1, d - 1, WithSlot(f, d - 2, anyFloat && GivesFloat(op)));
        } else if (op == OP_LEFTPAREN || op == OP_RIGHTPAREN || op == OP_NOOP) {
          ok = reach(pc + 1, d, f);
        } else if (op == OP_SUBTRACT) {
          ok = d >= 1 && reach(pc + 1, d, f);
        } else if (op == OP_NOT) {
          ok = d >= 1 && reach(pc + 1, d, WithSlot(f, d - 1, false));
        } else {
          ok = d >= 1 && reach(pc + 1, d, WithSlot(f, d - 1, op == OP_STATICDVARFLOAT));
        }
        break;
      }
      case STEP_LOGICAL:
        c->target[step->arg] = true;
        ok = d >= 1 && reach(step->arg, d, WithSlot(f, d - 1, false)) && reach(pc + 1, d - 1, f);
        break;
      case STEP_JUMP:
        c->target[step->arg] = true;
        ok = reach(step->arg, d, f);
        break;
      default: break;
    }
    if (!ok) return false;
  }
  // A read stepped over is never arrived at.
  for (int pc = 0; pc + 1 < count; pc++) {
    if (steps[pc].kind == STEP_STATIC_READ && c->states[pc].depth >= 0 && c->target[pc + 1]) return false;
  }
  return true;
}

NumberWord EntryWord(const ExpressionStatement* st, int entry) {
  NumberWord w;
  memcpy(&w, &st->entries[entry].data.operand, sizeof(w));
  return w;
}

inline NumberWord ReadNumberWord(int op, int index, const ExpressionStatement* statement) {
  Operand v;
  ReadNumberDvar(op, index, statement, &v);
  NumberWord w;
  w.i = v.intValue;
  return w;
}

inline float AsFloat(NumberWord w, bool isFloat) { return isFloat ? w.f : static_cast<float>(w.i); }

template <int Op, int Types>
inline NumberWord Binary(NumberWord a, NumberWord b) {
  NumberWord w;
  if (Types == 0) w.i = IntResult(Op, a.i, b.i);
  else w.bits = FloatResultBits(Op, AsFloat(a, Types & 1), AsFloat(b, Types & 2));
  return w;
}

// The next step, given the stack as the step leaves it.
#define NUM_CONTINUE(step, below, top) return (step)->run((step), (below), (top), statement, out)

bool NumPush(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
             Operand* out) {
  *below = top;
  NUM_CONTINUE(s + 1, below + 1, s->value);
}

template <int Op>
bool NumRead(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
             Operand* out) {
  *below = top;
  NUM_CONTINUE(s + 1, below + 1, ReadNumberWord(Op, s->arg, statement));
}

template <int Op, int Types>
bool NumReadTop(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
                Operand* out) {
  const int index = Types ? TruncToInt(top.f) : top.i;
  NUM_CONTINUE(s + 1, below, ReadNumberWord(Op, index, statement));
}

template <int Op, int Types>
bool NumBinary(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
               Operand* out) {
  NUM_CONTINUE(s + 1, below - 1, (Binary<Op, Types>(below[-1], top)));
}

template <int Op, int Types>
bool NumBinaryValue(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
                    Operand* out) {
  NUM_CONTINUE(s + 1, below, (Binary<Op, Types>(top, s->value)));
}

template <int ReadOp, int Op, int Types>
bool NumReadBinaryValue(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
                        Operand* out) {
  *below = top;
  NUM_CONTINUE(s + 1, below + 1, (Binary<Op, Types>(ReadNumberWord(ReadOp, s->arg, statement), s->value)));
}

template <int Types>
bool NumNegate(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
               Operand* out) {
  // Only ever the one value on the stack.
  if (Types) top.f = -top.f;
  else top.i = static_cast<int32_t>(0u - static_cast<uint32_t>(top.i));
  NUM_CONTINUE(s + 1, below, top);
}

template <int Types>
bool NumNot(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
            Operand* out) {
  top.i = Types ? top.f == 0.0f : top.i == 0;
  NUM_CONTINUE(s + 1, below, top);
}

template <bool And, int Types>
bool NumLogical(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
                Operand* out) {
  const bool truth = Types ? top.f != 0.0f || std::isnan(top.f) : top.i != 0;
  if (truth == And) NUM_CONTINUE(s + 1, below - 1, below[-1]);
  top.i = truth ? 1 : 0;
  NUM_CONTINUE(s + s->arg, below, top);
}

bool NumJump(const NumberStep* s, NumberWord* below, NumberWord top, const ExpressionStatement* statement,
             Operand* out) {
  NUM_CONTINUE(s + s->arg, below, top);
}

#undef NUM_CONTINUE

template <int Types>
bool NumEnd(const NumberStep*, NumberWord*, NumberWord top, const ExpressionStatement*, Operand* out) {
  SetWord(out, top.bits, Types ? UI_OPERAND_FLOAT : UI_OPERAND_INT);
  return true;
}

bool NumFail(const NumberStep*, NumberWord*, NumberWord, const ExpressionStatement*, Operand*) { return false; }

// The handlers of one number operator: over the two on top, over the top and a value, and over
// a read (as int, bool, float) and a value; by types.
template <int Op>
constexpr NumberHandler kOperatorHandlers[5][4] = {
    {NumBinary<Op, 0>, NumBinary<Op, 1>, NumBinary<Op, 2>, NumBinary<Op, 3>},
    {NumBinaryValue<Op, 0>, NumBinaryValue<Op, 1>, NumBinaryValue<Op, 2>, NumBinaryValue<Op, 3>},
    {NumReadBinaryValue<OP_STATICDVARINT, Op, 0>, NumReadBinaryValue<OP_STATICDVARINT, Op, 1>,
     NumReadBinaryValue<OP_STATICDVARINT, Op, 2>, NumReadBinaryValue<OP_STATICDVARINT, Op, 3>},
    {NumReadBinaryValue<OP_STATICDVARBOOL, Op, 0>, NumReadBinaryValue<OP_STATICDVARBOOL, Op, 1>,
     NumReadBinaryValue<OP_STATICDVARBOOL, Op, 2>, NumReadBinaryValue<OP_STATICDVARBOOL, Op, 3>},
    {NumReadBinaryValue<OP_STATICDVARFLOAT, Op, 0>, NumReadBinaryValue<OP_STATICDVARFLOAT, Op, 1>,
     NumReadBinaryValue<OP_STATICDVARFLOAT, Op, 2>, NumReadBinaryValue<OP_STATICDVARFLOAT, Op, 3>},
};

NumberHandler OperatorHandler(int form, int op, int types) {
#define NUM_OPERATOR_CASE(OP) \
  case OP: return kOperatorHandlers<OP>[form][types];
  switch (op) {
    NUM_OPERATOR_CASE(OP_MULTIPLY)
    NUM_OPERATOR_CASE(OP_DIVIDE)
    NUM_OPERATOR_CASE(OP_MODULUS)
    NUM_OPERATOR_CASE(OP_ADD)
    NUM_OPERATOR_CASE(OP_SUBTRACT)
    NUM_OPERATOR_CASE(OP_LESSTHAN)
    NUM_OPERATOR_CASE(OP_LESSTHANEQUALTO)
    NUM_OPERATOR_CASE(OP_GREATERTHAN)
    NUM_OPERATOR_CASE(OP_GREATERTHANEQUALTO)
    NUM_OPERATOR_CASE(OP_EQUALS)
    NUM_OPERATOR_CASE(OP_NOTEQUAL)
    NUM_OPERATOR_CASE(OP_BITWISEAND)
    NUM_OPERATOR_CASE(OP_BITWISEOR)
    default: return NumFail;
  }
#undef NUM_OPERATOR_CASE
}

NumberHandler NumberHandlerFor(const NumberCode* s) {
  const int t = s->types & 3, top = s->types & 1;
  const int readOp = s->op == OP_STATICDVARFLOAT || s->op == OP_STATICDVARBOOL ? static_cast<int>(s->op) : OP_STATICDVARINT;
  switch (s->code) {
    case NUM_PUSH: return NumPush;
    case NUM_READ:
      return readOp == OP_STATICDVARFLOAT ? NumRead<OP_STATICDVARFLOAT>
             : readOp == OP_STATICDVARBOOL ? NumRead<OP_STATICDVARBOOL>
                                           : NumRead<OP_STATICDVARINT>;
    case NUM_READ_TOP:
      if (readOp == OP_STATICDVARFLOAT) return top ? NumReadTop<OP_STATICDVARFLOAT, 1> : NumReadTop<OP_STATICDVARFLOAT, 0>;
      if (readOp == OP_STATICDVARBOOL) return top ? NumReadTop<OP_STATICDVARBOOL, 1> : NumReadTop<OP_STATICDVARBOOL, 0>;
      return top ? NumReadTop<OP_STATICDVARINT, 1> : NumReadTop<OP_STATICDVARINT, 0>;
    case NUM_BINARY: return OperatorHandler(0, s->op, t);
    case NUM_BINARY_VALUE: return OperatorHandler(1, s->op, t);
    case NUM_READ_BINARY_VALUE:
      return OperatorHandler(s->readOp == OP_STATICDVARFLOAT ? 4 : s->readOp == OP_STATICDVARBOOL ? 3 : 2, s->op, t);
    case NUM_NEGATE: return top ? NumNegate<1> : NumNegate<0>;
    case NUM_NOT: return top ? NumNot<1> : NumNot<0>;
    case NUM_LOGICAL:
      if (s->op == OP_AND) return top ? NumLogical<true, 1> : NumLogical<true, 0>;
      return top ? NumLogical<false, 1> : NumLogical<false, 0>;
    case NUM_JUMP: return NumJump;
    case NUM_END: return top ? NumEnd<1> : NumEnd<0>;
    default: return NumFail;
  }
}

// True when the push at pc is the right operand of the number operator after it, which nothing
// jumps to.
bool JoinsOperator(const ProgramStep* steps, int count, int pc) {
  return pc + 1 < count && steps[pc + 1].kind == STEP_RUN && IsNumberOperator(steps[pc + 1].op) &&
         !s_numbers.target[pc] && !s_numbers.target[pc + 1];
}

// The operand's value; an int beside a float (*isFloat set on entry) is converted once here, as
// the operator would convert it every time.
NumberWord OperandValue(const ExpressionStatement* st, int entry, uint8_t* isFloat) {
  NumberWord w = EntryWord(st, entry);
  const bool entryFloat = st->entries[entry].data.operand.type == UI_OPERAND_FLOAT;
  if (!entryFloat && *isFloat) w.f = static_cast<float>(w.i);
  else *isFloat = entryFloat ? 1 : 0;
  return w;
}

int CompileNumberSteps(const ExpressionStatement* st, const ProgramStep* steps, int count, NumberStep* out) {
  if (!TypeNumberSteps(st, steps, count)) return 0;
  NumberCompiler* c = &s_numbers;
  int k = 0;
  const auto emit = [&](NumberStepCode code, int op, uint8_t types) -> NumberCode* {
    c->codes[k] = {code, static_cast<uint8_t>(op), types, 0, 0, 0, {0}};
    return &c->codes[k++];
  };
  for (int pc = 0; pc < count; pc++) {
    c->codeOf[pc] = k;
    const NumberState state = c->states[pc];
    if (state.depth < 0) continue;  // never run
    const ProgramStep* step = &steps[pc];
    const int d = state.depth;
    const uint8_t top = d >= 1 && IsFloat(state.floats, d - 1) ? 1 : 0;
    switch (step->kind) {
      case STEP_PUSH_VALUE:
        if (d >= 1 && JoinsOperator(steps, count, pc)) {
          uint8_t isFloat = top;
          const NumberWord value = OperandValue(st, step->arg, &isFloat);
          NumberCode* s = emit(NUM_BINARY_VALUE, steps[pc + 1].op, static_cast<uint8_t>(top | isFloat << 1));
          s->value = value;
          c->codeOf[++pc] = k - 1;
        } else {
          uint8_t isFloat = 0;
          const NumberWord value = OperandValue(st, step->arg, &isFloat);
          emit(NUM_PUSH, 0, isFloat)->value = value;
        }
        break;
      case STEP_STATIC_READ: {
        const int index = EntryWord(st, step->arg).i;
        c->codeOf[++pc] = k;  // stepped over
        if (pc + 1 < count && steps[pc + 1].kind == STEP_PUSH_VALUE && JoinsOperator(steps, count, pc + 1)) {
          const uint8_t readFloat = step->op == OP_STATICDVARFLOAT ? 1 : 0;
          uint8_t isFloat = readFloat;
          const NumberWord value = OperandValue(st, steps[pc + 1].arg, &isFloat);
          NumberCode* s = emit(NUM_READ_BINARY_VALUE, steps[pc + 2].op, static_cast<uint8_t>(readFloat | isFloat << 1));
          s->readOp = static_cast<uint8_t>(step->op);
          s->index = index;
          s->value = value;
          c->codeOf[++pc] = k - 1;
          c->codeOf[++pc] = k - 1;
        } else {
          emit(NUM_READ, step->op, 0)->index = index;
        }
        break;
      }
      case STEP_RUN: {
        const int op = step->op;
        if (IsNumberOperator(op) && d >= 2) {
          emit(NUM_BINARY, op, static_cast<uint8_t>((IsFloat(state.floats, d - 2) ? 1 : 0) | top << 1));
        } else if (op == OP_SUBTRACT) {
          emit(NUM_NEGATE, op, top);
        } else if (op == OP_NOT) {
          emit(NUM_NOT, op, top);
        } else if (IsNumberStaticRead(op)) {
          emit(NUM_READ_TOP, op, top);
        }
        break;
      }
      case STEP_LOGICAL: emit(NUM_LOGICAL, step->op, top)->next = step->arg; break;
      case STEP_JUMP: emit(NUM_JUMP, 0, 0)->next = step->arg; break;
      case STEP_END:
        if (d == 1) emit(NUM_END, 0, top);
        else emit(NUM_FAIL, 0, 0);
        break;
      default: emit(NUM_FAIL, 0, 0); break;
    }
  }
  c->codeOf[count] = k;
  if (k > EXPRESSION_NUMBER_MAX_STEPS) return 0;
  for (int i = 0; i < k; i++) {
    const NumberCode* code = &c->codes[i];
    // Jumps are by steps from their own.
    const bool jumps = code->code == NUM_LOGICAL || code->code == NUM_JUMP;
    out[i] = {NumberHandlerFor(code), code->value, jumps ? c->codeOf[code->next] - i : code->index};
  }
  return k;
}

inline bool RunNumberSteps(const ExpressionStatement* statement, const NumberStep* code, Operand* out) {
  // The first push stores the empty top, so one word more than the deepest stack.
  NumberWord below[EXPRESSION_NUMBER_DEPTH + 1];
  return code->run(code, below, NumberWord{0}, statement, out);
}

// The program compiled for the statement as it stands, or null; *known is false when there is
// none yet.
inline const ExpressionProgram* CompiledProgram(const ExpressionStatement* st, bool* known) {
  const int n = st->numEntries;
  const int slot = st->programSlot;
  *known = false;
  if (slot < 0 || slot >= s_programs.slotCount) return nullptr;
  const ExpressionProgram* p = &s_programs.slots[slot];
  if (p->statement != st || p->numEntries != n || !SameEntries(&s_programs.entries[p->firstEntry], st->entries, n)) {
    return nullptr;
  }
  *known = true;
  return p->firstStep >= 0 ? p : nullptr;
}

[[gnu::noinline]] const ExpressionProgram* CompileProgram(ExpressionStatement* st);

// The statement's program, compiled on its first evaluation; null when it is walked.
inline const ExpressionProgram* FindProgram(ExpressionStatement* st) {
  if (st->numEntries > EXPRESSION_PROGRAM_MAX_ENTRIES) return nullptr;
  bool known;
  const ExpressionProgram* p = CompiledProgram(st, &known);
  return known ? p : CompileProgram(st);
}

const ExpressionProgram* CompileProgram(ExpressionStatement* st) {
  const int n = st->numEntries;
  const size_t bytes = sizeof(ExpressionEntry) * static_cast<size_t>(n);
  const bool compiled = CompileStatement(&s_builder, st);
  const int steps = compiled ? s_builder.stepCount : 0;
  if (s_programs.slotCount == EXPRESSION_PROGRAM_SLOTS || s_programs.entryCount + n > EXPRESSION_PROGRAM_ENTRIES ||
      s_programs.stepCount + steps > EXPRESSION_PROGRAM_STEPS ||
      s_programs.numberStepCount + steps > EXPRESSION_PROGRAM_STEPS) {
    // A program in use by an enclosing evaluation must stay where it is.
    if (s_expr.nesting > 1) return nullptr;
    ResetPrograms();
  }
  ExpressionProgram* p = &s_programs.slots[s_programs.slotCount];
  p->statement = st;
  p->numEntries = n;
  p->firstEntry = s_programs.entryCount;
  p->firstStep = compiled ? s_programs.stepCount : -1;
  memcpy(&s_programs.entries[p->firstEntry], st->entries, bytes);
  s_programs.entryCount += n;
  p->numberDepth = 0;
  p->firstNumberStep = -1;
  if (compiled) {
    memcpy(&s_programs.steps[p->firstStep], s_builder.steps, sizeof(ProgramStep) * static_cast<size_t>(steps));
    s_programs.stepCount += steps;
    p->numberDepth = NumberProgramDepth(st, s_builder.steps, steps);
    // Never more typed steps than steps, so the room checked above holds them.
    const int typed =
        p->numberDepth > 0
            ? CompileNumberSteps(st, s_builder.steps, steps, &s_programs.numberSteps[s_programs.numberStepCount])
            : 0;
    if (typed > 0) {
      p->firstNumberStep = s_programs.numberStepCount;
      s_programs.numberStepCount += typed;
    }
  }
  st->programSlot = s_programs.slotCount++;
  return compiled ? p : nullptr;
}


// The operators most statements are made of, run inline.
inline void RunStep(int localClient, int op, const ExpressionStatement* statement, OperatorStack* unused,
                    OperandStack* stack) {
  if (op < 32 && (kTwoOperandOperators >> op & 1u)) {
    RunTwoOperands(localClient, op, stack);
    return;
  }
  RunOperatorId(localClient, op, statement, unused, stack);
}

bool RunProgram(int localClient, ExpressionStatement* statement, const ProgramStep* steps, OperandStack* local) {
  OperatorStack unused;
  unused.count = 0;
  for (int pc = 0;;) {
    const ProgramStep* step = &steps[pc++];
    switch (step->kind) {
      case STEP_PUSH:
        if (local->count >= local->capacity) return false;
        PushOperand(localClient, local, &statement->entries[step->arg].data.operand);
        break;
      case STEP_PUSH_VALUE: {
        if (local->count >= local->capacity) return false;
        OperandList* list = &local->lists[local->count++];
        list->count = 1;
        list->operands[0] = statement->entries[step->arg].data.operand;
        break;
      }
      case STEP_STATIC_READ:
        if (local->count >= local->capacity) return false;
        RunStaticDvarIndex(localClient, step->op, statement->entries[step->arg].data.operand.intValue, statement, local);
        pc++;
        break;
      case STEP_RUN: RunStep(localClient, step->op, statement, &unused, local); break;
      case STEP_LOGICAL:
        if (DecideLogical(localClient, step->op, local)) pc = step->arg;
        break;
      case STEP_JUMP: pc = step->arg; break;
      case STEP_FAIL: return false;
      default: return local->count == 1 && local->lists[0].count == 1;
    }
  }
}

// A program of numbers, in its typed form where it has one.
inline bool RunNumbers(const ExpressionStatement* statement, const ExpressionProgram* program, Operand* out) {
  if (program->firstNumberStep >= 0) {
    return RunNumberSteps(statement, &s_programs.numberSteps[program->firstNumberStep], out);
  }
  return RunNumberProgram(statement, &s_programs.steps[program->firstStep], out);
}

// The statement's program unless a test asks for the token walk; null: walked.
inline const ExpressionProgram* ProgramToRun(ExpressionStatement* statement) {
  if (s_expr.runnerForTest || s_programs.walkForTest) return nullptr;
  return FindProgram(statement);
}

bool RunStatement(int localClient, ExpressionStatement* statement, const ExpressionProgram* program,
                  OperandStack* local) {
  if (!program) return EvaluateEntries(localClient, statement, local);
  const ProgramStep* steps = &s_programs.steps[program->firstStep];
  if (program->numberDepth > 0 && program->numberDepth <= local->capacity) {
    if (!RunNumbers(statement, program, &local->lists[0].operands[0])) return false;
    local->count = 1;
    local->lists[0].count = 1;
    return true;
  }
  return RunProgram(localClient, statement, steps, local);
}

// The cached result when the cache answers; otherwise null, the evaluation stamp already moved
// on and its former value in stampBefore.
inline const Operand* CachedAnswer(int localClient, ExpressionStatement* statement, int32_t* stampBefore) {
  ExpressionCache* cache = &statement->cache;
  Operand* result = &cache->lastResult[localClient];
  *stampBefore = cache->evalStamp[localClient];
  if (result->type == UI_OPERAND_STRING) return nullptr;
  const int32_t now = static_cast<int32_t>(s_expr.evalStamp);
  const int32_t seen = cache->evalStamp[localClient];
  const bool never = seen == -1;
  if (!never && static_cast<int32_t>(static_cast<uint32_t>(seen) - static_cast<uint32_t>(now)) >= 0) return result;
  cache->evalStamp[localClient] = now;
  // A statement never evaluated is evaluated whatever its mode: a stored stamp cannot stand
  // for a result nobody computed.
  if (!never) {
    if (cache->cacheMode < 0) return result;
    if (cache->cacheMode > 0) {
      if (!(cache->cacheMode & 1)) return result;
      if (cache->playerDataStamp[localClient] == static_cast<int32_t>(s_expr.playerDataStamp)) return result;
    }
  }
  cache->playerDataStamp[localClient] = static_cast<int32_t>(s_expr.playerDataStamp);
  return nullptr;
}

// A failure is not a result: the next call evaluates again rather than answer the old one.
void ForgetFailedEvaluation(int localClient, ExpressionStatement* statement, int32_t stampBefore) {
  if (statement->cache.lastResult[localClient].type != UI_OPERAND_STRING) {
    statement->cache.evalStamp[localClient] = stampBefore;
  }
}

bool CanEvaluate(const ExpressionStatement* statement) { return statement->numEntries > 0 && statement->entries; }

// The evaluation after the cache did not answer; program is the statement's when known already.
const Operand* EvaluateIntoCache(int localClient, ExpressionStatement* statement, OperandStack* stack,
                                 int32_t stampBefore, bool programKnown, const ExpressionProgram* program) {
  if (!CanEvaluate(statement) || !stack || stack->count >= stack->capacity) return nullptr;
  if (s_expr.nesting >= EXPRESSION_MAX_NESTING) return nullptr;
  if (s_expr.nesting == 0) s_expr.evaluations = 0;
  if (++s_expr.evaluations > EXPRESSION_MAX_EVALUATIONS) return nullptr;
  OperandStack local = {stack->lists + stack->count, 0, stack->capacity - stack->count};
  s_expr.nesting++;
  const bool ok = RunStatement(localClient, statement, programKnown ? program : ProgramToRun(statement), &local);
  s_expr.nesting--;
  if (!ok) {
    ForgetFailedEvaluation(localClient, statement, stampBefore);
    return nullptr;
  }
  Operand* result = &statement->cache.lastResult[localClient];
  *result = local.lists[0].operands[0];
  return result;
}

}  // namespace

int Expression_OperatorPrecedence(int op) { return Precedence(op); }

const Operand* Expression_Evaluate(int localClient, ExpressionStatement* statement, OperandStack* stack) {
  if (!statement || localClient < 0 || localClient >= EXPRESSION_CACHE_SLOTS) return nullptr;
  int32_t stampBefore;
  if (const Operand* cached = CachedAnswer(localClient, statement, &stampBefore)) return cached;
  return EvaluateIntoCache(localClient, statement, stack, stampBefore, false, nullptr);
}

namespace {

// The cache's answer when the statement was evaluated this frame, with nothing written; null
// whenever Expression_Evaluate has more to decide.
inline const Operand* AnsweredThisFrame(int localClient, ExpressionStatement* statement) {
  if (!statement || localClient < 0 || localClient >= EXPRESSION_CACHE_SLOTS) return nullptr;
  const Operand* result = &statement->cache.lastResult[localClient];
  const int32_t seen = statement->cache.evalStamp[localClient];
  if (result->type == UI_OPERAND_STRING || seen == -1) return nullptr;
  const int32_t now = static_cast<int32_t>(s_expr.evalStamp);
  return static_cast<int32_t>(static_cast<uint32_t>(seen) - static_cast<uint32_t>(now)) >= 0 ? result : nullptr;
}

// Only an evaluation of operand lists needs the stack, which is large.
[[gnu::noinline]] const Operand* EvaluateOnOwnStack(int localClient, ExpressionStatement* statement,
                                                    int32_t stampBefore, const ExpressionProgram* program) {
  OwnOperandStack own;
  return EvaluateIntoCache(localClient, statement, &own.stack, stampBefore, true, program);
}

// An outermost typed evaluation: a program of numbers runs straight into the cache (it holds
// no references, so nothing nests), anything else on an evaluation stack.
[[gnu::noinline]] const Operand* EvaluateTypedMiss(int localClient, ExpressionStatement* statement) {
  if (!statement || localClient < 0 || localClient >= EXPRESSION_CACHE_SLOTS) return nullptr;
  int32_t stampBefore;
  if (const Operand* cached = CachedAnswer(localClient, statement, &stampBefore)) return cached;
  if (!CanEvaluate(statement)) return nullptr;
  const ExpressionProgram* program = ProgramToRun(statement);
  if (program && program->numberDepth > 0 && s_expr.nesting == 0) {
    s_expr.evaluations = 1;
    Operand* result = &statement->cache.lastResult[localClient];
    Operand value;
    if (!RunNumbers(statement, program, &value)) {
      ForgetFailedEvaluation(localClient, statement, stampBefore);
      return nullptr;
    }
    *result = value;
    return result;
  }
  return EvaluateOnOwnStack(localClient, statement, stampBefore, program);
}

inline const Operand* EvaluateTyped(int localClient, ExpressionStatement* statement) {
  const Operand* v = AnsweredThisFrame(localClient, statement);
  return v ? v : EvaluateTypedMiss(localClient, statement);
}

}  // namespace

float Expression_EvaluateFloat(int localClient, ExpressionStatement* statement) {
  const Operand* v = EvaluateTyped(localClient, statement);
  return v ? Operand_ToFloat(v) : 0.0f;
}

int Expression_EvaluateInt(int localClient, ExpressionStatement* statement) {
  const Operand* v = EvaluateTyped(localClient, statement);
  return v ? Operand_ToInt(v) : 0;
}

bool Expression_EvaluateBool(int localClient, ExpressionStatement* statement) {
  const Operand* v = EvaluateTyped(localClient, statement);
  if (!v) return false;
  return v->type == UI_OPERAND_INT ? v->intValue != 0 : Operand_ToInt(v) != 0;
}

const char* Expression_EvaluateString(int localClient, ExpressionStatement* statement) {
  const Operand* v = EvaluateTyped(localClient, statement);
  char* out = s_expr.stringResult;
  out[0] = '\0';
  if (!v) return out;
  if (v->type == UI_OPERAND_INT) I_snprintf(out, EXPRESSION_STRING_SIZE, "%i", v->intValue);
  else if (v->type == UI_OPERAND_FLOAT) I_snprintf(out, EXPRESSION_STRING_SIZE, "%f", static_cast<double>(v->floatValue));
  else if (v->type == UI_OPERAND_STRING && v->string) I_strncpy(out, v->string, EXPRESSION_STRING_SIZE);
  return out;
}

int64_t Expression_EvaluateInt64(int localClient, ExpressionStatement* statement) {
  const Operand* v = EvaluateTyped(localClient, statement);
  return v ? Operand_ToInt64(v) : 0;
}

void Expression_RunOperator(int localClient, const ExpressionStatement* statement, OperatorStack* operators,
                            OperandStack* stack) {
  RunNext(localClient, statement, operators, stack);
}

namespace {

void RunOperator(int localClient, const ExpressionStatement* statement, OperatorStack* operators, OperandStack* stack) {
  if (operators->count < 1) return;
  const int op = operators->operators[--operators->count];
  RunOperatorId(localClient, op, statement, operators, stack);
}

// One operator taken off the operator stack; only ")", "&&" and "||" look at that stack.
void RunOperatorId(int localClient, int op, const ExpressionStatement* statement, OperatorStack* operators,
                   OperandStack* stack) {
  Operand left, right, result;
  switch (op) {
    case OP_RIGHTPAREN:
      while (operators->count > 0) {
        const int top = operators->operators[operators->count - 1];
        RunNext(localClient, statement, operators, stack);
        if (top == OP_LEFTPAREN || IsFunction(top)) break;
      }
      return;
    case OP_NOOP:
    case OP_LEFTPAREN: return;
    case OP_MULTIPLY:
    case OP_DIVIDE:
    case OP_MODULUS:
    case OP_ADD:
    case OP_LESSTHAN:
    case OP_LESSTHANEQUALTO:
    case OP_GREATERTHAN:
    case OP_GREATERTHANEQUALTO:
    case OP_EQUALS:
    case OP_NOTEQUAL:
    case OP_BITWISEAND:
    case OP_BITWISEOR: RunTwoOperands(localClient, op, stack); return;
    case OP_SUBTRACT:
      if (!PopValue(stack, &right)) return;
      if (stack->count > 0) {
        PopValue(stack, &left);
        RunTwoValues(localClient, op, stack, &left, &right);
        return;
      }
      if (!Negate(&right, &result)) return;
      PushOperand(localClient, stack, &result);
      return;
    case OP_NOT:
      PopValue(stack, &right);
      Not(&right, &result);
      PushOperand(localClient, stack, &result);
      return;
    case OP_BITWISENOT:
      PopValue(stack, &right);
      if (right.type == UI_OPERAND_INT) SetInt(&result, ~right.intValue);
      else if (right.type == UI_OPERAND_FLOAT) SetInt(&result, ~TruncToInt(right.floatValue));
      else SetInt(&result, 0);
      PushOperand(localClient, stack, &result);
      return;
    case OP_BITSHIFTLEFT:
    case OP_BITSHIFTRIGHT: {
      PopValue(stack, &right);
      PopValue(stack, &left);
      const int count = Operand_ToInt(&right) & 31;
      const int value = Operand_ToInt(&left);
      SetInt(&result, op == OP_BITSHIFTLEFT ? static_cast<int32_t>(static_cast<uint32_t>(value) << count)
                                            : value >> count);
      PushOperand(localClient, stack, &result);
      return;
    }
    case OP_AND:
    case OP_OR: RunLogical(localClient, op, statement, operators, stack); return;
    case OP_COMMA: RunComma(localClient, stack); return;
    case OP_STATICDVARINT:
    case OP_STATICDVARBOOL:
    case OP_STATICDVARFLOAT:
    case OP_STATICDVARSTRING: RunStaticDvar(localClient, op, statement, stack); return;
    case OP_INT:
      PopValue(stack, &right);
      SetInt(&result, Operand_ToInt(&right));
      PushOperand(localClient, stack, &result);
      return;
    case OP_STRING:
      PopValue(stack, &right);
      SetString(&result, Operand_ToString(&right));
      PushOperand(localClient, stack, &result);
      return;
    case OP_FLOAT:
      PopValue(stack, &right);
      SetFloat(&result, Operand_ToFloat(&right));
      PushOperand(localClient, stack, &result);
      return;
    default:
      if (op >= OP_FIRSTFUNCTION && op < UI_OPERATOR_COUNT && !Expression_RunFunction(localClient, op, stack)) {
        RunFunctionStandIn(localClient, operators, stack);
      }
      return;
  }
}

}  // namespace

void OperandList_Concat(int localClient, OperandStack* stack, const OperandList* left, const OperandList* right,
                        OperandList* out) {
  out->count = 0;
  for (const OperandList* part : {left, right}) {
    for (int i = 0; i < part->count; i++) {
      Operand value = part->operands[i];
      if (!ResolveReference(localClient, stack, &value)) continue;
      if (out->count == UI_OPERAND_LIST_SIZE) {
        // More than ten values: the call gets a single int 0.
        out->count = 1;
        SetInt(&out->operands[0], 0);
        return;
      }
      out->operands[out->count++] = value;
    }
  }
}

const char* Expression_CopySubstring(const char* text, int start, int length) {
  char* out = NextRingText(&s_expr.conversion);
  const int size = text ? static_cast<int>(strlen(text)) : 0;
  if (start < 0) start = 0;
  if (start > size) start = size;
  if (length < 0 || length > size - start) length = size - start;
  if (length > EXPRESSION_RING_TEXT - 1) length = EXPRESSION_RING_TEXT - 1;
  if (length > 0) memcpy(out, text + start, length);
  out[length > 0 ? length : 0] = '\0';
  return out;
}

void Expression_PushOperand(int localClient, OperandStack* stack, const Operand* operand) {
  PushOperand(localClient, stack, operand);
}

bool OperandStack_PopValue(OperandStack* stack, Operand* out) { return PopValue(stack, out); }

bool OperandStack_PopList(OperandStack* stack, OperandList* out) {
  if (stack->count > 0) {
    *out = stack->lists[--stack->count];
    return true;
  }
  out->count = 1;
  SetInt(&out->operands[0], 0);
  if (stack->capacity > 0) {
    stack->count = 1;
    stack->lists[0] = *out;
  }
  return false;
}

const char* Operand_ToString(const Operand* operand) {
  if (operand->type == UI_OPERAND_STRING) return operand->string ? operand->string : "";
  char* text = NextRingText(&s_expr.conversion);
  if (operand->type == UI_OPERAND_FLOAT) I_snprintf(text, EXPRESSION_RING_TEXT, "%f", static_cast<double>(operand->floatValue));
  else I_snprintf(text, EXPRESSION_RING_TEXT, "%i", operand->type == UI_OPERAND_INT ? operand->intValue : 0);
  return text;
}

int Operand_ToInt(const Operand* operand) {
  switch (operand->type) {
    case UI_OPERAND_INT: return operand->intValue;
    case UI_OPERAND_FLOAT: return TruncToInt(operand->floatValue);
    case UI_OPERAND_STRING: return operand->string ? ParseInt(operand->string) : 0;
    default: return 0;
  }
}

int64_t Operand_ToInt64(const Operand* operand) {
  switch (operand->type) {
    case UI_OPERAND_INT: return operand->intValue;
    case UI_OPERAND_FLOAT: {
      const float f = operand->floatValue;
      if (std::isnan(f)) return 0;
      if (f >= 18446744073709551616.0f) return INT64_MAX;
      if (f >= 9223372036854775808.0f) return static_cast<int64_t>(static_cast<uint64_t>(f));  // wraps
      if (f < -9223372036854775808.0f) return INT64_MIN;
      return static_cast<int64_t>(f);
    }
    case UI_OPERAND_STRING: return operand->string ? ParseInt64(operand->string) : 0;
    default: return 0;
  }
}

float Operand_ToFloat(const Operand* operand) {
  switch (operand->type) {
    case UI_OPERAND_INT: return static_cast<float>(operand->intValue);
    case UI_OPERAND_FLOAT: return operand->floatValue;
    case UI_OPERAND_STRING: return operand->string ? ParseFloat(operand->string) : 0.0f;
    default: return 0.0f;
  }
}

void Expression_SetIntResult(Operand* operand, int value) { SetInt(operand, value); }

void Expression_SetStringResult(Operand* operand, const char* text) {
  char* copy = NextRingText(&s_expr.conversion);
  I_strncpy(copy, text ? text : "", EXPRESSION_RING_TEXT);
  SetString(operand, copy);
}

void Expression_ClearText(char* buffer, int size) {
  if (buffer && size > 0) buffer[0] = '\0';
}

char* Expression_NextConcatBuffer() { return NextRingText(&s_expr.concat); }

void Expression_AdvanceStamp() {
  s_expr.evalStamp++;
  // -1 stands for "never evaluated" in the caches.
  if (s_expr.evalStamp == 0xFFFFFFFFu) s_expr.evalStamp = 0;
  // The clock is read by the first statement of the frame that asks for it: most frames none
  // does, and reading it costs as much as evaluating dozens of statements.
  s_expr.timeRead = false;
}

void UI_NotifyPlayerDataChanged() { s_expr.playerDataStamp++; }

int Expression_GetTime() {
  if (!s_expr.timeRead) {
    s_expr.time = static_cast<int>(Sys_GetTimeMs());
    s_expr.timeRead = true;
  }
  return s_expr.time;
}

void UI_SetOperatorEvaluatorForTest(ExpressionOperatorRunner runner) { s_expr.runnerForTest = runner; }

void Expression_UseProgramsForTest(bool on) { s_programs.walkForTest = !on; }
