// The PGN listing of the game and the relay of "gameend.txt".
#include "console/listing.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <string>

#include "board/notation.h"
#include "console/console.h"
#include "console/play.h"
#include "util/safe_file.h"

void list_game() {
  char name[PATH_CAPACITY];
  std::printf("Enter file name for move listing: ");
  if (read_file_name(name, "Move listing file")) append_listing(name);
}

bool append_listing(const char* path) {
  timeval now{};
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  char date[30] = "";
  if (const tm* local = std::localtime(&seconds))
    std::strftime(date, sizeof date, "%m-%d-%Y %T", local);

  // The listing is made whole in memory and appended in one write, so that
  // a failure never leaves part of it in the file.
  std::string moves;
  int count = play.played_count;
  if (count < 0) count = 0;
  if (count > GAME_RECORD_CAPACITY) count = GAME_RECORD_CAPACITY;
  for (int i = 0; i < count; i++) {
    char text[8];
    coord_text(play.played_moves[i], text);
    char entry[32];
    if (i % 2 == 0)
      std::snprintf(entry, sizeof entry, "%d.\t%s", i / 2 + 1, text);
    else
      std::snprintf(entry, sizeof entry, "\t%s\n", text);
    moves += entry;
  }
  const std::string listing = std::string("[Event \"Grelm\"]\n[Date \"") + date +
                              "\"]\n[White \" \"]\n[Black \" \"]\n" + moves;
  const WriteOutcome written = append_file(path, listing.data(), listing.size());
  if (written.status != WriteStatus::NOT_OPENED) std::fputs(moves.c_str(), stdout);
  if (written.status != WriteStatus::WRITTEN)
    std::fprintf(stderr, "Can't open or write move list to %s.\n", path);
  return written.status == WriteStatus::WRITTEN;
}

void announce_game_end() {
  FILE* f = std::fopen("gameend.txt", "r");
  if (!f) {
    std::fprintf(stderr, "Could not open file gameend.txt!\n");
    return;
  }
  // The line read last before the end of the file is not relayed: a last
  // line without a line end stays unsaid. A read error ends the relay too,
  // since the end of the file would never come.
  char text[LINE_CAPACITY];
  read_line(text, LINE_CAPACITY, f);
  while (!std::feof(f) && !std::ferror(f)) {
    if (text[0] != '\0') std::printf("tellics %s\n", text);
    read_line(text, LINE_CAPACITY, f);
  }
  if (std::ferror(f)) std::fprintf(stderr, "Could not read file gameend.txt!\n");
  std::fclose(f);
}
