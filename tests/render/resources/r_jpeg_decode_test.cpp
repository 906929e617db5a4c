/*
 * Runs the JPEG decoder on files encoded in memory and on hand-built headers, and checks the
 * pixels it stores, the reasons it gives for refusing and the scratch memory it uses. A test makes
 * a gradient image, encodes it, registers a scratch block and starts the decode, which sends
 * pixels back through an offset callback and a store callback. The offset callback also logs its
 * results in a Target, so tests can count stores as well as compare bytes. The registered block
 * and the last error text are state outside the fixture, so a block has to be cleared before
 * another can take its place.
 */
#include "render/resources/r_jpeg_decode.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/jpeg_decode.h"
#include "support/jpeg_encode.h"

namespace {

// Smooth ramps that survive chroma subsampling: red across, green down, blue diagonal.
std::vector<uint8_t> Ramp(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
      // Dividing by width - 1 makes the last column land exactly on 40 + 160 = 200, and height - 1
      // does the same for green, so both sizes must be at least 2. Blue ends at 60 + 120 = 180 in
      // the far corner, where x + y equals width + height - 2.
      p[0] = static_cast<uint8_t>(40 + x * 160 / (width - 1));
      p[1] = static_cast<uint8_t>(40 + y * 160 / (height - 1));
      p[2] = static_cast<uint8_t>(60 + (x + y) * 120 / (width + height - 2));
    }
  }
  return rgb;
}

// The engine's own caller: RGBA rows of pitch bytes; every store is checked against the image.
struct Target {
  std::vector<uint8_t> pixels;
  int pitch = 0;
  // Distinct offsets, kept beside the plain count in stores: when both equal width * height, no
  // pixel was skipped and none was stored twice.
  std::set<int> offsets;
  int stores = 0;
};

// user1 must point to a live Target, because it is used without a null test. The offset comes from
// the pitch argument and not from Target::pitch, so a test that calls the decoder directly can
// leave that field at 0.
int RowMajorOffset(int x, int y, int, int, int components, int pitch, void* user1, void*) {
  auto* t = static_cast<Target*>(user1);
  const int offset = y * pitch + x * components;
  t->offsets.insert(offset);
  t->stores++;
  return offset;
}

// Alpha is fixed at 255 while the destinations start as 0 or 0xAB, so the fourth byte alone shows
// whether a pixel was stored.
void StoreRgba(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
  p[0] = r;
  p[1] = g;
  p[2] = b;
  p[3] = 255;
}

class JpegDecodeTest : public ::testing::Test {
 protected:
  // Clearing on both sides keeps tests independent: a block left registered by one test would make
  // the next test's block be ignored. Several tests do end with a block still set and rely on
  // TearDown.
  void SetUp() override { Jpeg_ClearScratchBlock(); }
  void TearDown() override { Jpeg_ClearScratchBlock(); }

  // Decodes into a tightly packed RGBA buffer of maxW x maxH and returns the decoder's result,
  // null when the file is refused. Target is replaced first, so afterwards its counts and pixels
  // belong to this call alone, even when nothing was stored. The size limits may differ from the
  // image's own size, which is how the refusals for width and height are provoked.
  uint8_t* Decode(const std::vector<uint8_t>& file, int maxW, int maxH, size_t scratchSize) {
    // The vector takes its final size before its address is registered; resizing it while the
    // block is in use could move the memory away from the decoder.
    scratch.assign(scratchSize, 0);
    Jpeg_SetScratchBlock(scratch.data(), static_cast<uint32_t>(scratch.size()));
    target = Target{};
    target.pitch = maxW * 4;
    target.pixels.assign(static_cast<size_t>(target.pitch) * maxH, 0);
    uint8_t* out = Jpeg_DecodeToCallbacks(file.data(), static_cast<int>(file.size()), target.pixels.data(), maxW, maxH,
                                          0, 0, 4, target.pitch, &target, nullptr, RowMajorOffset, StoreRgba);
    Jpeg_ClearScratchBlock();
    return out;
  }

  std::vector<uint8_t> scratch;
  Target target;
};

struct FormCase {
  const char* name;
  int width, height;
  // The cases fill this by position: the second value turns chroma subsampling on, the third sets
  // restarts, the fourth gives a one-component grey file and the fifth a progressive one. Two
  // further values, where present, are the horizontal and vertical sampling factors, such as 1, 2
  // for 4:4:0.
  q7test::JpegForm form;
};

