#include "app/content_table.h"

#include <memory>
#include <utility>

#include "parts/boll.h"
#include "parts/dots.h"
#include "parts/fade_effects.h"
#include "parts/logo_rot.h"
#include "parts/still_image.h"

namespace moxa::app {

using runtime::TDemoContext;
using runtime::TDemoPart;
using runtime::TPartTable;

namespace {

constexpr uint16_t kBlendOn = 0xFFFF;
constexpr uint16_t kBlendOff = 0;
constexpr const char* kWipeMask = "moln_fade.tga";
constexpr const char* kLogoModel = "Creds.ase";

void Enter(TPartTable& table, const char* name, std::unique_ptr<TDemoPart> part, const TDemoContext& context,
           const void* params) {
  part->Setup(context, params);
  table.Add(name, std::move(part));
}

void EnterStillImage(TPartTable& table, const char* name, const char* fileName, uint16_t blend,
                     const TDemoContext& context) {
  parts::TStillImageParams params;
  params.FileName = fileName;
  params.TextureWidth = 0;
  params.TextureHeight = 0;
  params.Blend = blend;
  Enter(table, name, std::make_unique<parts::TStillImage>(), context, &params);
}

}  // namespace

void BuildPartTable(TPartTable& table, const TDemoContext& context) {
  EnterStillImage(table, "Fuzzy", "BLOM_BG.tga", kBlendOff, context);
  EnterStillImage(table, "Clean", "kretslopp_bak24.tga", kBlendOff, context);
  // The wipes take entries 0 and 1 by position, as they stand now.
  Enter(table, "FadeBG1", std::make_unique<parts::TVerticalDA>(kWipeMask, nullptr, table.At(0)), context,
        nullptr);
  Enter(table, "FadeBG2", std::make_unique<parts::TVerticalDA>(kWipeMask, table.At(0), table.At(1)),
        context, nullptr);
  Enter(table, "DOTS", std::make_unique<parts::Tdots>(), context, nullptr);
  EnterStillImage(table, "BLOM_FG", "BLOM_FG.tga", kBlendOn, context);
  parts::TLogoRotParams logo;
  logo.FileName = kLogoModel;
  logo.ObjectName = "Frobb";
  Enter(table, "Creds1", std::make_unique<parts::TLogoRot>(), context, &logo);
  Enter(table, "boll", std::make_unique<parts::TBoll>(), context, nullptr);
  Enter(table, "fade", std::make_unique<parts::TFadeClear>(), context, nullptr);
  // Like the other full-screen backgrounds, the last one is not blended.
  EnterStillImage(table, "niceBG1", "bg1.tga", kBlendOff, context);
  // The wipe to the second picture over whatever the script drew before it in
  // the frame (the first picture and its flower overlay), so the overlay is
  // wiped away with its picture instead of vanishing in one frame: FadeBG2
  // redraws the first picture alone where its mask is still closed.
  Enter(table, "FadeFG", std::make_unique<parts::TVerticalDA>(kWipeMask, nullptr, table.At(1)), context,
        nullptr);
}

std::vector<std::string> ContentModels() { return {kLogoModel, parts::TBoll::kModelFile}; }

std::vector<gr::TgrPicturePrefetch::TRequest> ContentPictures() {
  // Still images and wipe masks load at their own size (0 x 0).
  return {{"BLOM_BG.tga"},  {"kretslopp_bak24.tga"}, {kWipeMask}, {kWipeMask}, {"BLOM_FG.tga"},
          {parts::TBoll::kChromeFile, parts::TBoll::kChromeSize, parts::TBoll::kChromeSize},
          {"bg1.tga"},      {kWipeMask}};
}

}  // namespace moxa::app
