// A rumble graph file's text after its keyword: any text gives at most 16 knots and is accepted
// only when it held exactly the knots it announced; everything else is a drop error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cgame/entities/cg_rumble.h"
#include "core/math/math_interp.h"
#include "core/memory/scratch.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_thread.h"
#include "core/text/parse.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Sys_InitMainThread();
  Scratch_Init();
  Com_InitParse();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  std::vector<char> text(data, data + size);
  text.push_back('\0');
  RumbleGraph graph{};
  try {
    ComErrorJumpPoint jumpPoint;
    const bool whole = CG_ParseRumbleGraphKnots(&graph, text.data(), "rumble/fuzz");
    if (graph.knotCount > RUMBLE_GRAPH_MAX_KNOTS) abort();
    // A whole graph's curve reads only its own knots.
    if (whole) (void)Math_EvalPiecewiseLinear(graph.knotCount, graph.knots, 0.5f);
  } catch (const ComErrorJump&) {
    Com_ResetErrorState();
    if (graph.knotCount > RUMBLE_GRAPH_MAX_KNOTS) abort();
  }
  return 0;
}
