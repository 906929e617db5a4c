// Animation state nodes and model instances against the plain heap forms a simpler engine would
// use; compare the lines of one run pairwise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "anim/dobj.h"
#include "anim/xanim.h"
#include "anim/xanim_types.h"
#include "anim/xmodel_types.h"
#include "core/platform/sys_thread.h"
#include "script/scr_stringlist.h"

namespace {

// Times node allocation, instance creation and tree updates, each engine path followed by a twin
// built on new, unique_ptr and vectors. InitOnce fills the shared clips and model, and FlatSet
// wires the clips under one root, so it has to run after InitOnce. The library enters a benchmark
// body repeatedly with different iteration counts, hence the one-time setup and the teardown after
// the update loop. Both update passes use the same goals, rates and 0.05 step.
constexpr int kThreads = 8;
constexpr int kInstances = 4094;
constexpr int kLeaves = 7;  // with the root, 8 nodes a tree

// Blocks come zeroed from calloc, so the callback handed to XAnim_FreeTree releases them with
// std::free.
void* Alloc(int size) { return std::calloc(1, static_cast<size_t>(size)); }

XAnim s_anims[kLeaves];
XModel s_model;
uint32_t s_boneNames[2];

void InitOnce() {
  static std::once_flag once;
  std::call_once(once, [] {
    Sys_InitMainThread();
    XAnim_Init();
    DObj_InitDefaultDuplicates();
    s_boneNames[0] = SL_GetString("tag_origin", 0);
    s_boneNames[1] = SL_GetString("j_spine", 0);
    s_model.name = "bench";
    s_model.numBones = 2;
    s_model.boneNames = s_boneNames;
    s_model.radius = 10.0f;
    for (int i = 0; i < kLeaves; i++) {
      s_anims[i].name = "loop";
      s_anims[i].flags = XANIM_FLAG_LOOPED;
      s_anims[i].numFrames = 30;
      s_anims[i].framerate = 30.0f + i;
      // Cycles per second, with 30 being numFrames: clip 3 gets 33 / 30 = 1.1, so the leaves drift
      // apart instead of wrapping together.
      s_anims[i].frequency = s_anims[i].framerate / 30.0f;
      s_anims[i].numBones = 1;
      s_anims[i].boneNames = s_boneNames;
    }
  });
}

// Node 0 is the root and nodes 1 to 7 its leaves, so clip i sits at node i + 1.
XAnimSet* FlatSet() {
  XAnimSet* set = XAnim_CreateAnims("bench", kLeaves + 1, Alloc);
  XAnim_SetNodeChildren(set, 0, 0, 1, kLeaves, 0);
  for (int i = 0; i < kLeaves; i++) XAnim_SetLeafAsset(set, i + 1, &s_anims[i]);
  return set;
}

// ---- node allocation under critical section 13, 8 threads ----

void BM_XAnimInfoAllocFree(benchmark::State& state) {
  InitOnce();
  // The threads share one set, built by whichever arrives first while the others wait; the tree
  // header below is local to each thread.
  static XAnimSet* set = FlatSet();
  XAnimTree tree = {set, 0};
  for (auto _ : state) {
    const int node = XAnim_AllocInfo(&tree, 0, 0, 0, false);
    XAnim_FreeInfo(&tree, node);
  }
}
BENCHMARK(BM_XAnimInfoAllocFree)->Threads(kThreads)->UseRealTime();

struct HeapInfo {
  XAnimInfo info;
  HeapInfo* next;
};

void BM_HeapInfoNewDelete(benchmark::State& state) {
  HeapInfo* list = nullptr;
  for (auto _ : state) {
    auto* node = new HeapInfo{};
    // The list is local, so no lock is involved; DoNotOptimize keeps the new and delete pair from
    // being removed.
    node->next = list;
    list = node;
    benchmark::DoNotOptimize(node);
    list = node->next;
    delete node;
  }
}
BENCHMARK(BM_HeapInfoNewDelete)->Threads(kThreads)->UseRealTime();

// ---- 4094 creations and frees ----

void BM_DObjCreateFree4094(benchmark::State& state) {
  InitOnce();
  DObjModelEntry entry = {};
  entry.model = &s_model;
  for (auto _ : state) {
    // Resetting the tables is part of the timed pass. Client handles take the first
    // DOBJ_CLIENT_ENTITIES instances; server handles count from 0 again for the rest.
    Com_InitDObjs();
    for (int i = 0; i < DOBJ_CLIENT_ENTITIES; i++) Com_ClientDObjCreate(&entry, 1, nullptr, i);
    for (int i = 0; i < kInstances - DOBJ_CLIENT_ENTITIES; i++) Com_ServerDObjCreate(&entry, 1, nullptr, i);
    for (int i = 0; i < DOBJ_CLIENT_ENTITIES; i++) Com_ClientDObjFree(i);
    for (int i = 0; i < kInstances - DOBJ_CLIENT_ENTITIES; i++) Com_ServerDObjFree(i);
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_DObjCreateFree4094);

struct HeapInstance {
  std::vector<XModel*> models;
  std::vector<uint8_t> parents;
  DObj fields;
};

void BM_HeapInstanceNewDelete4094(benchmark::State& state) {
  InitOnce();
  std::vector<std::unique_ptr<HeapInstance>> live(kInstances);
  for (auto _ : state) {
    for (auto& p : live) {
      p = std::make_unique<HeapInstance>();
      p->models.push_back(&s_model);
      p->parents.push_back(255);
      p->fields.numBones = s_model.numBones;
      p->fields.radius = s_model.radius;
    }
    for (auto& p : live) p.reset();
  }
  state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_HeapInstanceNewDelete4094);

// ---- updates of trees of 8 nodes ----

// 4094 trees of 8 nodes would need 32752 nodes: the shared pool holds as many trees of 8 as fit.
constexpr int kTrees = (XANIM_INFO_COUNT - 1) / (kLeaves + 1);

void BM_DObjUpdateFullPoolTrees(benchmark::State& state) {
  InitOnce();
  Com_InitDObjs();
  XAnimSet* set = FlatSet();
  std::vector<DObj*> objs;
  DObjModelEntry entry = {};
  entry.model = &s_model;
  for (int i = 0; i < kTrees; i++) {
    objs.push_back(Com_ClientDObjCreate(&entry, 1, XAnim_CreateTree(set, Alloc), i));
    for (int leaf = 1; leaf <= kLeaves; leaf++) {
      XAnim_SetGoalWeight(objs.back(), leaf, 1.0f / leaf, 0.5f, 1.0f, 0, 0, false);
    }
  }
  for (auto _ : state) {
    for (DObj* obj : objs) DObj_UpdateClientTree(obj, 0.05f, false, 0);
  }
  state.SetItemsProcessed(state.iterations() * kTrees);
  // The tree goes first, because its pointer is read from the object that Com_ClientDObjFree then
  // releases.
  for (int i = 0; i < kTrees; i++) {
    XAnim_FreeTree(objs[i]->tree, [](void* block, int) { std::free(block); });
    Com_ClientDObjFree(i);
  }
}
BENCHMARK(BM_DObjUpdateFullPoolTrees);

// The same passes over trees of heap nodes with child vectors.
struct HeapNode {
  float time = 0, oldTime = 0, weight = 0, goalWeight = 0, goalTime = 0, rate = 1, frequency = 0;
  int cycles = 0;
  bool looped = true;
  std::vector<std::unique_ptr<HeapNode>> children;
};

// Moves weight linearly to its goal. Leaf 2, with goal 0.5 and goalTime 0.5, gains 0.5 * 0.05 /
// 0.5 = 0.05 in the first step and 0.45 * 0.05 / 0.45 = 0.05 in the next. Once the step covers the
// remaining time the weight snaps to the goal, which also avoids dividing by a zero goalTime.
void HeapWeights(HeapNode* node, float step) {
  if (step < node->goalTime) {
    node->weight += (node->goalWeight - node->weight) * step / node->goalTime;
    node->goalTime -= step;
  } else {
    node->weight = node->goalWeight;
    node->goalTime = 0;
  }
  for (auto& child : node->children) HeapWeights(child.get(), step);
  // HeapTime advances from oldTime, so this copy has to be made before it runs in the same pass.
  node->oldTime = node->time;
}

// A node of weight zero stops its whole subtree, which is why the roots start at weight 1. Rates
// multiply on the way down. A leaf of frequency 1.2 at 0.98 reaches 0.98 + 0.05 * 1.2 = 1.04,
// which wraps to 0.04 and counts one cycle.
void HeapTime(HeapNode* node, float step) {
  if (node->weight == 0) return;
  if (node->children.empty()) {
    float t = node->oldTime + step * node->rate * node->frequency;
    while (t >= 1.0f) {
      t -= 1.0f;
      node->cycles++;
    }
    node->time = t;
    return;
  }
  for (auto& child : node->children) HeapTime(child.get(), step * node->rate);
}

void BM_HeapTreeUpdateFullPoolTrees(benchmark::State& state) {
  InitOnce();
  std::vector<std::unique_ptr<HeapNode>> roots;
  for (int i = 0; i < kTrees; i++) {
    auto root = std::make_unique<HeapNode>();
    root->weight = root->goalWeight = 1;
    for (int leaf = 1; leaf <= kLeaves; leaf++) {
      auto child = std::make_unique<HeapNode>();
      child->goalWeight = 1.0f / leaf;
      child->goalTime = 0.5f;
      child->frequency = s_anims[leaf - 1].frequency;
      root->children.push_back(std::move(child));
    }
    roots.push_back(std::move(root));
  }
  for (auto _ : state) {
    for (auto& root : roots) {
      HeapWeights(root.get(), 0.05f);
      HeapTime(root.get(), 0.05f);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTrees);
}
BENCHMARK(BM_HeapTreeUpdateFullPoolTrees);

}  // namespace

BENCHMARK_MAIN();
