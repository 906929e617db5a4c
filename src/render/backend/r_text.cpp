/*
 * Turns strings into textured quads in the 2-D batch, for text on the screen and text placed in
 * the 3-D scene. For screen text the command is unpacked into parameters, the reveal timing
 * decides whether and how much to show, and a loop walks the string, handling colour escapes,
 * inline images and line breaks itself and passing other characters on to be drawn. A layout
 * record carries the pen, colour, random seeds and remaining count from one character to the next,
 * so characters must be handled in order. The pen moves in unrotated space and positions are
 * turned about the text's origin just before drawing. Text in 3-D takes a shorter path that knows
 * no escapes.
 */
#include "render/backend/r_text.h"
#include "render/frontend/r_colors.h"

#include <cmath>
#include <cstring>

#include "client/cl_main.h"
#include "core/config/localize.h"
#include "core/math/math_random.h"
#include "core/text/q_string.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_exec.h"
#include "render/backend/r_tess2d.h"
#include "render/frontend/r_warnings.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_material.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_tess.h"
#include "render/resources/r_text_layout.h"

static constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
// Alpha out of 255 for the character being decoded: opaque text shows it at 192.
static constexpr int kDecodeAlpha = 192;
// How long before its vanishing time a fading glyph is swapped for a random one.
static constexpr int kFadeSwapMs = 60;

static const uint8_t kEscapeColors[7][3] = {{0, 0, 0},     {255, 92, 92},  {0, 255, 0},
                                            {230, 200, 25}, {0, 0, 255},   {0, 255, 255},
                                            {255, 92, 255}};
// Must keep 16 entries, because the random index is masked with 15.
static const uint16_t kGlitchChars[16] = {0x0419, 0x0424, 0x0414, 0x042D, 0x042E, 0x0416,
                                          0x042F, 0x041B, 0xFEA6, 0xFEF1, 0xFEDA, 0xFEB6,
                                          0x0636, 0xFE9A, 0xFE9E, 0xFED0};

struct TextGlobals {
  uint32_t codeColors[4];  // '8', '9', ':' set by the client; ';' fixed
  int (*clock)();
};
// The first three colours are white until R_SetTextColorCodes replaces them; it leaves the fourth
// alone.
static TextGlobals s_text = {{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF995C3Cu}, nullptr};

static int R_TextRealTime() { return s_text.clock ? s_text.clock() : CL_GetRealTime(); }
// A null clock brings back the client's real time.
void R_SetTextRealTimeForTest(int (*clock)()) { s_text.clock = clock; }

// Slots 0 to 2 answer to colour indices 8 to 10, since readers subtract 8 from the index.
void R_SetTextColorCodes(const float* colour8, const float* colour9, const float* colourColon) {
  ColorToBytes(colour8, &s_text.codeColors[0]);
  ColorToBytes(colour9, &s_text.codeColors[1]);
  ColorToBytes(colourColon, &s_text.codeColors[2]);
}

// Each component keeps just its low byte, so callers must pass 0 to 255.
static uint32_t R_PackRgba(int r, int g, int b, int a) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b),
                            static_cast<uint8_t>(a)};
  return R_PackColorBytes(bytes);
}

// Works without a text to refer to: index 7, which R_SetEscapeColor takes as the text's own
// colour, is plain white here, as is a character that is no colour code. The alpha of the first
// seven colours is full.
void R_ColorFromCodeChar(int c, uint32_t* out) {
  if (!I_IsColorChar(c)) {
    *out = 0xFFFFFFFFu;
    return;
  }
  int index = Com_ColorIndexFromChar(c);
  if (index < 7) {
    *out = R_PackRgba(kEscapeColors[index][0], kEscapeColors[index][1], kEscapeColors[index][2], 255);
  } else if (index == 7) {
    *out = 0xFFFFFFFFu;
  } else {
    *out = s_text.codeColors[index - 8];
  }
}

// The gaps between the ranges leave out tab, line feed and carriage return. Callers draw these
// characters in white with the text's alpha, so the glyph keeps its own colours.
bool R_IsIconChar(int c) { return (c >= 1 && c <= 6) || (c >= 14 && c <= 25) || (c >= 28 && c <= 31); }

