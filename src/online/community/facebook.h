#pragma once
// The social-network link of a controller.

#include <cstdint>

// Not built yet: the link is in its linked state (2) with its logged-in flag set.
bool Facebook_IsLoggedIn(int controller);
// The publisher variables arrived, the user is online, and for every bit 0..3 of the mask the
// matching publisher switch is on.
bool Facebook_IsAllowed(int controller, uint32_t mask);
