/*
 * Evaluates script operators and casts directly on the operand slots. Most binary operators first
 * bring both slots to one type, then pick the computation by a's type and write the result to a;
 * the bit and shift operators skip that promotion and take integers only. Strings, vectors and
 * objects hold counted references, so their contents are read before the references are dropped,
 * while numbers can simply be overwritten. After number arithmetic b keeps its number;
 * comparisons, joined strings and vector results leave it undefined.
 */
#include "script/scr_operators.h"

#include <cmath>
#include <cstring>

#include "anim/xanim.h"
#include "script/scr_animtree.h"
#include "script/scr_memtree.h"
#include "script/scr_stringlist.h"
#include "script/scr_vm.h"

static void Scr_SetUndefined(ScriptValue* v) {
  v->type = VAR_UNDEFINED;
  v->u.raw = 0;
}

// Drops the slot's reference and marks it undefined in one step, so a second release of the same
// slot cannot drop the reference twice.
static void Scr_Release(ScriptValue* v) {
  Scr_RemoveRefToValue(v->type, v->u);
  Scr_SetUndefined(v);
}

// Unary operators pass null for b. The slots are already undefined when Scr_Error runs, so it
// finds no reference left in them.
static void Scr_Reject(ScriptValue* a, ScriptValue* b) {
  Scr_Release(a);
  if (b) Scr_Release(b);
  Scr_Error();
}

static void Scr_SetInt(ScriptValue* v, int32_t value) {
  v->type = VAR_INTEGER;
  v->u.raw = Scr_Raw32(static_cast<uint32_t>(value));
}

static void Scr_SetFloat(ScriptValue* v, float value) {
  v->type = VAR_FLOAT;
  v->u.raw = Scr_RawFloat(value);
}

// Overwrites the slot without releasing its old value: the caller must have dropped a reference
// held there, or know that the slot held a plain number.
static void Scr_SetNewVector(ScriptValue* v, float x, float y, float z) {
  const float value[3] = {x, y, z};
  v->type = VAR_VECTOR;
  v->u.raw = 0;
  v->u.vectorValue = Scr_AllocVector(value);
}

static void Scr_IntToFloat(ScriptValue* v) { Scr_SetFloat(v, static_cast<float>(v->u.intValue)); }

// Spreads one number over all three components: 2 becomes (2, 2, 2). The number is read into f
// first because the slot is overwritten by the vector.
static void Scr_NumberToVector(ScriptValue* v) {
  const float f = v->type == VAR_INTEGER ? static_cast<float>(v->u.intValue) : v->u.floatValue;
  Scr_SetNewVector(v, f, f, f);
}

static bool Scr_IsNumber(uint32_t type) { return type == VAR_FLOAT || type == VAR_INTEGER; }

// Equal types pass at once, even two strings or two undefined values, so a true result does not
// mean the operator supports the type; the caller's switch decides that. On false both operands
// are already released and the error raised, so the caller just returns.
bool Scr_PromoteNumbers(ScriptValue* a, ScriptValue* b) {
  if (a->type == b->type) return true;
  if (Scr_IsNumber(a->type) && Scr_IsNumber(b->type)) {
    // The types differ here, so exactly one side is the integer: for 1 and 2.5 only the 1 is
    // converted, to 1.0.
    Scr_IntToFloat(a->type == VAR_INTEGER ? a : b);
    return true;
  }
  if (a->type == VAR_VECTOR && Scr_IsNumber(b->type)) {
    Scr_NumberToVector(b);
    return true;
  }
  if (b->type == VAR_VECTOR && Scr_IsNumber(a->type)) {
    Scr_NumberToVector(a);
    return true;
  }
  Scr_Reject(a, b);
  return false;
}

static bool Scr_CanPrint(uint32_t type) { return type == VAR_INTEGER || type == VAR_FLOAT || type == VAR_VECTOR; }

// Differs from Scr_PromoteNumbers in two ways: a string turns a number or vector on the other side
// into text, and a vector with a number is rejected instead of spreading the number.
bool Scr_PromotePlus(ScriptValue* a, ScriptValue* b) {
  if (a->type == b->type) return true;
  // Scr_CanPrint admits only types that Scr_CastString converts, so this returns true and both
  // slots are strings afterwards.
  if (a->type == VAR_STRING && Scr_CanPrint(b->type)) return Scr_CastString(b);
  if (b->type == VAR_STRING && Scr_CanPrint(a->type)) return Scr_CastString(a);
  if (Scr_IsNumber(a->type) && Scr_IsNumber(b->type)) {
    Scr_IntToFloat(a->type == VAR_INTEGER ? a : b);
    return true;
  }
  Scr_Reject(a, b);
  return false;
}

