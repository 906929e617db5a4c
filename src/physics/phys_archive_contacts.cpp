// The contacts block of the server world's archive. A fixture is named by its body's slot and
// its place in the body's fixture chain; the loading side has made every fixture again in the
// same order, so the names find the same fixtures. Contacts are made again in saved order, and
// the fixtures' contact lists are rebuilt in their saved order, because the island search and
// with it the solver visit contacts in that order.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "physics/kestrel/wq_body.h"
#include "physics/kestrel/wq_broad_phase.h"
#include "physics/kestrel/wq_contact.h"
#include "physics/kestrel/wq_fixture.h"
#include "physics/kestrel/wq_mesh_contact.h"
#include "physics/kestrel/wq_world.h"
#include "physics/phys_archive.h"
#include "physics/phys_archive_local.h"

namespace {

using namespace phys_archive;

constexpr int32_t kNone = -1;
constexpr int32_t kConvexManifolds = 1;

static_assert(sizeof(wqVector) == 16);
static_assert(sizeof(wqConvexContact::cache) == PHYS_ARCHIVE_CONVEX_RECORD_SIZE);
static_assert(WQ_MANIFOLD_POINTS == 4);

struct FixtureName {
  uint16_t body;
  uint8_t ordinal;
};

bool IsStaticSlot(int32_t body) { return static_cast<uint32_t>(body) == Phys_GetWorldStaticBody(kWorld).index; }

// The fixtures the block lists one by one: those of every body but the world's static body,
// bodies in slot order, each body's fixtures in chain order. The static body's fixtures are the
// map's, made again with the world.
std::vector<int32_t> ArchivedFixtures(const wqWorld* lw) {
  std::vector<int32_t> out;
  for (int32_t b = 0; b < lw->bodies.highWater; b++) {
    if (!wqPool_IsLive(&lw->bodies, b) || IsStaticSlot(b)) continue;
    for (int32_t f = lw->bodies.records[b].fixtureList; f != -1; f = lw->fixtures.records[f].next) out.push_back(f);
  }
  return out;
}

std::vector<int32_t> LiveContacts(const wqWorld* lw) {
  std::vector<int32_t> out;
  for (int32_t c = 0; c < lw->contacts.highWater; c++) {
    if (wqPool_IsLive(&lw->contacts, c)) out.push_back(c);
  }
  return out;
}

FixtureName NameOf(const wqWorld* lw, int32_t f) {
  const wqFixture& fixture = lw->fixtures.records[f];
  if (fixture.ownerKind != WQ_OWNER_BODY || fixture.body < 0 || fixture.body >= PHYS_ARCHIVE_NO_BODY) {
    return {PHYS_ARCHIVE_NO_BODY, PHYS_ARCHIVE_NO_FIXTURE};
  }
  int ordinal = 0;
  for (int32_t g = lw->bodies.records[fixture.body].fixtureList; g != f; g = lw->fixtures.records[g].next) ordinal++;
  const uint8_t named = ordinal < PHYS_ARCHIVE_NO_FIXTURE ? static_cast<uint8_t>(ordinal) : PHYS_ARCHIVE_NO_FIXTURE;
  return {static_cast<uint16_t>(fixture.body), named};
}

// kNone for a name the writer could not give; a name that finds no fixture is an error.
int32_t Resolve(const wqWorld* lw, FixtureName name) {
  if (name.body == PHYS_ARCHIVE_NO_BODY || name.ordinal == PHYS_ARCHIVE_NO_FIXTURE) return kNone;
  int32_t f = -1;
  if (name.body < lw->bodies.capacity && wqPool_IsLive(&lw->bodies, name.body)) {
    f = lw->bodies.records[name.body].fixtureList;
    for (int k = 0; k < name.ordinal && f != -1; k++) f = lw->fixtures.records[f].next;
  }
  if (f == -1) {
    Com_Error(ERR_DROP, "Invalid physics fixture (body %i, fixture %i) for world %i.  Savegame is invalid.", name.body,
              name.ordinal, kWorld);
  }
  return f;
}

bool IsFinite(const float* v, int n) {
  for (int i = 0; i < n; i++) {
    if (!std::isfinite(v[i])) return false;
  }
  return true;
}
bool IsFinite(const wqVector& v) { return IsFinite(&v.x, 4); }

void CountError(const char* what, int64_t count, int64_t max) {
  Com_Error(ERR_DROP, "Invalid physics %s (%lli) for world %i. Max: %lli.  Savegame is invalid.", what,
            static_cast<long long>(count), kWorld, static_cast<long long>(max));
}

// 1. Filter and broad-phase box of each listed fixture. A fixture outside the broad phase (its
// body inactive) gives its own box, which nothing reads back.
void SaveFixtures(MemFile* file, const wqWorld* lw, const std::vector<int32_t>& fixtures) {
  for (int32_t f : fixtures) {
    const wqFixture& fixture = lw->fixtures.records[f];
    wqAABB box = fixture.box;
    wqFixture_GetFatBox(&fixture, lw, &box);
    uint8_t r[PHYS_ARCHIVE_FIXTURE_SIZE];
    Put(r, 0, fixture.filter);
    const float corners[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
    std::memcpy(r + 12, corners, sizeof(corners));
    MemFile_WriteData(file, sizeof(r), r);
  }
}

void LoadFixtures(MemFile* file, wqWorld* lw, const std::vector<int32_t>& fixtures) {
  for (int32_t f : fixtures) {
    uint8_t r[PHYS_ARCHIVE_FIXTURE_SIZE];
    MemFile_ReadData(file, sizeof(r), r);
    if (file->failed) return;
    float c[6];
    std::memcpy(c, r + 12, sizeof(c));
    const wqAABB box = {wqVec(c[0], c[1], c[2]), wqVec(c[3], c[4], c[5])};
    if (!wqAABB_IsValid(box)) Fail("fixture box");
    wqFixture& fixture = lw->fixtures.records[f];
    // No contact exists yet for the filter to refuse.
    fixture.filter = Get<wqFilter>(r, 0);
    wqFixture_SetFatBox(&fixture, lw, box);
  }
  // The fixtures' own boxes were made at the bodies' present poses; the step left the swept ones.
  for (int32_t b = 0; b < lw->bodies.highWater; b++) {
    if (wqPool_IsLive(&lw->bodies, b) && !IsStaticSlot(b)) wqBody_SweepFixtureBoxes(&lw->bodies.records[b], lw);
  }
}

// 2. The fixtures waiting for the pair search.
void SaveMoveBuffer(MemFile* file, const wqWorld* lw) {
  const wqBroadPhase& bp = lw->broadPhase;
  for (int32_t i = 0; i < bp.moveBuffer.count; i++) {
    const int32_t proxy = bp.moveBuffer.data[i];
    if (proxy == -1) continue;
    const int32_t f = static_cast<int32_t>(bp.tree.GetUserData(proxy) & WQ_KEY_FIXTURE_MASK);
    if (f >= lw->fixtures.capacity || !wqPool_IsLive(&lw->fixtures, f)) continue;
    const FixtureName name = NameOf(lw, f);
    if (name.body == PHYS_ARCHIVE_NO_BODY || name.ordinal == PHYS_ARCHIVE_NO_FIXTURE) continue;
    Write(file, name.body);
    Write(file, name.ordinal);
  }
  Write(file, PHYS_ARCHIVE_MOVE_LIST_END);
}

// The queue the fixtures' creation left is replaced by the saved one.
void LoadMoveBuffer(MemFile* file, wqWorld* lw) {
  lw->broadPhase.moveBuffer.count = 0;
  for (;;) {
    const uint16_t body = Read<uint16_t>(file);
    if (file->failed || body == PHYS_ARCHIVE_MOVE_LIST_END) return;
    const uint8_t ordinal = Read<uint8_t>(file);
    const int32_t f = Resolve(lw, {body, ordinal});
    if (f != kNone) wqFixture_TouchProxy(&lw->fixtures.records[f], lw);
  }
}

// 3. Contact details.
void WriteManifold(MemFile* file, const wqManifold& m) {
  uint8_t h[PHYS_ARCHIVE_MANIFOLD_HEADER_SIZE] = {};
  Put(h, 0, m.normal);
  Put(h, 16, m.frictionImpulse);
  Put(h, 32, m.rollingImpulse);
  Put(h, 48, m.twistImpulse);
  Put(h, 52, m.pointCount);
  MemFile_WriteData(file, sizeof(h), h);
  for (int32_t j = 0; j < m.pointCount; j++) {
    const wqManifoldPoint& p = m.points[j];
    uint8_t r[PHYS_ARCHIVE_POINT_SIZE] = {};
    Put(r, 0, p.position);
    Put(r, 16, p.separation);
    Put(r, 20, p.normalImpulse);
    Put(r, 24, p.key);
    Put(r, 32, p.isNew);
    MemFile_WriteData(file, sizeof(r), r);
  }
}

// A manifold holds one to four points, every value finite.
void ReadManifold(MemFile* file, wqManifold* m) {
  uint8_t h[PHYS_ARCHIVE_MANIFOLD_HEADER_SIZE];
  MemFile_ReadData(file, sizeof(h), h);
  if (file->failed) return;
  const int32_t count = Get<int32_t>(h, 52);
  if (count < 1 || count > WQ_MANIFOLD_POINTS) CountError("manifold point count", count, WQ_MANIFOLD_POINTS);
  m->normal = Get<wqVector>(h, 0);
  m->frictionImpulse = Get<wqVector>(h, 16);
  m->rollingImpulse = Get<wqVector>(h, 32);
  m->twistImpulse = Get<float>(h, 48);
  if (!IsFinite(m->normal) || !IsFinite(m->frictionImpulse) || !IsFinite(m->rollingImpulse) ||
      !std::isfinite(m->twistImpulse)) {
    Fail("contact manifold");
  }
  for (int32_t j = 0; j < count; j++) {
    uint8_t r[PHYS_ARCHIVE_POINT_SIZE];
    MemFile_ReadData(file, sizeof(r), r);
    if (file->failed) return;
    wqManifoldPoint& p = m->points[j];
    p.position = Get<wqVector>(r, 0);
    p.separation = Get<float>(r, 16);
    p.normalImpulse = Get<float>(r, 20);
    p.key = Get<uint64_t>(r, 24);
    p.isNew = Get<uint8_t>(r, 32) ? 1 : 0;
    if (!IsFinite(p.position) || !std::isfinite(p.separation) || !std::isfinite(p.normalImpulse)) {
      Fail("contact manifold");
    }
  }
  m->pointCount = count;
}

void WriteMeshRecord(MemFile* file, const wqMeshContact& record) {
  uint8_t r[PHYS_ARCHIVE_MESH_RECORD_SIZE] = {};
  const float box[6] = {record.queryBox.min.x, record.queryBox.min.y, record.queryBox.min.z,
                        record.queryBox.max.x, record.queryBox.max.y, record.queryBox.max.z};
  std::memcpy(r, box, sizeof(box));
  Put(r, 24, static_cast<uint32_t>(record.triangleCount));
  MemFile_WriteData(file, sizeof(r), r);
  for (int32_t i = 0; i < record.triangleCount; i++) {
    const wqMeshTriangleEntry& e = record.triangles[i];
    uint8_t t[PHYS_ARCHIVE_TRIANGLE_SIZE] = {};
    Put(t, 0, e.triangle);
    Put(t, 4, e.distanceCache.metric);
    std::memcpy(t + 8, e.distanceCache.indexA, 4);
    std::memcpy(t + 12, e.distanceCache.indexB, 4);
    Put(t, 16, e.satCache.separation);
    Put(t, 20, e.satCache.indexA);
    Put(t, 21, e.satCache.indexB);
    Put(t, 22, e.satCache.kind);
    std::memcpy(t + 24, e.axis, 6);
    MemFile_WriteData(file, sizeof(t), t);
  }
}

// The triangles must be the mesh's; into the record when there is one, else only read.
void ReadMeshRecord(MemFile* file, wqWorld* lw, const wqMesh* mesh, wqMeshContact* record) {
  uint8_t r[PHYS_ARCHIVE_MESH_RECORD_SIZE];
  MemFile_ReadData(file, sizeof(r), r);
  if (file->failed) return;
  float box[6];
  std::memcpy(box, r, sizeof(box));
  if (!IsFinite(box, 6)) Fail("mesh contact box");
  const uint32_t count = Get<uint32_t>(r, 24);
  if (count > mesh->triangleCount) CountError("mesh contact triangle count", count, mesh->triangleCount);
  std::vector<wqMeshTriangleEntry> entries(count);
  for (wqMeshTriangleEntry& e : entries) {
    uint8_t t[PHYS_ARCHIVE_TRIANGLE_SIZE];
    MemFile_ReadData(file, sizeof(t), t);
    if (file->failed) return;
    std::memset(&e, 0, sizeof(e));
    e.triangle = Get<uint32_t>(t, 0);
    e.distanceCache.metric = Get<float>(t, 4);
    std::memcpy(e.distanceCache.indexA, t + 8, 4);
    std::memcpy(e.distanceCache.indexB, t + 12, 4);
    e.satCache.separation = Get<float>(t, 16);
    e.satCache.indexA = t[20];
    e.satCache.indexB = t[21];
    e.satCache.kind = t[22];
    std::memcpy(e.axis, t + 24, 6);
    if (e.triangle >= mesh->triangleCount) CountError("mesh contact triangle", e.triangle, mesh->triangleCount - 1);
    if (!std::isfinite(e.distanceCache.metric) || !std::isfinite(e.satCache.separation)) Fail("mesh contact cache");
  }
  if (!record) return;
  record->queryBox = {wqVec(box[0], box[1], box[2]), wqVec(box[3], box[4], box[5])};
  if (count == 0) return;
  const int32_t n = static_cast<int32_t>(count);
  const int32_t capacity = 2 * n > 4 ? 2 * n : 4;
  record->triangles = static_cast<wqMeshTriangleEntry*>(wqBlockAllocator_Alloc(
      &lw->blockAllocator, capacity * static_cast<int32_t>(sizeof(wqMeshTriangleEntry)), true));
  record->triangleCapacity = capacity;
  std::memcpy(record->triangles, entries.data(), sizeof(wqMeshTriangleEntry) * count);
  record->triangleCount = n;
}

void ReadConvexRecord(MemFile* file, wqConvexContact* record) {
  uint8_t r[PHYS_ARCHIVE_CONVEX_RECORD_SIZE];
  MemFile_ReadData(file, sizeof(r), r);
  if (file->failed) return;
  // The simplex metric and the separating-axis distance share the first word.
  if (!std::isfinite(Get<float>(r, 0))) Fail("contact cache");
  if (record) std::memcpy(&record->cache, r, sizeof(r));
}

void SaveContactDetails(MemFile* file, const wqWorld* lw, const std::vector<int32_t>& contacts) {
  Write(file, static_cast<uint32_t>(contacts.size()));
  for (int32_t c : contacts) {
    const wqContact& contact = lw->contacts.records[c];
    const FixtureName a = NameOf(lw, contact.edgeA.fixture);
    const FixtureName b = NameOf(lw, contact.edgeB.fixture);
    uint8_t h[PHYS_ARCHIVE_CONTACT_HEADER_SIZE] = {};
    Put(h, 0, a.body);
    Put(h, 2, b.body);
    Put(h, 4, contact.friction);
    Put(h, 8, contact.restitution);
    Put(h, 12, static_cast<uint8_t>(contact.manifoldCount));
    Put(h, 13, a.ordinal);
    Put(h, 14, b.ordinal);
    MemFile_WriteData(file, sizeof(h), h);
    for (int32_t m = 0; m < contact.manifoldCount; m++) WriteManifold(file, contact.manifolds[m]);
    if (contact.kind == WQ_CONTACT_MESH) {
      WriteMeshRecord(file, lw->meshContacts.records[contact.narrowIndex]);
    } else {
      MemFile_WriteData(file, PHYS_ARCHIVE_CONVEX_RECORD_SIZE, &lw->convexContacts.records[contact.narrowIndex].cache);
    }
  }
}

// What the loading side knows of each saved contact.
struct LoadedContact {
  int32_t fixture[2];  // A and B, kNone when unnamed
  int32_t index;       // the contact made for it, kNone when none was
};

const wqMesh* MeshOf(const wqWorld* lw, int32_t f) {
  const wqShape* shape = f == kNone ? nullptr : lw->fixtures.records[f].shape;
  return shape && shape->type == WQ_SHAPE_MESH ? static_cast<const wqMesh*>(shape) : nullptr;
}

// Makes the contact between the two fixtures as the pair search would have, or refuses a pair
// the library never makes.
int32_t MakeContact(wqWorld* lw, int32_t a, int32_t b) {
  const wqFixture& fa = lw->fixtures.records[a];
  const wqFixture& fb = lw->fixtures.records[b];
  if (fa.body == fb.body || !fa.shape || !fb.shape) Fail("contact fixture pair");
  for (int32_t key = fa.contactList; key != -1;) {
    const wqContact& other = lw->contacts.records[wqContactEdge_Contact(key)];
    const bool sideB = wqContactEdge_Side(key) != 0;
    if ((sideB ? other.edgeA : other.edgeB).fixture == b) Fail("contact fixture pair");
    key = (sideB ? other.edgeB : other.edgeA).next;
  }
  const int32_t c = wqWorld_CreateContact(lw, a, b);
  // The pair search puts the larger shape type first: a saved pair the other way round was
  // saved for other shapes.
  if (c == kNone || lw->contacts.records[c].edgeA.fixture != a) Fail("contact fixture pair");
  return c;
}

LoadedContact LoadContact(MemFile* file, wqWorld* lw) {
  uint8_t h[PHYS_ARCHIVE_CONTACT_HEADER_SIZE];
  MemFile_ReadData(file, sizeof(h), h);
  LoadedContact out = {{kNone, kNone}, kNone};
  if (file->failed) return out;
  out.fixture[0] = Resolve(lw, {Get<uint16_t>(h, 0), h[13]});
  out.fixture[1] = Resolve(lw, {Get<uint16_t>(h, 2), h[14]});
  const float friction = Get<float>(h, 4);
  const float restitution = Get<float>(h, 8);
  if (!std::isfinite(friction) || !std::isfinite(restitution)) Fail("contact values");
  // A mesh is always fixture A: a contact with one fixture unnamed is read by what A is.
  const wqMesh* mesh = MeshOf(lw, out.fixture[0]);
  const int32_t manifolds = h[12];
  const int32_t maxManifolds = mesh ? WQ_MESH_MAX_MANIFOLDS : kConvexManifolds;
  if (manifolds > maxManifolds) CountError("contact manifold count", manifolds, maxManifolds);

  wqContact* contact = nullptr;
  if (out.fixture[0] != kNone && out.fixture[1] != kNone) {
    out.index = MakeContact(lw, out.fixture[0], out.fixture[1]);
    contact = &lw->contacts.records[out.index];
    contact->friction = friction;
    contact->restitution = restitution;
  }
  wqManifold read[WQ_MESH_MAX_MANIFOLDS] = {};
  for (int32_t m = 0; m < manifolds; m++) ReadManifold(file, &read[m]);
  if (contact && manifolds > 0 && !file->failed) {
    contact->manifolds = static_cast<wqManifold*>(
        wqBlockAllocator_Alloc(&lw->blockAllocator, manifolds * static_cast<int32_t>(sizeof(wqManifold)), false));
    std::memcpy(static_cast<void*>(contact->manifolds), read, sizeof(wqManifold) * static_cast<size_t>(manifolds));
    contact->manifoldCount = manifolds;
    wqContact_SetTouching(contact, lw, true);
  }
  if (mesh) {
    ReadMeshRecord(file, lw, mesh, contact ? &lw->meshContacts.records[contact->narrowIndex] : nullptr);
  } else {
    ReadConvexRecord(file, contact ? &lw->convexContacts.records[contact->narrowIndex] : nullptr);
  }
  return out;
}

// 4. Contact links.
void SaveLinks(MemFile* file, const wqWorld* lw, const std::vector<int32_t>& contacts,
               const std::vector<int32_t>& fixtures) {
  Write(file, static_cast<uint32_t>(contacts.size()));
  for (int32_t c : contacts) Write(file, static_cast<uint16_t>(c));
  for (int32_t c : contacts) {
    const wqContact& contact = lw->contacts.records[c];
    const int32_t links[4] = {contact.edgeA.prev, contact.edgeA.next, contact.edgeB.prev, contact.edgeB.next};
    for (int32_t link : links) Write(file, static_cast<uint32_t>(link));
  }
  for (int32_t f : fixtures) Write(file, static_cast<uint32_t>(lw->fixtures.records[f].contactList));
}

// Each listed fixture's contact list is walked in the saved links and made again from the new
// contacts in the same order. Every step must land on an edge of that fixture not seen before,
// and every new contact's edge on a listed fixture must be reached: lists that do not close,
// cross or leave an edge out are refused before anything is changed. A contact not made is
// passed over; the static body's lists stay as the contacts' creation made them.
void LoadLinks(MemFile* file, wqWorld* lw, const std::vector<LoadedContact>& loaded,
               const std::vector<int32_t>& fixtures) {
  const uint32_t count = Read<uint32_t>(file);
  if (count != loaded.size()) Fail("contact link count");
  std::vector<uint16_t> slots(count);
  for (uint32_t i = 0; i < count; i++) {
    slots[i] = Read<uint16_t>(file);
    if (i > 0 && slots[i] <= slots[i - 1]) Fail("contact slot list");
  }
  std::vector<uint32_t> links(static_cast<size_t>(count) * 4);
  for (uint32_t& link : links) link = Read<uint32_t>(file);
  std::vector<uint32_t> heads(fixtures.size());
  for (uint32_t& head : heads) head = Read<uint32_t>(file);
  if (file->failed) return;

  // A saved edge key as the position of its contact in the list x 2 + side.
  auto translate = [&](uint32_t key) -> int64_t {
    if (key == PHYS_ARCHIVE_NO_LINK) return kNone;
    const uint32_t slot = key >> 1;
    const auto at = std::lower_bound(slots.begin(), slots.end(), slot);
    if (slot > 0xFFFF || at == slots.end() || *at != slot) Fail("contact link");
    return static_cast<int64_t>(at - slots.begin()) * 2 + (key & 1);
  };
  std::vector<uint8_t> seen(static_cast<size_t>(count) * 2, 0);
  std::vector<std::vector<int32_t>> lists(fixtures.size());
  for (size_t k = 0; k < fixtures.size(); k++) {
    for (int64_t key = translate(heads[k]); key != kNone;) {
      const size_t p = static_cast<size_t>(key >> 1);
      const int side = static_cast<int>(key & 1);
      const int32_t owner = loaded[p].fixture[side];
      if (seen[key] || (owner != kNone && owner != fixtures[k])) Fail("contact links");
      seen[key] = 1;
      if (loaded[p].index != kNone) lists[k].push_back(loaded[p].index * 2 + side);
      key = translate(links[p * 4 + side * 2 + 1]);
    }
  }
  for (size_t p = 0; p < loaded.size(); p++) {
    if (loaded[p].index == kNone) continue;
    for (int side = 0; side < 2; side++) {
      if (!seen[p * 2 + side] && !IsStaticSlot(lw->fixtures.records[loaded[p].fixture[side]].body)) {
        Fail("contact links");
      }
    }
  }
  for (size_t k = 0; k < fixtures.size(); k++) {
    const std::vector<int32_t>& list = lists[k];
    lw->fixtures.records[fixtures[k]].contactList = list.empty() ? -1 : list.front();
    for (size_t i = 0; i < list.size(); i++) {
      wqContactEdge* edge =
          wqContact_Edge(&lw->contacts.records[wqContactEdge_Contact(list[i])], wqContactEdge_Side(list[i]));
      edge->prev = i > 0 ? list[i - 1] : -1;
      edge->next = i + 1 < list.size() ? list[i + 1] : -1;
    }
  }
  for (int32_t f : fixtures) wqFixture_RebuildTouchingList(&lw->fixtures.records[f], lw);
}

// A contact that could not be made is found again by the pair search.
void RequeueUnmade(wqWorld* lw, const std::vector<LoadedContact>& loaded) {
  for (const LoadedContact& c : loaded) {
    if (c.index != kNone) continue;
    for (int32_t f : c.fixture) {
      if (f == kNone) continue;
      wqFixture_TouchProxy(&lw->fixtures.records[f], lw);
      lw->flags |= WQ_WORLD_NEW_FIXTURE;
    }
  }
}

void RestoreBodies() {
  for (const RestoredBody& r : *RestoredBodies()) Phys_RestoreBodyMotion(r.body, &r.state, true);
  RestoredBodies()->clear();
}

// The contacts the step made before the block is read would stand beside the saved ones.
void DestroyContacts(wqWorld* lw) {
  if (lw->contacts.count == 0) return;
  for (int32_t c = 0; c < lw->contacts.highWater; c++) {
    if (wqPool_IsLive(&lw->contacts, c)) wqWorld_DestroyContact(lw, c);
  }
  wqWorld_RebuildFreeLists(lw);
}

}  // namespace

void Phys_SaveWorldContacts(MemFile* file) {
  WorldLock lock;
  const wqWorld* lw = LibraryWorld();
  const std::vector<int32_t> fixtures = ArchivedFixtures(lw);
  const std::vector<int32_t> contacts = LiveContacts(lw);
  if (contacts.size() > PHYS_ARCHIVE_MAX_CONTACTS || (!contacts.empty() && contacts.back() > 0xFFFF)) {
    Com_Error(ERR_DROP, "Too many physics contacts (%i) in world %i to save. Max: %u.",
              static_cast<int>(contacts.size()), kWorld, PHYS_ARCHIVE_MAX_CONTACTS);
  }
  SaveFixtures(file, lw, fixtures);
  SaveMoveBuffer(file, lw);
  SaveContactDetails(file, lw, contacts);
  SaveLinks(file, lw, contacts, fixtures);
  Write(file, static_cast<uint8_t>(lw->flags & WQ_WORLD_NEW_FIXTURE));
  Write(file, lw->invDt0.x);
  const float gravity[3] = {lw->gravity.x, lw->gravity.y, lw->gravity.z};
  MemFile_WriteData(file, sizeof(gravity), gravity);
}

void Phys_LoadWorldContacts(MemFile* file) {
  WorldLock lock;
  wqWorld* lw = LibraryWorld();
  DestroyContacts(lw);
  RestoreBodies();
  const std::vector<int32_t> fixtures = ArchivedFixtures(lw);
  LoadFixtures(file, lw, fixtures);
  LoadMoveBuffer(file, lw);

  const uint32_t count = Read<uint32_t>(file);
  if (count > PHYS_ARCHIVE_MAX_CONTACTS) CountError("contact count", count, PHYS_ARCHIVE_MAX_CONTACTS);
  std::vector<LoadedContact> loaded;
  loaded.reserve(count);
  for (uint32_t i = 0; i < count && !file->failed; i++) loaded.push_back(LoadContact(file, lw));
  LoadLinks(file, lw, loaded, fixtures);

  const uint8_t flag = Read<uint8_t>(file);
  const float invDt = Read<float>(file);
  float gravity[3];
  MemFile_ReadData(file, sizeof(gravity), gravity);
  if (file->failed) return;
  if (!std::isfinite(invDt) || !IsFinite(gravity, 3)) Fail("world step values");
  lw->flags = static_cast<uint8_t>((lw->flags & ~WQ_WORLD_NEW_FIXTURE) | (flag & WQ_WORLD_NEW_FIXTURE));
  lw->invDt0 = wqVec_Splat(invDt);
  lw->gravity = wqVec(gravity[0], gravity[1], gravity[2]);
  RequeueUnmade(lw, loaded);
}

void Phys_ArchiveServerWorldContacts(MemFile* file) {
  if (MemFile_IsWriting(file)) {
    Phys_SaveWorldContacts(file);
  } else {
    Phys_LoadWorldContacts(file);
  }
}
