// IPv4 TCP sockets on Linux. Readiness is asked with poll and a zero
// time-out, so descriptors of any number work (select's sets stop at 1024
// and overrun past them); sends never raise SIGPIPE.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "kq_driverhost.h"

namespace {

// Reads the flags first and adds to them, so the descriptor's other status flags survive.
int nonblocking(int fd)
{
    int flags = fcntl(fd, F_GETFL, 0);
    return flags < 0 ? -1 : fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int setoption(int fd, int level, int name)
{
    int on = 1;
    return setsockopt(fd, level, name, &on, sizeof on);
}

// Host must already be in network byte order, as inet_pton and htonl give it; port is in host
// order and converted here.
sockaddr_in address(in_addr_t host, int port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = host;
    return a;
}

// 1 ready, 0 not now, -1 the poll failed or the socket is in error.
int ready(int fd, short events)
{
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, 0);
    if (r < 0)
        return errno == EINTR ? 0 : -1;
    if (r == 0)
        return 0;
    // Only an invalid descriptor fails here. POLLERR and POLLHUP count as ready, so the send or
    // receive that follows meets the error or the end of the stream itself.
    if ((p.revents & POLLNVAL) != 0)
        return -1;
    return 1;
}

bool wouldblock(int e)
{
    return e == EAGAIN || e == EWOULDBLOCK || e == EINTR;
}

void copytext(char *out, int size, const char *text)
{
    // A caller that does not want the text may pass null or a size of 0.
    if (out == nullptr || size <= 0)
        return;
    std::strncpy(out, text, static_cast<size_t>(size - 1));
    out[size - 1] = 0;
}

} // namespace

int kq_driverhost_netconnect(const char *dotted, int port)
{
    // Takes numeric addresses only; a host name has to go through kq_driverhost_netresolve first.
    in_addr host{};
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &host) != 1)
        return -1;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a = address(host.s_addr, port);
    // The socket is still blocking during connect, so the call waits for the outcome and a
    // returned descriptor is connected. Non-blocking mode comes after; set earlier, connect would
    // fail with EINPROGRESS.
    if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || setoption(fd, SOL_SOCKET, SO_REUSEADDR) != 0 ||
        nonblocking(fd) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int kq_driverhost_netlisten(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in a = address(htonl(INADDR_ANY), port);
    // SO_REUSEADDR has to precede bind to have effect: it lets a restarted listener take a port
    // whose old connections are still in TIME_WAIT.
    if (setoption(fd, SOL_SOCKET, SO_REUSEADDR) != 0 || bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        setoption(fd, IPPROTO_TCP, TCP_NODELAY) != 0 || nonblocking(fd) != 0 || listen(fd, 0) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int kq_driverhost_netaccept(int listener, char *dotted, int size)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // asked for here. With nobody waiting the result is -1, the same as for an error.
    int fd = accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        return -1;
    char text[INET_ADDRSTRLEN] = "";
    if (inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text) == nullptr)
        text[0] = 0;
    copytext(dotted, size, text);
    return fd;
}

int kq_driverhost_netsend(int socket, const void *data, int n)
{
    int r = ready(socket, POLLOUT);
    if (r <= 0)
        return r;
    // May take fewer than n bytes; the caller must send the rest later. MSG_NOSIGNAL turns a
    // broken connection into an error code instead of SIGPIPE.
    ssize_t sent = send(socket, data, static_cast<size_t>(n), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent >= 0)
        return static_cast<int>(sent);
    return wouldblock(errno) ? 0 : -1;
}

int kq_driverhost_netreceive(int socket, void *buffer, int n)
{
    int r = ready(socket, POLLIN);
    if (r <= 0)
        return r;
    ssize_t got = recv(socket, buffer, static_cast<size_t>(n), MSG_DONTWAIT);
    if (got > 0)
        return static_cast<int>(got);
    // A receive of 0 bytes is the peer's orderly close, reported as -1 because 0 already means
    // nothing to read now.
    if (got == 0)
        return -1;
    return wouldblock(errno) ? 0 : -1;
}

void kq_driverhost_netclose(int socket)
{
    if (socket >= 0)
        close(socket);
}

int kq_driverhost_netresolve(const char *name, char *dotted, int size)
{
    // Emptied first, so that every failure return leaves "" in dotted.
    copytext(dotted, size, "");
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    // The lookup blocks until the resolver answers or gives up, unlike the send and receive calls.
    if (name == nullptr || getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr)
        return -1;
    char text[INET_ADDRSTRLEN] = "";
    const auto *a = reinterpret_cast<const sockaddr_in *>(list->ai_addr);
    // The text is made before the list is freed, because a points into the list.
    int r = inet_ntop(AF_INET, &a->sin_addr, text, sizeof text) != nullptr ? 0 : -1;
    freeaddrinfo(list);
    copytext(dotted, size, text);
    return r;
}
