/*
 * Decodes a sequential, Huffman-coded JPEG of three components into the caller's planes, each at
 * its own resolution, with no upsampling or colour conversion. The header is read first, and the
 * frame must have the caller's sampling factors and fit the planes before decoding starts. Then
 * each MCU row is written straight into the planes and reported. The error handlers jump back into
 * the decode function, which frees the decoder and hands out the reason.
 */
#include "render/resources/r_jpeg_lib.h"

/* libjpeg's header needs FILE and size_t declared first. */
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <jpeglib.h>
#include <jerror.h>

#define JPEGLIB_MAX_V 4
/* JPEG sampling factors go up to 4, so an MCU row has at most 4 x 8 = 32 rows of a component. */
#define JPEGLIB_ROWS (JPEGLIB_MAX_V * DCTSIZE)

typedef struct JpegLibError {
  /* Must stay first: the handlers cast cinfo->err back to JpegLibError. */
  struct jpeg_error_mgr pub;
  jmp_buf escape;
  const char* reason;
} JpegLibError;

static char s_jpegLibMessage[JMSG_LENGTH_MAX];

static void JpegLib_ErrorExit(j_common_ptr cinfo) {
  JpegLibError* err = (JpegLibError*)cinfo->err;
  (*cinfo->err->format_message)(cinfo, s_jpegLibMessage);
  err->reason = s_jpegLibMessage;
  longjmp(err->escape, 1);
}

/* Warnings are data the decoder could step over, except a code that is in no table: the image
 * would decode as noise. */
static void JpegLib_EmitMessage(j_common_ptr cinfo, int level) {
  JpegLibError* err = (JpegLibError*)cinfo->err;
  if (level < 0 && cinfo->err->msg_code == JWRN_HUFF_BAD_CODE) {
    err->reason = "bad huffman code";
    longjmp(err->escape, 1);
  }
}

static int JpegLib_FrameMatches(const struct jpeg_decompress_struct* cinfo, const JpegLibPlanes* planes) {
  if (cinfo->num_components != 3) return 0;
  for (int c = 0; c < 3; c++) {
    const jpeg_component_info* comp = &cinfo->comp_info[c];
    if (comp->h_samp_factor != planes->h[c] || comp->v_samp_factor != planes->v[c]) return 0;
    /* libjpeg writes whole 8 x 8 blocks, so 3 blocks need a pitch of 24 even for a narrower image. */
    if ((size_t)comp->width_in_blocks * DCTSIZE > planes->pitch[c]) return 0;
    if ((size_t)comp->height_in_blocks * DCTSIZE > planes->rows[c]) return 0;
  }
  return 1;
}

int JpegLib_DecodePlanes(const uint8_t* data, size_t length, size_t memoryCap, const JpegLibPlanes* planes,
                         const char** reason) {
  struct jpeg_decompress_struct cinfo;
  JpegLibError err;
  JSAMPROW rows[3][JPEGLIB_ROWS];
  JSAMPARRAY arrays[3] = {rows[0], rows[1], rows[2]};
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegLib_ErrorExit;
  err.pub.emit_message = JpegLib_EmitMessage;
  err.reason = "frame differs";
  /* Armed before the first libjpeg call, since error_exit must not return to libjpeg. */
  if (setjmp(err.escape)) {
    jpeg_destroy_decompress(&cinfo);
    *reason = err.reason;
    return 0;
  }
  jpeg_create_decompress(&cinfo);
  cinfo.mem->max_memory_to_use = (long)memoryCap;
  jpeg_mem_src(&cinfo, data, (unsigned long)length);
  jpeg_read_header(&cinfo, TRUE);
  if (cinfo.progressive_mode || cinfo.arith_code || !JpegLib_FrameMatches(&cinfo, planes)) {
    jpeg_destroy_decompress(&cinfo);
    *reason = "frame differs";
    return 0;
  }
  /* Set after the header read, which puts the defaults back, and before the start, which acts on
     them. */
  cinfo.raw_data_out = TRUE;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&cinfo);
  const JDIMENSION step = (JDIMENSION)cinfo.max_v_samp_factor * DCTSIZE;
  JDIMENSION mcuRow = 0;
  while (cinfo.output_scanline < cinfo.output_height) {
    for (int c = 0; c < 3; c++) {
      const uint32_t count = (uint32_t)planes->v[c] * DCTSIZE;
      for (uint32_t r = 0; r < count; r++) {
        /* With v = 2 and 24 plane rows, MCU row 1 at r = 10 gives row 26, which becomes 23. */
        uint32_t row = mcuRow * count + r;
        /* Rows of the frame's padding past the plane share its last row. */
        if (row >= planes->rows[c]) row = planes->rows[c] - 1;
        rows[c][r] = planes->plane[c] + (size_t)row * planes->pitch[c];
      }
    }
    if (jpeg_read_raw_data(&cinfo, arrays, step) == 0) break;
    mcuRow++;
    if (planes->rowsDecoded) planes->rowsDecoded(planes->user, mcuRow);
  }
  jpeg_abort_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return 1;
}
