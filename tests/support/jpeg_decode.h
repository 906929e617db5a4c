/*
 * Decodes a JPEG held in memory into tightly packed RGB rows, with the size and component count
 * libjpeg reports.
 */
#pragma once
// libjpeg's own decoder, for tests that check that written bytes are a whole JPEG image.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>
#include <jpeglib.h>

namespace q7test {

struct DecodedJpeg {
  int width = 0, height = 0, components = 0;
  std::vector<uint8_t> rgb;  // rows top first
};

inline DecodedJpeg DecodeJpeg(const void* data, size_t size) {
  DecodedJpeg out;
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr err;
  // Set before the decompressor is created, because creation can already report errors through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, static_cast<const unsigned char*>(data), static_cast<unsigned long>(size));
  if (jpeg_read_header(&cinfo, TRUE) == JPEG_HEADER_OK) {
    // Reading the header sets the default output space, so the choice comes after it and before
    // decompression starts.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out.width = static_cast<int>(cinfo.output_width);
    out.height = static_cast<int>(cinfo.output_height);
    out.components = cinfo.output_components;
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * out.components);
    while (cinfo.output_scanline < cinfo.output_height) {
      // libjpeg advances output_scanline as rows are read; at width 4 with 3 components, row 2
      // starts at byte 24.
      JSAMPROW row = out.rgb.data() + static_cast<size_t>(cinfo.output_scanline) * out.width * out.components;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
  }
  jpeg_destroy_decompress(&cinfo);
  return out;
}

}  // namespace q7test
