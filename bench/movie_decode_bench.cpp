// A movie's 100 frames decoded and each frame's planes uploaded into three one-channel
// textures of the recording device: through the engine's movie player (frame buffers, then
// the textures), against bare libavformat and libavcodec uploading straight from the decoder.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "platform/gpu_device.h"
#include "platform/video/movie_player.h"

namespace {

// Plays the same movie from start to end once per iteration by two routes that finish in the same
// Textures::Upload. The engine route decodes into two sets of planes owned by the benchmark and
// uploads from the set in use. The library route reads packets, decodes them and uploads from the
// decoder's own frame memory. Opening the movie, allocating memory and creating textures all
// happen before the timed loop.
const std::string kMovie = std::string(Q7_MOVIE_DIR) + "/tracks.bik";

struct Textures {
  GpuTexture* planes[3] = {};
  Textures(uint32_t w, uint32_t h) {
    for (int i = 0; i < 3; i++) {
      GpuTextureDesc desc = {};
      // Plane 0 has the full size and planes 1 and 2 are halved in both directions, so a 640 by
      // 480 movie gets two planes of 320 by 240.
      desc.width = i ? w / 2 : w;
      desc.height = i ? h / 2 : h;
      desc.depth = 1;
      desc.mipLevels = 1;
      desc.sampleCount = 1;
      desc.format = static_cast<GpuFormat>(61);
      desc.bindFlags = GPU_TEXTURE_SHADER_RESOURCE;
      planes[i] = Gpu_CreateTexture(&desc, nullptr);
    }
  }
  ~Textures() {
    for (GpuTexture* t : planes) Gpu_ReleaseTexture(t);
  }
  void Upload(int i, const uint8_t* src, int pitch, uint32_t w, uint32_t h) {
    GpuMapped mapped;
    if (!Gpu_MapTexture(planes[i], 0, GPU_MAP_WRITE_DISCARD, &mapped)) return;
    // Copies row by row because source and texture may have different pitches. The row offset is
    // computed as signed, so a negative source pitch also works, as libavcodec uses for images
    // stored bottom up.
    for (uint32_t y = 0; y < h; y++) {
      memcpy(static_cast<uint8_t*>(mapped.data) + static_cast<size_t>(y) * mapped.rowPitch, src + static_cast<ptrdiff_t>(y) * pitch, w);
    }
    Gpu_UnmapTexture(planes[i], 0);
  }
};

void BM_EnginePlayer(benchmark::State& state) {
  Gpu_CreateDevice(GPU_BACKEND_RECORDING);
  const uint32_t none = 128;
  BinkSetSoundTrack(0, &none);
  HBINK movie = BinkOpen(kMovie.c_str(), 0);
  if (!movie) {
    state.SkipWithError("no movie");
    return;
  }
  BinkFrameBuffers info;
  BinkGetFrameBuffersInfo(movie, &info);
  // The player decodes into these vectors through raw pointers, so they must not be resized or
  // destroyed between registration and BinkClose.
  std::vector<uint8_t> memory[2][3];
  for (int b = 0; b < 2; b++) {
    // The order fixes which plane lands in which texture: index 0 is Y, 1 is cR and 2 is cB.
    BinkPlane* p[3] = {&info.frames[b].yPlane, &info.frames[b].cRPlane, &info.frames[b].cBPlane};
    for (int k = 0; k < 3; k++) {
      const uint32_t w = k ? info.cRcBBufferWidth : info.yABufferWidth, h = k ? info.cRcBBufferHeight : info.yABufferHeight;
      memory[b][k].resize(static_cast<size_t>(w) * h);
      p[k]->buffer = memory[b][k].data();
      p[k]->bufferPitch = w;
    }
  }
  // Has to follow the loop above, which puts the buffer addresses and pitches into info.
  BinkRegisterFrameBuffers(movie, &info);
  const BinkMovieInfo* mi = BinkGetInfo(movie);
  Textures textures(mi->width, mi->height);
  for (auto _ : state) {
    // Back to the first frame, so each iteration decodes the whole movie again.
    BinkGoto(movie, 1, BINK_GOTO_QUICK);
    for (uint32_t f = 0; f < mi->frames; f++) {
      if (!BinkDoFrame(movie)) break;
      // The two buffer sets are read in turn: frame 0 from set 0, frame 1 from set 1, frame 2 from
      // set 0 again.
      const int b = f % 2;
      for (int k = 0; k < 3; k++) {
        textures.Upload(k, memory[b][k].data(), k ? static_cast<int>(mi->width / 2) : static_cast<int>(mi->width),
                        k ? mi->width / 2 : mi->width, k ? mi->height / 2 : mi->height);
      }
      BinkNextFrame(movie);
    }
  }
  BinkClose(movie);
  Gpu_DestroyDevice();
}
BENCHMARK(BM_EnginePlayer)->Unit(benchmark::kMillisecond);

void BM_BareLibavcodec(benchmark::State& state) {
  Gpu_CreateDevice(GPU_BACKEND_RECORDING);
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, kMovie.c_str(), nullptr, nullptr) < 0) {
    state.SkipWithError("no movie");
    return;
  }
  avformat_find_stream_info(format, nullptr);
  const int vs = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = avcodec_find_decoder(format->streams[vs]->codecpar->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, format->streams[vs]->codecpar);
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  Textures textures(static_cast<uint32_t>(ctx->width), static_cast<uint32_t>(ctx->height));
  // Captures by reference, so each call sees the frame most recently received, with that frame's
  // own size and line sizes.
  const auto upload = [&] {
    for (int k = 0; k < 3; k++) {
      const uint32_t w = static_cast<uint32_t>(k ? frame->width / 2 : frame->width);
      const uint32_t h = static_cast<uint32_t>(k ? frame->height / 2 : frame->height);
      textures.Upload(k, frame->data[k], frame->linesize[k], w, h);
    }
  };
  for (auto _ : state) {
    av_seek_frame(format, vs, 0, AVSEEK_FLAG_BACKWARD);
    // Drops the decoder's state from before the seek. It also ends the draining mode in which the
    // previous iteration left the decoder, without which it would accept no further packets.
    avcodec_flush_buffers(ctx);
    while (av_read_frame(format, packet) >= 0) {
      // One packet can yield no frame or several, so frames are received until the decoder asks
      // for more input.
      if (packet->stream_index == vs && avcodec_send_packet(ctx, packet) >= 0) {
        while (avcodec_receive_frame(ctx, frame) >= 0) upload();
      }
      // Runs for packets of other streams too, since av_read_frame hands out a new reference each
      // time.
      av_packet_unref(packet);
    }
    // A null packet marks the end of the stream and makes the decoder release the frames it still
    // holds back.
    avcodec_send_packet(ctx, nullptr);
    while (avcodec_receive_frame(ctx, frame) >= 0) upload();
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
  Gpu_DestroyDevice();
}
BENCHMARK(BM_BareLibavcodec)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
