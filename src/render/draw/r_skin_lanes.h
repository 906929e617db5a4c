#pragma once
// The skinning kernels over a group of vertices at once, one vertex per lane, written once for
// any lane width: r_skin.cpp instantiates them with four SSE2 lanes, r_skin_avx2.cpp (built for
// AVX2, called only where the processor has it) with eight. Every lane does the scalar kernels'
// operations in the scalar kernels' order, with the same correctly rounded square root and
// division, so every width writes the same bits. Everything here has internal linkage: the two
// files' copies are built for different instruction sets and must never be merged by the linker.
//
// A lane set L gives: F (W floats), I (W 32-bit integers) and their operations, Gather (W
// pointers to four floats each, as four vectors of one component), LoadVerts / StoreVerts (W
// 32-byte vertices as the vectors of words 0-3 and 4-7), FromInts.

#include <cstdint>

#include "render/draw/r_skin.h"

// r_skin_avx2.cpp's eight-lane kernels: the vertices done, a multiple of eight.
int R_SkinVertsNAvx2(int n, const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int count,
                     uint8_t* dst);
int R_SkinVerts1Avx2(const uint8_t* src, const uint16_t* influences, const GfxBoneMatrix* matrices, int count,
                     uint8_t* dst);

namespace {

constexpr int SKIN_LANE_VERTEX_BYTES = 32;

// As R_UnpackSkinnedUnitVec: (field - 511.5) / 511.5.
template <class L>
inline void R_UnpackLanes(typename L::F packed, typename L::F* out) {
  using I = typename L::I;
  const I p = L::AsInts(packed);
  const I mask = L::ISet1(1023);
  const I fields[3] = {L::IAnd(p, mask), L::IAnd(L::template IShiftRight<10>(p), mask),
                       L::IAnd(L::template IShiftRight<20>(p), mask)};
  for (int k = 0; k < 3; k++) out[k] = L::Div(L::Sub(L::ToFloats(fields[k]), L::Set1(511.5f)), L::Set1(511.5f));
}

// As R_PackSkinnedUnitVec: truncating, each component clamped to [-1, 1], a NaN as 0, the top
// two bits set.
template <class L>
inline typename L::F R_PackLanes(const typename L::F* v) {
  using F = typename L::F;
  using I = typename L::I;
  I f[3];
  for (int k = 0; k < 3; k++) {
    const F c = L::Min(L::Max(L::ZeroWhereNaN(v[k]), L::Set1(-1.0f)), L::Set1(1.0f));
    f[k] = L::Truncate(L::Mul(L::Add(c, L::Set1(1.0f)), L::Set1(511.5f)));
  }
  const I packed = L::IOr(L::IOr(L::ISet1(static_cast<int32_t>(3u << 30)), f[0]),
                          L::IOr(L::template IShiftLeft<10>(f[1]), L::template IShiftLeft<20>(f[2])));
  return L::AsFloats(packed);
}

// v + 2 r.v x (r.v x v + r.w v), as R_RotateByUnitQuat.
template <class L>
inline void R_RotateLanes(const typename L::F* r, const typename L::F* v, typename L::F* out) {
  using F = typename L::F;
  const F c[3] = {L::Sub(L::Mul(r[1], v[2]), L::Mul(r[2], v[1])), L::Sub(L::Mul(r[2], v[0]), L::Mul(r[0], v[2])),
                  L::Sub(L::Mul(r[0], v[1]), L::Mul(r[1], v[0]))};
  const F t[3] = {L::Add(c[0], L::Mul(r[3], v[0])), L::Add(c[1], L::Mul(r[3], v[1])), L::Add(c[2], L::Mul(r[3], v[2]))};
  const F u[3] = {L::Sub(L::Mul(r[1], t[2]), L::Mul(r[2], t[1])), L::Sub(L::Mul(r[2], t[0]), L::Mul(r[0], t[2])),
                  L::Sub(L::Mul(r[0], t[1]), L::Mul(r[1], t[0]))};
  const F two = L::Set1(2.0f);
  for (int k = 0; k < 3; k++) out[k] = L::Add(v[k], L::Mul(two, u[k]));
}

// groups x W vertices with n (2 to 8) influences each.
template <class L, int n>
void R_SkinDualQuatLanes(const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int groups,
                         uint8_t* dst) {
  using F = typename L::F;
  constexpr int W = L::W;
  constexpr int stride = 2 * n - 1;
  for (int g = 0; g < groups; g++) {
    const uint16_t* in = influences + stride * W * g;
    const float* real[W];
    const float* dual[W];
    int32_t values[W];
    for (int j = 0; j < W; j++) {
      real[j] = dualQuats[in[stride * j] / 64].real;
      dual[j] = dualQuats[in[stride * j] / 64].dual;
    }
    F q0[4], d0[4];
    L::Gather(real, q0);
    L::Gather(dual, d0);
    F weight[n];
    F w0 = L::Set1(1.0f);
    for (int k = 1; k < n; k++) {
      for (int j = 0; j < W; j++) values[j] = in[stride * j + 2 * k];
      weight[k] = L::Div(L::FromInts(values), L::Set1(65536.0f));
      w0 = L::Sub(w0, weight[k]);
    }
    F b[4], e[4];
    for (int c = 0; c < 4; c++) {
      b[c] = L::Mul(w0, q0[c]);
      e[c] = L::Mul(w0, d0[c]);
    }
    for (int k = 1; k < n; k++) {
      for (int j = 0; j < W; j++) {
        real[j] = dualQuats[in[stride * j + 2 * k - 1] / 64].real;
        dual[j] = dualQuats[in[stride * j + 2 * k - 1] / 64].dual;
      }
      F q[4], d[4];
      L::Gather(real, q);
      L::Gather(dual, d);
      const F dot = L::Add(L::Add(L::Add(L::Mul(q[0], q0[0]), L::Mul(q[1], q0[1])), L::Mul(q[2], q0[2])), L::Mul(q[3], q0[3]));
      // The other hemisphere: the nearer representative of the same rotation, without a branch.
      const F w = L::NegateWhereNegative(weight[k], dot);
      for (int c = 0; c < 4; c++) {
        b[c] = L::Add(b[c], L::Mul(w, q[c]));
        e[c] = L::Add(e[c], L::Mul(w, d[c]));
      }
    }
    const F len2 = L::Add(L::Add(L::Add(L::Mul(b[0], b[0]), L::Mul(b[1], b[1])), L::Mul(b[2], b[2])), L::Mul(b[3], b[3]));
    F r = L::Div(L::Set1(1.0f), L::Sqrt(len2));
    r = L::Add(r, L::Mul(L::Mul(L::Set1(0.5f), r), L::Sub(L::Set1(1.0f), L::Mul(L::Mul(len2, r), r))));
    for (int c = 0; c < 4; c++) {
      b[c] = L::Mul(b[c], r);
      e[c] = L::Mul(e[c], r);
    }
    const uint8_t* s = src + SKIN_LANE_VERTEX_BYTES * W * g;
    uint8_t* out = dst + SKIN_LANE_VERTEX_BYTES * W * g;
    F head[4], tail[4];
    L::LoadVerts(s, head, tail);
    F p[3];
    R_RotateLanes<L>(b, head, p);
    const F u[3] = {L::Sub(L::Mul(b[1], e[2]), L::Mul(b[2], e[1])), L::Sub(L::Mul(b[2], e[0]), L::Mul(b[0], e[2])),
                    L::Sub(L::Mul(b[0], e[1]), L::Mul(b[1], e[0]))};
    const F two = L::Set1(2.0f);
    for (int c = 0; c < 3; c++) {
      const F t = L::Mul(two, L::Add(L::Sub(L::Mul(b[3], e[c]), L::Mul(e[3], b[c])), u[c]));
      head[c] = L::Add(p[c], t);
    }
    for (int i = 2; i < 4; i++) {
      F v[3], turned[3];
      R_UnpackLanes<L>(tail[i], v);
      R_RotateLanes<L>(b, v, turned);
      tail[i] = R_PackLanes<L>(turned);
    }
    L::StoreVerts(out, head, tail);
  }
}

// groups x W one-influence vertices, each by its own bone matrix.
template <class L>
void R_SkinMatrixLanes(const uint8_t* src, const uint16_t* influences, const GfxBoneMatrix* matrices, int groups,
                       uint8_t* dst) {
  using F = typename L::F;
  constexpr int W = L::W;
  for (int g = 0; g < groups; g++) {
    const uint16_t* in = influences + W * g;
    F m[4][4];  // m[row][column], one matrix per lane
    for (int row = 0; row < 4; row++) {
      const float* rows[W];
      for (int j = 0; j < W; j++) rows[j] = matrices[in[j] / 64].m[row];
      L::Gather(rows, m[row]);
    }
    const uint8_t* s = src + SKIN_LANE_VERTEX_BYTES * W * g;
    uint8_t* out = dst + SKIN_LANE_VERTEX_BYTES * W * g;
    F head[4], tail[4];
    L::LoadVerts(s, head, tail);
    F p[3];
    for (int k = 0; k < 3; k++) {
      p[k] = L::Add(L::Add(L::Add(L::Mul(head[0], m[0][k]), L::Mul(head[1], m[1][k])), L::Mul(head[2], m[2][k])), m[3][k]);
    }
    for (int k = 0; k < 3; k++) head[k] = p[k];
    for (int i = 2; i < 4; i++) {
      F v[3], turned[3];
      R_UnpackLanes<L>(tail[i], v);
      for (int k = 0; k < 3; k++) {
        turned[k] = L::Add(L::Add(L::Mul(v[0], m[0][k]), L::Mul(v[1], m[1][k])), L::Mul(v[2], m[2][k]));
      }
      tail[i] = R_PackLanes<L>(turned);
    }
    L::StoreVerts(out, head, tail);
  }
}

// The kernels of every influence count over the lane set: vertices done (a multiple of W).
template <class L>
int R_SkinVertsNLanes(int n, const uint8_t* src, const uint16_t* influences, const BoneDualQuat* dualQuats, int count,
                      uint8_t* dst) {
  const int groups = count / L::W;
  switch (n) {
    case 2: R_SkinDualQuatLanes<L, 2>(src, influences, dualQuats, groups, dst); break;
    case 3: R_SkinDualQuatLanes<L, 3>(src, influences, dualQuats, groups, dst); break;
    case 4: R_SkinDualQuatLanes<L, 4>(src, influences, dualQuats, groups, dst); break;
    case 5: R_SkinDualQuatLanes<L, 5>(src, influences, dualQuats, groups, dst); break;
    case 6: R_SkinDualQuatLanes<L, 6>(src, influences, dualQuats, groups, dst); break;
    case 7: R_SkinDualQuatLanes<L, 7>(src, influences, dualQuats, groups, dst); break;
    case 8: R_SkinDualQuatLanes<L, 8>(src, influences, dualQuats, groups, dst); break;
    default: return 0;
  }
  return groups * L::W;
}

template <class L>
int R_SkinVerts1Lanes(const uint8_t* src, const uint16_t* influences, const GfxBoneMatrix* matrices, int count,
                      uint8_t* dst) {
  const int groups = count / L::W;
  R_SkinMatrixLanes<L>(src, influences, matrices, groups, dst);
  return groups * L::W;
}

}  // namespace
