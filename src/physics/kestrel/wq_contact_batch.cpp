// The velocity pass of a large island four manifolds at a time (see wqContactSolver_PlanBatches).
// Every row is the scalar pass's arithmetic in the same order, lane by lane, so that a manifold
// gets the same impulses whichever way it is solved.

#include <cstddef>
#include <cstring>

#include "physics/kestrel/wq_contact_solver.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_stack.h"
#include "physics/kestrel/wq_world.h"

namespace {

struct Lane3 {
  __m128 x, y, z;
};

inline Lane3 Lane3_Load(const wqVector* v) { return {wqSimd_Load(v[0]), wqSimd_Load(v[1]), wqSimd_Load(v[2])}; }
inline void Lane3_Store(wqVector* out, const Lane3& v) {
  wqSimd_Store(&out[0], v.x);
  wqSimd_Store(&out[1], v.y);
  wqSimd_Store(&out[2], v.z);
}
inline Lane3 operator-(const Lane3& a, const Lane3& b) {
  return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Lane3 operator+(const Lane3& a, const Lane3& b) {
  return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Lane3 operator*(const Lane3& a, __m128 s) { return {_mm_mul_ps(a.x, s), _mm_mul_ps(a.y, s), _mm_mul_ps(a.z, s)}; }
// a s + c, as the scalar pass's multiply-then-add.
inline Lane3 MulAdd(const Lane3& a, __m128 s, const Lane3& c) {
  return {_mm_add_ps(_mm_mul_ps(a.x, s), c.x), _mm_add_ps(_mm_mul_ps(a.y, s), c.y), _mm_add_ps(_mm_mul_ps(a.z, s), c.z)};
}
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// (dv.d + wB.rB - wA.rA) summed as the scalar pass sums a vector: (x + y) + z.
inline __m128 RowVelocity(const Lane3& dv, const Lane3& wA, const Lane3& wB, const wqVector* d, const wqVector* rA,
                          const wqVector* rB) {
  __m128 x = _mm_mul_ps(dv.x, wqSimd_Load(d[0]));
  __m128 y = _mm_mul_ps(dv.y, wqSimd_Load(d[1]));
  __m128 z = _mm_mul_ps(dv.z, wqSimd_Load(d[2]));
  x = _mm_add_ps(_mm_mul_ps(wB.x, wqSimd_Load(rB[0])), x);
  y = _mm_add_ps(_mm_mul_ps(wB.y, wqSimd_Load(rB[1])), y);
  z = _mm_add_ps(_mm_mul_ps(wB.z, wqSimd_Load(rB[2])), z);
  x = _mm_sub_ps(x, _mm_mul_ps(wA.x, wqSimd_Load(rA[0])));
  y = _mm_sub_ps(y, _mm_mul_ps(wA.y, wqSimd_Load(rA[1])));
  z = _mm_sub_ps(z, _mm_mul_ps(wA.z, wqSimd_Load(rA[2])));
  return _mm_add_ps(_mm_add_ps(x, y), z);
}

// M v for a tensor of nine lane vectors (ex, ey, ez): (ex v.x + ey v.y) + ez v.z.
inline Lane3 MatMul(const wqVector* m, const Lane3& v) {
  Lane3 r;
  r.x = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wqSimd_Load(m[0]), v.x), _mm_mul_ps(wqSimd_Load(m[3]), v.y)),
                   _mm_mul_ps(wqSimd_Load(m[6]), v.z));
  r.y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wqSimd_Load(m[1]), v.x), _mm_mul_ps(wqSimd_Load(m[4]), v.y)),
                   _mm_mul_ps(wqSimd_Load(m[7]), v.z));
  r.z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(wqSimd_Load(m[2]), v.x), _mm_mul_ps(wqSimd_Load(m[5]), v.y)),
                   _mm_mul_ps(wqSimd_Load(m[8]), v.z));
  return r;
}