// Relies on alpha being the top byte of a packed colour, as R_PackColorBytes yields on a
// little-endian machine.
static uint32_t R_WithAlpha(uint32_t color, int alpha) {
  return (color & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha & 0xFF) << 24);
}
static int R_AlphaOf(uint32_t color) { return static_cast<int>(color >> 24); }

// --- Decode timing ----------------------------------------------------------------------------

static void R_RevealDefaults(int length, TextRevealState* out) {
  *out = {false, 1, length, false, 0};
}

static uint32_t R_AdvancedTwice(uint32_t seed) {
  Math_RandomWithSeed(&seed);
  Math_RandomWithSeed(&seed);
  return seed;
}

// Returns false when nothing is to be drawn, otherwise fills in how far the text has come. Without
// the decode flag the defaults stand: the full length, neither decoding nor fading. With start
// 1000, 100 ms per character, 10 characters and a clock at 1250, e is 250 and r is 2, so three
// characters show and the third is still being decoded.
bool R_TextRevealTiming(const char* text, int length, uint32_t flags, int clockChoice,
                        int32_t start, int32_t perChar, int32_t duration, int32_t fade,
                        TextRevealState* out) {
  R_RevealDefaults(length, out);
  if (!(flags & GFX_TEXT_FLAG_DECODE)) return true;
  int32_t now = clockChoice ? R_GetBackEndState()->codeState.viewTime : R_TextRealTime();
  if (now <= 0) return false;
  // Times come from scripts: the difference is taken wide so that it cannot overflow.
  int64_t e = static_cast<int64_t>(now) - start;
  // A duration of 0 means the text does not expire. Otherwise it is gone once the fade has run out
  // as well.
  if (duration != 0 && e > static_cast<int64_t>(duration) + fade) return false;
  int printable = Loc_CountPrintableChars(text);
  // A text shorter than the limit finishes revealing after its own length, not after the limit.
  int64_t n = printable < length ? printable : length;
  if (e >= n * perChar) {
    if (duration != 0 && e > duration) {
      out->fading = true;
      // The seed depends on the length and start time but not on the clock, so it is the same in
      // each frame of a fade and the glyphs keep their vanishing times.
      out->seed = R_AdvancedTwice(static_cast<uint32_t>(n + start));
      out->fadeElapsed = static_cast<int>(e - duration);
    }
    return true;
  }
  // Without a time per character there is nothing to step through: the text shows whole.
  if (perChar == 0 || Loc_IsRightToLeft()) return true;
  int64_t r = e / perChar;
  int64_t quarter = perChar / 4;
  // The step within a character changes about four times per character, and the seed with it,
  // which makes the scramble flicker. In the example above, 50 / 25 gives step 2. Under 4 ms per
  // character a quarter would be 0, so the remainder itself is used instead of dividing by it.
  int64_t q = quarter != 0 ? (e % perChar) / quarter : e % perChar;
  out->decoding = true;
  out->seed = R_AdvancedTwice(static_cast<uint32_t>(q + n + r + start));
  // The extra one is the character now being decoded, after r settled ones.
  out->visibleLength = static_cast<int>(r + 1);
  return true;
}

// --- Glyph quads --------------------------------------------------------------------------------

static bool R_HasFogTechnique(const Material* material) {
  // A null material or technique set counts as having none, so the caller may read the material's
  // name when this is true.
  if (!material || !material->techniqueSet) return false;
  return material->techniqueSet->techniques[9] || material->techniqueSet->techniques[13];
}

// Position and size come from the arguments; the glyph record supplies just the texture rectangle,
// which lets one character be drawn in the box of another. A transform takes precedence and then
// rotation and shear are not applied. Depth reaches the vertices with a transform or in the 2-D
// depth view; otherwise z is 0.
void R_DrawGlyphQuad(const Material* material, float x, float y, float w, float h, float leftDy,
                     float rightDy, float topDx, float sinA, float cosA, const GfxMatrix* transform,
                     const GlyphRecord* glyph, uint32_t color, float depth) {
  if (R_HasFogTechnique(material)) {
    R_WarnRateLimited(R_WARN_FOGABLE_2D_GLYPH, material->info.name);
    return;
  }
  if (transform) {
    R_TessTransformedQuad(material, x, y, w, h, glyph->texLeft, glyph->texTop, glyph->texRight, glyph->texBottom,
                          transform, color, depth);
  } else if (R_GetBackEndState()->codeState.viewMode == GFX_VIEW_MODE_2D_DEPTH) {
    R_TessRotatedQuadDepth(material, x, y, w, h, leftDy, rightDy, topDx, glyph->texLeft, glyph->texTop,
                           glyph->texRight, glyph->texBottom, sinA, cosA, color, depth);
  } else {
    R_TessRotatedQuad(material, x, y, w, h, leftDy, rightDy, topDx, glyph->texLeft, glyph->texTop,
                      glyph->texRight, glyph->texBottom, sinA, cosA, color);
  }
}

