// The glyph cache and the rasterisers against FreeType's own facilities, and the UTF-8 decoder
// against the C library's; compare the lines of one pair in one run.
//   BM_GlyphCacheHit / BM_FreeTypeSBitCacheHit: 96 cached glyphs at 20 pixels looked up again.
//   BM_OwnDistanceField / BM_FreeTypeSdfRenderer: one glyph loaded at 64 pixels and turned
//     into a 16-pixel distance field.
//   BM_DecodeUtf8 / BM_Mbrtowc: a mixed Latin, Greek, CJK and emoji text decoded.
#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_CACHE_H
#include FT_MODULE_H

#include <clocale>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "render/resources/r_font.h"
#include "render/resources/r_glyph.h"
#include "render/resources/r_glyph_raster.h"
#include "render/resources/r_utf8.h"

namespace {

// The engine and FreeType contenders open the same font bytes, held once by FontBytes, and both
// decoders read the one string from MixedText. Setup stays outside the timed loops, and results go
// through DoNotOptimize so that the work is not dropped. Benchmarks that need a font, a library or
// a locale skip with an error when they cannot get it.
constexpr char kFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kHeight = 20;
constexpr int kSdfHeight = 64;
constexpr int kSpread = 16;

// A file that cannot be opened gives an empty vector, not an error; the FreeType benchmarks test
// for that with empty().
std::vector<uint8_t> ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FreeType does not copy the memory a face is opened on, so these bytes must outlive the faces;
// the static is filled on first use and must not be resized afterwards.
std::vector<uint8_t>& FontBytes() {
  static std::vector<uint8_t> bytes = ReadFile(kFontFile);
  return bytes;
}

TtfDef* EngineFont() {
  static TtfDef ttf = {"fonts/bench", 0, nullptr, nullptr};
  // The bytes are attached once, but R_LoadFontFace runs on every call, so a failed load returns
  // null here and is tried again by the next caller.
  if (!ttf.file) {
    ttf.file = FontBytes().data();
    ttf.fileLen = static_cast<uint32_t>(FontBytes().size());
  }
  return R_LoadFontFace(&ttf) ? &ttf : nullptr;
}

void BM_GlyphCacheHit(benchmark::State& state) {
  TtfDef* ttf = EngineFont();
  if (!ttf) {
    state.SkipWithError("no font");
    return;
  }
  GlyphRecord g;
  // An untimed first request for codes 32 to 127, the same 96 keys that the timed loop repeats and
  // SetItemsProcessed counts.
  for (int c = 32; c < 128; c++) R_GetGlyphForTtf(ttf, kHeight, c, 0, &g);
  int sum = 0;
  for (auto _ : state) {
    for (int c = 32; c < 128; c++) {
      R_GetGlyphForTtf(ttf, kHeight, c, 0, &g);
      sum += g.advance;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 96);
}
BENCHMARK(BM_GlyphCacheHit);

// The cache manager calls this when it needs a face. The id is ignored because there is only one
// font, so any id opens the same bytes.
FT_Error RequestFace(FTC_FaceID, FT_Library library, FT_Pointer, FT_Face* face) {
  return FT_New_Memory_Face(library, FontBytes().data(), static_cast<FT_Long>(FontBytes().size()), 0, face);
}

void BM_FreeTypeSBitCacheHit(benchmark::State& state) {
  FT_Library library;
  FTC_Manager manager;
  FTC_SBitCache sbits;
  FTC_CMapCache cmaps;
  // The order matters: the manager needs the library and both caches need the manager. The chain
  // stops at the first failure, and the zeros ask for the manager's default limits.
  if (FontBytes().empty() || FT_Init_FreeType(&library) || FTC_Manager_New(library, 0, 0, 0, RequestFace, nullptr, &manager) ||
      FTC_SBitCache_New(manager, &sbits) || FTC_CMapCache_New(manager, &cmaps)) {
    state.SkipWithError("no FreeType cache");
    return;
  }
  FTC_ImageTypeRec type = {};
  type.face_id = reinterpret_cast<FTC_FaceID>(1);
  // A width of zero means the same as the height, so glyphs are 20 x 20 pixels per em.
  type.width = 0;
  type.height = kHeight;
  type.flags = FT_LOAD_RENDER;
  FTC_SBit sbit;
  for (int c = 32; c < 128; c++) FTC_SBitCache_Lookup(sbits, &type, FTC_CMapCache_Lookup(cmaps, type.face_id, 0, c), &sbit, nullptr);
  int sum = 0;
  for (auto _ : state) {
    for (int c = 32; c < 128; c++) {
      // Characters reach the cache through the face's character map, as the engine's do.
      const FT_UInt index = FTC_CMapCache_Lookup(cmaps, type.face_id, 0, static_cast<FT_UInt32>(c));
      // With no node requested the entry is not locked and a later lookup may evict it, so the
      // advance is read at once.
      FTC_SBitCache_Lookup(sbits, &type, index, &sbit, nullptr);
      sum += sbit->xadvance;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * 96);
  // The manager owns its caches and faces, so it goes before the library they belong to.
  FTC_Manager_Done(manager);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeSBitCacheHit);

// Each round loads the outline again: FreeType's renderer consumes it.
void LoadOutline(FT_Face face, int character) {
  FT_Size_RequestRec request = {};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  // Sizes are in 1/64 pixel: 64 * 64 = 4096 asks for 64 pixels, measured from ascender to
  // descender rather than per em.
  request.height = kSdfHeight * 64;
  FT_Request_Size(face, &request);
  FT_Load_Char(face, static_cast<FT_ULong>(character), FT_LOAD_NO_BITMAP);
}

void BM_OwnDistanceField(benchmark::State& state) {
  TtfDef* ttf = EngineFont();
  if (!ttf) {
    state.SkipWithError("no font");
    return;
  }
  std::vector<uint8_t> atlas(256 * 256);
  for (auto _ : state) {
    // This changes the size of the face in the static TtfDef, which BM_GlyphCacheHit also uses.
    LoadOutline(ttf->ftFace, 'g');
    // Built anew each round, so nothing the rasteriser may change in it carries over to the next.
    GlyphPlacement placement = {atlas.data(), 0, 0, 256, 0, 0, 256, 256};
    R_RasteriseDistanceField(ttf->ftFace->glyph, &placement);
    benchmark::DoNotOptimize(atlas.data());
  }
}
BENCHMARK(BM_OwnDistanceField);

void BM_FreeTypeSdfRenderer(benchmark::State& state) {
  FT_Library library;
  FT_Face face;
  if (FontBytes().empty() || FT_Init_FreeType(&library) ||
      FT_New_Memory_Face(library, FontBytes().data(), static_cast<FT_Long>(FontBytes().size()), 0, &face)) {
    state.SkipWithError("no FreeType");
    return;
  }
  FT_Int spread = kSpread;
  // Set on the library's renderer module, so it must come before the first render.
  FT_Property_Set(library, "sdf", "spread", &spread);
  for (auto _ : state) {
    LoadOutline(face, 'g');
    if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_SDF) != 0) {
      state.SkipWithError("no sdf renderer");
      break;
    }
    benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeSdfRenderer);

const std::string& MixedText() {
  static std::string text = [] {
    std::string unit = "Plain words, caf\xC3\xA9 na\xC3\xAFve \xCE\xB1\xCE\xB2\xCE\xB3 \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9F\x98\x80 ";
    // Whole units are appended until at least 4096 bytes are reached, so no multi-byte sequence is
    // cut at the end.
    std::string all;
    while (all.size() < 4096) all += unit;
    return all;
  }();
  return text;
}

void BM_DecodeUtf8(benchmark::State& state) {
  const std::string& text = MixedText();
  int64_t sum = 0;
  for (auto _ : state) {
    for (const char* p = text.c_str(); *p;) {
      int length = 1;
      sum += R_DecodeUtf8Char(p, &length);
      p += length;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeUtf8);

void BM_Mbrtowc(benchmark::State& state) {
  // mbrtowc decodes by the LC_CTYPE locale, and a program starts in "C". The change is
  // process-wide and stays after this benchmark.
  if (!setlocale(LC_CTYPE, "C.UTF-8")) {
    state.SkipWithError("no C.UTF-8 locale");
    return;
  }
  const std::string& text = MixedText();
  int64_t sum = 0;
  for (auto _ : state) {
    mbstate_t mb = {};
    const char* end = text.c_str() + text.size();
    for (const char* p = text.c_str(); p < end;) {
      wchar_t wc;
      const size_t n = mbrtowc(&wc, p, static_cast<size_t>(end - p), &mb);
      // Zero means a NUL character. The error results, (size_t)-1 and (size_t)-2, are huge as
      // unsigned values, so the test against 4, the longest UTF-8 sequence, catches both.
      if (n == 0 || n > 4) break;
      sum += wc;
      p += n;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_Mbrtowc);

}  // namespace

BENCHMARK_MAIN();
