#include "collision/cm_lighting.h"

namespace {

struct LightingGlobals {
  int state;  // written by the client game's frame, once per frame, on the main thread
};

LightingGlobals s_cmLighting;

}  // namespace

void CM_SetLightingState(int value) { s_cmLighting.state = value; }

int CM_GetLightingState() { return s_cmLighting.state; }
