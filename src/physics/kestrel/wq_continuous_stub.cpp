// Stand-in until time of impact exists: the range jobs run over the fast bodies, and every body
// finishes its sweep as one that hits nothing.
#include "physics/kestrel/wq_continuous.h"

#include "physics/kestrel/wq_jobs.h"
#include "physics/kestrel/wq_world.h"

void wqToi_ComputeBody(wqToiRangeJobData* job, int32_t index) {
  wqBody* body = &job->world->bodies.records[job->world->toiBodies[index]];
  body->center0 = body->center;
  body->rotation0 = body->sweepRotation;
  body->alpha0 = wqVec_Splat(1.0f);
  body->rotation = body->sweepRotation;
  body->position = body->center - wqQuat_Rotate(body->rotation, body->localCenter);
  job->alphas[index] = 1.0f;
  job->hitFlags[index] = 0;
}

void wqWorld_SolveContinuous(wqWorld* world, const wqTimeStep*) {
  int32_t n = world->toiCount;
  auto* alphas = static_cast<float*>(wqStack_Alloc(&world->stack, static_cast<uint32_t>(n) * 4u));
  auto* hits = static_cast<uint8_t*>(wqStack_Alloc(&world->stack, static_cast<uint32_t>(n)));
  for (int32_t i = 0; i < n; i++) {
    alphas[i] = 0.0f;
    hits[i] = 0;
  }
  wqWorld_ComputeToiRange(world, alphas, hits);
  wqStack_Free(&world->stack, hits);
  wqStack_Free(&world->stack, alphas);
}
