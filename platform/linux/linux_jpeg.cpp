/*
 * Decodes JPEG bytes in memory to packed 8-bit RGB rows and encodes such rows back through
 * libjpeg. Decoding reads the header, checks it, starts the decompressor and then fetches rows,
 * while encoding runs in a single helper. The helpers turn libjpeg's fatal errors into a false
 * result, and the public functions destroy the libjpeg object before throwing an Error with the
 * saved message.
 */
#include "platform/jpeg.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>
#include <string>

#include "platform/error.h"

namespace moxa::platform {
namespace {

// libjpeg reports fatal errors through a callback that must not return; the
// functions that call into libjpeg set a jump point and hold only trivially
// destructible objects, so the long jump skips no destructor.
struct ErrorManager {
  // Must stay the first member: libjpeg holds a pointer to it, which OnFatalError casts back to
  // the whole ErrorManager.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// The text is formatted before the jump, while the libjpeg object still exists; Fail reads it
// after that object is destroyed.
void OnFatalError(j_common_ptr cinfo) {
  auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, manager->message);
  std::longjmp(manager->jump, 1);
}

// Warnings and trace messages are dropped, so damage that libjpeg can recover from does not stop
// decoding or print anything.
void OnMessage(j_common_ptr /*cinfo*/, int /*level*/) {}

void InstallErrorManager(ErrorManager& manager) {
  jpeg_std_error(&manager.pub);
  manager.pub.error_exit = OnFatalError;
  manager.pub.emit_message = OnMessage;
  manager.message[0] = '\0';
}

bool ReadHeader(jpeg_decompress_struct& cinfo, ErrorManager& manager, const uint8_t* data,
                size_t size) {
  // Each helper sets the jump point anew, because jumping into a function that has already
  // returned is undefined.
  if (setjmp(manager.jump) != 0) return false;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  return true;
}

bool StartDecompress(jpeg_decompress_struct& cinfo, ErrorManager& manager) {
  if (setjmp(manager.jump) != 0) return false;
  // Set after the header is read, since jpeg_read_header picks its own default. Greyscale input is
  // expanded too, so the output has three bytes per pixel either way.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  return true;
}

// Checked before libjpeg sizes its own buffers from the header.
bool Acceptable(const jpeg_decompress_struct& cinfo) {
  // One component is greyscale and three are colour; four-component files such as CMYK are
  // refused.
  return cinfo.image_width > 0 && cinfo.image_height > 0 && cinfo.image_width <= kMaxJpegSide &&
         cinfo.image_height <= kMaxJpegSide &&
         (cinfo.num_components == 1 || cinfo.num_components == 3);
}

// The caller provides output_width * output_height * 3 bytes. jpeg_read_scanlines advances
// output_scanline, which both ends the loop and places the row: at width 10 the stride is 30, so
// row 2 starts at byte 60.
bool ReadRows(jpeg_decompress_struct& cinfo, ErrorManager& manager, uint8_t* pixels) {
  if (setjmp(manager.jump) != 0) return false;
  const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = pixels + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

bool WriteAll(jpeg_compress_struct& cinfo, ErrorManager& manager, const RgbImage& image,
              int quality, unsigned char** buffer, unsigned long* size) {
  if (setjmp(manager.jump) != 0) return false;
  jpeg_mem_dest(&cinfo, buffer, size);
  cinfo.image_width = static_cast<JDIMENSION>(image.Width);
  cinfo.image_height = static_cast<JDIMENSION>(image.Height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space set above and overwrite the other settings, so
  // quality, coding and sampling must come after this call and before compression starts.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  // Computes Huffman tables for this image, giving a smaller file at the cost of an extra pass.
  cinfo.optimize_coding = TRUE;
  // Thin yellow strokes on black smear with halved chroma.
  for (int i = 0; i < cinfo.num_components; ++i)
    cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  const size_t stride = static_cast<size_t>(image.Width) * 3;
  while (cinfo.next_scanline < cinfo.image_height) {
    // libjpeg's row type is not const, but it only reads the input rows.
    JSAMPROW row = const_cast<uint8_t*>(image.Pixels.data()) + stride * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  return true;
}

[[noreturn]] void Fail(const char* what, const ErrorManager& manager) {
  throw Error(std::string(what) + ": " + manager.message);
}

}  // namespace

RgbImage DecodeJpeg(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) throw Error("Cannot decode JPEG: no data");
  jpeg_decompress_struct cinfo;
  ErrorManager manager;
  InstallErrorManager(manager);
  cinfo.err = &manager.pub;
  jpeg_create_decompress(&cinfo);
  if (!ReadHeader(cinfo, manager, data, size)) {
    jpeg_destroy_decompress(&cinfo);
    Fail("Cannot decode JPEG", manager);
  }
  if (!Acceptable(cinfo)) {
    jpeg_destroy_decompress(&cinfo);
    throw Error("Cannot decode JPEG: unsupported size or colour layout");
  }
  if (!StartDecompress(cinfo, manager)) {
    jpeg_destroy_decompress(&cinfo);
    Fail("Cannot decode JPEG", manager);
  }
  // The vector is created and sized here, outside the helpers, so a jump inside ReadRows cannot
  // skip its destructor.
  RgbImage image;
  image.Width = static_cast<int>(cinfo.output_width);
  image.Height = static_cast<int>(cinfo.output_height);
  image.Pixels.resize(static_cast<size_t>(image.Width) * image.Height * 3);
  const bool ok = ReadRows(cinfo, manager, image.Pixels.data());
  jpeg_destroy_decompress(&cinfo);
  if (!ok) Fail("Cannot decode JPEG", manager);
  return image;
}

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality) {
  // The sides are known to be positive before the casts to unsigned. The exact size match keeps
  // WriteAll's row pointers inside the pixels: a 2 by 2 image needs 12 bytes.
  if (image.Width <= 0 || image.Height <= 0 || static_cast<unsigned>(image.Width) > kMaxJpegSide ||
      static_cast<unsigned>(image.Height) > kMaxJpegSide ||
      image.Pixels.size() != static_cast<size_t>(image.Width) * image.Height * 3)
    throw Error("Cannot encode JPEG: the pixels do not match the image size");
  jpeg_compress_struct cinfo;
  ErrorManager manager;
  InstallErrorManager(manager);
  cinfo.err = &manager.pub;
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  const bool ok = WriteAll(cinfo, manager, image, quality, &buffer, &size);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> bytes;
  if (ok) bytes.assign(buffer, buffer + size);
  // Starting from a null buffer, jpeg_mem_dest allocates with malloc, hence free. It comes before
  // Fail, which throws.
  std::free(buffer);
  if (!ok) Fail("Cannot encode JPEG", manager);
  return bytes;
}

}  // namespace moxa::platform
