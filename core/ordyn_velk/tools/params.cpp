#include "ordyn_velk/tools/params.hpp"

#include "ordyn_velk/tools/text.hpp"

namespace ordyn_velk::tools::params {

std::string display(const std::filesystem::path& path) {
    return text::lossy_utf8(path.native());
}

}  // namespace ordyn_velk::tools::params
