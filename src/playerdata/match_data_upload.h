#pragma once
// The hand-over of the finished match data to the online layer.

#include <cstdint>

// Runs from the command buffer of local client 0 (the callback's argument).
void LiveStorage_UploadMatchData(int localClient);
// The record handed over: its definition name and buffer, set before the callback is queued.
void LiveStorage_SetMatchDataSource(const char* defName, const uint8_t* buffer, int size);
