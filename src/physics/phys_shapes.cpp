// The shapes of game bodies: boxes, capsules, cylinders, the map's collision models, the
// physics collision lists of models and glass pieces, each one library fixture.
#include <algorithm>
#include <cmath>

#include "anim/dobj.h"
#include "anim/xmodel.h"
#include "core/math/math_quat.h"
#include "core/platform/com_error.h"
#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_broad_phase.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_body.h"
#include "physics/phys_worldmap.h"
#include "physics/phys_local.h"

namespace {

// Used with the radius cubed for the two half-sphere ends of a capsule, which together make one
// whole sphere.
constexpr float PHYS_FOUR_THIRDS_PI = 4.1887903f;
// This is 2 pi and not pi because the capsule's straight part is given by its half length and is
// really twice that long.
constexpr float PHYS_TWO_PI_F = 6.2831855f;
constexpr uint32_t PHYS_ALL_CATEGORIES = 0xFFFFFFFFu;

// Both members are borrowed, not owned, and start as null. Until they are set, collision models
// are not found and model indices resolve to no model.
struct PhysShapeGlobals {
  const PhysCollisionModels* collisionModels;
  PhysModelSource modelSource;
};
PhysShapeGlobals s_shapes;

// What the fixtures of one call share.
struct PhysShapeCall {
  int world;
  wqBodyHandle body;  // the library's
  const PhysBodyUserData* data;
  // True only when the caller asked for it and the world is PHYS_WORLD_SERVER.
  bool deferred;
};

// Resolves the body once for all fixtures of a call. On false the call's data is null, and
// Phys_FixtureDef reads through it, so each caller must return before making a fixture.
bool Phys_BeginShapes(int world, wqBodyHandle handle, bool defer, PhysShapeCall* call) {
  call->world = world;
  call->body = Phys_ToLibraryBody(handle);
  call->data = Phys_ObjGetUserData(handle);
  // A request to defer is dropped in the other worlds: with world 0 and defer true, the fixtures
  // still pair and update the mass at once.
  call->deferred = defer && world == PHYS_WORLD_SERVER;
  return call->data != nullptr;
}

// Beyond the world's fixture capacity a shape is silently not made.
bool Phys_FixtureRoom(int world) {
  const wqWorld* w = wqWorld_Get(Phys_GetLibraryWorld(world));
  // A world that cannot be found counts as full. With a capacity of 10, the tenth fixture is made
  // while the count is 9 and the eleventh is refused.
  return w && w->fixtures.count < Phys_GetWorldSettings(world)->fixtureCapacity;
}

// Fills what all shape kinds share. The caller must still set shapeKind and the matching shape
// fields, and may then override the sensor, pairing and mass flags.
wqFixtureDef Phys_FixtureDef(const PhysShapeCall& call, float density, uint32_t category) {
  wqFixtureDef def = {};
  def.friction = call.data->friction;
  def.restitution = call.data->restitution;
  def.radiusFactor = PHYS_FIXTURE_RADIUS_FACTOR;
  def.density = density;
  def.filter = {category, call.data->contentsMask, call.data->group};
  // A deferred fixture neither joins the move buffer nor updates the body's mass when it is
  // created.
  def.addToMoveBuffer = call.deferred ? 0 : 1;
  def.updateMass = call.deferred ? 0 : 1;
  return def;
}

// The world is locked for one creation at a time, so a list of shapes takes and releases the lock
// once per shape.
void Phys_CreateFixture(const PhysShapeCall& call, const wqFixtureDef& def) {
  if (!Phys_FixtureRoom(call.world)) return;
  Phys_LockWorld(call.world);
  wqFixture_Create(call.body, def);
  Phys_UnlockWorld(call.world);
}

// World-35 bodies are rebuilt after every shape change.
void Phys_RebuildBody(const PhysShapeCall& call) {
  // This applies to deferred calls too. Adders call it once, after their last fixture, rather than
  // once per shape.
  if (call.world != PHYS_WORLD_SERVER) return;
  Phys_LockWorld(call.world);
  wqBody_Rebuild(call.body);
  Phys_UnlockWorld(call.world);
}

// A stored convex shape the library can build: its arrays consistent and not empty.
bool Phys_IsUsableShape(const wqPolytopeData* data) {
  return data->vertexCount > 0 && wqPolytopeData_IsValid(data);
}

// Picks the density that makes the given volume weigh the given mass: mass 10 over volume 500
// gives 0.02. A volume at or below PHYS_MIN_VOLUME gives 0 instead of a huge or infinite density.
float Phys_Density(float mass, float volume) { return volume > PHYS_MIN_VOLUME ? mass / volume : 0.0f; }

wqQuat Phys_AxesQuat(const Mat33 axes) {
  quat_t q;
  Math_AxisToQuat(axes, q);
  // Copied component by component, which relies on both quaternion types using the same order.
  return {q[0], q[1], q[2], q[3]};
}

// A convex shape built by the caller, copied into the fixture; its mass is the body's.
void Phys_AddBuiltPolytope(const PhysShapeCall& call, const wqPolytopeData* data, const wqQuat& rotation,
                           const wqVector& offset) {
  // A build that produced no vertices makes no fixture.
  if (data->vertexCount == 0) return;
  wqFixtureDef def = Phys_FixtureDef(call, Phys_Density(call.data->mass, data->volume), PHYS_ALL_CATEGORIES);
  def.shapeKind = WQ_FIXTURE_POLYTOPE;
  def.polytope.data = data;
  def.polytope.rotation = rotation;
  def.polytope.offset = offset;
  def.polytope.scale = 1.0f;
  // The callers build the polytope in a local variable and destroy it straight afterwards, so
  // sharing it would leave the fixture pointing at released arrays.
  def.polytope.shareData = 0;
  Phys_CreateFixture(call, def);
}

void Phys_AddBox(int world, wqBodyHandle body, const PhysBox* box, const wqQuat& rotation, bool defer) {
  PhysShapeCall call;
  if (!Phys_BeginShapes(world, body, defer, &call)) return;
  wqPolytopeData data;
  wqPolytopeData_Init(&data);
  wqPolytopeData_MakeBox(&data, wqVec(box->halfExtents[0], box->halfExtents[1], box->halfExtents[2]));
  Phys_AddBuiltPolytope(call, &data, rotation, wqVec(box->centre[0], box->centre[1], box->centre[2]));
  // The fixture holds its own copy by now. The early return above comes before the Init, so there
  // is nothing to release on that path.
  wqPolytopeData_Destroy(&data);
  Phys_RebuildBody(call);
}

void Phys_AddCylinder(int world, wqBodyHandle body, int axis, float radius, float halfLength,
                      const float* position, const wqQuat& rotation, bool defer) {
  PhysShapeCall call;
  // The axis is used as an index into a three-element array below, so it has to be checked first.
  if (!Phys_BeginShapes(world, body, defer, &call) || axis < 0 || axis > 2) return;
  float end[3] = {0.0f, 0.0f, 0.0f};
  // The cylinder is built around the origin and moved by its offset later. Axis 2 with a half
  // length of 5 runs from (0, 0, -5) to (0, 0, 5).
  end[axis] = halfLength;
  wqPolytopeData data;
  wqPolytopeData_Init(&data);
  wqPolytopeData_MakeCylinder(&data, wqVec(-end[0], -end[1], -end[2]), wqVec(end[0], end[1], end[2]), radius);
  Phys_AddBuiltPolytope(call, &data, rotation, wqVec(position[0], position[1], position[2]));
  wqPolytopeData_Destroy(&data);
  Phys_RebuildBody(call);
}

// The stored shape range of a collision model, when it lies inside the map's tables. Stored
// shapes the library would refuse (counts or indices outside their arrays) are skipped.
const PhysCollisionModel* Phys_FindCollisionModel(int modelIndex) {
  const PhysCollisionModels* m = s_shapes.collisionModels;
  // The sign is tested before the cast, and the index must be below modelCount: with 4 models, 3
  // is the last one accepted.
  if (!m || modelIndex < 0 || static_cast<uint32_t>(modelIndex) >= m->modelCount) return nullptr;
  const PhysCollisionModel* model = &m->models[modelIndex];
  // The sign test must come first: a firstShape of -1 with 5 shapes would wrap to 4 in the
  // unsigned sum and pass. A range of 10 plus 5 fits a table of 15 shapes but not one of 14.
  if (model->firstShape < 0 ||
      static_cast<uint64_t>(model->firstShape) + model->shapeCount > m->shapeCount) {
    return nullptr;
  }
  return model;
}

void Phys_AddCollisionModelShapes(int world, wqBodyHandle body, int modelIndex, bool sensor, bool defer) {
  PhysShapeCall call;
  const PhysCollisionModel* model = Phys_FindCollisionModel(modelIndex);
  if (!Phys_BeginShapes(world, body, defer, &call) || !model) return;
  const PhysCollisionModels* m = s_shapes.collisionModels;
  const wqPolytopeData* shapes = m->shapes + model->firstShape;
  // The volumes are summed first so that one density spreads the body's mass over all shapes. With
  // mass 20 and volumes 100 and 300 the density is 0.05, and the shapes weigh 5 and 15.
  float volume = 0.0f;
  for (int i = 0; i < model->shapeCount; i++) {
    if (Phys_IsUsableShape(&shapes[i])) volume += shapes[i].volume;
  }
  const float density = Phys_Density(call.data->mass, volume);
  // Model 0, the map geometry, is kept out of the move buffer even when the call is not deferred.
  // This value replaces the one from Phys_FixtureDef.
  const uint8_t pairNow = modelIndex != 0 && !call.deferred ? 1 : 0;
  for (int i = 0; i < model->shapeCount; i++) {
    // The same test as in the volume sum, so a skipped shape does not count towards the density
    // either.
    if (!Phys_IsUsableShape(&shapes[i])) continue;
    // The category is the shape's stored contents, so other bodies' contents masks can select it.
    // Boxes, capsules and cylinders use all categories instead.
    wqFixtureDef def = Phys_FixtureDef(call, density, static_cast<uint32_t>(shapes[i].tag));
    def.isSensor = sensor ? 1 : 0;
    def.addToMoveBuffer = pairNow;
    def.shapeKind = WQ_FIXTURE_POLYTOPE;
    def.polytope.data = &shapes[i];
    def.polytope.rotation = wqQuat_Identity();
    def.polytope.offset = wqVec_Zero();
    def.polytope.scale = 1.0f;
    // The fixture uses the stored record in place, so the map's collision data must outlive it.
    def.polytope.shareData = 1;
    Phys_CreateFixture(call, def);
  }
  // Skips both -1 for no mesh and an index past the mesh table.
  if (model->meshIndex >= 0 && static_cast<uint32_t>(model->meshIndex) < m->meshCount) {
    const wqTreeMeshDesc* mesh = &m->meshes[model->meshIndex];
    wqFixtureDef def = Phys_FixtureDef(call, 0.0f, mesh->tag);
    def.isSensor = sensor ? 1 : 0;
    def.addToMoveBuffer = pairNow;
    // Together with the zero density this keeps the mesh out of the body's mass, which comes from
    // the convex shapes alone.
    def.updateMass = 0;
    def.shapeKind = WQ_FIXTURE_TREE_MESH;
    def.treeMesh.scale = wqVec(1.0f, 1.0f, 1.0f);
    def.treeMesh.mesh = mesh;
    Phys_CreateFixture(call, def);
  }
  Phys_RebuildBody(call);
}

const XModel* Phys_FirstModel(const DObj* dobj) {
  return dobj && DObj_GetNumModels(dobj) > 0 ? DObj_GetModel(dobj, 0) : nullptr;
}

// A list without shapes or without a shape array counts as no list, so callers fall back to the
// model's bounds.
const PhysCollmap* Phys_ModelList(const XModel* model) {
  const PhysCollmap* list = model ? XModel_GetPhysCollmap(model) : nullptr;
  return list && list->shapeCount && list->shapes ? list : nullptr;
}

// The collision list when the model has one, else a box from its bounds: an empty or inside-out
// box of an instance or a model index is a 100-unit cube.
void Phys_SetShapeFromModel(const XModel* model, int world, wqBodyHandle body, float factor, bool defer,
                            bool minimumBox) {
  // The old fixtures go before the new shape is chosen, so this replaces the shape and does not
  // add to it.
  Phys_ObjRemoveFixtures(world, body);
  if (const PhysCollmap* list = Phys_ModelList(model)) {
    // The centre of mass factor matters only on this path; the box below ignores it.
    Phys_ObjAddModelShapes(world, body, list, factor, defer);
    return;
  }
  PhysBox box = {};
  XModelBounds bounds = {};
  if (model) XModel_GetBounds(model, &bounds);
  bool empty = !model;
  for (int k = 0; k < 3; k++) {
    box.centre[k] = bounds.centre[k];
    box.halfExtents[k] = bounds.halfSize[k];
    // Raises only the axes that are too thin, so a flat model keeps its other two sizes.
    if (minimumBox) box.halfExtents[k] = std::max(box.halfExtents[k], PHYS_XMODEL_MIN_HALF_EXTENT);
    // Written as a negated comparison so that a NaN extent counts as empty too.
    empty = empty || !(box.halfExtents[k] > 0.0f);
  }
  // One bad axis replaces the whole box, centre included: half sizes of (8, 0, 8) give the
  // fallback cube at the body's origin.
  if (empty && !minimumBox) {
    for (int k = 0; k < 3; k++) {
      box.centre[k] = 0.0f;
      box.halfExtents[k] = PHYS_MODEL_BOX_FALLBACK;
    }
  }
  Phys_ObjAddBoxAxisAligned(world, body, &box, defer);
}

}  // namespace

