/*
 * Each builtin here reads its arguments by index from the script VM, computes, and pushes its
 * result back onto the VM. Refused input goes to Scr_Error and the builtin then leaves without
 * pushing a number, since that call can come back. The helpers in the unnamed namespace hold the
 * shared checks and vector work; those that return false have ended the builtin's work, so their
 * callers just return. Pushing a result can release the arguments, so builtins that still read an
 * array or object while building the result take a reference first.
 */
#include "game/script/gsc_math.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/math/math_bounds.h"
#include "core/memory/scratch.h"
#include "game/g_records.h"
#include "game/g_scr_fields.h"
#include "game/g_utils.h"
#include "game/script/gsc_helpers.h"
#include "script/scr_array.h"
#include "script/scr_vm.h"

namespace {

constexpr float GSC_DEG_TO_RAD = 0.017453292f;
constexpr float GSC_RAD_TO_DEG = 57.295776f;
// 1/360, which turns degrees into whole and partial turns for the two angle clamps.
constexpr float GSC_INV_360 = 0.0027777778f;
// SortByDistance's working space: the collected object ids, then the sort records.
constexpr uint64_t GSC_SORT_ID_BYTES = 8192;
constexpr uint64_t GSC_SORT_RECORD_BYTES = 32768;

// Squared distance is enough both for ordering and for the range limit, so no square root is
// taken. The padding brings a record to 16 bytes.
struct GScrSortRecord {
  float distSq;
  uint32_t object;
  uint64_t pad;
};
// Both limits are met exactly: 2048 ids of 4 bytes are 8192 and 2048 records of 16 bytes are
// 32768. Raising GSC_SORT_BY_DISTANCE_MAX therefore needs larger byte sizes too.
static_assert(sizeof(uint32_t) * GSC_SORT_BY_DISTANCE_MAX <= GSC_SORT_ID_BYTES);
static_assert(sizeof(GScrSortRecord) * GSC_SORT_BY_DISTANCE_MAX <= GSC_SORT_RECORD_BYTES);

// A scratch buffer given back when the builtin leaves, also through a script error.
struct GScrScratch {
  ScratchBuffer buffer{};
  explicit GScrScratch(uint64_t size) { Scratch_Begin(&buffer, size); }
  ~GScrScratch() { Scratch_End(&buffer); }
  // A copy would end the same scratch buffer a second time.
  GScrScratch(const GScrScratch&) = delete;
  GScrScratch& operator=(const GScrScratch&) = delete;
  void* Data() const { return Scratch_GetBuffer(&buffer); }
};

// Pushing a result releases the arguments: an object still read while the result is built is
// held here, also through a script error.
struct GScrHeldObject {
  uint32_t id;
  explicit GScrHeldObject(uint32_t object) : id(object) { Scr_AddRefToObject(id); }
  ~GScrHeldObject() { Scr_RemoveRefToObject(id); }
  // A copy would drop a reference it never took.
  GScrHeldObject(const GScrHeldObject&) = delete;
  GScrHeldObject& operator=(const GScrHeldObject&) = delete;
};

bool GScr_ExactArgs(uint32_t count) {
  if (Scr_GetNumParam() == count) return true;
  Scr_Error();
  return false;
}

// Truncation toward zero, saturated at the int range; NaN gives 0.
int32_t GScr_TruncateToInt(float f) {
  // NaN is the one value unequal to itself. It has to go first: both range tests below are false
  // for it, and casting it to int is undefined.
  if (!(f == f)) return 0;
  // 2147483648.0f is exactly 2^31, whereas INT32_MAX has no float of its own, so the test is >=
  // against the first value that no longer fits.
  if (f >= 2147483648.0f) return INT32_MAX;
  if (f <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(f);
}

float GScr_Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void GScr_Sub(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; i++) out[i] = a[i] - b[i];
}

// Sum and count of argument 0's vectors; an empty array or a member that is no vector refuses.
bool GScr_SumVectorArray(float* sum, int* count) {
  const uint32_t array = Scr_GetArrayArg(0);
  if (!array) return false;
  sum[0] = sum[1] = sum[2] = 0.0f;
  *count = 0;
  for (uint32_t c = Scr_GetFirstChild(array); c; c = Scr_GetNextSibling(array, c)) {
    if (Scr_GetChildType(array, c) != VAR_VECTOR) {
      Scr_Error();
      return false;
    }
    float v[3];
    Scr_ReadVector(Scr_GetChildValue(array, c).vectorValue, v);
    for (int i = 0; i < 3; i++) sum[i] += v[i];
    ++*count;
  }
  // Refusing an empty array keeps the count at 1 or more, which GScr_VectorAverage relies on when
  // it divides.
  if (*count == 0) {
    Scr_Error();
    return false;
  }
  return true;
}

// Arguments a, b and point; t of point's projection on the line a-b and the projection
// itself. a = b refuses.
struct GScrLineArgs {
  float a[3];
  float b[3];
  float point[3];
  // Not limited to 0..1: below 0 the foot lies before a, above 1 it lies beyond b.
  float t;
  float foot[3];
};

// With a = (0,0,0), b = (10,0,0) and point = (4,3,0), rel·dir is 40 and lengthSq is 100, so t is
// 0.4 and the foot is (4,0,0).
bool GScr_ReadLineArgs(GScrLineArgs* line) {
  Scr_GetVector(0, line->a);
  Scr_GetVector(1, line->b);
  Scr_GetVector(2, line->point);
  float dir[3];
  float rel[3];
  GScr_Sub(line->b, line->a, dir);
  GScr_Sub(line->point, line->a, rel);
  const float lengthSq = GScr_Dot(dir, dir);
  // A line without length has no direction, and lengthSq is the divisor below.
  if (lengthSq == 0.0f) {
    Scr_Error();
    return false;
  }
  line->t = GScr_Dot(rel, dir) / lengthSq;
  for (int i = 0; i < 3; i++) line->foot[i] = line->a[i] + line->t * dir[i];
  return true;
}

bool GScr_IsNumber(uint32_t type) { return type == VAR_INTEGER || type == VAR_FLOAT; }

// The type must have passed GScr_IsNumber: whatever is not an integer is read as a float.
float GScr_NumberOf(uint32_t type, ScriptVariableUnion u) {
  return type == VAR_INTEGER ? static_cast<float>(u.intValue) : u.floatValue;
}

// A curve point: a vector (x key, y value) or an array of two numbers, key then value.
bool GScr_ReadCurvePoint(uint32_t type, ScriptVariableUnion u, float* key, float* value) {
  // The third component of a vector is ignored. A false return raises no script error here;
  // GScr_PiecewiseLinear does that, and key and value are then left unwritten.
  if (type == VAR_VECTOR) {
    float v[3];
    Scr_ReadVector(u.vectorValue, v);
    *key = v[0];
    *value = v[1];
    return true;
  }
  if (type != VAR_POINTER || Scr_GetObjectTypeById(u.pointerValue) != VAR_ARRAY) return false;
  const uint32_t pair = u.pointerValue;
  if (Scr_GetArraySize(pair) != 2) return false;
  // Children are listed newest first, so the last child is the element added first (the key) and
  // its previous sibling is the value.
  const uint32_t first = Scr_GetLastChild(pair);
  const uint32_t second = Scr_GetPrevSibling(pair, first);
  if (!second || !GScr_IsNumber(Scr_GetChildType(pair, first)) || !GScr_IsNumber(Scr_GetChildType(pair, second))) {
    return false;
  }
  *key = GScr_NumberOf(Scr_GetChildType(pair, first), Scr_GetChildValue(pair, first));
  *value = GScr_NumberOf(Scr_GetChildType(pair, second), Scr_GetChildValue(pair, second));
  return true;
}

// 1 for a defined non-object; for an object, whether its type is in the range.
void GScr_PushObjectTypeTest(bool (*objectTest)(uint32_t)) {
  const uint32_t type = Scr_GetType(0);
  if (type != VAR_POINTER) {
    Scr_AddInt(type != VAR_UNDEFINED);
    return;
  }
  // The caller's test decides which object types count, so dead objects can be told from live ones
  // although both are pointers.
  Scr_AddInt(objectTest(Scr_GetObjectType(0)));
}

}  // namespace

