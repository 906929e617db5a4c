/*
 * Decodes a three-component JPEG into four-byte pixels. The headers are parsed and checked here,
 * planes and row buffers are taken from one scratch block, libjpeg-turbo fills the planes, and
 * rows are then upsampled and converted to RGB. With the built-in row-major callbacks the rows are
 * written while the scan runs; with other callbacks each pixel goes through them after it. The
 * scratch block and the last error are file-wide and unlocked, so one decode may run at a time,
 * and the block must be set before it.
 */
#include "render/resources/r_jpeg_decode.h"

#include <cstddef>
#include <cstring>
#include <emmintrin.h>

#include "render/resources/r_jpeg_color_avx2.h"
#include "render/resources/r_jpeg_lib.h"

constexpr int JPEG_MAX_COMPONENTS = 3;
// 0xFF can mean "none" because Jpeg_GetMarker reads past runs of 0xFF and so does not return it as
// a marker code.
constexpr int JPEG_MARKER_NONE = 0xFF;
constexpr int JPEG_ALIGN = 16;

namespace {

// A bump allocator: used only grows, and single allocations are not given back. Clearing the block
// and setting it again starts from zero.
struct JpegScratch {
  uint8_t* base;
  uint32_t size;
  uint32_t used;
};

struct JpegComponent {
  // h and v are the sampling factors, 1 to 4, relative to the largest in the image; tq is the
  // quantisation table number, 0 to 3.
  int id, h, v, tq;
  uint32_t width, height;    // samples at the component's own resolution
  uint32_t pitch, rows;      // the plane: whole MCUs
  uint8_t* plane;
  uint8_t* line;             // one upsampled row, width + 3 bytes
};

// Input reads past the end yield 0.
struct JpegReader {
  // pos stays at or below length, which lets Jpeg_Skip subtract the two without wrapping.
  const uint8_t* data;
  uint32_t length;
  uint32_t pos;
  int width, height, components;
  int hmax, vmax;
  JpegComponent comp[JPEG_MAX_COMPONENTS];
};

JpegScratch s_jpegScratch;
const char* s_jpegError;

}  // namespace

// While a block is set, a further call is ignored; Jpeg_ClearScratchBlock has to come first to
// change blocks or to reuse the same one from its start.
void Jpeg_SetScratchBlock(void* base, uint32_t size) {
  if (s_jpegScratch.base) return;
  s_jpegScratch = {static_cast<uint8_t*>(base), size, 0};
}

// Forgets the block without freeing it; the memory stays the caller's.
void Jpeg_ClearScratchBlock() { s_jpegScratch = {}; }

// The last reason given to Jpeg_Fail. Success does not clear it and some failures return 0 without
// a reason, so the return value decides whether a call failed.
const char* Jpeg_GetLastError() { return s_jpegError; }
uint32_t Jpeg_GetScratchUsedForTest() { return s_jpegScratch.used; }

// Returns 0 so that a parser can fail in one statement. The pointer is kept, not the text, so the
// string must outlive the call.
static int Jpeg_Fail(const char* reason) {
  s_jpegError = reason;
  return 0;
}

// A request that would reach the end of the block fails.
static uint8_t* Jpeg_ScratchAlloc(uint64_t n) {
  // The sum is made in 64 bits, so a huge request cannot wrap. With 900 of 1000 bytes used, 99
  // more succeed and 100 fail.
  if (!s_jpegScratch.base || s_jpegScratch.used + n >= s_jpegScratch.size) return nullptr;
  uint8_t* p = s_jpegScratch.base + s_jpegScratch.used;
  s_jpegScratch.used += static_cast<uint32_t>(n);
  return p;
}

static int Jpeg_Get8(JpegReader* r) { return r->pos < r->length ? r->data[r->pos++] : 0; }
static int Jpeg_Get16(JpegReader* r) {
  // The high byte is read in a statement of its own because C++ does not fix the order in which
  // the two operands of | are evaluated.
  int hi = Jpeg_Get8(r);
  return (hi << 8) | Jpeg_Get8(r);
}
// Comparing with the bytes left, not adding first, keeps a large n from overflowing; a skip past
// the end stops at the end.
static void Jpeg_Skip(JpegReader* r, uint32_t n) { r->pos = n > r->length - r->pos ? r->length : r->pos + n; }
static bool Jpeg_AtEnd(const JpegReader* r) { return r->pos >= r->length; }

