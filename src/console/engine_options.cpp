// The table of the engine's options and their setters.
#include "console/engine_options.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "console/options.h"
#include "console/play.h"
#include "eval/nnue/choice.h"
#include "hash/tt.h"
#include "search/engine.h"
#include "search/search.h"
#include "search/strong/strong.h"

namespace {

// The table may take the machine's memory; what the machine lacks is
// refused when asked for.
constexpr int64_t MAX_HASH_MB = 33554432;
// Used both by the setter's check and by the MultiPV table entry, so the range shown to a front
// end and the range accepted stay the same.
constexpr int64_t MAX_MULTI_PV = 64;

// A stored size of 0 is shown as 8, the figure the table gives as Hash's default, so a front end
// is not shown a value below the option's minimum of 1.
std::string hash_now() { return std::to_string(tt.tt_megabytes == 0 ? 8 : tt.tt_megabytes); }
bool set_hash(const std::string& text, std::string& why) {
  int64_t mb = 0;
  // The number is parsed before it is compared, so text such as "64x" is refused by whole_number
  // and never reaches the range test. The upper bound also keeps the later cast to int32_t exact.
  if (!whole_number(text, mb) || mb < 1 || mb > MAX_HASH_MB) {
    why = "Hash must be 1 to " + std::to_string(MAX_HASH_MB);
    return false;
  }
  // On failure resize_table has already put the former size back, so hash_now goes on reporting
  // the old figure and only the message is left to do here.
  if (resize_table(static_cast<int32_t>(mb))) return true;
  why = "Not enough memory for " + std::to_string(mb) + " MB";
  return false;
}

std::string book_now() { return play.book_enabled ? "true" : "false"; }
bool set_book(const std::string& text, std::string& why) {
  if (text != "true" && text != "false") {
    why = "OwnBook must be true or false";
    return false;
  }
  play.book_enabled = text == "true";
  return true;
}

std::string book_file_now() { return console.book_path; }
bool set_book_file(const std::string& text, std::string& why) {
  // The terminating null needs one of the PATH_CAPACITY bytes, so 255 characters is the longest
  // path accepted. Checking here means the snprintf below cannot cut a name into that of another
  // file.
  if (text.empty() || text.size() >= PATH_CAPACITY) {
    why = "BookFile must be 1 to " + std::to_string(PATH_CAPACITY - 1) + " characters";
    return false;
  }
  // The default name, which front ends send back, means the default book.
  if (text == "grelm.obk")
    find_default_book();
  else
    std::snprintf(console.book_path, PATH_CAPACITY, "%s", text.c_str());
  return true;
}

// A button has no value, but xboard_option_line calls current() before it looks at the kind, so
// the table entry needs a function here rather than a null pointer.
std::string nothing_now() { return ""; }
bool clear_hash(const std::string&, std::string&) {
  engine_clear();
  return true;
}

std::string style_now() { return style_name(search_style); }
bool set_style(const std::string& text, std::string& why) {
  // Parsing goes into a local copy, so a name that is not recognised leaves search_style and the
  // engine as they were.
  SearchStyle style = search_style;
  if (!style_from_name(text.c_str(), style)) {
    why = "Style must be classic or strong";
    return false;
  }
  engine_set_style(style);
  return true;
}

// The net's name as it was last chosen; a refused net leaves the strong
// style on the hand-written evaluation, which "none" names.
std::string net_name = nnue::default_net_name();
std::string net_now() { return net_name; }
// net_name follows the outcome of choose_net: the text given on success, "none" on a refusal. It
// therefore changes in both cases, and net_now reports the evaluation in use rather than the one
// last asked for.
bool set_net(const std::string& text, std::string& why) {
  const nnue::NetStatus status = nnue::choose_net(text.c_str());
  if (status == nnue::NetStatus::OK) {
    net_name = text;
    return true;
  }
  net_name = "none";
  why = "The net " + text + " " + nnue::net_status_text(status) + ": " + nnue::NET_FALLBACK_NOTE;
  return false;
}

std::string multi_pv_now() { return std::to_string(play.multi_pv); }
bool set_multi_pv(const std::string& text, std::string& why) {
  int64_t lines = 0;
  if (!whole_number(text, lines) || lines < 1 || lines > MAX_MULTI_PV) {
    why = "MultiPV must be 1 to " + std::to_string(MAX_MULTI_PV);
    return false;
  }
  play.multi_pv = static_cast<int32_t>(lines);
  return true;
}

std::string limit_now() { return strength_limit.on ? "true" : "false"; }
// UCI says true or false, xboard 1 or 0.
bool set_limit(const std::string& text, std::string& why) {
  if (text != "true" && text != "false" && text != "1" && text != "0") {
    why = "UCI_LimitStrength must be true or false";
    return false;
  }
  // Both spellings are reduced to a bool, so limit_now answers "true" or "false" whichever front
  // end set it, and xboard_option_line can turn that back into 1 or 0.
  strength_limit.on = text == "true" || text == "1";
  return true;
}

std::string elo_now() { return std::to_string(strength_limit.elo); }
bool set_elo(const std::string& text, std::string& why) {
  int64_t elo = 0;
  if (!whole_number(text, elo) || elo < LIMITED_ELO_MIN || elo > LIMITED_ELO_MAX) {
    why = "UCI_Elo must be " + std::to_string(LIMITED_ELO_MIN) + " to " +
          std::to_string(LIMITED_ELO_MAX);
    return false;
  }
  // The rating is stored whether or not strength_limit.on is set, so UCI_Elo and UCI_LimitStrength
  // may arrive in either order.
  strength_limit.elo = static_cast<int32_t>(elo);
  return true;
}

std::string ponder_now() { return play.ponder_allowed ? "true" : "false"; }
bool set_ponder(const std::string& text, std::string& why) {
  if (text != "true" && text != "false") {
    why = "Ponder must be true or false";
    return false;
  }
  play.ponder_allowed = text == "true";
  return true;
}

// Shared by the setter and the table entry. Zero is a valid overhead, unlike the other number
// options here, whose ranges begin at 1 or at LIMITED_ELO_MIN.
constexpr int64_t MAX_OVERHEAD_MS = 5000;
std::string overhead_now() { return std::to_string(play.move_overhead_ms); }
bool set_overhead(const std::string& text, std::string& why) {
  int64_t ms = 0;
  if (!whole_number(text, ms) || ms < 0 || ms > MAX_OVERHEAD_MS) {
    why = "Move Overhead must be 0 to " + std::to_string(MAX_OVERHEAD_MS);
    return false;
  }
  play.move_overhead_ms = static_cast<int32_t>(ms);
  return true;
}

std::string threads_now() { return std::to_string(engine_threads()); }
bool set_threads(const std::string& text, std::string& why) {
  int64_t n = 0;
  if (!whole_number(text, n) || n < 1 || n > MAX_SEARCH_THREADS) {
    why = "Threads must be 1 to " + std::to_string(MAX_SEARCH_THREADS);
    return false;
  }
  engine_set_threads(static_cast<int>(n));
  return true;
}

}  // namespace

