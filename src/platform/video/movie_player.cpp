/*
 * Plays a WebM movie through FFmpeg: each BinkDoFrame decodes one picture into the caller's planes
 * and mixes the sound read along the way. Opening indexes the video packets, so a frame is reached
 * by seeking to a key frame and decoding forward. info.frameNum is the frame the caller wants,
 * nextIndex the one the decoder gives next, and BinkDoFrame closes the gap. The caller registers
 * its buffers before the first BinkDoFrame, then repeats decoding, BinkNextFrame and BinkWait.
 * Sound settings, the audio device and the error text are global, shared by all movies.
 */
#include "platform/video/movie_player.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

// The resamplers produce this rate and the device is opened at it, so mixed samples go into the
// queue as they are.
constexpr int BINK_SOUND_RATE = 48000;
constexpr size_t BINK_AVIO_BUFFER = 1 << 16;
// The volume that stands for a gain of 1.0: 32768 leaves a track unchanged, 16384 halves it.
constexpr int BINK_VOLUME_ONE = 32768;
constexpr size_t BINK_ERROR_SIZE = 256;

namespace {

// A read cursor over the caller's bytes, which are not copied: they must stay in place until
// BinkClose. pos never passes size, so the subtraction in Bink_MemoryRead cannot wrap.
struct MemoryReader {
  const uint8_t* data;
  size_t size, pos;
};

struct SoundTrack {
  uint32_t track;  // the file's sound track number
  int stream;
  AVCodecContext* codec;
  SwrContext* resample;
  float gain;
  std::vector<float> pending;  // stereo frames decoded, not yet mixed
};

// Has static storage, so fields without an initialiser start as zero: no device, no sink, and
// sound off until BinkOpenXAudio2 turns it on.
struct BinkGlobals {
  BinkAllocFn alloc;
  BinkFreeFn release;
  size_t ioSize = 1 << 24;
  uint32_t trackCount = 1;
  // Positions among the file's sound streams, not FFmpeg stream numbers. Only the first trackCount
  // entries are used.
  uint32_t tracks[BINK_MAX_TRACKS] = {0, 1, 2, 3};
  SDL_AudioDeviceID device;
  bool sdlAudio;
  bool soundEnabled;
  BinkSoundSink sink;
  void* sinkUser;
  char error[BINK_ERROR_SIZE];
};

BinkGlobals s_bink;

}  // namespace

struct BinkMovie {
  AVFormatContext* format;
  AVIOContext* io;
  MemoryReader memory;
  AVCodecContext* video;
  int videoStream;
  AVFrame* frame;
  AVPacket* packet;
  std::vector<int64_t> pts;     // per frame, in file order
  std::vector<uint8_t> isKey;
  // Has to grow by one for each picture received, discarded ones included, or BinkDoFrame would
  // store the wrong picture for its target.
  uint32_t nextIndex;           // the 0-based frame the decoder gives next
  bool demuxEnded;
  BinkMovieInfo info;
  BinkFrameBuffers buffers;
  bool registered;
  bool paused;
  bool willLoop;
  // clockBase and clockFrame are one pair and change together; Bink_DueTime reckons every other
  // frame's time from them.
  std::chrono::steady_clock::time_point clockBase;  // when frame clockFrame was due
  uint32_t clockFrame;
  SoundTrack sound[BINK_MAX_TRACKS];
  uint32_t soundCount;
};

// The format must hold exactly one %s, which takes the detail. Longer text is cut to fit the error
// buffer.
static void Bink_Fail(const char* format, const char* detail) {
  snprintf(s_bink.error, sizeof(s_bink.error), format, detail);
}

void BinkSetMemory(BinkAllocFn alloc, BinkFreeFn release) {
  s_bink.alloc = alloc;
  s_bink.release = release;
}
void BinkSetIOSize(size_t size) { s_bink.ioSize = size; }
// Read while a movie opens, so a change leaves movies that are already open as they were. A count
// above BINK_MAX_TRACKS is cut to it.
void BinkSetSoundTrack(uint32_t count, const uint32_t* tracks) {
  s_bink.trackCount = std::min<uint32_t>(count, BINK_MAX_TRACKS);
  for (uint32_t i = 0; i < s_bink.trackCount; i++) s_bink.tracks[i] = tracks[i];
}
const char* BinkGetError() { return s_bink.error; }
void BinkSetError(const char* text) { snprintf(s_bink.error, sizeof(s_bink.error), "%s", text ? text : ""); }
void BinkSetSoundSinkForTest(BinkSoundSink sink, void* user) {
  s_bink.sink = sink;
  s_bink.sinkUser = user;
}