void R_DrawTextCursor(const Material* material, int cursorChar, float x, float y, float sinA,
                      float cosA, const FontHandle* font, float xScale, float yScale, uint32_t color) {
  // Blinks in halves of 256 ms: drawn from 0 to 255, skipped from 256 to 511. This follows real
  // time even if the reveal runs on the view's time.
  if ((R_TextRealTime() / 256) & 1) return;
  GlyphRecord glyph;
  R_GetGlyphForFont(font, cursorChar, &glyph);
  if (R_IsIconChar(cursorChar)) color = R_WithAlpha(0xFFFFFFFFu, R_AlphaOf(color));
  R_DrawGlyphQuad(material, x, y + glyph.offsetY * yScale, glyph.width * xScale, glyph.height * yScale,
                  0, 0, 0, sinA, cosA, nullptr, &glyph, color, 0.0f);
}

// True when the bytes at p are a whole inline-image escape inside the text: a name length that
// is not negative and a name that ends before the text does.
static bool R_IsInlineImageEscape(const char* p) {
  // The layout is '^', a kind of 1 or 2, width, height, name length and then the name. Bytes are
  // tested in order and testing stops at the first zero, so nothing past the terminator is read. A
  // zero length byte fails too, which leaves names of 1 to 127 bytes.
  if (p[0] != '^' || (p[1] != 1 && p[1] != 2)) return false;
  if (!p[2] || !p[3] || !p[4]) return false;
  int nameLength = static_cast<int8_t>(p[4]);
  if (nameLength < 0) return false;
  return strnlen(p + TEXT_INLINE_IMAGE_HEADER, static_cast<size_t>(nameLength)) == static_cast<size_t>(nameLength);
}

// Draws the image and returns how far the pen moves. The escape must have passed
// R_IsInlineImageEscape, because the name length is used here unchecked.
float R_DrawTextInlineImage(const char* escape, float x, float y, float sinA, float cosA,
                            const FontHandle* font, float xScale, float yScale, uint32_t color) {
  int fh = R_GetFontPixelHeight(font);
  int widthByte = static_cast<int8_t>(escape[2]);
  int heightByte = static_cast<int8_t>(escape[3]);
  // Size bytes are offset by 16 and count 32nds of the font height, with 16 added to round. A byte
  // of 48 in a 32 pixel font gives (32 * 32 + 16) / 32 = 32 pixels before scaling.
  float w = static_cast<float>(((widthByte - 16) * fh + 16) / 32) * xScale;
  float h = static_cast<float>(((heightByte - 16) * fh + 16) / 32) * yScale;
  // An image with no area is not drawn, yet the pen still moves by at least 1.
  if (w <= 0.0f || h <= 0.0f) return w > 1.0f ? w : 1.0f;
  // Holds the longest name a signed length byte allows, 127 bytes, plus the terminator.
  char name[128];
  int nameLength = static_cast<int8_t>(escape[4]);
  memcpy(name, escape + TEXT_INLINE_IMAGE_HEADER, static_cast<size_t>(nameLength));
  name[nameLength] = 0;
  const Material* material = R_FindMaterial(name);
  // An unknown image still takes up its width, so the text after it stays in place.
  if (!material) return w;
  bool mirrored = escape[1] == 2;
  // Centres the image half a font height above y. With a scaled font height of 32 and h = 16 it
  // runs from y - 24 to y - 8.
  R_TessRotatedQuad(material, x, y - (fh * yScale + h) / 2, w, h, 0, 0, 0, mirrored ? 1.0f : 0.0f, 0.0f,
                    mirrored ? 0.0f : 1.0f, 1.0f, sinA, cosA, color);
  return w;
}

