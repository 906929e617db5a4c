#pragma once
// A display server of the test's own for engine windows: Xvfb on the first free display.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace q7test {

// Xvfb on the first free display (it picks one and names it on a pipe), white root, its
// screen image in a folder of the test's.
class XvfbServer {
 public:
  XvfbServer(int width, int height) {
    dir_ = std::filesystem::temp_directory_path() / ("q7xvfb_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    int fds[2];
    if (pipe(fds) != 0) return;
    // Made before the fork: the child of a process with other threads only makes system calls.
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    const int devnull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      // The display goes with its test, also when a timeout kills the test.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(126);
      close(fds[0]);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-fbdir",
             dir_.c_str(), "-wr", "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    if (devnull >= 0) close(devnull);
    close(fds[1]);
    char text[16] = {};
    ssize_t n = 0;
    for (ssize_t got; n < static_cast<ssize_t>(sizeof(text)) - 1 && (got = read(fds[0], text + n, 1)) == 1; n++) {
      if (text[n] == '\n') break;
    }
    close(fds[0]);
    if (n > 0) display_ = ":" + std::string(text, static_cast<size_t>(n));
  }
  ~XvfbServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  const std::string& Display() const { return display_; }
  std::filesystem::path ScreenFile() const { return dir_ / "Xvfb_screen0"; }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = -1;
  std::string display_;
};

// The display's screen as Xvfb keeps it in its file: a 24-bit true-colour XWD image.
struct XvfbScreen {
  struct Rgb {
    uint8_t r, g, b;
  };
  uint32_t width = 0, height = 0;
  std::vector<Rgb> pixels;
  Rgb At(uint32_t x, uint32_t y) const { return pixels[y * width + x]; }

  // False while the file is not (yet) a whole image of 32 bits a pixel.
  bool Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 100) return false;
    const auto be32 = [&](size_t at) {
      return (uint32_t{static_cast<uint8_t>(d[at])} << 24) | (uint32_t{static_cast<uint8_t>(d[at + 1])} << 16) |
             (uint32_t{static_cast<uint8_t>(d[at + 2])} << 8) | uint32_t{static_cast<uint8_t>(d[at + 3])};
    };
    const auto channel = [](uint32_t pixel, uint32_t mask) {
      return mask ? static_cast<uint8_t>((pixel & mask) >> __builtin_ctz(mask)) : uint8_t{0};
    };
    const uint32_t headerSize = be32(0), w = be32(16), h = be32(20), byteOrder = be32(28);
    const uint32_t bitsPerPixel = be32(44), bytesPerLine = be32(48);
    const uint32_t red = be32(56), green = be32(60), blue = be32(64), colours = be32(76);
    if (bitsPerPixel != 32) return false;
    const size_t start = size_t{headerSize} + size_t{colours} * 12;
    if (d.size() < start + size_t{bytesPerLine} * h) return false;
    width = w;
    height = h;
    pixels.resize(size_t{w} * h);
    for (uint32_t y = 0; y < h; y++) {
      for (uint32_t x = 0; x < w; x++) {
        const size_t at = start + size_t{y} * bytesPerLine + size_t{x} * 4;
        uint32_t p = 0;
        for (int i = 0; i < 4; i++) {
          const uint32_t byte = static_cast<uint8_t>(d[at + i]);
          p |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
        }
        pixels[size_t{y} * w + x] = {channel(p, red), channel(p, green), channel(p, blue)};
      }
    }
    return true;
  }
};

}  // namespace q7test
