/*
 * Describes the instruction encoding: a compile-time table gives each opcode byte its name and
 * operand kind, and the functions turn a kind into a length or encode a code offset. The dense
 * list of defined opcodes is spread over 256 rows, so any byte can be looked up without a range
 * check. Code that walks instructions takes the kind from that table and adds the opcode byte to
 * the operand size; case tables also need their stored count. The list's order is the opcode
 * numbering, so a row put in the wrong place changes how code is decoded.
 */
#include "script/scr_opcodes.h"

// Entries SCR_OP_FIRST to SCR_OP_LAST in opcode order; the rest stay {null, none}.
static constexpr ScriptOpInfo s_scrDefinedOps[SCR_OP_LAST - SCR_OP_FIRST + 1] = {
    {"CreateLocalAndSet", SCR_OPND_LOCAL_NAME},  // 23
    {"EvalSelfField", SCR_OPND_NAME},  // 24
    {"Return", SCR_OPND_NONE},  // 25
    {"CallBuiltin0", SCR_OPND_BUILTIN},  // 26
    {"CallBuiltin1", SCR_OPND_BUILTIN},  // 27
    {"CallBuiltin2", SCR_OPND_BUILTIN},  // 28
    {"CallBuiltin3", SCR_OPND_BUILTIN},  // 29
    {"CallBuiltin4", SCR_OPND_BUILTIN},  // 30
    {"CallBuiltin5", SCR_OPND_BUILTIN},  // 31
    {"CallBuiltin", SCR_OPND_COUNT_BUILTIN},  // 32
    {"BoolNot", SCR_OPND_NONE},  // 33
    {"MethodThreadCallFar", SCR_OPND_FAR_COUNT},  // 34
    {"JumpOnTrueKeep", SCR_OPND_JUMP16},  // 35
    {"SetLevelField", SCR_OPND_NAME},  // 36
    {"CastBool", SCR_OPND_NONE},  // 37
    {"CreateLocalAndEvalArrayRef", SCR_OPND_LOCAL_NAME},  // 38
    {"CallBuiltinPointer", SCR_OPND_COUNT},  // 39
    {"NotEqual", SCR_OPND_NONE},  // 40
    {"PushThisThread", SCR_OPND_NONE},  // 41
    {"ClearObjectField", SCR_OPND_NAME},  // 42
    {"PushFloat", SCR_OPND_F32},  // 43
    {"CreateLocalFromParam", SCR_OPND_LOCAL_NAME},  // 44
    {"CallFar0Args", SCR_OPND_FAR},  // 45
    {"CallFar", SCR_OPND_FAR},  // 46
    {"LinkedThreadCallFar", SCR_OPND_FAR_COUNT},  // 47
    {"ClearLocal0", SCR_OPND_NONE},  // 48
    {"ClearLocal", SCR_OPND_LOCAL},  // 49
    {"CheckParamsEnd", SCR_OPND_NONE},  // 50
    {"EvalObjectFromTop", SCR_OPND_NONE},  // 51
    {"End", SCR_OPND_NONE},  // 52
    {"Size", SCR_OPND_NONE},  // 53
    {"PushNewArray", SCR_OPND_NONE},  // 54
    {"BitAnd", SCR_OPND_NONE},  // 55
    {"LessEqual", SCR_OPND_NONE},  // 56
    {"PushMarker", SCR_OPND_NONE},  // 57
    {"MethodThreadCallPointer", SCR_OPND_COUNT},  // 58
    {"SwitchTable", SCR_OPND_CASES},  // 59
    {"Nop", SCR_OPND_NONE},  // 60
    {"Divide", SCR_OPND_NONE},  // 61
    {"MethodLinkedThreadCallFar", SCR_OPND_FAR_COUNT},  // 62
    {"PushU16", SCR_OPND_U16},  // 63
    {"JumpIfTrue", SCR_OPND_JUMP16},  // 64
    {"PushSelf", SCR_OPND_NONE},  // 65
    {"ThreadCallFar", SCR_OPND_FAR_COUNT},  // 66
    {"ThreadCall", SCR_OPND_NEAR_COUNT},  // 67
    {"SetLocal0", SCR_OPND_NONE},  // 68
    {"SetLocal", SCR_OPND_LOCAL},  // 69
    {"Plus", SCR_OPND_NONE},  // 70
    {"BitNot", SCR_OPND_NONE},  // 71
    {"MethodCallPointer", SCR_OPND_NONE},  // 72
    {"IncField", SCR_OPND_SKIP_NEXT},  // 73
    {"RemoveLocals", SCR_OPND_U8},  // 74
    {"JumpOnFalseKeep", SCR_OPND_JUMP16},  // 75
    {"Switch", SCR_OPND_SWITCH},  // 76
    {"PopToFrame", SCR_OPND_NONE},  // 77
    {"EvalLocal0Ref", SCR_OPND_NONE},  // 78
    {"EvalLocalRef", SCR_OPND_LOCAL},  // 79
    {"MethodCall", SCR_OPND_NEAR},  // 80
    {"EvalObjectField", SCR_OPND_NAME},  // 81
    {"EvalObjectFieldRef", SCR_OPND_NAME},  // 82
    {"PushString", SCR_OPND_STRING},  // 83
    {"CallPointer", SCR_OPND_NONE},  // 84
    {"EvalLevelField", SCR_OPND_NAME},  // 85
    {"PushVector", SCR_OPND_VECTOR},  // 86
    {"EndOn", SCR_OPND_NONE},  // 87
    {"GreaterEqual", SCR_OPND_NONE},  // 88
    {"EvalSelfObject", SCR_OPND_NONE},  // 89
    {"SetGlobalObjectField", SCR_OPND_NAME},  // 90
    {"SetField", SCR_OPND_NONE},  // 91
    {"Call0Args", SCR_OPND_NEAR},  // 92
    {"Call", SCR_OPND_NEAR},  // 93
    {"EvalLocal0ArrayRef", SCR_OPND_NONE},  // 94
    {"EvalLocalArrayRef", SCR_OPND_LOCAL},  // 95
    {"PushFunctionFar", SCR_OPND_FAR},  // 96
    {"Less", SCR_OPND_NONE},  // 97
    {"EvalGameRef", SCR_OPND_NONE},  // 98
    {"WaitTillFrameEnd", SCR_OPND_NONE},  // 99
    {"WaitNextStep", SCR_OPND_NONE},  // 100
    {"SetLocal0FromParam", SCR_OPND_NONE},  // 101
    {"SetLocalFromParam", SCR_OPND_LOCAL},  // 102
    {"MethodLinkedThreadCallPointer", SCR_OPND_COUNT},  // 103
    {"PushLevel", SCR_OPND_NONE},  // 104
    {"Notify", SCR_OPND_NONE},  // 105
    {"Pop", SCR_OPND_NONE},  // 106
    {"ShiftLeft", SCR_OPND_NONE},  // 107
    {"MethodThreadCall", SCR_OPND_NEAR_COUNT},  // 108
    {"MethodLinkedThreadCall", SCR_OPND_NEAR_COUNT},  // 109
    {"Greater", SCR_OPND_NONE},  // 110
    {"PushLocal0", SCR_OPND_NONE},  // 111
    {"PushLocal1", SCR_OPND_NONE},  // 112
    {"PushLocal2", SCR_OPND_NONE},  // 113
    {"PushLocal3", SCR_OPND_NONE},  // 114
    {"PushLocal4", SCR_OPND_NONE},  // 115
    {"PushLocal5", SCR_OPND_NONE},  // 116
    {"PushLocal", SCR_OPND_LOCAL},  // 117
    {"SetLocalOrClear", SCR_OPND_LOCAL},  // 118
    {"Jump", SCR_OPND_JUMP32},  // 119
    {"ThreadCallPointer", SCR_OPND_COUNT},  // 120
    {"PushZero", SCR_OPND_NONE},  // 121
    {"Wait", SCR_OPND_NONE},  // 122
    {"Minus", SCR_OPND_NONE},  // 123
    {"SetSelfField", SCR_OPND_NAME},  // 124
    {"Nop2", SCR_OPND_NONE},  // 125
    {"Multiply", SCR_OPND_NONE},  // 126
    {"CreateLocal", SCR_OPND_LOCAL_NAME},  // 127
    {"LinkedThreadCall", SCR_OPND_NEAR_COUNT},  // 128
    {"PushInt", SCR_OPND_I32},  // 129
    {"Mod", SCR_OPND_NONE},  // 130
    {"EvalGlobalObjectFieldRef", SCR_OPND_NAME},  // 131
    {"PushBuiltinFunction", SCR_OPND_BUILTIN},  // 132
    {"EvalGame", SCR_OPND_NONE},  // 133
    {"WaitTill", SCR_OPND_NONE},  // 134
    {"DecField", SCR_OPND_SKIP_NEXT},  // 135
    {"EvalLocalObject", SCR_OPND_LOCAL},  // 136
    {"PushMarker2", SCR_OPND_NONE},  // 137
    {"PushGlobalObject", SCR_OPND_NONE},  // 138
    {"PushUndefined", SCR_OPND_NONE},  // 139
    {"EvalLevelFieldRef", SCR_OPND_NAME},  // 140
    {"EvalGlobalObject", SCR_OPND_NONE},  // 141
    {"EvalLevelObject", SCR_OPND_NONE},  // 142
    {"BitXor", SCR_OPND_NONE},  // 143
    {"Equal", SCR_OPND_NONE},  // 144
    {"ClearArrayElement", SCR_OPND_NONE},  // 145
    {"LoopBack", SCR_OPND_BACK16},  // 146
    {"PushAnimation", SCR_OPND_ANIMATION},  // 147
    {"EvalGlobalObjectField", SCR_OPND_NAME},  // 148
    {"PushAnimTree", SCR_OPND_ANIMTREE},  // 149
    {"PushLocalizedString", SCR_OPND_ISTRING},  // 150
    {"EvalFieldArrayRef", SCR_OPND_NONE},  // 151
    {"EvalSelfFieldRef", SCR_OPND_NAME},  // 152
    {"PushNegU8", SCR_OPND_U8},  // 153
    {"PushBuiltinMethod", SCR_OPND_METHOD},  // 154
    {"CallBuiltinMethodPointer", SCR_OPND_COUNT},  // 155
    {"EvalArray", SCR_OPND_NONE},  // 156
    {"BuildVector", SCR_OPND_NONE},  // 157
    {"MethodCallFar", SCR_OPND_FAR},  // 158
    {"EvalLocalArray", SCR_OPND_LOCAL},  // 159
    {"PushU8", SCR_OPND_U8},  // 160
    {"LinkedThreadCallPointer", SCR_OPND_COUNT},  // 161
    {"BitOr", SCR_OPND_NONE},  // 162
    {"AppendToArray", SCR_OPND_NONE},  // 163
    {"WaitTillMatchMark", SCR_OPND_NONE},  // 164
    {"WaitTillMatch", SCR_OPND_MATCH},  // 165
    {"PushFunction", SCR_OPND_NEAR},  // 166
    {"PushNegU16", SCR_OPND_U16},  // 167
    {"ShiftRight", SCR_OPND_NONE},  // 168
    {"CallBuiltinMethod0", SCR_OPND_METHOD},  // 169
    {"CallBuiltinMethod1", SCR_OPND_METHOD},  // 170
    {"CallBuiltinMethod2", SCR_OPND_METHOD},  // 171
    {"CallBuiltinMethod3", SCR_OPND_METHOD},  // 172
    {"CallBuiltinMethod4", SCR_OPND_METHOD},  // 173
    {"CallBuiltinMethod5", SCR_OPND_METHOD},  // 174
    {"CallBuiltinMethod", SCR_OPND_COUNT_METHOD},  // 175
    {"JumpIfFalse", SCR_OPND_JUMP16},  // 176
};

