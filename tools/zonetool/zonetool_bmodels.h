#pragma once
// Brush models of a graphics world from room lists: boxes in their own frames, numbered from 1
// as the collision map's inline models are (model 0 is the world itself), each the six faces of
// its box seen from outside, in the rooms' material. A level's script brush model named "*N"
// is drawn with model N, placed and moved by its entity.
//
//   bmodel <x0> <y0> <z0> <x1> <y1> <z1>  the next brush model's box, in its own frame

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "render/draw/r_stream_draw.h"
#include "render/frontend/r_cell_static.h"
#include "zonetool_json.h"

struct ZoneBrushModelBox {
  float lo[3], hi[3];
  int line;
};

// The numbers of a "bmodel" line; false with *error set.
bool ZoneBrushModels_ParseLine(std::istream& in, int line, std::vector<ZoneBrushModelBox>* boxes, std::string* error);

// The world's surfaces the brush models add (after every room's, in no cell's tree) and the
// map header's brush-model records; false with builder->error set.
struct ZoneBrushModelGeometry {
  std::vector<GfxWorldVertex>* vertices;
  std::vector<uint16_t>* indices;
  std::vector<GfxWorldSurface>* surfaces;
  std::vector<GfxCullBox>* boxes;
};
bool ZoneBrushModels_Build(ZoneJsonBuilder* builder, const std::vector<ZoneBrushModelBox>& models,
                           const ZoneBrushModelGeometry& out, uint8_t* header);