// Parsing stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0. The
// wide intermediate lets "3000000000" arrive intact and be clamped to 2147483647. The text must
// not be null.
int32_t GScr_TextToInt(const char* text) {
  const long long v = std::strtoll(text, nullptr, 10);
  return static_cast<int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

void GScr_Sin() { Scr_AddFloat(std::sin(Scr_GetFloat(0) * GSC_DEG_TO_RAD)); }

void GScr_Cos() { Scr_AddFloat(std::cos(Scr_GetFloat(0) * GSC_DEG_TO_RAD)); }

void GScr_Tan() {
  const float radians = Scr_GetFloat(0) * GSC_DEG_TO_RAD;
  const float c = std::cos(radians);
  // Guards the division; only a cosine of exactly zero is refused.
  if (c == 0.0f) {
    Scr_Error();
    return;
  }
  Scr_AddFloat(std::sin(radians) / c);
}

void GScr_ASin() {
  const float v = Scr_GetFloat(0);
  // Written as a negated range so that NaN, which fails every comparison, is refused too.
  if (!(v >= -1.0f && v <= 1.0f)) {
    Scr_Error();
    return;
  }
  Scr_AddFloat(std::asin(v) * GSC_RAD_TO_DEG);
}

void GScr_ACos() {
  const float v = Scr_GetFloat(0);
  if (!(v >= -1.0f && v <= 1.0f)) {
    Scr_Error();
    return;
  }
  Scr_AddFloat(std::acos(v) * GSC_RAD_TO_DEG);
}

void GScr_ATan() { Scr_AddFloat(std::atan(Scr_GetFloat(0)) * GSC_RAD_TO_DEG); }

// Argument 0 is y and argument 1 is x. Their signs pick the quadrant, which GScr_ATan cannot do:
// (1, -1) gives 135 degrees, not -45.
void GScr_ATan2() {
  const float y = Scr_GetFloat(0);
  const float x = Scr_GetFloat(1);
  Scr_AddFloat(std::atan2(y, x) * GSC_RAD_TO_DEG);
}

void GScr_Int() {
  switch (Scr_GetType(0)) {
    case VAR_STRING:
      Scr_AddInt(GScr_TextToInt(Scr_GetString(0)));
      return;
    case VAR_FLOAT:
      Scr_AddInt(GScr_TruncateToInt(Scr_GetFloat(0)));
      return;
    case VAR_INTEGER:
      Scr_AddInt(Scr_GetInt(0));
      return;
    default:
      Scr_Error();
  }
}

// Text is parsed up to the first character that cannot belong to a number, and text without a
// number gives 0.
void GScr_Float() {
  switch (Scr_GetType(0)) {
    case VAR_STRING:
      Scr_AddFloat(std::strtof(Scr_GetString(0), nullptr));
      return;
    case VAR_FLOAT:
    case VAR_INTEGER:
      Scr_AddFloat(Scr_GetFloat(0));
      return;
    default:
      Scr_Error();
  }
}

void GScr_Abs() { Scr_AddFloat(std::fabs(Scr_GetFloat(0))); }

void GScr_Min() {
  const float a = Scr_GetFloat(0);
  const float b = Scr_GetFloat(1);
  // Equal arguments, or a NaN in either place, yield the first argument; GScr_Max does the same.
  Scr_AddFloat(b < a ? b : a);
}

void GScr_Max() {
  const float a = Scr_GetFloat(0);
  const float b = Scr_GetFloat(1);
  Scr_AddFloat(b > a ? b : a);
}

void GScr_Floor() { Scr_AddFloat(std::floor(Scr_GetFloat(0))); }

void GScr_Ceil() { Scr_AddFloat(std::ceil(Scr_GetFloat(0))); }

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
void GScr_Round() { Scr_AddFloat(std::round(Scr_GetFloat(0))); }

void GScr_Exp() { Scr_AddFloat(std::exp(Scr_GetFloat(0))); }

void GScr_Log() { Scr_AddFloat(std::log(Scr_GetFloat(0))); }

void GScr_Sqrt() { Scr_AddFloat(std::sqrt(Scr_GetFloat(0))); }

void GScr_Squared() {
  const float x = Scr_GetFloat(0);
  Scr_AddFloat(x * x);
}

void GScr_Pow() {
  const float base = Scr_GetFloat(0);
  const float exponent = Scr_GetFloat(1);
  Scr_AddFloat(std::pow(base, exponent));
}

void GScr_Clamp() {
  const float value = Scr_GetFloat(0);
  const float minimum = Scr_GetFloat(1);
  const float maximum = Scr_GetFloat(2);
  // The minimum is applied last and so wins when the bounds are crossed: value 5 with minimum 10
  // and maximum 0 gives 10.
  Scr_AddFloat(std::max(minimum, std::min(maximum, value)));
}

// Removes the whole turns: -90 is -0.25 turns, its floor is -1, and the remaining 0.75 turns are
// 270 degrees.
void GScr_AngleClamp360() {
  const float y = Scr_GetFloat(0) * GSC_INV_360;
  float result = (y - std::floor(y)) * 360.0f;
  // For a tiny negative angle the fraction can round up to a full 1.0, so 360 is folded back to 0.
  if (result >= 360.0f) result -= 360.0f;
  Scr_AddFloat(result);
}

// Subtracts the nearest whole turn: 270 is 0.75 turns, floor(1.25) is 1, and -0.25 turns are -90
// degrees. Exactly 180 comes out as -180.
void GScr_AngleClamp180() {
  const float y = Scr_GetFloat(0) * GSC_INV_360;
  Scr_AddFloat((y - std::floor(y + 0.5f)) * 360.0f);
}

void GScr_Distance() {
  float a[3];
  float b[3];
  float d[3];
  Scr_GetVector(0, a);
  Scr_GetVector(1, b);
  GScr_Sub(a, b, d);
  Scr_AddFloat(std::sqrt(GScr_Dot(d, d)));
}

void GScr_Distance2D() {
  float a[3];
  float b[3];
  Scr_GetVector(0, a);
  Scr_GetVector(1, b);
  const float dx = a[0] - b[0];
  const float dy = a[1] - b[1];
  Scr_AddFloat(std::sqrt(dx * dx + dy * dy));
}

void GScr_VectorAverage() {
  float sum[3];
  int count;
  if (!GScr_SumVectorArray(sum, &count)) return;
  for (int i = 0; i < 3; i++) sum[i] /= static_cast<float>(count);
  Scr_AddVector(sum);
}

// Scaling the sum to unit length gives the same direction as scaling the average, so the count is
// not needed.
void GScr_VectorAverageDirection() {
  float sum[3];
  int count;
  if (!GScr_SumVectorArray(sum, &count)) return;
  const float length = std::sqrt(GScr_Dot(sum, sum));
  // Vectors that cancel out have no direction; the zero vector is pushed instead of dividing by
  // zero.
  if (length > 0.0f) {
    for (int i = 0; i < 3; i++) sum[i] /= length;
  }
  Scr_AddVector(sum);
}

// The result is perpendicular to the endless line, not aimed at the nearer end of a segment: with
// a = (0,0,0), b = (10,0,0) and point (4,3,0) it is (0,3,0).
void GScr_VectorFromLineToPoint() {
  GScrLineArgs line;
  if (!GScr_ReadLineArgs(&line)) return;
  float out[3];
  GScr_Sub(line.point, line.foot, out);
  Scr_AddVector(out);
}

void GScr_PointOnSegment() {
  GScrLineArgs line;
  if (!GScr_ReadLineArgs(&line)) return;
  // A projection outside the segment is replaced by the nearer end point.
  Scr_AddVector(line.t < 0.0f ? line.a : line.t > 1.0f ? line.b : line.foot);
}

// Arguments 0 and 1 give the first line, 2 and 3 the second. The returned array holds the first
// line's parameter, then the second's; each append takes the float pushed just before it.
void GScr_GetClosestLineParams() {
  float p[4][3];
  for (uint32_t i = 0; i < 4; i++) Scr_GetVector(i, p[i]);
  float s;
  float t;
  Math_ClosestPointsOnLines(p[0], p[1], p[2], p[3], &s, &t);
  Scr_MakeArray();
  Scr_AddFloat(s);
  Scr_AppendToArray();
  Scr_AddFloat(t);
  Scr_AppendToArray();
}

void GScr_RandomInt() {
  if (!GScr_ExactArgs(1)) return;
  const int32_t n = Scr_GetInt(0);
  // The smallest accepted argument is 1, because an empty range has no number to draw.
  if (n <= 0) {
    Scr_Error();
    return;
  }
  Scr_AddInt(G_RandomIntRange(0, n));
}

void GScr_RandomIntRange() {
  const int32_t minimum = Scr_GetInt(0);
  const int32_t maximum = Scr_GetInt(1);
  if (maximum <= minimum) {
    Scr_Error();
    return;
  }
  Scr_AddInt(G_RandomIntRange(minimum, maximum));
}

void GScr_RandomFloat() {
  if (!GScr_ExactArgs(1)) return;
  Scr_AddFloat(G_RandomFloatRange(0.0f, Scr_GetFloat(0)));
}

void GScr_RandomFloatRange() {
  const float minimum = Scr_GetFloat(0);
  const float maximum = Scr_GetFloat(1);
  // The negated comparison also refuses a NaN bound.
  if (!(minimum < maximum)) {
    Scr_Error();
    return;
  }
  Scr_AddFloat(G_RandomFloatRange(minimum, maximum));
}

void GScr_IsDefined() {
  // Relies on the order of the type constants: object types from VAR_DEAD_THREAD upward count as
  // not defined, and the dead entity is excluded by name. Inserting a new object type means
  // checking this test.
  GScr_PushObjectTypeTest([](uint32_t t) { return t < VAR_DEAD_THREAD && t != VAR_DEAD_ENTITY; });
}

void GScr_IsRemovedEntity() {
  GScr_PushObjectTypeTest([](uint32_t t) { return t == VAR_DEAD_ENTITY; });
}

void GScr_IsString() { Scr_AddInt(Scr_GetType(0) == VAR_STRING); }

void GScr_IsSentient() {
  const GameEntity* ent = Scr_GetEntityArgOrNull(0);
  // Without an entity the answer is 0, not a script error.
  Scr_AddInt(ent && ent->sentient);
}

void GScr_GetArrayKeys() {
  const uint32_t array = Scr_GetArrayArg(0);
  if (!array) return;
  const GScrHeldObject held(array);
  Scr_GetArrayKeys(array);
}

void GScr_GetFirstArrayKey() {
  const uint32_t array = Scr_GetArrayArg(0);
  if (!array) return;
  const GScrHeldObject held(array);
  Scr_PushFirstArrayKey(array);
}

void GScr_GetNextArrayKey() {
  const uint32_t array = Scr_GetArrayArg(0);
  if (!array) return;
  const ScriptValue* key = Scr_GetValue(1);
  if (!key) return;
  const GScrHeldObject held(array);
  // The key sits among the arguments that the push releases, so it is copied and given a reference
  // of its own for the length of the call.
  const ScriptValue copy = *key;
  Scr_AddRefToValue(copy.type, copy.u);
  Scr_PushNextArrayKey(array, &copy);
  Scr_RemoveRefToValue(copy.type, copy.u);
}

void GScr_PiecewiseLinear() {
  const float x = Scr_GetFloat(0);
  const uint32_t curve = Scr_GetArrayArg(1);
  if (!curve) return;
  const uint32_t oldest = Scr_GetLastChild(curve);
  float prevKey;
  float prevValue;
  if (!oldest || !GScr_ReadCurvePoint(Scr_GetChildType(curve, oldest), Scr_GetChildValue(curve, oldest), &prevKey,
                                      &prevValue)) {
    Scr_Error();
    return;
  }
  if (x < prevKey) {
    Scr_AddFloat(prevValue);
    return;
  }
  // On entry to each round x is not below prevKey. Points after the one that brackets x are never
  // looked at, so a bad point there raises no error.
  for (uint32_t c = Scr_GetPrevSibling(curve, oldest); c; c = Scr_GetPrevSibling(curve, c)) {
    float key;
    float value;
    if (!GScr_ReadCurvePoint(Scr_GetChildType(curve, c), Scr_GetChildValue(curve, c), &key, &value) ||
        key < prevKey) {
      Scr_Error();
      return;
    }
    // Here key > x >= prevKey, so the divisor is above zero. Two points may share a key to form a
    // step; at that very key the later value applies.
    if (key > x) {
      const float t = (x - prevKey) / (key - prevKey);
      Scr_AddFloat((1.0f - t) * prevValue + t * value);
      return;
    }
    prevKey = key;
    prevValue = value;
  }
  Scr_AddFloat(prevValue);
}

// Arguments are the array, the origin, an optional maximum distance and an optional lenient
// switch. Lenient turns an undefined array into an empty result and skips objects that have no
// position; otherwise both are refused.
void GScr_SortByDistance() {
  const uint32_t numParam = Scr_GetNumParam();
  const bool lenient = numParam > 3 && Scr_GetInt(3) != 0;
  if (lenient && Scr_GetType(0) == VAR_UNDEFINED) {
    Scr_MakeArray();
    return;
  }
  const uint32_t array = Scr_GetArrayArg(0);
  if (!array) return;
  // The scratch buffers have a fixed size, so the limit is checked before anything is collected.
  if (Scr_GetArraySize(array) > static_cast<uint32_t>(GSC_SORT_BY_DISTANCE_MAX)) {
    Scr_Error();
    return;
  }
  float origin[3];
  Scr_GetVector(1, origin);
  // An undefined distance counts as not given, which lets a script pass the lenient switch without
  // a limit.
  const bool limited = numParam > 2 && Scr_GetType(2) != VAR_UNDEFINED;
  const float maxDist = limited ? Scr_GetFloat(2) : 0.0f;

  const GScrScratch idSpace(GSC_SORT_ID_BYTES);
  const GScrScratch recordSpace(GSC_SORT_RECORD_BYTES);
  uint32_t* ids = static_cast<uint32_t*>(idSpace.Data());
  GScrSortRecord* records = static_cast<GScrSortRecord*>(recordSpace.Data());
  int count = 0;
  int stopCount = 0;
  uint32_t stopType = 0;
  if (!Scr_CollectArrayObjects(array, GSC_SORT_BY_DISTANCE_MAX, ids, &count, lenient, &stopCount, &stopType)) {
    Scr_Error();
    return;
  }
  int kept = 0;
  for (int i = 0; i < count; i++) {
    float at[3];
    if (!Scr_GetFixedVectorField(ids[i], at)) {
      if (lenient) continue;
      Scr_Error();
      return;
    }
    float d[3];
    GScr_Sub(at, origin, d);
    const float distSq = GScr_Dot(d, d);
    // Compares squares; an object exactly at the maximum distance stays in.
    if (limited && distSq > maxDist * maxDist) continue;
    records[kept++] = {distSq, ids[i], 0};
  }
  // std::sort is not stable, so objects at equal distance may come out in either order.
  std::sort(records, records + kept,
            [](const GScrSortRecord& a, const GScrSortRecord& b) { return a.distSq < b.distSq; });
  // The argument array goes when the result is pushed: the sorted objects are held across.
  for (int i = 0; i < kept; i++) Scr_AddRefToObject(records[i].object);
  Scr_MakeArray();
  for (int i = 0; i < kept; i++) {
    Scr_AddObject(records[i].object);
    Scr_AppendToArray();
    // The temporary reference is dropped only once the object has been appended to the result.
    Scr_RemoveRefToObject(records[i].object);
  }
}
