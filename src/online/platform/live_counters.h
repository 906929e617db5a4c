#pragma once
// The online service's global counters, counted up by game type scripts and read back.

#include <cstdint>

// Not built yet: adds the amount to the counter with that id once the counters are loaded.
void LiveCounter_Add(int id, int amount);
// Not built yet: the counter's value, 0 while the counters are not loaded.
uint64_t LiveCounter_Get(int id);
// Not built yet: the counters' task set and settings, and their frame while online.
void LiveCounter_Init();
void LiveCounter_Frame();
