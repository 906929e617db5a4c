#pragma once
// The texture streaming's staging buffer.

// Not built yet: records [start, end) as the committed block streamed textures are read into.
void R_SetStreamingStagingBuffer(void* start, void* end);
