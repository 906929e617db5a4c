// The registered fonts, the glyph cache (records, hash chains, pages, eviction, dirty
// rectangles) and the two rasterisers, checked against FreeType's own renderer and against
// distances computed exactly on the CPU.

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/platform/com_error.h"
#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_glyph_raster.h"
#include "render/resources/r_material_types.h"
#include "render/resources/r_text_layout.h"
#include "support/expect_error.h"
#include "support/test_fonts.h"

namespace {

// A face of the default test font in the cache's library, and an emptied cache.
class GlyphCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ttf_ = q7test::RegisterTestFont(g_defaultAssetNames[ASSET_TYPE_TTF], q7test::kDefaultFontFile);
    if (!ttf_) GTEST_SKIP() << "fonts-dejavu-core is not installed";
    ASSERT_TRUE(R_LoadFontFace(ttf_));
    face_ = ttf_->ftFace;
    R_ResetGlyphCache();
  }
  const GlyphRecord* Cache(int c, int height, int flags = 0) { return R_CacheGlyph(face_, height, c, flags); }

  TtfDef* ttf_ = nullptr;
  FT_Face face_ = nullptr;
};

// The atlas byte at (x, y).
uint8_t AtlasAt(int x, int y) { return R_GlyphAtlasPixels()[static_cast<size_t>(y) * GLYPH_ATLAS_SIZE + x]; }

TEST_F(GlyphCacheTest, ALookupHitsOnlyItsOwnKey) {
  const GlyphRecord* a = Cache('a', 20);
  ASSERT_NE(a, nullptr);
  const int rasterised = R_GlyphRasterCount();
  EXPECT_EQ(Cache('a', 20), a) << "the same key is a hit";
  EXPECT_EQ(R_GlyphRasterCount(), rasterised);
  struct Case {
    const char* what;
    int c, height, flags;
  } cases[] = {{"another character", 'b', 20, 0}, {"another height", 'a', 21, 0}, {"glow", 'a', 20, 1},
               {"a height whose low 16 bits are 20", 'a', 20 + 65536, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GlyphRecord* other = Cache(c.c, c.height, c.flags);
    if (c.height > UINT16_MAX) {
      EXPECT_EQ(other, nullptr) << "heights past 16 bits are refused";
      continue;
    }
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, a);
  }
}

// Characters past U+FFFF keep their whole code: the second request is a hit, and a character
// sharing its low 16 bits is another record.
TEST_F(GlyphCacheTest, CharactersAboveTheBasicPlaneAreCachedOnce) {
  const GlyphRecord* emoji = Cache(0x1F600, 20);
  ASSERT_NE(emoji, nullptr);
  EXPECT_EQ(emoji->character, 0x1F600u);
  const int rasterised = R_GlyphRasterCount();
  EXPECT_EQ(Cache(0x1F600, 20), emoji);
  EXPECT_EQ(R_GlyphRasterCount(), rasterised);
  const GlyphRecord* low = Cache(0xF600, 20);
  ASSERT_NE(low, nullptr);
  EXPECT_EQ(low->character, 0xF600u);
}

// Large text shares the 64-pixel distance field: one rasterisation, three records, and each
// height's record samples the same atlas rectangle with its own metrics.
TEST_F(GlyphCacheTest, DistanceFieldHeightsShareThe64PixelGlyph) {
  const int records = R_GlyphRecordCount();
  const GlyphRecord r70 = *Cache('W', 70);
  const GlyphRecord r100 = *Cache('W', 100);
  EXPECT_EQ(R_GlyphRecordCount(), records + 3);
  EXPECT_EQ(R_GlyphRasterCount(), 1);
  const GlyphRecord* r64 = Cache('W', 64);
  ASSERT_NE(r64, nullptr);
  EXPECT_EQ(R_GlyphRecordCount(), records + 3) << "the 64-pixel record was made first";
  for (const GlyphRecord* r : {&r70, &r100}) {
    EXPECT_EQ(r->texLeft, r64->texLeft);
    EXPECT_EQ(r->texBottom, r64->texBottom);
    EXPECT_EQ(r->page, r64->page);
  }
  EXPECT_GT(r100.width, r70.width);
  EXPECT_GT(r100.advance, r70.advance);
}