// Sums, differences and products of integers wrap in 32 bits.
static int32_t Scr_Wrap(uint32_t value) { return static_cast<int32_t>(value); }

// Applies op to each pair of components. Both vectors are copied to locals first, since dropping a
// last reference may free them; a and b may also name the same vector, each slot with its own
// reference.
template <typename VectorOp>
static void Scr_VectorResult(ScriptValue* a, ScriptValue* b, VectorOp op) {
  float x[3], y[3];
  Scr_ReadVector(a->u.vectorValue, x);
  Scr_ReadVector(b->u.vectorValue, y);
  const float r[3] = {op(x[0], y[0]), op(x[1], y[1]), op(x[2], y[2])};
  Scr_RemoveRefToVector(a->u.vectorValue);
  Scr_RemoveRefToVector(b->u.vectorValue);
  Scr_SetUndefined(b);
  Scr_SetNewVector(a, r[0], r[1], r[2]);
}

// The size counts the terminator, so the longest joined text has SCR_MAX_CONCAT_SIZE - 1 = 8191
// characters; a longer one is rejected like a bad type.
static void Scr_Concatenate(ScriptValue* a, ScriptValue* b) {
  const int la = SL_GetStringLen(a->u.stringValue);
  const int lb = SL_GetStringLen(b->u.stringValue);
  const int size = la + lb + 1;
  if (size > SCR_MAX_CONCAT_SIZE) {
    Scr_Reject(a, b);
    return;
  }
  // The joined string is made while both operands still hold their references, because their texts
  // are its source.
  const uint32_t id = SL_GetJoinedString(a->u.stringValue, la, b->u.stringValue, lb, MT_TYPE_CONVERSION);
  Scr_Release(a);
  Scr_Release(b);
  a->type = VAR_STRING;
  a->u.stringValue = id;
}

void Scr_OpPlus(ScriptValue* a, ScriptValue* b) {
  if (!Scr_PromotePlus(a, b)) return;
  switch (a->type) {
    case VAR_STRING:
      Scr_Concatenate(a, b);
      return;
    case VAR_VECTOR:
      Scr_VectorResult(a, b, [](float x, float y) { return x + y; });
      return;
    case VAR_FLOAT:
      a->u.raw = Scr_RawFloat(a->u.floatValue + b->u.floatValue);
      return;
    case VAR_INTEGER:
      // The addition runs on unsigned values, where overflow is defined: 2147483647 + 1 gives
      // -2147483648. Signed addition would be undefined behaviour.
      a->u.raw = Scr_Raw32(static_cast<uint32_t>(Scr_Wrap(static_cast<uint32_t>(a->u.intValue) + static_cast<uint32_t>(b->u.intValue))));
      return;
    default:
      Scr_Reject(a, b);
  }
}

void Scr_OpMinus(ScriptValue* a, ScriptValue* b) {
  if (!Scr_PromoteNumbers(a, b)) return;
  switch (a->type) {
    case VAR_VECTOR:
      Scr_VectorResult(a, b, [](float x, float y) { return x - y; });
      return;
    case VAR_FLOAT:
      a->u.raw = Scr_RawFloat(a->u.floatValue - b->u.floatValue);
      return;
    case VAR_INTEGER:
      a->u.raw = Scr_Raw32(static_cast<uint32_t>(Scr_Wrap(static_cast<uint32_t>(a->u.intValue) - static_cast<uint32_t>(b->u.intValue))));
      return;
    default:
      Scr_Reject(a, b);
  }
}

void Scr_OpMultiply(ScriptValue* a, ScriptValue* b) {
  if (!Scr_PromoteNumbers(a, b)) return;
  switch (a->type) {
    case VAR_VECTOR:
      Scr_VectorResult(a, b, [](float x, float y) { return x * y; });
      return;
    case VAR_FLOAT:
      a->u.raw = Scr_RawFloat(a->u.floatValue * b->u.floatValue);
      return;
    case VAR_INTEGER:
      // Keeps the low 32 bits of the product: 65536 * 65536 gives 0.
      a->u.raw = Scr_Raw32(static_cast<uint32_t>(Scr_Wrap(static_cast<uint32_t>(a->u.intValue) * static_cast<uint32_t>(b->u.intValue))));
      return;
    default:
      Scr_Reject(a, b);
  }
}

