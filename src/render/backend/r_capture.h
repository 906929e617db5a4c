#pragma once
// The tiled screenshot's hand-off at present: while the screen is tiled, the present gives its
// back buffer to the capture instead of showing it; the capture's consumer reads the texels on
// its own thread while the render thread waits.

#include <cstdint>

struct GpuCommandBuffer;
struct GpuTexture;

// Copies the back buffer (of the main window's buffer size) into the capture's staging texture
// (made on first use), publishes its texels and waits until the consumer is done with them.
// False when the staging texture cannot be made or read.
bool R_CaptureBackBufferToStaging(GpuCommandBuffer* context, GpuTexture* backBuffer);
bool R_HasCaptureStaging();
void R_ReleaseCaptureStaging();

// The consumer's side: the published texels (8-bit RGBA rows of rowPitch bytes, width x height)
// once a capture is ready within the time, else null; then the capture is given back.
const uint8_t* R_WaitForCapture(int timeoutMs, uint32_t* width, uint32_t* height, uint32_t* rowPitch);
void R_FinishCapture();
