// ordyn-velk-gui: the desktop client of the velk agent service.
#include <cstdio>
#include <cstdlib>

#include "app/startup.hpp"

int main() {
    const int status = ordyn_gui::app::run();
    // Background tasks are never waited for: end now, whatever is in flight.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