// A box of 249 pixels with its 3-pixel border fits an empty page; 250 fits no page.
TEST_F(GlyphCacheTest, RectanglesFitAPageOnlyBelowItsEdge) {
  int at[2] = {-1, -1};
  EXPECT_EQ(R_AllocGlyphRect(255, 255, at), 0);
  EXPECT_EQ(at[0], 0);
  EXPECT_EQ(at[1], 0);
  EXPECT_EQ(R_AllocGlyphRect(255, 255, at), 1) << "the first page is taken";
  EXPECT_EQ(at[0], 256);
  EXPECT_EQ(R_AllocGlyphRect(256, 10, at), -1);
  EXPECT_EQ(R_AllocGlyphRect(10, 256, at), -1);
}

// Rectangles of mixed sizes never overlap, stay inside their page, and the skyline of every page
// keeps covering its 256 columns.
TEST_F(GlyphCacheTest, SkylinePlacementsNeverOverlap) {
  struct Placed {
    int page, x, y, w, h;
  };
  std::vector<Placed> placed;
  srand(7);
  for (int i = 0; i < 3000; i++) {
    const int w = 4 + rand() % 40, h = 4 + rand() % 40;
    int at[2];
    const int page = R_AllocGlyphRect(w, h, at);
    ASSERT_GE(page, 0);
    placed.push_back({page, at[0], at[1], w, h});
  }
  for (size_t i = 0; i < placed.size(); i++) {
    const Placed& a = placed[i];
    const int px = (a.page % GLYPH_PAGES_PER_ROW) * GLYPH_PAGE_SIZE, py = (a.page / GLYPH_PAGES_PER_ROW) * GLYPH_PAGE_SIZE;
    ASSERT_TRUE(a.x >= px && a.y >= py && a.x + a.w < px + GLYPH_PAGE_SIZE && a.y + a.h < py + GLYPH_PAGE_SIZE) << i;
    for (size_t j = 0; j < i; j++) {
      const Placed& b = placed[j];
      const bool apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
      ASSERT_TRUE(apart) << i << " overlaps " << j;
    }
  }
  for (int p = 0; p < GLYPH_PAGE_COUNT; p++) {
    const GlyphCachePage* page = R_GlyphPage(p);
    uint32_t x = 0;
    for (uint32_t n = 0; n < page->nodeCount; n++) {
      ASSERT_EQ(page->nodes[n].x, x) << "page " << p << " node " << n;
      x += page->nodes[n].width;
    }
    EXPECT_EQ(x, static_cast<uint32_t>(GLYPH_PAGE_SIZE)) << "page " << p;
  }
}

// Past the record limit whole pages go, least recently used first: the records never pass the
// limit, the oldest glyphs are gone, and every record left is still found through its chain.
TEST_F(GlyphCacheTest, The9000thGlyphEvictsAWholePage) {
  struct Key {
    int c, height;
  };
  std::vector<Key> keys;
  for (int height = 8; height < 64 && keys.size() < 9000; height++) {
    for (int c = 0x21; c < 0x21 + 170 && keys.size() < 9000; c++) keys.push_back({c, height});
  }
  ASSERT_EQ(keys.size(), 9000u);
  int most = 0;
  for (const Key& k : keys) {
    ASSERT_NE(Cache(k.c, k.height), nullptr);
    most = std::max(most, R_GlyphRecordCount());
  }
  EXPECT_LE(most, GLYPH_RECORD_HIGH_WATER);
  EXPECT_LT(R_GlyphRecordCount(), 9000);
  bool firstKept = false;
  for (int i = 1; i < R_GlyphRecordCount(); i++) {
    const GlyphRecord* r = R_GlyphRecordAt(i);
    if (r->character == static_cast<uint32_t>(keys[0].c) && r->pixelHeight == static_cast<uint32_t>(keys[0].height))
      firstKept = true;
  }
  EXPECT_FALSE(firstKept) << "the first glyph's page was the least recently used";
  const int rasterised = R_GlyphRasterCount();
  for (int i = 1; i < R_GlyphRecordCount(); i++) {
    const GlyphRecord copy = *R_GlyphRecordAt(i);
    ASSERT_EQ(Cache(static_cast<int>(copy.character), static_cast<int>(copy.pixelHeight)), R_GlyphRecordAt(i)) << i;
  }
  EXPECT_EQ(R_GlyphRasterCount(), rasterised) << "every record left is a hit";
}