// Two integers give a float, so 7 / 2 is 3.5. A zero divisor leaves a zero result in a and raises
// the error, unlike a type mismatch, which leaves a undefined.
void Scr_OpDivide(ScriptValue* a, ScriptValue* b) {
  if (!Scr_PromoteNumbers(a, b)) return;
  switch (a->type) {
    case VAR_VECTOR: {
      float y[3];
      Scr_ReadVector(b->u.vectorValue, y);
      // One zero component is enough to refuse the whole division: (4, 4, 4) / (2, 0, 2) gives (0,
      // 0, 0) and an error, not a partial result.
      if (y[0] != 0.0f && y[1] != 0.0f && y[2] != 0.0f) {
        Scr_VectorResult(a, b, [](float p, float q) { return p / q; });
        return;
      }
      Scr_Release(a);
      Scr_Release(b);
      Scr_SetNewVector(a, 0.0f, 0.0f, 0.0f);
      Scr_Error();
      return;
    }
    case VAR_FLOAT:
      if (b->u.floatValue == 0.0f) {
        // The result is stored before the error is raised. b is a plain number here and needs no
        // release.
        Scr_SetFloat(a, 0.0f);
        Scr_Error();
        return;
      }
      a->u.raw = Scr_RawFloat(a->u.floatValue / b->u.floatValue);
      return;
    case VAR_INTEGER:
      if (b->u.intValue == 0) {
        Scr_SetFloat(a, 0.0f);
        Scr_Error();
        return;
      }
      Scr_SetFloat(a, static_cast<float>(a->u.intValue) / static_cast<float>(b->u.intValue));
      return;
    default:
      Scr_Reject(a, b);
  }
}

// Integers only; a float operand passes the promotion and is rejected here. The remainder takes
// the sign of a: -7 mod 3 is -1.
void Scr_OpMod(ScriptValue* a, ScriptValue* b) {
  if (!Scr_PromoteNumbers(a, b)) return;
  if (a->type != VAR_INTEGER) {
    Scr_Reject(a, b);
    return;
  }
  if (b->u.intValue == 0) {
    Scr_SetInt(a, 0);
    Scr_Error();
    return;
  }
  // The remainder of INT_MIN by -1 is 0; the hardware division would trap.
  a->u.raw = Scr_Raw32(static_cast<uint32_t>(b->u.intValue == -1 ? 0 : a->u.intValue % b->u.intValue));
}

// No promotion happens: an integer with a float is rejected, not converted. b keeps its integer,
// which holds no reference.
template <typename IntOp>
static void Scr_IntegerOp(ScriptValue* a, ScriptValue* b, IntOp op) {
  if (a->type != VAR_INTEGER || b->type != VAR_INTEGER) {
    Scr_Reject(a, b);
    return;
  }
  a->u.raw = Scr_Raw32(static_cast<uint32_t>(op(a->u.intValue, b->u.intValue)));
}

void Scr_OpBitAnd(ScriptValue* a, ScriptValue* b) {
  Scr_IntegerOp(a, b, [](int32_t x, int32_t y) { return x & y; });
}
void Scr_OpBitOr(ScriptValue* a, ScriptValue* b) {
  Scr_IntegerOp(a, b, [](int32_t x, int32_t y) { return x | y; });
}
void Scr_OpBitXor(ScriptValue* a, ScriptValue* b) {
  Scr_IntegerOp(a, b, [](int32_t x, int32_t y) { return x ^ y; });
}

// The count is b modulo 32 taken as 0 to 31, so a negative count is defined too.
void Scr_OpShiftLeft(ScriptValue* a, ScriptValue* b) {
  Scr_IntegerOp(a, b, [](int32_t x, int32_t y) { return Scr_Wrap(static_cast<uint32_t>(x) << (y & 31)); });
}
void Scr_OpShiftRight(ScriptValue* a, ScriptValue* b) {
  // x stays signed, so the sign is kept: -8 >> 1 is -4.
  Scr_IntegerOp(a, b, [](int32_t x, int32_t y) { return x >> (y & 31); });
}

// Valid only for a VAR_POINTER value, since it takes the union as an object id.
static bool Scr_IsArray(const ScriptValue* v) { return Scr_GetObjectTypeById(v->u.pointerValue) == VAR_ARRAY; }

// The difference in single precision, its magnitude in double, compared back in single.
static bool Scr_FloatsEqual(float x, float y) {
  const float diff = x - y;
  // The tolerance is absolute, not scaled to the operands: 0 and 5e-7 compare equal, while two
  // large floats that are neighbours do not.
  return static_cast<float>(std::fabs(static_cast<double>(diff))) < SCR_FLOAT_EQUAL_EPSILON;
}

