// Replacing and appending to files whole or not at all: permissions, links,
// devices, and writes that fail half way on the file-size limit.
#include "util/safe_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "process.h"

namespace {

namespace fs = std::filesystem;

mode_t mode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// What the outcome is made of, for readable failures.
std::string shown(const WriteOutcome& o) {
  const char* names[] = {"WRITTEN", "NOT_OPENED", "NOT_WRITTEN"};
  return std::string(names[static_cast<int>(o.status)]) + " errno " + std::to_string(o.error);
}

std::string outcome(WriteStatus status, int error) { return shown({status, error}); }

// Runs body in a child process and returns its wait status, so that a limit
// or an identity set for the test ends with the child, and a fatal signal
// fails the test instead of ending the test program.
int in_child(const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Sets the file-size limit for the rest of the (child) process, with the
// file-size signal at its default action, which ends the program.
void limit_file_size(rlim_t bytes) {
  ::signal(SIGXFSZ, SIG_DFL);
  rlimit limit{bytes, bytes};
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

class SafeFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir();
    old_umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(old_umask_);
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  // The names in the directory, to show that no temporary file stays.
  std::set<std::string> names() const {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir_))
      found.insert(entry.path().lexically_relative(dir_).string());
    return found;
  }

  std::string dir_;
  mode_t old_umask_ = 0;
};

const std::string NEW = "new contents\n";

TEST_F(SafeFileTest, ReplaceWritesNewAndExistingFilesKeepingTheirMode) {
  struct Case {
    const char* name;
    mode_t mode;  // 0: the file does not exist yet
    mode_t after;
  };
  const std::vector<Case> cases = {
      {"new file: 0666 less the umask", 0, 0644},
      {"owner only", 0600, 0600},
      {"group readable", 0640, 0640},
      {"write bit for the owner alone", 0200, 0200},
      {"executable", 0755, 0755},
  };
  for (const Case& c : cases) {
    const std::string file = path("f");
    fs::remove(file);
    if (c.mode != 0) {
      write_file(file, "old");
      ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    }
    EXPECT_EQ(shown(replace_file(file.c_str(), NEW.data(), NEW.size())),
              outcome(WriteStatus::WRITTEN, 0))
        << c.name;
    ASSERT_EQ(::chmod(file.c_str(), mode_of(file) | 0400), 0);  // to read it back
    EXPECT_EQ(read_file(file), NEW) << c.name;
    EXPECT_EQ(mode_of(file) & ~0400u, c.after & ~0400u) << c.name;
    EXPECT_EQ(names(), std::set<std::string>{"f"}) << c.name;
  }
}

// A file without any write bit is refused, by the superuser too, and stays
// as it was.
TEST_F(SafeFileTest, WriteProtectedFilesAreRefusedAndUnchanged) {
  for (mode_t mode : {0444, 0400, 0000, 0555}) {
    for (const bool append : {false, true}) {
      const std::string file = path("keep");
      fs::remove(file);
      write_file(file, "kept");
      ASSERT_EQ(::chmod(file.c_str(), mode), 0);
      const WriteOutcome o = append ? append_file(file.c_str(), NEW.data(), NEW.size())
                                    : replace_file(file.c_str(), NEW.data(), NEW.size());
      EXPECT_EQ(shown(o), outcome(WriteStatus::NOT_OPENED, EACCES)) << mode << " " << append;
      EXPECT_EQ(mode_of(file), mode);
      ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
      EXPECT_EQ(read_file(file), "kept") << mode << " " << append;
      EXPECT_EQ(names(), std::set<std::string>{"keep"});
    }
  }
}

// A file that has write bits but not for this user (here owned by the
// superuser, written by an ordinary user) is refused as the system refuses
// it. Only the superuser can set this up, from a child that becomes an
// ordinary user; for an ordinary user the write-protected cases above take
// the same path.
TEST_F(SafeFileTest, FileOfAnotherUserIsRefusedToAnOrdinaryUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to make another user's file";
  const std::string file = path("roots");
  write_file(file, "kept");
  ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
  ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);  // the child could make its temporary file here
  const int status = in_child([&] {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 10;
    const WriteOutcome replaced = replace_file(file.c_str(), NEW.data(), NEW.size());
    const WriteOutcome appended = append_file(file.c_str(), NEW.data(), NEW.size());
    if (replaced.status != WriteStatus::NOT_OPENED || replaced.error != EACCES) return 11;
    if (appended.status != WriteStatus::NOT_OPENED || appended.error != EACCES) return 12;
    return 0;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(file), "kept");
  EXPECT_EQ(names(), std::set<std::string>{"roots"});
}

