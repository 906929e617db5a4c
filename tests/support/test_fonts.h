#pragma once
// The test fonts (test_font_files.h) registered once before the first test of every program
// that includes this.

#include <gtest/gtest.h>

#include "support/test_font_files.h"

namespace q7test {

// Registers the fonts before the first test of the program registers a font handle (handles
// keep the asset they were first given).
class TestFontsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // The registry as the engine's start leaves it, before any test.
    DB_InitPools();
    RegisterTestFonts();
  }
};
// Once in every program that includes this.
inline ::testing::Environment* const kTestFontsEnvironment =
    ::testing::AddGlobalTestEnvironment(new TestFontsEnvironment);

}  // namespace q7test
