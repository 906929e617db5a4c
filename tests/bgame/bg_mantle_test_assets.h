#pragma once
// The mantle animations as a zone would register them: every leaf 500 ms, no notetracks, the
// root moving 16 forward and 18 down over the length.

#include "support/anim_test_assets.h"

inline void RegisterMantleAnims() {
  static const char* const kHeights[] = {"57", "51", "45", "39", "33", "27", "21"};
  for (const char* h : kHeights) {
    TestRegisterAnim({KeepName(std::string("mp_mantle_up_") + h), 0.5f, false, {}, {}, {}, {16.0f, 0.0f, -18.0f}});
    TestRegisterAnim({KeepName(std::string("mp_mantle_over_") + h), 0.5f, false, {}, {}, {}, {16.0f, 0.0f, -18.0f}});
  }
}