static void Bink_CloseDevice() {
  if (s_bink.device) SDL_CloseAudioDevice(s_bink.device);
  s_bink.device = 0;
}

bool BinkSetSoundSystem(BinkSoundSystemFn open, int param) { return open ? open(param) : false; }

// The device opens with the first movie that has sound and closes with it, so that an engine
// that plays no movie never holds a second audio device.
bool BinkOpenXAudio2(int param) {
  // Turning sound off closes the device but leaves SDL's audio subsystem running; BinkFreeGlobals
  // shuts that down.
  if (param < 0) {
    s_bink.soundEnabled = false;
    Bink_CloseDevice();
    return true;
  }
  // SDL counts subsystem initialisations, so this flag pairs one init with the one quit in
  // BinkFreeGlobals, however often sound is turned on.
  if (!s_bink.sdlAudio) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    s_bink.sdlAudio = true;
  }
  s_bink.soundEnabled = true;
  return true;
}

static void Bink_OpenDevice() {
  // With a test sink set no device is needed, since Bink_MixSound prefers the sink.
  if (s_bink.device || !s_bink.soundEnabled || s_bink.sink) return;
  SDL_AudioSpec want = {};
  want.freq = BINK_SOUND_RATE;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  // No callback is set, so the device plays what SDL_QueueAudio hands it. No deviation from the
  // wanted format is allowed either, so SDL converts for the hardware and the mixer can rely on
  // stereo floats.
  s_bink.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
  // SDL opens a device paused; without this the queue would fill and nothing would be heard.
  if (s_bink.device) SDL_PauseAudioDevice(s_bink.device, 0);
}

