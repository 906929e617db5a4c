#pragma once
// "zonetool transient": the zone files of a map's transient categories and their asset list.

#include <cstdint>
#include <string>
#include <vector>

#include "database/zone/db_zone_writer.h"

int ZoneTool_Transient(int argc, char** argv);

// Shared with the other commands (zonetool.cpp).
int ZoneTool_Usage();
bool ZoneTool_ReadFile(const std::string& path, std::string* out);
bool ZoneTool_ParseCompression(const std::string& text, ZoneWriteCompression* mode);
// A manifest made into a zone file; memory is what the zone's blocks take once loaded.
bool ZoneTool_WriteZone(const std::string& manifest, const std::string& zoneName, ZoneWriteCompression compression,
                        const std::string& key, std::vector<uint8_t>* file, uint64_t* memory);
