#pragma once
// The progress of the player-data download.

#include <cstdint>

// The download's total size in bytes.
uint32_t LiveStorage_DownloadProgress(int localClient);
// The bytes received so far (second: the download's other counter).
uint32_t LiveStorage_DownloadProgress(int localClient, uint32_t* received, uint32_t* second);
