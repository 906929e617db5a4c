#pragma once
// A populated server world for the archive's tests, fuzz target and benchmark: a tree-mesh
// sheet as the map (model 0, on the world's static body) with boxes, capsules and bodies of a
// box and a capsule dropped onto it and onto each other. Each piece remembers its shapes, so
// that a loaded world gets them again in the same order, as the game gives them between the
// two blocks of the archive.

#include <cstdint>
#include <vector>

#include "core/memory/mem_file.h"
#include "physics/kestrel/kestrel_mesh_test.h"
#include "physics/phys_archive.h"
#include "physics/phys_body.h"
#include "physics/phys_step.h"
#include "physics/phys_world.h"

struct PhysArchiveScene {
  enum Kind { BOX, CAPSULE, BOTH };
  struct Piece {
    wqBodyHandle body;
    Kind kind;
  };

  static constexpr float kStep = 1.0f / 60.0f;
  static constexpr float kHalf = 6.0f;

  MeshTree floor;
  PhysCollisionModel model = {0, 0, 0};
  PhysCollisionModels table = {};
  std::vector<Piece> pieces;

  // side x side quads of 64 units, gently tilted so that resting bodies still creep.
  explicit PhysArchiveScene(int side = 8) {
    std::vector<wqVector> points;
    MeshTriangleSoup soup;
    Mesh_Sheet(&points, &soup, side, 64.0f, [](float x, float y) { return 0.02f * x - 0.01f * y; });
    floor = Mesh_BuildTree(points, soup);
    table = {1, &model, 0, nullptr, 1, &floor.desc};
  }

  // A fresh server world over the sheet.
  void CreateWorld() {
    Phys_DestroyServerWorld();
    Phys_SetCollisionModels(&table);
    Phys_CreateServerWorld();
    pieces.clear();
  }

  static void AddShapes(const Piece& piece, bool defer) {
    const PhysBox box = {{0, 0, 0}, {kHalf, kHalf, kHalf}};
    const float centre[3] = {0, 0, kHalf};
    if (piece.kind != CAPSULE) Phys_ObjAddBoxAxisAligned(PHYS_WORLD_SERVER, piece.body, &box, defer);
    if (piece.kind != BOX) Phys_ObjAddCapsule(PHYS_WORLD_SERVER, piece.body, 2, 4.0f, 3.0f, centre, defer);
  }

  // count pieces in columns over the sheet, every third one a layer up so that they land on
  // each other; kinds and small sideways speeds vary with the index.
  void Drop(int count, int columns = 6, float spacing = 14.0f) {
    PhysPreset preset = {};
    preset.name = "archive";
    preset.mass = 10.0f;
    preset.friction = 0.5f;
    preset.restitution = 0.1f;
    preset.contentsMask = 1;
    preset.impactSoundClass = PHYS_NO_IMPACT_SOUND;
    const float identity[4] = {0, 0, 0, 1};
    for (int i = 0; i < count; i++) {
      const int cell = i / 3 * 2 + (i % 3 == 2 ? 0 : i % 3);
      const float at[3] = {40.0f + (cell % columns) * spacing + (i % 3 == 2 ? 3.0f : 0.0f),
                           40.0f + (cell / columns) * spacing, 12.0f + (i % 3 == 2 ? 16.0f : 0.0f)};
      const float v[3] = {static_cast<float>(i % 5) - 2.0f, static_cast<float>(i % 3) - 1.0f, 0.0f};
      const Piece piece = {Phys_ObjCreate(PHYS_WORLD_SERVER, at, identity, v, &preset, 0), static_cast<Kind>(i % 3)};
      if (Phys_IsNullBody(piece.body)) break;
      AddShapes(piece, false);
      pieces.push_back(piece);
    }
  }

  static void Step(int steps) {
    for (int s = 0; s < steps; s++) Phys_RunWorld(PHYS_WORLD_SERVER, kStep);
  }

  // Both blocks into one raw segment; the bytes written.
  static uint64_t Save(uint8_t* buffer, uint64_t size) {
    MemFile file;
    MemFile_InitForWriting(&file, size, buffer, true, false);
    MemFile_StartSegment(&file, 1, MEMFILE_CODING_RAW);
    Phys_ArchiveServerWorld(&file);
    Phys_ArchiveServerWorldContacts(&file);
    MemFile_StartSegment(&file, -1, 0);
    return file.failed ? 0 : file.size;
  }

  // As the game's archive reads it: the world block, the shapes, the contacts block. Ending
  // the read is the caller's, also after an error.
  void Load(MemFile* file, uint8_t* buffer, uint64_t size) {
    MemFile_InitForReading(file, size, buffer, false);
    MemFile_BeginSegmentRead(file, 1);
    Phys_ArchiveServerWorld(file);
    for (const Piece& piece : pieces) AddShapes(piece, true);
    Phys_ArchiveServerWorldContacts(file);
  }
};