void BinkFreeGlobals() {
  BinkOpenXAudio2(-1);
  if (s_bink.sdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  s_bink.sdlAudio = false;
}

// Opening

static int Bink_MemoryRead(void* opaque, uint8_t* buf, int size) {
  auto* m = static_cast<MemoryReader*>(opaque);
  const size_t left = m->size - m->pos;
  const size_t n = std::min(left, static_cast<size_t>(size));
  // FFmpeg expects AVERROR_EOF at the end of the data, not a count of 0.
  if (n == 0) return AVERROR_EOF;
  memcpy(buf, m->data + m->pos, n);
  m->pos += n;
  return static_cast<int>(n);
}

static int64_t Bink_MemorySeek(void* opaque, int64_t offset, int whence) {
  auto* m = static_cast<MemoryReader*>(opaque);
  // FFmpeg asks for the total size through the same callback; the position must not move.
  if (whence == AVSEEK_SIZE) return static_cast<int64_t>(m->size);
  int64_t base = 0;
  // The mask strips FFmpeg's extra AVSEEK_FORCE bit from whence. SEEK_SET matches neither test and
  // keeps base 0.
  if ((whence & 3) == SEEK_CUR) base = static_cast<int64_t>(m->pos);
  if ((whence & 3) == SEEK_END) base = static_cast<int64_t>(m->size);
  const int64_t to = base + offset;
  // A position equal to the size is valid; the next read there reports the end.
  if (to < 0 || to > static_cast<int64_t>(m->size)) return -1;
  m->pos = static_cast<size_t>(to);
  return to;
}

static bool Bink_HasMagic(const uint8_t* bytes, size_t size) {
  uint32_t magic = 0;
  if (size < 4) return false;
  // memcpy avoids an unaligned read. The bytes 1A 45 DF A3 compare equal to BINK_MAGIC on a
  // little-endian processor.
  memcpy(&magic, bytes, 4);
  return magic == BINK_MAGIC;
}

// Falls back to FFmpeg's default decoder for the codec when the preferred one is not built in. The
// caller owns the context returned; null means no decoder could be opened.
static AVCodecContext* Bink_OpenDecoder(const AVStream* stream, const char* preferred) {
  const AVCodec* codec = preferred ? avcodec_find_decoder_by_name(preferred) : nullptr;
  if (!codec) codec = avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  if (!ctx || avcodec_parameters_to_context(ctx, stream->codecpar) < 0 || avcodec_open2(ctx, codec, nullptr) < 0) {
    avcodec_free_context(&ctx);
    return nullptr;
  }
  return ctx;
}

// One pass over the packets: the frame count and the key frames, which WebM does not store.
static bool Bink_IndexFrames(BinkMovie* m) {
  while (av_read_frame(m->format, m->packet) >= 0) {
    if (m->packet->stream_index == m->videoStream) {
      m->pts.push_back(m->packet->pts);
      m->isKey.push_back((m->packet->flags & AV_PKT_FLAG_KEY) ? 1 : 0);
    }
    av_packet_unref(m->packet);
  }
  // The first frame must be a key frame: the backward searches for a key stop at index 0 without
  // testing it.
  if (m->pts.empty() || !m->isKey[0]) return false;
  // The pass has read to the end of the file, so the demuxer goes back to the first frame before
  // any decoding.
  return av_seek_frame(m->format, m->videoStream, m->pts[0], AVSEEK_FLAG_BACKWARD) >= 0;
}

// Sets up a decoder and a resampler for each wanted track. A track that is missing or fails is
// skipped and the movie still opens: with tracks 0 and 5 wanted from a file with two, soundCount
// becomes 1 while numTracks says 2.
static void Bink_OpenSound(BinkMovie* m) {
  std::vector<int> streams;
  for (unsigned i = 0; i < m->format->nb_streams; i++) {
    if (m->format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) streams.push_back(static_cast<int>(i));
  }
  m->info.numTracks = static_cast<uint32_t>(streams.size());
  for (uint32_t t = 0; t < s_bink.trackCount; t++) {
    if (s_bink.tracks[t] >= streams.size()) continue;
    const int stream = streams[s_bink.tracks[t]];
    AVCodecContext* codec = Bink_OpenDecoder(m->format->streams[stream], nullptr);
    if (!codec) continue;
    SwrContext* swr = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Brings each track to interleaved stereo floats at one rate, so that Bink_MixSound can add
    // them sample by sample.
    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_FLT, BINK_SOUND_RATE, &codec->ch_layout, codec->sample_fmt,
                            codec->sample_rate, 0, nullptr) < 0 ||
        swr_init(swr) < 0) {
      swr_free(&swr);
      avcodec_free_context(&codec);
      continue;
    }
    SoundTrack& s = m->sound[m->soundCount++];
    s.track = s_bink.tracks[t];
    s.stream = stream;
    s.codec = codec;
    s.resample = swr;
    s.gain = 1.0f;
  }
}

// Takes ownership of the movie: each failure path sets the error text, frees everything through
// BinkClose and returns null. A null url means that the format context already reads from memory.
static HBINK Bink_Open(BinkMovie* m, const char* url) {
  if (avformat_open_input(&m->format, url, nullptr, nullptr) < 0 || avformat_find_stream_info(m->format, nullptr) < 0) {
    Bink_Fail("%s: not a movie", url ? url : "memory");
    BinkClose(m);
    return nullptr;
  }
  m->videoStream = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (m->videoStream < 0) {
    Bink_Fail("%s: no video", url ? url : "memory");
    BinkClose(m);
    return nullptr;
  }
  const AVStream* vs = m->format->streams[m->videoStream];
  const AVDictionaryEntry* alpha = av_dict_get(vs->metadata, "alpha_mode", nullptr, 0);
  m->info.hasAlpha = alpha && !strcmp(alpha->value, "1");
  // FFmpeg's own VP9 decoder drops the alpha layer; libvpx's keeps it.
  m->video = Bink_OpenDecoder(vs, m->info.hasAlpha ? "libvpx-vp9" : nullptr);
  m->frame = av_frame_alloc();
  m->packet = av_packet_alloc();
  if (!m->video || !m->frame || !m->packet || !Bink_IndexFrames(m)) {
    Bink_Fail("%s: cannot decode the video", url ? url : "memory");
    BinkClose(m);
    return nullptr;
  }
  AVRational rate = vs->avg_frame_rate.num ? vs->avg_frame_rate : vs->r_frame_rate;
  // Both parts must be above zero, because Bink_DueTime divides by the numerator. A file without a
  // usable rate plays at 30 frames a second.
  if (rate.num <= 0 || rate.den <= 0) rate = {30, 1};
  m->info.width = static_cast<uint32_t>(vs->codecpar->width);
  m->info.height = static_cast<uint32_t>(vs->codecpar->height);
  m->info.frames = static_cast<uint32_t>(m->pts.size());
  m->info.frameNum = 1;
  m->info.frameRate = static_cast<uint32_t>(rate.num);
  m->info.frameRateDiv = static_cast<uint32_t>(rate.den);
  // Frame 1 is due at once, and later frames are timed from this moment.
  m->clockBase = std::chrono::steady_clock::now();
  m->clockFrame = 1;
  Bink_OpenSound(m);
  if (m->soundCount) Bink_OpenDevice();
  return m;
}

