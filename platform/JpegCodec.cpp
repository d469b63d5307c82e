// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp, so every function that calls
// setjmp holds only plain values: the C++ objects live in the callers, which the jump never skips.
#include "JpegCodec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <new>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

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

// The header fields every reader wants.
void TakeHeader(const jpeg_decompress_struct &info, cJpegHeader *header)
{
  header->width = static_cast<int>(info.image_width);
  header->height = static_cast<int>(info.image_height);
  header->components = info.num_components;
  if (info.saw_JFIF_marker) {
    header->densityUnit = info.density_unit;
    header->xDensity = info.X_density;
    header->yDensity = info.Y_density;
  }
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
  TakeHeader(info, header);
  jpeg_destroy_decompress(&info);
  return 0;
}

// The decoder's error manager: data that ends early and too many progressive scans are errors
// too (a few hundred bytes can otherwise keep the decoder busy for seconds).
struct DecodeErrors {
  ErrorManager errors;
  jpeg_progress_mgr progress;
  int maxScans;
};

void EmitMessage(j_common_ptr info, int level)
{
  // The data ends (the bytes run out, or the end marker comes) inside a scan, before the last
  // row: the rest would be made up, and a header can declare any size. Once every row is out, a
  // missing end marker is harmless; a damaged segment followed by more data is left to libjpeg.
  if (level < 0 && info->is_decompressor) {
    const auto *d = reinterpret_cast<j_decompress_ptr>(info);
    const int code = info->err->msg_code;
    const bool dataEnded = code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && d->unread_marker == JPEG_EOI);
    if (dataEnded && (d->output_height == 0 || d->output_scanline < d->output_height))
      info->err->error_exit(info);
  }
  // Other warnings (extraneous bytes, a damaged segment) keep the picture: libjpeg recovers.
}

void CheckScans(j_common_ptr info)
{
  if (!info->is_decompressor)
    return;
  auto *state = static_cast<DecodeErrors *>(info->client_data);
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > state->maxScans) {
    std::snprintf(state->errors.message, sizeof state->errors.message, "too many progressive JPEG scans");
    std::longjmp(state->errors.jump, 1);
  }
}

// First half of a decode: header, scale and output size. The caller owns `info` (zeroed, with its
// error manager and client data set) and destroys it, also after a failure.
int StartDecodeRaw(jpeg_decompress_struct *info, DecodeErrors *state, const uint8_t *bytes, size_t size,
                   const cJpegDecodeLimits *limits, cJpegHeader *header, int *outWidth, int *outHeight, char *message)
{
  if (setjmp(state->errors.jump)) {
    std::strcpy(message, state->errors.message);
    return 1;
  }
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = limits->maxWorkMemory;
  state->progress.progress_monitor = CheckScans;
  info->progress = &state->progress;
  jpeg_mem_src(info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(info, TRUE);
  TakeHeader(*info, header);
  if (info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK) {
    std::strcpy(message, "CMYK JPEG pictures are not supported");
    return 1;
  }
  // Huffman-coded scan data spends at least one bit on every block of a component it codes, and
  // a picture has at least one scan: fewer bytes than the smallest component has blocks / 8 end
  // before the picture does. Checked here, before anything the size asks for is allocated.
  // (Arithmetic coding has no such floor: those pictures stop at the end of their data.)
  if (!info->arith_code && info->num_components > 0) {
    uint64_t fewest = UINT64_MAX;
    for (int c = 0; c < info->num_components; ++c)
      fewest = std::min(fewest, uint64_t(info->comp_info[c].width_in_blocks) * info->comp_info[c].height_in_blocks);
    if (uint64_t(size) < fewest / 8) {
      std::snprintf(message, JMSG_LENGTH_MAX, "JPEG data too short for a picture of %d x %d", header->width,
                    header->height);
      return 1;
    }
  }
  info->out_color_space = JCS_EXT_BGR; // grey pictures are converted by libjpeg-turbo
  // The smallest scale n/8 whose output still covers what the consumer needs.
  info->scale_denom = 8;
  info->scale_num = 8;
  if (limits->needWidth > 0 || limits->needHeight > 0) {
    for (unsigned n = 1; n <= 8; ++n) {
      info->scale_num = n;
      jpeg_calc_output_dimensions(info);
      if (int(info->output_width) >= std::min(limits->needWidth, header->width) &&
          int(info->output_height) >= std::min(limits->needHeight, header->height))
        break;
    }
  }
  jpeg_calc_output_dimensions(info);
  *outWidth = static_cast<int>(info->output_width);
  *outHeight = static_cast<int>(info->output_height);
  return 0;
}

// Second half: decodes into `dib` (bottom-up BGR rows of `stride` bytes).
int ReadRowsRaw(jpeg_decompress_struct *info, DecodeErrors *state, uint8_t *dib, size_t stride, int height,
                char *message)
{
  if (setjmp(state->errors.jump)) {
    std::strcpy(message, state->errors.message);
    return 1;
  }
  jpeg_start_decompress(info);
  while (info->output_scanline < info->output_height) {
    JSAMPROW row = dib + size_t(height - 1 - int(info->output_scanline)) * stride;
    jpeg_read_scanlines(info, &row, 1);
  }
  jpeg_finish_decompress(info);
  return 0;
}

// 0.01 mm of `pixels` at a JFIF density (96 dots per inch when the file gives none).
int Himetric(int pixels, int unit, int density)
{
  double perInch = 96;
  if (density > 0 && unit == 1)
    perInch = density;
  else if (density > 0 && unit == 2)
    perInch = density * 2.54;
  return static_cast<int>(pixels * 2540.0 / perInch + 0.5);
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

int cJpegHeader::WidthHimetric() const { return Himetric(width, densityUnit, xDensity); }
int cJpegHeader::HeightHimetric() const { return Himetric(height, densityUnit, yDensity); }

bool DecodeJpeg(const uint8_t *bytes, size_t size, cJpegPicture &out, const cJpegDecodeLimits &limits,
                std::string *error)
{
  if (!bytes || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
    SetError(error, "not a JPEG picture");
    return false;
  }
  jpeg_decompress_struct info = {};
  DecodeErrors state = {};
  state.maxScans = limits.maxScans;
  info.err = &InitErrors(state.errors)->base;
  info.err->emit_message = EmitMessage;
  info.client_data = &state;
  char message[JMSG_LENGTH_MAX] = {};
  cJpegHeader header;
  int width = 0, height = 0;
  bool ok = StartDecodeRaw(&info, &state, bytes, size, &limits, &header, &width, &height, message) == 0;
  if (ok && (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > limits.maxPixels ||
             uint64_t(header.width) * uint64_t(header.height) > limits.maxNaturalPixels)) {
    std::snprintf(message, sizeof message, "JPEG picture too large (%d x %d)", header.width, header.height);
    ok = false;
  }
  std::vector<uint8_t> rows;
  const size_t stride = (size_t(width) * 3 + 3) & ~size_t(3);
  if (ok) {
    try {
      rows.resize(stride * size_t(height));
    } catch (const std::bad_alloc &) {
      std::snprintf(message, sizeof message, "not enough memory for a JPEG picture of %d x %d", width, height);
      ok = false;
    }
  }
  if (ok)
    ok = ReadRowsRaw(&info, &state, rows.data(), stride, height, message) == 0;
  jpeg_destroy_decompress(&info);
  if (!ok) {
    SetError(error, message[0] ? message : "broken JPEG picture");
    return false;
  }
  out.header = header;
  out.width = width;
  out.height = height;
  out.dib = std::move(rows);
  return true;
}

} // namespace mdlt
