// Sampling, pose blending, skeletons and model traces against a naive reference in the same
// binary: float keys with a linear key search, per-leaf poses blended with nlerp, a 4x4 matrix
// chain, and every triangle of a model. Compare the lines of one run pairwise.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_keysearch.h"
#include "anim/xanim_pose.h"
#include "anim/xmodel_collision.h"
#include "collision/cm_trace.h"
#include "core/platform/sys_thread.h"
#include "script/scr_stringlist.h"
#include "support/xanim_encoder.h"
#include "support/xmodel_coll_builder.h"

namespace {

// Measures key sampling, weighted pose blending, skeleton building, key search and model tracing,
// with a plain reference beside all but the key search. InitOnce generates random tracks once from
// a fixed seed, keeps them as floats for the reference and hands the same keys to EncodeAnim for
// the engine, so both sides read one motion. Engine poses go from a set through a tree and an
// object into a workspace, and skeletons into a matrix array. Finished bones are forgotten in each
// pass so that the work is repeated, except where the repeated call is itself the subject.
constexpr int kAnimBones = 64;
constexpr int kKeys = 30;
constexpr int kFrames = 120;
constexpr int kLongKeys = 240;
constexpr int kLongFrames = 480;

void* Alloc(int size) { return std::calloc(1, static_cast<size_t>(size)); }

// ---- the data both sides read ----

struct FloatTrack {
  std::vector<int> frames;
  std::vector<Quat4> rot;
  std::vector<Vec3> trans;
};

// The clips and models hold raw pointers into the vectors here, so those vectors must not grow
// after InitOnce. The one instance is never deleted and outlives the benchmarks.
struct Fixture {
  std::vector<FloatTrack> tracks[8];  // per leaf, per bone
  std::unique_ptr<EncodedAnim> encoded[8];
  // One long animation: 240 keys a bone over 480 frames (coarse tables).
  std::vector<FloatTrack> longTracks;
  std::unique_ptr<EncodedAnim> longEncoded;
  std::vector<uint32_t> boneNames;
  XModel model = {};
  std::vector<uint8_t> parents;
  std::vector<int16_t> baseQuats;
  std::vector<float> baseTrans;
  XModel bigModel = {};
  std::vector<uint32_t> bigNames;
  std::vector<uint8_t> bigParents;
  std::vector<int16_t> bigQuats;
  std::vector<float> bigTrans;
};

Fixture* s_fx;

Quat4 Normalised(Quat4 q) {
  const float l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  for (float& c : q) c /= l;
  return q;
}

void ChainModel(XModel* m, int bones, std::vector<uint32_t>* names, std::vector<uint8_t>* parents,
                std::vector<int16_t>* quats, std::vector<float>* trans) {
  for (int b = 0; b < bones; ++b) {
    names->push_back(SL_GetString(("bone" + std::to_string(b)).c_str(), 0));
    // The root has a name but no parent, rotation or translation entry, so the parent entry of
    // bone b is at index b - 1. Parents are stored as distances back: bone 3 stores 3 and hangs
    // off bone 0, bone 9 stores 4 and hangs off bone 5.
    if (b == 0) continue;
    // Four interleaved limbs rather than one chain, as a body is.
    parents->push_back(static_cast<uint8_t>(b < 4 ? b : 4));
    // The length is sqrt(3000^2 + 32630^2), about 32767, so this is a unit quaternion in 16-bit
    // form. It turns a bone by 2 * asin(3000 / 32767), about 10.5 degrees, around x.
    for (int16_t q : {3000, 0, 0, 32630}) quats->push_back(q);
    for (float t : {4.0f, 1.0f, 0.0f}) trans->push_back(t);
  }
  m->name = "bench";
  m->numBones = static_cast<uint8_t>(bones);
  m->numRootBones = 1;
  m->translationScale = 1.0f;
  // The pointers are taken only after the loop, because push_back may move a vector's storage.
  m->boneNames = names->data();
  m->parentList = parents->data();
  m->baseQuats = quats->data();
  m->baseTrans = trans->data();
}

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Sys_InitMainThread();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    s_fx = new Fixture;
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    ChainModel(&s_fx->model, kAnimBones, &s_fx->boneNames, &s_fx->parents, &s_fx->baseQuats, &s_fx->baseTrans);
    ChainModel(&s_fx->bigModel, DOBJ_MAX_BONES, &s_fx->bigNames, &s_fx->bigParents, &s_fx->bigQuats, &s_fx->bigTrans);
    for (int leaf = 0; leaf < 8; ++leaf) {
      EncAnimSpec spec{kFrames};
      for (int b = 0; b < kAnimBones; ++b) {
        FloatTrack t;
        t.frames = EvenFrames(kKeys, kFrames);
        for (int k = 0; k < kKeys; ++k) {
          // With w at 2 and the other parts within 1 of zero, the dot product of two raw keys is
          // at least 4 - 3 = 1. Neighbouring keys therefore lie in one hemisphere, and the length
          // is never zero.
          t.rot.push_back(Normalised({u(rng), u(rng), u(rng), 2.0f}));
          t.trans.push_back({u(rng) * 10, u(rng) * 10, u(rng) * 10});
        }
        spec.rot.push_back({EncRot::kKeyed, t.frames, t.rot});
        spec.trans.push_back({EncTrans::kU16, b, t.frames, t.trans});
        // Moved last, since the two specs above still read t.
        s_fx->tracks[leaf].push_back(std::move(t));
      }
      s_fx->encoded[leaf] = EncodeAnim(spec);
      // The leaf clips use the name array of the model they are played on. The long clip is not
      // given one, as it is sampled only through an explicit bone map.
      s_fx->encoded[leaf]->anim.boneNames = s_fx->boneNames.data();
      s_fx->encoded[leaf]->anim.numBones = kAnimBones;
      s_fx->encoded[leaf]->anim.name = "bench_leaf";
    }
    EncAnimSpec spec{kLongFrames};
    for (int b = 0; b < kAnimBones; ++b) {
      FloatTrack t;
      t.frames = EvenFrames(kLongKeys, kLongFrames);
      for (int k = 0; k < kLongKeys; ++k) {
        t.rot.push_back(Normalised({u(rng), u(rng), u(rng), 2.0f}));
        t.trans.push_back({u(rng) * 10, u(rng) * 10, u(rng) * 10});
      }
      spec.rot.push_back({EncRot::kKeyed, t.frames, t.rot});
      spec.trans.push_back({EncTrans::kU16, b, t.frames, t.trans});
      s_fx->longTracks.push_back(std::move(t));
    }
    s_fx->longEncoded = EncodeAnim(spec);
  });
}

