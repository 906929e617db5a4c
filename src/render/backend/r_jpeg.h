#pragma once
// The JPEG writer over libjpeg, and the renderer's fatal device exits.

#include <cstdint>

// Compresses a top-first RGB image (3 bytes a pixel) into buffer (width x height x 3 bytes;
// null: one of that size is allocated here) and, with a file name, writes the result whole
// into the game folder. Returns the compressed size; 0 when it did not fit the buffer (then
// no file is written). Any libjpeg error is the fatal "jpeg internal error".
uint32_t R_CompressJpeg(int quality, int width, int height, const uint8_t* rgb, const char* fileName,
                        uint8_t* buffer);
uint32_t R_WriteJpegFile(const char* fileName, int quality, int width, int height, const uint8_t* rgb);
// The size of the last compressed image.
uint32_t R_GetLastJpegSize();

// End the program with the graphics failure box; the message goes to the console first.
[[noreturn]] void R_FatalInitError(const char* message);
[[noreturn]] void R_FatalDeviceResult(int32_t result);
