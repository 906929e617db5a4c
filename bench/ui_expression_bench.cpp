// A frame of item expressions: 1000 items, each asked three times a frame (painting, the hit
// test and the focus check) for an expression over configuration variables, evaluated through
// the per-client cache, against hand-written C++ computing the same values at every ask.
// The statements lie as a loaded zone holds them, each followed by its entries. Compare the lines
// of one run; the goal is at most 4x of the hand-written line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "core/config/dvar.h"
#include "ui/menus/expression_builder.h"
#include "ui/menus/ui_expression.h"

namespace {

using q7test::Entry;
using q7test::F;
using q7test::I;
using q7test::Op;

constexpr int ITEMS = 1000;
constexpr int ASKS_PER_FRAME = 3;
// Count of variables of each type. It also sets the layout of the reference table: integers at 0
// to 7, floats at 8 to 15, booleans at 16 to 23.
constexpr int VARS = 8;

// Holds pointers into itself: table points at refs, support at table, and each statement at
// support and into zone. A copied or moved Scene would leave them pointing at the old object, so
// it is built in place and stays there.
struct Scene {
  Dvar* ints[VARS];
  Dvar* floats[VARS];
  Dvar* bools[VARS];
  StaticDvarRef refs[3 * VARS];
  StaticDvarRef* table[3 * VARS];
  ExpressionSupportingData support{};
  std::unique_ptr<unsigned char[]> zone;
  std::vector<ExpressionStatement*> statements;

  Scene() {
    char name[32];
    for (int i = 0; i < VARS; i++) {
      snprintf(name, sizeof(name), "bench_int%d", i);
      // The values make the conditions differ between items: integer i holds i, float i holds 0.75
      // * i, and the booleans with an odd index are true.
      ints[i] = Dvar_RegisterInt(Dvar_HashName(name), name, i, 0, 100, 0);
      refs[i] = {ints[i], nullptr};
      snprintf(name, sizeof(name), "bench_float%d", i);
      floats[i] = Dvar_RegisterFloat(Dvar_HashName(name), name, 0.75f * i, 0.0f, 100.0f, 0);
      refs[VARS + i] = {floats[i], nullptr};
      snprintf(name, sizeof(name), "bench_bool%d", i);
      bools[i] = Dvar_RegisterBool(Dvar_HashName(name), name, i & 1, 0);
      refs[2 * VARS + i] = {bools[i], nullptr};
    }
    for (int i = 0; i < 3 * VARS; i++) table[i] = &refs[i];
    support.staticDvarCount = 3 * VARS;
    support.staticDvars = table;
    // Token lists are gathered first so that the total size is known before the zone is allocated.
    // The block can then be allocated once, and the pointers into it stay valid.
    std::vector<std::vector<Entry>> tokens;
    size_t bytes = 0;
    for (int item = 0; item < ITEMS; item++) {
      // Item 42 gives k = 2 and m = 5. As 42 % 3 is 0 it takes the first form, and it is true
      // because integer 2 holds 2 and boolean 5 is set.
      const int k = item % VARS, m = (item / VARS) % VARS;
      switch (item % 3) {
        case 0:  // dvarint(k) == 2 && dvarbool(m)
          // The variable operator opens its own parenthesis, so only the closing one appears as a
          // token. The number between them is an index into the whole table, which is why booleans
          // add 2 * VARS.
          tokens.push_back({Op(OP_STATICDVARINT), I(k), Op(OP_RIGHTPAREN), Op(OP_EQUALS), I(2), Op(OP_AND),
                            Op(OP_STATICDVARBOOL), I(2 * VARS + m), Op(OP_RIGHTPAREN)});
          break;
        case 1:  // ( dvarfloat(k) + 1.5 ) * 2 > 10
          // True from k = 5 on: (3.75 + 1.5) * 2 is 10.5, while k = 4 gives 9.
          tokens.push_back({Op(OP_LEFTPAREN), Op(OP_STATICDVARFLOAT), I(VARS + k), Op(OP_RIGHTPAREN), Op(OP_ADD),
                            F(1.5f), Op(OP_RIGHTPAREN), Op(OP_MULTIPLY), I(2), Op(OP_GREATERTHAN), I(10)});
          break;
        default:  // dvarint(k) - 3 - 1 >= 0 || ! dvarbool(m)
          // The subtractions group from the left, so the first half holds for k of 4 or more;
          // otherwise an even m decides.
          tokens.push_back({Op(OP_STATICDVARINT), I(k), Op(OP_RIGHTPAREN), Op(OP_SUBTRACT), I(3), Op(OP_SUBTRACT),
                            I(1), Op(OP_GREATERTHANEQUALTO), I(0), Op(OP_OR), Op(OP_NOT), Op(OP_STATICDVARBOOL),
                            I(2 * VARS + m), Op(OP_RIGHTPAREN)});
          break;
      }
      bytes += sizeof(ExpressionStatement) + sizeof(ExpressionEntry) * tokens.back().size();
    }
    zone.reset(new unsigned char[bytes]);
    unsigned char* at = zone.get();
    // Lays out each statement with its entries right behind it, and the next statement right
    // behind those. No padding is added, so the sizes of both types have to keep the following one
    // aligned.
    for (const std::vector<Entry>& list : tokens) {
      ExpressionStatement* st = new (at) ExpressionStatement{};
      ExpressionEntry* entries = reinterpret_cast<ExpressionEntry*>(at + sizeof(ExpressionStatement));
      for (size_t i = 0; i < list.size(); i++) entries[i] = list[i].entry;
      st->numEntries = static_cast<int32_t>(list.size());
      st->entries = entries;
      st->supportingData = &support;
      q7test::ResetCache(st);
      statements.push_back(st);
      at = reinterpret_cast<unsigned char*>(entries + list.size());
    }
  }
};

// Built on first use, so the variables are registered once the benchmarks run and not during
// static initialisation.
Scene& TheScene() {
  static Scene scene;
  return scene;
}

void RunFramesThroughTheCache(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    // Advanced once per frame and outside the ask loop, so the three asks of an item share one
    // stamp. Moving it inside would make every ask look like a new frame.
    Expression_AdvanceStamp();
    int visible = 0;
    for (int ask = 0; ask < ASKS_PER_FRAME; ask++) {
      for (ExpressionStatement* st : scene.statements) visible += Expression_EvaluateBool(0, st);
    }
    benchmark::DoNotOptimize(visible);
  }
  // Counts items per frame, not asks: one iteration adds 1000 although it evaluates 3000 times.
  // The hand-written benchmark counts the same way, so their rates compare directly.
  state.SetItemsProcessed(state.iterations() * ITEMS);
}

