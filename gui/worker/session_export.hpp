#pragma once
// Where an exported customer session lands. The requested path is built
// from ids the server hands out, so it is never trusted as a path: only a
// file name is taken from it, made harmless, and the file is created new
// inside the Downloads folder. An existing file is never replaced; the
// export takes the next free name instead ("name-1.md", "name-2.md", ...).

#include <filesystem>
#include <string>
#include <string_view>

#include "ordyn_velk/expected.hpp"

namespace ordyn_gui::worker {

// The folder exports go to: the user's Downloads folder, or the temporary
// folder when no home directory is known. Not created here (see
// write_new_export).
std::filesystem::path export_folder();

// The file name inside `folder` for a requested path: what follows the
// folder when the request lies inside it, else its last component; every
// path separator and control character becomes "_", every ".." run and a
// leading "." become "_". Never empty.
std::string safe_export_name(std::string_view requested, const std::filesystem::path& folder);

// Creates a new file `name` in `folder` (or the first free "stem-N.ext")
// and writes `content` to it; a missing folder (and its missing parents) is
// created first, readable by the user only. The path written, or the
// system's error text naming what failed.
ordyn_velk::Expected<std::filesystem::path, std::string> write_new_export(
    const std::filesystem::path& folder, const std::string& name, std::string_view content);

}  // namespace ordyn_gui::worker
