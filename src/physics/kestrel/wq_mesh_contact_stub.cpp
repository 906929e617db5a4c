// Stand-in until mesh shapes exist: no fixture has a mesh shape, so no mesh contact is ever made;
// these keep the record empty and report no manifold.
#include "physics/kestrel/wq_contact.h"

void wqMeshContact_Init(wqMeshContact* record) {
  record->queryBox = {wqVec_Zero(), wqVec_Zero()};
  record->triangleCount = 0;
  record->triangleCapacity = 0;
  record->triangles = nullptr;
}

void wqMeshContact_Destroy(wqMeshContact*, wqWorld*) {}

bool wqMeshContact_Update(wqMeshContact*, wqWorld*, wqContact*, wqCriticalSection*, uint8_t) {
  return false;
}
