// JPEG decoding on Windows through WIC (the Windows Imaging Component), from
// memory, converted to 24-bit RGB. WIC is COM: the calling thread joins the
// multithreaded apartment for the call when it is in none (start-up decodes
// the loading picture on its background worker). Encoding is not offered here:
// only the desktop build's tools encode.
#include "platform/windows/win32.h"

#include <objbase.h>
#include <wincodec.h>

#include <string>

#include "platform/error.h"
#include "platform/jpeg.h"

namespace moxa::platform {
namespace {

// Owns one COM reference.
template <class Interface>
class ComRef {
 public:
  ComRef() = default;
  ~ComRef() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  Interface** Out() { return &pointer_; }
  Interface* operator->() const { return pointer_; }
  Interface* Get() const { return pointer_; }

 private:
  Interface* pointer_ = nullptr;
};

// COM for the calling thread while it lives, unless the thread already has it.
class ComScope {
 public:
  ComScope() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  HRESULT result_;
};

void Check(HRESULT result, const char* step) {
  if (FAILED(result))
    throw Error(std::string("Cannot decode JPEG: ") + step + " (" +
                windows::SystemErrorText(static_cast<DWORD>(result)) + ")");
}

}  // namespace

RgbImage DecodeJpeg(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) throw Error("Cannot decode JPEG: no data");
  if (size > 0xFFFFFFFFu) throw Error("Cannot decode JPEG: too large");
  ComScope com;
  ComRef<IWICImagingFactory> factory;
  Check(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(factory.Out())),
        "no imaging component");
  ComRef<IWICStream> stream;
  Check(factory->CreateStream(stream.Out()), "no stream");
  Check(stream->InitializeFromMemory(const_cast<BYTE*>(data), static_cast<DWORD>(size)), "no stream");
  ComRef<IWICBitmapDecoder> decoder;
  // Made by its class, not found by container format: the search reads every
  // registered decoder's description from the registry (under Wine some 20
  // to 50 ms of start-up's background work).
  Check(CoCreateInstance(CLSID_WICJpegDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IWICBitmapDecoder,
                         reinterpret_cast<void**>(decoder.Out())),
        "no JPEG decoder");
  Check(decoder->Initialize(stream.Get(), WICDecodeMetadataCacheOnDemand), "not a JPEG file");
  ComRef<IWICBitmapFrameDecode> frame;
  Check(decoder->GetFrame(0, frame.Out()), "no picture");
  UINT width = 0, height = 0;
  Check(frame->GetSize(&width, &height), "no size");
  if (width == 0 || height == 0 || width > kMaxJpegSide || height > kMaxJpegSide)
    throw Error("Cannot decode JPEG: unsupported size or colour layout");
  ComRef<IWICFormatConverter> converter;
  Check(factory->CreateFormatConverter(converter.Out()), "no converter");
  Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat24bppRGB, WICBitmapDitherTypeNone, nullptr, 0.0,
                              WICBitmapPaletteTypeCustom),
        "unsupported colour layout");
  RgbImage image;
  image.Width = static_cast<int>(width);
  image.Height = static_cast<int>(height);
  image.Pixels.resize(static_cast<size_t>(width) * height * 3);
  Check(converter->CopyPixels(nullptr, width * 3, static_cast<UINT>(image.Pixels.size()), image.Pixels.data()),
        "corrupt data");
  return image;
}

}  // namespace moxa::platform