HBINK BinkOpen(const char* path, uint32_t) {
  FILE* f = fopen(path, "rb");
  if (!f) {
    Bink_Fail("%s: cannot open", path);
    return nullptr;
  }
  // Only the first four bytes are checked here; FFmpeg opens the path again by itself.
  uint8_t head[4] = {};
  const size_t got = fread(head, 1, 4, f);
  fclose(f);
  if (!Bink_HasMagic(head, got)) {
    Bink_Fail("%s: not a WebM movie", path);
    return nullptr;
  }
  return Bink_Open(new BinkMovie(), path);
}

HBINK BinkOpenMemory(const void* data, size_t size, uint32_t) {
  if (!data || !Bink_HasMagic(static_cast<const uint8_t*>(data), size)) {
    Bink_Fail("%s: not a WebM movie", "memory");
    return nullptr;
  }
  auto* m = new BinkMovie();
  // FFmpeg keeps a pointer to this member, so the movie must stay at its heap address while it is
  // open.
  m->memory = {static_cast<const uint8_t*>(data), size, 0};
  auto* buffer = static_cast<uint8_t*>(av_malloc(BINK_AVIO_BUFFER));
  m->io = avio_alloc_context(buffer, BINK_AVIO_BUFFER, 0, &m->memory, Bink_MemoryRead, nullptr, Bink_MemorySeek);
  m->format = avformat_alloc_context();
  if (!m->io || !m->format) {
    Bink_Fail("%s: out of memory", "memory");
    BinkClose(m);
    return nullptr;
  }
  // With pb set beforehand, avformat_open_input reads through the callbacks and leaves the I/O
  // context for BinkClose to free.
  m->format->pb = m->io;
  return Bink_Open(m, nullptr);
}

// Also cleans up half-opened movies: the FFmpeg free calls accept null pointers and soundCount
// covers only complete tracks.
void BinkClose(HBINK m) {
  if (!m) return;
  for (uint32_t i = 0; i < m->soundCount; i++) {
    swr_free(&m->sound[i].resample);
    avcodec_free_context(&m->sound[i].codec);
  }
  if (m->soundCount) Bink_CloseDevice();
  avcodec_free_context(&m->video);
  av_frame_free(&m->frame);
  av_packet_free(&m->packet);
  // Closed before the I/O context, which the format context still refers to.
  avformat_close_input(&m->format);
  if (m->io) {
    // FFmpeg may have replaced the buffer allocated in BinkOpenMemory, so the current one is taken
    // from the context and freed; avio_context_free does not do that.
    av_freep(&m->io->buffer);
    avio_context_free(&m->io);
  }
  delete m;
}

const BinkMovieInfo* BinkGetInfo(HBINK m) { return &m->info; }

void BinkGetFrameBuffersInfo(HBINK m, BinkFrameBuffers* out) {
  *out = {};
  out->totalFrames = BINK_MAX_FRAME_BUFFERS;
  // Rounds up to even sizes so that chroma is exactly half: a width of 853 gives 854 for Y and 427
  // for Cr and Cb, the same 427 that Bink_StoreFrame copies.
  out->yABufferWidth = (m->info.width + 1) & ~1u;
  out->yABufferHeight = (m->info.height + 1) & ~1u;
  out->cRcBBufferWidth = out->yABufferWidth / 2;
  out->cRcBBufferHeight = out->yABufferHeight / 2;
  // BinkDoFrame steps the index before it stores, so starting at the last set sends the first
  // picture to set 0.
  out->frameNum = BINK_MAX_FRAME_BUFFERS - 1;
  for (BinkFrameBufferSet& f : out->frames) {
    f.yPlane.allocate = f.cRPlane.allocate = f.cBPlane.allocate = 1;
    f.aPlane.allocate = m->info.hasAlpha ? 1 : 0;
  }
}

