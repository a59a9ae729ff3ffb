/*
 * Turns a filesystem path into valid UTF-8 text for messages and results.
 */
#include "ordyn_velk/tools/params.hpp"

#include "ordyn_velk/utf8.hpp"

namespace ordyn_velk::tools::params {

std::string display(const std::filesystem::path& path) {
    return utf8::to_valid_lossy(path.native());
}

}  // namespace ordyn_velk::tools::params
