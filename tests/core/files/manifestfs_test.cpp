/*
 * Checks how a manifest text becomes a total size and a table of chunks, and how the chunks it
 * names are read as one continuous file. The parser tests work on strings in memory. The fixture
 * tests write real manifests and chunks into a folder of their own, open them through a back-end
 * stacked on DiskFS and compare the bytes with content_. A read takes BeginRead and then WaitRead
 * on the same file, and a missing chunk shows in the second step. TearDown requires that neither
 * layer has a file left open.
 */
#include "core/files/manifest_fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/files/diskfs.h"
#include "core/platform/sys_paths.h"
#include "core/platform/sys_thread.h"

namespace fs = std::filesystem;

namespace {

struct ParseCase {
  const char* text;
  // The total and the chunks below are compared for MANIFEST_PARSE_OK alone; failing rows leave
  // them at 0 and empty.
  ManifestParseResult result;
  uint64_t total;
  std::vector<std::pair<std::string, uint64_t>> chunks;  // name, size
};

TEST(ManifestParseTest, Table) {
  const ParseCase cases[] = {
      {"# made by the packer\n\n#\n300\na.bin,100\nb.bin,200\n", MANIFEST_PARSE_OK, 300,
       {{"a.bin", 100}, {"b.bin", 200}}},
      {"\r\n300\r\nc0,300\r\n", MANIFEST_PARSE_OK, 300, {{"c0", 300}}},
      // Lines past the total are not read; a last chunk may overshoot.
      {"10\nx,6\ny,6\nnot a chunk line\n", MANIFEST_PARSE_OK, 10, {{"x", 6}, {"y", 6}}},
      {"0\n", MANIFEST_PARSE_OK, 0, {}},
      {"", MANIFEST_PARSE_UNEXPECTED_EOF, 0, {}},
      {"# only comments\n\n", MANIFEST_PARSE_UNEXPECTED_EOF, 0, {}},
      // The chunk table ends before its sizes reach the total.
      {"300\na.bin,100\n", MANIFEST_PARSE_UNEXPECTED_EOF, 0, {}},
      {"300\na.bin 100\n", MANIFEST_PARSE_EXPECTED_COMMA, 0, {}},
      {"300\n# no comments here\n", MANIFEST_PARSE_EXPECTED_COMMA, 0, {}},
      {"big\n", MANIFEST_PARSE_BAD_NUMBER, 0, {}},
      {"300\na,-5\n", MANIFEST_PARSE_BAD_NUMBER, 0, {}},
      {"99999999999999999999999\n", MANIFEST_PARSE_BAD_NUMBER, 0, {}},
      {"18446744073709551615\na,18446744073709551615\n", MANIFEST_PARSE_OK,
       18446744073709551615ull, {{"a", 18446744073709551615ull}}},
      {"18446744073709551615\na,18446744073709551614\nb,2\n", MANIFEST_PARSE_BAD_NUMBER, 0, {}},
  };
  for (const ParseCase& c : cases) {
    uint64_t total = 0;
    ManifestChunk chunks[4];
    // Starts at -1 so that a parser which never sets the count fails even the row that expects no
    // chunks.
    int count = -1;
    const ManifestParseResult result =
        ManifestFS_ParseText(c.text, strlen(c.text), &total, chunks, 4, &count);
    EXPECT_EQ(result, c.result) << c.text;
    if (result != MANIFEST_PARSE_OK) continue;
    EXPECT_EQ(total, c.total) << c.text;
    ASSERT_EQ(count, static_cast<int>(c.chunks.size())) << c.text;
    // A chunk starts where the ones before it end: in the row with total 10, x starts at 0 and y
    // at 6, although y then runs to 12.
    uint64_t start = 0;
    for (int i = 0; i < count; i++) {
      EXPECT_EQ(chunks[i].name, c.chunks[i].first);
      EXPECT_EQ(chunks[i].size, c.chunks[i].second);
      EXPECT_EQ(chunks[i].start, start);
      start += chunks[i].size;
    }
  }
}

TEST(ManifestParseTest, LimitsOfNamesLinesAndChunks) {
  // Names keep their first 63 characters.
  const std::string longName = "10\n" + std::string(80, 'n') + ",10\n";
  uint64_t total;
  ManifestChunk chunks[2];
  int count;
  ASSERT_EQ(ManifestFS_ParseText(longName.data(), longName.size(), &total, chunks, 2, &count),
            MANIFEST_PARSE_OK);
  EXPECT_EQ(std::string(chunks[0].name), std::string(63, 'n'));
  // More chunks than there is room for is refused, not written past the table.
  const std::string many = "3\na,1\nb,1\nc,1\n";
  EXPECT_EQ(ManifestFS_ParseText(many.data(), many.size(), &total, chunks, 2, &count),
            MANIFEST_PARSE_OUT_OF_CHUNKS);
  // A line longer than 4095 characters is read as two.
  const std::string split = "5\n" + std::string(4095, 'q') + ",5\n";
  // The first 4095 characters are all q, so that piece has no comma; the ",5" left for the next
  // piece comes too late.
  EXPECT_EQ(ManifestFS_ParseText(split.data(), split.size(), &total, chunks, 2, &count),
            MANIFEST_PARSE_EXPECTED_COMMA);
  // Text without a terminating zero is not read past its length.
  const char unterminated[] = {'7', '\n', 'a', ',', '7'};
  // sizeof gives 5 here. The last line also has no newline, so the end of the text has to close
  // it.
  EXPECT_EQ(ManifestFS_ParseText(unterminated, sizeof(unterminated), &total, chunks, 2, &count),
            MANIFEST_PARSE_OK);
  EXPECT_EQ(chunks[0].size, 7u);
}

// Manifests and chunks in a folder beside the test program; the chunks are read through DiskFS
// with path kind 6.
class ManifestFSTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Sys_InitMainThread runs once per process, while gtest builds a new fixture for every test.
    static bool ready = false;
    if (!ready) {
      Sys_InitMainThread();
      ready = true;
    }
    folder_ = "q7_manifest_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    dir_ = fs::path(Sys_GetExeDirectory()) / folder_;
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    backEnd_ = ManifestFS_Create(DiskFS_Get());
  }
  void TearDown() override {
    EXPECT_EQ(ManifestFS_CountOpenFiles(), 0);
    EXPECT_EQ(DiskFS_CountOpenFiles(), 0);
    fs::remove_all(dir_);
  }
  void Write(const std::string& relative, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next read. Binary mode keeps a newline byte as one byte, which the listed sizes depend on.
    std::ofstream(dir_ / relative, std::ios::binary) << text;
  }
  std::string Name(const std::string& relative) const { return folder_ + "/" + relative; }
  // A file of three chunks of 3000, 5000 and 2000 bytes.
  std::string WriteChunkedFile(const std::string& file) {
    content_.resize(10000);
    // i * 31 alone repeats every 256 bytes; i / 997 shifts it, so the chunks begin differently:
    // bytes 0, 3000 and 8000 are 0, 75 and 200 modulo 256.
    for (size_t i = 0; i < content_.size(); i++) content_[i] = static_cast<char>(i * 31 + i / 997);
    const size_t sizes[] = {3000, 5000, 2000};
    std::string manifest = "# chunks\n\n10000\n";
    size_t at = 0;
    for (int i = 0; i < 3; i++) {
      const std::string chunk = file + ".c" + std::to_string(i);
      Write(chunk, content_.substr(at, sizes[i]));
      manifest += Name(chunk) + "," + std::to_string(sizes[i]) + "\n";
      at += sizes[i];
    }
    Write(file + ".manifest", manifest);
    // This call writes no file of that name: it stands for the three chunks joined, which content_
    // keeps for comparison.
    return Name(file);
  }

  std::string folder_;
  fs::path dir_;
  std::string content_;
  DB_FileSysInterface* backEnd_ = nullptr;
};

