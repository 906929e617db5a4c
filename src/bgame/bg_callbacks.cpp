/*
 * Routes world queries of the shared rules to one of two callback rows, picked by module number.
 * Queries that can concern a particular local client also pass a selector, which comes from the
 * context set for the calling thread. The view directions use that same context to add the
 * rotation of an entity the player is linked to.
 */
#include "bgame/bg_callbacks.h"

#include "core/math/math_angles.h"
#include "core/math/math_matrix.h"
#include "core/math/math_quat.h"

// Row 0 is only used on the main thread and row 1 only on the server thread; the rows never
// change while the engine runs (tests replace them before they run anything).
static const GameModuleCallbacks* const s_ownRows[GAME_MODULE_COUNT] = {&g_cgameModuleCallbacks,
                                                                        &g_gameModuleCallbacks};
static const GameModuleCallbacks* s_activeRows[GAME_MODULE_COUNT] = {&g_cgameModuleCallbacks,
                                                                     &g_gameModuleCallbacks};

// Each thread has its own pointer, null until set there. Only the address is kept, so the context
// must outlive its use.
static thread_local const GameModuleContext* t_gameContext;

// Every value other than GAME_MODULE_CGAME lands on the game row, which keeps the array index in
// range for any input.
static int BG_ModuleRow(uint8_t module) {
  return module == GAME_MODULE_CGAME ? GAME_MODULE_CGAME : GAME_MODULE_GAME;
}

const GameModuleCallbacks* BG_GetGameModuleCallbacks(uint8_t module) {
  return s_activeRows[BG_ModuleRow(module)];
}

void BG_OverrideGameModuleCallbacks(uint8_t module, const GameModuleCallbacks* row) {
  const int r = BG_ModuleRow(module);
  s_activeRows[r] = row ? row : s_ownRows[r];
}

void BG_SetThreadGameContext(const GameModuleContext* context) { t_gameContext = context; }
const GameModuleContext* BG_GetThreadGameContext() { return t_gameContext; }

// A client query made with no context, or under the game logic's context, falls back to local
// client 0. Under a client context with localClient 1, module 0 gives 1 and module 1 gives -1.
int BG_GetModuleSelector(uint8_t module) {
  if (module != GAME_MODULE_CGAME) return -1;
  const GameModuleContext* context = t_gameContext;
  return (context && context->module == GAME_MODULE_CGAME) ? context->localClient : 0;
}

EntityState* BG_GetEntityState(uint8_t module, int entityNum) {
  return BG_GetGameModuleCallbacks(module)->entityState(BG_GetModuleSelector(module), entityNum);
}

bool BG_GetEntityVelocity(uint8_t module, int entityNum, float* out) {
  return BG_GetGameModuleCallbacks(module)->entityVelocity(BG_GetModuleSelector(module), entityNum,
                                                           out);
}

bool BG_GetEntityTagPos(uint8_t module, int entityNum, uint32_t tagName, float* out) {
  return BG_GetGameModuleCallbacks(module)->tagPosition(BG_GetModuleSelector(module), entityNum,
                                                        tagName, out);
}

void BG_TraceForModule(uint8_t module, TraceResult* result, const float* start, const float* end,
                       const Bounds* box, uint16_t skipEntity, uint32_t contentMask,
                       uint32_t extra) {
  BG_GetGameModuleCallbacks(module)->trace(result, start, end, box, skipEntity, contentMask, extra);
}

// Yields weapon 0 when the row leaves this slot null. The other wrappers call their slot
// unchecked, so a row must fill those that its module's callers reach.
WeaponValue BG_GetUsedWeapon(uint8_t module, const PlayerState* ps) {
  const GameModuleCallbacks* row = BG_GetGameModuleCallbacks(module);
  return row->usedWeapon ? row->usedWeapon(ps) : 0;
}

// The thread's context, not the module argument, decides whether entity angles can be had. Without
// a context, a linked entity or its angles, the view angles alone give the result.
void BG_GetPlayerViewDirections(uint8_t module, const PlayerState* ps, float* forward, float* right,
                                float* up) {
  (void)module;
  const GameModuleContext* context = t_gameContext;
  const int linked = BG_GetPlayerLinkedEntity(ps);
  float entityAngles[3] = {0, 0, 0};
  // The tests run in this order because the getter may be null and the angles count only once it
  // returns true. All-zero angles would turn nothing, so they take the plain path below.
  if (linked != BG_ENTITY_NONE && context && context->getEntityAngles &&
      context->getEntityAngles(linked, entityAngles) &&
      (entityAngles[0] != 0.0f || entityAngles[1] != 0.0f || entityAngles[2] != 0.0f)) {
    Mat33 view, entity, combined;
    Math_AnglesToAxis(ps->viewAngles, view);
    Math_AnglesToAxis(entityAngles, entity);
    Mat33_Multiply(view, entity, combined);
    for (int i = 0; i < 3; ++i) {
      if (forward) forward[i] = combined[0][i];
      // Row 1 of the axis matrix points left, hence the sign change.
      if (right) right[i] = -combined[1][i];
      if (up) up[i] = combined[2][i];
    }
    return;
  }
  Math_AngleVectors(ps->viewAngles, forward, right, up);
}