// Moves the dense list to its opcode positions: row 59 comes from list index 36 and row 176 from
// index 153, the last of 154 entries.
static constexpr auto Scr_BuildOpInfo() {
  struct Table {
    ScriptOpInfo rows[256];
  } t{};
  // Bytes 0 to 22 and 177 to 255 keep this default, which gives them a null name and an
  // instruction size of 1.
  for (auto& row : t.rows) row = {nullptr, SCR_OPND_NONE};
  for (int op = SCR_OP_FIRST; op <= SCR_OP_LAST; op++) t.rows[op] = s_scrDefinedOps[op - SCR_OP_FIRST];
  return t;
}

static constexpr auto s_scrOpTable = Scr_BuildOpInfo();
// Guards the numbering at the last row. If an entry were left out of the list, the later ones
// would move down and row 176 would be a zeroed entry with no operand, failing here. Two swapped
// neighbours elsewhere would not be noticed.
static_assert(s_scrOpTable.rows[OP_JumpIfFalse].operand == SCR_OPND_JUMP16);
// A second anchor in the middle of the list: SwitchTable is the one row with a case table, so its
// position must be exactly 59.
static_assert(s_scrOpTable.rows[OP_SwitchTable].operand == SCR_OPND_CASES);

// A built-in array cannot be initialised from another array, so the macros spell out each row: 8
// rows at a time, 8 such groups for 64, and four of those for 256. Every element is a constant
// expression, so the table is ready before any constructor runs.
const ScriptOpInfo g_scrOpInfo[256] = {
#define Q7_ROW(i) s_scrOpTable.rows[i]
#define Q7_ROW8(i) Q7_ROW(i), Q7_ROW(i + 1), Q7_ROW(i + 2), Q7_ROW(i + 3), Q7_ROW(i + 4), Q7_ROW(i + 5), Q7_ROW(i + 6), Q7_ROW(i + 7)
#define Q7_ROW64(i) Q7_ROW8(i), Q7_ROW8(i + 8), Q7_ROW8(i + 16), Q7_ROW8(i + 24), Q7_ROW8(i + 32), Q7_ROW8(i + 40), Q7_ROW8(i + 48), Q7_ROW8(i + 56)
    Q7_ROW64(0), Q7_ROW64(64), Q7_ROW64(128), Q7_ROW64(192),
#undef Q7_ROW64
#undef Q7_ROW8
#undef Q7_ROW
};

