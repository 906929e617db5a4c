// Writes the seeds of the physics fuzz targets, so that each starts from inputs that reach past
// its first record, into <folder>/<target>/:
//   phys_archive_load: the server world block of the test map's room with physics objects
//     resting in it, and of a world of boxes and capsules resting on each other and held
//     together by joints;
//   phys_archive_contacts_load: the target's own saved contacts block (it saves the same scene
//     at start-up), as it is, given whole, and cut short at a few places;
//   phys_body_state: the states of a resting, a sliding and a spinning body, one by one and
//     all three in one input.
// usage: phys_fuzz_seeds <folder>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config/dvar.h"
#include "core/memory/mem_file.h"
#include "core/platform/sys_thread.h"
#include "physics/phys_archive.h"
#include "physics/phys_archive_scene.h"
#include "physics/phys_body.h"
#include "physics/phys_entity_body.h"
#include "physics/phys_joint.h"
#include "physics/phys_step.h"
#include "physics/phys_testmap_ground.h"
#include "physics/phys_world.h"

namespace {

std::filesystem::path s_folder;

bool Write(const char* target, const char* name, const std::vector<uint8_t>& bytes) {
  const std::filesystem::path dir = s_folder / target;
  std::filesystem::create_directories(dir);
  std::ofstream out(dir / name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}

// The world block (and with `contacts` the contacts block after it) of the server world, as the
// bytes of one raw segment.
std::vector<uint8_t> SaveServerWorld(bool contacts, size_t* worldBytes = nullptr) {
  std::vector<uint8_t> buffer(1 << 22);
  MemFile file;
  MemFile_InitForWriting(&file, buffer.size(), buffer.data(), false, false);
  MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
  const uint64_t start = file.position;
  Phys_ArchiveServerWorld(&file);
  if (worldBytes) *worldBytes = static_cast<size_t>(file.position - start);
  if (contacts) Phys_ArchiveServerWorldContacts(&file);
  const uint64_t end = file.position;
  MemFile_StartSegment(&file, -1, 0);
  if (file.failed) return {};
  return std::vector<uint8_t>(buffer.begin() + static_cast<long>(start), buffer.begin() + static_cast<long>(end));
}

PhysPreset Crate() {
  PhysPreset preset = {};
  preset.name = "seed";
  preset.mass = 20.0f;
  preset.friction = 0.5f;
  preset.restitution = 0.1f;
  preset.contentsMask = 1;
  preset.impactSoundClass = PHYS_NO_IMPACT_SOUND;
  return preset;
}

bool TestMapWorld() {
  std::vector<wqPolytopeData> room;
  if (!PhysTestMap_LoadGround(Q7_SOURCE_DIR, &room)) return false;
  PhysCollisionModel model = {0, static_cast<uint16_t>(room.size()), -1};
  const PhysCollisionModels table = {1, &model, static_cast<uint32_t>(room.size()), room.data(), 0, nullptr};
  Phys_DestroyServerWorld();
  Phys_SetCollisionModels(&table);
  Phys_CreateServerWorld();
  // Crates on the floor, on the crate, on the stairs and on the ramp, and a player capsule.
  const PhysPreset preset = Crate();
  const PhysBox box = {{0, 0, 0}, {8, 8, 8}};
  const float identity[4] = {0, 0, 0, 1}, still[3] = {0, 0, 0};
  const float spots[][3] = {{0, 0, 20}, {160, 160, 90}, {176, -320, 90}, {-200, -320, 60}, {300, 300, 20}};
  for (const float* at : spots) {
    const wqBodyHandle b = Phys_ObjCreate(PHYS_WORLD_SERVER, at, identity, still, &preset, 0);
    Phys_ObjAddBoxAxisAligned(PHYS_WORLD_SERVER, b, &box, false);
  }
  const float player[3] = {-100, 100, 40};
  Phys_SetEntityBodyCapsule(PHYS_WORLD_SERVER, 5, player, still, 1, 0x2000000, 0x2000000, 1);
  PhysArchiveScene::Step(60);
  const std::vector<uint8_t> block = SaveServerWorld(false);
  Phys_DestroyServerWorld();
  Phys_SetCollisionModels(nullptr);
  for (wqPolytopeData& d : room) wqPolytopeData_Destroy(&d);
  return !block.empty() && Write("phys_archive_load", "testmap_world", block);
}

bool JointedWorld() {
  PhysArchiveScene scene(4);
  scene.CreateWorld();
  scene.Drop(12);
  // Each piece held to the next by a ball joint halfway between them.
  for (size_t i = 0; i + 1 < scene.pieces.size(); i += 2) {
    float a[3], b[3], mid[3];
    Phys_ObjGetPosition(PHYS_WORLD_SERVER, scene.pieces[i].body, a);
    Phys_ObjGetPosition(PHYS_WORLD_SERVER, scene.pieces[i + 1].body, b);
    for (int k = 0; k < 3; k++) mid[k] = 0.5f * (a[k] + b[k]);
    Phys_JointCreateSpherical(PHYS_WORLD_SERVER, scene.pieces[i + 1].body, scene.pieces[i].body, mid);
  }
  PhysArchiveScene::Step(40);
  const std::vector<uint8_t> block = SaveServerWorld(false);
  Phys_DestroyServerWorld();
  Phys_SetCollisionModels(nullptr);
  return !block.empty() && Write("phys_archive_load", "jointed_world", block);
}

// As the contacts target builds its scene at start-up.
bool ContactBlocks() {
  PhysArchiveScene scene(4);
  scene.CreateWorld();
  scene.Drop(9);
  PhysArchiveScene::Step(40);
  size_t worldBytes = 0;
  const std::vector<uint8_t> both = SaveServerWorld(true, &worldBytes);
  Phys_DestroyServerWorld();
  Phys_SetCollisionModels(nullptr);
  if (both.empty()) return false;
  const std::vector<uint8_t> contacts(both.begin() + static_cast<long>(worldBytes), both.end());
  // An even first byte patches the saved block (nothing patched: the block as it is); with bit 1
  // set the block ends at the patch's offset (bytes 1 and 2). An odd one gives a block whole.
  bool ok = Write("phys_archive_contacts_load", "saved", {0});
  std::vector<uint8_t> own = {1};
  own.insert(own.end(), contacts.begin(), contacts.end());
  ok = ok && Write("phys_archive_contacts_load", "whole", own);
  for (size_t at : {size_t(8), contacts.size() / 2, contacts.size() - 4}) {
    const std::vector<uint8_t> cut = {2, static_cast<uint8_t>(at & 0xFF), static_cast<uint8_t>(at >> 8)};
    ok = ok && Write("phys_archive_contacts_load", ("cut_" + std::to_string(at)).c_str(), cut);
  }
  return ok;
}

bool BodyStates() {
  Phys_CreateClientWorlds();
  constexpr int world = PHYS_WORLD_CLIENT_EFFECTS;
  const PhysPreset preset = Crate();
  const PhysBox floorBox = {{0, 0, 0}, {500, 500, 10}}, box = {{0, 0, 0}, {4, 4, 4}};
  const float identity[4] = {0, 0, 0, 1}, still[3] = {0, 0, 0}, ground[3] = {0, 0, -10};
  const wqBodyHandle floor = Phys_ObjCreate(world, ground, identity, still, nullptr, 0);
  Phys_ObjAddBoxAxisAligned(world, floor, &floorBox, false);
  const float resting[3] = {0, 0, 4}, sliding[3] = {40, 0, 4}, thrown[3] = {-40, 0, 60};
  const float slide[3] = {120, 0, 0}, toss[3] = {0, 50, 200};
  wqBodyHandle bodies[3] = {Phys_ObjCreate(world, resting, identity, still, &preset, 0),
                            Phys_ObjCreate(world, sliding, identity, slide, &preset, 0),
                            Phys_ObjCreate(world, thrown, identity, toss, &preset, 0)};
  for (const wqBodyHandle& b : bodies) Phys_ObjAddBoxAxisAligned(world, b, &box, false);
  const float spin[3] = {0, 8, 20};
  Phys_ObjSetAngularVelocity(world, bodies[2], spin);
  PhysWorld* w = Phys_GetWorld(world);
  w->previousTime = w->currentTime = 0;
  Phys_StepWorldNow(world, 100);
  const char* names[3] = {"resting", "sliding", "spinning"};
  std::vector<uint8_t> all;
  bool ok = true;
  for (int i = 0; i < 3; i++) {
    PhysBodyState state;
    Phys_ObjGetState(bodies[i], &state);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&state);
    const std::vector<uint8_t> one(bytes, bytes + sizeof(state));
    ok = ok && Write("phys_body_state", names[i], one);
    all.insert(all.end(), one.begin(), one.end());
  }
  Phys_DestroyClientWorlds();
  return ok && Write("phys_body_state", "all_three", all);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: phys_fuzz_seeds <folder>\n");
    return 2;
  }
  s_folder = argv[1];
  Sys_InitMainThread();
  Dvar_Init();
  Phys_Startup();
  if (!TestMapWorld() || !JointedWorld() || !ContactBlocks() || !BodyStates()) {
    std::fprintf(stderr, "phys_fuzz_seeds: a seed could not be written into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