// Close to the source on average, and pixel for pixel close to libjpeg's own decode.
TEST_F(JpegDecodeTest, SequentialFormsDecodeCloseToTheirSourceAndToLibjpeg) {
  const FormCase cases[] = {
      {"4:4:4", 64, 48, {100, false, 0, false, false}},
      {"4:2:0", 64, 48, {100, true, 0, false, false}},
      {"4:2:0 odd size", 37, 29, {100, true, 0, false, false}},
      {"4:2:0 with restarts", 64, 48, {100, true, 1, false, false}},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> src = Ramp(c.width, c.height);
    const std::vector<uint8_t> file = q7test::EncodeJpeg(src, c.width, c.height, c.form);
    int w = 0, h = 0, comps = 0;
    ASSERT_EQ(Jpeg_GetInfo(file.data(), static_cast<int>(file.size()), &w, &h, &comps), 1);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(h, c.height);
    EXPECT_EQ(comps, 3);
    ASSERT_NE(Decode(file, c.width, c.height, 1 << 20), nullptr);
    // The two counts together prove one store per pixel. For the 37 x 29 case both must be 1073,
    // although its blocks reach beyond the image's right and bottom edges.
    EXPECT_EQ(target.stores, c.width * c.height);
    EXPECT_EQ(static_cast<int>(target.offsets.size()), c.width * c.height);
    const q7test::DecodedJpeg ref = q7test::DecodeJpeg(file.data(), file.size());
    int worstRef = 0;
    double sourceError = 0;
    for (int y = 0; y < c.height; y++) {
      for (int x = 0; x < c.width; x++) {
        const uint8_t* got = &target.pixels[static_cast<size_t>(y) * target.pitch + x * 4];
        const uint8_t* want = &src[(static_cast<size_t>(y) * c.width + x) * 3];
        const uint8_t* lib = &ref.rgb[(static_cast<size_t>(y) * c.width + x) * 3];
        for (int k = 0; k < 3; k++) {
          sourceError += std::abs(got[k] - want[k]);
          worstRef = std::max(worstRef, std::abs(got[k] - lib[k]));
        }
        EXPECT_EQ(got[3], 255);
      }
    }
    // The source limit is a mean over all colour samples, so a few larger errors at block edges
    // can pass, while the libjpeg limit below applies to the single worst sample.
    EXPECT_LE(sourceError / (c.width * c.height * 3), 2.0);
    // libjpeg's own upsampler alternates its rounding bias; at full chroma the two agree.
    EXPECT_LE(worstRef, c.form.subsample ? 2 : 1);
  }
}

// The decoder's own RGBA row callbacks write whole rows while the scan goes on: the same bytes
// as a call per pixel after it, at the first pixel's place in a larger destination with padded
// rows, nothing outside the image. Each form has rows that read chroma of the next MCU row.
TEST_F(JpegDecodeTest, TheRowMajorCallbacksGiveTheBytesOfACallPerPixel) {
  const FormCase cases[] = {
      {"4:4:4", 37, 29, {95, false, 0, false, false}},
      {"4:2:0", 37, 29, {95, true, 0, false, false}},
      {"4:2:0 narrow", 3, 9, {95, true, 0, false, false}},
      {"4:2:0 with restarts", 41, 35, {95, true, 1, false, false}},
      {"4:4:0", 37, 35, {95, true, 0, false, false, 1, 2}},
      {"4:2:2", 37, 21, {95, true, 0, false, false, 2, 1}},
      {"replicated chroma", 37, 27, {95, true, 0, false, false, 4, 1}},
  };
  // The placed image has to fit: the widest case ends at column 5 + 41 = 46 of 48 and the tallest
  // at row 3 + 35 = 38 of 40. The pitch is 48 * 4 + 12 = 204, so 12 bytes of padding follow each
  // row's pixels.
  constexpr int kMaxW = 48, kMaxH = 40, kFirstX = 5, kFirstY = 3, kPitch = kMaxW * 4 + 12;
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> file = q7test::EncodeJpeg(Ramp(c.width, c.height), c.width, c.height, c.form);
    // Both buffers start with the same 0xAB filler, so comparing them whole also covers the
    // padding and the border: a stray write by just one of the two decodes shows up as a
    // difference.
    std::vector<uint8_t> expect(static_cast<size_t>(kPitch) * kMaxH, 0xAB), got = expect;
    scratch.assign(1 << 20, 0);
    target = Target{};
    Jpeg_SetScratchBlock(scratch.data(), static_cast<uint32_t>(scratch.size()));
    ASSERT_NE(Jpeg_DecodeToCallbacks(file.data(), static_cast<int>(file.size()), expect.data(), kMaxW, kMaxH, kFirstX,
                                     kFirstY, 4, kPitch, &target, nullptr, RowMajorOffset, StoreRgba),
              nullptr);
    Jpeg_ClearScratchBlock();
    // Samples not decoded yet read as this, never as the first decode's.
    scratch.assign(1 << 20, 0x5A);
    Jpeg_SetScratchBlock(scratch.data(), static_cast<uint32_t>(scratch.size()));
    ASSERT_NE(Jpeg_DecodeToCallbacks(file.data(), static_cast<int>(file.size()), got.data(), kMaxW, kMaxH, kFirstX,
                                     kFirstY, 4, kPitch, nullptr, nullptr, Jpeg_RowMajorPixelOffset,
                                     Jpeg_StoreRgbOpaque),
              nullptr);
    Jpeg_ClearScratchBlock();
    EXPECT_EQ(got, expect);
    // Equal buffers could still share the same mistake, so the first decode is also checked
    // against fixed places. The first pixel starts at byte 3 * 204 + 5 * 4 = 632: byte 631 must
    // still be filler and byte 635 must be the opaque alpha.
    EXPECT_EQ(expect[static_cast<size_t>(kFirstY) * kPitch + kFirstX * 4 - 1], 0xAB) << "left of the image";
    EXPECT_EQ(expect[static_cast<size_t>(kFirstY) * kPitch + kFirstX * 4 + 3], 255);
  }
}

