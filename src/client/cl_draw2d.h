#pragma once
// Pictures and quads placed on the virtual 640 x 480 screen of a mapping: each call maps the
// rectangle (or the corners) to pixels, moves the texture coordinates to the material's atlas
// frame and writes one render command. No state is kept.

struct GfxTexFrame;
struct Material;
struct ScreenMapping;

// A quad corner: x and y are placed, s and t copied.
struct ClQuadCorner {
  float x, y, s, t;
};

// Screen coordinates, no placement.
void CL_DrawStretchedMaterial(float x, float y, float w, float h, float sLo, float tLo, float sHi, float tHi,
                              const float* colour, const Material* material);
// The renderer exchanges the texture's axes.
void CL_DrawStretchedMaterialTransposed(float x, float y, float w, float h, float sLo, float tLo, float sHi,
                                        float tHi, const float* colour, const Material* material);
// One extra value (the rotation) passed through.
void CL_DrawStretchedMaterialEx(float x, float y, float w, float h, float sLo, float tLo, float sHi, float tHi,
                                float extra, const float* colour, const Material* material);

// Screen coordinates, the texture rectangle (left, top)-(right, bottom), turned by angle
// degrees about the centre.
void CG_DrawRotatedMaterial(float x, float y, float w, float h, float left, float top, float right, float bottom,
                            float angle, const float* colour, const Material* material);

// Virtual coordinates placed by the alignment modes.
void CL_DrawStretchPic(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                       int vertAlign, float sLo, float tLo, float sHi, float tHi, const float* colour,
                       const Material* material);
void CL_DrawStretchPicTransposed(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                                 int vertAlign, float sLo, float tLo, float sHi, float tHi, const float* colour,
                                 const Material* material);
// values: the four frame values before the texture coordinates; extra: the one after them.
void CL_DrawStretchPicEx(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                         int vertAlign, const float* values, float sLo, float tLo, float sHi, float tHi, float extra,
                         const float* colour, const Material* material);
// Corners: x placed with horizontal mode 12, y with vertical mode 13. values: sLo, tLo, sHi, tHi.
void CL_DrawQuadPic(const ScreenMapping* mapping, const ClQuadCorner* corners, const float* values,
                    const float* colour, const Material* material);
// values: the eight frame values, then the rotation.
void CL_DrawQuadPicEx(const ScreenMapping* mapping, const ClQuadCorner* corners, const float* values,
                      const float* colour, const Material* material);

struct FontHandle;
struct GfxTextReveal;

// Text at a point of the virtual screen: the point placed by the alignment modes, the scales as
// sizes; one text command at the font's pixel height with the style record of the style bits.
void CL_DrawText(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                 float y, int horzAlign, int vertAlign, float xScale, float yScale, const float* colour,
                 int style);
// The same with a cursor glyph drawn at cursorPos.
void CL_DrawTextPlacedWithCursor(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                                 float x, float y, int horzAlign, int vertAlign, float xScale, float yScale,
                                 const float* colour, int style, int cursorPos, char cursorChar);
// Text at screen coordinates.
void CL_DrawTextPhysical(const char* text, int maxChars, const FontHandle* font, float x, float y, float xScale,
                         float yScale, const float* colour, int style);
void CL_DrawTextPhysicalWithCursor(const char* text, int maxChars, const FontHandle* font, float x, float y,
                                   float xScale, float yScale, const float* colour, int style, int cursorPos,
                                   char cursorChar);
// Text at screen coordinates with a glow of its own colour around the glyphs.
void CL_DrawTextWithGlow(const char* text, int maxChars, const FontHandle* font, float x, float y, float xScale,
                         float yScale, const float* colour, int style, const float* glowColour);
// Placed, then a plain text command (no style record).
void CL_DrawTextPlacedSimple(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font,
                             float x, float y, int horzAlign, int vertAlign, float xScale, float yScale,
                             const float* colour, int style);
// Text with inline materials at screen coordinates, glow and reveal passed through.
void CL_DrawTextPhysicalWithMaterials(const char* text, int maxChars, const FontHandle* font, float x, float y,
                                      float xScale, float yScale, const float* colour, int style,
                                      const float* glowColour, const GfxTextReveal* reveal);

// Pictures of the map drawings: a texture window turned about its centre inside a rectangle,
// and pictures on a four-corner quad (corners top-left, top-right, bottom-right, bottom-left in
// the quad placement's space).
void CL_DrawRotatedTexturePic(const ScreenMapping* mapping, float x, float y, float w, float h, int horzAlign,
                              int vertAlign, const GfxTexFrame* frame, float angle, const float* colour,
                              const Material* material);
void CL_DrawRotatedTexturePicWarped(const ScreenMapping* mapping, const float (*warp)[2], const GfxTexFrame* frame,
                                    float angle, const float* colour, const Material* material);
void CL_DrawStretchPicWarped(const ScreenMapping* mapping, const float (*warp)[2], float sLo, float tLo, float sHi,
                             float tHi, const float* colour, const Material* material);
// CL_DrawText turned by angle degrees about its start.
void CL_DrawTextRotated(const ScreenMapping* mapping, const char* text, int maxChars, const FontHandle* font, float x,
                        float y, float angle, int horzAlign, int vertAlign, float xScale, float yScale,
                        const float* colour, int style);
