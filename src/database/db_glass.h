#pragma once
// The level's breakable glass asset ("glass_map") as the server and the client glass read it.

#include <cstddef>
#include <cstdint>

struct GlassMapPiece {
  const char* name;
  uint32_t groupName;  // script string
  uint16_t paneCount;
  const uint16_t* panes;
};
static_assert(sizeof(GlassMapPiece) == 24);
static_assert(offsetof(GlassMapPiece, paneCount) == 12);
static_assert(offsetof(GlassMapPiece, panes) == 16);

struct GlassMapData {
  const uint8_t* paneRecords;  // 12 bytes a pane
  uint32_t paneCount;
  uint32_t reserved12;
  uint32_t pieceCount;
  uint32_t reserved20;
  const GlassMapPiece* pieces;
  uint8_t rest[112];
};
static_assert(sizeof(GlassMapData) == 144);
static_assert(offsetof(GlassMapData, paneCount) == 8);
static_assert(offsetof(GlassMapData, pieceCount) == 16);
static_assert(offsetof(GlassMapData, pieces) == 24);

struct GlassMap {
  const char* name;
  const GlassMapData* data;
};
static_assert(sizeof(GlassMap) == 16);

// The panes' origins and axes are the client glass's pane definitions ("fx_map"); this asset
// keeps the pane groups, and its pane count must match theirs.

// More of the stored layout: offsets the zone loader's record tables take from these records.
static_assert(offsetof(GlassMapPiece, name) == 0 && offsetof(GlassMapPiece, groupName) == 8);
static_assert(offsetof(GlassMapData, paneRecords) == 0);
static_assert(offsetof(GlassMap, name) == 0 && offsetof(GlassMap, data) == 8);