TEST_F(JpegDecodeTest, OtherFormsAreRefused) {
  const std::vector<uint8_t> src = Ramp(32, 32);
  const std::vector<uint8_t> grey = q7test::EncodeJpeg(src, 32, 32, {90, false, 0, true, false});
  int comps = 0;
  // A grey file has a readable header, so the info call succeeds and reports one component; it is
  // the decode that refuses it. The progressive file below already fails at the info call.
  EXPECT_EQ(Jpeg_GetInfo(grey.data(), static_cast<int>(grey.size()), nullptr, nullptr, &comps), 1);
  EXPECT_EQ(comps, 1);
  EXPECT_EQ(Decode(grey, 32, 32, 1 << 20), nullptr);

  const std::vector<uint8_t> progressive = q7test::EncodeJpeg(src, 32, 32, {90, false, 0, false, true});
  EXPECT_EQ(Jpeg_GetInfo(progressive.data(), static_cast<int>(progressive.size()), nullptr, nullptr, nullptr), 0);
  EXPECT_STREQ(Jpeg_GetLastError(), "progressive jpeg");
  EXPECT_EQ(Decode(progressive, 32, 32, 1 << 20), nullptr);

  const std::vector<uint8_t> colour = q7test::EncodeJpeg(src, 32, 32, {90, false, 0, false, false});
  EXPECT_EQ(Decode(colour, 31, 32, 1 << 20), nullptr) << "wider than the destination";
  EXPECT_EQ(Decode(colour, 32, 31, 1 << 20), nullptr) << "taller than the destination";
  scratch.assign(1 << 20, 0);
  Jpeg_SetScratchBlock(scratch.data(), static_cast<uint32_t>(scratch.size()));
  std::vector<uint8_t> pixels(32 * 32 * 4);
  // The destination is large enough here and the pitch of 128 is 32 * 4, which leaves the
  // component count of 3 as the reason for the refusal.
  EXPECT_EQ(Jpeg_DecodeToCallbacks(colour.data(), static_cast<int>(colour.size()), pixels.data(), 32, 32, 0, 0, 3,
                                   128, &target, nullptr, RowMajorOffset, StoreRgba),
            nullptr)
      << "three bytes a pixel";
}

// A 17 x 17 4:2:0 image is two MCUs each way: Y 32 x 32, chroma 16 x 16, each plus 15 for
// alignment, and three rows of 17 + 3.
TEST_F(JpegDecodeTest, TheScratchBlockMustHoldOneByteMoreThanTheNeed) {
  const std::vector<uint8_t> file = q7test::EncodeJpeg(Ramp(17, 17), 17, 17, {95, true, 0, false, false});
  // This comes to 1039 for Y, 2 * 271 = 542 for chroma and 60 for the rows, 1641 bytes in total. A
  // block of exactly 1641 is refused before any pixel is stored, and 1642 is enough.
  const size_t need = (32 * 32 + 15) + 2 * (16 * 16 + 15) + 3 * (17 + 3);
  EXPECT_EQ(Decode(file, 17, 17, need), nullptr);
  EXPECT_STREQ(Jpeg_GetLastError(), "outofmem");
  EXPECT_EQ(target.stores, 0);
  scratch.assign(need + 1, 0);
  Jpeg_SetScratchBlock(scratch.data(), static_cast<uint32_t>(scratch.size()));
  target = Target{};
  target.pixels.assign(17 * 17 * 4, 0);
  EXPECT_NE(Jpeg_DecodeToCallbacks(file.data(), static_cast<int>(file.size()), target.pixels.data(), 17, 17, 0, 0, 4,
                                   17 * 4, &target, nullptr, RowMajorOffset, StoreRgba),
            nullptr);
  // The reported use is the need itself, without the extra byte that the block must have.
  EXPECT_EQ(Jpeg_GetScratchUsedForTest(), need);
  EXPECT_EQ(target.stores, 17 * 17);
}