TEST_F(ManifestFSTest, ReadsAcrossChunks) {
  const std::string name = WriteChunkedFile("data.ff");
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, name.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(backEnd_->GetFileSize(file), 10000u);
  // The read of 7000 from 2500 takes 500 bytes of chunk 0, all 5000 of chunk 1 and 1500 of chunk
  // 2. The last row takes one byte on either side of the border at 8000.
  struct Case {
    uint64_t offset, size, expected;
  } cases[] = {
      {0, 100, 100},
      {2900, 200, 200},     // end of chunk 0, start of chunk 1
      {2500, 7000, 7000},   // through all three
      {9900, 500, 100},     // cut at the total size
      {7999, 2, 2},
  };
  std::vector<char> buffer(8192);
  for (const Case& c : cases) {
    std::fill(buffer.begin(), buffer.end(), 0);
    ASSERT_EQ(backEnd_->BeginRead(file, c.offset, c.size, buffer.data()), DB_READ_OK);
    uint64_t got = 0;
    ASSERT_EQ(backEnd_->WaitRead(file, &got), DB_READ_OK);
    EXPECT_EQ(got, c.expected) << c.offset;
    EXPECT_EQ(std::string(buffer.data(), got), content_.substr(c.offset, c.expected)) << c.offset;
  }
  // A start at or past the total is refused by BeginRead, so there is no read to wait for.
  EXPECT_EQ(backEnd_->BeginRead(file, 10000, 10, buffer.data()), DB_READ_EOF);
  EXPECT_EQ(backEnd_->BeginRead(file, 20000, 10, buffer.data()), DB_READ_EOF);
  backEnd_->CloseFile(file);
  // A second open finds the parsed manifest, whatever the case.
  for (char& ch : const_cast<std::string&>(name)) ch = static_cast<char>(toupper(ch));
  // Parsing this again would fail on the first line, which is no number, so an open that succeeds
  // used the stored manifest.
  Write("data.ff.manifest", "garbage that is not parsed again\n");
  file = backEnd_->OpenFile(DB_PATH_NONE, name.c_str());
  ASSERT_NE(file, nullptr);
  backEnd_->CloseFile(file);
}