// Each entry follows the field order of EngineOption; kinds other than SPIN give 0 for min and
// max, and kinds other than COMBO leave choices empty. The count must match the entries: a missing
// one would leave a null name, which find_engine_option would hand to strcasecmp. The default
// texts are written apart from the state the getters read, so a changed starting value has to be
// changed in both places.
const EngineOption ENGINE_OPTIONS[ENGINE_OPTION_COUNT] = {
    {"Hash",
     OptionKind::SPIN,
     "8",
     1,
     MAX_HASH_MB,
     {},
     false,
     "table size in megabytes",
     hash_now,
     set_hash},
    {"OwnBook",
     OptionKind::CHECK,
     "true",
     0,
     0,
     {},
     false,
     "use the opening book",
     book_now,
     set_book},
    {"BookFile",
     OptionKind::STRING,
     "grelm.obk",
     0,
     0,
     {},
     false,
     "the book to read",
     book_file_now,
     set_book_file},
    {"Clear Hash",
     OptionKind::BUTTON,
     "",
     0,
     0,
     {},
     false,
     "empty the tables",
     nothing_now,
     clear_hash},
    {"Style",
     OptionKind::COMBO,
     "classic",
     0,
     0,
     {"classic", "strong", nullptr},
     true,
     "search style",
     style_now,
     set_style},
    {"EvalFile",
     OptionKind::FILE,
     nnue::default_net_name(),
     0,
     0,
     {},
     true,
     "the strong style's net: a file, embedded or none",
     net_now,
     set_net},
    {"UCI_LimitStrength",
     OptionKind::CHECK,
     "false",
     0,
     0,
     {},
     true,
     "play at the strength UCI_Elo sets",
     limit_now,
     set_limit},
    {"UCI_Elo",
     OptionKind::SPIN,
     "1500",
     LIMITED_ELO_MIN,
     LIMITED_ELO_MAX,
     {},
     true,
     "the strength of the limited play, in Elo",
     elo_now,
     set_elo},
    {"MultiPV",
     OptionKind::SPIN,
     "1",
     1,
     MAX_MULTI_PV,
     {},
     false,
     "root lines shown, best first (the strong style)",
     multi_pv_now,
     set_multi_pv},
    {"Ponder",
     OptionKind::CHECK,
     "false",
     0,
     0,
     {},
     false,
     "the front end may ask for ponder searches",
     ponder_now,
     set_ponder},
    {"Move Overhead",
     OptionKind::SPIN,
     "10",
     0,
     MAX_OVERHEAD_MS,
     {},
     true,
     "milliseconds kept back from the clock for delays",
     overhead_now,
     set_overhead},
    // xboard's own cores command sets the threads.
    {"Threads",
     OptionKind::SPIN,
     "1",
     1,
     MAX_SEARCH_THREADS,
     {},
     false,
     "threads of the strong style's search",
     threads_now,
     set_threads},
};

