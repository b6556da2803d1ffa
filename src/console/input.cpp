#include "console/input.h"

#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Standard input read ahead: the kept lines, each with its line end, and
// after them the start of a line whose end has not arrived yet.
struct InputAhead {
  std::string kept;      // bytes to give back, in order
  size_t kept_read = 0;  // of them, already given back
  std::string partial;   // a line begun during a search
  size_t partial_read = 0;
};

InputAhead ahead;

constexpr size_t READ_CHUNK = 4096;
constexpr int READS_PER_LOOK = 16;  // a flood of input cannot hold a stop test for long
// No reader keeps more of a line than this (UCI's "position" lines are the
// longest), so a line begun during a search is stored no further.
constexpr size_t PARTIAL_CAPACITY = size_t{1} << 16;

}  // namespace

namespace input_detail {

bool read_waiting(std::string& done_lines) {
  const int fd = fileno(stdin);
  if (fd < 0) return false;
  for (int reads = 0; reads < READS_PER_LOOK; ++reads) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || (p.revents & (POLLIN | POLLHUP | POLLERR)) == 0) return false;
    char buffer[READ_CHUNK];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return true;
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        done_lines += ahead.partial.substr(ahead.partial_read);
        done_lines += '\n';
        ahead.partial.clear();
        ahead.partial_read = 0;
      } else if (ahead.partial.size() < PARTIAL_CAPACITY) {
        ahead.partial += buffer[i];
      }
    }
  }
  return false;
}

void keep_line(const std::string& line) {
  ahead.kept += line;
  ahead.kept += '\n';
}

std::string take_kept() {
  std::string rest = ahead.kept.substr(ahead.kept_read);
  ahead.kept.clear();
  ahead.kept_read = 0;
  return rest;
}

}  // namespace input_detail

int read_ahead_char() {
  if (ahead.kept_read < ahead.kept.size()) {
    const unsigned char c = static_cast<unsigned char>(ahead.kept[ahead.kept_read++]);
    if (ahead.kept_read == ahead.kept.size()) {
      ahead.kept.clear();
      ahead.kept_read = 0;
    }
    return c;
  }
  if (ahead.partial_read < ahead.partial.size()) {
    const unsigned char c = static_cast<unsigned char>(ahead.partial[ahead.partial_read++]);
    if (ahead.partial_read == ahead.partial.size()) {
      ahead.partial.clear();
      ahead.partial_read = 0;
    }
    return c;
  }
  return INPUT_NOT_AHEAD;
}

void wait_for_input(int timeout_ms) {
  const int fd = fileno(stdin);
  if (fd < 0) return;
  pollfd p{fd, POLLIN, 0};
  poll(&p, 1, timeout_ms);
}

bool input_ahead() { return ahead.kept_read < ahead.kept.size(); }

bool input_pending(FILE* stream) {
  if (stream == nullptr) return false;
  const int fd = fileno(stream);
  // FD_SET on a descriptor beyond the set's size would write past its end.
  if (fd < 0 || fd >= FD_SETSIZE) return false;
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(fd, &readable);
  timeval no_wait{0, 0};
  if (select(fd + 1, &readable, nullptr, nullptr, &no_wait) <= 0) return false;
  return FD_ISSET(fd, &readable);
}
