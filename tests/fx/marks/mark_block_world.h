#pragma once
// A 16-unit block (z 0 to 16 in its own space) as the map's inline model 1, over a floor far
// below: installed as the collision map and as the graphics world's brush models.

#include <cstring>

#include "collision/cm_builder.h"
#include "core/math/math_vector.h"
#include "render/frontend/r_mark_world.h"
#include "render/frontend/r_scene_ents.h"

// False when the builder did not make the block model 1.
inline bool MarkTest_InstallBlock(CmMapBuilder* builder, GfxBrushModel (&records)[2]) {
  builder->AddBox(-512, -512, -520, 512, 512, -512);
  CmBrushDesc block;
  const float lo[3] = {-8, -8, 0}, hi[3] = {8, 8, 16};
  Vec3_Copy(lo, block.mins);
  Vec3_Copy(hi, block.maxs);
  if (builder->AddInlineModel({block}) != 1u) return false;
  CmInstall(builder);
  R_ClearMarkWorld();
  std::memset(records, 0, sizeof(records));
  records[1].centre[2] = 8;
  records[1].halfSize[0] = records[1].halfSize[1] = records[1].halfSize[2] = 8;
  R_SetWorldBrushModels(records, 2);
  return true;
}

inline void MarkTest_RemoveBlock(CmMapBuilder* builder) {
  R_SetWorldBrushModels(nullptr, 0);
  CM_ClearCollisionMap(&builder->map);
  R_ClearMarkWorld();
}
