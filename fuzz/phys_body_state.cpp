// Stored body states as a migrated host or a restarted renderer hands them back: each accepted
// record becomes a body with a box, next to a resting one on the ground, and the world steps.
// Nothing may crash or read out of bounds, whatever the restored motion holds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/config/dvar.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_body.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Sys_InitMainThread();
    Dvar_Init();
    Phys_Startup();
    Phys_CreateClientWorlds();
    ready = true;
  }
  constexpr int world = PHYS_WORLD_CLIENT_EFFECTS;
  const float ground[3] = {0, 0, -10};
  const float identity[4] = {0, 0, 0, 1};
  const float still[3] = {0, 0, 0};
  const PhysBox floorBox = {{0, 0, 0}, {500, 500, 10}};
  const PhysBox box = {{0, 0, 0}, {4, 4, 4}};
  std::vector<wqBodyHandle> bodies;
  bodies.push_back(Phys_ObjCreate(world, ground, identity, still, nullptr, 0));
  Phys_ObjAddBoxAxisAligned(world, bodies[0], &floorBox, false);
  for (size_t at = 0; at + sizeof(PhysBodyState) <= size && bodies.size() < 16; at += sizeof(PhysBodyState)) {
    PhysBodyState state;
    std::memcpy(&state, data + at, sizeof(state));
    if (!Phys_IsValidBodyState(&state)) continue;
    const wqBodyHandle body = Phys_FromLibraryBody(Phys_CreateBodyFromState(world, &state, true));
    if (Phys_IsNullBody(body)) continue;
    Phys_ObjAddBoxAxisAligned(world, body, &box, false);
    bodies.push_back(body);
  }
  PhysWorld* w = Phys_GetWorld(world);
  w->previousTime = w->currentTime = 0;
  Phys_StepWorldNow(world, 100);
  for (const wqBodyHandle& b : bodies) Phys_ObjDestroy(world, b);
  return 0;
}
