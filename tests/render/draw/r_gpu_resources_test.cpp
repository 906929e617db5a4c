/*
 * Creates buffers, views and textures on a recording device and checks the calls that reach it,
 * the sizes and counts in them, and the null handles left by refused requests and by releases. The
 * tests pick log lines by their prefix and call Gpu_ClearRecords before the creations they count,
 * because earlier ones would otherwise match too. The layout size checks at the end only look up
 * numbers and use no device fixture.
 */
#include "render/draw/r_gpu_resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gpu_record_lines.h"
#include "support/render_recording_fixture.h"

namespace {

using q7test::RecordsStartingWith;

class GpuResourcesTest : public RecordingDeviceTest {};

struct TypedCase {
  uint32_t format;
  const char* count;  // elements over a 64-byte buffer; null: no view
};

TEST_F(GpuResourcesTest, TypedViewsCoverTheBufferByTheirFormatsElementSize) {
  GpuBuffer* buffer = nullptr;
  // 4 elements of 16 bytes make 64 bytes: a 16-byte format must then count 4 elements and a 4-byte
  // one 16.
  R_CreateStructuredBuffer(4, 16, 0, 0, nullptr, "typed", &buffer);
  ASSERT_NE(buffer, nullptr);
  const TypedCase cases[] = {{2, "count=4"}, {3, "count=4"}, {41, "count=16"}, {42, "count=16"}, {28, nullptr}, {0, nullptr}};
  for (const TypedCase& c : cases) {
    Gpu_ClearRecords();
    // A non-null start value, never dereferenced, shows that a refused format writes null instead
    // of leaving the handle alone.
    GpuView* uav = reinterpret_cast<GpuView*>(1);
    GpuView* srv = reinterpret_cast<GpuView*>(1);
    R_CreateBufferUav(buffer, c.format, "uav", &uav);
    R_CreateBufferSrv(buffer, c.format, "srv", &srv);
    if (!c.count) {
      EXPECT_EQ(uav, nullptr) << c.format;
      EXPECT_EQ(srv, nullptr) << c.format;
      EXPECT_TRUE(RecordsStartingWith("Create").empty());
      continue;
    }
    const std::vector<std::string> made = RecordsStartingWith("Create");
    ASSERT_EQ(made.size(), 2u) << c.format;
    // Searching backwards from position 0 can match only at the start, so a result of 0 means the
    // line has this prefix.
    EXPECT_EQ(made[0].rfind("CreateUnorderedAccessView", 0), 0u);
    EXPECT_EQ(made[1].rfind("CreateShaderResourceView", 0), 0u);
    for (const std::string& line : made) EXPECT_NE(line.find(c.count), std::string::npos) << line;
    R_ReleaseView(&uav);
    R_ReleaseView(&srv);
    EXPECT_EQ(uav, nullptr);
  }
  R_ReleaseBufferObject(&buffer);
}

TEST_F(GpuResourcesTest, RawAndStructuredViewsCountWordsAndElements) {
  GpuBuffer* raw = nullptr;
  R_CreateRawBuffer(4, GPU_BUFFER_INDEX, 0, nullptr, "tiny", &raw);
  // The size argument is 4, yet 12 bytes are expected, which the raw view below counts as three
  // 4-byte words.
  EXPECT_EQ(RecordsStartingWith("CreateBuffer"), std::vector<std::string>{"CreateBuffer kind=0xa size=12"});
  // The pair takes over the buffer: it is released through owner, and raw keeps the old address,
  // so it must not be released again.
  GfxBufferAndView owner = {raw, nullptr};
  Gpu_ClearRecords();
  R_CreateRawUav(raw, "raw", &owner.view);
  EXPECT_NE(RecordsStartingWith("CreateUnorderedAccessView")[0].find("count=3"), std::string::npos);
  R_ReleaseBufferAndView(&owner);
  EXPECT_EQ(owner.buffer, nullptr);
  EXPECT_EQ(owner.view, nullptr);

  GpuBuffer* structured = nullptr;
  R_CreateStructuredBuffer(10, 24, 0, GPU_BUFFER_IMMUTABLE, nullptr, "s", &structured);
  ASSERT_NE(structured, nullptr);
  Gpu_ClearRecords();
  GpuView* view = nullptr;
  R_CreateStructuredSrv(structured, 24, "s", &view);
  EXPECT_NE(RecordsStartingWith("CreateShaderResourceView")[0].find("count=10"), std::string::npos);
  GpuView* none = reinterpret_cast<GpuView*>(1);
  // No element count can be worked out by dividing by 0, so the result must be a null view.
  R_CreateStructuredUav(structured, 0, "s", &none);  // no element size
  EXPECT_EQ(none, nullptr);
  R_ReleaseView(&view);
  R_ReleaseBufferObject(&structured);
  GpuBuffer* empty = reinterpret_cast<GpuBuffer*>(1);
  R_CreateStructuredBuffer(0, 24, 0, 0, nullptr, "none", &empty);
  EXPECT_EQ(empty, nullptr);
}

TEST_F(GpuResourcesTest, TexturesAreArraysOnlyWithMoreThanOneSlice) {
  GfxTexture2DUavSrv plain, array;
  R_CreateTexture2DUavSrv(64, 32, 1, GPU_FORMAT_R32_FLOAT, "plain", &plain);
  R_CreateTexture2DUavSrv(64, 32, 3, GPU_FORMAT_R32_FLOAT, "array", &array);
  // This shorter prefix catches both the plain and the array creation, in call order.
  const std::vector<std::string> made = RecordsStartingWith("CreateTexture");
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].rfind("CreateTexture2D 64x32", 0), 0u) << made[0];
  EXPECT_NE(made[1].find("layers=3"), std::string::npos) << made[1];
  for (GfxTexture2DUavSrv* t : {&plain, &array}) {
    EXPECT_NE(t->texture, nullptr);
    EXPECT_NE(t->resourceView, nullptr);
    EXPECT_NE(t->unorderedView, nullptr);
  }
  EXPECT_EQ(array.arraySize, 3u);
  R_ReleaseTexture2DUavSrv(&plain);
  R_ReleaseTexture2DUavSrv(&array);
  EXPECT_EQ(plain.texture, nullptr);
  EXPECT_EQ(array.unorderedView, nullptr);
}

TEST(GpuLayoutSizes, TablesEndWhereTheirLayoutsEnd) {
  EXPECT_EQ(R_LayoutSizeA(0), 0);
  EXPECT_EQ(R_LayoutSizeA(1), 8);
  EXPECT_EQ(R_LayoutSizeA(159), 84);
  // 159 is the last filled index; the one after it must give 0.
  EXPECT_EQ(R_LayoutSizeA(160), 0);
  // B: runs from 8 up; its last 6 entries are empty.
  EXPECT_EQ(R_LayoutSizeB(0), 0);
  EXPECT_EQ(R_LayoutSizeB(3), 8);
  EXPECT_EQ(R_LayoutSizeB(4), 12);
  EXPECT_EQ(R_LayoutSizeB(233), 84);
  for (int i = 234; i < 240; i++) EXPECT_EQ(R_LayoutSizeB(i), 0) << i;
  // A negative index must give 0 as well.
  EXPECT_EQ(R_LayoutSizeB(-1), 0);
}

}  // namespace