// strtoll skips leading blanks and takes a sign, so " 12" and "-3" are read, while "12x" stops at
// the x and is refused. A number too large comes back as the nearest 64-bit limit, which the
// setters' range checks then reject. On false, value is left untouched.
bool whole_number(const std::string& text, int64_t& value) {
  // Without this test empty text would read as 0, because strtoll would stop at once on the
  // terminating null that the check below takes for success.
  if (text.empty()) return false;
  char* end = nullptr;
  const long long n = std::strtoll(text.c_str(), &end, 10);
  if (*end != '\0') return false;
  value = n;
  return true;
}

// The pointer leads into the static table, so it stays valid for the whole run and must not be
// freed.
const EngineOption* find_engine_option(const std::string& name) {
  for (const EngineOption& option : ENGINE_OPTIONS)
    if (strcasecmp(option.name, name.c_str()) == 0) return &option;
  return nullptr;
}

// Shows default_text, not the current value. Hash gives "option name Hash type spin default 8 min
// 1 max 33554432".
std::string uci_option_line(const EngineOption& o) {
  std::string line = std::string("option name ") + o.name + " type ";
  switch (o.kind) {
    case OptionKind::SPIN:
      return line + "spin default " + o.default_text + " min " + std::to_string(o.min) + " max " +
             std::to_string(o.max);
    case OptionKind::CHECK:
      return line + "check default " + o.default_text;
    // UCI has no type for files, so a FILE option is announced as a plain string.
    case OptionKind::STRING:
    case OptionKind::FILE:
      return line + "string default " + o.default_text;
    case OptionKind::BUTTON:
      return line + "button";
    case OptionKind::COMBO:
      line += std::string("combo default ") + o.default_text;
      // The loop stops at the null entry, so a COMBO must end its choices with one; with three
      // slots that leaves room for two values.
      for (const char* const* c = o.choices; *c != nullptr; ++c) line += std::string(" var ") + *c;
      return line;
  }
  return line;
}

std::string xboard_option_line(const EngineOption& o) {
  const std::string now = o.current();
  std::string line = std::string("feature option=\"") + o.name;
  switch (o.kind) {
    case OptionKind::SPIN:
      line += " -spin " + now + " " + std::to_string(o.min) + " " + std::to_string(o.max);
      break;
    case OptionKind::CHECK:
      // The getter must answer exactly "true" for a set box; any other text is sent as 0.
      line += std::string(" -check ") + (now == "true" ? "1" : "0");
      break;
    case OptionKind::STRING:
      line += " -string " + now;
      break;
    case OptionKind::FILE:
      line += " -file " + now;
      break;
    case OptionKind::BUTTON:
      line += " -button";
      break;
    case OptionKind::COMBO:
      // xboard marks the current choice with a star.
      line += " -combo";
      // The separator goes before every choice but the first. With the strong style in use, Style
      // becomes "-combo classic /// *strong".
      for (const char* const* c = o.choices; *c != nullptr; ++c)
        line += std::string(c == o.choices ? " " : " /// ") + (now == *c ? "*" : "") + *c;
      break;
  }
  return line + "\"";
}
