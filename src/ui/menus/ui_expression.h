#pragma once
// Menu expressions: statements stored tokenised in infix order in the menu assets, evaluated
// for one local client into one typed value, with a per-client cache of the last result.
// The operator runner also serves the Lua UI's UIExpression table.

#include <cstddef>
#include <cstdint>

constexpr int UI_OPERATOR_COUNT = 354;
constexpr int UI_OPERAND_LIST_SIZE = 10;
constexpr int UI_OPERATOR_STACK_SIZE = 60;
constexpr int UI_EVALUATION_STACK_SIZE = 80;
constexpr int EXPRESSION_CACHE_SLOTS = 4;
constexpr int EXPRESSION_STRING_SIZE = 4096;

enum OperandKind : uint32_t {
  UI_OPERAND_INT = 0,
  UI_OPERAND_FLOAT = 1,
  UI_OPERAND_STRING = 2,
  UI_OPERAND_STATEMENT = 3,
};

// Operator ids of the language itself; 23..26 read static variable references, 27..29 cast,
// 30..353 are the expression functions.
enum ExpressionOperatorId : int32_t {
  OP_NOOP = 0,
  OP_RIGHTPAREN = 1,
  OP_MULTIPLY = 2,
  OP_DIVIDE = 3,
  OP_MODULUS = 4,
  OP_ADD = 5,
  OP_SUBTRACT = 6,
  OP_NOT = 7,
  OP_LESSTHAN = 8,
  OP_LESSTHANEQUALTO = 9,
  OP_GREATERTHAN = 10,
  OP_GREATERTHANEQUALTO = 11,
  OP_EQUALS = 12,
  OP_NOTEQUAL = 13,
  OP_AND = 14,
  OP_OR = 15,
  OP_LEFTPAREN = 16,
  OP_COMMA = 17,
  OP_BITWISEAND = 18,
  OP_BITWISEOR = 19,
  OP_BITWISENOT = 20,
  OP_BITSHIFTLEFT = 21,
  OP_BITSHIFTRIGHT = 22,
  OP_STATICDVARINT = 23,
  OP_STATICDVARBOOL = 24,
  OP_STATICDVARFLOAT = 25,
  OP_STATICDVARSTRING = 26,
  OP_INT = 27,
  OP_STRING = 28,
  OP_FLOAT = 29,
  OP_FIRSTFUNCTION = 30,
};

struct ExpressionStatement;

// Stored records are 4-aligned in zones and read where they lie: they take that alignment, with
// the stored padding written out.
#pragma pack(push, 4)
// 12 bytes, as inside the stored entries.
struct Operand {
  union {
    int32_t intValue;
    float floatValue;
    const char* string;
    ExpressionStatement* statement;
  };
  uint32_t type;
};
static_assert(sizeof(Operand) == 12);

enum ExpressionEntryKind : uint32_t { EET_OPERATOR = 0, EET_OPERAND = 1 };

struct ExpressionEntry {
  union {
    int32_t op;
    Operand operand;
  } data;
  uint32_t type;
};
static_assert(sizeof(ExpressionEntry) == 16);

struct Dvar;
struct StaticDvarRef {
  const Dvar* dvar;  // resolved on first use
  const char* dvarName;
};
static_assert(sizeof(StaticDvarRef) == 16);

struct ExpressionSupportingData {
  int32_t uifunctionCount;
  int32_t : 32;
  ExpressionStatement** uifunctions;
  int32_t staticDvarCount;
  int32_t : 32;
  StaticDvarRef** staticDvars;
  int32_t uiStringCount;
  int32_t : 32;
  const char** uiStrings;
};
static_assert(sizeof(ExpressionSupportingData) == 48 && offsetof(ExpressionSupportingData, staticDvars) == 24 &&
              offsetof(ExpressionSupportingData, uiStrings) == 40);

