#pragma once
// Linked cross-platform accounts.

#include <cstdint>

// Not built yet: the id of the linked cross-platform account (0 when none).
uint64_t Wayfarer_GetLinkedAccountId(int controller);