void BinkRegisterFrameBuffers(HBINK m, const BinkFrameBuffers* buffers) {
  // Copies the record, not the planes: the memory its pointers name must stay valid for as long as
  // BinkDoFrame is called.
  m->buffers = *buffers;
  m->registered = true;
}

// Sound

static void Bink_MixSound(BinkMovie* m) {
  if (!m->soundCount) return;
  size_t frames = SIZE_MAX;
  // Mixes only as many frames as every track has. With 960 frames pending on one track and 1920 on
  // another, 960 are mixed and the second keeps 960 for the next call, so the tracks stay aligned.
  for (uint32_t i = 0; i < m->soundCount; i++) frames = std::min(frames, m->sound[i].pending.size() / 2);
  if (!frames || frames == SIZE_MAX) return;
  std::vector<float> mix(frames * 2, 0.0f);
  for (uint32_t i = 0; i < m->soundCount; i++) {
    SoundTrack& s = m->sound[i];
    for (size_t k = 0; k < frames * 2; k++) mix[k] += s.pending[k] * s.gain;
    s.pending.erase(s.pending.begin(), s.pending.begin() + static_cast<long>(frames * 2));
  }
  if (s_bink.sink) {
    s_bink.sink(mix.data(), static_cast<uint32_t>(frames), s_bink.sinkUser);
  } else if (s_bink.device) {
    SDL_QueueAudio(s_bink.device, mix.data(), static_cast<uint32_t>(mix.size() * sizeof(float)));
  }
}

// Borrows the movie's video frame as scratch space. That works because Bink_ReceiveFrame calls it
// only after the video decoder has asked for more input, when no picture is held.
static void Bink_DecodeSound(BinkMovie* m, SoundTrack* s, const AVPacket* packet) {
  if (avcodec_send_packet(s->codec, packet) < 0) return;
  while (avcodec_receive_frame(s->codec, m->frame) >= 0) {
    // An upper bound that includes samples held back by the resampler. pending grows by that much
    // and is then trimmed to what swr_convert really wrote, or to its old length on an error.
    const int room = swr_get_out_samples(s->resample, m->frame->nb_samples);
    if (room > 0) {
      const size_t at = s->pending.size();
      s->pending.resize(at + static_cast<size_t>(room) * 2);
      uint8_t* out = reinterpret_cast<uint8_t*>(s->pending.data() + at);
      const int got = swr_convert(s->resample, &out, room, const_cast<const uint8_t**>(m->frame->extended_data),
                                  m->frame->nb_samples);
      s->pending.resize(at + static_cast<size_t>(std::max(got, 0)) * 2);
    }
    av_frame_unref(m->frame);
  }
}

// Sound decoded before a seek belongs to the old position, so pending samples, decoder state and
// the device's queue are all emptied.
static void Bink_DropSound(BinkMovie* m) {
  for (uint32_t i = 0; i < m->soundCount; i++) {
    m->sound[i].pending.clear();
    avcodec_flush_buffers(m->sound[i].codec);
  }
  if (s_bink.device) SDL_ClearQueuedAudio(s_bink.device);
}

// Video

static void Bink_SeekToKeyBefore(BinkMovie* m, uint32_t index) {
  uint32_t k = std::min<uint32_t>(index, m->info.frames - 1);
  while (k > 0 && !m->isKey[k]) k--;
  av_seek_frame(m->format, m->videoStream, m->pts[k], AVSEEK_FLAG_BACKWARD);
  // Clears the old reference pictures and also ends draining; after the end of the file the
  // decoder would accept no packets without it.
  avcodec_flush_buffers(m->video);
  Bink_DropSound(m);
  m->nextIndex = k;
  m->demuxEnded = false;
}