// 1 / sqrt(x) per lane as wqFastRsqrt has it: the estimate r refined to r (1.5 - 0.5 x r^2).
inline __m128 FastRsqrt(__m128 x) {
  __m128 r = _mm_rsqrt_ps(x);
  __m128 half = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), x), r), r);
  return _mm_mul_ps(r, _mm_sub_ps(_mm_set1_ps(1.5f), half));
}

// Where (|x|^2 > limit^2 and |x|^2 > tau) x scaled to limit, with |x|^2 = ll.
inline void ClampLength(__m128 ll, __m128 limit, __m128* a, __m128* b, __m128* c) {
  __m128 over = _mm_and_ps(_mm_cmpgt_ps(ll, _mm_mul_ps(limit, limit)), _mm_cmpgt_ps(ll, _mm_set1_ps(WQ_TAU)));
  if (_mm_movemask_ps(over) == 0) return;
  __m128 k = _mm_mul_ps(limit, FastRsqrt(ll));
  *a = Select(over, _mm_mul_ps(*a, k), *a);
  *b = Select(over, _mm_mul_ps(*b, k), *b);
  if (c) *c = Select(over, _mm_mul_ps(*c, k), *c);
}

float GetLane(const wqVector& v, int32_t lane) { return (&v.x)[lane]; }

// One vector of each lane's record as rows x, y, z (and w): the lanes' four vectors transposed.
// A lane without a record reads zero.
alignas(16) const wqVector kZero = {0.0f, 0.0f, 0.0f, 0.0f};
[[gnu::always_inline]] inline void Transpose(const wqVector* const lanes[4], wqVector* rows, int32_t count) {
  __m128 r0 = wqSimd_Load(*lanes[0]), r1 = wqSimd_Load(*lanes[1]);
  __m128 r2 = wqSimd_Load(*lanes[2]), r3 = wqSimd_Load(*lanes[3]);
  _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
  wqSimd_Store(&rows[0], r0);
  wqSimd_Store(&rows[1], r1);
  wqSimd_Store(&rows[2], r2);
  if (count == 4) wqSimd_Store(&rows[3], r3);
}

// The vector at byte offset `at` of each lane's record transposed.
[[gnu::always_inline]] inline void TransposeMember(const uint8_t* const records[4], size_t at, wqVector* rows, int32_t count) {
  const wqVector* lanes[4];
  for (int32_t l = 0; l < 4; l++) lanes[l] = reinterpret_cast<const wqVector*>(records[l] + at);
  Transpose(lanes, rows, count);
}

// What a lane without a manifold, or without a point, reads: zero rows.
const wqContactVelocityConstraint kNoConstraint = {};
const wqContactVelocityPoint kNoPoint = {};

