// A reply that cannot be laid out is logged; the entry must not reach the
// developer's real log file.
#include <cstdlib>

namespace {
const bool kLogOff = (::setenv("LOG_FILE", "off", 1), true);
}  // namespace
