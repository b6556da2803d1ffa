// Reading PGN files as they are found in the wild: tag pairs, movetext words,
// and everything between them that carries no move of the game.
//
// The reader hands out two kinds of items, tags and words. It passes over
// white space, {...} comments, ; comments to the end of the line, % escape
// lines, (...) variations to any depth with all they hold, and a byte-order
// mark at the start. A word is a run of characters up to white space, a
// parenthesis, or a character that opens a comment or a tag; a ")" with no
// variation open is a word of its own. What a word means (a move, a move
// number, a result, an annotation) is for the caller to decide.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr int PGN_WORD_CAPACITY = 256;  // a word keeps at most 255 characters
constexpr int PGN_TAG_CAPACITY = 256;   // so do a tag's name and value

enum class PgnItem { end, tag, word };

class PgnReader {
 public:
  // wants_value tells by a tag's name whether its value is needed; without
  // it every value is read.
  explicit PgnReader(FILE* file, bool (*wants_value)(const char* name) = nullptr)
      : file_(file), wants_value_(wants_value) {}

  // The next tag or word; end at the end of the file or on a read error.
  PgnItem next();

  // The last word: its first 255 characters, and whether there were more.
  const char* word() const { return word_; }
  bool word_overlong() const { return word_overlong_; }

  // The last tag's name and value, escapes resolved, each cut at 255
  // characters; the value is "" when it was not wanted.
  const char* tag_name() const { return tag_name_; }
  const char* tag_value() const { return tag_value_; }

  bool failed() const { return failed_; }

 private:
  int next_char();
  int peek_char();
  // Reads the next block once the buffer is used up; false at the end of
  // the file.
  bool refill();
  // Passes over everything up to and including the next stop character.
  void skip_through(int stop);
  void skip_variation();
  void read_tag();
  void read_tag_value();
  void skip_tag_rest();
  void read_word(int first);

  FILE* file_;
  bool (*wants_value_)(const char* name);
  unsigned char buffer_[1 << 16];
  size_t pos_ = 0, len_ = 0;
  bool started_ = false;    // the first block has been read (and its byte-order mark passed)
  bool ended_ = false;      // the file has no more bytes
  bool failed_ = false;     // reading it failed
  bool line_start_ = true;  // the next character begins a line
  char word_[PGN_WORD_CAPACITY] = "";
  bool word_overlong_ = false;
  char tag_name_[PGN_TAG_CAPACITY] = "";
  char tag_value_[PGN_TAG_CAPACITY] = "";
};