void Phys_SetCollisionModels(const PhysCollisionModels* models) {
  // Cleared before the checks, so that a drop error below leaves no models set. Convex shapes are
  // not checked here but each time they are used.
  s_shapes.collisionModels = nullptr;
  if (!models) return;
  // Meshes are read in place at every step: one whose arrays lead outside themselves ends the
  // level's load here rather than making fixtures that read past them.
  if (models->meshCount > 0 && !models->meshes) Com_Error(ERR_DROP, "Physics meshes of the map are missing");
  for (uint32_t i = 0; i < models->meshCount; i++) {
    const wqTreeMeshDesc& mesh = models->meshes[i];
    if (!wqTreeMesh_IsValid(mesh, mesh.firstCount, mesh.secondCount)) {
      Com_Error(ERR_DROP, "Physics mesh %u of the map is invalid", i);
    }
  }
  s_shapes.collisionModels = models;
}
const PhysCollisionModels* Phys_GetCollisionModels() { return s_shapes.collisionModels; }
void Phys_SetModelSource(PhysModelSource source) { s_shapes.modelSource = source; }
const XModel* Phys_GetModelForIndex(int world, int modelIndex) {
  return s_shapes.modelSource ? s_shapes.modelSource(world, modelIndex) : nullptr;
}
const PhysCollmap* Phys_GetModelCollmap(const XModel* model) { return Phys_ModelList(model); }