void FillBatch(wqContactBatch* batch, const wqContactSolver* solver) {
  const uint8_t* constraints[4];
  for (int32_t l = 0; l < 4; l++) {
    int32_t ci = batch->constraint[l];
    constraints[l] = reinterpret_cast<const uint8_t*>(&kNoConstraint);
    if (ci < 0) {
      batch->empty |= 1 << l;
      continue;
    }
    const wqContactVelocityConstraint* vc = &solver->velocityConstraints[ci];
    constraints[l] = reinterpret_cast<const uint8_t*>(vc);
    if (vc->pointCount > batch->pointCount) batch->pointCount = vc->pointCount;
    if (vc->frictionLimits.z != 0.0f || wqVec_LengthSq3(vc->rollingImpulse) > 0.0f) batch->rolling = 1;
    uint32_t all = vc->block ? 0xFFFFFFFFu : 0u;
    std::memcpy(&(&batch->block.x)[l], &all, sizeof(all));
  }
  using C = wqContactVelocityConstraint;
  TransposeMember(constraints, offsetof(C, normal), batch->n, 3);
  TransposeMember(constraints, offsetof(C, tangent1), batch->t1, 3);
  TransposeMember(constraints, offsetof(C, tangent2), batch->t2, 3);
  TransposeMember(constraints, offsetof(C, rAxT1), batch->rAxT1, 3);
  TransposeMember(constraints, offsetof(C, rBxT1), batch->rBxT1, 3);
  TransposeMember(constraints, offsetof(C, iArAxT1), batch->iArAxT1, 3);
  TransposeMember(constraints, offsetof(C, iBrBxT1), batch->iBrBxT1, 3);
  TransposeMember(constraints, offsetof(C, rAxT2), batch->rAxT2, 3);
  TransposeMember(constraints, offsetof(C, rBxT2), batch->rBxT2, 3);
  TransposeMember(constraints, offsetof(C, iArAxT2), batch->iArAxT2, 3);
  TransposeMember(constraints, offsetof(C, iBrBxT2), batch->iBrBxT2, 3);
  TransposeMember(constraints, offsetof(C, iAn), batch->iAn, 3);
  TransposeMember(constraints, offsetof(C, iBn), batch->iBn, 3);
  TransposeMember(constraints, offsetof(C, rollingImpulse), batch->rollingImpulse, 3);
  wqVector rows[4];
  TransposeMember(constraints, offsetof(C, masses), rows, 4);
  batch->invMassA = rows[0];
  batch->invMassB = rows[1];
  TransposeMember(constraints, offsetof(C, frictionMass), &batch->m00, 4);  // m00, m01, m11, twistMass
  TransposeMember(constraints, offsetof(C, frictionLimits), &batch->friction, 3);  // friction, twist, rolling
  TransposeMember(constraints, offsetof(C, frictionImpulses), &batch->impulse1, 3);
  static_assert(offsetof(wqContactBatch, m11) == offsetof(wqContactBatch, m00) + 2 * sizeof(wqVector) &&
                offsetof(wqContactBatch, twistMass) == offsetof(wqContactBatch, m00) + 3 * sizeof(wqVector) &&
                offsetof(wqContactBatch, rollingLimit) == offsetof(wqContactBatch, friction) + 2 * sizeof(wqVector) &&
                offsetof(wqContactBatch, twist) == offsetof(wqContactBatch, impulse1) + 2 * sizeof(wqVector));
  for (int32_t j = 0; j < batch->pointCount; j++) {
    const uint8_t* points[4];
    for (int32_t l = 0; l < 4; l++) {
      const C* vc = reinterpret_cast<const C*>(constraints[l]);
      const wqContactVelocityPoint* p = j < vc->pointCount ? &solver->velocityPoints[vc->firstPoint + j] : &kNoPoint;
      points[l] = reinterpret_cast<const uint8_t*>(p);
    }
    using P = wqContactVelocityPoint;
    wqContactBatchPoint& bp = batch->points[j];
    TransposeMember(points, offsetof(P, rAxN), bp.rAxN, 3);
    TransposeMember(points, offsetof(P, iArAxN), bp.iArAxN, 3);
    TransposeMember(points, offsetof(P, rBxN), bp.rBxN, 3);
    TransposeMember(points, offsetof(P, iBrBxN), bp.iBrBxN, 3);
    TransposeMember(points, offsetof(P, row), &bp.normalMass, 4);  // mass, softness, bias, impulse
  }
  static_assert(offsetof(wqContactBatchPoint, impulse) == offsetof(wqContactBatchPoint, normalMass) + 3 * sizeof(wqVector));
  // Only block lanes carry their inverse; a manifold's has zero rows and columns past its points,
  // and the rows past the batch's largest lane are never read.
  if (batch->pointCount < 2) return;
  const uint8_t* blocks[4];
  for (int32_t l = 0; l < 4; l++) {
    blocks[l] = reinterpret_cast<const C*>(constraints[l])->block ? constraints[l]
                                                                 : reinterpret_cast<const uint8_t*>(&kNoConstraint);
  }
  for (int32_t j = 0; j < batch->pointCount; j++) {
    TransposeMember(blocks, offsetof(C, blockInverse) + size_t(j) * sizeof(wqVector), batch->blockInverse[j], 4);
  }
}