// A byte that is not 0xFF is consumed and reported as no marker, so repeated calls walk over stray
// bytes. Several 0xFF bytes may precede the code.
static int Jpeg_GetMarker(JpegReader* r) {
  int x = Jpeg_Get8(r);
  if (x != 0xFF) return JPEG_MARKER_NONE;
  while (x == 0xFF) {
    if (Jpeg_AtEnd(r)) return JPEG_MARKER_NONE;
    x = Jpeg_Get8(r);
  }
  return x;
}

// Checks the tables and stores nothing, since JpegLib_DecodePlanes later gets the whole file
// again. The segment length counts its own two bytes, hence the - 2.
static int Jpeg_CheckHuffmanTables(JpegReader* r) {
  int left = Jpeg_Get16(r) - 2;
  while (left > 0) {
    int q = Jpeg_Get8(r);
    // The high four bits are the table class (0 DC, 1 AC), the low four its number.
    if ((q >> 4) > 1 || (q & 15) > 3) return Jpeg_Fail("bad DHT header");
    int counts[16];
    int total = 0;
    for (int& c : counts) total += c = Jpeg_Get8(r);
    // Canonical codes: every length's codes must fit below its limit.
    uint32_t code = 0;
    for (int len = 1; len <= 16; len++) {
      // code is the first free code of this length. Two codes of length 1 use up both (2 <= 2);
      // after doubling to 4, one code of length 2 makes 5 > 4 and fails.
      code += static_cast<uint32_t>(counts[len - 1]);
      if (code > (1u << len)) return Jpeg_Fail("bad code lengths");
      code <<= 1;
    }
    Jpeg_Skip(r, static_cast<uint32_t>(total));
    // A table takes one header byte, 16 counts and one byte per symbol. The segment must end
    // exactly with a table, so a negative rest fails too.
    left -= 17 + total;
  }
  return left == 0;
}

// Accepts 8-bit tables only, each one header byte and 64 values: a segment length of 132 leaves
// 130, which is two tables.
static int Jpeg_CheckQuantTables(JpegReader* r) {
  int left = Jpeg_Get16(r) - 2;
  while (left > 0) {
    int q = Jpeg_Get8(r);
    if ((q >> 4) != 0) return Jpeg_Fail("bad DQT type");
    if ((q & 15) > 3) return Jpeg_Fail("bad DQT table");
    Jpeg_Skip(r, 64);
    left -= 65;
  }
  return left == 0;
}

// Handles one segment before the frame header and returns 1 to go on. A marker not listed here,
// such as a start of scan before any frame, ends the parse with 0.
static int Jpeg_ProcessMarker(JpegReader* r, int marker) {
  if (marker == JPEG_MARKER_NONE) return Jpeg_Fail("expected marker");
  if (marker == 0xC4) return Jpeg_CheckHuffmanTables(r);
  if (marker == 0xDB) return Jpeg_CheckQuantTables(r);
  if (marker == 0xDD) {
    if (Jpeg_Get16(r) != 4) return Jpeg_Fail("bad DRI len");
    // The restart interval is read to move past it and is not kept.
    Jpeg_Get16(r);
    return 1;
  }
  if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {
    int len = Jpeg_Get16(r);
    // The length includes its own two bytes; anything smaller would make the subtraction below
    // negative.
    if (len < 2) return 0;
    Jpeg_Skip(r, static_cast<uint32_t>(len - 2));
    return 1;
  }
  return 0;
}

