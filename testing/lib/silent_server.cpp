/*
 * Runs a loopback listener on a background thread that accepts connections and then leaves them
 * open without reading or writing. The constructor binds to port 0 so the kernel picks a free
 * port, reads the chosen port back with getsockname, and only then starts run(). The destructor
 * writes one byte into the pipe to end run(), joins the thread, and only then closes the accepted
 * sockets, so connections_ is used by one thread at a time.
 */
#include "silent_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace ordyn_testing {

SilentServer::SilentServer() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0 || ::pipe(wake_) != 0) throw std::runtime_error("silent server: socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listen_fd_, 16) != 0 ||
        ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        throw std::runtime_error("silent server: bind");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { run(); });
}

SilentServer::~SilentServer() {
    const char byte = 0;
    (void)::write(wake_[1], &byte, 1);
    thread_.join();
    for (int fd : connections_)
        ::close(fd);
    ::close(listen_fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void SilentServer::run() {
    for (;;) {
        pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // A failed poll, such as one interrupted by a signal, is retried rather than ending the
        // thread.
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            if (fd >= 0) {
                connections_.push_back(fd);
                ++accepted_;
            }
        }
    }
}

}  // namespace ordyn_testing
