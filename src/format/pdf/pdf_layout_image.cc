// Pictures for the PDF builder: decoding PNG bytes with cairo, and JPEG bytes with libjpeg,
// into plain pixel memory that any thread may read, and the scaled-down copies a picture keeps
// for printing at no more than Image::kImageDPI (see pdf_layout.h).
//
// Tested by tests/format/pdf/pdf_layout_test.cc and tests/format/pdf/pdf_writer_test.cc.
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "format/pdf/pdf_layout.h"
#include "util/quote.h"
#include "util/text.h"

namespace corvane::format::pdf::layout {

namespace {

// libjpeg reports a fatal error through error_exit, which must not return: it jumps back to
// the decoding function with the library's message.
struct JpegError {
  // Must stay the first member: info->err points at this field, and jpegErrorExit casts that
  // pointer back to the whole JpegError.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr info) {
  auto* err = reinterpret_cast<JpegError*>(info->err);
  (*info->err->format_message)(info, err->message);
  // The 1 makes setjmp in decodeJpeg return a second time with a non-zero value, which selects its
  // cleanup branch.
  std::longjmp(err->jump, 1);
}

// Replaces the default handler, which prints to stderr. Warnings are still counted in
// num_warnings, which decodeJpeg checks at the end.
void jpegIgnoreMessage(j_common_ptr) {}

// Decodes a JPEG into cairo's RGB24 layout: one 32-bit word per pixel, 0x00RRGGBB. Plain C
// data only between setjmp and the jumps to it, so nothing is left unfreed. Returns the
// library's message on failure, "" on success.
std::string decodeJpeg(std::string_view bytes, int& width, int& height, int& stride,
                       std::vector<unsigned char>& pixels) {
  jpeg_decompress_struct info;
  JpegError err;
  // Fills in every default handler, so the two overrides have to follow it.
  info.err = jpeg_std_error(&err.manager);
  err.manager.error_exit = jpegErrorExit;
  err.manager.output_message = jpegIgnoreMessage;
  err.message[0] = '\0';
  // Volatile because it changes after setjmp; an ordinary local would be indeterminate after the
  // jump. While it is still null, the free in the error branch does nothing.
  JSAMPLE* volatile row = nullptr;
  if (setjmp(err.jump) != 0) {
    std::free(const_cast<JSAMPLE*>(row));
    jpeg_destroy_decompress(&info);
    return err.message[0] != '\0' ? err.message : "unreadable";
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&info, TRUE);
  // Has to sit between reading the header, which picks a default, and starting decompression,
  // which fixes the choice. Greyscale files then also give three components; a colour space
  // libjpeg cannot convert ends in the error jump.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  width = static_cast<int>(info.output_width);
  height = static_cast<int>(info.output_height);
  // Bytes per row as cairo wants them, four per pixel: width 5 gives 20. The result is -1 for a
  // width cairo cannot handle, which the next check catches.
  stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  if (width <= 0 || height <= 0 || stride <= 0 || info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return "empty";
  }
  pixels.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(height), 0);
  // One scanline of packed RGB. It comes from malloc because longjmp runs no destructors, so the
  // error branch must be able to free it by hand.
  row = static_cast<JSAMPLE*>(std::malloc(static_cast<std::size_t>(width) * 3));
  if (row == nullptr) {
    jpeg_destroy_decompress(&info);
    return "out of memory";
  }
  while (info.output_scanline < info.output_height) {
    // Taken before the read, which advances output_scanline and so also moves the loop towards its
    // end.
    const auto y = static_cast<std::size_t>(info.output_scanline);
    JSAMPROW rows[1] = {const_cast<JSAMPLE*>(row)};
    jpeg_read_scanlines(&info, rows, 1);
    auto* out = reinterpret_cast<std::uint32_t*>(pixels.data() + y * static_cast<std::size_t>(stride));
    for (int x = 0; x < width; ++x) {
      // Bytes 12 34 56 (hex) become the word 0x00123456. Shifting builds the value in native byte
      // order, as cairo expects.
      out[x] = (std::uint32_t{row[3 * x]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) |
               std::uint32_t{row[3 * x + 2]};
    }
  }
  // This can still jump to the error branch, so row is freed only afterwards; freeing it earlier
  // would free it twice.
  jpeg_finish_decompress(&info);
  std::free(const_cast<JSAMPLE*>(row));
  // Damaged data only draws a warning, and grey where pixels are missing: refuse it instead.
  const long warnings = err.manager.num_warnings;
  jpeg_destroy_decompress(&info);
  return warnings > 0 ? "damaged data" : "";
}

}  // namespace

// The extension alone picks the decoder, ignoring case and one leading dot: ".JPG" goes to
// decodeJpeg.
util::Result<std::shared_ptr<const Image>> Image::FromBytes(std::string_view bytes,
                                                            std::string_view extension) {
  std::string_view ext = extension;
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  const std::string kind = util::ToLower(ext);
  if (kind == "jpg" || kind == "jpeg") {
    std::shared_ptr<Image> image(new Image());
    std::string reason =
        decodeJpeg(bytes, image->width_, image->height_, image->stride_, image->pixels_);
    if (!reason.empty()) return util::Failf("image: decoding jpeg: {}", reason);
    return std::shared_ptr<const Image>(std::move(image));
  }
  if (kind != "png") {
    return util::Failf("image: unsupported extension {}", util::Quote(extension));
  }
  constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
  // substr clamps to the input's length, so empty or short input simply fails the comparison.
  if (bytes.substr(0, kSignature.size()) != kSignature) {
    return util::Fail("image: decoding png: not a PNG file");
  }
  struct Source {
    std::string_view data;
    std::size_t pos = 0;
  } source{bytes};
  cairo_read_func_t read = [](void* closure, unsigned char* data, unsigned int length) {
    auto* s = static_cast<Source*>(closure);
    // pos never passes the size, so the subtraction cannot wrap. A short read is an error: with 10
    // bytes left, a request for 16 fails and copies nothing.
    if (s->data.size() - s->pos < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(s->data.data() + s->pos, length, data);
    s->pos += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &source);
  // cairo reports failure through an error surface rather than a null pointer.
  cairo_status_t status = cairo_surface_status(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return util::Failf("image: decoding png: {}", cairo_status_to_string(status));
  }
  cairo_surface_flush(surface);
  std::shared_ptr<Image> image(new Image());
  image->width_ = cairo_image_surface_get_width(surface);
  image->height_ = cairo_image_surface_get_height(surface);
  image->stride_ = cairo_image_surface_get_stride(surface);
  // Kept so that scaledTo can wrap the same pixels in a surface of the matching format.
  image->alpha_ = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  image->pixels_.assign(data, data + static_cast<std::size_t>(image->stride_) * image->height_);
  cairo_surface_destroy(surface);
  if (image->width_ <= 0 || image->height_ <= 0) return util::Fail("image: decoding png: empty");
  return std::shared_ptr<const Image>(std::move(image));
}

// The result is this image or a copy it owns, so the reference is good only while this image
// lives.
const Image& Image::scaledTo(int width, int height) const {
  // Both sides must shrink: an 800x600 picture asked for 400x600 is returned whole.
  if (width >= width_ || height >= height_ || width <= 0 || height <= 0) return *this;
  // Held through the scaling too, so a second thread asking for the same size waits and then finds
  // the finished copy.
  std::lock_guard<std::mutex> lock(scaled_mu_);
  for (const auto& s : scaled_) {
    if (s->width_ == width && s->height_ == height) return *s;
  }
  const cairo_format_t format = alpha_ ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
  cairo_surface_t* source = cairo_image_surface_create_for_data(
      const_cast<unsigned char*>(pixels_.data()), format, width_, height_, stride_);
  cairo_surface_t* target = cairo_image_surface_create(format, width, height);
  cairo_t* cr = cairo_create(target);
  // Going from 800 to 200 wide gives a factor of 0.25. The scale must precede set_source_surface,
  // which fixes the source to the transformation current at that moment.
  cairo_scale(cr, static_cast<double>(width) / width_, static_cast<double>(height) / height_);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  // Read before the context is destroyed, since drawing errors are recorded there.
  const bool ok = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(source);
  cairo_surface_flush(target);
  if (!ok || cairo_surface_status(target) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(target);
    return *this;  // embed the full picture rather than none
  }
  auto scaled = std::unique_ptr<Image>(new Image());
  scaled->width_ = width;
  scaled->height_ = height;
  scaled->stride_ = cairo_image_surface_get_stride(target);
  scaled->alpha_ = alpha_;
  const unsigned char* data = cairo_image_surface_get_data(target);
  scaled->pixels_.assign(data, data + static_cast<std::size_t>(scaled->stride_) * height);
  cairo_surface_destroy(target);
  // The list holds pointers, so its growth leaves references handed out earlier valid.
  scaled_.push_back(std::move(scaled));
  return *scaled_.back();
}

}  // namespace corvane::format::pdf::layout
