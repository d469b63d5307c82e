// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp, so every function that calls
// setjmp holds only plain values: the C++ objects live in the callers, which the jump never skips.
#include "JpegCodec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

namespace mdlt {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void ErrorExit(j_common_ptr info)
{
  auto *manager = reinterpret_cast<ErrorManager *>(info->err);
  manager->base.format_message(info, manager->message);
  std::longjmp(manager->jump, 1);
}

void SilentOutput(j_common_ptr) {} // warnings are not worth a line on stderr

ErrorManager *InitErrors(ErrorManager &manager)
{
  jpeg_std_error(&manager.base);
  manager.base.error_exit = ErrorExit;
  manager.base.output_message = SilentOutput;
  manager.message[0] = 0;
  return &manager;
}

// Answers 0 on success, else writes the libjpeg message into `message`. `*out` is malloc'd by
// libjpeg and must be freed by the caller (also after a failure, when not null).
int EncodeRaw(const cJpegRows &rows, int quality, unsigned char **out, unsigned long *outSize, char *message)
{
  jpeg_compress_struct info;
  ErrorManager errors;
  info.err = &InitErrors(errors)->base;
  if (setjmp(errors.jump)) {
    std::strcpy(message, errors.message);
    jpeg_destroy_compress(&info);
    return 1;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, out, outSize); // grows with the picture
  info.image_width = static_cast<JDIMENSION>(rows.width);
  info.image_height = static_cast<JDIMENSION>(rows.height);
  info.input_components = rows.components;
  info.in_color_space = rows.components == 3 ? JCS_EXT_BGR : JCS_EXT_RGBX;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE /* baseline tables */);
  // 4:2:0: the luminance samples at full resolution, the two chroma components at half.
  info.comp_info[0].h_samp_factor = 2;
  info.comp_info[0].v_samp_factor = 2;
  info.comp_info[1].h_samp_factor = info.comp_info[1].v_samp_factor = 1;
  info.comp_info[2].h_samp_factor = info.comp_info[2].v_samp_factor = 1;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The JPEG runs top-down; a bottom-up image keeps its top row last in memory.
    const JDIMENSION line = info.next_scanline;
    const size_t index = rows.bottomUp ? size_t(rows.height - 1 - int(line)) : size_t(line);
    JSAMPROW row = const_cast<JSAMPROW>(rows.pixels + index * rows.stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return 0;
}

int ReadHeaderRaw(const uint8_t *bytes, size_t size, cJpegHeader *header, char *message)
{
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = &InitErrors(errors)->base;
  if (setjmp(errors.jump)) {
    std::strcpy(message, errors.message);
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  header->width = static_cast<int>(info.image_width);
  header->height = static_cast<int>(info.image_height);
  header->components = info.num_components;
  jpeg_destroy_decompress(&info);
  return 0;
}

// Decodes into `dib` (width × height, stride given), bottom-up BGR rows.
int DecodeRaw(const uint8_t *bytes, size_t size, uint8_t *dib, size_t stride, int width, int height, char *message)
{
  jpeg_decompress_struct info;
  ErrorManager errors;
  info.err = &InitErrors(errors)->base;
  if (setjmp(errors.jump)) {
    std::strcpy(message, errors.message);
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (int(info.image_width) != width || int(info.image_height) != height) {
    std::strcpy(message, "JPEG header changed between reads");
    jpeg_destroy_decompress(&info);
    return 1;
  }
  info.out_color_space = JCS_EXT_BGR; // grey and CMYK pictures are converted by libjpeg-turbo
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    std::strcpy(message, "CMYK JPEG pictures are not supported");
    jpeg_destroy_decompress(&info);
    return 1;
  }
  jpeg_start_decompress(&info);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = dib + size_t(height - 1 - int(info.output_scanline)) * stride;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return 0;
}

void SetError(std::string *error, const char *text)
{
  if (error)
    *error = text;
}

} // namespace

bool EncodeJpeg(const cJpegRows &rows, int quality, std::vector<uint8_t> &out, std::string *error)
{
  out.clear();
  if (!rows.pixels || rows.width <= 0 || rows.height <= 0 || (rows.components != 3 && rows.components != 4) ||
      rows.stride < size_t(rows.width) * size_t(rows.components) || rows.width > JPEG_MAX_DIMENSION ||
      rows.height > JPEG_MAX_DIMENSION) {
    SetError(error, "bad image for the JPEG encoder");
    return false;
  }
  unsigned char *buffer = nullptr;
  unsigned long size = 0;
  char message[JMSG_LENGTH_MAX] = {};
  const int failed = EncodeRaw(rows, quality, &buffer, &size, message);
  if (!failed && buffer && size > 0)
    out.assign(buffer, buffer + size);
  std::free(buffer);
  if (failed || out.empty()) {
    SetError(error, failed ? message : "the JPEG encoder wrote nothing");
    return false;
  }
  return true;
}

std::optional<cJpegHeader> ReadJpegHeader(const uint8_t *bytes, size_t size)
{
  if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
    return std::nullopt;
  cJpegHeader header;
  char message[JMSG_LENGTH_MAX] = {};
  if (ReadHeaderRaw(bytes, size, &header, message) != 0 || header.width <= 0 || header.height <= 0)
    return std::nullopt;
  return header;
}

bool DecodeJpegToDib(const uint8_t *bytes, size_t size, std::vector<uint8_t> &dib, int &width, int &height,
                     std::string *error, uint64_t maxPixels)
{
  const std::optional<cJpegHeader> header = ReadJpegHeader(bytes, size);
  if (!header) {
    SetError(error, "not a JPEG picture");
    return false;
  }
  if (uint64_t(header->width) * uint64_t(header->height) > maxPixels) {
    SetError(error, "JPEG picture too large");
    return false;
  }
  const size_t stride = (size_t(header->width) * 3 + 3) & ~size_t(3);
  std::vector<uint8_t> rows(stride * size_t(header->height));
  char message[JMSG_LENGTH_MAX] = {};
  if (DecodeRaw(bytes, size, rows.data(), stride, header->width, header->height, message) != 0) {
    SetError(error, message);
    return false;
  }
  dib = std::move(rows);
  width = header->width;
  height = header->height;
  return true;
}

} // namespace mdlt
