#pragma once
// Memory files: the record and its byte transfer (kept for the includes of existing callers).

#include "core/memory/mem_file.h"