struct ExpressionCache {
  int32_t cacheMode;
  int32_t playerDataStamp[EXPRESSION_CACHE_SLOTS];
  int32_t evalStamp[EXPRESSION_CACHE_SLOTS];
  Operand lastResult[EXPRESSION_CACHE_SLOTS];
};
static_assert(sizeof(ExpressionCache) == 84);

struct ExpressionStatement {
  int32_t numEntries;
  int32_t : 32;
  ExpressionEntry* entries;
  ExpressionSupportingData* supportingData;
  ExpressionCache cache;
  // Stored as padding; the engine keeps the statement's compiled-program slot here. A value read
  // from a zone is only a hint: the slot is used when it names this statement and its entries.
  int32_t programSlot;
};
#pragma pack(pop)
static_assert(sizeof(ExpressionStatement) == 112 && offsetof(ExpressionStatement, entries) == 8 &&
              offsetof(ExpressionStatement, cache) == 24 && offsetof(ExpressionStatement, programSlot) == 108);

struct OperandList {
  Operand operands[UI_OPERAND_LIST_SIZE];
  int32_t count;
};

struct OperandStack {
  OperandList* lists;
  int32_t count;
  int32_t capacity;
};

struct OperatorStack {
  int32_t operators[UI_OPERATOR_STACK_SIZE];
  int32_t count;
  int32_t skipDepth;
  int32_t skipOperator;
};

// The operator's precedence (lower binds tighter).
int Expression_OperatorPrecedence(int op);

// The statement's cached result for the client, null when it does not reduce to one value.
const Operand* Expression_Evaluate(int localClient, ExpressionStatement* statement, OperandStack* stack);
float Expression_EvaluateFloat(int localClient, ExpressionStatement* statement);
int Expression_EvaluateInt(int localClient, ExpressionStatement* statement);
bool Expression_EvaluateBool(int localClient, ExpressionStatement* statement);
// Text in one static buffer, overwritten by the next call.
const char* Expression_EvaluateString(int localClient, ExpressionStatement* statement);
int64_t Expression_EvaluateInt64(int localClient, ExpressionStatement* statement);

void Expression_RunOperator(int localClient, const ExpressionStatement* statement, OperatorStack* operators,
                            OperandStack* stack);
void Expression_PushOperand(int localClient, OperandStack* stack, const Operand* operand);
bool OperandStack_PopValue(OperandStack* stack, Operand* out);
bool OperandStack_PopList(OperandStack* stack, OperandList* out);
// The left list's operands, then the right's, references evaluated; more than ten give one int 0.
void OperandList_Concat(int localClient, OperandStack* stack, const OperandList* left, const OperandList* right,
                        OperandList* out);
// Up to length characters of the text from start (clamped), in the conversion ring.
const char* Expression_CopySubstring(const char* text, int start, int length);

const char* Operand_ToString(const Operand* operand);
int Operand_ToInt(const Operand* operand);
int64_t Operand_ToInt64(const Operand* operand);
float Operand_ToFloat(const Operand* operand);
void Expression_SetIntResult(Operand* operand, int value);
void Expression_SetStringResult(Operand* operand, const char* text);
// The empty text into a buffer of size bytes (nothing for a size of 0 or less).
void Expression_ClearText(char* buffer, int size);
// The next slot of the concatenation ring (256 bytes).
char* Expression_NextConcatBuffer();

// The evaluation stamp moves on each paint pass, command execution and local-variable write,
// so a cached result lasts at most one frame; the player-data stamp on each player-data change.
void Expression_AdvanceStamp();
void UI_NotifyPlayerDataChanged();
int Expression_GetTime();

using ExpressionOperatorRunner = void (*)(int localClient, const ExpressionStatement* statement,
                                          OperatorStack* operators, OperandStack* stack);
// Tests: a runner in place of Expression_RunOperator's (null restores it).
void UI_SetOperatorEvaluatorForTest(ExpressionOperatorRunner runner);
// Tests: false evaluates every statement by walking its tokens, true (the default) through the
// program compiled from them.
void Expression_UseProgramsForTest(bool on);
