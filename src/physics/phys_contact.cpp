/*
 * Turns the physics library's contact reports into game events and decides which triangles and
 * polytopes may collide at all. The filter narrows a shape's collision bits by its contents and
 * shuts off a broken glass piece through the glass tests kept in one shared table. A report is
 * read point by point: each point's key gives a surface type for either side, the callbacks hear
 * of the point, and the hardest new point is kept for one summary callback and the impact sounds.
 * Jolts are applied last, whether or not such a point was found.
 */
#include "physics/phys_contact.h"

#include <cmath>

#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_broad_phase.h"
#include "physics/kestrel/wq_collide.h"
#include "physics/kestrel/wq_contact_solver.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_polytope.h"
#include "physics/kestrel/wq_triangle.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_hooks.h"
#include "physics/phys_local.h"

namespace {

// One side of a contact: its body (0 when none), game data and shape.
struct PhysContactSide {
  wqBodyHandle body;
  const PhysBodyUserData* data;
  const wqShape* shape;
};

PhysContactSide Phys_ContactSide(wqFixtureHandle fixture) {
  PhysContactSide side;
  side.body = Phys_FromLibraryBody(wqFixture_GetBody(fixture));
  side.data = Phys_ObjGetUserData(side.body);
  side.shape = wqFixture_GetShape(fixture);
  return side;
}

// The key packs both features of a point: bytes 0 and 1 hold the index for sides 0 and 1, bytes 2
// and 3 their kinds. Low bits 0x02010503 give side 0 index 3, kind 1 (an edge), and side 1 index
// 5, kind 2 (a vertex). On a mesh the high 32 bits are the triangle index instead.
int Phys_SurfaceOfSide(const wqShape* shape, uint64_t key, int side) {
  if (!shape) return 0;
  if (shape->type == WQ_SHAPE_MESH) return Phys_GetSurfaceTypeOfMesh(shape, static_cast<uint32_t>(key >> 32));
  const int index = static_cast<int>((key >> (side * 8)) & 0xFF);
  const int kind = static_cast<int>((key >> (16 + side * 8)) & 0xFF);
  return Phys_GetSurfaceTypeOfPolytope(shape, index, kind);
}

bool Phys_IsDynamic(wqBodyHandle body) {
  return !Phys_IsNullBody(body) && wqBody_GetType(body) == WQ_BODY_DYNAMIC;
}

void Phys_Store3(const wqVector& v, float* out) {
  out[0] = v.x;
  out[1] = v.y;
  out[2] = v.z;
}

struct PhysContactGlobals {
  PhysGlassTest serverGlass = g_physGame.glassIsSolid;
  PhysGlassTest clientGlass = g_physClientGame.glassIsSolid;
};
PhysContactGlobals s_contact;

}  // namespace

void Phys_SetGlassTests(PhysGlassTest server, PhysGlassTest client) {
  // Null reads the game's table again at this moment, so a test put there since startup is picked
  // up.
  s_contact.serverGlass = server ? server : g_physGame.glassIsSolid;
  s_contact.clientGlass = client ? client : g_physClientGame.glassIsSolid;
}

int Phys_GetSurfaceTypeOfPolytope(const wqShape* shape, int index, int kind) {
  if (!shape || shape->type != WQ_SHAPE_POLYTOPE || index < 0) return 0;
  const wqPolytopeData* data = static_cast<const wqPolytope*>(shape)->sharedData;
  if (!data) return 0;
  switch (kind) {
    case WQ_FEATURE_FACE:
      // Materials come in pairs with the surface type first, so face 3 reads entry 6.
      return data->faceMaterials && index < data->faceCount ? data->faceMaterials[index * 2] : 0;
    case WQ_FEATURE_EDGE:
      if (!data->faceMaterials || !data->halfEdges || index >= data->halfEdgeCount) return 0;
      // An edge has no material of its own and borrows that of the face its half-edge borders; the
      // face number is checked too before it is used as an index.
      return data->halfEdges[index].face < data->faceCount ? data->faceMaterials[data->halfEdges[index].face * 2] : 0;
    case WQ_FEATURE_VERTEX:
      return data->vertexMaterials && index < data->vertexCount ? data->vertexMaterials[index * 2] : 0;
    default: return 0;
  }
}

int Phys_GetSurfaceTypeOfMesh(const wqShape* shape, uint32_t triangleIndex) {
  if (!shape || shape->type != WQ_SHAPE_MESH) return 0;
  const wqMesh* mesh = static_cast<const wqMesh*>(shape);
  // The low byte of the triangle's material is its surface type; an index past the mesh gives 0.
  return triangleIndex < mesh->triangleCount ? mesh->GetTriangleMaterial(triangleIndex) & 0xFF : 0;
}

