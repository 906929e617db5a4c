#include "ai/bot/bot_aim.h"
#include "ai/bot/bot_brain.h"
#include "ai/bot/bot_brain_frame.h"
#include "bgame/bg_state.h"

// Not built yet: the look point is left as it is.
void SV_BotLookAheadOnPath(BotBrain*) {}
// Not built yet: no look source is taken; the view holds where it is.
void SV_BotChooseLook(BotBrain* brain, float* angles) {
  if (!brain->ps) return;
  for (int i = 0; i < 3; i++) angles[i] = brain->ps->viewAngles[i];
}
