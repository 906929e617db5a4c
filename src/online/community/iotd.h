#pragma once
// The image of the day: a JPEG the publisher lists in category 100 of its files, fetched once
// per run into a 128000-byte buffer and made into the image "iotd_image" for the menus.

#include <cstdint>

constexpr uint32_t IOTD_FILE_SIZE = 128000;
constexpr uint32_t IOTD_DECODE_SIZE = 512000;
constexpr uint16_t IOTD_CATEGORY = 100;
constexpr uint32_t IOTD_DVAR_ENABLED = 0x40013426;
constexpr uint32_t IOTD_DVAR_RETRIES = 0x00221C72;
constexpr const char* IOTD_IMAGE_NAME = "iotd_image";

bool IOTD_IsReady();
void IOTD_StartDownload(int controller);
// The JPEG buffer with its byte count (128000 before a size is known) and the decode buffer;
// null pointers while the buffers are forgotten.
void IOTD_GetBuffers(uint8_t** jpeg, uint32_t* jpegSize, void** decode, uint32_t* decodeSize);
bool IOTD_NeedsImage();
void IOTD_SetNeedsImage(bool needs);
void IOTD_AllocBuffers();
void IOTD_ForgetBuffers();
// Leaving the online services: nothing more is fetched this run.
void IOTD_Cancel();

// Tests: back to the state of a program start.
void IOTD_ResetForTest(uint32_t (*clock)());