void SetLane(wqVector* v, int32_t lane, float value) { (&v->x)[lane] = value; }
void SetLane3(wqVector* v, int32_t lane, const wqVector& value) {
  SetLane(&v[0], lane, value.x);
  SetLane(&v[1], lane, value.y);
  SetLane(&v[2], lane, value.z);
}
void SetLaneMat(wqVector* m, int32_t lane, const wqMat33& value) {
  SetLane3(&m[0], lane, value.ex);
  SetLane3(&m[3], lane, value.ey);
  SetLane3(&m[6], lane, value.ez);
}

// The tensor at offset `member` of each lane's constraint as nine lane vectors (a lane without
// one zero): only batches with a rolling row need them, rarely in a large island.
void LoadTensors(const wqContactSolver* solver, const wqContactBatch* batch, size_t member, wqVector* out) {
  std::memset(static_cast<void*>(out), 0, 9 * sizeof(wqVector));
  for (int32_t l = 0; l < 4; l++) {
    if (batch->constraint[l] < 0) continue;
    const uint8_t* vc = reinterpret_cast<const uint8_t*>(&solver->velocityConstraints[batch->constraint[l]]);
    wqMat33 m;
    std::memcpy(&m, vc + member, sizeof(m));
    SetLaneMat(out, l, m);
  }
}

// Four bodies' vectors (x, y, z, w) as lanes of x, y, z and w.
inline void Gather(const wqSolverVelocity* velocities, const int32_t* slots, Lane3* v, __m128* vw, Lane3* w,
                   __m128* ww) {
  __m128 a0 = wqSimd_Load(velocities[slots[0]].v), a1 = wqSimd_Load(velocities[slots[1]].v);
  __m128 a2 = wqSimd_Load(velocities[slots[2]].v), a3 = wqSimd_Load(velocities[slots[3]].v);
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  *v = {a0, a1, a2};
  *vw = a3;
  __m128 b0 = wqSimd_Load(velocities[slots[0]].w), b1 = wqSimd_Load(velocities[slots[1]].w);
  __m128 b2 = wqSimd_Load(velocities[slots[2]].w), b3 = wqSimd_Load(velocities[slots[3]].w);
  _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
  *w = {b0, b1, b2};
  *ww = b3;
}

inline void StoreLane(wqSolverVelocity* velocities, int32_t slot, int32_t moves, __m128 v, __m128 w) {
  if (!moves) return;
  wqSimd_Store(&velocities[slot].v, v);
  wqSimd_Store(&velocities[slot].w, w);
}

inline void Scatter(wqSolverVelocity* velocities, const int32_t* slots, const int32_t* moves, const Lane3& v,
                    __m128 vw, const Lane3& w, __m128 ww) {
  __m128 a0 = v.x, a1 = v.y, a2 = v.z, a3 = vw;
  _MM_TRANSPOSE4_PS(a0, a1, a2, a3);
  __m128 b0 = w.x, b1 = w.y, b2 = w.z, b3 = ww;
  _MM_TRANSPOSE4_PS(b0, b1, b2, b3);
  // Lane by lane by name: an array of the rows would go through memory.
  StoreLane(velocities, slots[0], moves[0], a0, b0);
  StoreLane(velocities, slots[1], moves[1], a1, b1);
  StoreLane(velocities, slots[2], moves[2], a2, b2);
  StoreLane(velocities, slots[3], moves[3], a3, b3);
}

// A request of this size is served from the stack's own memory (with its rounding to 16).
bool wqContactBatch_Fits(const wqStackAllocator* stack, uint32_t bytes) {
  uint64_t rounded = (uint64_t{bytes} + 15) & ~uint64_t{15};
  return uint64_t(stack->used) + rounded <= uint64_t(stack->capacity);
}