// --- Layout -------------------------------------------------------------------------------------

namespace {

// Working state of one R_DrawText2D call. The parameters, material and scale factors are set up
// once; the pen, slope, colour, seeds and counters change as the string is walked.
struct TextLayout {
  const TextDrawParams* p;
  const Material* material;
  int pixelHeight;
  // Glyphs are fetched at a pixel height that already includes the y scale, so their x measures
  // need this ratio. Font height 20 with scales 1 and 2 fetches 40 pixel glyphs and halves their
  // widths.
  float q;       // x scale over y scale
  float aspect;  // pixel aspect
  float monoAdvance;
  float slopeFactor;
  TextRevealState reveal;
  uint32_t fadeSeed;  // advances once per faded glyph
  float penX, penY;
  float slopeAcc;
  uint32_t color;
  // Position compared with the cursor's: a character adds its bytes, a colour escape 2, an inline
  // image 1.
  int charIndex;
  // Glyphs and images still allowed. Colour escapes and line breaks do not use it up.
  int remaining;
};

// One glyph to draw: which character textures it, which metrics lay it out, and its alpha.
struct GlyphChoice {
  int drawChar;      // the character whose glyph is drawn
  int metricsChar;   // whose offsets, size and advance are used
  int replacedChar;  // a fade replacement is centred in this one's width (-1: none)
  bool glitch;
  bool hidden;
  int alphaFactor;  // 0..255
};

}  // namespace

// Turns a laid-out point about the text's origin, with the same aspect correction as the quads'
// corners. With aspect 1 and a quarter turn about (100, 50), the point (110, 50) goes to (100,
// 60).
static void R_RotateAbout(const TextLayout& t, float px, float py, float* outX, float* outY) {
  float x0 = t.p->x, y0 = t.p->y;
  float dx = px - x0, dy = py - y0;
  *outX = x0 + dx * t.p->cosA - dy * t.p->sinA / t.aspect;
  *outY = y0 + dy * t.p->cosA + dx * t.p->sinA * t.aspect;
}

// Escapes change the colour but keep the text's alpha, so faded text stays faded; index 7 returns
// to the text's own colour. Under the glow flag index 2 has its own green at 220/255 of the alpha:
// 128 becomes 110.
static void R_SetEscapeColor(TextLayout* t, int index) {
  const uint8_t* base = t->p->color;
  int alpha = base[3];
  if (index == 7) {
    t->color = R_PackColorBytes(base);
  } else if (index == 2 && (t->p->flags & GFX_TEXT_FLAG_GLOW)) {
    t->color = R_PackRgba(149, 218, 140, 220 * alpha / 255);
  } else if (index < 7) {
    t->color = R_PackRgba(kEscapeColors[index][0], kEscapeColors[index][1], kEscapeColors[index][2], alpha);
  } else {
    t->color = R_WithAlpha(s_text.codeColors[index - 8], alpha);
  }
}

// The character being revealed cycles through random letters and glitch glyphs.
static void R_ChooseDecodingGlyph(TextLayout* t, GlyphChoice* g) {
  g->drawChar = g->metricsChar = R_RandomTextChar(t->reveal.seed);
  g->alphaFactor = kDecodeAlpha;
  // An odd draw replaces the letter by a glitch glyph. Its metrics come from 'O', so its box does
  // not depend on which glitch glyph is picked.
  if (Math_RandomWithSeed(&t->reveal.seed) & 1) {
    uint32_t copy = t->reveal.seed;
    g->glitch = true;
    g->metricsChar = 'O';
    g->drawChar = kGlitchChars[Math_RandomWithSeed(&copy) & 15];
  }
}

