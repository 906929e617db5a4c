#pragma once
// Memory files: texts (kept for the includes of existing callers).

#include "core/memory/mem_file.h"
