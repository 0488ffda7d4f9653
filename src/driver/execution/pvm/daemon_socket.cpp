/*
 * Locates the local PVM daemon's file and probes whether the address written in it still answers.
 * The first word of the file decides between a Unix and a TCP socket, and one connection attempt
 * gives the verdict. Doubt counts as not stale: an unreadable file, a malformed address or a
 * timeout returns false.
 */
#include "driver/execution/pvm/daemon_socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace brenvik::driver {

std::string daemonSocketPath() {
  const char *dir = std::getenv("PVM_TMP");
  return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/pvmd." +
         std::to_string(getuid());
}

bool daemonFileIsStale(const std::string &file) {
  std::ifstream in(file);
  std::string where;
  if (!(in >> where)) return false;
  int sock = -1;
  int rc = -1;
  if (where.front() == '/') {
    sockaddr_un addr{};
    if (where.size() >= sizeof addr.sun_path) return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, where.c_str(), where.size() + 1);
    sock = socket(AF_UNIX, SOCK_STREAM, 0);
    if (sock < 0) return false;
    rc = connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
  } else {
    unsigned long ip = 0, port = 0;
    if (std::sscanf(where.c_str(), "%lx:%lx", &ip, &port) != 2 || port == 0 || port > 0xFFFF)
      return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(static_cast<std::uint32_t>(ip));
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    sock = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (sock < 0) return false;
    rc = connect(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
    // A non-blocking connect is usually still under way here. Once the socket is writable,
    // SO_ERROR holds the outcome; it is copied to errno so that both kinds of socket are judged
    // alike below.
    if (rc < 0 && errno == EINPROGRESS) {
      pollfd p{sock, POLLOUT, 0};
      int err = 0;
      socklen_t len = sizeof err;
      if (poll(&p, 1, 2000) == 1 && getsockopt(sock, SOL_SOCKET, SO_ERROR, &err, &len) == 0) {
        rc = err == 0 ? 0 : -1;
        errno = err;
      } else {
        errno = ETIMEDOUT;  // no answer is not proof of absence
      }
    }
  }
  // close() may overwrite errno, so it is saved first.
  const int err = errno;
  close(sock);
  return rc < 0 && (err == ECONNREFUSED || err == ENOENT);
}

}  // namespace brenvik::driver
