#pragma once
// Runs a statement that must raise Com_Error, checks the level and a part of the text, and
// clears the error state so that the next case starts clean.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/platform/com_error.h"

#define Q7_EXPECT_COM_ERROR(statement, expectedLevel, textPart)                          \
  do {                                                                                   \
    bool q7Raised = false;                                                               \
    try {                                                                                \
      ComErrorJumpPoint q7JumpPoint;                                                     \
      statement;                                                                         \
    } catch (const ComErrorJump&) {                                                      \
      q7Raised = true;                                                                   \
      EXPECT_EQ(Com_GetErrorLevel(), (expectedLevel));                                   \
      EXPECT_NE(std::strstr(Com_GetErrorText(), (textPart)), nullptr)                    \
          << "error text: " << Com_GetErrorText();                                       \
      Com_ResetErrorState();                                                             \
    }                                                                                    \
    EXPECT_TRUE(q7Raised) << "no Com_Error from " #statement;                           \
  } while (0)