// While the text fades, each glyph vanishes at its own time, swapped for a random one just before.
static void R_ChooseFadingGlyph(TextLayout* t, int c, GlyphChoice* g) {
  int fade = t->p->revealFade;
  int period = static_cast<int>(fade / 1000.0f * 30.0f);
  // Under 34 ms there is no period to spread the glyphs over: the text stays whole until it ends.
  if (period <= 0) return;
  // Spreads the vanishing times over the fade in steps of about 1/30 s. A fade of 1000 ms has 30
  // steps of 33 ms, so times run from 0 to 957. The seed must step once for each glyph, hidden
  // ones included, or later glyphs would change their times from frame to frame.
  int64_t vanish = static_cast<int64_t>(Math_RandomWithSeed(&t->fadeSeed) % period) * (fade / period);
  int64_t elapsed = t->reveal.fadeElapsed;
  if (elapsed >= vanish) {
    g->hidden = true;
    return;
  }
  if (elapsed + kFadeSwapMs < vanish) return;
  // Elapsed time is part of this seed, so the replacement keeps changing during the swap.
  uint32_t seed2 = static_cast<uint32_t>(c + elapsed + t->p->revealStart);  // wraps as the seed does
  g->replacedChar = c;
  if (Math_RandomWithSeed(&seed2) & 1) {
    // The reveal seed is not stepped during a fade, so glyphs that glitch in the same fade share
    // one glitch character.
    uint32_t copy = t->reveal.seed;
    g->glitch = true;
    g->metricsChar = 'O';
    g->drawChar = kGlitchChars[Math_RandomWithSeed(&copy) & 15];
  } else {
    g->drawChar = g->metricsChar = R_RandomTextChar(seed2);
  }
  // Falls from full at the start of the swap to zero at the vanishing time. For opaque text with
  // 30 ms left it is floor(0.5 * 255 + 0.5) = 128.
  float f = floorf((1.0f - (elapsed - vanish + kFadeSwapMs) / static_cast<float>(kFadeSwapMs)) *
                       R_AlphaOf(t->color) / 255.0f * 255.0f + 0.5f);
  g->alphaFactor = f < 0.0f ? 0 : (f > 255.0f ? 255 : static_cast<int>(f));
}

static void R_DrawGlyph(TextLayout* t, int c) {
  const TextDrawParams* p = t->p;
  // A tab is measured and drawn as a space.
  GlyphChoice g = {c == '\t' ? ' ' : c, c == '\t' ? ' ' : c, -1, false, false, 255};
  // While decoding, the count ends at the character being revealed, so the last one allowed is the
  // scrambled one.
  bool decodingThis = t->reveal.decoding && t->remaining == 1;
  if (decodingThis) {
    R_ChooseDecodingGlyph(t, &g);
  } else if (t->reveal.fading) {
    R_ChooseFadingGlyph(t, g.drawChar, &g);
  }

  GlyphRecord metrics, drawn;
  bool styled = p->style != nullptr;
  // Must agree with the style test that chose the font cache material in R_DrawText2D, since the
  // glyph's texture coordinates refer to that material.
  const int glyphFlags = styled ? R_GLYPH_FLAG_DISTANCE_FIELD : 0;
  R_GetGlyphForTtfFlags(p->font, t->pixelHeight, g.metricsChar, &metrics, glyphFlags);
  drawn = metrics;
  if (g.drawChar != g.metricsChar) R_GetGlyphForTtfFlags(p->font, t->pixelHeight, g.drawChar, &drawn, glyphFlags);
  float centring = 0.0f;
  float advanceBase = metrics.advance;
  if (g.replacedChar >= 0) {
    GlyphRecord replaced;
    R_GetGlyphForTtfFlags(p->font, t->pixelHeight, g.replacedChar, &replaced, glyphFlags);
    // Centres the replacement in the old glyph's width and keeps the old advance, so the rest of
    // the line does not shift. Widths 20 and 12 give an offset of 4.
    centring = static_cast<float>((replaced.width - metrics.width) / 2);
    advanceBase = replaced.advance;
  }
  float xOff = (metrics.offsetX + centring) * t->q;
  float yOff = metrics.offsetY;
  float w = metrics.width * t->q, h = metrics.height;
  float advance = (p->flags & GFX_TEXT_FLAG_MONOSPACE) ? t->monoAdvance * p->xScale : advanceBase * t->q;

  float leftDy = 0, rightDy = 0, topDx = 0;
  if (p->flags & GFX_TEXT_FLAG_SHEAR) {
    // Each glyph's right edge drops to where the next one's left edge starts, so the sloped line
    // has no steps. With a text width of 200 and a slope of 10, an advance of 20 lowers it by 1.
    leftDy = t->slopeAcc;
    t->slopeAcc += advance * t->slopeFactor * p->slope;
    rightDy = t->slopeAcc;
    topDx = p->shear;
  }

  uint32_t color = t->color;
  if (R_IsIconChar(c)) color = R_WithAlpha(0xFFFFFFFFu, R_AlphaOf(color));
  if (decodingThis || t->reveal.fading) color = R_WithAlpha(color, R_AlphaOf(color) * g.alphaFactor / 255);

  float gx, gy;
  R_RotateAbout(*t, t->penX + xOff, t->penY + yOff, &gx, &gy);
  ButtonGlyph button;
  if (g.hidden) {
    // Vanished: only the pen moves.
  } else if (R_GetButtonGlyph(c, p->fontHeight, p->yScale, &button)) {
    // A button image stands in for the font glyph. It was looked up by the original character, so
    // scrambling does not affect it.
    float bx, by;
    R_RotateAbout(*t, t->penX + button.xOffset * p->xScale, t->penY + button.yOffset * p->yScale, &bx, &by);
    R_TessRotatedQuad(button.material, bx, by, button.width * p->xScale, button.height * p->yScale, 0, 0,
                      0, 0, 0, 1, 1, p->sinA, p->cosA, color);
  } else {
    // The shadow goes into the batch first so that the glyph itself lies over it.
    if (g.glitch && (p->flags & GFX_TEXT_FLAG_GLITCH_SHADOW)) {
      float shift = (p->flags & 0x8) ? 2.0f : 1.0f;
      R_DrawGlyphQuad(t->material, gx + shift, gy + shift, w, h, leftDy, rightDy, topDx, p->sinA,
                      p->cosA, p->transform, &drawn, color, p->depth);
    }
    R_DrawGlyphQuad(t->material, gx, gy, w, h, leftDy, rightDy, topDx, p->sinA, p->cosA, p->transform,
                    &drawn, color, p->depth);
  }
  // Comes before the pen moves, because the cursor belongs at the left edge of the character it
  // precedes. A hidden glyph still gets its cursor.
  if ((p->flags & GFX_TEXT_FLAG_CURSOR) && t->charIndex == p->cursorPos) {
    float cx, cy;
    R_RotateAbout(*t, t->penX + xOff, t->penY, &cx, &cy);
    R_DrawTextCursor(t->material, p->cursorChar, cx, cy, p->sinA, p->cosA, p->font, p->xScale,
                     p->yScale, color);
  }
  t->penX += advance;
  if (p->flags & GFX_TEXT_FLAG_EXTRA_SPACING) t->penX += p->extraSpacing * p->xScale;
}