TEST_F(JpegDecodeTest, ASecondBlockIsIgnoredUntilTheFirstIsCleared) {
  std::vector<uint8_t> small(16), large(1 << 20);
  Jpeg_SetScratchBlock(small.data(), static_cast<uint32_t>(small.size()));
  // If this call replaced the 16-byte block, the decode below would have a megabyte to work with
  // and would succeed; the outofmem error shows that the small block is still the one in use.
  Jpeg_SetScratchBlock(large.data(), static_cast<uint32_t>(large.size()));
  const std::vector<uint8_t> file = q7test::EncodeJpeg(Ramp(16, 16), 16, 16, {90, false, 0, false, false});
  std::vector<uint8_t> pixels(16 * 16 * 4);
  EXPECT_EQ(Jpeg_DecodeToCallbacks(file.data(), static_cast<int>(file.size()), pixels.data(), 16, 16, 0, 0, 4, 64,
                                   &target, nullptr, RowMajorOffset, StoreRgba),
            nullptr);
  EXPECT_STREQ(Jpeg_GetLastError(), "outofmem");
  Jpeg_ClearScratchBlock();
  Jpeg_SetScratchBlock(large.data(), static_cast<uint32_t>(large.size()));
  EXPECT_NE(Jpeg_DecodeToCallbacks(file.data(), static_cast<int>(file.size()), pixels.data(), 16, 16, 0, 0, 4, 64,
                                   &target, nullptr, RowMajorOffset, StoreRgba),
            nullptr);
}

// Restart markers every MCU row; one of them cut out: the scan stops early, the image is kept.
TEST_F(JpegDecodeTest, AMissingRestartMarkerStillGivesTheImage) {
  std::vector<uint8_t> file = q7test::EncodeJpeg(Ramp(64, 64), 64, 64, {90, false, 1, false, false});
  size_t at = 0;
  for (size_t i = 0; i + 1 < file.size(); i++) {
    // Within scan data a 0xFF that belongs to the data is followed by a stuffed 0x00, so FF D2
    // there is a real marker. Restart markers count up from D0, which makes this the third one,
    // with others before and after it.
    if (file[i] == 0xFF && file[i + 1] == 0xD2) {
      at = i;
      break;
    }
  }
  // Offset 0 holds the file's SOI, so it can stand for a marker that was not found.
  ASSERT_NE(at, 0u);
  file.erase(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 2);
  EXPECT_NE(Decode(file, 64, 64, 1 << 20), nullptr);
  // The store count still covers the whole image, including the rows whose data came after the
  // cut.
  EXPECT_EQ(target.stores, 64 * 64);
}

// A frame header after SOI: precision 8, height, width, components and their (id, HV, TQ).
std::vector<uint8_t> Frame(int precision, int height, int width, std::vector<uint8_t> comps, int length = -1) {
  const int n = static_cast<int>(comps.size() / 3);
  // The true length is 8 + 3 * n, 17 for three components. Passing a length writes a false one
  // without changing the bytes that follow, as the cases with 10 and 18 do.
  const int len = length >= 0 ? length : 8 + 3 * n;
  std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xC0, static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len),
                            static_cast<uint8_t>(precision), static_cast<uint8_t>(height >> 8),
                            static_cast<uint8_t>(height), static_cast<uint8_t>(width >> 8),
                            static_cast<uint8_t>(width), static_cast<uint8_t>(n)};
  b.insert(b.end(), comps.begin(), comps.end());
  return b;
}

// Puts the body between SOI and a valid 8 x 8 three-component frame header. A harmless body
// therefore lets the info call succeed, and a failure can be put down to the body.
std::vector<uint8_t> Segment(std::vector<uint8_t> body) {
  std::vector<uint8_t> b = {0xFF, 0xD8};
  b.insert(b.end(), body.begin(), body.end());
  b.insert(b.end(), {0xFF, 0xC0, 0, 17, 8, 0, 8, 0, 8, 3, 1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0});
  return b;
}

