#pragma once
// The instruction set of compiled scripts: one opcode byte, then its operands (little-endian,
// unaligned). Bytes outside SCR_OP_FIRST to SCR_OP_LAST are one-byte instructions that do
// nothing. The operand layout of every opcode is in g_scrOpInfo, which the load pass, the
// verifier, the execution loop and the assembler share.

#include <cstdint>
#include <cstring>

enum ScriptOpcode : uint8_t {
  OP_CreateLocalAndSet = 23,
  OP_EvalSelfField = 24,
  OP_Return = 25,
  OP_CallBuiltin0 = 26,
  OP_CallBuiltin1 = 27,
  OP_CallBuiltin2 = 28,
  OP_CallBuiltin3 = 29,
  OP_CallBuiltin4 = 30,
  OP_CallBuiltin5 = 31,
  OP_CallBuiltin = 32,
  OP_BoolNot = 33,
  OP_MethodThreadCallFar = 34,
  OP_JumpOnTrueKeep = 35,
  OP_SetLevelField = 36,
  OP_CastBool = 37,
  OP_CreateLocalAndEvalArrayRef = 38,
  OP_CallBuiltinPointer = 39,
  OP_NotEqual = 40,
  OP_PushThisThread = 41,
  OP_ClearObjectField = 42,
  OP_PushFloat = 43,
  OP_CreateLocalFromParam = 44,
  OP_CallFar0Args = 45,
  OP_CallFar = 46,
  OP_LinkedThreadCallFar = 47,
  OP_ClearLocal0 = 48,
  OP_ClearLocal = 49,
  OP_CheckParamsEnd = 50,
  OP_EvalObjectFromTop = 51,
  OP_End = 52,
  OP_Size = 53,
  OP_PushNewArray = 54,
  OP_BitAnd = 55,
  OP_LessEqual = 56,
  OP_PushMarker = 57,
  OP_MethodThreadCallPointer = 58,
  OP_SwitchTable = 59,
  OP_Nop = 60,
  OP_Divide = 61,
  OP_MethodLinkedThreadCallFar = 62,
  OP_PushU16 = 63,
  OP_JumpIfTrue = 64,
  OP_PushSelf = 65,
  OP_ThreadCallFar = 66,
  OP_ThreadCall = 67,
  OP_SetLocal0 = 68,
  OP_SetLocal = 69,
  OP_Plus = 70,
  OP_BitNot = 71,
  OP_MethodCallPointer = 72,
  OP_IncField = 73,
  OP_RemoveLocals = 74,
  OP_JumpOnFalseKeep = 75,
  OP_Switch = 76,
  OP_PopToFrame = 77,
  OP_EvalLocal0Ref = 78,
  OP_EvalLocalRef = 79,
  OP_MethodCall = 80,
  OP_EvalObjectField = 81,
  OP_EvalObjectFieldRef = 82,
  OP_PushString = 83,
  OP_CallPointer = 84,
  OP_EvalLevelField = 85,
  OP_PushVector = 86,
  OP_EndOn = 87,
  OP_GreaterEqual = 88,
  OP_EvalSelfObject = 89,
  OP_SetGlobalObjectField = 90,
  OP_SetField = 91,
  OP_Call0Args = 92,
  OP_Call = 93,
  OP_EvalLocal0ArrayRef = 94,
  OP_EvalLocalArrayRef = 95,
  OP_PushFunctionFar = 96,
  OP_Less = 97,
  OP_EvalGameRef = 98,
  OP_WaitTillFrameEnd = 99,
  OP_WaitNextStep = 100,
  OP_SetLocal0FromParam = 101,
  OP_SetLocalFromParam = 102,
  OP_MethodLinkedThreadCallPointer = 103,
  OP_PushLevel = 104,
  OP_Notify = 105,
  OP_Pop = 106,
  OP_ShiftLeft = 107,
  OP_MethodThreadCall = 108,
  OP_MethodLinkedThreadCall = 109,
  OP_Greater = 110,
  OP_PushLocal0 = 111,
  OP_PushLocal1 = 112,
  OP_PushLocal2 = 113,
  OP_PushLocal3 = 114,
  OP_PushLocal4 = 115,
  OP_PushLocal5 = 116,
  OP_PushLocal = 117,
  OP_SetLocalOrClear = 118,
  OP_Jump = 119,
  OP_ThreadCallPointer = 120,
  OP_PushZero = 121,
  OP_Wait = 122,
  OP_Minus = 123,
  OP_SetSelfField = 124,
  OP_Nop2 = 125,
  OP_Multiply = 126,
  OP_CreateLocal = 127,
  OP_LinkedThreadCall = 128,
  OP_PushInt = 129,
  OP_Mod = 130,
  OP_EvalGlobalObjectFieldRef = 131,
  OP_PushBuiltinFunction = 132,
  OP_EvalGame = 133,
  OP_WaitTill = 134,
  OP_DecField = 135,
  OP_EvalLocalObject = 136,
  OP_PushMarker2 = 137,
  OP_PushGlobalObject = 138,
  OP_PushUndefined = 139,
  OP_EvalLevelFieldRef = 140,
  OP_EvalGlobalObject = 141,
  OP_EvalLevelObject = 142,
  OP_BitXor = 143,
  OP_Equal = 144,
  OP_ClearArrayElement = 145,
  OP_LoopBack = 146,
  OP_PushAnimation = 147,
  OP_EvalGlobalObjectField = 148,
  OP_PushAnimTree = 149,
  OP_PushLocalizedString = 150,
  OP_EvalFieldArrayRef = 151,
  OP_EvalSelfFieldRef = 152,
  OP_PushNegU8 = 153,
  OP_PushBuiltinMethod = 154,
  OP_CallBuiltinMethodPointer = 155,
  OP_EvalArray = 156,
  OP_BuildVector = 157,
  OP_MethodCallFar = 158,
  OP_EvalLocalArray = 159,
  OP_PushU8 = 160,
  OP_LinkedThreadCallPointer = 161,
  OP_BitOr = 162,
  OP_AppendToArray = 163,
  OP_WaitTillMatchMark = 164,
  OP_WaitTillMatch = 165,
  OP_PushFunction = 166,
  OP_PushNegU16 = 167,
  OP_ShiftRight = 168,
  OP_CallBuiltinMethod0 = 169,
  OP_CallBuiltinMethod1 = 170,
  OP_CallBuiltinMethod2 = 171,
  OP_CallBuiltinMethod3 = 172,
  OP_CallBuiltinMethod4 = 173,
  OP_CallBuiltinMethod5 = 174,
  OP_CallBuiltinMethod = 175,
  OP_JumpIfFalse = 176,
};

