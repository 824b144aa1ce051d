#pragma once
// BuildPartTable: creates every demo part the show can use, sets each one up
// with the demo context and its parameters (loading its pictures and models
// from the working directory) and appends it to the part table, in this order:
//
//   0 FUZZY    TStillImage  "BLOM_BG.tga", own size, no blending
//   1 CLEAN    TStillImage  "kretslopp_bak24.tga", own size, no blending
//   2 FADEBG1  TVerticalDA  mask "moln_fade.tga", from none to entry 0
//   3 FADEBG2  TVerticalDA  mask "moln_fade.tga", from entry 0 to entry 1
//   4 DOTS     Tdots
//   5 BLOM_FG  TStillImage  "BLOM_FG.tga", own size, blended by its alpha
//   6 CREDS1   TLogoRot     object "Frobb" of "Creds.ase"
//   7 BOLL     TBoll        ("torusknot.ase", "CHROMIC.tga")
//   8 FADE     TFadeClear
//   9 NICEBG1  TStillImage  "bg1.tga", own size, no blending
//  10 FADEFG   TVerticalDA  mask "moln_fade.tga", from none to entry 1: wipes
//                           what the frame holds so far to the second picture
//
// `table` is expected empty. Each part is fully set up before it is entered.
// The wipes take entries 0 and 1 by position and refer to them without owning them. The context must
// outlive the table; an OpenGL context must be current.
// Errors of a part's Setup (a missing model, an object not in it) propagate
// as platform::Error and end start-up; missing pictures do not.
#include <vector>

#include "gr/picture_prefetch.h"
#include "runtime/demo_part.h"
#include "runtime/part_table.h"

namespace moxa::app {

void BuildPartTable(runtime::TPartTable& table, const runtime::TDemoContext& context);

// Every picture load BuildPartTable makes, with its texture size, for a
// prefetch started before the OpenGL context exists.
std::vector<gr::TgrPicturePrefetch::TRequest> ContentPictures();
// The model files the table's parts read, one entry per read, for the model
// prefetch started with the pictures'.
std::vector<std::string> ContentModels();

}  // namespace moxa::app
