#pragma once
// The platform user of a controller.

#include <cstdint>

// The platform's user id, read once and kept (one user on this platform, so the controller is
// not used); always true.
bool zqUser_GetId(int controller, uint64_t* out);
// Tests: forget the kept id.
void zqUser_ResetForTest();