void BM_ItemExpressionsThroughTheCache(benchmark::State& state) { RunFramesThroughTheCache(state); }
BENCHMARK(BM_ItemExpressionsThroughTheCache);

// The same through the cache, each statement walked token by token instead of run from the
// program compiled from it.
void BM_ItemExpressionsByTokenWalk(benchmark::State& state) {
  Expression_UseProgramsForTest(false);
  RunFramesThroughTheCache(state);
  // The switch is global, so it is turned back on for benchmarks that run later.
  Expression_UseProgramsForTest(true);
}
BENCHMARK(BM_ItemExpressionsByTokenWalk);

// Mirrors the three token lists in Scene with the same k, m and item % 3, so a change to one has
// to be made in the other. It reads the variables anew at every ask and keeps nothing between
// asks.
void BM_HandWrittenItemConditions(benchmark::State& state) {
  Scene& scene = TheScene();
  for (auto _ : state) {
    int visible = 0;
    for (int ask = 0; ask < ASKS_PER_FRAME; ask++) {
      for (int item = 0; item < ITEMS; item++) {
        const int k = item % VARS, m = (item / VARS) % VARS;
        bool on;
        switch (item % 3) {
          case 0: on = Dvar_GetInt(scene.ints[k]) == 2 && Dvar_GetBool(scene.bools[m]); break;
          case 1: on = (Dvar_GetFloat(scene.floats[k]) + 1.5f) * 2 > 10; break;
          default: on = Dvar_GetInt(scene.ints[k]) - 3 - 1 >= 0 || !Dvar_GetBool(scene.bools[m]); break;
        }
        visible += on;
      }
    }
    benchmark::DoNotOptimize(visible);
  }
  state.SetItemsProcessed(state.iterations() * ITEMS);
}
BENCHMARK(BM_HandWrittenItemConditions);

}  // namespace

BENCHMARK_MAIN();
