#pragma once
// The Lua UI's memory as the start-up reserves it.

#include "ui/lui/lui_memory.h"
