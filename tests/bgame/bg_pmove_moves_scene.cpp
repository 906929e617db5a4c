/*
 * Adds the brushes for mantling, ladders, foliage and untyped ground to a map under construction.
 * Block makes a plain box, MantleWall places one as a wall in its lane, and PmBuildMoveScenes lays
 * them out from the header's constants, using the caller's floor material for the tops.
 */
#include "bg_pmove_moves_scene.h"

#include "bgame/bg_footsteps.h"
#include "bgame/bg_ladder.h"
#include "bgame/bg_mantle.h"

namespace {

void Block(CmMapBuilder* b, float x0, float y0, float z0, float x1, float y1, float z1,
           uint32_t contents, uint16_t top) {
  CmBrushDesc d{};
  d.mins[0] = x0;
  d.mins[1] = y0;
  d.mins[2] = z0;
  d.maxs[0] = x1;
  d.maxs[1] = y1;
  d.maxs[2] = z1;
  d.contents = contents;
  // Index 5 is the top (+z) face; the other five keep material 0.
  d.axialMaterial[5] = top;
  b->AddBrush(d);
}

void MantleWall(CmMapBuilder* b, float y, float height, float depth, uint32_t kind, uint16_t top) {
  // The lane is 200 wide around y, so the wall at -3400 spans -3500 to -3300.
  Block(b, kPmMantleFaceX, y - 100.0f, 0.0f, kPmMantleFaceX + depth, y + 100.0f, height,
        1 | CONTENTS_MANTLE | kind, top);
}

}  // namespace

void PmBuildMoveScenes(CmMapBuilder* b, uint16_t floor) {
  MantleWall(b, kPmMantleUpY, kPmMantleHeight, 200.0f, CONTENTS_MANTLE_UP, floor);
  MantleWall(b, kPmMantleHighY, kPmMantleHighHeight, 200.0f, CONTENTS_MANTLE_UP, floor);
  MantleWall(b, kPmMantleOverY, kPmMantleHeight, kPmMantleThin, CONTENTS_MANTLE_OVER, floor);
  MantleWall(b, kPmMantleLevelY, kPmMantleHeight, 200.0f, CONTENTS_MANTLE_OVER, floor);
  MantleWall(b, kPmMantleLowRoofY, kPmMantleHeight, 200.0f, CONTENTS_MANTLE_UP, floor);
  // The roof's underside is at 40 + 60 = 100, too low for a 70 high player to stand on the wall.
  // It starts 100 before the face, so it also covers the approach.
  Block(b, kPmMantleFaceX - 100.0f, kPmMantleLowRoofY - 100.0f, kPmMantleHeight + 60.0f,
        kPmMantleFaceX + 200.0f, kPmMantleLowRoofY + 100.0f, kPmMantleHeight + 80.0f, 1, floor);

  const uint16_t ladder = b->AddMaterial(7u << 20 | SURF_LADDER, 1);
  CmBrushDesc rungs{};
  rungs.mins[0] = kPmLadderFaceX;
  rungs.mins[1] = kPmLadderY - 32.0f;
  rungs.maxs[0] = kPmLadderFaceX + 8.0f;
  rungs.maxs[1] = kPmLadderY + 32.0f;
  rungs.maxs[2] = kPmLadderHeight;
  // Index 0 is the -x face, the only one that is climbable.
  rungs.axialMaterial[0] = ladder;
  b->AddBrush(rungs);

  // Carries the foliage bit without the 1 that walls and floors have.
  Block(b, kPmFoliageX - 300.0f, kPmFoliageY - 100.0f, 0.0f, kPmFoliageX + 300.0f,
        kPmFoliageY + 100.0f, 60.0f, CONTENTS_FOLIAGE, 0);
  Block(b, kPmBarePadX - 100.0f, kPmBarePadY - 100.0f, 0.0f, kPmBarePadX + 100.0f,
        kPmBarePadY + 100.0f, 1.0f, 1, b->AddMaterial(0, 1));
}
