#pragma once
// "zonetool list": a zone file loaded through the engine's own reader on the database thread.

#include <cstddef>
#include <cstdint>

// Prints "<type name> <asset name>" per asset of the zone; the exit status of the command.
int ZoneTool_List(const char* zoneName, const uint8_t* file, size_t size);