// A triangle keeps its glass piece + 1 in its extra word; a polytope in its number, with its
// contents in its tag.
void Phys_ContactFilter(wqWorld* world, const wqShape* shape, wqFilter* filter) {
  uint32_t glass;
  uint32_t contents;
  if (shape->type == WQ_SHAPE_TRIANGLE) {
    const wqTriangle* t = static_cast<const wqTriangle*>(shape);
    glass = t->extra;
    contents = t->categoryBits;
  } else if (shape->type == WQ_SHAPE_POLYTOPE) {
    const wqPolytope* p = static_cast<const wqPolytope*>(shape);
    glass = p->number;
    contents = static_cast<uint32_t>(p->tag);
  } else {
    return;
  }
  // This happens before the glass test, so the shape's contents narrow the category bits even when
  // no glass is involved.
  filter->categoryBits &= contents;
  if (glass == 0) return;
  const bool server = Phys_GetWorldForLibraryWorld(world->index) == PHYS_WORLD_SERVER;
  const bool solid = server ? s_contact.serverGlass(glass - 1) : s_contact.clientGlass(glass - 1);
  // An empty mask matches no category, which is how a broken piece stops colliding while its shape
  // stays in the world.
  if (!solid) filter->maskBits = 0;
}

void PhysContactEffects::OnContact(const wqContactReport* report) {
  const int world = Phys_WorldNumberOfListener(this);
  const PhysWorld* w = Phys_GetWorld(world);
  const PhysContactSide sides[2] = {Phys_ContactSide(report->fixtureA), Phys_ContactSide(report->fixtureB)};
  float normal[3];
  Phys_Store3(report->normal, normal);
  float best = 0.0f;
  float bestPosition[3] = {};
  float bestSecond = 0.0f;
  int bestSurfaceA = 0;
  // The reported count is capped at the size of a manifold, so the loop stays within the points
  // one manifold can hold.
  const uint32_t count = report->count < WQ_MANIFOLD_POINTS ? report->count : WQ_MANIFOLD_POINTS;
  for (uint32_t i = 0; i < count; i++) {
    const wqContactReportPoint& point = report->points[i];
    const int surface[2] = {Phys_SurfaceOfSide(sides[0].shape, point.key, 0),
                            Phys_SurfaceOfSide(sides[1].shape, point.key, 1)};
    float position[3];
    Phys_Store3(point.position, position);
    const float impulse = std::fabs(point.normalImpulse);
    // Only points new in this report compete, so a resting contact does not sound again. The
    // comparison is strict: a zero impulse never wins, and the first of two equal ones stays.
    if (impulse > best && (point.flags & WQ_REPORT_POINT_NEW)) {
      best = impulse;
      Phys_Store3(point.position, bestPosition);
      bestSecond = point.approachVelocity;
      bestSurfaceA = surface[0];
    }
    for (int k = 0; k < 2; k++) {
      const PhysContactSide& self = sides[k];
      const PhysContactSide& other = sides[1 - k];
      // This side is the glass, and the body that touched it must exist and have asked for
      // notification.
      if (w->pointContactCallback && surface[k] == PHYS_SURFACE_GLASS && !Phys_IsNullBody(other.body) &&
          wqBody_GetNotifyFlag(other.body)) {
        w->pointContactCallback(position, normal);
      }
      // Each side hears of every point with itself first and the other second, but the normal is
      // the report's own for both and is not turned round.
      if (self.data && self.data->contactCallback) {
        self.data->contactCallback(self.body, other.body, position, normal, impulse, point.approachVelocity,
                                   surface[k], surface[1 - k], self.data->callbackContext);
      }
    }
  }
  if (best > 0.0f) {
    if (w->contactCallback) {
      w->contactCallback(sides[1].body, sides[0].body, bestPosition, normal, best, bestSecond,
                         Phys_IsDynamic(sides[0].body) && Phys_IsDynamic(sides[1].body), bestSurfaceA);
    }
    // World numbers below the server's belong to the client, so server contacts play no sound
    // here.
    if (world < PHYS_WORLD_SERVER) {
      for (const PhysContactSide& side : sides) {
        if (side.data && side.data->impactSoundClass != PHYS_NO_IMPACT_SOUND) {
          g_physClientGame.playCollisionSound(bestPosition, side.data->impactSoundClass, best, bestSurfaceA);
        }
      }
    }
  }
  Phys_ApplyJolts(world, report);
}