TEST_F(ManifestFSTest, FileWithoutManifestIsAbsent) {
  Write("plain.ff", "present on disk");
  // Existence is decided by the .manifest file; plain.ff itself does not count.
  EXPECT_FALSE(backEnd_->FileExists(DB_PATH_NONE, Name("plain.ff").c_str()));
  EXPECT_EQ(backEnd_->OpenFile(DB_PATH_NONE, Name("plain.ff").c_str()), nullptr);
  EXPECT_EQ(backEnd_->OpenFile(DB_PATH_NONE, "../outside.ff"), nullptr);
  // Nothing is remembered for a missing manifest: it is found once it appears.
  WriteChunkedFile("plain.ff");
  EXPECT_TRUE(backEnd_->FileExists(DB_PATH_NONE, Name("plain.ff").c_str()));
}

using ManifestFSDeathTest = ManifestFSTest;

TEST_F(ManifestFSDeathTest, OutsideInputErrorsAreFatal) {
  // In this style the child process runs the program anew and repeats SetUp and the writes before
  // the tested statement, in the same folder as the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Write("short.ff.manifest", "#\n500\nchunk,100\n");
  EXPECT_EXIT(backEnd_->OpenFile(DB_PATH_NONE, Name("short.ff").c_str()),
              ::testing::ExitedWithCode(255), "Unexpected end of file while parsing manifest");
  Write("comma.ff.manifest", "500\nchunk 500\n");
  EXPECT_EXIT(backEnd_->OpenFile(DB_PATH_NONE, Name("comma.ff").c_str()),
              ::testing::ExitedWithCode(255), "Expected a comma");
  // A well-formed manifest opens even though its chunk is not on disk; the chunk is first missed
  // in WaitRead.
  Write("gone.ff.manifest", "10\n" + Name("gone.c0") + ",10\n");
  DBFile* file = backEnd_->OpenFile(DB_PATH_NONE, Name("gone.ff").c_str());
  ASSERT_NE(file, nullptr);
  char buffer[16];
  ASSERT_EQ(backEnd_->BeginRead(file, 0, 10, buffer), DB_READ_OK);
  EXPECT_EXIT(backEnd_->WaitRead(file, nullptr), ::testing::ExitedWithCode(255),
              "ManifestFS: Failed to open chunk '" + Name("gone.c0") + "'");
  // A chunk file shorter than listed: the lower back-end's end of file ends the read.
  Write("gone.c0", "12345");
  // The wait above ran in the child alone, so the parent's earlier read is still pending and is
  // begun again here.
  ASSERT_EQ(backEnd_->BeginRead(file, 0, 10, buffer), DB_READ_OK);
  uint64_t got = 0;
  EXPECT_EQ(backEnd_->WaitRead(file, &got), DB_READ_EOF);
  EXPECT_EQ(got, 5u);
  backEnd_->CloseFile(file);
}

}  // namespace