// After a reset one rectangle covers the atlas; a full list of rectangles becomes the one that
// bounds them all, so nothing changed is left out of the next upload.
TEST_F(GlyphCacheTest, DirtyRectanglesCoverEveryChange) {
  ASSERT_EQ(R_GlyphDirtyRectCount(), 1);
  const GlyphDirtyRect all = R_GlyphDirtyRects()[0];
  EXPECT_EQ(all.x0, 0);
  EXPECT_EQ(all.y0, 0);
  EXPECT_EQ(all.x1, GLYPH_ATLAS_SIZE);
  EXPECT_EQ(all.y1, GLYPH_ATLAS_SIZE);
  R_FlushGlyphCache();  // no device: the rectangles wait for one
  EXPECT_EQ(R_GlyphGeneration(), 1u);
  R_ResetGlyphCache();
  R_FlushGlyphCache();
  for (int i = 1; i < GLYPH_MAX_DIRTY_RECTS; i++) R_AddGlyphDirtyRect(10, 10, 11, 11);
  ASSERT_EQ(R_GlyphDirtyRectCount(), GLYPH_MAX_DIRTY_RECTS);
  R_AddGlyphDirtyRect(2000, 2000, 2010, 2005);
  ASSERT_EQ(R_GlyphDirtyRectCount(), 2);
  const GlyphDirtyRect merged = R_GlyphDirtyRects()[0];
  EXPECT_EQ(merged.x0, 0);
  EXPECT_EQ(merged.x1, GLYPH_ATLAS_SIZE);
  const GlyphDirtyRect last = R_GlyphDirtyRects()[1];
  EXPECT_EQ(last.x0, 2000);
  EXPECT_EQ(last.y1, 2005);
}

// A coverage glyph's pixels are FreeType's own rendering of the same outline (within rounding),
// at the record's place inside its 2-pixel margin.
TEST_F(GlyphCacheTest, CoverageGlyphsMatchFreeTypesRenderer) {
  for (int c : {'g', 'A', 'j', '@'}) {
    SCOPED_TRACE(static_cast<char>(c));
    const GlyphRecord* r = Cache(c, 24);
    ASSERT_NE(r, nullptr);
    const int x0 = static_cast<int>(std::lround(r->texLeft * GLYPH_ATLAS_SIZE)) + 2;
    const int y0 = static_cast<int>(std::lround(r->texTop * GLYPH_ATLAS_SIZE)) + 2;
    FT_Size_RequestRec request = {};
    request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
    request.height = 24 * 64;
    ASSERT_EQ(FT_Request_Size(face_, &request), 0);
    ASSERT_EQ(FT_Load_Char(face_, static_cast<FT_ULong>(c), FT_LOAD_NO_BITMAP | FT_LOAD_FORCE_AUTOHINT), 0);
    // FreeType's renderer samples overlapping contours more finely; the cache renders them as
    // one outline.
    face_->glyph->outline.flags &= ~FT_OUTLINE_OVERLAP;
    ASSERT_EQ(FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& b = face_->glyph->bitmap;
    ASSERT_EQ(static_cast<int>(b.width), r->width - 4);
    ASSERT_EQ(static_cast<int>(b.rows), r->height - 4);
    int worst = 0;
    for (unsigned row = 0; row < b.rows; row++) {
      for (unsigned col = 0; col < b.width; col++) {
        const int d = AtlasAt(x0 + static_cast<int>(col), y0 + static_cast<int>(row)) - b.buffer[row * b.pitch + col];
        worst = std::max(worst, std::abs(d));
      }
    }
    // FreeType's renderer works on the outline moved to its bitmap's origin, the cache on the
    // outline in place: a few edge cells round apart.
    EXPECT_LE(worst, 4);
    EXPECT_EQ(AtlasAt(x0 - 1, y0 - 1), 0) << "the margin is empty";
  }
}

// ---- distance fields ----

// An outline of closed polygons (and circles of eight conic arcs) in 26.6 units, run through the
// distance-field rasteriser into a scratch atlas.
struct Outline {
  std::vector<FT_Vector> points;
  std::vector<char> tags;
  std::vector<short> contours;
  void Polygon(const std::vector<std::pair<double, double>>& pixels) {
    for (const auto& p : pixels) {
      points.push_back({static_cast<FT_Pos>(std::lround(p.first * 64)), static_cast<FT_Pos>(std::lround(p.second * 64))});
      tags.push_back(FT_CURVE_TAG_ON);
    }
    contours.push_back(static_cast<short>(points.size() - 1));
  }
  void Circle(double cx, double cy, double r) {
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < 8; i++) {
      const double a = i * pi / 4, m = a + pi / 8, k = r / std::cos(pi / 8);
      points.push_back({std::lround((cx + r * std::cos(a)) * 64), std::lround((cy + r * std::sin(a)) * 64)});
      tags.push_back(FT_CURVE_TAG_ON);
      points.push_back({std::lround((cx + k * std::cos(m)) * 64), std::lround((cy + k * std::sin(m)) * 64)});
      tags.push_back(FT_CURVE_TAG_CONIC);
    }
    contours.push_back(static_cast<short>(points.size() - 1));
  }
};

