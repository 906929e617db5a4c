#pragma once
// The zone tool's text of an "fx" record that the zone-change tests load: a looping effect of
// `elems` looping elements, each alive long past a test, with no visual.

#include <string>

namespace q7test {

inline std::string LoopingEffectJson(int elems) {
  std::string list;
  for (int i = 0; i < elems; ++i) {
    if (i) list += ", ";
    list += R"({"8": {"u32": [1, 0]}, "52": {"u32": [100000, 0]}, "180": {"u8": [0, 0, 0, 0, 1]},
      "200": {"f32": [1, 1, 1, 1, 1, 1, 1, 0, 0, 4, 4, 1, 0, 0,  1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0,
                      1, 1, 1, 1, 1, 1, 1, 0, 0, 4, 4, 1, 0, 0,  1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0]}})";
  }
  return R"({"12": {"u32": 5000}, "20": {"u32": [)" + std::to_string(elems) + R"(, 0, 0]}, "56": [)" + list + "]}";
}

}  // namespace q7test
