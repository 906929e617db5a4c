#pragma once
// Script threads, waits and notifies.

#include <cstdint>

// Not built yet: ends every wait and end-on registration on an object that goes away.
void Scr_CancelNotifyList(uint32_t object);
