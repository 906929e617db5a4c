#pragma once
// The screen-space passes' entry from the scene sequence and the view output, and their
// settings and device objects.

#include "render/resources/r_post_passes.h"

// Draws the pass when it is one of the screen-space passes; false for any other pass.
bool R_RunScreenSpacePass(GfxPostPass pass, const GfxViewInfo* view, const GfxBackEndData* data);
// The settings (on renderer start) and the device objects (on each device start).
void R_InitScreenSpacePasses();
void R_ShutdownScreenSpacePasses();
