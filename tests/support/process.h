// Running the real programs from end-to-end tests.
#pragma once

#include <string>
#include <vector>

struct ProcessResult {
  std::string out;  // everything written on standard output
  std::string err;  // everything written on standard error
  int status = -1;  // exit status, or 128 + signal number when killed
};

// Runs binary with args in the working directory dir, giving it input as its
// whole standard input (closed afterwards). A process still running after
// timeout_seconds is killed, so a hang fails the test instead of blocking it.
ProcessResult run_process(const std::string& binary, const std::vector<std::string>& args,
                          const std::string& input, const std::string& dir,
                          int timeout_seconds = 120);

// A fresh empty directory under the system's temporary directory; it and
// everything in it are removed when the test process exits.
std::string make_temp_dir();

// run_process in a fresh directory of its own, removed once the run ends.
ProcessResult run_in_own_dir(const std::string& binary, const std::vector<std::string>& args,
                             const std::string& input);

// The words of line, split at white space.
std::vector<std::string> words_of(const std::string& line);

// The lines of out that begin with start, in order, without their newlines.
std::vector<std::string> lines_starting(const std::string& out, const std::string& start);

// Whole contents of a file ("" when it cannot be read).
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& contents);
