#pragma once
// Script agents as the rest of the engine reaches them.

#include "ai/agent/agent_pool.h"