// Reads size and sampling factors. The zero checks matter later: Jpeg_AllocateBuffers divides by
// the width, and the factors are divisors too.
static int Jpeg_ParseFrame(JpegReader* r) {
  int len = Jpeg_Get16(r);
  if (len < 11) return Jpeg_Fail("bad SOF len");
  if (Jpeg_Get8(r) != 8) return Jpeg_Fail("only 8-bit");
  r->height = Jpeg_Get16(r);
  if (r->height == 0) return Jpeg_Fail("no header height");
  r->width = Jpeg_Get16(r);
  if (r->width == 0) return Jpeg_Fail("0 width");
  r->components = Jpeg_Get8(r);
  if (r->components != 1 && r->components != 3) return Jpeg_Fail("bad component count");
  // Three bytes follow per component, so the length must be 11 for one and 17 for three.
  if (len != 8 + 3 * r->components) return Jpeg_Fail("bad SOF len");
  r->hmax = r->vmax = 1;
  for (int i = 0; i < r->components; i++) {
    JpegComponent& c = r->comp[i];
    c.id = Jpeg_Get8(r);
    // Numbering from 0 and from 1 are both accepted.
    if (c.id != i && c.id != i + 1) return Jpeg_Fail("bad component ID");
    int q = Jpeg_Get8(r);
    c.h = q >> 4;
    if (c.h < 1 || c.h > 4) return Jpeg_Fail("bad H");
    c.v = q & 15;
    if (c.v < 1 || c.v > 4) return Jpeg_Fail("bad V");
    c.tq = Jpeg_Get8(r);
    if (c.tq > 3) return Jpeg_Fail("bad TQ");
    if (c.h > r->hmax) r->hmax = c.h;
    if (c.v > r->vmax) r->vmax = c.v;
  }
  return 1;
}

// Walks the segments until a sequential frame header (0xC0 or 0xC1); progressive files are
// refused. The reader ends just behind the frame header.
static int Jpeg_ParseHeader(JpegReader* r) {
  if (Jpeg_GetMarker(r) != 0xD8) return Jpeg_Fail("no SOI");
  int m = Jpeg_GetMarker(r);
  while (m != 0xC0 && m != 0xC1) {
    if (m == 0xC2) return Jpeg_Fail("progressive jpeg");
    if (!Jpeg_ProcessMarker(r, m)) return 0;
    m = Jpeg_GetMarker(r);
    // Stray bytes between segments are passed over one at a time, and the end check stops the loop
    // on a truncated file. Directly after the start marker they fail instead, in
    // Jpeg_ProcessMarker.
    while (m == JPEG_MARKER_NONE) {
      if (Jpeg_AtEnd(r)) return Jpeg_Fail("no SOF");
      m = Jpeg_GetMarker(r);
    }
  }
  return Jpeg_ParseFrame(r);
}

// Needs no scratch block. Each output pointer may be null, and on failure none is written.
// One-component images succeed here although Jpeg_DecodeToCallbacks refuses them.
int Jpeg_GetInfo(const uint8_t* data, int length, int* outWidth, int* outHeight, int* outComponents) {
  if (!data || length < 0) return Jpeg_Fail("no SOI");
  JpegReader r = {};
  r.data = data;
  r.length = static_cast<uint32_t>(length);
  if (!Jpeg_ParseHeader(&r)) return 0;
  if (outWidth) *outWidth = r.width;
  if (outHeight) *outHeight = r.height;
  if (outComponents) *outComponents = r.components;
  return 1;
}

static uint32_t Jpeg_CeilDiv(uint32_t a, uint32_t b) { return (a + b - 1) / b; }

// The planes at whole MCUs, then one row buffer a component: the part of the work that needs
// memory, all from the scratch block.
static int Jpeg_AllocateBuffers(JpegReader* r) {
  const uint32_t w = static_cast<uint32_t>(r->width), h = static_cast<uint32_t>(r->height);
  // Limits width x height x components to 2^30; dividing the limit avoids a product that could
  // overflow.
  if (h > ((1u << 30) / w) / static_cast<uint32_t>(r->components)) return Jpeg_Fail("too large");
  // An MCU covers 8 x hmax by 8 x vmax pixels. For 100 x 60 with chroma halved both ways that is 7
  // x 4 MCUs: the Y plane is 112 x 64, and a chroma plane is 56 x 32 with 50 x 30 samples in use.
  const uint32_t mcusX = Jpeg_CeilDiv(w, 8u * static_cast<uint32_t>(r->hmax));
  const uint32_t mcusY = Jpeg_CeilDiv(h, 8u * static_cast<uint32_t>(r->vmax));
  for (int i = 0; i < r->components; i++) {
    JpegComponent& c = r->comp[i];
    c.width = Jpeg_CeilDiv(w * static_cast<uint32_t>(c.h), static_cast<uint32_t>(r->hmax));
    c.height = Jpeg_CeilDiv(h * static_cast<uint32_t>(c.v), static_cast<uint32_t>(r->vmax));
    c.pitch = mcusX * static_cast<uint32_t>(c.h) * 8u;
    c.rows = mcusY * static_cast<uint32_t>(c.v) * 8u;
    uint8_t* raw = Jpeg_ScratchAlloc(static_cast<uint64_t>(c.pitch) * c.rows + (JPEG_ALIGN - 1));
    if (!raw) return Jpeg_Fail("outofmem");
    const uintptr_t at = reinterpret_cast<uintptr_t>(raw);
    // The 15 extra bytes pay for moving up to a multiple of 16. An address 5 past one moves 11;
    // the outer remainder turns a move of 16 into 0 when it is aligned already.
    c.plane = raw + ((JPEG_ALIGN - at % JPEG_ALIGN) % JPEG_ALIGN);
  }
  for (int i = 0; i < r->components; i++) {
    // Doubling writes two bytes per input sample, which for an odd width is one more than w, so
    // the buffer must be longer than the row.
    r->comp[i].line = Jpeg_ScratchAlloc(w + 3);
    if (!r->comp[i].line) return Jpeg_Fail("outofmem");
  }
  return 1;
}

