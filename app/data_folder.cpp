/*
 * Lists the folders that may hold the show's data and picks the first one with the sync script.
 * DataPlaces only builds the list, in search order and without touching the disk; FindDataPlace
 * then looks into each folder and returns an index into that same list, or throws an error naming
 * the places.
 */
#include "app/data_folder.h"

#include <system_error>

#include "platform/error.h"

namespace moxa::app {
namespace {

namespace fs = std::filesystem;

constexpr const char* kScript = "sync.vrb";

bool HoldsScript(const fs::path& folder) {
  // With an error code the query does not throw on a folder that cannot be read; it counts as not
  // holding the script, and the search goes on.
  std::error_code error;
  const fs::file_status status = fs::status(folder / kScript, error);
  return !error && fs::exists(status) && !fs::is_directory(status);
}

// Two places naming one folder (the working directory is the data folder
// beside the program, say) are listed once.
bool SameFolder(const fs::path& a, const fs::path& b) {
  std::error_code error;
  // Fails when a folder does not exist, so the spelling decides then: `show/../data` and `data`
  // still count as one.
  if (fs::equivalent(a, b, error)) return true;
  return a.lexically_normal() == b.lexically_normal();
}

}  // namespace

std::vector<TDataPlace> DataPlaces(const fs::path& workingDirectory, const std::optional<fs::path>& dataOption,
                                   const fs::path& executableFolder, const fs::path& installedFromExecutable) {
  std::vector<TDataPlace> places = {{workingDirectory, "the working directory"}};
  if (dataOption) {
    places.push_back({*dataOption, "--data"});
    return places;
  }
  if (executableFolder.empty()) return places;
  places.push_back({executableFolder / "data", "beside the program"});
  // An absolute right-hand path replaces the left one under operator/.
  if (!installedFromExecutable.empty())
    places.push_back({(executableFolder / installedFromExecutable).lexically_normal(), "the installed data"});
  return places;
}

size_t FindDataPlace(const std::vector<TDataPlace>& places) {
  for (size_t i = 0; i < places.size(); ++i)
    if (HoldsScript(places[i].Folder)) return i;
  std::string message = std::string("Cannot open file ") + kScript + " in any folder the show's data is looked for in:";
  for (size_t i = 0; i < places.size(); ++i) {
    bool listed = false;
    // Only earlier places are compared, so a folder reached twice keeps its first role in the
    // message.
    for (size_t j = 0; j < i && !listed; ++j) listed = SameFolder(places[j].Folder, places[i].Folder);
    if (!listed) message += "\n  " + places[i].Folder.u8string() + " (" + places[i].Role + ")";
  }
  throw platform::Error(message);
}

std::string DataOptionError(const fs::path& folder) {
  std::error_code error;
  // A missing path and a plain file both end in the message below; whether the folder holds the
  // script is left to FindDataPlace.
  if (fs::is_directory(folder, error)) return {};
  return "--data needs a folder; '" + folder.u8string() + "' is none";
}

}  // namespace moxa::app
