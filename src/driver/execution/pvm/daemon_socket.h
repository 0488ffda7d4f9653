// The local PVM daemon's socket file, and whether it is a stale one left by
// a daemon that was killed (no new daemon starts while it stands).
#ifndef BRENVIK_DRIVER_EXECUTION_PVM_DAEMON_SOCKET_H
#define BRENVIK_DRIVER_EXECUTION_PVM_DAEMON_SOCKET_H

#include <string>

namespace brenvik::driver {

// $PVM_TMP/pvmd.UID (PVM_TMP defaults to /tmp).
std::string daemonSocketPath();

// The daemon's socket file names where it listens: a Unix socket path, or a
// hexadecimal address and port. True when nothing listens there any more,
// as after a daemon was killed.
bool daemonFileIsStale(const std::string &file);

}  // namespace brenvik::driver

#endif