// ---- the naive reference ----

struct NaivePose {
  Quat4 q;
  Vec3 t;
};

// Needs at least two keys. The search stops at the second to last key, so k + 1 is always valid.
// With keys at 0, 4 and 8 and time 0.75, frameF is 6, k ends at 1 and f = (6 - 4) / 4 = 0.5; time
// 1 gives f = 1, exactly the last key.
NaivePose NaiveSample(const FloatTrack& tr, float time) {
  const float frameF = static_cast<float>(tr.frames.back()) * time;
  size_t k = 0;
  while (k + 2 < tr.frames.size() && static_cast<float>(tr.frames[k + 1]) <= frameF) ++k;
  const float f = (frameF - static_cast<float>(tr.frames[k])) / static_cast<float>(tr.frames[k + 1] - tr.frames[k]);
  NaivePose p;
  float dot = 0;
  for (int i = 0; i < 4; ++i) dot += tr.rot[k][i] * tr.rot[k + 1][i];
  // q and -q are the same rotation; flipping the second key blends along the shorter arc.
  const float s = dot < 0 ? -1.0f : 1.0f;
  for (int i = 0; i < 4; ++i) p.q[i] = tr.rot[k][i] + (s * tr.rot[k + 1][i] - tr.rot[k][i]) * f;
  p.q = Normalised(p.q);
  for (int i = 0; i < 3; ++i) p.t[i] = tr.trans[k][i] + (tr.trans[k + 1][i] - tr.trans[k][i]) * f;
  return p;
}

// ---- sampling ----