std::vector<uint8_t> Dht(uint8_t header, std::vector<uint8_t> counts, int symbols) {
  // The length counts its own two bytes, the header byte, 16 code counts and the symbols. Its high
  // byte is fixed at 0, so symbols may be at most 236.
  std::vector<uint8_t> b = {0xFF, 0xC4, 0, static_cast<uint8_t>(2 + 17 + symbols), header};
  counts.resize(16, 0);
  b.insert(b.end(), counts.begin(), counts.end());
  b.insert(b.end(), static_cast<size_t>(symbols), 0);
  return b;
}

TEST_F(JpegDecodeTest, HeaderFaultsAreRefusedWithTheirReason) {
  const std::vector<uint8_t> rgb3 = {1, 0x11, 0, 2, 0x11, 0, 3, 0x11, 0};
  // Length 67 is 2 + 1 + 64, correct for a table of 8-bit entries. That leaves the header byte as
  // the fault: 0x10 asks for 16-bit entries, and 0x05 below names table 5 where JPEG has 0 to 3.
  std::vector<uint8_t> dqt16 = {0xFF, 0xDB, 0, 67, 0x10};
  dqt16.resize(dqt16.size() + 64, 1);
  std::vector<uint8_t> dqt5 = {0xFF, 0xDB, 0, 67, 0x05};
  dqt5.resize(dqt5.size() + 64, 1);
  // Each entry breaks one rule and expects the matching text. In the sampling byte 0x51 means H =
  // 5, above the limit of 4, and 0x10 means V = 0. Three codes of length 1 are too many, since one
  // bit tells just two apart.
  const struct {
    const char* reason;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"no SOI", {0x00, 0xD8, 0xFF, 0xC0}},
      {"no SOF", {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0}},
      {"bad SOF len", Frame(8, 8, 8, rgb3, 10)},
      {"bad SOF len", Frame(8, 8, 8, rgb3, 18)},
      {"only 8-bit", Frame(12, 8, 8, rgb3)},
      {"no header height", Frame(8, 0, 8, rgb3)},
      {"0 width", Frame(8, 8, 0, rgb3)},
      {"bad component count", Frame(8, 8, 8, {1, 0x11, 0, 2, 0x11, 0})},
      {"bad component ID", Frame(8, 8, 8, {1, 0x11, 0, 5, 0x11, 0, 3, 0x11, 0})},
      {"bad H", Frame(8, 8, 8, {1, 0x51, 0, 2, 0x11, 0, 3, 0x11, 0})},
      {"bad V", Frame(8, 8, 8, {1, 0x10, 0, 2, 0x11, 0, 3, 0x11, 0})},
      {"bad TQ", Frame(8, 8, 8, {1, 0x11, 4, 2, 0x11, 0, 3, 0x11, 0})},
      {"bad DRI len", Segment({0xFF, 0xDD, 0, 5, 0, 1, 0})},
      {"bad DQT type", Segment(dqt16)},
      {"bad DQT table", Segment(dqt5)},
      {"bad DHT header", Segment(Dht(0x24, {1}, 1))},
      {"bad DHT header", Segment(Dht(0x04, {1}, 1))},
      {"bad code lengths", Segment(Dht(0x00, {3}, 3))},
      {"expected marker", Segment({0x12})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(Jpeg_GetInfo(c.bytes.data(), static_cast<int>(c.bytes.size()), nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(Jpeg_GetLastError(), c.reason);
  }
  // A canonical set that fills its lengths exactly is whole.
  const std::vector<uint8_t> full = Segment(Dht(0x00, {2}, 2));
  EXPECT_EQ(Jpeg_GetInfo(full.data(), static_cast<int>(full.size()), nullptr, nullptr, nullptr), 1);
}

// Every cut of a real file: no read past the end, no store outside the image.
TEST_F(JpegDecodeTest, TruncatedFilesNeverStoreOutsideTheImage) {
  const std::vector<uint8_t> file = q7test::EncodeJpeg(Ramp(24, 24), 24, 24, {80, true, 0, false, false});
  for (size_t cut = 0; cut < file.size(); cut += 7) {
    // The part is a vector of its own with exactly cut bytes, so the rest of the file does not lie
    // behind it. The first cut is 0, an empty file.
    std::vector<uint8_t> part(file.begin(), file.begin() + static_cast<long>(cut));
    // The result is ignored because a cut may be refused or may still give an image. What counts
    // is that the logged offsets stay below 24 * 24 * 4 = 2304.
    Decode(part, 24, 24, 1 << 20);
    for (int offset : target.offsets) ASSERT_LT(offset, 24 * 24 * 4);
  }
}

}  // namespace
