/*
 * Compresses RGB rows with libjpeg into a memory block of fixed size and can hand the result to
 * the file system. R_CompressJpeg checks its input, picks the block and runs Jpeg_Compress, which
 * installs the error handler and the destination callbacks. The closing callback leaves the size
 * in s_jpegSize, where R_CompressJpeg picks it up. That one static carries the result, so two
 * compressions must not run at the same time.
 */
#include "render/backend/r_jpeg.h"

// libjpeg's header needs FILE and size_t declared first.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>

#include "core/files/fs.h"
#include "core/platform/com_error.h"
#include "core/platform/sys_console.h"

static uint32_t s_jpegSize;

struct JpegErrorManager {
  // Must stay the first member: libjpeg keeps a pointer to it, and the handler casts that back to
  // the whole struct.
  jpeg_error_mgr pub;
  jmp_buf escape;
};

// Past the buffer's end the bytes go to a scratch block and the image counts as not fitting.
struct JpegDestination {
  jpeg_destination_mgr pub;
  JOCTET* buffer;
  size_t size;
  bool overflow;
  JOCTET scratch[4096];
};

// An error leaves libjpeg's frames by the jump; the fatal error is raised outside them.
static void Jpeg_ErrorExit(j_common_ptr cinfo) {
  // libjpeg does not expect its error exit to return; the 1 is what setjmp then yields in
  // Jpeg_Compress.
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->escape, 1);
}
// Replaces libjpeg's default, which prints its messages to stderr.
static void Jpeg_OutputMessage(j_common_ptr) {}

static void Jpeg_InitDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  dest->pub.next_output_byte = dest->buffer;
  dest->pub.free_in_buffer = dest->size;
}

// Called when the block is full. Each further call rewinds to the start of scratch, so the surplus
// overwrites itself. Returning FALSE would suspend the compressor instead of letting it finish.
static boolean Jpeg_EmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  dest->overflow = true;
  dest->pub.next_output_byte = dest->scratch;
  dest->pub.free_in_buffer = sizeof(dest->scratch);
  return TRUE;
}

static void Jpeg_TermDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<JpegDestination*>(cinfo->dest);
  // After an overflow the free count belongs to scratch, so the subtraction holds only without
  // one: 921600 bytes with 900000 free give 21600.
  s_jpegSize = dest->overflow ? 0u : static_cast<uint32_t>(dest->size - dest->pub.free_in_buffer);
}

// The libjpeg part on its own: no C++ object with a destructor lives across the jump.
static bool Jpeg_Compress(int quality, int width, int height, const uint8_t* rgb, uint8_t* out, size_t size) {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = Jpeg_ErrorExit;
  err.pub.output_message = Jpeg_OutputMessage;
  // Set before the first libjpeg call that can fail; a later error lands here with a nonzero
  // value.
  if (setjmp(err.escape)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  // Taken from libjpeg's permanent pool, so jpeg_destroy_compress frees it on both the normal and
  // the error path.
  auto* dest = static_cast<JpegDestination*>(
      (*cinfo.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_PERMANENT, sizeof(JpegDestination)));
  dest->pub.init_destination = Jpeg_InitDestination;
  dest->pub.empty_output_buffer = Jpeg_EmptyOutputBuffer;
  dest->pub.term_destination = Jpeg_TermDestination;
  dest->buffer = out;
  dest->size = size;
  dest->overflow = false;
  cinfo.dest = &dest->pub;
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, and they set a quality of their own, so this call stays
  // between the two.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  size_t stride = static_cast<size_t>(width) * 3;
  // libjpeg advances next_scanline itself; rows are tightly packed, without padding.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + cinfo.next_scanline * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

uint32_t R_CompressJpeg(int quality, int width, int height, const uint8_t* rgb, const char* fileName,
                        uint8_t* buffer) {
  s_jpegSize = 0;
  if (width <= 0 || height <= 0 || !rgb) Com_Error(ERR_FATAL, "jpeg internal error");
  size_t size = static_cast<size_t>(width) * static_cast<size_t>(height) * 3;
  uint8_t* out = buffer ? buffer : static_cast<uint8_t*>(malloc(size));
  if (!out) Com_Error(ERR_FATAL, "jpeg internal error");
  if (!Jpeg_Compress(quality, width, height, rgb, out, size)) {
    if (!buffer) free(out);
    Com_Error(ERR_FATAL, "jpeg internal error");
  }
  uint32_t compressed = s_jpegSize;
  // The block may hold a truncated image here, so it is not written.
  if (compressed == 0) {
    Sys_Print("JPEG image larger than its buffer: not written\n");
  } else if (fileName) {
    FS_WriteWholeFile(fileName, out, static_cast<int>(compressed));
  }
  if (!buffer) free(out);
  return compressed;
}

uint32_t R_WriteJpegFile(const char* fileName, int quality, int width, int height, const uint8_t* rgb) {
  return R_CompressJpeg(quality, width, height, rgb, fileName, nullptr);
}

uint32_t R_GetLastJpegSize() { return s_jpegSize; }

void R_FatalInitError(const char* message) {
  if (message && message[0]) {
    Sys_Print(message);
    Sys_Print("\n");
  }
  Sys_DirectXFatalError();
}

void R_FatalDeviceResult(int32_t) { Sys_DirectXFatalError(); }