// Gives the bytes after the opcode that have a fixed length. The switch names every kind and has
// no default, so a compiler can warn when a new kind is added without a size.
int Scr_OperandSize(ScriptOperandKind kind) {
  switch (kind) {
    case SCR_OPND_NONE:
    // The byte that the execution loop steps over is not counted here, so a walk by instruction
    // size meets it as an instruction of its own.
    case SCR_OPND_SKIP_NEXT:
      return 0;
    case SCR_OPND_LOCAL_NAME:
    case SCR_OPND_LOCAL:
    case SCR_OPND_COUNT:
    case SCR_OPND_U8:
    case SCR_OPND_ANIMTREE:
      return 1;
    case SCR_OPND_U16:
    case SCR_OPND_NAME:
    case SCR_OPND_BUILTIN:
    case SCR_OPND_METHOD:
    case SCR_OPND_JUMP16:
    case SCR_OPND_BACK16:
    // Two bytes: the count and the mark opcode after it. The mark belongs to this operand, so a
    // walk by size does not stop on it.
    case SCR_OPND_MATCH:
      return 2;
    case SCR_OPND_COUNT_BUILTIN:
    case SCR_OPND_COUNT_METHOD:
    // A bare code offset takes 3 bytes; the kinds with an argument count add one byte and are
    // listed with the 4-byte group.
    case SCR_OPND_NEAR:
    case SCR_OPND_FAR:
      return 3;
    case SCR_OPND_I32:
    case SCR_OPND_F32:
    case SCR_OPND_NEAR_COUNT:
    case SCR_OPND_FAR_COUNT:
    case SCR_OPND_JUMP32:
    case SCR_OPND_SWITCH:
    case SCR_OPND_STRING:
    case SCR_OPND_ISTRING:
      return 4;
    case SCR_OPND_ANIMATION:
      return 8;
    case SCR_OPND_VECTOR:
      return 12;
    case SCR_OPND_CASES:
      // Enough for stepping to the entries but not past them; use Scr_InstructionSize for the
      // whole table.
      return 2;  // the count; the entries follow
  }
  // Reached only with a value outside the enumeration.
  return 0;
}