// The next frame out of the decoder, reading packets (and decoding the sound ones) as needed.
static bool Bink_ReceiveFrame(BinkMovie* m) {
  for (;;) {
    const int r = avcodec_receive_frame(m->video, m->frame);
    if (r >= 0) return true;
    // EAGAIN means that the decoder wants another packet. Any other code, the end of the stream
    // included, stops here.
    if (r != AVERROR(EAGAIN)) return false;
    if (m->demuxEnded) return false;
    if (av_read_frame(m->format, m->packet) < 0) {
      m->demuxEnded = true;
      // A null packet starts draining: the decoder hands out the pictures it still holds, then
      // reports the end.
      avcodec_send_packet(m->video, nullptr);
      continue;
    }
    if (m->packet->stream_index == m->videoStream) {
      avcodec_send_packet(m->video, m->packet);
    } else {
      // Two slots may name the same stream; each has its own decoder, so each gets the packet.
      for (uint32_t i = 0; i < m->soundCount; i++) {
        if (m->sound[i].stream == m->packet->stream_index) Bink_DecodeSound(m, &m->sound[i], m->packet);
      }
    }
    av_packet_unref(m->packet);
  }
}

static void Bink_CopyPlane(const BinkPlane& plane, const uint8_t* src, int srcPitch, uint32_t width, uint32_t height) {
  for (uint32_t y = 0; y < height; y++) {
    memcpy(plane.buffer + static_cast<size_t>(y) * plane.bufferPitch, src + static_cast<ptrdiff_t>(y) * srcPitch, width);
  }
}

// A frame of another size or layout than the buffers were made for is not copied.
static bool Bink_StoreFrame(BinkMovie* m, BinkFrameBufferSet* set) {
  const AVFrame* f = m->frame;
  const bool alphaFormat = f->format == AV_PIX_FMT_YUVA420P;
  if ((f->format != AV_PIX_FMT_YUV420P && !alphaFormat) || static_cast<uint32_t>(f->width) != m->info.width ||
      static_cast<uint32_t>(f->height) != m->info.height) {
    return false;
  }
  const uint32_t w = m->info.width, h = m->info.height;
  // Chroma rounds up for odd sizes: 5 pixels of luma have 3 of chroma.
  const uint32_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  if (!set->yPlane.buffer || set->yPlane.bufferPitch < w || !set->cRPlane.buffer || set->cRPlane.bufferPitch < cw ||
      !set->cBPlane.buffer || set->cBPlane.bufferPitch < cw) {
    return false;
  }
  Bink_CopyPlane(set->yPlane, f->data[0], f->linesize[0], w, h);
  // FFmpeg's planar order is Y, Cb, Cr, so data[1] is Cb although the buffer set lists Cr first.
  Bink_CopyPlane(set->cBPlane, f->data[1], f->linesize[1], cw, ch);
  Bink_CopyPlane(set->cRPlane, f->data[2], f->linesize[2], cw, ch);
  if (set->aPlane.buffer && set->aPlane.bufferPitch >= w) {
    if (alphaFormat) {
      Bink_CopyPlane(set->aPlane, f->data[3], f->linesize[3], w, h);
    } else {
      // A picture without an alpha layer is made fully opaque, so the plane never keeps values
      // from an earlier one.
      for (uint32_t y = 0; y < h; y++) memset(set->aPlane.buffer + static_cast<size_t>(y) * set->aPlane.bufferPitch, 255, w);
    }
  }
  return true;
}

// Decodes until the picture for info.frameNum comes out. Calling it twice for the same frame works
// but costs a seek: after frame 5 nextIndex is 5, the target is 4 again, and decoding restarts at
// the key frame before it.
bool BinkDoFrame(HBINK m) {
  if (!m->registered) return false;
  const uint32_t target = m->info.frameNum - 1;
  if (target < m->nextIndex) Bink_SeekToKeyBefore(m, target);
  while (m->nextIndex < target) {
    if (!Bink_ReceiveFrame(m)) return false;
    av_frame_unref(m->frame);
    m->nextIndex++;
  }
  if (!Bink_ReceiveFrame(m)) return false;
  m->nextIndex++;
  // Alternates between the two sets, leaving the picture stored last untouched while the new one
  // is written.
  const uint32_t into = (m->buffers.frameNum + 1) % BINK_MAX_FRAME_BUFFERS;
  const bool stored = Bink_StoreFrame(m, &m->buffers.frames[into]);
  av_frame_unref(m->frame);
  Bink_MixSound(m);
  // Only a stored picture moves the index; after a failure the next call writes to the same set.
  if (stored) m->buffers.frameNum = into;
  return stored;
}

