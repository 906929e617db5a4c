#pragma once
// Graphics worlds from room lists: a text of box rooms and the doorways between them becomes the
// "gfx_map" record the engine loads, with its cells, their portals (one each way through every
// doorway) and the cell-lookup tree over the rooms.
//
//   room <x0> <y0> <z0> <x1> <y1> <z1>    the next cell (numbered from 0); rooms do not overlap
//   door <room a> <room b> <u0> <v0> <u1> <v1>
//                                         a doorway in the wall the two rooms share, spanning
//                                         u0..u1 and v0..v1 along the wall's two other axes
//                                         (in x, y, z order)
//   grid <room> <r> <g> <b> [<dx> <dy> <dz> [<x0> <y0> <z0> <x1> <y1> <z1>]]
//                                         the room's baked light in the light grid: an ambient
//                                         colour, and light from the direction when given;
//                                         with a box, only the grid points inside it (the
//                                         first line that holds a point lights it); static
//                                         models are lit from the grid
//   model <xmodel> <x> <y> <z> [<yaw> [<scale>]]
//                                         a static model: a model built by an earlier line of
//                                         the manifest, placed in the room its origin lies in,
//                                         turned by yaw degrees about z (needs the material)
//   sky <room> <x0> <y0> <x1> <y1>        an opening in the room's ceiling (one a room), a
//                                         rectangle inside it
//   sun <pitch> <yaw> <material> <size> <flare material> <flare size> <blind> <glare>
//                                         the world's sun: where it stands (degrees), its sprite
//                                         and flare materials and sizes (480-line screen units;
//                                         0..1000 and 0..10000), its blind and glare amounts
//                                         (0..1); the rest are the sun settings' defaults
//   bmodel <x0> <y0> <z0> <x1> <y1> <z1>  a brush model (zonetool_bmodels.h)
//   patch <material> <x> <y0> <z0> <y1> <z1> <lean> <tessellation size>
//                                         a green square standing in the plane x = <x>,
//                                         facing +x, a surface of its own material in the room
//                                         its middle lies in; each corner's normal leans out
//                                         from the middle by <lean> (0: flat) along y and z, so
//                                         that a tessellating material draws it curved; the
//                                         size scales its tessellation level (needs the
//                                         rooms' material; lit by its room's floor)
//   basename <name>                       the map's second name
//   material <name>                       the material of the rooms' faces: the world's
//                                         surfaces, six a room seen from inside (no surfaces
//                                         without it), lightmapped by the map's lights and sun
//                                         (zonetool_lightmap.h)
//
// Words are separated by spaces; "#" starts a comment. The rooms must be separable by planes
// along their walls (every set of two or more rooms has a wall plane with rooms on both sides
// and none across it), so that the lookup tree can be made of wall planes.

#include <string>
#include <vector>

#include "zonetool_json.h"

// The record of one graphics world from its room list; false with builder->error set.
bool ZoneGfxWorld_AddRoomMap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                             std::vector<ZoneWriteAsset>* assets);