constexpr int SCR_OP_FIRST = 23;
constexpr int SCR_OP_LAST = 176;

// Operand layouts.
enum ScriptOperandKind : uint8_t {
  SCR_OPND_NONE,
  SCR_OPND_LOCAL_NAME,      // u8: the name of a new local
  SCR_OPND_LOCAL,           // u8: a local, 0 the newest
  SCR_OPND_COUNT,           // u8: an argument count
  SCR_OPND_U8,              // u8 value
  SCR_OPND_U16,             // u16 value
  SCR_OPND_I32,             // i32 value
  SCR_OPND_F32,             // f32 value
  SCR_OPND_VECTOR,          // 3 x f32
  SCR_OPND_NAME,            // u16 field name
  SCR_OPND_BUILTIN,         // u16 builtin function id
  SCR_OPND_COUNT_BUILTIN,   // u8 count, u16 builtin function id
  SCR_OPND_METHOD,          // u16 builtin method id
  SCR_OPND_COUNT_METHOD,    // u8 count, u16 builtin method id
  SCR_OPND_NEAR,            // 3-byte code offset in this file
  SCR_OPND_NEAR_COUNT,      // 3-byte code offset, u8 argument count
  SCR_OPND_FAR,             // 3-byte code offset the linker writes
  SCR_OPND_FAR_COUNT,       // the same, u8 argument count
  SCR_OPND_JUMP16,          // u16 forward distance from the end of the instruction
  SCR_OPND_BACK16,          // u16 backward distance from the end of the instruction
  SCR_OPND_JUMP32,          // i32 distance from the end of the operand
  SCR_OPND_SWITCH,          // i32 distance to a case table's count
  SCR_OPND_CASES,           // u16 count, count x {u32 value, 3-byte code offset}
  SCR_OPND_STRING,          // u32 string id
  SCR_OPND_ISTRING,         // u32 localized string id
  SCR_OPND_ANIMATION,       // 8 bytes
  SCR_OPND_ANIMTREE,        // u8 anim tree index
  SCR_OPND_MATCH,           // u8 count, u8 OP_WaitTillMatchMark
  SCR_OPND_SKIP_NEXT,       // none; the loop steps over the following byte
};

struct ScriptOpInfo {
  const char* name;  // without the OP_ prefix; null for undefined bytes
  ScriptOperandKind operand;
};

// Indexed by any byte.
extern const ScriptOpInfo g_scrOpInfo[256];

constexpr int SCR_CASE_ENTRY_SIZE = 7;
// Case values below this are string ids (or 0 for the default case).
constexpr uint32_t SCR_CASE_STRING_LIMIT = 0x40000;
// Names below this are fixed string ids; from it on they are placeholders the header fills.
constexpr uint32_t SCR_FIRST_PLACEHOLDER_NAME = 42990;

// Bytes of the operands that follow the opcode byte; a case table's depends on its count,
// so it is given for a table that starts at op (the opcode byte) and is -1 when its count
// cannot be read within limit bytes.
int Scr_OperandSize(ScriptOperandKind kind);
int Scr_InstructionSize(const uint8_t* op, int64_t limit);

inline uint32_t Scr_ReadU16(const uint8_t* p) { return p[0] | static_cast<uint32_t>(p[1]) << 8; }
inline uint32_t Scr_ReadU32(const uint8_t* p) {
  return p[0] | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t Scr_ReadI32(const uint8_t* p) { return static_cast<int32_t>(Scr_ReadU32(p)); }
// The target of a 3-byte code offset stored at p.
inline const uint8_t* Scr_CodeOffsetTarget(const uint8_t* p) {
  uint16_t low;
  memcpy(&low, p, 2);  // one load for the low two bytes (little-endian host)
  const uint32_t bytes = low | static_cast<uint32_t>(p[2]) << 16;
  return p + (static_cast<int32_t>(bytes << 8) >> 10);
}
// Writes the offset of target relative to p; false when it does not fit in 24 bits.
bool Scr_WriteCodeOffset(uint8_t* p, const uint8_t* target);