// Non-penetration: a lane's rows at once while they all push, else point by point. The point
// count is a template argument so that the loops unroll.
template <int32_t count>
[[gnu::always_inline]] inline void SolveNormals(wqContactBatch* batch, const Lane3& n, __m128 invMassA,
                                                __m128 invMassB, Lane3* pvA, Lane3* pwA, Lane3* pvB, Lane3* pwB) {
  const __m128 zero = _mm_setzero_ps();
  Lane3 vA = *pvA, wA = *pwA, vB = *pvB, wB = *pwB;
  __m128 next[WQ_MANIFOLD_POINTS] = {};
  __m128 together = wqSimd_Load(batch->block);
  if (_mm_movemask_ps(together) != 0) {
    Lane3 dv = vB - vA;
    __m128 error[WQ_MANIFOLD_POINTS];
    #pragma GCC unroll 4
    for (int32_t j = 0; j < count; j++) {
      const wqContactBatchPoint& p = batch->points[j];
      error[j] = _mm_add_ps(RowVelocity(dv, wA, wB, batch->n, p.rAxN, p.rBxN), wqSimd_Load(p.bias));
    }
    #pragma GCC unroll 4
    for (int32_t k = 0; k < count; k++) {
      __m128 change = zero;
      #pragma GCC unroll 4
      for (int32_t j = 0; j < count; j++) {
        change = _mm_add_ps(_mm_mul_ps(wqSimd_Load(batch->blockInverse[j][k]), error[j]), change);
      }
      next[k] = _mm_sub_ps(wqSimd_Load(batch->points[k].impulse), change);
      // A lane without point k has a zero row there: its impulse stays 0.
      together = _mm_and_ps(together, _mm_cmpge_ps(next[k], zero));
    }
  }
  // Every lane's block holds: no lane goes point by point.
  bool blocks = (_mm_movemask_ps(together) | batch->empty) == 0xF;
  #pragma GCC unroll 4
  for (int32_t j = 0; j < count; j++) {
    wqContactBatchPoint& p = batch->points[j];
    __m128 old = wqSimd_Load(p.impulse);
    __m128 value = next[j];
    if (!blocks) {
      __m128 vn = RowVelocity(vB - vA, wA, wB, batch->n, p.rAxN, p.rBxN);
      __m128 row = _mm_add_ps(_mm_add_ps(vn, wqSimd_Load(p.bias)), _mm_mul_ps(wqSimd_Load(p.softness), old));
      __m128 alone = _mm_max_ps(_mm_sub_ps(old, _mm_mul_ps(wqSimd_Load(p.normalMass), row)), zero);
      value = Select(together, next[j], alone);
    }
    __m128 delta = _mm_sub_ps(value, old);
    Lane3 dn = n * delta;
    vA = vA - dn * invMassA;
    vB = MulAdd(dn, invMassB, vB);
    wA = wA - Lane3_Load(p.iArAxN) * delta;
    wB = MulAdd(Lane3_Load(p.iBrBxN), delta, wB);
    wqSimd_Store(&p.impulse, value);
  }
  *pvA = vA;
  *pwA = wA;
  *pvB = vB;
  *pwB = wB;
}

}  // namespace

