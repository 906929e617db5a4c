/*
 * Places pictures, quads and text on the screen and hands them to the renderer as commands. A call
 * that takes a ScreenMapping first turns virtual coordinates into pixels; the picture calls then
 * usually let R_ApplyMaterialAtlasAnimation move the texture edges, and one R_AddCmd call ends the
 * work. The layers build on each other: placed pictures go through the screen-coordinate ones, and
 * CL_DrawText is CL_DrawTextRotated at angle zero. Coordinates and sizes are passed by value, so
 * the mapping and atlas steps change local copies and the caller's numbers stay as they were.
 */
#include "client/cl_draw2d.h"

#include "client/cl_scrn.h"
#include "render/backend/r_cmd_list.h"
#include "render/resources/r_font.h"
#include "render/resources/r_material.h"

namespace {

// The quad calls take no alignment arguments, so these two modes apply to their corners whatever
// the caller draws.
constexpr int CL_QUAD_HORZ_ALIGN = 12;
constexpr int CL_QUAD_VERT_ALIGN = 13;

// Writes four floats per corner: placed x, placed y, then s and t unchanged. The order of the
// corners is kept, so the caller's winding reaches the renderer.
void CL_PlaceCorners(const ScreenMapping* mapping, const ClQuadCorner* in, float (*out)[4]) {
  for (int i = 0; i < 4; i++) {
    out[i][0] = CL_ScreenMappingApplyX(mapping, in[i].x, CL_QUAD_HORZ_ALIGN);
    out[i][1] = CL_ScreenMappingApplyY(mapping, in[i].y, CL_QUAD_VERT_ALIGN);
    out[i][2] = in[i].s;
    out[i][3] = in[i].t;
  }
}

// A warp quad's corners placed like a quad picture's, flat: z 0, w 1.
void CL_PlaceWarpCorners(const ScreenMapping* mapping, const float (*warp)[2], float (*out)[4]) {
  ClQuadCorner corners[4];
  // CL_PlaceCorners copies s and t to slots 2 and 3, which are z and w of the output. Setting s to
  // 0 and t to 1 here is what makes the quad flat.
  for (int i = 0; i < 4; i++) corners[i] = {warp[i][0], warp[i][1], 0.0f, 1.0f};
  CL_PlaceCorners(mapping, corners, out);
}

}  // namespace

void CL_DrawStretchedMaterial(float x, float y, float w, float h, float sLo, float tLo, float sHi, float tHi,
                              const float* colour, const Material* material) {
  // The atlas call takes both s edges and then both t edges, while the draw command takes the low
  // pair and then the high pair. Keep the two orders apart when editing: a swap compiles without a
  // warning, as they share one type.
  R_ApplyMaterialAtlasAnimation(material, &sLo, &sHi, &tLo, &tHi);
  R_AddCmdDrawPic(x, y, w, h, sLo, tLo, sHi, tHi, colour, material);
}

void CL_DrawStretchedMaterialTransposed(float x, float y, float w, float h, float sLo, float tLo, float sHi,
                                        float tHi, const float* colour, const Material* material) {
  R_ApplyMaterialAtlasAnimation(material, &sLo, &sHi, &tLo, &tHi);
  // Same steps as CL_DrawStretchedMaterial; the choice of command alone exchanges the axes.
  R_AddCmdDrawPicAlt(x, y, w, h, sLo, tLo, sHi, tHi, colour, material);
}

void CL_DrawStretchedMaterialEx(float x, float y, float w, float h, float sLo, float tLo, float sHi, float tHi,
                                float extra, const float* colour, const Material* material) {
  // The atlas step moves the edges only; the extra value goes to the rotated command untouched.
  R_ApplyMaterialAtlasAnimation(material, &sLo, &sHi, &tLo, &tHi);
  R_AddCmdDrawRotatedPic(x, y, w, h, sLo, tLo, sHi, tHi, extra, colour, material);
}

void CG_DrawRotatedMaterial(float x, float y, float w, float h, float left, float top, float right, float bottom,
                            float angle, const float* colour, const Material* material) {
  // left, top, right and bottom land on sLo, tLo, sHi and tHi, so the atlas step of the called
  // function applies here too.
  CL_DrawStretchedMaterialEx(x, y, w, h, left, top, right, bottom, angle, colour, material);
}