void Phys_ObjAddBox(int world, wqBodyHandle body, const PhysBox* box, const Mat33 axes, bool defer) {
  Phys_AddBox(world, body, box, Phys_AxesQuat(axes), defer);
}

void Phys_ObjAddBoxAxisAligned(int world, wqBodyHandle body, const PhysBox* box, bool defer) {
  Phys_AddBox(world, body, box, wqQuat_Identity(), defer);
}

void Phys_ObjAddCapsule(int world, wqBodyHandle body, int axis, float radius, float halfLength,
                        const float* centre, bool defer) {
  PhysShapeCall call;
  if (!Phys_BeginShapes(world, body, defer, &call) || axis < 0 || axis > 2) return;
  // One sphere plus a cylinder of length 2 * halfLength: radius 1 and half length 2 give about
  // 4.19 + 12.57 = 16.76.
  const float volume = PHYS_FOUR_THIRDS_PI * radius * radius * radius + PHYS_TWO_PI_F * radius * radius * halfLength;
  wqFixtureDef def = Phys_FixtureDef(call, Phys_Density(call.data->mass, volume), PHYS_ALL_CATEGORIES);
  float a[3] = {centre[0], centre[1], centre[2]};
  float b[3] = {centre[0], centre[1], centre[2]};
  // The half length reaches to the centres of the round ends, not their tips. A centre at z 10
  // with axis 2 and half length 5 puts the points at z 5 and 15.
  a[axis] -= halfLength;
  b[axis] += halfLength;
  def.shapeKind = WQ_FIXTURE_CAPSULE;
  def.capsule.pointA = wqVec(a[0], a[1], a[2]);
  def.capsule.pointB = wqVec(b[0], b[1], b[2]);
  def.capsule.radius = radius;
  Phys_CreateFixture(call, def);
  Phys_RebuildBody(call);
}