struct Field {
  int w = 0, h = 0, left = 0, top = 0;
  std::vector<uint8_t> atlas;
  int At(int c, int r) const { return atlas[static_cast<size_t>(r) * w + c]; }
};

// The glyph box is the outline's box in whole pixels.
Field Rasterise(Outline& o, int left, int top, int width, int height) {
  FT_GlyphSlotRec slot = {};
  slot.format = FT_GLYPH_FORMAT_OUTLINE;
  slot.metrics.horiBearingX = left * 64;
  slot.metrics.horiBearingY = top * 64;
  slot.metrics.width = width * 64;
  slot.metrics.height = height * 64;
  slot.outline.n_points = static_cast<short>(o.points.size());
  slot.outline.n_contours = static_cast<short>(o.contours.size());
  slot.outline.points = o.points.data();
  slot.outline.tags = o.tags.data();
  slot.outline.contours = o.contours.data();
  Field f;
  f.w = width + 2 * R_SDF_SPREAD;
  f.h = height + 2 * R_SDF_SPREAD;
  f.left = left;
  f.top = top;
  f.atlas.assign(static_cast<size_t>(f.w) * f.h, 77);
  GlyphPlacement placement = {f.atlas.data(), 0, 0, f.w, 0, 0, f.w, f.h};
  EXPECT_TRUE(R_RasteriseDistanceField(&slot, &placement));
  return f;
}

// The glyph-space point a field pixel samples.
void PixelToGlyph(const Field& f, int c, int r, double* x, double* y) {
  *x = c + 0.5 - R_SDF_SPREAD + f.left;
  *y = f.top + R_SDF_SPREAD - 0.5 - r;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  const double dx = bx - ax, dy = by - ay;
  double t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

int Expected(double distance, bool inside) {
  const double v = inside ? 128 + 8 * distance : 128 - 8 * distance;
  return static_cast<int>(std::clamp(v, 0.0, 255.0));
}

class FontSystemTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(R_InitFontSystem()); }
};

// A square's field against the exact distance to its edges: 255 deep inside, 128 on the edge, 0
// further than 16 pixels outside, and every pixel within one step of the exact value.
TEST_F(FontSystemTest, ASquaresDistanceFieldIsItsExactDistance) {
  Outline o;
  // Edges on half pixels, so that pixel samples fall on them.
  const double l = 0.5, b = 0.5, r = 40.5, t = 40.5;
  o.Polygon({{l, b}, {l, t}, {r, t}, {r, b}});
  const Field f = Rasterise(o, 0, 41, 41, 41);
  int worst = 0;
  for (int row = 0; row < f.h; row++) {
    for (int col = 0; col < f.w; col++) {
      double x, y;
      PixelToGlyph(f, col, row, &x, &y);
      const double d = std::min({SegmentDistance(x, y, l, b, l, t), SegmentDistance(x, y, l, t, r, t),
                                 SegmentDistance(x, y, r, t, r, b), SegmentDistance(x, y, r, b, l, b)});
      const bool inside = x > l && x < r && y > b && y < t;
      worst = std::max(worst, std::abs(f.At(col, row) - Expected(d, inside)));
    }
  }
  EXPECT_LE(worst, 1);
  EXPECT_EQ(f.At(f.w / 2, f.h / 2), 255) << "the centre is 20 pixels deep";
  EXPECT_EQ(f.At(16, f.h / 2), 128) << "a pixel on the left edge";
  EXPECT_EQ(f.At(0, f.h / 2), 0) << "16 pixels outside";
}