// Output row y of component c, upsampled to the image's width.
static void Jpeg_UpsampleRow(const JpegReader* r, const JpegComponent& c, int y) {
  const int hs = r->hmax / c.h, vs = r->vmax / c.v;
  const int hsExact = r->hmax % c.h == 0, vsExact = r->vmax % c.v == 0;
  const int in = static_cast<int>(c.width);
  uint8_t* out = c.line;
  // Ratios that are not whole, such as 3 to 2, or that exceed 2 take the nearest earlier sample
  // without smoothing.
  if (!hsExact || !vsExact || hs > 2 || vs > 2) {
    const uint8_t* row = c.plane + static_cast<size_t>(y * c.v / r->vmax) * c.pitch;
    for (int x = 0; x < r->width; x++) out[x] = row[x * c.h / r->hmax];
    return;
  }
  const int nearRow = y / vs;
  int farRow = nearRow;
  if (vs == 2) {
    // Each output row lies closer to one plane row and mixes in the next nearest: row 4 uses rows
    // 2 and 1, row 5 uses 2 and 3. The clamps repeat the edge row at top and bottom, so padding
    // rows are not read.
    farRow = (y & 1) ? nearRow + 1 : nearRow - 1;
    if (farRow < 0) farRow = 0;
    if (farRow >= static_cast<int>(c.height)) farRow = static_cast<int>(c.height) - 1;
  }
  const uint8_t* nearP = c.plane + static_cast<size_t>(nearRow) * c.pitch;
  const uint8_t* farP = c.plane + static_cast<size_t>(farRow) * c.pitch;
  if (hs == 1 && vs == 1) {
    memcpy(out, nearP, static_cast<size_t>(r->width));
  } else if (hs == 1) {
    // Three parts near to one part far, rounded: 100 and 60 give 362 >> 2 = 90.
    for (int x = 0; x < r->width; x++) out[x] = static_cast<uint8_t>((3 * nearP[x] + farP[x] + 2) >> 2);
  } else if (vs == 1) {
    // A single sample has no neighbour, and the general code below would read nearP[1].
    if (in == 1) {
      out[0] = out[1] = nearP[0];
      return;
    }
    // The outermost outputs copy the edge samples; the others mix 3 to 1 with the neighbour on
    // their side. Samples 100 and 60 become 100, 90, 70, 60.
    out[0] = nearP[0];
    out[1] = static_cast<uint8_t>((nearP[0] * 3 + nearP[1] + 2) >> 2);
    for (int i = 1; i < in - 1; i++) {
      const int n = 3 * nearP[i] + 2;
      out[i * 2] = static_cast<uint8_t>((n + nearP[i - 1]) >> 2);
      out[i * 2 + 1] = static_cast<uint8_t>((n + nearP[i + 1]) >> 2);
    }
    out[(in - 1) * 2] = static_cast<uint8_t>((nearP[in - 1] * 3 + nearP[in - 2] + 2) >> 2);
    out[(in - 1) * 2 + 1] = nearP[in - 1];
  } else {
    // t1 is a column already mixed vertically, scaled by 4. Mixing two columns 3 to 1 scales by
    // 16, hence + 8 and >> 4: near 100, 60 and far 80, 40 give columns 380 and 220, and outputs
    // 95, 85, 65, 55.
    int t1 = 3 * nearP[0] + farP[0];
    out[0] = static_cast<uint8_t>((t1 + 2) >> 2);
    int i = 1;
    // Eight columns at a time: the same sums in 16 bits, the two outputs of a column interleaved.
    const __m128i zero = _mm_setzero_si128(), three = _mm_set1_epi16(3), eight = _mm_set1_epi16(8);
    for (; i + 8 <= in; i += 8) {
      const auto column = [&](int at) {
        const __m128i n = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(nearP + at)), zero);
        const __m128i f = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(farP + at)), zero);
        return _mm_add_epi16(_mm_mullo_epi16(n, three), f);
      };
      // tp is the column to the left of tc, so a is the output between them nearer tp and b the
      // one nearer tc. The largest sum, 4088, fits 16 bits.
      const __m128i tp = column(i - 1), tc = column(i);
      const __m128i a = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(tp, three), tc), eight), 4);
      const __m128i b = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(tc, three), tp), eight), 4);
      const __m128i pairs = _mm_packus_epi16(_mm_unpacklo_epi16(a, b), _mm_unpackhi_epi16(a, b));
      // The pairs start at the odd position i * 2 - 1, because out[0] was written before the loop.
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 2 - 1), pairs);
    }
    // The vector loop does not update t1, so the column before i is computed again; the scalar
    // loop and the last output both depend on it.
    if (i > 1) t1 = 3 * nearP[i - 1] + farP[i - 1];
    for (; i < in; i++) {
      const int t0 = t1;
      t1 = 3 * nearP[i] + farP[i];
      out[i * 2 - 1] = static_cast<uint8_t>((3 * t0 + t1 + 8) >> 4);
      out[i * 2] = static_cast<uint8_t>((3 * t1 + t0 + 8) >> 4);
    }
    out[in * 2 - 1] = static_cast<uint8_t>((t1 + 2) >> 2);
  }
}