// Each case that holds references drops them itself, so the shared end only overwrites the slots;
// a Scr_Release there would drop them a second time. Values of different types that cannot be
// promoted, such as undefined and an integer, are rejected instead of comparing unequal.
void Scr_OpEqual(ScriptValue* a, ScriptValue* b) {
  if (!Scr_PromoteNumbers(a, b)) return;
  int32_t equal;
  switch (a->type) {
    case VAR_UNDEFINED:
      equal = 1;
      break;
    case VAR_POINTER:
      // An array on either side is an error unless errors are suppressed; then arrays compare by
      // object id like other objects, not by their contents.
      if ((Scr_IsArray(a) || Scr_IsArray(b)) && !g_scrVm.errorsSuppressed) {
        Scr_Reject(a, b);
        return;
      }
      equal = a->u.pointerValue == b->u.pointerValue;
      Scr_RemoveRefToObject(a->u.pointerValue);
      Scr_RemoveRefToObject(b->u.pointerValue);
      break;
    case VAR_STRING:
    case VAR_ISTRING:
      // Compares string ids, not characters. A VAR_STRING with a VAR_ISTRING does not get here,
      // because the promotion rejects the mixed pair.
      equal = a->u.stringValue == b->u.stringValue;
      SL_RemoveRefToString(a->u.stringValue);
      SL_RemoveRefToString(b->u.stringValue);
      break;
    case VAR_VECTOR: {
      float x[3], y[3];
      Scr_ReadVector(a->u.vectorValue, x);
      Scr_ReadVector(b->u.vectorValue, y);
      // Vectors are compared exactly, without the tolerance used for floats. A number on one side
      // was spread first, so (1, 1, 1) equals 1.
      equal = x[0] == y[0] && x[1] == y[1] && x[2] == y[2];
      Scr_RemoveRefToVector(a->u.vectorValue);
      Scr_RemoveRefToVector(b->u.vectorValue);
      break;
    }
    case VAR_FLOAT:
      equal = Scr_FloatsEqual(a->u.floatValue, b->u.floatValue);
      break;
    case VAR_INTEGER:
    case VAR_BUILTIN_FUNCTION:
    case VAR_BUILTIN_METHOD:
    case VAR_ANIMATION:
      equal = a->u.intValue == b->u.intValue;
      break;
    case VAR_FUNCTION:
      equal = a->u.codePosValue == b->u.codePosValue;
      break;
    default:
      Scr_Reject(a, b);
      return;
  }
  Scr_SetUndefined(b);
  Scr_SetInt(a, equal);
}

// What the base comparison left, negated; an undefined result stays undefined.
static void Scr_Negate(ScriptValue* a) { a->u.raw = Scr_Raw32(!a->u.intValue); }

void Scr_OpNotEqual(ScriptValue* a, ScriptValue* b) {
  Scr_OpEqual(a, b);
  Scr_Negate(a);
}

// Orders numbers only; strings and vectors pass the promotion as equal types and are rejected
// below. The integer comparison avoids float rounding when both sides are integers.
template <typename FloatCmp, typename IntCmp>
static void Scr_Compare(ScriptValue* a, ScriptValue* b, FloatCmp fcmp, IntCmp icmp) {
  if (!Scr_PromoteNumbers(a, b)) return;
  if (a->type == VAR_FLOAT) {
    Scr_SetInt(a, fcmp(a->u.floatValue, b->u.floatValue));
  } else if (a->type == VAR_INTEGER) {
    Scr_SetInt(a, icmp(a->u.intValue, b->u.intValue));
  } else {
    Scr_Reject(a, b);
    return;
  }
  Scr_SetUndefined(b);
}

void Scr_OpLess(ScriptValue* a, ScriptValue* b) {
  Scr_Compare(a, b, [](float x, float y) { return x < y; }, [](int32_t x, int32_t y) { return x < y; });
}
void Scr_OpGreater(ScriptValue* a, ScriptValue* b) {
  Scr_Compare(a, b, [](float x, float y) { return x > y; }, [](int32_t x, int32_t y) { return x > y; });
}
// Computed as not greater: for 3 and 3 the inner comparison leaves 0, which is negated to 1.
void Scr_OpLessEqual(ScriptValue* a, ScriptValue* b) {
  Scr_OpGreater(a, b);
  Scr_Negate(a);
}
void Scr_OpGreaterEqual(ScriptValue* a, ScriptValue* b) {
  Scr_OpLess(a, b);
  Scr_Negate(a);
}

void Scr_OpBitNot(ScriptValue* a) {
  if (a->type != VAR_INTEGER) {
    Scr_Reject(a, nullptr);
    return;
  }
  a->u.raw = Scr_Raw32(static_cast<uint32_t>(~a->u.intValue));
}