// Expects 14 floats. The fourth value of each of the last two constants is multiplied by the
// text's alpha, so those parts fade along with the text.
static void R_SetTextStyleConstants(const float* r, int baseAlpha) {
  GfxCodeState* state = &R_GetBackEndState()->codeState;
  float a = baseAlpha / 255.0f;
  R_SetCodeConstant(state, CONST_SRC_CODE_CODE_MESH_ARG_0, r[0], r[1], r[8], r[9]);
  R_SetCodeConstant(state, CONST_SRC_CODE_CODE_MESH_ARG_1, r[2], r[3], 0, 0);
  R_SetCodeConstant(state, CONST_SRC_CODE_CODE_MESH_ARG_3, r[4], r[5], r[6], a * r[7]);
  R_SetCodeConstant(state, CONST_SRC_CODE_CODE_MESH_ARG_4, r[10], r[11], r[12], a * r[13]);
}

void R_DrawText2D(const TextDrawParams* p) {
  TextLayout t = {};
  t.p = p;
  t.pixelHeight = static_cast<int>(floorf(p->fontHeight * p->yScale + 0.5f));
  t.q = p->yScale != 0.0f ? p->xScale / p->yScale : 0.0f;
  t.aspect = R_GetBackEndState()->pixelAspect;
  if (p->flags & GFX_TEXT_FLAG_MONOSPACE) {
    GlyphRecord o;
    R_GetGlyphForFont(p->font, 'o', &o);
    t.monoAdvance = o.advance;
  }
  t.slopeFactor = 1.0f;
  if (p->flags & GFX_TEXT_FLAG_SHEAR) {
    int width = R_TextWidthAtHeight(p->text, -1, p->font, t.pixelHeight);
    // Turns the slope into a share of the whole text's width; an empty width keeps the factor at 1
    // rather than dividing by zero.
    if (width > 0) t.slopeFactor = 1.0f / width;
  }
  t.material = R_GetFontCacheMaterial(t.pixelHeight, p->style != nullptr);
  if (p->style) R_SetTextStyleConstants(p->style, p->color[3]);
  if (!R_TextRevealTiming(p->text, p->maxChars, p->flags, p->clockChoice, p->revealStart,
                          p->revealPerChar, p->revealDuration, p->revealFade, &t.reveal))
    return;
  // Starts from the same seed in each frame of a fade, which the per-glyph vanishing times depend
  // on.
  t.fadeSeed = t.reveal.seed;
  t.penX = p->x;
  t.penY = p->y;
  t.color = R_PackColorBytes(p->color);
  t.remaining = t.reveal.visibleLength;

  const char* s = p->text;
  while (*s && t.remaining > 0) {
    if (I_IsColorString(s)) {
      R_SetEscapeColor(&t, Com_ColorIndexFromChar(s[1]));
      t.charIndex += 2;
      s += 2;
      continue;
    }
    // An image counts as one character for the reveal and for the cursor, however long its name
    // is.
    if (R_IsInlineImageEscape(s)) {
      float ix, iy;
      R_RotateAbout(t, t.penX, t.penY, &ix, &iy);
      t.penX += R_DrawTextInlineImage(s, ix, iy, p->sinA, p->cosA, p->font, p->xScale, p->yScale, t.color);
      if (p->flags & GFX_TEXT_FLAG_EXTRA_SPACING) t.penX += p->extraSpacing * p->xScale;
      t.charIndex += 1;
      t.remaining -= 1;
      s += TEXT_INLINE_IMAGE_HEADER + static_cast<int8_t>(s[4]);
      continue;
    }
    if (*s == '\n' || *s == '\r') {
      // A carriage return moves just x back, so "\r\n" drops a single line. The pen is still
      // unrotated here; the turn is applied when something is drawn.
      if (*s == '\n') t.penY += t.pixelHeight;
      t.penX = p->x;
      if (p->flags & GFX_TEXT_FLAG_SHEAR) t.slopeAcc = 0.0f;
      s++;
      t.charIndex += 1;
      continue;
    }
    // Loc_ReadChar moves s past the character, and the distance covered is what the cursor index
    // needs for characters of several bytes.
    const char* start = s;
    int c = Loc_ReadChar(&s);
    R_DrawGlyph(&t, c);
    t.charIndex += static_cast<int>(s - start);
    t.remaining -= 1;
  }
  // Handles a cursor after the last character drawn, which the loop cannot reach. It takes the
  // text's own colour, not that of the last escape.
  if ((p->flags & GFX_TEXT_FLAG_CURSOR) && t.charIndex == p->cursorPos) {
    float cx, cy;
    R_RotateAbout(t, t.penX, t.penY, &cx, &cy);
    R_DrawTextCursor(t.material, p->cursorChar, cx, cy, p->sinA, p->cosA, p->font, p->xScale, p->yScale,
                     R_PackColorBytes(p->color));
  }
  // The style constants are shared state, so the quads must be drawn before other text sets its
  // own.
  if (p->style) R_FlushTess2D();
}