void BM_SampleEngine(benchmark::State& state) {
  InitOnce();
  std::vector<XAnimPoseRecord> layer(kAnimBones);
  std::vector<uint8_t> map(kAnimBones);
  // An identity map, so track i belongs to record i; the skip set below has no bit set and leaves
  // out no bone.
  for (int i = 0; i < kAnimBones; ++i) map[i] = static_cast<uint8_t>(i);
  const uint32_t skip[8] = {};
  const XAnim* anim = state.range(0) ? &s_fx->longEncoded->anim : &s_fx->encoded[0]->anim;
  state.SetLabel(state.range(0) ? "240 keys" : "30 keys");
  float time = 0.0f;
  for (auto _ : state) {
    // Steps of 0.0137 pass 1 after 73 iterations, so the searches meet changing keys while time
    // stays below 1.
    time += 0.0137f;
    if (time >= 1.0f) time -= 1.0f;
    XAnim_AddKeysAtTime(anim, map.data(), kAnimBones, time, 0.5f, layer.data(), skip);
    // Forces the records out to memory before they are cleared for the next pass. The clearing is
    // inside the timed loop.
    benchmark::ClobberMemory();
    std::memset(layer.data(), 0, layer.size() * sizeof(layer[0]));
  }
  // The value is multiplied by the iterations, divided by the time and inverted, so it reads as
  // time per bone: a 640 ns pass over 64 bones shows 10 ns.
  state.counters["per_bone"] = benchmark::Counter(static_cast<double>(kAnimBones),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleEngine)->Arg(0)->Arg(1);

void BM_SampleNaive(benchmark::State& state) {
  InitOnce();
  std::vector<NaivePose> out(kAnimBones);
  const std::vector<FloatTrack>& tracks = state.range(0) ? s_fx->longTracks : s_fx->tracks[0];
  state.SetLabel(state.range(0) ? "240 keys" : "30 keys");
  float time = 0.0f;
  for (auto _ : state) {
    time += 0.0137f;
    if (time >= 1.0f) time -= 1.0f;
    for (int b = 0; b < kAnimBones; ++b) out[b] = NaiveSample(tracks[b], time);
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["per_bone"] = benchmark::Counter(static_cast<double>(kAnimBones),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SampleNaive)->Arg(0)->Arg(1);

// ---- poses over 1 to 8 leaves ----

void BM_PoseEngine(benchmark::State& state) {
  InitOnce();
  const int leaves = static_cast<int>(state.range(0));
  Com_InitDObjs();
  XAnimSet* set = XAnim_CreateAnims("bench", leaves + 1, Alloc);
  XAnim_SetNodeChildren(set, 0, 0, 1, leaves, 0);
  for (int i = 0; i < leaves; ++i) XAnim_SetLeafAsset(set, i + 1, &s_fx->encoded[i]->anim);
  DObjModelEntry entry = {};
  entry.model = &s_fx->model;
  DObj* obj = Com_ClientDObjCreate(&entry, 1, XAnim_CreateTree(set, Alloc), 1);
  for (int i = 1; i <= leaves; ++i) {
    XAnim_SetGoalWeight(obj, i, 1.0f / static_cast<float>(i), 0.0f, 1.0f, 0, 0, false);
    XAnimInfo* node = XAnim_GetInfoPtr(XAnim_GetInfoForAnim(obj->tree, i));
    // Weight and time are written straight into the node, because no update pass runs here. Leaf 4
    // gets weight 0.25 and time 0.57, the same figures BM_PoseNaive uses for that clip.
    node->weight = 1.0f / static_cast<float>(i);
    node->time = 0.37f + 0.05f * static_cast<float>(i);
  }
  std::vector<DObjAnimMat> mats(kAnimBones + 4);
  auto ws = std::make_unique<XAnimWorkspace>();
  uint32_t all[8] = {};
  for (int b = 0; b < kAnimBones; ++b) DObj_SetBone(all, b);
  DObj_SetSkelMatrices(obj, mats.data(), 1);
  for (auto _ : state) {
    // Without this, later passes would find the bones already done and skip the work being
    // measured.
    DObj_ClearSkeletonSets(obj);
    XAnim_CalcPose(obj, all, ws.get());
    benchmark::ClobberMemory();
  }
  state.counters["per_bone"] = benchmark::Counter(static_cast<double>(kAnimBones),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  // The tree is reached through the object and refers to the set, so the order is tree, object,
  // set.
  XAnim_FreeTree(obj->tree, [](void* block, int) { std::free(block); });
  Com_ClientDObjFree(1);
  std::free(set);
}
BENCHMARK(BM_PoseEngine)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

void BM_PoseNaive(benchmark::State& state) {
  InitOnce();
  const int leaves = static_cast<int>(state.range(0));
  std::vector<NaivePose> pose(kAnimBones);
  for (auto _ : state) {
    for (int b = 0; b < kAnimBones; ++b) {
      NaivePose acc = {};
      float total = 0.0f;
      for (int i = 0; i < leaves; ++i) {
        const float w = 1.0f / static_cast<float>(i + 1);
        const NaivePose p = NaiveSample(s_fx->tracks[i][b], 0.37f + 0.05f * static_cast<float>(i + 1));
        total += w;
        // A running weighted mean: a leaf's share is its weight over the total so far. Weights 1,
        // 1/2 and 1/3 give f = 1, 0.333 and 0.182, so the first leaf replaces the zero pose and
        // translations end as the sum of w * t over the sum of w. Rotations are normalised after
        // each leaf and only approximate that mean.
        const float f = w / total;
        float dot = 0;
        for (int c = 0; c < 4; ++c) dot += acc.q[c] * p.q[c];
        const float s = dot < 0 ? -1.0f : 1.0f;
        for (int c = 0; c < 4; ++c) acc.q[c] = acc.q[c] * (1.0f - f) + s * p.q[c] * f;
        acc.q = Normalised(acc.q);
        for (int c = 0; c < 3; ++c) acc.t[c] = acc.t[c] * (1.0f - f) + p.t[c] * f;
      }
      pose[b] = acc;
    }
    benchmark::DoNotOptimize(pose.data());
  }
  state.counters["per_bone"] = benchmark::Counter(static_cast<double>(kAnimBones),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PoseNaive)->Arg(1)->Arg(2)->Arg(4)->Arg(8);

// ---- skeletons of 254 bones (four limbs of about 63 bones each) ----

void BM_SkeletonEngine(benchmark::State& state) {
  InitOnce();
  Com_InitDObjs();
  DObjModelEntry entry = {};
  entry.model = &s_fx->bigModel;
  DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, 2);
  std::vector<DObjAnimMat> mats(DOBJ_MAX_BONES + 4);
  DObj_SetSkelMatrices(obj, mats.data(), 1);
  uint32_t all[8] = {};
  for (int b = 0; b < DOBJ_MAX_BONES; ++b) DObj_SetBone(all, b);
  for (auto _ : state) {
    // Leaving this out would turn the loop into BM_SkeletonEngineRepeated. The object has no
    // animation tree, so clip sampling is not part of the time.
    DObj_ClearCalculated(obj);
    DObj_CalcSkel(obj, all);
    benchmark::ClobberMemory();
  }
  state.counters["per_bone"] = benchmark::Counter(static_cast<double>(DOBJ_MAX_BONES),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  Com_ClientDObjFree(2);
}
BENCHMARK(BM_SkeletonEngine);

// The same repeated within one stamp: only the set tests.
void BM_SkeletonEngineRepeated(benchmark::State& state) {
  InitOnce();
  Com_InitDObjs();
  DObjModelEntry entry = {};
  entry.model = &s_fx->bigModel;
  DObj* obj = Com_ClientDObjCreate(&entry, 1, nullptr, 3);
  std::vector<DObjAnimMat> mats(DOBJ_MAX_BONES + 4);
  DObj_SetSkelMatrices(obj, mats.data(), 1);
  uint32_t all[8] = {};
  for (int b = 0; b < DOBJ_MAX_BONES; ++b) DObj_SetBone(all, b);
  // Calculates the bones once before timing, so that the timed calls find them done.
  DObj_CalcSkel(obj, all);
  for (auto _ : state) {
    DObj_CalcSkel(obj, all);
    benchmark::ClobberMemory();
  }
  Com_ClientDObjFree(3);
}
BENCHMARK(BM_SkeletonEngineRepeated);

using Mat4 = std::array<float, 16>;

// Row-vector layout with the translation in the last row; q must be of unit length. A 90 degree
// turn about z (z = w = 0.707) gives a first row of 0, 1, 0, so x maps to y.
Mat4 QuatTransToMat4(const Quat4& q, const Vec3& t) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
          2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
          2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,
          t[0], t[1], t[2], 1};
}

// In that layout the product applies a first and b second, which is why a bone's local matrix is
// the left operand and its parent's the right.
Mat4 Mul(const Mat4& a, const Mat4& b) {
  Mat4 r;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[i * 4 + k] * b[k * 4 + j];
      r[i * 4 + j] = s;
    }
  }
  return r;
}

void BM_SkeletonNaive(benchmark::State& state) {
  InitOnce();
  std::vector<Mat4> world(DOBJ_MAX_BONES);
  const Quat4 local = Normalised({3000, 0, 0, 32630});
  for (auto _ : state) {
    world[0] = QuatTransToMat4({0, 0, 0, 1}, {0, 0, 0});
    for (int b = 1; b < DOBJ_MAX_BONES; ++b) {
      // Parent distances are at least 1, so the parent's matrix is already computed in this pass
      // when a child reads it.
      world[b] = Mul(QuatTransToMat4(local, {4.0f, 1.0f, 0.0f}), world[b - s_fx->bigParents[b - 1]]);
    }
    benchmark::DoNotOptimize(world.data());
  }
  state.counters["per_bone"] = benchmark::Counter(static_cast<double>(DOBJ_MAX_BONES),
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SkeletonNaive);

// ---- probes per key search ----

struct CountingTable {
  const std::vector<int>* t;
  // Held by pointer, so copies of the table still add to one count.
  mutable int64_t* probes;
  int operator[](int i) const {
    ++*probes;
    return (*t)[i];
  }
};

void BM_KeySearchProbes(benchmark::State& state) {
  const bool even = state.range(0) == 0;
  std::mt19937 rng(5);
  std::vector<int> frames = {0};
  for (int k = 1; k < 300; ++k) frames.push_back(frames.back() + (even ? 3 : 1 + static_cast<int>(rng() % 6)));
  const int count = static_cast<int>(frames.size()) - 1;
  const int last = frames.back();
  int64_t probes = 0, searches = 0;
  CountingTable t{&frames, &probes};
  std::uniform_int_distribution<int> pick(0, last - 1);
  for (auto _ : state) {
    const int frame = pick(rng);
    // The first guess is by proportion. Even keys have 299 intervals ending at frame 897, so frame
    // 451 gives 299 * 451 / 897 = 150.3 and key 150, at frame 450, is already right. Gaps varying
    // from 1 to 6 can push the guess off and cost more probes. Frames are drawn below the last
    // one, which keeps the guess under count.
    const int g = static_cast<int>(static_cast<float>(count) * (static_cast<float>(frame) / static_cast<float>(last)));
    benchmark::DoNotOptimize(XAnim_StepSearch(t, frame, g, count));
    ++searches;
  }
  // This ratio is the figure to read; the time of a pass also contains the random draw.
  state.counters["probes_per_search"] = static_cast<double>(probes) / static_cast<double>(searches);
  state.SetLabel(even ? "evenly spaced keys" : "uneven keys");
}
BENCHMARK(BM_KeySearchProbes)->Arg(0)->Arg(1);

// ---- model traces: the collision tree against every triangle ----

struct TraceFixture {
  XModelCollBuilder builder;
  const XModel* tree;
  const XModel* flat;
  std::vector<std::array<float, 6>> segments;
};

TraceFixture* Traces() {
  static TraceFixture* fx = [] {
    auto* f = new TraceFixture;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f), small(-4.0f, 4.0f);
    std::vector<CollTri> tris;
    for (int i = 0; i < 2048; ++i) {
      // Corners lie within 4 of a centre on each axis, in a volume 200 on a side. Segment ends
      // reach out to 150, so some traces start outside the volume.
      const float c[3] = {u(rng), u(rng), u(rng)};
      CollTri t;
      for (auto& v : t) {
        for (int a = 0; a < 3; ++a) v[a] = c[a] + small(rng);
      }
      tris.push_back(t);
    }
    f->tree = f->builder.Build({{tris, 0, 1, 0, true}});
    f->flat = f->builder.Build({{tris, 0, 1, 0, false}});
    for (int i = 0; i < 256; ++i) f->segments.push_back({u(rng) * 1.5f, u(rng) * 1.5f, u(rng) * 1.5f, u(rng) * 1.5f, u(rng) * 1.5f, u(rng) * 1.5f});
    return f;
  }();
  return fx;
}

void TraceAll(benchmark::State& state, const XModel* model) {
  const TraceFixture* f = Traces();
  size_t i = 0;
  for (auto _ : state) {
    // The mask relies on there being 256 segments, a power of two. Each holds three floats of
    // start, then three of end.
    const auto& s = f->segments[i++ & 255];
    TraceResult r = {};
    // Zero-initialising leaves fraction at 0, so it is set to 1, the whole segment, before each
    // trace.
    r.fraction = 1.0f;
    benchmark::DoNotOptimize(XModel_Trace(model, &r, s.data(), s.data() + 3, ~0u));
  }
}

void BM_ModelTraceTree(benchmark::State& state) { TraceAll(state, Traces()->tree); }
BENCHMARK(BM_ModelTraceTree);
void BM_ModelTraceEveryTriangle(benchmark::State& state) { TraceAll(state, Traces()->flat); }
BENCHMARK(BM_ModelTraceEveryTriangle);

}  // namespace

BENCHMARK_MAIN();
