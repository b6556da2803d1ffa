// The PGN reader: one pass over the file through a buffer of its own, with
// no look-ahead beyond the next character.
#include "book/pgn_reader.h"

#include <cstring>

namespace {

enum CharClass : unsigned char { PLAIN, SPACE, DELIMITER };

// White space as scanf's "%s" sees it, and the characters that end a word
// because they open something else.
struct CharTable {
  unsigned char of[256];
};

constexpr CharTable make_char_classes() {
  CharTable table{};
  for (const char* c = " \t\n\v\f\r"; *c; ++c) table.of[static_cast<unsigned char>(*c)] = SPACE;
  for (const char* c = "{();["; *c; ++c) table.of[static_cast<unsigned char>(*c)] = DELIMITER;
  return table;
}

constexpr CharTable CHAR_CLASSES = make_char_classes();

inline unsigned char class_of(int c) { return CHAR_CLASSES.of[static_cast<unsigned char>(c)]; }

}  // namespace

inline int PgnReader::next_char() {
  if (pos_ == len_) {
    if (ended_ || failed_) return EOF;
    len_ = fread(buffer_, 1, sizeof buffer_, file_);
    pos_ = 0;
    if (len_ == 0) {
      if (ferror(file_))
        failed_ = true;
      else
        ended_ = true;
      return EOF;
    }
    if (!started_) {
      started_ = true;
      // A byte-order mark says only that the text is UTF-8.
      if (len_ >= 3 && buffer_[0] == 0xEF && buffer_[1] == 0xBB && buffer_[2] == 0xBF) pos_ = 3;
      if (pos_ == len_) return next_char();
    }
  }
  return buffer_[pos_++];
}

int PgnReader::peek_char() {
  const int c = next_char();
  if (c != EOF) --pos_;
  return c;
}

bool PgnReader::refill() {
  pos_ = len_;
  if (next_char() == EOF) return false;
  --pos_;
  return true;
}

void PgnReader::skip_through(int stop) {
  for (;;) {
    const void* found = memchr(buffer_ + pos_, stop, len_ - pos_);
    if (found) {
      pos_ = static_cast<const unsigned char*>(found) - buffer_ + 1;
      line_start_ = stop == '\n';
      return;
    }
    if (!refill()) return;
  }
}

void PgnReader::skip_variation() {
  int depth = 1;
  for (;;) {
    const int c = next_char();
    if (c == EOF) return;
    const bool at_start = line_start_;
    line_start_ = c == '\n';
    switch (c) {
      case '(':
        ++depth;
        break;
      case ')':
        if (--depth == 0) return;
        break;
      case '{':
        skip_through('}');
        break;
      case ';':
        skip_through('\n');
        break;
      case '%':
        if (at_start) skip_through('\n');
        break;
      case '[':
        // A tag at the start of a line: the variation was never closed, and
        // a new game begins here.
        if (at_start) {
          --pos_;
          line_start_ = true;
          return;
        }
        break;
      default:
        break;
    }
  }
}

void PgnReader::read_tag() {
  // [Name "value"], the value with \" and \\ escapes; a tag never runs past
  // the end of its line, whatever is missing.
  int c = next_char();
  while (c == ' ' || c == '\t') c = next_char();
  int length = 0;
  while (c != EOF && c != '\n' && c != ']' && c != '"' && class_of(c) != SPACE) {
    if (length < PGN_TAG_CAPACITY - 1) tag_name_[length++] = static_cast<char>(c);
    c = next_char();
  }
  tag_name_[length] = '\0';
  tag_value_[0] = '\0';
  if (c == EOF) return;
  if (c == '\n') {
    line_start_ = true;
    return;
  }
  --pos_;
  if (!wants_value_ || wants_value_(tag_name_)) {
    read_tag_value();
  } else {
    // A value nobody asked for is passed over at memchr's pace, up to the
    // end of the line or a second tag on it.
    skip_tag_rest();
  }
}

void PgnReader::read_tag_value() {
  int c = next_char();
  while (c == ' ' || c == '\t') c = next_char();
  int length = 0;
  if (c == '"') {
    for (c = next_char(); c != EOF && c != '\n' && c != '"'; c = next_char()) {
      if (c == '\\') {
        const int escaped = peek_char();
        if (escaped == '"' || escaped == '\\') c = next_char();
      }
      if (length < PGN_TAG_CAPACITY - 1) tag_value_[length++] = static_cast<char>(c);
    }
    if (c == '"') c = next_char();
  }
  tag_value_[length] = '\0';
  while (c != EOF && c != '\n' && c != ']') c = next_char();
  line_start_ = c == '\n';
}

void PgnReader::skip_tag_rest() {
  for (;;) {
    const unsigned char* from = buffer_ + pos_;
    const void* found = memchr(from, '\n', len_ - pos_);
    const size_t span = found ? static_cast<const unsigned char*>(found) - from : len_ - pos_;
    // Another tag on the same line is read as one; the closing bracket of
    // this one, and a bracket inside its value, lie before it.
    const void* next_tag = span > 1 ? memchr(from + 1, '[', span - 1) : nullptr;
    if (next_tag) {
      pos_ = static_cast<const unsigned char*>(next_tag) - buffer_;
      line_start_ = false;
      return;
    }
    if (found) {
      pos_ += span + 1;
      line_start_ = true;
      return;
    }
    if (!refill()) return;
  }
}

void PgnReader::read_word(int first) {
  int length = 0;
  word_overlong_ = false;
  word_[length++] = static_cast<char>(first);
  if (first != ')') {
    for (;;) {
      // The word's characters straight from the buffer, while it lasts.
      while (pos_ < len_ && class_of(buffer_[pos_]) == PLAIN) {
        if (length < PGN_WORD_CAPACITY - 1)
          word_[length++] = static_cast<char>(buffer_[pos_]);
        else
          word_overlong_ = true;
        ++pos_;
      }
      if (pos_ < len_) break;  // a delimiter ends the word and is read next
      if (!refill()) break;
    }
  }
  word_[length] = '\0';
  line_start_ = false;
}

PgnItem PgnReader::next() {
  for (;;) {
    // Blanks within a line take the short way.
    while (pos_ < len_ && (buffer_[pos_] == ' ' || buffer_[pos_] == '\t')) {
      ++pos_;
      line_start_ = false;
    }
    const int c = next_char();
    if (c == EOF) return PgnItem::end;
    const bool at_start = line_start_;
    line_start_ = c == '\n';
    if (class_of(c) == SPACE) continue;
    switch (c) {
      case '{':
        // Comments do not nest: the first closing brace ends one.
        skip_through('}');
        continue;
      case ';':
        skip_through('\n');
        continue;
      case '(':
        skip_variation();
        continue;
      case '[':
        read_tag();
        return PgnItem::tag;
      case '%':
        if (at_start) {
          skip_through('\n');
          continue;
        }
        break;
      default:
        break;
    }
    read_word(c);
    return PgnItem::word;
  }
}
