// The real program on a pair of pipes, for end-to-end tests that talk to it
// line by line while it runs (a search to interrupt, a game to play).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "process.h"

class Engine {
 public:
  explicit Engine(const char* binary = GRELM_BINARY) {
    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
    dir_ = make_temp_dir();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[1]);
      close(from_child[0]);
      if (chdir(dir_.c_str()) != 0) _exit(127);
      const int err = open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err >= 0) dup2(err, 2);
      execl(binary, binary, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    in_ = to_child[1];
    out_ = from_child[0];
  }
  ~Engine() {
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (!dir_.empty()) {
      std::error_code ignored;
      std::filesystem::remove_all(dir_, ignored);
    }
  }
  bool started() const { return pid_ > 0 && in_ >= 0; }
  std::string errors() const { return read_file(dir_ + "/err.txt"); }
  pid_t pid() const { return pid_; }

  void send(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = write(in_, text.data() + done, text.size() - done);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

  // The next line, without its line end; false after timeout_ms or at the end.
  bool read_line(std::string& line, int timeout_ms = 60000) {
    for (;;) {
      const size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return true;
      }
      pollfd p{out_, POLLIN, 0};
      const int ready = poll(&p, 1, timeout_ms);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return false;
      char chunk[4096];
      const ssize_t n = read(out_, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  // Reads lines until done(line) holds, leaving that line in line; false
  // when a read times out or the output ends first. done sees every line.
  template <class Done>
  bool read_until(Done done, std::string& line, int timeout_ms = 60000) {
    while (read_line(line, timeout_ms))
      if (done(line)) return true;
    return false;
  }

  // Reads lines until one begins with prefix.
  bool read_until_prefix(const std::string& prefix, std::string& line, int timeout_ms = 60000) {
    return read_until([&](const std::string& l) { return l.rfind(prefix, 0) == 0; }, line,
                      timeout_ms);
  }

  // Exit status after quit, or -1 when it does not end within a minute.
  int quit() {
    send("quit\n");
    for (int i = 0; i < 600; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(100000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  bool reaped_ = false;
  std::string buffer_;
  std::string dir_;
};
