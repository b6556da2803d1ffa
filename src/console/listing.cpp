// The PGN listing of the game and the relay of "gameend.txt".
#include "console/listing.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "board/notation.h"
#include "console/console.h"
#include "console/play.h"

void list_game() {
  char name[PATH_CAPACITY];
  std::printf("Enter file name for move listing: ");
  if (read_file_name(name, "Move listing file")) append_listing(name);
}

bool append_listing(const char* path) {
  FILE* f = std::fopen(path, "a");
  if (!f) {
    std::fprintf(stderr, "Can't open or write move list to %s.\n", path);
    return false;
  }
  timeval now{};
  gettimeofday(&now, nullptr);
  const time_t seconds = now.tv_sec;
  char date[30] = "";
  if (const tm* local = std::localtime(&seconds))
    std::strftime(date, sizeof date, "%m-%d-%Y %T", local);

  bool ok = std::fprintf(f, "[Event \"Grelm\"]\n[Date \"%s\"]\n[White \" \"]\n[Black \" \"]\n",
                         date) >= 0;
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
    if (std::fputs(entry, f) < 0) ok = false;
    std::fputs(entry, stdout);
  }
  if (std::ferror(f)) ok = false;
  if (std::fclose(f) != 0) ok = false;
  if (!ok) std::fprintf(stderr, "Can't open or write move list to %s.\n", path);
  return ok;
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
