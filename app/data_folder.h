#pragma once
// Where the show's data is read from. The data folder is the first of these
// places that holds the sync script (sync.vrb); the program then works in it,
// so every file of the show (script, pictures, models, soundtrack, dev mode's
// reloads, a capture's soundtrack) comes from that one folder:
//
//   1. the working directory (every run from a data folder relies on it);
//   2. --data DIR, when given; it then ends the search, so a folder named on
//      the command line is never silently replaced by another;
//   3. the folder "data" beside the executable (an unpacked archive or zip);
//   4. the installed data, "../share/moxa-demo" from the executable's folder
//      as the build's install layout places it (so a moved install tree
//      still finds its own data).
//
// A folder holding sync.vrb is chosen whatever else it lacks: a partial or
// unreadable folder fails later with the reader's own message, as it would
// in the working directory.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace moxa::app {

struct TDataPlace {
  std::filesystem::path Folder;
  std::string Role;  // for messages: "the working directory", "--data", ...
};

// The places in search order. An empty `executableFolder` (the system does
// not say) drops the two places found from it. `installedFromExecutable` is
// the data's install path relative to the executable's folder (an absolute
// path is taken as it is; an empty one drops that place: a system without an
// install layout).
std::vector<TDataPlace> DataPlaces(const std::filesystem::path& workingDirectory,
                                   const std::optional<std::filesystem::path>& dataOption,
                                   const std::filesystem::path& executableFolder,
                                   const std::filesystem::path& installedFromExecutable);

// The index of the first place holding sync.vrb (any entry but a folder).
// Throws platform::Error when none does: "Cannot open file sync.vrb", then
// one line per place looked in (a place reached twice is listed once).
size_t FindDataPlace(const std::vector<TDataPlace>& places);

// The one-line error for a --data value that is not an existing folder;
// empty when it is one.
std::string DataOptionError(const std::filesystem::path& folder);

}  // namespace moxa::app