const GfxCmdHeader* R_CmdDrawText(const GfxCmdHeader** cursor) {
  const GfxCmdHeader* header = *cursor;
  *cursor = reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(header) + header->size);
  const GfxCmdDrawText* cmd = reinterpret_cast<const GfxCmdDrawText*>(header);
  TextDrawParams p = {};
  float angle = cmd->rotation * kDegToRad;
  p.sinA = sinf(angle);
  p.cosA = cosf(angle);
  p.flags = cmd->flags;
  // Declared outside the branch because the parameters point to it until R_DrawText2D returns; the
  // style array below follows the same rule.
  GfxMatrix transform;
  if (p.flags & GFX_TEXT_FLAG_TRANSFORM) {
    float rows[16];
    memcpy(rows, cmd->transform, sizeof(rows));
    // The command stores the matrix transposed: its element 1 becomes m[1][0].
    // R_TessTransformedQuad multiplies row vectors and expects the translation in row 3.
    for (int i = 0; i < 4; i++)
      for (int j = 0; j < 4; j++) transform.m[i][j] = rows[j * 4 + i];
    p.transform = &transform;
    p.x = cmd->x;
    p.y = cmd->y;
  } else {
    // Untransformed text drops the fraction of its position, 10.7 becoming 10, so it starts on a
    // whole unit; transformed text keeps it.
    p.x = truncf(cmd->x);
    p.y = truncf(cmd->y);
  }
  p.text = cmd->text;
  p.font = cmd->font;
  p.fontHeight = cmd->pixelHeight;
  p.xScale = cmd->xScale;
  p.yScale = cmd->yScale;
  p.shear = cmd->shear;
  p.slope = cmd->slope;
  p.depth = cmd->depth;
  memcpy(p.color, cmd->color, 4);
  p.maxChars = cmd->maxChars;
  p.cursorPos = cmd->cursorPos;
  p.cursorChar = cmd->cursorChar;
  p.clockChoice = cmd->revealClock;
  p.revealStart = cmd->revealStart;
  p.revealPerChar = cmd->revealPerChar;
  p.revealDuration = cmd->revealDuration;
  p.revealFade = cmd->revealFade;
  uint32_t spacing = cmd->extraSpacing;
  // The bits are copied as they are, without a numeric conversion.
  memcpy(&p.extraSpacing, &spacing, 4);
  float style[14];
  if (p.flags & GFX_TEXT_FLAG_STYLE) {
    memcpy(style, cmd->style, sizeof(style));
    p.style = style;
  }
  R_DrawText2D(&p);
  return header;
}

