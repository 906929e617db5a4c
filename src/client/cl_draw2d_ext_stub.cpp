// Not built yet: the map pictures and texts as the least the compass needs, over the existing
// picture and text commands.

#include "client/cl_draw2d_ext.h"

#include "client/cl_draw2d.h"
#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"

namespace {

// Fixed alignment modes for the warped quads, whose functions have no alignment parameters.
constexpr int kQuadHorz = 12, kQuadVert = 13;

// Fills four corners of x, y, z, w in the order given. Both warped calls use it, so they place a
// quad alike.
const auto WarpCorners = [](const ScreenMapping* mapping, const float (*warp)[2], float (*out)[4]) {
  // Projected corners: z 0, w 1.
  for (int i = 0; i < 4; i++) {
    out[i][0] = CL_ScreenMappingApplyX(mapping, warp[i][0], kQuadHorz);
    out[i][1] = CL_ScreenMappingApplyY(mapping, warp[i][1], kQuadVert);
    out[i][2] = 0.0f;
    out[i][3] = 1.0f;
  }
};

}  // namespace

void CL_DrawRotatedTexturePic(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                              int vertAlign, const GfxTexFrame* frame, float angle, const float* colour,
                              const Material* material) {
  // Rewrites the rectangle in pixels, so it has to precede the corner table built from it.
  CL_ApplyScreenMapping(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  // The right and bottom edges are sums of placed values: x 10 and w 100 put the right edge at
  // 110.
  const float corners[4][4] = {{x, y, 0, 1}, {x + w, y, 0, 1}, {x + w, y + h, 0, 1}, {x, y + h, 0, 1}};
  R_AddCmdDrawTexturedQuadRotated(corners, frame, angle, colour, material);
}

void CL_DrawRotatedTexturePicWarped(const ScreenMapping* mapping, const float (*warp)[2], const GfxTexFrame* frame,
                                    float angle, const float* colour, const Material* material) {
  float corners[4][4];
  WarpCorners(mapping, warp, corners);
  // The frame and the angle pass through untouched; only the corners are worked out here.
  R_AddCmdDrawTexturedQuadRotated(corners, frame, angle, colour, material);
}

void CL_DrawStretchPicWarped(const ScreenMapping* mapping, const float (*warp)[2], float sLo, float tLo, float sHi,
                             float tHi, const float* colour, const Material* material) {
  float corners[4][4];
  WarpCorners(mapping, warp, corners);
  // The texture edges reach the command as the caller gave them.
  R_AddCmdDrawTexturedQuad(corners, sLo, tLo, sHi, tHi, colour, material);
}

void CL_DrawText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                 float y, int horzAlign, int vertAlign, float xScale, float yScale, const float* colour, int style) {
  // Forwards its arguments in the same order, with no rotation; CL_DrawTextRotated below does its
  // own mapping instead of calling this.
  CL_DrawTextPlaced(mapping, text, maxChars, font, x, y, horzAlign, vertAlign, xScale, yScale, colour, style);
}

void CL_DrawTextRotated(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                        float y, float angle, int horzAlign, int vertAlign, float xScale, float yScale,
                        const float* colour, int style) {
  // The mapping changes the local point and scales in place and must run before the command, which
  // takes pixels. The angle is not mapped.
  CL_ApplyScreenMappingBody(mapping, &x, &y, &xScale, &yScale, horzAlign, vertAlign);
  R_AddCmdDrawTextWithStyle(text, maxChars, font, R_GetFontPixelHeight(font), x, y, xScale, yScale, angle, colour,
                            R_GetTextStyleForFlags(style));
}
