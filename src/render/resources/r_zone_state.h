#pragma once
// The renderer's shared state objects of a zone (its renderer-state record): made from the
// record's descriptors into its run-time slot arrays while the zone loads, and recorded under
// the index of the zone being loaded, which material state entries and passes carry.

#include <cstdint>

// Table 1: one object per 8-byte descriptor (two u32).
void R_CreateZoneStateTable1(void* slots, const void* descriptors, uint32_t count);
// Table 2: one object per 12-byte descriptor (three u32).
void R_CreateZoneStateTable2(void* slots, const void* descriptors, uint32_t count);
// Constant buffers of kind 0, 1 or 2: one per u32 size, at most this many bytes.
constexpr uint32_t R_MAX_ZONE_CONSTANT_BUFFER_BYTES = 65536;
void R_CreateZoneStateObjects(uint32_t kind, void* slots, const void* descriptors, uint32_t count);
// The zone's objects, when it unloads; every zone's at the device's release, which keeps what
// the loaded zones handed over so that a new device makes their objects again.
void R_ReleaseZoneStateSet(uint16_t zoneIndex);
void R_ReleaseAllZoneStateSets();
void R_RecreateZoneStateSets();