// Takes a 16.16 value with the rounding half already added. Negative sums occur for strong colours
// and are cut to 0.
static uint8_t Jpeg_Clamp(int v) {
  v >>= 16;
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

constexpr int JPEG_COLOR_CHUNK = 256;

struct JpegRgb8 {
  __m128i r, g, b;  // eight bytes each, in the low half
};

// Eight pixels in the same 16.16 arithmetic, exactly, as 16-bit lanes: each constant is split
// into a multiple of 65536 and a 16-bit rest, so that the products are pairwise 16-bit
// multiply-adds. yy holds Y, u and v hold Cb - 128 and Cr - 128.
static inline __attribute__((always_inline)) void Jpeg_Rgb16(__m128i yy, __m128i u, __m128i v, __m128i* r, __m128i* g,
                                                              __m128i* b) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i kR = _mm_set1_epi32(26345);                       // 91881 - 65536, on v
  const __m128i kG = _mm_set1_epi32((-22554 * 65536) + 18734);    // v x 18734 - u x 22554; 46802 = 65536 - 18734
  const __m128i kB = _mm_set1_epi32(-14942 * 65536);              // 116130 = 131072 - 14942, on u
  const __m128i round = _mm_set1_epi32(32768);
  const __m128i vuLo = _mm_unpacklo_epi16(v, u), vuHi = _mm_unpackhi_epi16(v, u);
  const __m128i yLo = _mm_add_epi32(_mm_unpacklo_epi16(zero, yy), round);
  const __m128i yHi = _mm_add_epi32(_mm_unpackhi_epi16(zero, yy), round);
  const __m128i vLo = _mm_unpacklo_epi16(zero, v), vHi = _mm_unpackhi_epi16(zero, v);
  const __m128i uLo = _mm_slli_epi32(_mm_unpacklo_epi16(zero, u), 1), uHi = _mm_slli_epi32(_mm_unpackhi_epi16(zero, u), 1);
  // The shift drops the fraction and keeps the sign, so values below 0 or above 255 survive in the
  // 16-bit lanes until the later unsigned pack clamps them.
  const auto channel = [](__m128i lo, __m128i hi) { return _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16)); };
  *r = channel(_mm_add_epi32(_mm_add_epi32(yLo, vLo), _mm_madd_epi16(vuLo, kR)),
               _mm_add_epi32(_mm_add_epi32(yHi, vHi), _mm_madd_epi16(vuHi, kR)));
  *g = channel(_mm_add_epi32(_mm_sub_epi32(yLo, vLo), _mm_madd_epi16(vuLo, kG)),
               _mm_add_epi32(_mm_sub_epi32(yHi, vHi), _mm_madd_epi16(vuHi, kG)));
  *b = channel(_mm_add_epi32(_mm_add_epi32(yLo, uLo), _mm_madd_epi16(vuLo, kB)),
               _mm_add_epi32(_mm_add_epi32(yHi, uHi), _mm_madd_epi16(vuHi, kB)));
}