void Phys_ObjAddCylinder(int world, wqBodyHandle body, int axis, float radius, float halfLength,
                         const float* position, const Mat33 axes, bool defer) {
  Phys_AddCylinder(world, body, axis, radius, halfLength, position, Phys_AxesQuat(axes), defer);
}

void Phys_ObjAddCylinderAligned(int world, wqBodyHandle body, int axis, float radius, float halfLength,
                                const float* position, bool defer) {
  Phys_AddCylinder(world, body, axis, radius, halfLength, position, wqQuat_Identity(), defer);
}

void Phys_ObjAddCylinderFromBox(int world, wqBodyHandle body, const PhysBox* box, bool defer) {
  // The wider horizontal side sets the radius and z is the cylinder's axis. Half extents of (8, 6,
  // 20) give radius 8 and half length 20, so the box's corners, 10 from the axis, stick out.
  const float radius = std::max(box->halfExtents[0], box->halfExtents[1]);
  Phys_AddCylinder(world, body, 2, radius, box->halfExtents[2], box->centre, wqQuat_Identity(), defer);
}

// Adds to the fixtures the body already has, where Phys_ObjSetCollisionModel replaces them.
void Phys_ObjAddCollisionModel(int world, wqBodyHandle body, int modelIndex, bool defer) {
  Phys_AddCollisionModelShapes(world, body, modelIndex, false, defer);
}

