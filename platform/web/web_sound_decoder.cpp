// The browser runs the show only: dev mode, whose timeline the soundtrack's
// analysis feeds, and --analyse are desktop features. Nothing decodes here.
#include "platform/error.h"
#include "platform/sound_decoder.h"

namespace moxa::platform {

DecodedSound DecodeMp3(const uint8_t* /*data*/, size_t /*size*/) {
  throw Error("the soundtrack's analysis is not available in the browser");
}

}  // namespace moxa::platform
