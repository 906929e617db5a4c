#pragma once
// The platform user of a controller.

#include <cstdint>

// Not built yet: the controller's platform user id (the signed-in user's player id); always true.
bool zqUser_GetId(int controller, uint64_t* out);
