#pragma once
// Collision maps from brush lists: a text of materials and convex brushes (boxes, each cut by
// any further planes) becomes the "col_map_mp" record the engine loads, with its planes, brush
// sides, one leaf that holds the world's brushes, the partition node above it, the world model
// and the inline models.
//
//   material <name> <surface flags> <contents>
//   box <material> <x0> <y0> <z0> <x1> <y1> <z1>
//   brush <material> <x0> <y0> <z0> <x1> <y1> <z1>
//   side <nx> <ny> <nz> <dist>        a plane of the brush above: it keeps n . p <= dist
//   glass <pane>                      the brush above is breakable glass pane <pane>: traces
//                                     pass it once the pane is broken; it is no physics shape
//   model                             the brushes after it are the next inline model ("*1",
//                                     "*2", ...), in its own frame: an entity places it
//   mapents <asset name>              the "map_ents" asset (default: the one of the map's own
//                                     name, when the zone holds it)
//   fixed <name>                      the next name of the fixed-number entity list: a map
//                                     block whose key 923 names entry i is entity 116 + i
//   spline <value>                    the next spline path (numbered from 1) and its value
//   segment <name> <int> <floatA> <vectorA x y z> <pair 0 1> <vectorB x y z> <floatB>
//           <a x y z> <b x y z> <c x y z> <d x y z> <e x y z> <f x y z> <g x y z>
//                                     the path's next segment: position a t^3 + b t^2 + c t + d,
//                                     tangent e t^2 + f t + g
//   artvolume <fog> <light set> <sound zone> <water>
//                                     the next art volume: the names of the map's art it stands
//                                     for ("-" for none), kept in the map's string pool
//   checksum <u32>
//
// Words are separated by spaces; "#" starts a comment. Numbers take C syntax (0x for hex).
//
// The same list also makes the map's "phys_worldmap": one convex shape per brush (its tag the
// material's contents), all of them collision model 0, the map geometry. A brush's further
// sides must be parallel to one axis of its box, so that its shape is the box's section
// extruded along that axis.

#include <string>
#include <vector>

#include "zonetool_json.h"

// The record of one collision map from its brush list; false with builder->error set.
bool ZoneColMap_AddBrushMap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                            std::vector<ZoneWriteAsset>* assets);
// The "phys_worldmap" record of the brush list; false with builder->error set.
bool ZoneColMap_AddPhysicsMap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                              std::vector<ZoneWriteAsset>* assets);
// A model's "phys_collmap" from a brush list: one convex shape per brush, as for the physics
// world map, and the box around them; false with builder->error set.
bool ZoneColMap_AddPhysicsCollmap(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                                  std::vector<ZoneWriteAsset>* assets);
// The zone's number for a script string, interned on first use.
uint32_t ScriptStringOf(ZoneJsonBuilder* builder, const std::string& text);