// Takes a float only and leaves 1 for a nonzero value, so 0.5 becomes 1 and not 0 as truncation
// would give. An integer is rejected, so callers must test the type first.
void Scr_CastBool(ScriptValue* a) {
  if (a->type != VAR_FLOAT) {
    Scr_Reject(a, nullptr);
    return;
  }
  Scr_SetInt(a, a->u.floatValue != 0.0f);
}

void Scr_OpBoolNot(ScriptValue* a) {
  // A float becomes integer 0 or 1 here and then passes the integer test below: 0.5 turns to 1 and
  // then to 0.
  if (a->type == VAR_FLOAT) Scr_CastBool(a);
  if (a->type != VAR_INTEGER) {
    Scr_Reject(a, nullptr);
    return;
  }
  a->u.raw = Scr_Raw32(static_cast<uint32_t>(!a->u.intValue));
}

// An array gives its element count, another object counts as 1 and a string gives its length. The
// size is taken before the reference is dropped, which may free the operand.
void Scr_OpSize(ScriptValue* a) {
  int32_t size;
  if (a->type == VAR_POINTER) {
    const uint32_t id = a->u.pointerValue;
    size = Scr_GetObjectTypeById(id) == VAR_ARRAY ? static_cast<int32_t>(Scr_GetArraySize(id)) : 1;
    Scr_RemoveRefToObject(id);
  } else if (a->type == VAR_STRING) {
    size = SL_GetStringLen(a->u.stringValue);
    SL_RemoveRefToString(a->u.stringValue);
  } else {
    Scr_Reject(a, nullptr);
    return;
  }
  Scr_SetInt(a, size);
}

static void Scr_SetString(ScriptValue* a, uint32_t id) {
  a->type = VAR_STRING;
  a->u.raw = Scr_Raw32(id);
}

// A type without a text form is released and reported only through false; no script error is
// raised here, so the caller has to do that.
bool Scr_CastString(ScriptValue* a) {
  switch (a->type) {
    case VAR_STRING:
      return true;
    case VAR_INTEGER:
      Scr_SetString(a, SL_GetStringForInt(a->u.intValue));
      return true;
    case VAR_FLOAT:
      Scr_SetString(a, SL_GetStringForFloat(a->u.floatValue));
      return true;
    case VAR_VECTOR: {
      float v[3];
      Scr_ReadVector(a->u.vectorValue, v);
      const uint32_t id = SL_GetStringForVector(v);
      Scr_RemoveRefToVector(a->u.vectorValue);
      Scr_SetString(a, id);
      return true;
    }
    default:
      Scr_Release(a);
      return false;
  }
}

// Every type name is an empty text.
static uint32_t Scr_TypeNameString() { return SL_GetStringOfType("", 0, MT_TYPE_CONVERSION); }

void Scr_CastDebugString(ScriptValue* a) {
  switch (a->type) {
    case VAR_STRING:
    case VAR_INTEGER:
    case VAR_FLOAT:
    case VAR_VECTOR:
      Scr_CastString(a);
      return;
    case VAR_ISTRING:
      // Only the type tag changes; the slot keeps the same string id and the reference it already
      // holds.
      a->type = VAR_STRING;
      return;
    case VAR_ANIMATION: {
      const uint32_t anim = a->u.animValue;
      // The upper 16 bits select the animation tree and the lower 16 the animation in it:
      // 0x00020005 is animation 5 of tree 2.
      const char* name = XAnim_GetAnimName(Scr_GetGameAnimTree(anim >> 16), anim & 0xFFFF);
      Scr_SetString(a, SL_GetStringOfType(name, 0, MT_TYPE_CONVERSION));
      return;
    }
    default: {
      const uint32_t id = Scr_TypeNameString();
      Scr_Release(a);
      Scr_SetString(a, id);
      return;
    }
  }
}

void Scr_CastVector(ScriptValue* p) {
  // All three types are checked before anything is converted, so a bad one at any position
  // releases the whole triple.
  for (int i = 0; i < 3; i++) {
    if (Scr_IsNumber(p[i].type)) continue;
    for (int k = 0; k < 3; k++) Scr_Release(&p[k]);
    Scr_Error();
    return;
  }
  auto component = [](const ScriptValue& v) {
    return v.type == VAR_INTEGER ? static_cast<float>(v.u.intValue) : v.u.floatValue;
  };
  // The slots are read in reverse: p holding 3, 2, 1 gives the vector (1, 2, 3). All three are
  // read before p is overwritten with the result.
  const float x = component(p[2]), y = component(p[1]), z = component(p[0]);
  Scr_SetUndefined(&p[1]);
  Scr_SetUndefined(&p[2]);
  Scr_SetNewVector(p, x, y, z);
}