void wqContactSolver_PlanBatches(wqContactSolver* solver, const wqWorld* world, int32_t bodyCount,
                                 wqStackAllocator* stack) {
  int32_t n = solver->constraintCount;
  // Scratch: each body's colours, each manifold's group (its colour and point count) and island
  // slots, and the manifolds by group.
  uint32_t bytes = static_cast<uint32_t>(bodyCount) * 4u + static_cast<uint32_t>(n) * 16u;
  if (!wqContactBatch_Fits(stack, bytes)) return;
  uint8_t* scratch = static_cast<uint8_t*>(wqStack_Alloc(stack, bytes));
  uint32_t* used = reinterpret_cast<uint32_t*>(scratch);
  int32_t* group = reinterpret_cast<int32_t*>(scratch + static_cast<uint32_t>(bodyCount) * 4u);
  int32_t* order = group + n;
  int32_t* slots = order + n;  // A and B of each manifold; a body that moves as -1 - its slot
  std::memset(used, 0, static_cast<size_t>(bodyCount) * 4u);
  static_assert(WQ_CONTACT_BATCH_COLOURS <= 32);
  constexpr int32_t spare = WQ_CONTACT_BATCH_COLOURS;  // no colour left
  // Within a colour the manifolds go by point count, so that a batch's lanes have alike rows
  // (its pass runs as many rows as its largest lane has). The order within a colour changes no
  // result; the spare manifolds keep the list order.
  constexpr int32_t kinds = WQ_MANIFOLD_POINTS + 1;
  int32_t counts[WQ_CONTACT_BATCH_COLOURS + 1] = {};
  int32_t byPoints[(WQ_CONTACT_BATCH_COLOURS + 1) * kinds] = {};
  int32_t ci = 0;
  for (int32_t k = 0; k < solver->contactCount; k++) {
    const wqContact& contact = world->contacts.records[solver->contacts[k]];
    int32_t a = contact.islandIndexA, b = contact.islandIndexB;
    bool movesA = wqBody_TypeOf(&world->bodies.records[contact.edgeA.owner]) == WQ_BODY_DYNAMIC;
    bool movesB = wqBody_TypeOf(&world->bodies.records[contact.edgeB.owner]) == WQ_BODY_DYNAMIC;
    for (int32_t m = 0; m < contact.manifoldCount; m++, ci++) {
      uint32_t taken = (movesA ? used[a] : 0u) | (movesB ? used[b] : 0u);
      // The first colour free at both bodies.
      uint32_t free = ~taken & ((1u << WQ_CONTACT_BATCH_COLOURS) - 1u);
      int32_t c = free ? __builtin_ctz(free) : spare;
      if (c < WQ_CONTACT_BATCH_COLOURS) {
        if (movesA) used[a] |= 1u << c;
        if (movesB) used[b] |= 1u << c;
      }
      int32_t points = contact.manifolds[m].pointCount;
      int32_t key = c * kinds + (c < spare && points > 0 && points < kinds ? points : 0);
      group[ci] = key;
      slots[2 * ci] = movesA ? -1 - a : a;
      slots[2 * ci + 1] = movesB ? -1 - b : b;
      counts[c]++;
      byPoints[key]++;
    }
  }
  int32_t batchCount = counts[spare];
  for (int32_t c = 0; c < spare; c++) batchCount += (counts[c] + 3) / 4;
  int32_t start[(WQ_CONTACT_BATCH_COLOURS + 1) * kinds];
  for (int32_t key = 0, at = 0; key < (spare + 1) * kinds; key++) {
    start[key] = at;
    at += byPoints[key];
  }
  for (int32_t i = 0; i < n; i++) order[start[group[i]]++] = i;
  if (!wqContactBatch_Fits(stack, static_cast<uint32_t>(batchCount) * static_cast<uint32_t>(sizeof(wqContactBatch)))) {
    wqStack_Free(stack, scratch);
    return;
  }
  solver->batchScratch = scratch;
  solver->batches = static_cast<wqContactBatch*>(
      wqStack_Alloc(stack, static_cast<uint32_t>(batchCount) * static_cast<uint32_t>(sizeof(wqContactBatch))));
  solver->batchCount = batchCount;
  int32_t b = 0, at = 0;
  for (int32_t c = 0; c <= spare; c++) {
    int32_t width = c < spare ? 4 : 1;
    for (int32_t k = 0; k < counts[c]; k++, at++) {
      wqContactBatch* batch = &solver->batches[b];
      int32_t lane = k % width;
      if (lane == 0) {
        b++;
        for (int32_t l = 0; l < 4; l++) batch->constraint[l] = -1;
      } else {
        batch = &solver->batches[b - 1];
      }
      int32_t i = order[at];
      int32_t a = slots[2 * i], b = slots[2 * i + 1];
      batch->constraint[lane] = i;
      batch->movesA[lane] = a < 0;
      batch->movesB[lane] = b < 0;
      // An empty lane reads the first lane's bodies and writes nothing.
      for (int32_t l = lane; l < 4; l++) {
        batch->slotA[l] = a < 0 ? -1 - a : a;
        batch->slotB[l] = b < 0 ? -1 - b : b;
        if (l > lane) batch->movesA[l] = batch->movesB[l] = 0;
      }
    }
  }
}