// Loads exactly eight bytes from each row, so a run of eight at the end of a buffer is not
// overread.
static inline __attribute__((always_inline)) JpegRgb8 Jpeg_YCbCrToRgb8(const uint8_t* y, const uint8_t* cb,
                                                                         const uint8_t* cr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i yy = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(y)), zero);
  const __m128i u = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero), bias);
  const __m128i v = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero), bias);
  __m128i r, g, b;
  Jpeg_Rgb16(yy, u, v, &r, &g, &b);
  return {_mm_packus_epi16(r, zero), _mm_packus_epi16(g, zero), _mm_packus_epi16(b, zero)};
}

// The scalar form for leftover pixels; its constants must match the vector code or row ends would
// differ in colour. Y 100, Cb 128, Cr 228 gives 240, 29, 100.
static void Jpeg_YCbCrToRgb1(uint8_t y, uint8_t cb, uint8_t cr, uint8_t* r, uint8_t* g, uint8_t* b) {
  const int yFixed = (y << 16) + 32768;
  const int u = cb - 128, v = cr - 128;
  *r = Jpeg_Clamp(yFixed + v * 91881);
  *g = Jpeg_Clamp(yFixed - v * 46802 - u * 22554);
  *b = Jpeg_Clamp(yFixed + u * 116130);
}

// A run of pixels at once, eight at a time, into three channel rows; the callbacks follow.
static void Jpeg_YCbCrToRgbRun(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* r,
                               uint8_t* g, uint8_t* b) {
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const JpegRgb8 rgb = Jpeg_YCbCrToRgb8(y + i, cb + i, cr + i);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(r + i), rgb.r);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(g + i), rgb.g);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(b + i), rgb.b);
  }
  for (; i < count; i++) Jpeg_YCbCrToRgb1(y[i], cb[i], cr[i], r + i, g + i, b + i);
}

static bool Jpeg_HasAvx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
// Set once during static initialisation. Code running before that would see false and take the
// SSE2 path, which gives the same pixels.
const bool s_jpegAvx2 = Jpeg_HasAvx2();

// A whole row straight into R, G, B, 255 pixels, 32 at a time where the processor has AVX2, else
// sixteen.
static void Jpeg_YCbCrToRgbaRow(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int count, uint8_t* out) {
  const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
  const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi16(128);
  // Each loop continues at the i the previous one left. With AVX2, 61 pixels are done as 32 + 16 +
  // 8 + 5; without it as 48 + 8 + 5.
  int i = s_jpegAvx2 ? Jpeg_YCbCrToRgbaRowAvx2(y, cb, cr, count, out) : 0;
  for (; i + 16 <= count; i += 16) {
    const __m128i y8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    const __m128i cb8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb + i));
    const __m128i cr8 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr + i));
    __m128i r0, g0, b0, r1, g1, b1;
    Jpeg_Rgb16(_mm_unpacklo_epi8(y8, zero), _mm_sub_epi16(_mm_unpacklo_epi8(cb8, zero), bias),
               _mm_sub_epi16(_mm_unpacklo_epi8(cr8, zero), bias), &r0, &g0, &b0);
    Jpeg_Rgb16(_mm_unpackhi_epi8(y8, zero), _mm_sub_epi16(_mm_unpackhi_epi8(cb8, zero), bias),
               _mm_sub_epi16(_mm_unpackhi_epi8(cr8, zero), bias), &r1, &g1, &b1);
    const __m128i r = _mm_packus_epi16(r0, r1), g = _mm_packus_epi16(g0, g1), b = _mm_packus_epi16(b0, b1);
    const __m128i rgLo = _mm_unpacklo_epi8(r, g), rgHi = _mm_unpackhi_epi8(r, g);
    const __m128i baLo = _mm_unpacklo_epi8(b, opaque), baHi = _mm_unpackhi_epi8(b, opaque);
    __m128i* to = reinterpret_cast<__m128i*>(out + i * 4);
    _mm_storeu_si128(to, _mm_unpacklo_epi16(rgLo, baLo));
    _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(rgLo, baLo));
    _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(rgHi, baHi));
    _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(rgHi, baHi));
  }
  for (; i + 8 <= count; i += 8) {
    const JpegRgb8 rgb = Jpeg_YCbCrToRgb8(y + i, cb + i, cr + i);
    const __m128i rg = _mm_unpacklo_epi8(rgb.r, rgb.g), ba = _mm_unpacklo_epi8(rgb.b, opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4), _mm_unpacklo_epi16(rg, ba));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i * 4 + 16), _mm_unpackhi_epi16(rg, ba));
  }
  for (; i < count; i++) {
    Jpeg_YCbCrToRgb1(y[i], cb[i], cr[i], out + i * 4, out + i * 4 + 1, out + i * 4 + 2);
    out[i * 4 + 3] = 255;
  }
}

