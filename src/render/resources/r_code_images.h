#pragma once
// The images the renderer makes itself, in a fixed table of named slots (render targets, the
// default depth image, the glyph cache), the texture-quality shifts of image classes, the
// "imagelist" command, and the release and recovery of run-time textures around a device reset.

#include <cstdint>

struct GfxImage;

constexpr int R_CODE_IMAGE_COUNT = 315;
constexpr int R_CODE_IMAGE_RAW = 20;
constexpr int R_CODE_IMAGE_DEFAULT_DEPTH = 88;
constexpr int R_CODE_IMAGE_FONT_CACHE = 314;
constexpr int R_IMAGELIST_MAX = 16384;

const char* R_GetCodeImageName(int slot);
// The slot's record named, with category and semantic set and both memory sizes cleared.
GfxImage* R_GetCodeImage(int slot, uint8_t category, uint8_t semantic);
// The image asset of that name; the database's default image when it has none.
GfxImage* R_FindImage(const char* name);

void R_CreateDefaultDepthImage();
void R_ReleaseDefaultDepthImage();
const GfxImage* R_GetDefaultDepthImage();

// {shift, 2} by the semantic's texture-quality setting, {0, 0} for the others.
void R_GetPicmipForImage(uint8_t semantic, uint8_t* out);
int R_ChooseImageLoadLevel(const GfxImage* image, uint8_t* out);
// The effective quality settings (at least 1 with 2048 MB of memory or less), written back.
void R_UpdatePicmipSettings();
int R_GetEffectivePicmip(int which);

// The images "imagelist" collected, smallest first; the formats read beside them.
int R_ImageList(bool includeCodeImages, const GfxImage** out, uint32_t* formats, int capacity);
void R_ImageList_f();
void R_RegisterImageCommands();

void R_ReleaseRuntimeImageTexture(GfxImage* image);
void R_ReleaseRuntimeImages();
void R_RecoverImage(GfxImage* image);
void R_RecoverImages();
void R_CreateWaterImage(GfxImage* image);
