#pragma once
// "zonetool list": a zone file loaded through the engine's own reader.

#include <cstddef>
#include <cstdint>

// Prints "<type name> <asset name>" per asset of the zone; the exit status of the command. A
// refused zone prints the reason, naming the file (path), on standard error and answers 1. The
// image packs that the zone's streamed images name are read from the zone's folder.
int ZoneTool_List(const char* path, const char* zoneName, const uint8_t* file, size_t size);