// The opcode byte itself must be readable, as it is loaded before limit is looked at.
int Scr_InstructionSize(const uint8_t* op, int64_t limit) {
  const ScriptOperandKind kind = g_scrOpInfo[*op].operand;
  // The limit is not applied to fixed-size instructions, so the caller must compare the result
  // with the bytes it has left.
  if (kind != SCR_OPND_CASES) return 1 + Scr_OperandSize(kind);
  // Opcode plus the two count bytes make 3; with fewer, reading the count would run past the end.
  if (limit < 3) return -1;
  // A count of 2 gives 3 + 2 * 7 = 17 bytes, and a count of 0 gives 3. The largest count, 65535,
  // gives 458748, which fits an int. The entries themselves are not checked against limit, so the
  // result can exceed it.
  return 3 + static_cast<int>(Scr_ReadU16(op + 1)) * SCR_CASE_ENTRY_SIZE;
}

// The inverse of Scr_CodeOffsetTarget; both measure from the first offset byte, not from the
// opcode.
bool Scr_WriteCodeOffset(uint8_t* p, const uint8_t* target) {
  const int64_t distance = target - p;
  // The distance gets 22 signed bits, so it runs from -2097152 to 2097151. A target out of range
  // leaves the three bytes untouched, and the caller must check the result.
  if (distance < -(int64_t{1} << 21) || distance >= (int64_t{1} << 21)) return false;
  // The distance sits above two zero bits, which the reader shifts away again. A distance of 5
  // becomes 0x14. A distance of -1 becomes 0xFFFFFC, which the reader shifts up to 0xFFFFFC00 and
  // then down by 10 with the sign kept, giving -1.
  const uint32_t raw = static_cast<uint32_t>(distance * 4) & 0xFFFFFF;
  // Written a byte at a time, low byte first, so p needs no alignment and the result does not
  // depend on the host's byte order.
  p[0] = static_cast<uint8_t>(raw);
  p[1] = static_cast<uint8_t>(raw >> 8);
  p[2] = static_cast<uint8_t>(raw >> 16);
  return true;
}
