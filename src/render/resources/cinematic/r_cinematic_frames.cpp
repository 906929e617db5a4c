/*
 * Keeps the movie's pixels on their way from the decoder to the screen and picks its sound tracks
 * and volume. Two sets of plane memory are lent to the video library, which decodes into them; the
 * newest set is copied once into one shared set of textures, bound to the movie's code texture
 * slots and drawn as a letterboxed picture. A start request moves from the request to the handover
 * state here, and the cinematic thread is then woken to take it. Shared state sits in g_cin under
 * several locks, so the order in which they are taken and given up matters.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/config/dvar.h"
#include "core/config/localize.h"
#include "core/memory/mem_heap.h"
#include "core/platform/sys_main.h"
#include "core/platform/sys_thread.h"
#include "core/text/q_string.h"
#include "database/db_assettypes.h"
#include "database/db_registry.h"
#include "database/db_stringtable.h"
#include "platform/gpu_device.h"
#include "render/backend/r_cmd_list.h"
#include "render/backend/r_code_state.h"
#include "render/backend/r_code_textures.h"
#include "render/backend/r_device.h"
#include "render/backend/r_device_lock.h"
#include "render/backend/r_frame_copy.h"
#include "render/backend/r_init.h"
#include "render/backend/r_state_cache.h"
#include "render/backend/r_thread.h"
#include "render/backend/r_zone.h"
#include "render/resources/cinematic/r_cinematic_local.h"
#include "render/resources/r_builtin_images.h"
#include "render/resources/r_code_materials.h"
#include "render/resources/r_image.h"
#include "sound/snd_output_state.h"

constexpr uint32_t CIN_IMAGE_FLAGS = 0x1001003;
constexpr uint32_t CIN_IMAGE_FORMAT = 61;  // one 8-bit channel
constexpr const char* CIN_IMAGE_NAME = "#R_Cinematic_MakeBinkTexture";
// Indexed by plane number, so the order must follow the CIN_PLANE values.
constexpr int CIN_CODE_TEXTURE[CIN_PLANES] = {TEXTURE_SRC_CODE_CINEMATIC_Y, TEXTURE_SRC_CODE_CINEMATIC_CR,
                                              TEXTURE_SRC_CODE_CINEMATIC_CB, TEXTURE_SRC_CODE_CINEMATIC_A};
constexpr uint32_t CIN_DVAR_BLANK_WHITE = 0x83FDF099;
// The first value that is not a track: 0 to 127 are tracks, anything from 128 up means none.
constexpr uint32_t CIN_NO_TRACK = 128;
// Counted in sleeps of 1 ms, so it bounds how long the decoder can be held up by a renderer that
// ends no frame.
constexpr int CIN_RENDERER_WAIT_MS = 100;
constexpr int CIN_LANGUAGE_COUNT = 17;
constexpr float CIN_MOVIE_ASPECT = 1.7777778f;
constexpr const char* CIN_NONLOCALIZED_TABLE = "video/bink_nonlocalized_audio.csv";
constexpr const char* CIN_TRACKS_TABLE = "video/bink_localized_audio_tracks_mp.csv";

// The device lock, where there is a device mutex (a renderer without one has no other user).
struct CinDeviceLock {
  // Read once, before the constructor body, so that the destructor unlocks exactly when the
  // constructor locked, even if the answer changes in between.
  bool held = R_HasDeviceMutex();
  CinDeviceLock() {
    if (held) R_LockDevice();
  }
  ~CinDeviceLock() {
    if (held) R_UnlockDevice();
  }
  // A copy would unlock a second time.
  CinDeviceLock(const CinDeviceLock&) = delete;
  CinDeviceLock& operator=(const CinDeviceLock&) = delete;
};

// Frame buffers and images

static void R_Cinematic_FreePlanes() {
  for (CinFrameBuffer& f : g_cin.frames) {
    for (CinPlane& p : f.planes) {
      if (p.memory) Mem_VirtualFree(p.memory);
      // Clearing the pointer and the sizes makes a second call harmless and keeps a freed plane
      // from being uploaded.
      p = {};
    }
    f.hasAlpha = false;
    f.uploaded = false;
  }
}

static void R_Cinematic_BindBlank();

// The slots that showed the images show no movie from here on.
static void R_Cinematic_ReleaseImages() {
  for (int i = 0; i < CIN_PLANES; i++) {
    if (g_cin.imageMade[i]) R_ReleaseTexture(&g_cin.images[i]);
    g_cin.images[i] = {};
    g_cin.imageMade[i] = false;
  }
  // Must follow the release: the slots and the state template would otherwise still name resources
  // of textures that are gone.
  R_Cinematic_BindBlank();
}

void R_Cinematic_ReleaseFrameBuffers() {
  R_Cinematic_FreePlanes();
  R_Cinematic_ReleaseImages();
}

// Both frame buffers share this one set of textures, sized from buffer 0. The old images must have
// been released first, because the structures are overwritten without a release.
void R_Cinematic_MakeBinkTexture() {
  const bool alpha = g_cin.frames[0].hasAlpha || g_cin.frames[1].hasAlpha;
  const CinFrameBuffer& f = g_cin.frames[0];
  for (int i = 0; i < CIN_PLANES; i++) {
    if (i == CIN_PLANE_A && !alpha) continue;
    const CinPlane& p = f.planes[i];
    if (!p.width || !p.height) continue;
    g_cin.images[i] = {};
    R_InitImage(&g_cin.images[i], p.width, p.height, 1, 1, CIN_IMAGE_FLAGS, CIN_IMAGE_FORMAT, CIN_IMAGE_NAME, nullptr);
    g_cin.imageMade[i] = true;
  }
}

// The memory belongs to the CinPlane and is freed through it; the library only gets the address.
// One byte per pixel and no row padding, so the pitch equals the width: a 960x544 plane takes
// 522240 bytes.
static void R_Cinematic_SetPlane(CinPlane* plane, BinkPlane* library, uint32_t width, uint32_t height) {
  plane->width = width;
  plane->height = height;
  plane->memory = static_cast<uint8_t*>(Mem_VirtualAllocCommitted(static_cast<size_t>(width) * height));
  library->buffer = plane->memory;
  library->bufferPitch = width;
}

// Needs libraryBuffers to hold the buffer sizes and the alpha choice already. The renderer lock is
// held throughout, since the render thread may be using the images and slots that are replaced
// here.
void R_Cinematic_MakeBinkImage_PC() {
  const bool lock = R_IsBackEndInitialised();
  if (lock) R_AcquireRendererLock();
  // Comes before the new planes are set up, because R_Cinematic_SetPlane overwrites the memory
  // pointer and the old block would be lost.
  R_Cinematic_ReleaseFrameBuffers();
  BinkFrameBuffers& lib = g_cin.libraryBuffers;
  for (int b = 0; b < BINK_MAX_FRAME_BUFFERS; b++) {
    CinFrameBuffer& f = g_cin.frames[b];
    BinkFrameBufferSet& set = lib.frames[b];
    R_Cinematic_SetPlane(&f.planes[CIN_PLANE_Y], &set.yPlane, lib.yABufferWidth, lib.yABufferHeight);
    R_Cinematic_SetPlane(&f.planes[CIN_PLANE_CR], &set.cRPlane, lib.cRcBBufferWidth, lib.cRcBBufferHeight);
    R_Cinematic_SetPlane(&f.planes[CIN_PLANE_CB], &set.cBPlane, lib.cRcBBufferWidth, lib.cRcBBufferHeight);
    f.hasAlpha = set.aPlane.allocate != 0;
    if (f.hasAlpha) R_Cinematic_SetPlane(&f.planes[CIN_PLANE_A], &set.aPlane, lib.yABufferWidth, lib.yABufferHeight);
    f.uploaded = false;
  }
  R_Cinematic_MakeBinkTexture();
  if (lock) Sys_ReleaseBackendLock();
}

// Fills whole rows including their padding, which works as a plain fill because each pixel is one
// byte.
static void R_Cinematic_FillImage(GfxImage* image, uint8_t value) {
  GpuTexture* texture = R_ImageTexture(image);
  GpuMapped mapped;
  if (!texture || !Gpu_MapTexture(texture, 0, GPU_MAP_WRITE_DISCARD, &mapped)) return;
  memset(mapped.data, value, static_cast<size_t>(mapped.rowPitch) * image->height);
  Gpu_UnmapTexture(texture, 0);
}

void R_Cinematic_ClearTextures() {
  CinDeviceLock device;
  for (int i = 0; i < CIN_PLANES; i++) {
    if (!g_cin.imageMade[i]) continue;
    // 128 is the middle of the colour difference range, which means no colour; 0 there would tint
    // the picture strongly green.
    R_Cinematic_FillImage(&g_cin.images[i], (i == CIN_PLANE_CR || i == CIN_PLANE_CB) ? 128 : 0);
  }
}

void R_Cinematic_RecordFrameCounters() {
  // Stamps both buffers with the current frame, the number R_Cinematic_WaitForRenderer compares
  // against.
  for (CinFrameBuffer& f : g_cin.frames) f.frameNumber = R_GetFrameCount();
}

// A buffer that was shown is not overwritten before the renderer has ended that frame. A
// renderer that ends no frame for a while (a device reset, a long load) only costs a tear.
void R_Cinematic_WaitForRenderer(int next) {
  const CinFrameBuffer& f = g_cin.frames[next];
  // A buffer not yet uploaded has no frame reading from it, so decoding may go on at once.
  if (!f.uploaded) return;
  // With a buffer stamped at frame 10, the loop runs while the count is 10 or lower and ends when
  // it reaches 11, or when the wait limit is used up.
  for (int ms = 0; ms < CIN_RENDERER_WAIT_MS && R_IsBackEndInitialised() && R_GetFrameCount() <= f.frameNumber; ms++) {
    Sys_Sleep(1);
  }
}

// Upload and bind

static void R_Cinematic_UploadPlane(GfxImage* image, const CinPlane& plane) {
  GpuTexture* texture = R_ImageTexture(image);
  GpuMapped mapped;
  if (!texture || !plane.memory || !Gpu_MapTexture(texture, 0, GPU_MAP_WRITE_DISCARD, &mapped)) return;
  // The image was made at the plane's size: anything else is not copied.
  if (image->width != plane.width || image->height != plane.height || mapped.rowPitch < plane.width) {
    Gpu_UnmapTexture(texture, 0);
    return;
  }
  auto* out = static_cast<uint8_t*>(mapped.data);
  for (uint32_t y = 0; y < plane.height; y++) {
    // Texture rows can be longer than plane rows, so each has its own step. With a width of 960
    // and a row pitch of 1024, 960 bytes are copied and 64 cleared. The size test above keeps that
    // subtraction from going below zero.
    uint8_t* row = out + static_cast<size_t>(y) * mapped.rowPitch;
    memcpy(row, plane.memory + static_cast<size_t>(y) * plane.width, plane.width);
    memset(row + plane.width, 0, mapped.rowPitch - plane.width);
  }
  Gpu_UnmapTexture(texture, 0);
}

// The back end starts every list's drawing state from its defaults: the movie's planes become
// the defaults of their slots, and the state of the frame under way takes them too.
static void R_Cinematic_BindImage(int plane, const GfxImage* image) {
  // A null image leaves the slot as it was.
  if (!R_IsBackEndInitialised() || !image) return;
  const GfxImageResource* resource = R_GetImageResourceOfImage(image);
  R_GetCodeStateTemplate()->constants.textures[CIN_CODE_TEXTURE[plane]] = const_cast<GfxImageResource*>(resource);
  R_SetCodeImage(CIN_CODE_TEXTURE[plane], resource);
}

// Y and A black (white with the blank-to-white setting), Cr and Cb grey: no movie picture.
static void R_Cinematic_BindBlank() {
  const GfxBuiltinImages* builtin = R_GetBuiltinImages();
  if (!builtin) return;
  const GfxImage* blank = Dvar_GetBoolByHash(CIN_DVAR_BLANK_WHITE) ? builtin->white : builtin->black;
  R_Cinematic_BindImage(CIN_PLANE_Y, blank);
  R_Cinematic_BindImage(CIN_PLANE_A, blank);
  R_Cinematic_BindImage(CIN_PLANE_CR, builtin->grey);
  R_Cinematic_BindImage(CIN_PLANE_CB, builtin->grey);
}

// Takes a frame buffer index, or -1 for no frame. With no movie playing, the slots are left
// untouched.
static void R_Cinematic_Bind(int b) {
  bool playing;
  {
    CinLock lock(CIN_LOCK_PLAYING);
    playing = g_cin.playing.name[0] != '\0';
  }
  if (!playing) return;
  const GfxBuiltinImages* builtin = R_GetBuiltinImages();
  // Frames up to and including the target frame are not shown; the blank picture stands in until
  // decoding has passed it.
  if (b >= 0 && g_cin.player.currentFrame > g_cin.playing.targetFrame) {
    CinFrameBuffer& f = g_cin.frames[b];
    // Renewed on every bind, not only on upload, so a picture shown for several frames stays
    // protected from the decoder until the last of them has ended.
    f.frameNumber = R_GetFrameCount();
    // A buffer shown for several display frames is copied to the textures only the first time.
    if (!f.uploaded) {
      CinDeviceLock device;
      for (int i = 0; i < CIN_PLANES; i++) {
        if (i == CIN_PLANE_A && !f.hasAlpha) continue;
        if (g_cin.imageMade[i]) R_Cinematic_UploadPlane(&g_cin.images[i], f.planes[i]);
      }
      f.uploaded = true;
    }
    for (int i = 0; i < CIN_PLANE_A; i++) R_Cinematic_BindImage(i, &g_cin.images[i]);
    // A movie without alpha gets white here, which reads as fully opaque.
    R_Cinematic_BindImage(CIN_PLANE_A, f.hasAlpha && g_cin.imageMade[CIN_PLANE_A] ? &g_cin.images[CIN_PLANE_A]
                                                                                   : builtin ? builtin->white : nullptr);
    return;
  }
  R_Cinematic_BindBlank();
}

void R_Cinematic_WaitForThread() {
  // After a fatal error the cinematic thread never takes anything again.
  while (!Sys_IsFatalFlagSet()) {
    {
      // Taken anew on each pass and dropped before the sleep, so the cinematic thread can get in
      // and clear the flag.
      CinLock handover(CIN_LOCK_HANDOVER);
      if (!g_cin.handover.restartPending) return;
    }
    Sys_CheckQuitRequest();
    Sys_Sleep(1);
  }
}

// Hands a waiting start request to the cinematic thread and binds the newest picture. With wait
// set, it returns only after the thread has taken the request; otherwise it binds at once, and
// blank if a restart is pending.
void R_Cinematic_UploadFrame(bool wait) {
  if (!g_cin.initialised) return;
  bool copied = false;
  uint32_t flags = 0;
  int b;
  {
    CinLock handover(CIN_LOCK_HANDOVER);
    {
      // Nested inside the handover lock, so the request moves across as one step; other code that
      // needs both must take them in this order.
      CinLock request(CIN_LOCK_REQUEST);
      if (g_cin.request.pending) {
        // Set before request.pending is cleared, so R_Cinematic_HasPendingFrame sees no gap
        // between the two.
        g_cin.uploadPending = true;
        memcpy(g_cin.handover.name, g_cin.request.name, sizeof(g_cin.handover.name));
        g_cin.handover.flags = flags = g_cin.request.flags;
        g_cin.handover.startTime = g_cin.request.startTime;
        g_cin.handover.volume = g_cin.request.volume;
        g_cin.handover.restartPending = true;
        g_cin.request.pending = false;
        copied = true;
      }
    }
    // While a restart is pending the last decoded buffer still belongs to the previous movie, so
    // -1 selects the blank picture.
    b = g_cin.handover.restartPending ? -1 : g_cin.player.lastDecoded;
  }
  if (copied) Sys_WakeCinematicThread();
  if (copied && !wait) {
    // Only a movie that asks to be waited for stays pending; R_Cinematic_FrameStart then blocks on
    // it. For others the flag is dropped and playback begins whenever the thread is ready.
    g_cin.uploadPending = (flags & CIN_FLAG_WAIT_FOR_START) != 0;
    CinDeviceLock device;
    R_ResyncGpuState();
  }
  if (wait && g_cin.threadStarted) {
    const bool held = Sys_IsBackendLockOwner();
    // The thread may need the renderer lock to make the new movie's textures, so waiting with it
    // held would be a deadlock.
    if (held) Sys_ReleaseBackendLock();
    R_Cinematic_WaitForThread();
    {
      CinLock player(CIN_LOCK_PLAYER);
      b = g_cin.player.lastDecoded;
    }
    if (held) R_AcquireRendererLock();
  }
  R_Cinematic_Bind(b);
}

// The last decoded buffer is read under lock 63 before the renderer lock is taken back: the
// cinematic thread may hold 63 while it waits for the renderer lock (an open makes textures).
void R_Cinematic_FrameStart() {
  if (!g_cin.uploadPending) return;
  const bool held = Sys_IsBackendLockOwner();
  if (held) Sys_ReleaseBackendLock();
  // Without a thread nothing would clear the flag during the wait, so the wait is skipped.
  if (g_cin.threadStarted) R_Cinematic_WaitForThread();
  int b;
  {
    CinLock player(CIN_LOCK_PLAYER);
    b = g_cin.player.lastDecoded;
  }
  if (held) R_AcquireRendererLock();
  g_cin.uploadPending = false;
  R_Cinematic_Bind(b);
}

bool R_Cinematic_HasPendingFrame() {
  CinLock request(CIN_LOCK_REQUEST);
  return g_cin.request.pending || g_cin.uploadPending;
}

// Drawing

CinematicLayout R_Cinematic_Layout(float width, float height, float pixelAspect) {
  CinematicLayout l = {};
  // A pixel aspect of zero or less counts as square pixels.
  const float aspect = CIN_MOVIE_ASPECT / (pixelAspect > 0.0f ? pixelAspect : 1.0f);
  // On 1024x768 the movie is wider than the screen: it becomes 1024x576 with bars of 96 above and
  // below. On 2560x1080 it becomes 1920x1080 with bars of 320 at each side.
  if (aspect > width / height) {
    l.barH = (height - width / aspect) / 2.0f;
    l.x = 0;
    l.y = l.barH;
    l.w = width;
    l.h = width / aspect;
  } else {
    l.barW = (width - height * aspect) / 2.0f;
    l.x = l.barW;
    l.y = 0;
    l.w = height * aspect;
    l.h = height;
  }
  return l;
}

void R_Cinematic_Draw(bool drawMovie, float alpha) {
  const GfxVidConfig* vid = R_GetVidConfig();
  // Zero sizes must stop here, as the layout divides by the height.
  if (!vid || !vid->displayWidth || !vid->displayHeight) return;
  const float w = static_cast<float>(vid->displayWidth), h = static_cast<float>(vid->displayHeight);
  const CinematicLayout l = R_Cinematic_Layout(w, h, vid->pixelAspect);
  // The alpha applies to the bars only; the movie itself is drawn at full strength.
  const float black[4] = {0, 0, 0, alpha};
  const Material* white = R_GetCodeMaterial("white");
  if (l.barH > 0.0f) {
    R_AddCmdDrawPic(0, 0, w, l.barH, 0, 0, 1, 1, black, white);
    R_AddCmdDrawPic(0, h - l.barH, w, l.barH, 0, 0, 1, 1, black, white);
  } else if (l.barW > 0.0f) {
    R_AddCmdDrawPic(0, 0, l.barW, h, 0, 0, 1, 1, black, white);
    R_AddCmdDrawPic(w - l.barW, 0, l.barW, h, 0, 0, 1, 1, black, white);
  }
  if (!drawMovie) return;
  float s1 = 1.0f, t1 = 1.0f;
  {
    CinLock playing(CIN_LOCK_PLAYING);
    const CinPlane& y = g_cin.frames[0].planes[CIN_PLANE_Y];
    if (g_cin.playing.name[0] && g_cin.playing.movieWidth && y.width && y.height) {
      // The decode buffer can be larger than the picture. A 1080-line movie in a 1088-line buffer
      // gives t1 of about 0.993, which keeps the unused lines off the screen.
      s1 = static_cast<float>(g_cin.playing.movieWidth) / static_cast<float>(y.width);
      t1 = static_cast<float>(g_cin.playing.movieHeight) / static_cast<float>(y.height);
    }
  }
  const float one[4] = {1, 1, 1, 1};
  R_AddCmdDrawPic(l.x, l.y, l.w, l.h, 0, 0, s1, t1, one, R_GetCodeMaterial("cinematic"));
}

void R_Cinematic_DrawFullScreen() { R_Cinematic_Draw(true, 1.0f); }

// Sound tracks

static const char* R_CinCell(const StringTable* t, int row, int column) {
  const char* v = StringTable_GetColumnValueForRow(t, row, column);
  // Callers compare and parse the result directly, so a missing cell becomes empty text rather
  // than null.
  return v ? v : "";
}

static uint32_t R_CinTrack(const char* text) {
  const int v = atoi(text);
  // A negative cell is how a table row says that a track is unused.
  return v < 0 ? CIN_NO_TRACK : static_cast<uint32_t>(v);
}

// The row of column 0 `key` from `first`, before "end_section"; -1 when none.
static int R_CinFindRow(const StringTable* t, int first, const char* key, const char* language) {
  for (int r = first; r < StringTable_GetRowCount(t); r++) {
    const char* c0 = R_CinCell(t, r, 0);
    if (!I_stricmp(c0, "end_section")) return -1;
    if (!I_stricmp(c0, key) && (!language || !I_stricmp(R_CinCell(t, r, 1), language))) return r;
  }
  return -1;
}

static int R_CinSection(const StringTable* t, const char* start) {
  for (int r = 0; r < StringTable_GetRowCount(t); r++) {
    // Returns the row after the marker. If the marker is the last row, the search that follows
    // finds nothing.
    if (!I_stricmp(R_CinCell(t, r, 0), start)) return r + 1;
  }
  return -1;
}

// Starts from tracks 0 to 3 at volume 1, then lets the generic row and after it the movie's own
// row replace them. Either table may be null.
CinematicSound R_Cinematic_ChooseSoundFromTables(const char* movie, const StringTable* nonLocalized,
                                                 const StringTable* tracks) {
  CinematicSound s = {{0, 1, 2, 3}, 4, 1.0f};
  // Tracks are read from columns 2 to 5, so a narrower table is ignored, for volumes as well.
  const bool wide = tracks && StringTable_GetColumnCount(tracks) >= 6;
  const bool listed = nonLocalized && StringTable_LookupRowNum(nonLocalized, 0, movie) >= 0;
  // A movie listed as not localized keeps the default tracks but still gets its volume from the
  // table below.
  if (wide && !listed) {
    int language = Loc_GetCurrentLanguage();
    if (language < 0 || language >= CIN_LANGUAGE_COUNT) language = 0;
    const char* languageName = Loc_GetLanguageName(language);
    const int section = R_CinSection(tracks, "language_channels");
    if (section >= 0 && languageName) {
      const int generic = R_CinFindRow(tracks, section, "generic", languageName);
      const auto take = [&](int row) {
        for (int k = 0; k < 4; k++) s.tracks[k] = R_CinTrack(R_CinCell(tracks, row, 2 + k));
      };
      if (generic >= 0) take(generic);
      // Movies whose name contains this text share one row instead of having one each.
      const char* key = I_stristr(movie, "audio_log_irs") ? "audio_log_irs" : movie;
      // The search starts below the generic row, so a movie's own row counts only when it stands
      // after it.
      const int own = R_CinFindRow(tracks, generic >= 0 ? generic + 1 : section, key, languageName);
      if (own >= 0) take(own);
    }
  }
  // Counts the tracks before the first unused one: cells 0, 1, 2, -1 become tracks 0, 1, 2, 128
  // and a count of 3.
  s.count = 0;
  while (s.count < 4 && s.tracks[s.count] < CIN_NO_TRACK) s.count++;
  if (!wide) return s;
  // Volume rows have no language; the movie's own row wins over the generic one, and with neither
  // the factor stays 1.
  const int volumes = R_CinSection(tracks, "volume_table");
  if (volumes < 0) return s;
  const int generic = R_CinFindRow(tracks, volumes, "generic", nullptr);
  const int own = R_CinFindRow(tracks, generic >= 0 ? generic + 1 : volumes, movie, nullptr);
  if (own >= 0) {
    s.volume = static_cast<float>(atof(R_CinCell(tracks, own, 1)));
  } else if (generic >= 0) {
    s.volume = static_cast<float>(atof(R_CinCell(tracks, generic, 1)));
  }
  return s;
}

// A table the zones carry; a missing one lists nothing.
static const StringTable* R_Cinematic_FindTable(const char* name) {
  // A default asset standing in for a missing table is treated as no table, so its contents are
  // never read.
  if (!DB_XAssetExists(ASSET_TYPE_STRINGTABLE, name) || DB_IsXAssetDefault(ASSET_TYPE_STRINGTABLE, name)) return nullptr;
  return static_cast<const StringTable*>(DB_FindXAssetHeader(ASSET_TYPE_STRINGTABLE, name, 0));
}

CinematicSound R_Cinematic_ChooseSound(const char* movie) {
  const StringTable* nonLocalized = R_Cinematic_FindTable(CIN_NONLOCALIZED_TABLE);
  const StringTable* tracks = R_Cinematic_FindTable(CIN_TRACKS_TABLE);
  return R_Cinematic_ChooseSoundFromTables(movie, nonLocalized, tracks);
}

static int R_Cinematic_SpeakerCount(const SndOutputState& o) {
  // The first override above zero wins, then the second, then the real speaker count.
  if (o.speakerOverride[0] > 0) return o.speakerOverride[0];
  if (o.speakerOverride[1] > 0) return o.speakerOverride[1];
  return o.speakerCount;
}

void R_Cinematic_SetSpeakerVolumes(HBINK movie, const CinematicSound* sound) {
  const SndOutputState o = SND_GetOutputState();
  // 32768 is full volume in the library's units: a master of 0.5, a cinematic volume of 0.5 and a
  // movie factor of 1 give 8192.
  const int32_t v = static_cast<int32_t>(o.masterVolume * 32768.0f * o.cinematicVolume * sound->volume);
  const int speakers = R_Cinematic_SpeakerCount(o);
  for (uint32_t k = 0; k < 4; k++) {
    const uint32_t track = sound->tracks[k];
    // Each of the four entries is tested by itself, since an unused one may be followed by a used
    // one.
    if (track >= CIN_NO_TRACK) continue;
    uint32_t map[2];
    uint32_t count = 0;
    if (speakers == 4) {
      map[0] = k < 3 ? 0 : 4;
      map[1] = k < 3 ? 1 : 5;
      count = 2;
    } else if (speakers == 6 || speakers == 8) {
      // The position in the list, not the track number, picks the speakers: first to 0 and 1,
      // second to 2, third to 3, fourth to 4 and 5.
      if (k == 0 || k == 3) {
        map[0] = k == 0 ? 0 : 4;
        map[1] = k == 0 ? 1 : 5;
        count = 2;
      } else {
        map[0] = k == 1 ? 2 : 3;
        count = 1;
      }
    } else if (speakers == 1 || speakers == 2 || speakers == 50) {
      map[0] = 0;
      map[1] = 1;
      count = 2;
    }
    // For any other speaker count no map is known, and the library's own volumes stay as they are.
    if (!count) continue;
    const int32_t volumes[2] = {v, v};
    BinkSetSpeakerVolumes(movie, track, map, volumes, count);
  }
}

// Tests

const uint8_t* R_Cinematic_GetPlaneForTest(int buffer, int plane, uint32_t* width, uint32_t* height) {
  const CinPlane& p = g_cin.frames[buffer].planes[plane];
  *width = p.width;
  *height = p.height;
  // Still owned by the frame buffer, and valid only until the planes are freed.
  return p.memory;
}

GfxImage* R_Cinematic_GetImageForTest(int plane) { return g_cin.imageMade[plane] ? &g_cin.images[plane] : nullptr; }