// A diamond whose corners lie exactly on pixel rows counts each corner once: inside and outside
// are right on every row, corners' rows included.
TEST_F(FontSystemTest, VerticesOnAPixelRowAreCrossedOnce) {
  Outline o;
  // Pixel rows sample y = top + 15.5 - r: corners at 20.5, 40.5 and 0.5 lie on rows.
  o.Polygon({{20.5, 0.5}, {0.5, 20.5}, {20.5, 40.5}, {40.5, 20.5}});
  const Field f = Rasterise(o, 0, 41, 41, 41);
  int wrongSide = 0;
  for (int row = 0; row < f.h; row++) {
    for (int col = 0; col < f.w; col++) {
      double x, y;
      PixelToGlyph(f, col, row, &x, &y);
      const double m = std::abs(x - 20.5) + std::abs(y - 20.5);
      if (std::abs(m - 20.0) < 1.0) continue;  // on the outline either side is right
      if ((f.At(col, row) > 128) != (m < 20.0)) wrongSide++;
    }
  }
  EXPECT_EQ(wrongSide, 0);
}

// Conic arcs of a circle and a hole inside it: the field follows the exact distance to the two
// circles, within the approximation of the closest point.
TEST_F(FontSystemTest, CurvedOutlinesAndHolesFollowTheirDistance) {
  Outline o;
  o.Circle(30, 30, 28);
  // The hole runs the other way round.
  Outline hole;
  hole.Circle(30, 30, 10);
  const size_t base = o.points.size();
  for (size_t i = hole.points.size(); i-- > 0;) {
    o.points.push_back(hole.points[i]);
    o.tags.push_back(hole.tags[i]);
  }
  // The reversed contour starts on a control point: start it on its on-curve neighbour.
  std::rotate(o.points.begin() + static_cast<long>(base), o.points.begin() + static_cast<long>(base) + 1, o.points.end());
  std::rotate(o.tags.begin() + static_cast<long>(base), o.tags.begin() + static_cast<long>(base) + 1, o.tags.end());
  o.contours.push_back(static_cast<short>(o.points.size() - 1));
  const Field f = Rasterise(o, 2, 58, 56, 56);
  int worst = 0, wrongSide = 0;
  for (int row = 0; row < f.h; row++) {
    for (int col = 0; col < f.w; col++) {
      double x, y;
      PixelToGlyph(f, col, row, &x, &y);
      const double fromCentre = std::hypot(x - 30, y - 30);
      const double d = std::min(std::abs(fromCentre - 28), std::abs(fromCentre - 10));
      const bool inside = fromCentre < 28 && fromCentre > 10;
      worst = std::max(worst, std::abs(f.At(col, row) - Expected(d, inside)));
      if (d > 1.0 && (f.At(col, row) > 128) != inside) wrongSide++;
    }
  }
  EXPECT_EQ(wrongSide, 0);
  EXPECT_LE(worst, 8) << "within a pixel of the exact distance";
}

TEST(SdfHelpersTest, CubicSplitsAndFlatQuadratics) {
  const SdfPoint cubic[4] = {{0, 0}, {10, 30}, {40, 30}, {50, 0}};
  SdfPoint halves[7];
  R_SplitCubic(cubic, halves);
  // B(1/2) of the cubic.
  EXPECT_FLOAT_EQ(halves[3].x, (0 + 3 * 10 + 3 * 40 + 50) / 8.0f);
  EXPECT_FLOAT_EQ(halves[3].y, (0 + 3 * 30 + 3 * 30 + 0) / 8.0f);
  EXPECT_FLOAT_EQ(halves[0].x, 0);
  EXPECT_FLOAT_EQ(halves[6].x, 50);
  struct Case {
    SdfPoint p0, p1, p2;
    bool flat;
  } cases[] = {
      {{0, 0}, {5, 0.05f}, {10, 0}, true},    // the control point on the chord
      {{0, 0}, {5, 1}, {10, 0}, false},
      {{0, 0}, {0.05f, 0}, {0, 0}, true},     // closed: the control point at the ends
      {{0, 0}, {3, 0}, {0, 0.0005f}, false},
      {{0, 0}, {-1, 0}, {10, 0}, false},      // beyond the chord's end
  };
  for (const Case& c : cases) EXPECT_EQ(R_QuadraticIsFlat(c.p0, c.p1, c.p2), c.flat) << c.p1.x << "," << c.p1.y;
  struct Crossing {
    const char* what;
    SdfPoint p0, p1, p2;
    float row;
    int crossings;
  } crossings[] = {
      {"a parabola through the row twice", {0, 0}, {5, 10}, {10, 0}, 2.0f, 2},
      {"the row beyond its top", {0, 0}, {5, 10}, {10, 0}, 8.0f, 0},
      {"an end on the row moves past it", {0, 0}, {5, 5}, {10, 10}, 10.0f, 1},
      {"a start on the row moves past it", {0, 10}, {5, 15}, {10, 20}, 10.0f, 0},
      {"a horizontal chord", {0, 4}, {5, 4}, {10, 4}, 3.0f, 0},
  };
  for (const Crossing& c : crossings) {
    float xs[2];
    EXPECT_EQ(R_SdfQuadraticCrossings(c.p0, c.p1, c.p2, c.row, xs), c.crossings) << c.what;
  }
}

