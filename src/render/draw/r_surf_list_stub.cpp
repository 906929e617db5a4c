/*
 * Logs each draw list it is given, with the pass and target state bound at that moment, and draws
 * nothing. The draw functions share one log and differ in the executor number they pass. An atomic
 * counter lets several threads record at once, but read or clear the log only when they are done,
 * as the count rises before the slot is filled.
 */
#include "render/draw/r_draw_jobs.h"
#include "render/draw/r_surf_list_log.h"

#include "render/backend/r_code_state.h"

// Not built yet: the list executor draws nothing; each list it is given is recorded.
namespace {
struct SurfListStub {
  GfxSurfListRecord log[R_SURF_LIST_LOG_CAPACITY];
  std::atomic<int> count;
};
SurfListStub s_surfLists;
}  // namespace

static void R_RecordSurfList(GfxCmdBufContext context, const GfxDrawList* record, uint32_t executor) {
  // Each caller gets its own slot. The count goes on rising past the capacity, where records are
  // dropped: the 257th call gets slot 256 and is not kept.
  const int at = s_surfLists.count.fetch_add(1);
  if (at < R_SURF_LIST_LOG_CAPACITY) {
    s_surfLists.log[at] = {record, executor, context.state->passKind, context.state->drawFlags,
                           context.cache->renderTarget, context.cache->suite, context.cache->context};
  }
}

void R_DrawSurfList(GfxCmdBufContext context, const GfxDrawList* record) { R_RecordSurfList(context, record, 0); }
void R_DrawLitSurfList(GfxCmdBufContext context, const GfxDrawList* record) { R_RecordSurfList(context, record, 1); }
void R_DrawDecalTransSurfList(const GfxViewInfo*, GfxCmdBufContext context, const GfxDrawList* record,
                              uint32_t trans) {
  // trans 0 gives executor 2 (decal), 1 gives 3 (trans).
  R_RecordSurfList(context, record, 2 + trans);
}

int R_GetSurfListLog(const GfxSurfListRecord** records) {
  *records = s_surfLists.log;
  const int n = s_surfLists.count.load();
  return n < R_SURF_LIST_LOG_CAPACITY ? n : R_SURF_LIST_LOG_CAPACITY;
}
void R_ClearSurfListLog() { s_surfLists.count = 0; }
