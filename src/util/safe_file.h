// Writing files whole or not at all.
//
// replace_file gives a file new contents through a temporary file beside it
// that is renamed into place, so the file is always either the earlier one or
// the whole new one. append_file adds bytes to the end of a file and cuts it
// back to its old length when they could not all be written. Both keep the
// file-size signal from ending the program half way (the write fails with
// EFBIG instead) and hold back the signals that end it at the terminal until
// they have cleaned up, so no temporary file and no half write is left.
//
// Nothing here needs the rest of the program: callers print their own
// messages from the outcome.
#pragma once

#include <cstddef>

enum class WriteStatus {
  WRITTEN,      // the file holds the new contents
  NOT_OPENED,   // the file could not be opened for writing; nothing changed
  NOT_WRITTEN,  // writing failed; the file is as it was before
};

struct WriteOutcome {
  WriteStatus status;
  int error;  // errno of the failure, 0 when written
};

// Replaces the contents of the file at path with size bytes.
//
// An existing file is replaced only when the user may write it: when the
// system grants write access (the effective user's, as open would) and at
// least one of its write permission bits is set. The second matters to the
// superuser, whom the system lets write anything: a file without any write
// bit has been made read-only on purpose. A symbolic link is followed to the
// file it names, which is replaced (or created) in its own directory, and
// the link stays. The new file keeps the old one's permission bits (and its
// owner and group where the system allows); a new file gets 0666 less the
// umask. A path naming something other than a regular file, such as a
// device, is written in place, since it cannot be replaced by a rename.
WriteOutcome replace_file(const char* path, const void* bytes, size_t size);

// Appends size bytes to the file at path, creating it (0666 less the umask)
// when missing. On a failure of the write a regular file is cut back to the
// length it had, so it holds either all the bytes or none of them.
WriteOutcome append_file(const char* path, const void* bytes, size_t size);
