#pragma once
// The TGA reader: ReadTga turns a byte stream into a header and decoded pixel
// bytes, TgaToImage turns those into a TImageBuffer whose first row is the
// picture's bottom row (texture row t = 0) and whose first column is its left
// column (s = 0), bytes in R, G, B(, A) order. ScaleToTexture brings a picture
// to texture size inside a texture map.
//
// Accepted: true-colour and grey pictures (image types 2, 3 and their
// run-length forms 10, 11) of 8, 24 or 32 bits per pixel, 1 to kMaxTgaSide
// pixels on each side, any origin corner. An image-ID field and an unused
// colour map are skipped. Refused (none, one line on the debug channel):
// colour-mapped pictures, other depths (16-bit), sizes out of range, a header
// shorter than 18 bytes, and a picture whose file cannot fill at least half of
// what its header claims (checked against the stream's length before anything
// is allocated, and again against what was read; a run-length packet counts
// for at most 128 pixels). A picture cut short by a tail (at most half
// missing) is read, its missing bytes 0. Memory follows the bytes present:
// where the stream's length is unknown the buffer grows as data arrives.
// Nothing outside the buffers is read or written, whatever the bytes.
#include <cstdint>
#include <istream>
#include <optional>
#include <string_view>
#include <vector>

namespace moxa::gr {

class TgrTexmap;

// Largest width or height accepted, so a header cannot ask for gigabytes.
constexpr int kMaxTgaSide = 16384;

// The 18 header bytes as stored (little-endian in the file).
struct TTgaHeader {
  uint8_t IdLength = 0;
  uint8_t ColorMapType = 0;
  uint8_t ImageType = 0;
  uint16_t FirstColorMapEntry = 0;
  uint16_t ColorMapLength = 0;
  uint8_t ColorMapEntrySize = 0;
  int16_t XOrigin = 0;
  int16_t YOrigin = 0;
  int16_t Width = 0;
  int16_t Height = 0;
  uint8_t BitsPerPixel = 0;
  uint8_t Descriptor = 0;  // bit 4: stored right to left; bit 5: stored top to bottom
};

// Header plus Width x Height x (BitsPerPixel / 8) pixel bytes in stored order,
// run-length packets already expanded.
struct TTgaFile {
  TTgaHeader Header;
  std::vector<uint8_t> Pixels;
};

// A picture: Width x Height x (Bits / 8) bytes, bottom row first, left to right.
struct TImageBuffer {
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t Bits = 0;
  std::vector<uint8_t> Pixels;
};

// Reads one picture at the stream's position; none when refused (see above),
// with one debug line "<sourceName>: picture refused: <why>".
std::optional<TTgaFile> ReadTga(std::istream& stream, std::string_view sourceName = {});

// Converts stored order into the buffer's order: rows bottom-up, columns left
// to right, B,G,R(,A) into R,G,B(,A); 8-bit bytes are copied unchanged. The
// second form converts in place and takes the file's pixel buffer over.
TImageBuffer TgaToImage(const TTgaFile& file);
TImageBuffer TgaToImage(TTgaFile&& file);

// The texture side for a picture side: the side itself when it is a power of
// two, else the next power of two (256 -> 256, 640 -> 1024, 300 -> 512, 1 -> 1).
int TextureSide(int pictureSide);

// GL_ALPHA, GL_RGB or GL_RGBA for 1, 3 or 4 bytes per pixel; 0 for other depths.
uint32_t PictureFormat(int bits);

// Sets map.Format from the picture's depth, creates map.Image when absent and
// fills it with the picture scaled to texture size (ScaleImage of
// gr/image_scale.h: the picture gluScaleImage makes, on the CPU): Width and
// Height when > 0, else the TextureSide of the picture's sides. Rows of any
// byte length scale straight; no OpenGL state is read or changed.
void ScaleToTexture(TgrTexmap& map, const TImageBuffer& image, int width, int height);
// The same scaling into `texture` (made anew); returns the format
// ScaleToTexture would set, 0 for an unknown depth.
uint32_t ScalePicture(const TImageBuffer& image, int width, int height, TImageBuffer& texture);

// While one lives, ReadTga's refusals on this thread are not written to the
// debug channel (a prefetch whose failed pictures are loaded again, loudly).
class TQuietTgaRefusals {
 public:
  TQuietTgaRefusals();
  ~TQuietTgaRefusals();
  TQuietTgaRefusals(const TQuietTgaRefusals&) = delete;
  TQuietTgaRefusals& operator=(const TQuietTgaRefusals&) = delete;

 private:
  bool was_;
};

}  // namespace moxa::gr
