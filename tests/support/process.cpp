/*
 * Runs a program as a child with its three standard streams on pipes and returns what it wrote and
 * how it ended. One poll loop feeds the input and drains both outputs under a deadline, so a full
 * pipe on one stream does not stall the others. Temporary directories go on one process-wide list,
 * deleted at exit.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

double now_seconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

}  // namespace

ProcessResult run_process(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& input, const std::string& dir, int timeout_seconds) {
  ProcessResult result;
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) || pipe(out_pipe) || pipe(err_pipe)) return result;
  pid_t pid = fork();
  if (pid < 0) return result;
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // The child must drop its copy of the input's write end, or it would never see end of file on
    // its own standard input.
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
      close(fd);
    // The directory changes before execv, so a relative binary path is looked up from dir. _exit
    // skips the exit handlers and static destructors inherited from the parent.
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  // The outputs reach end of file only once every write end is closed, the parent's copies
  // included.
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  // Writing to a child that has already quit then fails with EPIPE instead of killing the test
  // process.
  signal(SIGPIPE, SIG_IGN);
  // A blocking write of a large input could wait on a child that is itself waiting for its output
  // to be read.
  fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);

  size_t written = 0;
  int in_fd = in_pipe[1];
  if (input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  bool out_open = true, err_open = true;
  const double deadline = now_seconds() + timeout_seconds;
  bool killed = false;
  while (out_open || err_open) {
    pollfd fds[3];
    int n = 0;
    int out_i = -1, err_i = -1, in_i = -1;
    if (out_open) {
      fds[n] = {out_pipe[0], POLLIN, 0};
      out_i = n++;
    }
    if (err_open) {
      fds[n] = {err_pipe[0], POLLIN, 0};
      err_i = n++;
    }
    if (in_fd >= 0) {
      fds[n] = {in_fd, POLLOUT, 0};
      in_i = n++;
    }
    int left_ms = static_cast<int>((deadline - now_seconds()) * 1000);
    if (left_ms <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    int r = poll(fds, n, left_ms);
    // After EINTR the revents are still 0, so this round does nothing and the next recomputes the
    // time left.
    if (r < 0 && errno != EINTR) break;
    char buf[65536];
    if (out_i >= 0 && (fds[out_i].revents & (POLLIN | POLLHUP))) {
      ssize_t k = read(out_pipe[0], buf, sizeof buf);
      if (k > 0)
        result.out.append(buf, k);
      else
        out_open = false;
    }
    if (err_i >= 0 && (fds[err_i].revents & (POLLIN | POLLHUP))) {
      ssize_t k = read(err_pipe[0], buf, sizeof buf);
      if (k > 0)
        result.err.append(buf, k);
      else
        err_open = false;
    }
    if (in_i >= 0 && (fds[in_i].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t k = write(in_fd, input.data() + written, input.size() - written);
      if (k > 0) written += k;
      // An error such as EPIPE drops the rest of the input by counting it as written, which closes
      // the pipe below.
      if (k < 0 && errno != EAGAIN) written = input.size();
      if (written >= input.size()) {
        close(in_fd);
        in_fd = -1;
      }
    }
  }
  if (in_fd >= 0) close(in_fd);
  close(out_pipe[0]);
  close(err_pipe[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  if (killed)
    result.status = 128 + SIGKILL;
  else if (WIFEXITED(wstatus))
    result.status = WEXITSTATUS(wstatus);
  else if (WIFSIGNALED(wstatus))
    result.status = 128 + WTERMSIG(wstatus);
  return result;
}

namespace {

// Directories made by make_temp_dir in this process, removed when it exits.
struct TempDirs {
  pid_t owner = getpid();  // a forked child that calls exit leaves them alone
  std::vector<std::string> paths;
  ~TempDirs() {
    if (getpid() != owner) return;
    for (const std::string& p : paths) {
      std::error_code ignored;
      std::filesystem::remove_all(p, ignored);
    }
  }
};

TempDirs& temp_dirs() {
  // Built on first use, so the owner is the process that made the first directory.
  static TempDirs dirs;
  return dirs;
}

}  // namespace

std::string make_temp_dir() {
  const char* base = getenv("TMPDIR");
  std::string templ = std::string(base && *base ? base : "/tmp") + "/grelm-test-XXXXXX";
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  // mkdtemp fills in the X's in place, hence the writable, zero-terminated copy. On failure the
  // result is an empty string and nothing is listed.
  if (!mkdtemp(buf.data())) return "";
  temp_dirs().paths.push_back(buf.data());
  return buf.data();
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary);
  out << contents;
}

ProcessResult run_in_own_dir(const std::string& binary, const std::vector<std::string>& args,
                             const std::string& input) {
  const std::string dir = make_temp_dir();
  ProcessResult r = run_process(binary, args, input, dir);
  // The path stays on the exit list too; removing it again there finds nothing and does no harm.
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return r;
}

std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

std::vector<std::string> lines_starting(const std::string& out, const std::string& start) {
  std::vector<std::string> found;
  size_t at = 0;
  while (at < out.size()) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    // The length test rejects a start that holds a newline and matches across two lines: "ab\na"
    // matches at the front of "ab\nac", but that line is only 2 long.
    if (out.compare(at, start.size(), start) == 0 && end - at >= start.size())
      found.push_back(out.substr(at, end - at));
    at = end + 1;
  }
  return found;
}