// Besides giving a byte offset, its address is a signal: together with Jpeg_StoreRgbOpaque it
// selects direct row output in Jpeg_DecodeToCallbacks. Jpeg_WriteRows repeats this formula, so the
// two must change together.
int Jpeg_RowMajorPixelOffset(int x, int y, int, int, int components, int pitch, void*, void*) {
  return y * pitch + x * components;
}

// Must write the same four bytes as Jpeg_YCbCrToRgbaRow, which takes its place in direct row
// output.
void Jpeg_StoreRgbOpaque(uint8_t* pixel, uint8_t r, uint8_t g, uint8_t b) {
  pixel[0] = r;
  pixel[1] = g;
  pixel[2] = b;
  pixel[3] = 255;
}

// Row y's three components at the image's resolution: a component at that resolution is read
// in place, the others are upsampled into their row buffers.
static void Jpeg_ComponentRows(const JpegReader& r, int y, const uint8_t** line) {
  // Expects three components. Pointers into a row buffer hold until the next call, which
  // overwrites it.
  for (int i = 0; i < 3; i++) {
    const JpegComponent& c = r.comp[i];
    if (c.h == r.hmax && c.v == r.vmax) {
      line[i] = c.plane + static_cast<size_t>(y) * c.pitch;
      continue;
    }
    Jpeg_UpsampleRow(&r, c, y);
    line[i] = c.line;
  }
}

// The row-major RGBA callbacks are the caller's rows themselves: whole rows, no calls, written
// while the scan goes on, as soon as every sample a row reads is decoded.
struct JpegRowOutput {
  const JpegReader* reader;
  uint8_t* dest;
  int firstX, firstY, pitch;
  // The first row not yet written. It only rises, so overlapping requests write no row twice.
  int nextY;
};

// Writes from nextY up to, but not including, end; an end already reached does nothing.
static void Jpeg_WriteRows(JpegRowOutput* out, int end) {
  const JpegReader& r = *out->reader;
  for (; out->nextY < end; out->nextY++) {
    const int y = out->nextY;
    const uint8_t* line[3];
    Jpeg_ComponentRows(r, y, line);
    // Computed in ptrdiff_t, so on 64-bit targets a large destination does not overflow int.
    const ptrdiff_t offset = static_cast<ptrdiff_t>(out->firstY + y) * out->pitch + static_cast<ptrdiff_t>(out->firstX) * 4;
    Jpeg_YCbCrToRgbaRow(line[0], line[1], line[2], r.width, out->dest + offset);
  }
}

// The image rows whose samples are all decoded after that many MCU rows: a component's output
// row reads its plane row y × V / Vmax and, upsampled vertically, the one below it.
static void Jpeg_RowsDecoded(void* user, uint32_t mcuRows) {
  auto* out = static_cast<JpegRowOutput*>(user);
  const JpegReader& r = *out->reader;
  int64_t ready = r.height;
  for (int i = 0; i < 3; i++) {
    const JpegComponent& c = r.comp[i];
    const int64_t rows = static_cast<int64_t>(mcuRows) * c.v * 8;
    // A component with all its rows decoded sets no limit, which lets the last image rows through.
    if (rows >= static_cast<int64_t>(c.height)) continue;
    // With chroma halved vertically, one MCU row gives 16 Y rows (limit 15) and 8 chroma rows
    // (limit 7 x 2 = 14). Rows 0-13 are written; row 13 reads chroma rows 6 and 7, while row 15
    // would need row 8.
    const int64_t upTo = (rows - 1) * r.vmax / c.v;
    if (upTo < ready) ready = upTo;
  }
  Jpeg_WriteRows(out, static_cast<int>(ready < 0 ? 0 : ready));
}

