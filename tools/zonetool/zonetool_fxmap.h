#pragma once
// A map's breakable glass from a pane list: the "fx_map" record the client glass runs on (its
// definitions, panes, outlines and the run-time pools sized for them) and the "glass_map"
// record the server keeps the panes' states by, both under the map's name.
//
//   glass <intact material> <cracked material> <thickness> <units per texture repeat>
//                                         the next glass definition (numbered from 0)
//   physpreset <name>                     the physics preset of the definition above's pieces
//   effect <landing|area|small|hit> <name>
//                                         an effect of the definition above
//   sound <damage|impact|shatter> <name>  a sound of the definition above
//   pane <glass> <x> <y> <z> <ax> <ay> <az> <bx> <by> <bz> <width> <height>
//                                         the next pane (numbered from 0): a rectangle centred
//                                         on the point, width along a and height along b (a and
//                                         b perpendicular; its normal is a x b), every edge in
//                                         the frame
//   group <name> <pane> ...               a named group of panes for the scripts
//   capacity <shapes> <vertex words>      the pools, instead of the sizes worked out from the
//                                         panes
//
// Words are separated by spaces; "#" starts a comment. The world's cell count comes from the
// zone's "gfx_map" of the same name, which the manifest must give first; without one the glass
// has no cells.

#include <string>
#include <vector>

#include "zonetool_json.h"

// The two records of one map's glass from its pane list; false with builder->error set.
bool ZoneFxMap_AddPaneList(ZoneJsonBuilder* builder, const std::string& name, const std::string& text,
                           std::vector<ZoneWriteAsset>* assets);