void CL_DrawStretchPic(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                       int vertAlign, float sLo, float tLo, float sHi, float tHi, const float* colour,
                       const Material* material) {
  // Must come before the draw, which takes pixels: the mapping rewrites x, y, w and h in place.
  CL_ApplyScreenMapping(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  CL_DrawStretchedMaterial(x, y, w, h, sLo, tLo, sHi, tHi, colour, material);
}

void CL_DrawStretchPicTransposed(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                                 int vertAlign, float sLo, float tLo, float sHi, float tHi, const float* colour,
                                 const Material* material) {
  CL_ApplyScreenMapping(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  CL_DrawStretchedMaterialTransposed(x, y, w, h, sLo, tLo, sHi, tHi, colour, material);
}

void CL_DrawStretchPicEx(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                         int vertAlign, const float* values, float sLo, float tLo, float sHi, float tHi, float extra,
                         const float* colour, const Material* material) {
  CL_ApplyScreenMapping(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  // Has to run before the frame is built, because the frame copies the four edges.
  R_ApplyMaterialAtlasAnimation(material, &sLo, &sHi, &tLo, &tHi);
  // values supplies the first four fields and must hold at least four floats; the adjusted edges
  // fill the rest.
  const GfxTexFrame frame = {values[0], values[1], values[2], values[3], sLo, tLo, sHi, tHi};
  R_AddCmdDrawRotatedPicEx(x, y, w, h, &frame, extra, colour, material);
}

// Corners already on screen; the texture edges take the material's atlas frame.
static void CL_DrawPlacedQuad(const float (*placed)[4], float sLo, float tLo, float sHi, float tHi,
                              const float* colour, const Material* material) {
  // Shared by CL_DrawQuadPic and CL_DrawStretchPicWarped, so both follow an animated material.
  R_ApplyMaterialAtlasAnimation(material, &sLo, &sHi, &tLo, &tHi);
  R_AddCmdDrawTexturedQuad(placed, sLo, tLo, sHi, tHi, colour, material);
}

void CL_DrawQuadPic(const ScreenMapping* mapping, const ClQuadCorner* corners, const float* values,
                    const float* colour, const Material* material) {
  float placed[4][4];
  CL_PlaceCorners(mapping, corners, placed);
  // values is read in the order sLo, tLo, sHi, tHi, unlike the frame of CL_DrawQuadPicEx, which
  // has its texture edges in values 4 to 7.
  CL_DrawPlacedQuad(placed, values[0], values[1], values[2], values[3], colour, material);
}

void CL_DrawQuadPicEx(const ScreenMapping* mapping, const ClQuadCorner* corners, const float* values,
                      const float* colour, const Material* material) {
  float placed[4][4];
  CL_PlaceCorners(mapping, corners, placed);
  // The frame's last four are its left, right, top and bottom texture edges.
  GfxTexFrame frame = {values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7]};
  // The edges are adjusted inside the local frame, which is why it is not const; values stays
  // unchanged.
  R_ApplyMaterialAtlasAnimation(material, &frame.uLeft, &frame.uRight, &frame.vTop, &frame.vBottom);
  // values[8] is the rotation, so the caller's array must hold nine floats.
  R_AddCmdDrawTexturedQuadRotated(placed, &frame, values[8], colour, material);
}

void CL_DrawTextPhysical(const char* text, int maxChars, const FontHandle* font, float x, float y, float xScale,
                         float yScale, const float* colour, int style) {
  // The 0.0f is the rotation. The style bits are exchanged for a style record here, so callers
  // pass bits and not a record.
  R_AddCmdDrawTextWithStyle(text, maxChars, font, R_GetFontPixelHeight(font), x, y, xScale, yScale, 0.0f, colour,
                            R_GetTextStyleForFlags(style));
}

void CL_DrawTextPhysicalWithCursor(const char* text, int maxChars, const FontHandle* font, float x, float y,
                                   float xScale, float yScale, const float* colour, int style, int cursorPos,
                                   char cursorChar) {
  R_AddCmdDrawTextWithCursor(text, maxChars, font, R_GetFontPixelHeight(font), x, y, xScale, yScale, 0.0f, colour,
                             R_GetTextStyleForFlags(style), cursorPos, cursorChar);
}

void CL_DrawText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                 float y, int horzAlign, int vertAlign, float xScale, float yScale, const float* colour, int style) {
  // Angle zero makes this plain text; a change to CL_DrawTextRotated therefore changes ordinary
  // text as well.
  CL_DrawTextRotated(mapping, text, maxChars, font, x, y, 0.0f, horzAlign, vertAlign, xScale, yScale, colour, style);
}

void CL_DrawTextPlacedWithCursor(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                                 float x, float y, int horzAlign, int vertAlign, float xScale, float yScale,
                                 const float* colour, int style, int cursorPos, char cursorChar) {
  // The scales are mapped together with the point. The physical call below does no mapping, so
  // leaving this out would draw virtual units as pixels.
  CL_ApplyScreenMappingBody(mapping, &x, &y, &xScale, &yScale, horzAlign, vertAlign);
  CL_DrawTextPhysicalWithCursor(text, maxChars, font, x, y, xScale, yScale, colour, style, cursorPos, cursorChar);
}

void CL_DrawTextWithGlow(const char* text, int maxChars, const FontHandle* font, float x, float y, float xScale,
                         float yScale, const float* colour, int style, const float* glowColour) {
  // Style bits go in raw and no pixel height is given, unlike CL_DrawTextPhysical. Besides the
  // glow colour, the effect arguments are null or zero.
  R_AddCmdDrawTextWithEffects(text, maxChars, font, x, y, xScale, yScale, colour, style, glowColour, nullptr, nullptr, 0,
                              0, 0, 0);
}

void CL_DrawTextPlacedSimple(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                             float x, float y, int horzAlign, int vertAlign, float xScale, float yScale,
                             const float* colour, int style) {
  CL_ApplyScreenMappingBody(mapping, &x, &y, &xScale, &yScale, horzAlign, vertAlign);
  // The style bits are passed as they are, without the lookup through R_GetTextStyleForFlags.
  R_AddCmdDrawText(text, maxChars, font, R_GetFontPixelHeight(font), x, y, xScale, yScale, 0.0f, colour, style);
}

void CL_DrawTextPhysicalWithMaterials(const char* text, int maxChars, const FontHandle* font, float x, float y,
                                      float xScale, float yScale, const float* colour, int style,
                                      const float* glowColour, const GfxTextReveal* reveal) {
  // The style is given twice: as raw bits and as the record looked up from them.
  R_AddCmdDrawTextWithMaterials(text, maxChars, font, R_GetFontPixelHeight(font), x, y, xScale, yScale, 0.0f, colour,
                                style, glowColour, reveal, R_GetTextStyleForFlags(style));
}

void CL_DrawRotatedTexturePic(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                              int vertAlign, const GfxTexFrame* frame, float angle, const float* colour,
                              const Material* material) {
  CL_ApplyScreenMapping(mapping, &x, &y, &w, &h, horzAlign, vertAlign);
  // Clockwise from the top left, built after the mapping. A placed x 10, y 20, w 100, h 50 gives
  // (10,20), (110,20), (110,70), (10,70).
  const float corners[4][4] = {{x, y, 0, 1}, {x + w, y, 0, 1}, {x + w, y + h, 0, 1}, {x, y + h, 0, 1}};
  // The caller's const frame is passed on as given, with no atlas step; the angle turns the
  // texture while the corners stay put.
  R_AddCmdDrawTexturedQuadRotated(corners, frame, angle, colour, material);
}

void CL_DrawRotatedTexturePicWarped(const ScreenMapping* mapping, const float (*warp)[2], const GfxTexFrame* frame,
                                    float angle, const float* colour, const Material* material) {
  float corners[4][4];
  CL_PlaceWarpCorners(mapping, warp, corners);
  R_AddCmdDrawTexturedQuadRotated(corners, frame, angle, colour, material);
}

void CL_DrawStretchPicWarped(const ScreenMapping* mapping, const float (*warp)[2], float sLo, float tLo, float sHi,
                             float tHi, const float* colour, const Material* material) {
  float corners[4][4];
  CL_PlaceWarpCorners(mapping, warp, corners);
  // Going through CL_DrawPlacedQuad gives the warped picture the same atlas step as an unwarped
  // one.
  CL_DrawPlacedQuad(corners, sLo, tLo, sHi, tHi, colour, material);
}

void CL_DrawTextRotated(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                        float y, float angle, int horzAlign, int vertAlign, float xScale, float yScale,
                        const float* colour, int style) {
  // Only the start point and the scales are mapped; the angle is passed on unchanged.
  CL_ApplyScreenMappingBody(mapping, &x, &y, &xScale, &yScale, horzAlign, vertAlign);
  R_AddCmdDrawTextWithStyle(text, maxChars, font, R_GetFontPixelHeight(font), x, y, xScale, yScale, angle, colour,
                            R_GetTextStyleForFlags(style));
}