void Phys_ObjSetCollisionModel(int world, wqBodyHandle body, int modelIndex, bool sensor, bool defer) {
  // Removal does not wait for the index check, so an unknown model index leaves the body without
  // fixtures.
  Phys_ObjRemoveFixtures(world, body);
  Phys_AddCollisionModelShapes(world, body, modelIndex, sensor, defer);
}

void Phys_AddBrushShape(int world, wqBodyHandle body, uint32_t shapeIndex) {
  PhysShapeCall call;
  const wqPolytopeData* shape = Phys_GetWorldmapShape(shapeIndex);
  if (!Phys_BeginShapes(world, body, false, &call) || !shape || !Phys_IsUsableShape(shape)) return;
  // A sensor: what it touches is reported, never pushed out.
  wqFixtureDef def = Phys_FixtureDef(call, 0.0f, PHYS_ALL_CATEGORIES);
  def.isSensor = 1;
  // With zero density as well, the sensor adds nothing to the body's mass.
  def.updateMass = 0;
  def.shapeKind = WQ_FIXTURE_POLYTOPE;
  def.polytope.data = shape;
  def.polytope.rotation = wqQuat_Identity();
  def.polytope.offset = wqVec_Zero();
  def.polytope.scale = 1.0f;
  // The fixture reads the world map's shape in place, so that shape must stay alive as long as the
  // fixture.
  def.polytope.shareData = 1;
  Phys_CreateFixture(call, def);
  Phys_RebuildBody(call);
}

void Phys_ObjAddModelShapes(int world, wqBodyHandle body, const PhysCollmap* list, float comHeightFactor,
                            bool defer) {
  PhysShapeCall call;
  if (!Phys_BeginShapes(world, body, defer, &call) || !list || !list->shapes) return;
  float volume = 0.0f;
  for (uint32_t i = 0; i < list->shapeCount; i++) {
    // The list holds pointers, and null entries are skipped here and in the loop below.
    if (list->shapes[i] && Phys_IsUsableShape(list->shapes[i])) volume += list->shapes[i]->volume;
  }
  const float density = Phys_Density(call.data->mass, volume);
  for (uint32_t i = 0; i < list->shapeCount; i++) {
    if (!list->shapes[i] || !Phys_IsUsableShape(list->shapes[i])) continue;
    wqFixtureDef def = Phys_FixtureDef(call, density, PHYS_ALL_CATEGORIES);
    def.shapeKind = WQ_FIXTURE_POLYTOPE;
    def.polytope.data = list->shapes[i];
    def.polytope.rotation = wqQuat_Identity();
    def.polytope.offset = wqVec_Zero();
    def.polytope.scale = 1.0f;
    def.polytope.shareData = 1;
    Phys_CreateFixture(call, def);
  }
  Phys_RebuildBody(call);
  // Deferred fixtures were made without a mass update, and the height factor is not applied for
  // them.
  if (call.deferred) return;
  // Has to follow the last fixture, because each one made above updates the body's mass. A factor
  // of 1 would change nothing and is skipped.
  if (comHeightFactor != 1.0f) Phys_ObjScaleCentreOfMassHeight(world, body, comHeightFactor);
}

void Phys_ObjSetShapeFromDObj(const DObj* dobj, int world, wqBodyHandle body, bool defer) {
  // Only the object's first model gives the shape; further models are not looked at.
  Phys_SetShapeFromModel(Phys_FirstModel(dobj), world, body, 1.0f, defer, false);
}

void Phys_ObjSetShapeFromModelIndex(int modelIndex, int world, wqBodyHandle body, float comHeightFactor,
                                    bool defer) {
  const XModel* model = s_shapes.modelSource ? s_shapes.modelSource(world, modelIndex) : nullptr;
  Phys_SetShapeFromModel(model, world, body, comHeightFactor, defer, false);
}