// ---- fonts ----

TEST_F(FontSystemTest, FontsAreKeptPerNameIgnoringCaseAndHeight) {
  const FontHandle* a = R_RegisterFont(R_CONSOLE_FONT_NAME, 18);
  EXPECT_EQ(R_RegisterFont("FONTS/Fira_Mono_Regular.TTF", 18), a);
  EXPECT_NE(R_RegisterFont(R_CONSOLE_FONT_NAME, 24), a);
  EXPECT_EQ(R_GetFontPixelHeight(a), 18);
  EXPECT_EQ(R_GetFontPixelHeight(nullptr), 0);
}

// The table only grows: the 129th pair is an error and the first 128 stay valid. Run apart, so
// that the full table does not reach the other tests.
TEST_F(FontSystemTest, The129thFontIsAnError) {
  EXPECT_EXIT(
      {
        // Other tests of the program have registered some already.
        std::vector<std::string> names;
        std::vector<const FontHandle*> kept;
        bool raised = false;
        try {
          ComErrorJumpPoint jumpPoint;
          while (names.size() <= R_MAX_FONTS) {
            names.push_back("fonts/many_" + std::to_string(names.size()));
            kept.push_back(R_RegisterFont(names.back().c_str(), 10));
          }
        } catch (const ComErrorJump&) {
          raised = Com_GetErrorLevel() == ERR_DROP &&
                   strcmp(Com_GetErrorText(), "R_RegisterFont: Too many TTF fonts registered (128).\n") == 0;
          Com_ResetErrorState();
        }
        const bool stayed = !kept.empty() && R_RegisterFont(names.front().c_str(), 10) == kept.front() &&
                            R_RegisterFont(names[kept.size() - 1].c_str(), 10) == kept.back();
        exit(raised && stayed ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(FontSystemTest, FontMaterialsAndTheDistanceFieldHeight) {
  EXPECT_EQ(R_GetDistanceFieldSize(), 64);
  struct Case {
    int height;
    bool glow;
    const char* material;
  } cases[] = {{63, false, "fontcache"}, {64, false, "fontcache_sdf"}, {20, true, "fontcache_sdf_glow"}, {100, true, "fontcache_sdf_glow"}};
  for (const Case& c : cases) EXPECT_STREQ(R_GetFontCacheMaterial(c.height, c.glow)->info.name, c.material) << c.height;
}

TEST_F(FontSystemTest, RenderableTextInTheConsoleFont) {
  struct Case {
    const char* text;
    bool renderable;
  } cases[] = {
      {"", false},
      {" ._\t\xC2\xA0\xE2\x80\x8B", false},  // spaces, dots, underscores, no-break and zero-width spaces
      {"._x", true},
      {"\xC3\xA9", true},
      {"\xFF" "abc", false},                 // the walk ends at an invalid sequence
  };
  for (const Case& c : cases) EXPECT_EQ(R_TextHasRenderableChars(c.text), c.renderable) << c.text;
}

// A font file FreeType cannot open is not kept: its glyphs are the fallback record and text
// measures without reading it.
TEST_F(FontSystemTest, AnUnreadableFontFallsBack) {
  static const uint8_t kJunk[64] = {0, 1, 0, 0, 'j', 'u', 'n', 'k'};
  std::vector<uint8_t> truncated = q7test::ReadFontFile(q7test::kDefaultFontFile);
  ASSERT_FALSE(truncated.empty());
  truncated.resize(200);
  TtfDef cases[] = {{"fonts/junk", sizeof(kJunk), kJunk, nullptr},
                    {"fonts/cut", static_cast<uint32_t>(truncated.size()), truncated.data(), nullptr},
                    {"fonts/empty", 0, nullptr, nullptr}};
  for (TtfDef& ttf : cases) {
    SCOPED_TRACE(ttf.name);
    EXPECT_FALSE(R_LoadFontFace(&ttf));
    EXPECT_EQ(ttf.ftFace, nullptr);
    GlyphRecord g;
    R_GetGlyphForTtf(&ttf, 20, 'a', 0, &g);
    GlyphRecord fallback;
    R_GetGlyphForTtf(nullptr, 20, 'a', 0, &fallback);
    EXPECT_EQ(memcmp(&g, &fallback, sizeof(g)), 0);
    EXPECT_GE(R_TextWidthForTtf("abc", 0, &ttf, 20, 0), 0);
  }
}

// Closing the library forgets every face: the next glyph loads the face again in the new one.
TEST_F(FontSystemTest, FacesGoWithTheLibrary) {
  TtfDef* ttf = q7test::RegisterTestFont(R_CONSOLE_FONT_NAME, q7test::kConsoleFontFile);
  ASSERT_NE(ttf, nullptr);
  ASSERT_TRUE(R_LoadFontFace(ttf));
  R_ShutdownFontSystem();
  EXPECT_EQ(ttf->ftFace, nullptr);
  EXPECT_FALSE(R_FontSystemStarted());
  GlyphRecord g;
  R_GetGlyphForTtf(ttf, 20, 'M', 0, &g);
  EXPECT_NE(ttf->ftFace, nullptr);
  EXPECT_EQ(g.character, static_cast<uint32_t>('M'));
  EXPECT_GT(g.advance, 0);
}

}  // namespace

namespace {

// Both button sets ascend by code (the lookup stops at the first larger code); the sticks'
// presses (26 and 29) exist only on the PlayStation-style pad.
TEST(ButtonGlyphTest, TheSetsAscendAndOnlyThePlayStationPadHasStickPresses) {
  for (bool playStation : {false, true}) {
    int count = 0;
    const ButtonGlyphDef* table = R_ButtonGlyphTable(playStation, &count);
    EXPECT_EQ(count, playStation ? 20 : 18);
    bool has26 = false;
    for (int i = 0; i < count; i++) {
      if (i > 0) {
        EXPECT_LT(table[i - 1].code, table[i].code);
      }
      has26 |= table[i].code == 26;
      EXPECT_NE(table[i].materialName, nullptr);
    }
    EXPECT_EQ(has26, playStation);
  }
  ButtonGlyph out;
  EXPECT_FALSE(R_GetButtonGlyph(7, 20, 1.0f, &out)) << "no row";
  EXPECT_FALSE(R_GetButtonGlyph(-1, 20, 1.0f, &out));
}

}  // namespace

namespace {

// A font's asset that goes with its zone takes its face with it, and the font finds the asset
// again once a zone brings one back. Run apart: the registry is emptied.
TEST(FontZoneTest, AFontFollowsItsAssetThroughItsZonesUnload) {
  EXPECT_EXIT(
      {
        TtfDef* first = q7test::RegisterTestFont("fonts/zone_font", q7test::kDefaultFontFile);
        const FontHandle* font = R_RegisterFont("fonts/zone_font", 30);
        GlyphRecord g;
        R_GetGlyph(font, 'a', &g);
        const bool loaded = first && first->ftFace && g.advance > 0;
        DB_ResetPoolsForVideoRestart();
        R_ReleaseZoneFonts(0);
        const bool dropped = !first->ftFace && !font->ttf;
        R_GetGlyph(font, 'a', &g);
        const bool fallback = g.advance == 0;
        TtfDef* again = q7test::RegisterTestFont("fonts/zone_font", q7test::kDefaultFontFile);
        R_GetGlyph(font, 'a', &g);
        const bool found = font->ttf == again && g.advance > 0;
        exit(loaded && dropped && fallback && found ? 0 : 1 + loaded + 2 * dropped + 4 * fallback);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
