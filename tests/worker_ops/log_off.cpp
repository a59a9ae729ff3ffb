// The worker writes log entries; none of them may reach the developer's
// real log file.
#include <cstdlib>

namespace {
const bool kLogOff = (::setenv("LOG_FILE", "off", 1), true);
}  // namespace
