#include "fx/fx_spawn.h"

// Not built yet: no effect is ever live, so the set's commands have nothing to stop; it is emptied.
void FX_FlushCommandQueues(EffectSystem* system) {
  FxQueueCounts* c = system->cmdCounts;
  for (uint32_t& n : c->counts[c->setIndex & 1]) n = 0;
  c->setIndex ^= 1;
}
