#pragma once
// The poll result of a middleware remote task.

#include <cstdint>

// Status 1 (pending) is in progress; status 2 (done) without an error succeeded; everything
// else failed. The results are those of the online task sets.
int zqTask_StatusToResult(int status, uint32_t errorCode);