void R_DrawText3D(const char* text, const FontHandle* font, const float* origin, const float* axisA,
                  const float* axisB, uint32_t color) {
  const Material* material = R_GetFontCacheMaterial(R_GetDistanceFieldSize(), false);
  // What is pending belongs to the previous view and must be drawn before the 3-D view is set.
  R_FlushTess2D();
  R_Set3DView(&R_GetBackEndState()->codeState);
  float pos[3];
  // The axes are the steps for one glyph pixel across and down, so the text starts half a pixel
  // back along both.
  for (int j = 0; j < 3; j++) pos[j] = origin[j] - (axisA[j] + axisB[j]) / 2;
  int height = R_GetFontPixelHeight(font);
  // There is no handling of colour escapes, images or line breaks here: each character read is
  // drawn as a glyph and moves the position along axisA.
  for (const char* s = text; *s;) {
    int c = Loc_ReadChar(&s);
    GlyphRecord g;
    R_GetGlyphForTtfFlags(font, height, c, &g, R_GLYPH_FLAG_DISTANCE_FIELD);
    uint32_t glyphColor = R_IsIconChar(c) ? R_WithAlpha(0xFFFFFFFFu, R_AlphaOf(color)) : color;
    float corner[3], e1[3], e2[3];
    for (int j = 0; j < 3; j++) {
      // Glyph measures in pixels become scene lengths through the axes: an axisA of length 0.1
      // makes a glyph 10 pixels wide 1 unit wide.
      corner[j] = pos[j] + axisA[j] * g.offsetX + axisB[j] * g.offsetY;
      e1[j] = axisA[j] * g.width;
      e2[j] = axisB[j] * g.height;
    }
    R_TessQuad3D(material, corner, e1, e2, g.texLeft, g.texTop, g.texRight, g.texBottom, glyphColor);
    for (int j = 0; j < 3; j++) pos[j] += axisA[j] * g.advance;
  }
  // Draws the quads while the 3-D view they were built for is still set.
  R_FlushTess2D();
}

const GfxCmdHeader* R_CmdDrawText3D(const GfxCmdHeader** cursor) {
  const GfxCmdHeader* header = *cursor;
  *cursor = reinterpret_cast<const GfxCmdHeader*>(reinterpret_cast<const uint8_t*>(header) + header->size);
  const GfxCmdDrawText3D* cmd = reinterpret_cast<const GfxCmdDrawText3D*>(header);
  float origin[3], a[3], b[3];
  // The vectors are copied out because the packed command does not promise float alignment.
  memcpy(origin, cmd->origin, sizeof(origin));
  memcpy(a, cmd->axisA, sizeof(a));
  memcpy(b, cmd->axisB, sizeof(b));
  R_DrawText3D(cmd->text, cmd->font, origin, a, b, R_PackColorBytes(cmd->color));
  return header;
}
