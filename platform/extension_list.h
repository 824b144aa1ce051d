#pragma once
// Extension strings (GL_EXTENSIONS, GLX's, GLU's) are names separated by
// spaces. A name is offered only when it stands whole in the list:
// "GLX_EXT_swap_control" is not offered by "GLX_EXT_swap_control_tear".
#include <algorithm>
#include <string_view>

namespace moxa::platform {

inline bool ExtensionListed(std::string_view list, std::string_view name) {
  if (name.empty()) return false;
  constexpr std::string_view kSeparators = " \t\n";
  size_t start = list.find_first_not_of(kSeparators);
  while (start != std::string_view::npos) {
    const size_t end = std::min(list.find_first_of(kSeparators, start), list.size());
    if (list.substr(start, end - start) == name) return true;
    start = list.find_first_not_of(kSeparators, end);
  }
  return false;
}

}  // namespace moxa::platform