// The info record's frame buffer index is the caller's view of the buffers it registered.
void BinkNextFrame(HBINK m) {
  if (m->info.frameNum < m->info.frames) {
    m->info.frameNum++;
  } else if (m->willLoop) {
    // Only the frame number and the clock go back here. The next BinkDoFrame finds its target
    // below nextIndex and does the seek. Without looping, the number stays on the last frame.
    m->info.frameNum = 1;
    m->clockBase = std::chrono::steady_clock::now();
    m->clockFrame = 1;
  }
}

static std::chrono::steady_clock::time_point Bink_DueTime(const BinkMovie* m, uint32_t frame) {
  const int64_t frames = static_cast<int64_t>(frame) - static_cast<int64_t>(m->clockFrame);
  // Multiplies before dividing to keep fractional rates exact to the microsecond. At 30000/1001
  // with clockFrame 1, frame 31 is due 30 * 1000000 * 1001 / 30000 = 1001000 us after clockBase.
  const int64_t us = frames * 1000000ll * m->info.frameRateDiv / m->info.frameRate;
  return m->clockBase + std::chrono::microseconds(us);
}

int BinkWait(HBINK m) {
  if (m->paused) return 1;
  return std::chrono::steady_clock::now() >= Bink_DueTime(m, m->info.frameNum) ? 0 : 1;
}

void BinkPause(HBINK m, int pause) {
  const bool on = pause != 0;
  if (on == m->paused) return;
  m->paused = on;
  if (!on) {
    // Restarts the clock at the current frame, so the time spent paused does not make later frames
    // overdue.
    m->clockBase = std::chrono::steady_clock::now();
    m->clockFrame = m->info.frameNum;
  }
  if (s_bink.device && !s_bink.sink) SDL_PauseAudioDevice(s_bink.device, on ? 1 : 0);
}

void BinkGoto(HBINK m, uint32_t frame, uint32_t flags) {
  if (!m->info.frames) return;
  frame = std::clamp<uint32_t>(frame, 1, m->info.frames);
  m->info.frameNum = frame;
  // A jump forward without the quick flag needs no seek here: BinkDoFrame decodes and discards up
  // to the target.
  if ((flags & BINK_GOTO_QUICK) || frame - 1 < m->nextIndex) Bink_SeekToKeyBefore(m, frame - 1);
  m->clockBase = std::chrono::steady_clock::now();
  m->clockFrame = frame;
}

// Takes and returns 1-based numbers, with 0 for none found. With keys at frames 1 and 61, frame 31
// gives 61 for BINK_KEY_AFTER and 1 for BINK_KEY_BEFORE.
uint32_t BinkGetKeyFrame(HBINK m, uint32_t frame, int search) {
  if (!m->info.frames) return 0;
  uint32_t i = std::clamp<uint32_t>(frame, 1, m->info.frames) - 1;
  if (search == BINK_KEY_AFTER) {
    while (i < m->info.frames && !m->isKey[i]) i++;
    if (i == m->info.frames) return 0;
    return i + 1;
  }
  while (i > 0 && !m->isKey[i]) i--;
  return i + 1;
}

void BinkSetWillLoop(HBINK m, int loop) { m->willLoop = loop != 0; }

void BinkGetRealtime(HBINK m, BinkRealtime* out) {
  out->frameNum = m->info.frameNum;
  // Reading is on demand: the read buffer counts as always full.
  out->readBufferSize = static_cast<uint32_t>(std::min<size_t>(s_bink.ioSize, UINT32_MAX));
  out->readBufferUsed = out->readBufferSize;
}

void BinkControlBackgroundIO(HBINK, int) {}

void BinkSetSpeakerVolumes(HBINK m, uint32_t track, const uint32_t*, const int32_t* volumes, uint32_t count) {
  for (uint32_t i = 0; i < m->soundCount; i++) {
    // Matches the file's track number, not the slot. Only the first volume is used, as one gain
    // for both channels.
    if (m->sound[i].track != track || !count) continue;
    m->sound[i].gain = static_cast<float>(volumes[0]) / BINK_VOLUME_ONE;
  }
}
