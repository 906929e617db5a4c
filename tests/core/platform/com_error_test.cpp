/*
 * Raises a formatted ERR_DROP and checks the level and text caught.
 */
#include <gtest/gtest.h>

#include "support/expect_error.h"

TEST(ComError, UnwindsWithLevelAndText) {
  Q7_EXPECT_COM_ERROR(Com_Error(ERR_DROP, "bad %s %d", "thing", 7), ERR_DROP, "bad thing 7");
}
