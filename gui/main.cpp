// ordyn-velk-gui: the desktop client of the velk agent service.
#include <cstdio>
#include <cstdlib>

#include "app/startup.hpp"
#include "ordyn_velk/platform.hpp"

int main() {
    // Start-up's allocations come from one stretch of heap mapped in large
    // pages; the window gives back what is left of it after its first
    // frames.
    ordyn_velk::platform::reserve_start_up_heap(std::size_t{64} << 20);
    const int status = ordyn_gui::app::run();
    // Background tasks are never waited for: end now, whatever is in flight.
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
