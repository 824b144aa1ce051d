#pragma once
// Saving a file through a temporary file: whoever reads the file's name, at
// any moment and after a crash, finds the whole earlier bytes or the whole
// new ones, never a cut or empty file.
//
// The bytes go to a hidden file beside the saved one (TemporaryPathFor),
// which is written whole, flushed to the disk, and then put in the file's
// place in one step (a rename on Linux; on Windows ReplaceFileW over a file
// that exists, else MoveFileExW with MOVEFILE_WRITE_THROUGH); on Linux the
// folder is then flushed too, so the rename itself survives a power cut.
// TFlush::Later leaves both flushes to the system: the file is still never
// seen cut, but a crash may lose the save (for files made by the thousand,
// such as captured frames, where a flush each would cost more than the work).
//
// What is saved over:
// - A file the user may not write (its mode or, on Windows, its read-only
//   attribute says so) is refused, although the folder would allow the
//   rename: its owner meant it to stay.
// - A symbolic link is saved through: the file it leads to (also when that
//   does not exist yet) is replaced and the link stays.
// - The saved file keeps the earlier file's mode, and its owner and group
//   where the user may set them (on Windows: its attributes and security).
//
// Failing (a folder that cannot be written, a full disk, a file refused)
// throws Error with a message that says why, names the file and ends with
// the system's reason in brackets; the temporary file is removed and the
// file keeps its earlier bytes. Paths are UTF-8 where they come from text
// (std::filesystem::u8path); Windows is called with wide paths.
#include <filesystem>
#include <string_view>

namespace moxa::platform {

enum class TFlush { Now, Later };

// Saves `bytes` as the whole of `path` (the file a link leads to), as above.
void SaveWholeFile(const std::filesystem::path& path, std::string_view bytes, TFlush flush = TFlush::Now);

// Throws the Error SaveWholeFile gives for a file it refuses (one the user
// may not write), so a caller can stop before it does anything else.
void CheckMayReplace(const std::filesystem::path& path);

// Where `path` is saved: the file its chain of symbolic links leads to (a
// relative link counts from the link's folder); `path` itself when it is no
// link. Never throws: a link that cannot be read, or a loop, gives `path`.
std::filesystem::path SavedTarget(const std::filesystem::path& path);

// Where SaveWholeFile writes before the rename: "dir/.name.part" for
// "dir/name" (hidden, matched by no "*.png" or "sync.vrb" pattern).
std::filesystem::path TemporaryPathFor(const std::filesystem::path& path);

}  // namespace moxa::platform
