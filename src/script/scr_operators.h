#pragma once
// The operators of script values, in place on parameter-stack slots: a binary operation leaves
// its result in a, an operation consumes its operands' references and leaves one in the
// result. A rejected operand combination releases both, leaves them undefined and raises the
// script error.

#include "script/scr_variable.h"

constexpr int SCR_MAX_CONCAT_SIZE = 8192;  // both texts and the terminator
constexpr float SCR_FLOAT_EQUAL_EPSILON = 1e-6f;

bool Scr_PromoteNumbers(ScriptValue* a, ScriptValue* b);
bool Scr_PromotePlus(ScriptValue* a, ScriptValue* b);

void Scr_OpPlus(ScriptValue* a, ScriptValue* b);
void Scr_OpMinus(ScriptValue* a, ScriptValue* b);
void Scr_OpMultiply(ScriptValue* a, ScriptValue* b);
void Scr_OpDivide(ScriptValue* a, ScriptValue* b);
void Scr_OpMod(ScriptValue* a, ScriptValue* b);
void Scr_OpBitAnd(ScriptValue* a, ScriptValue* b);
void Scr_OpBitOr(ScriptValue* a, ScriptValue* b);
void Scr_OpBitXor(ScriptValue* a, ScriptValue* b);
void Scr_OpShiftLeft(ScriptValue* a, ScriptValue* b);
void Scr_OpShiftRight(ScriptValue* a, ScriptValue* b);
void Scr_OpEqual(ScriptValue* a, ScriptValue* b);
void Scr_OpNotEqual(ScriptValue* a, ScriptValue* b);
void Scr_OpLess(ScriptValue* a, ScriptValue* b);
void Scr_OpGreater(ScriptValue* a, ScriptValue* b);
void Scr_OpLessEqual(ScriptValue* a, ScriptValue* b);
void Scr_OpGreaterEqual(ScriptValue* a, ScriptValue* b);

void Scr_OpBitNot(ScriptValue* a);
void Scr_OpBoolNot(ScriptValue* a);
void Scr_OpSize(ScriptValue* a);
void Scr_CastBool(ScriptValue* a);

// True when a is now a string.
bool Scr_CastString(ScriptValue* a);
void Scr_CastDebugString(ScriptValue* a);
// p, p + 1 and p + 2 (pushed last: the first component) into one vector at p.
void Scr_CastVector(ScriptValue* p);
