#pragma once
// Every key and pointer action of dev mode, as the help (F1 or ?) lists them
// and the README's dev-mode table documents them, row for row.
#include <vector>

#include "app/status_strip.h"

namespace moxa::app {

const std::vector<TKeyHelp>& DevKeys();

}  // namespace moxa::app
