// Save files: a file the reader refuses changes nothing; one it takes is
// written back byte for byte (the format holds every table whole), but for
// the few bytes the writer does not take from the reader and the time
// reserve, which the reader cuts to one period of the time control.
#include <vector>

#include "console/savefile.h"
#include "fuzz_common.h"
#include "search/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_engine_ready();
  const char* path = fuzz_file(data, size, ".sav");
  static Position before;
  static ZobristKeys keys_before;
  before = pos;
  keys_before = zobrist;
  const ClockState clocks_before = clocks;
  if (!read_save_file(path)) {
    FUZZ_CHECK(position_difference(before, pos) == nullptr,
               "a refused save file changed the position (%s)", position_difference(before, pos));
    FUZZ_CHECK(std::memcmp(&keys_before, &zobrist, sizeof zobrist) == 0,
               "a refused save file changed the keys");
    FUZZ_CHECK(clocks_before.engine_clock == clocks.engine_clock &&
                   clocks_before.tc_moves == clocks.tc_moves &&
                   clocks_before.time_reserve == clocks.time_reserve,
               "a refused save file changed the clocks");
    return 0;
  }
  const std::string out = std::string(path) + ".out";
  FUZZ_CHECK(write_save_file(out.c_str()), "a restored game cannot be saved");
  std::vector<uint8_t> written(static_cast<size_t>(SAVE_FILE_SIZE) + 1);
  FILE* f = std::fopen(out.c_str(), "rb");
  FUZZ_CHECK(f != nullptr, "the save written is not there");
  const size_t got = std::fread(written.data(), 1, written.size(), f);
  std::fclose(f);
  std::remove(out.c_str());
  // Bytes the writer does not copy from the reader: the old captures-only
  // switch and the time zone, daylight flag and padding of the search's
  // start time, always written 0, and the table's mask and size, which stay
  // those of the running process (a restore does not resize the table).
  static_assert(SAVE_FILE_SIZE == 34910, "the offsets below are the format's");
  const auto not_copied = [](size_t at) {
    return at == 5976 || (at >= 5990 && at < 5996) || (at >= 31364 && at < 31372);
  };
  // The time reserve is cut to one period of the file's time control, so
  // it is written back as the file's value cut that way.
  constexpr size_t reserve_at = 5955;
  if (size >= reserve_at + 4) {
    const int32_t restored = clocks.time_reserve;
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= static_cast<uint32_t>(data[reserve_at + k]) << (8 * k);
    clocks.time_reserve = static_cast<int32_t>(bits);
    clamp_reserve_to_period();
    FUZZ_CHECK(clocks.time_reserve == restored,
               "the time reserve restored (%d) is not the file's (%d) cut to one period", restored,
               static_cast<int32_t>(bits));
    clocks.time_reserve = restored;
  }
  const auto reserve_byte = [&](size_t at) {
    return at >= reserve_at && at < reserve_at + 4 &&
           written[at] == static_cast<uint8_t>(static_cast<uint32_t>(clocks.time_reserve) >>
                                               (8 * (at - reserve_at)));
  };
  // The reader takes the first SAVE_FILE_SIZE bytes of a longer file.
  constexpr size_t format_size = SAVE_FILE_SIZE;
  const size_t whole = size < format_size ? size : format_size;
  size_t at = 0;
  while (at < got && at < whole && (written[at] == data[at] || not_copied(at) || reserve_byte(at)))
    ++at;
  FUZZ_CHECK(got == format_size && at == format_size,
             "the save written again differs at byte %zu (%zu bytes read, %zu written)", at, size,
             got);
  // Back to a game the next input can start from: the keys came from the file.
  zobrist = keys_before;
  return 0;
}
