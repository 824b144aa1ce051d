#pragma once
// Start-up prefetch of pictures: the CPU half of TgrTexmap::LoadFromFile
// (reading the TGA file, converting it and scaling it to texture size) and
// of the upload's mipmaps runs on a second core while the window and the
// OpenGL context are made.
//
// TgrPicturePrefetch posts one job to a background worker
// (platform/background_worker.h) that prepares the requested pictures in
// order. While it lives, TgrTexmap::LoadFromFile takes the prepared
// picture for the same file name and texture size (waiting for it when it is
// not ready yet) instead of loading the file itself, so the map ends exactly
// as a normal load leaves it. A request named N times serves N loads (the
// last one takes the picture over, earlier ones get copies). A picture the
// worker could not prepare (missing, refused, out of memory) is loaded the
// normal way, which reports the problem; the worker itself writes nothing to
// the debug channel. Where the worker takes no job, nothing is prepared and
// every load is normal. The destructor stops the job before its next picture
// (what it holds is dropped); it does not wait.
//
// One prefetch at a time; make and destroy it on the thread that loads.
#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gr/tga_loader.h"

namespace moxa::platform {
class BackgroundWorker;
}

namespace moxa::gr {

struct TPreparedPicture {
  uint32_t Format = 0;    // as ScaleToTexture sets it; 0 leaves the map's alone
  TImageBuffer Texture;   // the picture at texture size
  std::vector<TImageBuffer> Mipmaps;  // MipmapLevels(Texture), for the map's upload
};

// What LoadFromStream makes of a stream: none when the picture is refused.
std::optional<TPreparedPicture> PreparePicture(std::istream& stream, int width, int height,
                                               std::string_view sourceName = {});

class TgrPicturePrefetch {
 public:
  struct TRequest {
    std::string FileName;
    int Width = 0;  // as LoadFromFile takes them
    int Height = 0;
  };

  // The pictures are prepared by a job posted to `worker`.
  TgrPicturePrefetch(platform::BackgroundWorker& worker, const std::vector<TRequest>& requests);
  ~TgrPicturePrefetch();
  TgrPicturePrefetch(const TgrPicturePrefetch&) = delete;
  TgrPicturePrefetch& operator=(const TgrPicturePrefetch&) = delete;

  // The prepared picture for a load, when the living prefetch has one.
  static std::optional<TPreparedPicture> Take(const std::string& fileName, int width, int height);
  // Requests that no load (or not every load of a request named more than
  // once) took prepared from here, as "name WxH", for a debug line: not
  // loaded yet, or loaded the normal way because the worker could not prepare
  // them. Empty where the worker took no job, as nothing was promised.
  std::vector<std::string> Untaken() const;

  struct TState;  // the worker's and the loads' shared record, internal

 private:
  std::shared_ptr<TState> state_;
};

}  // namespace moxa::gr