TEST_F(SafeFileTest, ReplaceWritesThroughLinksToTheFileTheyName) {
  fs::create_directory(path("sub"));
  write_file(path("sub/real"), "old");
  ASSERT_EQ(::chmod(path("sub/real").c_str(), 0640), 0);
  struct Case {
    const char* name;
    const char* link;     // written through
    const char* target;   // the link's text
    const char* written;  // the file that gets the contents
  };
  const std::vector<Case> cases = {
      {"relative, read from the link's directory", "sub/rel", "real", "sub/real"},
      {"absolute", "abs", nullptr, "sub/real"},
      {"a link to a link", "chain", "sub/rel", "sub/real"},
      {"dangling: the named file is made", "dangling", "sub/made", "sub/made"},
  };
  for (const Case& c : cases) {
    const std::string target = c.target ? c.target : path("sub/real");
    fs::create_symlink(target, path(c.link));
    EXPECT_EQ(shown(replace_file(path(c.link).c_str(), NEW.data(), NEW.size())),
              outcome(WriteStatus::WRITTEN, 0))
        << c.name;
    EXPECT_TRUE(fs::is_symlink(path(c.link))) << c.name;
    EXPECT_EQ(fs::read_symlink(path(c.link)).string(), target) << c.name;
    EXPECT_EQ(read_file(path(c.written)), NEW) << c.name;
    write_file(path("sub/real"), "old");
  }
  EXPECT_EQ(mode_of(path("sub/real")), 0640u);
  EXPECT_EQ(names(), (std::set<std::string>{"sub", "sub/real", "sub/rel", "sub/made", "abs",
                                            "chain", "dangling"}));

  // A link to a write-protected file is refused like the file.
  ASSERT_EQ(::chmod(path("sub/real").c_str(), 0444), 0);
  EXPECT_EQ(shown(replace_file(path("abs").c_str(), NEW.data(), NEW.size())),
            outcome(WriteStatus::NOT_OPENED, EACCES));
  EXPECT_EQ(read_file(path("sub/real")), "old");

  fs::create_symlink("loop", path("loop"));
  EXPECT_EQ(shown(replace_file(path("loop").c_str(), NEW.data(), NEW.size())),
            outcome(WriteStatus::NOT_OPENED, ELOOP));
}

TEST_F(SafeFileTest, PathsThatCannotBeReplaced) {
  fs::create_directory(path("adir"));
  struct Case {
    std::string path;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"", outcome(WriteStatus::NOT_OPENED, ENOENT)},
      {path("no/such/dir/f"), outcome(WriteStatus::NOT_OPENED, ENOENT)},
      {path("adir"), outcome(WriteStatus::NOT_OPENED, EISDIR)},
      {"/dev/null", outcome(WriteStatus::WRITTEN, 0)},  // written in place
      {"/dev/full", outcome(WriteStatus::NOT_WRITTEN, ENOSPC)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shown(replace_file(c.path.c_str(), NEW.data(), NEW.size())), c.expected) << c.path;
  EXPECT_EQ(names(), std::set<std::string>{"adir"});
}

TEST_F(SafeFileTest, AppendAddsToTheEndOrCreates) {
  const std::string file = path("list");
  EXPECT_EQ(shown(append_file(file.c_str(), "one\n", 4)), outcome(WriteStatus::WRITTEN, 0));
  EXPECT_EQ(shown(append_file(file.c_str(), "two", 3)), outcome(WriteStatus::WRITTEN, 0));
  EXPECT_EQ(read_file(file), "one\ntwo");
  EXPECT_EQ(mode_of(file), 0644u);
  fs::create_symlink("list", path("link"));
  EXPECT_EQ(shown(append_file(path("link").c_str(), "!", 1)), outcome(WriteStatus::WRITTEN, 0));
  EXPECT_EQ(read_file(file), "one\ntwo!");

  fs::create_directory(path("adir"));
  EXPECT_EQ(shown(append_file(path("adir").c_str(), "x", 1)),
            outcome(WriteStatus::NOT_OPENED, EISDIR));
  EXPECT_EQ(shown(append_file(path("no/such/f").c_str(), "x", 1)),
            outcome(WriteStatus::NOT_OPENED, ENOENT));
  EXPECT_EQ(shown(append_file("/dev/full", "x", 1)), outcome(WriteStatus::NOT_WRITTEN, ENOSPC));
  // A pipe nobody reads is refused rather than waited on.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0644), 0);
  EXPECT_EQ(shown(append_file(path("fifo").c_str(), "x", 1)),
            outcome(WriteStatus::NOT_OPENED, ENXIO));
  EXPECT_EQ(shown(replace_file(path("fifo").c_str(), "x", 1)),
            outcome(WriteStatus::NOT_OPENED, ENXIO));
}

// Beyond the file-size limit the write fails instead of the program ending
// on SIGXFSZ; the replacement leaves the old file and no temporary, the
// append cuts the file back to its old length, even after part of the bytes
// got in. The signal's action and the signal mask are as they were after.
TEST_F(SafeFileTest, WritesBeyondTheFileSizeLimitLeaveTheFileAsItWas) {
  const std::string old_text(100, 'o');
  const std::string big(400, 'b');
  for (const bool append : {false, true}) {
    const std::string file = path("f");
    write_file(file, old_text);
    const int status = in_child([&] {
      sigset_t before;
      sigprocmask(SIG_SETMASK, nullptr, &before);
      limit_file_size(250);
      const WriteOutcome o = append ? append_file(file.c_str(), big.data(), big.size())
                                    : replace_file(file.c_str(), big.data(), big.size());
      if (o.status != WriteStatus::NOT_WRITTEN || o.error != EFBIG) return 20;
      struct sigaction now;
      sigaction(SIGXFSZ, nullptr, &now);
      if (now.sa_handler != SIG_DFL) return 21;
      sigset_t after;
      sigprocmask(SIG_SETMASK, nullptr, &after);
      for (int s = 1; s < NSIG; ++s)
        if (sigismember(&before, s) != sigismember(&after, s)) return 22;
      // Within the limit the same call succeeds.
      const WriteOutcome small =
          append ? append_file(file.c_str(), "s", 1) : replace_file(file.c_str(), "s", 1);
      return small.status == WriteStatus::WRITTEN ? 0 : 23;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "append " << append << ": status " << status;
    EXPECT_EQ(read_file(file), append ? old_text + "s" : "s") << append;
    EXPECT_EQ(names(), std::set<std::string>{"f"}) << append;
  }
}

}  // namespace
