// Stand-in for joints until their kinds exist: a joint is its generic record and two edges, with
// no typed record; arms are 0 since no anchor is kept, and a joint in an island adds no rows.
#include "physics/kestrel/wq_joint.h"

#include "physics/kestrel/wq_world.h"

// Gives the body's slot index, or -1 for a handle of another world or one whose generation the
// pool no longer finds. The world is compared first because index and generation mean something
// only within their own world's pool.
static int32_t wqJoint_CheckBody(wqWorld* world, const wqBodyHandle& handle) {
  if (handle.world != world->index) return -1;
  return wqPool_Find(&world->bodies, handle.index, handle.generation)
             ? static_cast<int32_t>(handle.index)
             : -1;
}

// Puts the edge at the head of its body's list, so edge->body must be set beforehand. An edge id
// is the joint index times two, plus one for side B: joint 3 owns edges 6 and 7.
static void wqJoint_PushEdge(wqWorld* world, wqJointEdge* edge, int32_t id) {
  wqBody& body = world->bodies.records[edge->body];
  edge->prev = -1;
  edge->next = body.jointList;
  if (body.jointList != -1) {
    wqJoint& head = world->joints.records[wqJointEdge_Joint(body.jointList)];
    (wqJointEdge_Side(body.jointList) ? head.edgeB : head.edgeA).prev = id;
  }
  // Replaced last, since the old head is still needed above for its back link.
  body.jointList = id;
}

// The edge comes by reference because both edges may sit in one body's list. With list 7, 6, 4,
// unlinking 6 sets edge 7's next to 4, and unlinking 7 must then read that new link to leave 4 as
// the head.
static void wqJoint_UnlinkEdge(wqWorld* world, const wqJointEdge& edge, int32_t id) {
  auto edgeOf = [&](int32_t e) -> wqJointEdge& {
    wqJoint& j = world->joints.records[wqJointEdge_Joint(e)];
    return wqJointEdge_Side(e) ? j.edgeB : j.edgeA;
  };
  if (edge.prev != -1) edgeOf(edge.prev).next = edge.next;
  if (edge.next != -1) edgeOf(edge.next).prev = edge.prev;
  wqBody& body = world->bodies.records[edge.body];
  if (body.jointList == id) body.jointList = edge.next;
}

int32_t wqWorld_CreateJoint(wqWorld* world, const wqJointDef& def) {
  int32_t a = wqJoint_CheckBody(world, def.bodyA);
  int32_t b = wqJoint_CheckBody(world, def.bodyB);
  if (a < 0 || b < 0) return -1;
  int32_t index = wqPool_Alloc(&world->joints);
  wqJoint* joint = &world->joints.records[index];
  // A refused type hands the slot back before any edge is linked, so no body's list can name it.
  if (def.type < WQ_JOINT_DISTANCE || def.type > WQ_JOINT_WELD) {
    wqPool_Release(&world->joints, index);
    return -1;
  }
  joint->invInertiaA = joint->invInertiaB = wqMat33_Zero();
  joint->invMassA = joint->invMassB = 0.0f;
  joint->islandStamp = 0;
  joint->type = def.type;
  joint->kindIndex = -1;
  joint->edgeA.body = a;
  joint->edgeB.body = b;
  // The solver structs index their arrays with these, so real indices must be set before a step
  // uses them.
  joint->solverIndexA = joint->solverIndexB = -1;
  joint->collideConnected = def.collideConnected;
  wqJoint_PushEdge(world, &joint->edgeA, index * 2);
  wqJoint_PushEdge(world, &joint->edgeB, index * 2 + 1);
  joint->generation++;
  return index;
}

// Detaches the joint but keeps its slot; freeing that is left to the caller.
void wqJoint_Release(wqJoint* joint, wqWorld* world) {
  int32_t index = static_cast<int32_t>(joint->index);
  wqBody_Wake(&world->bodies.records[joint->edgeA.body]);
  wqBody_Wake(&world->bodies.records[joint->edgeB.body]);
  wqJoint_UnlinkEdge(world, joint->edgeA, index * 2);
  wqJoint_UnlinkEdge(world, joint->edgeB, index * 2 + 1);
  if (!joint->collideConnected) {
    wqBody& bodyB = world->bodies.records[joint->edgeB.body];
    // Body B's fixtures are enough, as any pair between the two bodies includes one of them.
    for (int32_t f = bodyB.fixtureList; f != -1; f = world->fixtures.records[f].next) {
      wqFixture_TouchProxy(&world->fixtures.records[f], world);
    }
    world->flags |= WQ_WORLD_NEW_FIXTURE;
  }
}

void wqWorld_DestroyJoint(wqWorld* world, int32_t index) {
  // Detaching comes first because it still reads the record's edges and index.
  wqJoint_Release(&world->joints.records[index], world);
  wqPool_Release(&world->joints, index);
}

float wqJoint_ComputeArmLengthA(const wqJoint*, const wqWorld*) { return 0.0f; }
float wqJoint_ComputeArmLengthB(const wqJoint*, const wqWorld*) { return 0.0f; }

void wqJoint_InitVelocityConstraints(wqJoint*, const wqJointKindRecords*, wqBody*, wqBody*,
                                     wqSolverData*) {}
void wqJoint_SolveVelocityConstraints(wqJoint*, const wqJointKindRecords*, wqSolverData*) {}
void wqJoint_SolvePositionConstraints(wqJoint*, const wqJointKindRecords*, wqSolverData*) {}
