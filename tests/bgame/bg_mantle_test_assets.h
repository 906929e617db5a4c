#pragma once
// The mantle animations as a zone would register them: every leaf 500 ms, no notetracks.

#include "support/anim_test_assets.h"

inline void RegisterMantleAnims() {
  static const char* const kHeights[] = {"57", "51", "45", "39", "33", "27", "21"};
  for (const char* h : kHeights) {
    TestRegisterAnim({KeepName(std::string("mp_mantle_up_") + h), 0.5f});
    TestRegisterAnim({KeepName(std::string("mp_mantle_over_") + h), 0.5f});
  }
}
