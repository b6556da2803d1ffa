// Writing files whole or not at all: the replacement through a renamed
// temporary file, and the append that is cut back when it fails.
#include "util/safe_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace {

constexpr int MAX_LINK_HOPS = 40;         // as many as the system itself follows
constexpr int MAX_TEMPORARY_TRIES = 100;  // names tried before giving up

// For the life of the guard a write beyond the file-size limit fails with
// EFBIG instead of raising SIGXFSZ, whose default action ends the program,
// and the signals that end a program at the terminal wait until the
// temporary file is renamed or removed. One that came meanwhile is delivered
// when the guard ends.
class SignalGuard {
 public:
  SignalGuard() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &old_xfsz_);
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) sigaddset(&held, s);
    sigprocmask(SIG_BLOCK, &held, &old_mask_);
  }
  ~SignalGuard() {
    sigaction(SIGXFSZ, &old_xfsz_, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

 private:
  struct sigaction old_xfsz_ {};
  sigset_t old_mask_{};
};

// Writes all of bytes to fd; 0, or the errno of the failure.
int write_all(int fd, const void* bytes, size_t size) {
  const char* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    at += n;
    size -= static_cast<size_t>(n);
  }
  return 0;
}

// Follows symbolic links from path until it names something else or nothing
// (a dangling link names the file it would create); 0 or an errno.
int follow_links(std::string& path) {
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return 0;
    char text[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), text, sizeof text);
    if (n < 0) return errno;
    if (n == static_cast<ssize_t>(sizeof text)) return ENAMETOOLONG;
    std::string next(text, static_cast<size_t>(n));
    // A relative link is read from the directory that holds it.
    const size_t slash = path.rfind('/');
    if (next[0] != '/' && slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    path = next;
  }
  return ELOOP;
}

// Whether the user may write the existing file: the system must grant it,
// and a file without any write bit is left alone even by the superuser.
bool may_write(const std::string& path, const struct stat& st) {
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// A device or a pipe is written where it stands. It is opened without
// waiting, so a pipe nobody reads is refused instead of hanging.
WriteOutcome write_in_place(const std::string& path, const void* bytes, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {WriteStatus::NOT_OPENED, errno};
  int error = write_all(fd, bytes, size);
  if (::close(fd) != 0 && error == 0) error = errno;
  return {error == 0 ? WriteStatus::WRITTEN : WriteStatus::NOT_WRITTEN, error};
}

}  // namespace

WriteOutcome replace_file(const char* path, const void* bytes, size_t size) {
  if (path == nullptr || path[0] == '\0') return {WriteStatus::NOT_OPENED, ENOENT};
  std::string target = path;
  if (const int error = follow_links(target)) return {WriteStatus::NOT_OPENED, error};
  struct stat st;
  const bool exists = ::stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return {WriteStatus::NOT_OPENED, errno};
  if (exists && S_ISDIR(st.st_mode)) return {WriteStatus::NOT_OPENED, EISDIR};
  if (exists && !may_write(target, st)) return {WriteStatus::NOT_OPENED, EACCES};

  SignalGuard guard;
  if (exists && !S_ISREG(st.st_mode)) return write_in_place(target, bytes, size);

  // The temporary file lies in the target's directory, so that the rename
  // stays within one file system; its name is short, whatever the target's.
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < MAX_TEMPORARY_TRIES && fd < 0; ++attempt) {
    temporary =
        dir + ".grelm-" + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
    if (fd < 0 && errno != EEXIST) return {WriteStatus::NOT_OPENED, errno};
  }
  if (fd < 0) return {WriteStatus::NOT_OPENED, EEXIST};

  int error = 0;
  if (exists) {
    // Owner and group first: changing them may clear the set-id bits.
    if ((st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
        ::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the superuser may give a file away: the file is replaced all the
      // same, owned by the user who replaced it.
    }
    if (::fchmod(fd, st.st_mode & 07777) != 0) error = errno;
  }
  if (error == 0) error = write_all(fd, bytes, size);
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(temporary.c_str());
    return {WriteStatus::NOT_WRITTEN, error};
  }
  return {WriteStatus::WRITTEN, 0};
}

WriteOutcome append_file(const char* path, const void* bytes, size_t size) {
  if (path == nullptr || path[0] == '\0') return {WriteStatus::NOT_OPENED, ENOENT};
  struct stat st;
  if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) && !may_write(path, st))
    return {WriteStatus::NOT_OPENED, EACCES};

  SignalGuard guard;
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) return {WriteStatus::NOT_OPENED, errno};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  int error = write_all(fd, bytes, size);
  // Whatever part of the bytes reached the file goes again. Should that fail
  // too, the write's error is still the one to report.
  if (error != 0 && regular && ::ftruncate(fd, st.st_size) != 0) {
  }
  if (::close(fd) != 0 && error == 0) error = errno;
  return {error == 0 ? WriteStatus::WRITTEN : WriteStatus::NOT_WRITTEN, error};
}
