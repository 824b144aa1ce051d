/*
 * Serialises an Image to a stream as a fixed-size header followed by converted rows. CheckImage
 * runs before anything is written, so a rejected picture leaves the stream untouched, and the
 * later size arithmetic and pixel indexing rely on its limits. WriteTgaFile wraps this with
 * opening, closing and error checks.
 */
#include "tools/tga_writer.h"

#include <fstream>
#include <stdexcept>
#include <string>

namespace moxa::tools {

Image::Image(int w, int h, int c)
    : width(w), height(h), channels(c), pixels(static_cast<size_t>(w) * h * c, 0) {}

namespace {

// Low byte first: 640 (0x0280) is stored as 80 02. The caller must have sized the buffer to hold
// both bytes.
void PutLittle16(std::vector<uint8_t>& bytes, size_t at, int value) {
  bytes[at] = static_cast<uint8_t>(value & 0xFF);
  bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void CheckImage(const Image& image) {
  if (image.width < 1 || image.width > 32767 || image.height < 1 || image.height > 32767) {
    throw std::invalid_argument("TGA size out of range");
  }
  if (image.channels != 1 && image.channels != 3 && image.channels != 4) {
    throw std::invalid_argument("TGA pictures have 1, 3 or 4 channels");
  }
  // Widening before multiplying matters: 32767 x 32767 x 4 exceeds a 32-bit int.
  if (image.pixels.size() != static_cast<size_t>(image.width) * image.height * image.channels) {
    throw std::invalid_argument("TGA pixel buffer has the wrong length");
  }
}

std::vector<uint8_t> Header(const Image& image) {
  std::vector<uint8_t> header(18, 0);
  header[2] = image.channels == 1 ? 3 : 2;
  PutLittle16(header, 12, image.width);
  PutLittle16(header, 14, image.height);
  header[16] = static_cast<uint8_t>(image.channels * 8);
  header[17] = image.channels == 4 ? 8 : 0;
  return header;
}

}  // namespace

void WriteTga(std::ostream& out, const Image& image) {
  CheckImage(image);
  const std::vector<uint8_t> header = Header(image);
  out.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
  const size_t row_bytes = static_cast<size_t>(image.width) * image.channels;
  std::vector<uint8_t> row(row_bytes);
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* src = image.At(0, y);
    // Steps one pixel at a time: RGB 10, 20, 30 leaves as 30, 20, 10, while a grey byte keeps the
    // plain copy.
    for (size_t i = 0; i < row_bytes; i += image.channels) {
      row[i] = src[i];
      if (image.channels >= 3) {
        row[i] = src[i + 2];
        row[i + 1] = src[i + 1];
        row[i + 2] = src[i];
      }
      if (image.channels == 4) row[i + 3] = src[i + 3];
    }
    out.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row_bytes));
  }
}

void WriteTgaFile(const char* path, const Image& image) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) throw std::runtime_error(std::string("Cannot write file ") + path);
  WriteTga(file, image);
  // Closing flushes buffered bytes, so a late write failure shows in the check below.
  file.close();
  if (!file) throw std::runtime_error(std::string("Cannot write file ") + path);
}

}  // namespace moxa::tools
