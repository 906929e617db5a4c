// Horizontal radius queries over 4096 dynamic entities: the sector tree against a
// Boost.Geometry R-tree of the same points (a box query filtered by distance) and against a
// loop over every entity, each answering the same 256 queries of 64 to 1024 units over an
// 8192-unit level, with the same answers. Then the effect-script reader on a placement file of
// 2000 entities, in MB/s.

#include <benchmark/benchmark.h>

#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cgame/art/cg_exploders.h"
#include "cgame/art/cg_level_fx.h"
#include "cgame/dynent/cg_dynent.h"
#include "collision/cm_builder.h"  // the tests' map builder
#include "collision/cm_load.h"
#include "core/config/dvar.h"
#include "core/memory/scratch.h"
#include "core/platform/sys_thread.h"
#include "database/db_local.h"
#include "script/scr_stringlist.h"

namespace {

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
using Point = bg::model::point<float, 2, bg::cs::cartesian>;
using Box = bg::model::box<Point>;
using Value = std::pair<Point, uint16_t>;

constexpr int kEntities = 4096;
constexpr int kQueries = 256;

// The sector tree is given the whole centre; the other two searches use only its x and y.
struct Query {
  float centre[3];
  float radius;
};

// Entry i of x and y is the place of the i-th entity added to the builder, which lets the rival
// searches work on the same points without asking the engine.
struct Scene {
  CmMapBuilder builder;
  std::vector<Query> queries;
  std::vector<float> x, y;
};

// Built on the first call and kept for the life of the process; the object is never deleted, so
// the builder handed to CmInstall stays alive. The fixed seed repeats the same level and queries
// from run to run.
Scene& GetScene() {
  static Scene* scene = [] {
    Sys_InitMainThread();
    Scratch_Init();
    Dvar_Init();
    CmInitOnce();
    auto* s = new Scene;
    std::mt19937 rng(7);
    // Entities stay within 4000 units of the centre, inside the floor box that reaches 4096.
    std::uniform_real_distribution<float> pos(-4000, 4000), radius(64, 1024);
    s->builder.AddBox(-4096, -4096, -16, 4096, 4096, 0);
    for (int i = 0; i < kEntities; i++) {
      DynEntityDef def{};
      def.kind = 1;
      // With the other three parts zero, this is the identity rotation.
      def.restQuat[3] = 1.0f;
      def.restOrigin[0] = pos(rng);
      def.restOrigin[1] = pos(rng);
      def.restOrigin[2] = 8.0f;
      def.contents = 1;
      s->builder.AddDynEnt(0, def);
      s->x.push_back(def.restOrigin[0]);
      s->y.push_back(def.restOrigin[1]);
    }
    CmInstall(&s->builder);
    DynEnt_InitForLevel(0);
    // A sort moves a sector's entities one level down: relinks refine the tree to its depth,
    // as the level's frames do.
    for (int pass = 0; pass < 12; pass++) {
      // Twelve passes make 49152 relinks, all of them before any timing starts.
      for (uint16_t i = 0; i < kEntities; i++) DynEnt_RelinkModel(i);
    }
    // Braced lists are evaluated left to right, so the draws come in a fixed order: x, y, then
    // radius. Centres share the entities' range, so a circle near the edge reaches past the
    // populated area.
    for (int q = 0; q < kQueries; q++) s->queries.push_back({{pos(rng), pos(rng), 8.0f}, radius(rng)});
    return s;
  }();
  return *scene;
}

// The result buffer is reused by each query, and only the returned numbers are summed. For scale,
// a circle of radius 1024 well inside the level covers about 3.29 of 64 million square units, so
// it holds about 211 of the 4096 entities; one of radius 64 holds about one.
void BM_SectorTree(benchmark::State& state) {
  Scene& s = GetScene();
  static uint16_t out[DYNENT_QUERY_MAX];
  int64_t found = 0;
  for (auto _ : state) {
    for (const Query& q : s.queries) found += DynEnt_QueryCylinder(0, q.centre, q.radius, 1, DYNENT_QUERY_MAX, out);
  }
  // Keeps the sum alive, so the compiler can't discard the queries that feed it.
  benchmark::DoNotOptimize(found);
  // Divided by the iterations, this is the hit total of one pass over the 256 queries, which makes
  // it comparable between the three searches.
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_BoostRTree(benchmark::State& state) {
  Scene& s = GetScene();
  std::vector<Value> values;
  for (int i = 0; i < kEntities; i++) values.push_back({Point(s.x[i], s.y[i]), static_cast<uint16_t>(i)});
  // Built from the whole range at once, which lets Boost pack the nodes instead of inserting point
  // by point. This happens outside the timed loop.
  const bgi::rtree<Value, bgi::quadratic<16>> tree(values.begin(), values.end());
  std::vector<Value> hits;
  int64_t found = 0;
  for (auto _ : state) {
    for (const Query& q : s.queries) {
      // Clearing keeps the capacity, so the vector soon stops allocating.
      hits.clear();
      // The square encloses the circle and brings in corner points as well. With a radius of 100,
      // an offset of (90, 90) passes the box, but its squared distance of 16200 exceeds 10000 and
      // the test below drops it.
      const Box box(Point(q.centre[0] - q.radius, q.centre[1] - q.radius), Point(q.centre[0] + q.radius, q.centre[1] + q.radius));
      tree.query(bgi::intersects(box), std::back_inserter(hits));
      const float r2 = q.radius * q.radius;
      for (const Value& v : hits) {
        const float dx = bg::get<0>(v.first) - q.centre[0], dy = bg::get<1>(v.first) - q.centre[1];
        // The comparison adds 0 or 1. It is strict, so a point exactly at the radius is not
        // counted, and comparing squares saves the root.
        found += dx * dx + dy * dy < r2;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// Does 256 times 4096, or 1048576, distance tests per iteration whatever the radii are.
void BM_BruteForce(benchmark::State& state) {
  Scene& s = GetScene();
  int64_t found = 0;
  for (auto _ : state) {
    for (const Query& q : s.queries) {
      const float r2 = q.radius * q.radius;
      for (int i = 0; i < kEntities; i++) {
        const float dx = s.x[i] - q.centre[0], dy = s.y[i] - q.centre[1];
        found += dx * dx + dy * dy < r2;
      }
    }
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

// A placement file of 2000 entities of every kind, read without a local client's tables.
const std::string& EntityFile() {
  static const std::string text = [] {
    std::string t =
        "// _createfx generated. Do not touch!!\n#include common_scripts\\utility;\n#include common_scripts\\_createfx;\n\n"
        "main()\n{\n\t// CreateFX fx entities placed: 2000\n";
    for (int i = 0; i < 2000; i++) {
      // Entity 3 gets "( 3.5, -3.25, 16 )". Entity 0 gets a positive y of 0.25, since negating an
      // integer zero leaves no sign.
      const std::string at = "( " + std::to_string(i) + ".5, " + std::to_string(-i) + ".25, 16 )";
      // The four kinds take turns, 500 entities each.
      switch (i % 4) {
        case 0:
          t += "\n\tent = createOneshotEffect( \"fire\" );\n\tent.v[ \"origin\" ] = " + at +
               ";\n\tent.v[ \"angles\" ] = ( 270, 0, 0 );\n\tent.v[ \"fxid\" ] = \"fire\";\n\tent.v[ \"delay\" ] = -15;\n";
          break;
        case 1:
          // Only numbers of the form 4k + 1 come here, so i % 200 yields 50 different exploder
          // ids, 1, 5 and so on to 197, each shared by ten entities.
          t += "\n\tent = createExploder( \"fire\" );\n\tent set_origin_and_angles( " + at +
               ", ( 0, 0, 0 ) );\n\tent.v[ \"fxid\" ] = \"fire\";\n\tent.v[ \"delay\" ] = 0.5;\n\tent.v[ \"exploder\" ] = \"" +
               std::to_string(i % 200) + "\";\n";
          break;
        case 2:
          t += "\n\tent = createLoopSound();\n\tent.v[ \"origin\" ] = " + at +
               ";\n\tent.v[ \"angles\" ] = ( 0, 0, 0 );\n\tent.v[ \"soundalias\" ] = \"amb_wind\";\n";
          break;
        default:
          t += "\n\tent = createIntervalSound();\n\tent.v[ \"origin\" ] = " + at +
               ";\n\tent.v[ \"angles\" ] = ( 0, 0, 0 );\n\tent.v[ \"delay_min\" ] = 2;\n\tent.v[ \"delay_max\" ] = 4;\n"
               "\tent.v[ \"soundalias\" ] = \"amb_bird\";\n";
      }
    }
    return t + "}\n";
  }();
  return text;
}

void BM_EffectScriptReader(benchmark::State& state) {
  // Called for the process and level setup it performs on first use; the scene itself is not
  // needed here.
  GetScene();
  const std::string& text = EntityFile();
  for (auto _ : state) {
    // Each parse starts from cleared tables, so entities don't add up across iterations. The
    // clearing is part of the measured time.
    CG_ClearLevelEffectTables();
    benchmark::DoNotOptimize(CG_ParseLevelEffectEnts(1, text.c_str(), nullptr, 0));
  }
  // The library divides the total bytes by the elapsed time to report a rate.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

BENCHMARK(BM_SectorTree);
BENCHMARK(BM_BoostRTree);
BENCHMARK(BM_BruteForce);
BENCHMARK(BM_EffectScriptReader);

}  // namespace

BENCHMARK_MAIN();