void Phys_ObjSetShapeFromXModel(const XModel* model, int world, wqBodyHandle body, bool defer) {
  // Returns before anything is removed, so a null model leaves the body's fixtures as they were.
  // The two functions above replace them with the fallback cube instead.
  if (!model) return;
  Phys_SetShapeFromModel(model, world, body, 1.0f, defer, true);
}

// The corners are taken from the highest set bit down. The polygon winds about -z for the
// library's prism whichever way the pane stores it.
void Phys_ObjAddGlassPiece(int world, wqBodyHandle body, const GlassPieceRecord* piece, bool defer) {
  PhysShapeCall call;
  if (!Phys_BeginShapes(world, body, defer, &call) || !piece) return;
  const float t = piece->halfThickness;
  wqVector points[PHYS_GLASS_MAX_CORNERS];
  int count = 0;
  for (int bit = PHYS_GLASS_MAX_CORNERS - 1; bit >= 0; bit--) {
    // A mask with bits 0, 1 and 3 set yields corners 3, 1, 0 in that order.
    if (!(piece->cornerMask & (1u << bit))) continue;
    // Corners are stored in 32nds of a unit, so 48 becomes 1.5. All points lie on the pane's upper
    // face at z = t.
    points[count++] = wqVec(piece->corners[bit][0] / 32.0f, piece->corners[bit][1] / 32.0f, t);
  }
  float area = 0.0f;
  for (int i = 0; i < count; i++) {
    const wqVector& p = points[i];
    const wqVector& q = points[(i + 1) % count];
    // Sums to twice the signed area, positive when the corners run counter-clockwise seen from +z.
    // The square (0,0), (1,0), (1,1), (0,1) gives 2 and is therefore reversed.
    area += p.x * q.y - q.x * p.y;
  }
  if (area > 0.0f) std::reverse(points, points + count);
  wqPolytopeData data;
  wqPolytopeData_Init(&data);
  // Extruding from z = t along -z by 2 * t ends at z = -t, which centres the piece on its own
  // plane.
  wqPolytopeData_MakePrism(&data, points, static_cast<uint8_t>(count), wqVec(0.0f, 0.0f, -1.0f), 2.0f * t);
  Phys_AddBuiltPolytope(call, &data, wqQuat_Identity(), wqVec_Zero());
  wqPolytopeData_Destroy(&data);
  Phys_RebuildBody(call);
}

void Phys_ObjRemoveFixtures(int world, wqBodyHandle handle) {
  const wqBodyHandle h = Phys_ToLibraryBody(handle);
  Phys_LockWorld(world);
  for (wqFixtureHandle f = wqBody_GetFirstFixture(h); f.index != WQ_INVALID_INDEX;) {
    // The next handle is read before the destruction, since the current fixture can no longer be
    // asked for it afterwards. One lock covers the whole walk.
    const wqFixtureHandle next = wqFixture_GetNext(f);
    wqFixture_Destroy(h, f);
    f = next;
  }
  Phys_UnlockWorld(world);
}

// Model helpers.

void Phys_GetCollisionListBounds(const PhysCollmap* list, float* centre, float* halfExtents) {
  for (int k = 0; k < 3; k++) {
    centre[k] = list->boxCentre[k];
    // The half extents are optional, but the list and the centre must not be null.
    if (halfExtents) halfExtents[k] = list->boxHalfExtents[k];
  }
}

void Phys_GetDObjCollisionBounds(const DObj* dobj, float* centre, float* halfExtents) {
  const XModel* model = Phys_FirstModel(dobj);
  if (const PhysCollmap* list = Phys_ModelList(model)) {
    Phys_GetCollisionListBounds(list, centre, halfExtents);
    return;
  }
  XModelBounds bounds = {};
  if (model) {
    XModel_GetCollisionBounds(model, &bounds);
  } else {
    // Without a model the centre stays at the origin and only the size gets a default.
    for (float& h : bounds.halfSize) h = XMODEL_EMPTY_HALF_SIZE;
  }
  for (int k = 0; k < 3; k++) {
    centre[k] = bounds.centre[k];
    if (halfExtents) halfExtents[k] = bounds.halfSize[k];
  }
}

void Phys_GetDObjPhysicsCentre(const DObj* dobj, float* out) {
  if (const PhysCollmap* list = Phys_ModelList(Phys_FirstModel(dobj))) {
    for (int k = 0; k < 3; k++) out[k] = list->referencePoint[k];
    return;
  }
  // Without a list the centre of the collision bounds stands in, which is the origin when there is
  // no model. The half extents are not wanted here, hence the null.
  Phys_GetDObjCollisionBounds(dobj, out, nullptr);
}
