#pragma once
// The path network's links that entities and scripts cut and restore (ai/path/path_disconnect.h).
// The nodes themselves are ai/path/path_nodes.h, the walk along the network ai/path/path_sweep.h.

#include <cstdint>

#include "ai/path/path_disconnect.h"