// The scans: libjpeg-turbo decodes the component planes at their own resolution; rows is the
// output that follows them, or null.
static int Jpeg_DecodeImage(const JpegReader* reader, JpegRowOutput* rows) {
  const JpegReader& r = *reader;
  JpegLibPlanes planes = {};
  for (int i = 0; i < 3; i++) {
    planes.plane[i] = r.comp[i].plane;
    planes.pitch[i] = r.comp[i].pitch;
    planes.rows[i] = r.comp[i].rows;
    planes.h[i] = r.comp[i].h;
    planes.v[i] = r.comp[i].v;
  }
  if (rows) {
    planes.rowsDecoded = Jpeg_RowsDecoded;
    planes.user = rows;
  }
  const char* reason = nullptr;
  if (!JpegLib_DecodePlanes(r.data, r.length, s_jpegScratch.size, &planes, &reason)) {
    return Jpeg_Fail(reason);
  }
  // Writes whatever the progress calls left over; nextY keeps finished rows from being done again.
  if (rows) Jpeg_WriteRows(rows, r.height);
  return 1;
}

// Upsampling, colour and the two callbacks, row by row, after the scans.
static void Jpeg_DecodeCore(const JpegReader* reader, uint8_t* dest, int maxWidth, int maxHeight, int firstX, int firstY,
                            int pitch, void* user1, void* user2, JpegPixelOffsetFn pixelOffset,
                            JpegStorePixelFn storePixel) {
  const JpegReader& r = *reader;
  uint8_t red[JPEG_COLOR_CHUNK], green[JPEG_COLOR_CHUNK], blue[JPEG_COLOR_CHUNK];
  for (int y = 0; y < r.height; y++) {
    const uint8_t* line[3];
    Jpeg_ComponentRows(r, y, line);
    // Converts in pieces that fit the stack arrays: a width of 600 is done as 256, 256 and 88.
    for (int x0 = 0; x0 < r.width; x0 += JPEG_COLOR_CHUNK) {
      const int count = r.width - x0 < JPEG_COLOR_CHUNK ? r.width - x0 : JPEG_COLOR_CHUNK;
      Jpeg_YCbCrToRgbRun(line[0] + x0, line[1] + x0, line[2] + x0, count, red, green, blue);
      for (int i = 0; i < count; i++) {
        const int offset = pixelOffset(firstX + x0 + i, firstY + y, maxWidth, maxHeight, 4, pitch, user1, user2);
        storePixel(dest + offset, red[i], green[i], blue[i]);
      }
    }
  }
}

// Returns dest, or null on failure. Size and format are checked before any scratch memory is
// taken, and the planes stay allocated after return. With direct row output, a decode that fails
// midway may already have written rows to dest.
uint8_t* Jpeg_DecodeToCallbacks(const uint8_t* data, int length, uint8_t* dest, int maxWidth, int maxHeight,
                                int firstX, int firstY, int components, int pitch, void* user1, void* user2,
                                JpegPixelOffsetFn pixelOffset, JpegStorePixelFn storePixel) {
  if (!data || length < 0 || components != 4 || !pixelOffset || !storePixel) return nullptr;
  JpegReader r = {};
  r.data = data;
  r.length = static_cast<uint32_t>(length);
  // One-component images pass the header parse but stop here, since the later steps index three
  // components.
  if (!Jpeg_ParseHeader(&r) || r.components != 3) return nullptr;
  if (r.width > maxWidth || r.height > maxHeight) return nullptr;
  if (!Jpeg_AllocateBuffers(&r)) return nullptr;
  // The caller's own callbacks run after the scans, outside libjpeg's frames.
  if (pixelOffset == Jpeg_RowMajorPixelOffset && storePixel == Jpeg_StoreRgbOpaque) {
    JpegRowOutput rows = {&r, dest, firstX, firstY, pitch, 0};
    return Jpeg_DecodeImage(&r, &rows) ? dest : nullptr;
  }
  if (!Jpeg_DecodeImage(&r, nullptr)) return nullptr;
  Jpeg_DecodeCore(&r, dest, maxWidth, maxHeight, firstX, firstY, pitch, user1, user2, pixelOffset, storePixel);
  return dest;
}
