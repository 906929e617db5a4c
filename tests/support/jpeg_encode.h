#pragma once
// libjpeg's own encoder, for tests and benchmarks that need JPEG files of a given form.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <jpeglib.h>

namespace q7test {

struct JpegForm {
  int quality = 100;
  bool subsample = false;  // 4:2:0 chroma, else 4:4:4
  int restartRows = 0;     // a restart marker every this many MCU rows
  bool grey = false;
  bool progressive = false;
  int lumaH = 0, lumaV = 0;  // the luma's sampling factors when not 0 (chroma stays at 1 x 1)
};

// A side x side picture of busy detail (x ^ y and friends), as the benchmarks decode it.
inline std::vector<uint8_t> PatternRgb(int side) {
  std::vector<uint8_t> rgb(static_cast<size_t>(side) * side * 3);
  for (int y = 0; y < side; y++) {
    for (int x = 0; x < side; x++) {
      uint8_t* p = &rgb[(static_cast<size_t>(y) * side + x) * 3];
      p[0] = static_cast<uint8_t>(x ^ y);
      p[1] = static_cast<uint8_t>(x * 3 + y);
      p[2] = static_cast<uint8_t>((x * y) >> 6);
    }
  }
  return rgb;
}

// rgb: width x height x 3 bytes, rows top first (grey: the first byte of each pixel is used).
inline std::vector<uint8_t> EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, const JpegForm& form) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = form.grey ? 1 : 3;
  cinfo.in_color_space = form.grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, form.quality, TRUE);
  if (!form.grey) {
    const int f = form.subsample ? 2 : 1;
    cinfo.comp_info[0].h_samp_factor = cinfo.comp_info[0].v_samp_factor = f;
    if (form.lumaH) cinfo.comp_info[0].h_samp_factor = form.lumaH;
    if (form.lumaV) cinfo.comp_info[0].v_samp_factor = form.lumaV;
    for (int c = 1; c < 3; c++) cinfo.comp_info[c].h_samp_factor = cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.restart_in_rows = form.restartRows;
  if (form.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  while (cinfo.next_scanline < cinfo.image_height) {
    const uint8_t* src = &rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3];
    for (int x = 0; x < width; x++) {
      if (form.grey) {
        row[static_cast<size_t>(x)] = src[x * 3];
      } else {
        for (int c = 0; c < 3; c++) row[static_cast<size_t>(x) * 3 + c] = src[x * 3 + c];
      }
    }
    JSAMPROW p = row.data();
    jpeg_write_scanlines(&cinfo, &p, 1);
  }
  jpeg_finish_compress(&cinfo);
  std::vector<uint8_t> file(out, out + size);
  jpeg_destroy_compress(&cinfo);
  free(out);
  return file;
}

}  // namespace q7test
