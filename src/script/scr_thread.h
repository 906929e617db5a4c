#pragma once
// Script threads, waits and notifies.

#include <cstdint>

// Not built yet: ends every wait and end-on registration on an object that goes away.
void Scr_CancelNotifyList(uint32_t object);
// Not built yet: sends the event with numParams values from the parameter stack to the script
// object of entity entnum (class 0: game entities).
void Scr_NotifyEntityNum(uint32_t entnum, uint32_t classNum, uint32_t event, uint32_t numParams);