void wqContactSolver_FillBatches(wqContactSolver* solver) {
  for (int32_t bi = 0; bi < solver->batchCount; bi++) {
    wqContactBatch* batch = &solver->batches[bi];
    // Every row a pass reads is written; the plan's lanes, slots and moving bodies stay.
    batch->pointCount = batch->rolling = batch->empty = 0;
    batch->block = kZero;
    FillBatch(batch, solver);
  }
}

void wqContactSolver_SolveVelocityBatches(wqContactSolver* solver, wqSolverData* data) {
  const __m128 zero = _mm_setzero_ps();
  for (int32_t bi = 0; bi < solver->batchCount; bi++) {
    wqContactBatch* batch = &solver->batches[bi];
    Lane3 vA, wA, vB, wB;
    __m128 vAw, wAw, vBw, wBw;
    Gather(data->velocities, batch->slotA, &vA, &vAw, &wA, &wAw);
    Gather(data->velocities, batch->slotB, &vB, &vBw, &wB, &wBw);
    __m128 invMassA = wqSimd_Load(batch->invMassA), invMassB = wqSimd_Load(batch->invMassB);
    const int32_t count = batch->pointCount;

    __m128 s = zero;
    for (int32_t j = 0; j < count; j++) s = _mm_add_ps(s, wqSimd_Load(batch->points[j].impulse));

    // Rolling resistance.
    if (batch->rolling) {
      alignas(16) wqVector rollingMass[9], invInertiaA[9], invInertiaB[9];
      LoadTensors(solver, batch, offsetof(wqContactVelocityConstraint, rollingMass), rollingMass);
      LoadTensors(solver, batch, offsetof(wqContactVelocityConstraint, invInertiaA), invInertiaA);
      LoadTensors(solver, batch, offsetof(wqContactVelocityConstraint, invInertiaB), invInertiaB);
      Lane3 lambda = MatMul(rollingMass, wA - wB);
      Lane3 old = Lane3_Load(batch->rollingImpulse);
      Lane3 next = old + lambda;
      __m128 ll = _mm_add_ps(_mm_add_ps(_mm_mul_ps(next.x, next.x), _mm_mul_ps(next.y, next.y)),
                             _mm_mul_ps(next.z, next.z));
      ClampLength(ll, _mm_mul_ps(wqSimd_Load(batch->rollingLimit), s), &next.x, &next.y, &next.z);
      Lane3 delta = next - old;
      wA = wA - MatMul(invInertiaA, delta);
      wB = wB + MatMul(invInertiaB, delta);
      Lane3_Store(batch->rollingImpulse, next);
    }

    // Friction at the anchor.
    {
      Lane3 dv = vB - vA;
      __m128 u1 = RowVelocity(dv, wA, wB, batch->t1, batch->rAxT1, batch->rBxT1);
      __m128 u2 = RowVelocity(dv, wA, wB, batch->t2, batch->rAxT2, batch->rBxT2);
      __m128 m00 = wqSimd_Load(batch->m00), m01 = wqSimd_Load(batch->m01), m11 = wqSimd_Load(batch->m11);
      __m128 old1 = wqSimd_Load(batch->impulse1), old2 = wqSimd_Load(batch->impulse2);
      __m128 new1 = _mm_sub_ps(old1, _mm_add_ps(_mm_mul_ps(m00, u1), _mm_mul_ps(m01, u2)));
      __m128 new2 = _mm_sub_ps(old2, _mm_add_ps(_mm_mul_ps(m11, u2), _mm_mul_ps(m01, u1)));
      __m128 limit = _mm_mul_ps(wqSimd_Load(batch->friction), s);
      __m128 ll = _mm_add_ps(_mm_mul_ps(new1, new1), _mm_mul_ps(new2, new2));
      ClampLength(ll, limit, &new1, &new2, nullptr);
      __m128 d1 = _mm_sub_ps(new1, old1), d2 = _mm_sub_ps(new2, old2);
      Lane3 t2d2 = Lane3_Load(batch->t2) * d2;
      Lane3 p = MulAdd(Lane3_Load(batch->t1), d1, t2d2);
      vA = vA - p * invMassA;
      vB = MulAdd(p, invMassB, vB);
      wA = wA - MulAdd(Lane3_Load(batch->iArAxT1), d1, Lane3_Load(batch->iArAxT2) * d2);
      wB = wB + MulAdd(Lane3_Load(batch->iBrBxT1), d1, Lane3_Load(batch->iBrBxT2) * d2);
      wqSimd_Store(&batch->impulse1, new1);
      wqSimd_Store(&batch->impulse2, new2);
    }

    // Twist about the normal.
    Lane3 n = Lane3_Load(batch->n);
    {
      __m128 twistLimit = _mm_mul_ps(wqSimd_Load(batch->twistScale), s);
      __m128 twist = wqSimd_Load(batch->twist);
      Lane3 dw = wB - wA;
      __m128 spin = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dw.x, n.x), _mm_mul_ps(dw.y, n.y)), _mm_mul_ps(dw.z, n.z));
      __m128 next = _mm_sub_ps(twist, _mm_mul_ps(wqSimd_Load(batch->twistMass), spin));
      __m128 negative = _mm_xor_ps(twistLimit, _mm_set1_ps(-0.0f));
      next = _mm_max_ps(negative, _mm_min_ps(next, twistLimit));
      // A lane with no limit and no impulse skips the row, as the scalar pass does.
      __m128 active = _mm_or_ps(_mm_cmpneq_ps(twistLimit, zero), _mm_cmpneq_ps(twist, zero));
      next = Select(active, next, twist);
      __m128 delta = _mm_sub_ps(next, twist);
      Lane3 nwA = wA - Lane3_Load(batch->iAn) * delta;
      Lane3 nwB = MulAdd(Lane3_Load(batch->iBn), delta, wB);
      wA = {Select(active, nwA.x, wA.x), Select(active, nwA.y, wA.y), Select(active, nwA.z, wA.z)};
      wB = {Select(active, nwB.x, wB.x), Select(active, nwB.y, wB.y), Select(active, nwB.z, wB.z)};
      wqSimd_Store(&batch->twist, next);
    }

    switch (count) {
      case 0: break;
      case 1: SolveNormals<1>(batch, n, invMassA, invMassB, &vA, &wA, &vB, &wB); break;
      case 2: SolveNormals<2>(batch, n, invMassA, invMassB, &vA, &wA, &vB, &wB); break;
      case 3: SolveNormals<3>(batch, n, invMassA, invMassB, &vA, &wA, &vB, &wB); break;
      default: SolveNormals<WQ_MANIFOLD_POINTS>(batch, n, invMassA, invMassB, &vA, &wA, &vB, &wB); break;
    }
    Scatter(data->velocities, batch->slotA, batch->movesA, vA, vAw, wA, wAw);
    Scatter(data->velocities, batch->slotB, batch->movesB, vB, vBw, wB, wBw);
  }
}

void wqContactSolver_EndBatches(wqContactSolver* solver) {
  for (int32_t bi = 0; bi < solver->batchCount; bi++) {
    const wqContactBatch* batch = &solver->batches[bi];
    for (int32_t l = 0; l < 4; l++) {
      int32_t ci = batch->constraint[l];
      if (ci < 0) continue;
      wqContactVelocityConstraint* vc = &solver->velocityConstraints[ci];
      vc->frictionImpulses.x = GetLane(batch->impulse1, l);
      vc->frictionImpulses.y = GetLane(batch->impulse2, l);
      vc->frictionImpulses.z = GetLane(batch->twist, l);
      if (batch->rolling) {
        vc->rollingImpulse = wqVec(GetLane(batch->rollingImpulse[0], l), GetLane(batch->rollingImpulse[1], l),
                                   GetLane(batch->rollingImpulse[2], l));
      }
      for (int32_t j = 0; j < vc->pointCount; j++) {
        solver->velocityPoints[vc->firstPoint + j].row.w = GetLane(batch->points[j].impulse, l);
      }
    }
  }
}
