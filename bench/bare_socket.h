// The anchors' side of the wire: blocking reads on a bare socket, without the
// client's framing classes.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>

namespace bare {

// Reads exactly n bytes; false when the peer closes or fails first.
inline bool ReadAll(int fd, void *data, size_t n) {
  auto *p = static_cast<unsigned char *>(data);
  while (n > 0) {
    const ssize_t got = ::read(fd, p, n);
    if (got <= 0) return false;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// The wire's Integer (4 bytes, big-endian) at p.
inline int32_t Integer(const unsigned char *p) {
  return static_cast<int32_t>((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
}

}  // namespace bare
