// The limited strength: the strong style made to play like a weaker player.
// A weaker player sees less (a shallower search under a node budget) and
// weighs what he sees less exactly (he picks among the best few root moves,
// the worse ones less often, the more so the stronger he is), so the engine
// loses the way people lose, to what lies beyond its horizon, and not to
// random blunders of a strong search. The table of levels was fitted to
// matches against engines of known strength (doc/strength.md).
#include <algorithm>
#include <cmath>
#include <random>

#include "search/strong/searcher.h"
#include "search/strong/strong.h"
#include "search/strong/table.h"

StrengthLimit strength_limit;

namespace strong {

namespace {

// One level of play: the Elo it was measured at, the deepest iteration, the
// nodes a move may take (0: no limit) and the spread in centipawns of the
// choice among the best root lines (0: the best line always). The Elo is
// on the scale of Stockfish's UCI_Elo, from matches at 10 s + 0.1 s with
// the net as the evaluation; the weakest level, below the scale's floor,
// cannot be asked for and so not measured: it lies below LIMITED_ELO_MIN,
// by the estimate of a lopsided match less what the next level lost to the
// net, so that every announced Elo falls between two levels.
struct Level {
  int32_t elo;
  int32_t depth;
  int64_t nodes;
  int32_t spread;
};
constexpr Level LEVELS[] = {
    {730, 1, 1000, 150},    {1095, 2, 2000, 100},
    {1213, 3, 5000, 60},    {1448, 5, 20000, 30},
    {1758, 7, 80000, 15},   {1939, 9, 300000, 5},
    {2173, 15, 2000000, 0}, {LIMITED_ELO_MAX, MAX_DEPTH, 0, 0},
};
constexpr int LEVEL_COUNT = sizeof LEVELS / sizeof LEVELS[0];
constexpr int LIMITED_LINES = 4;  // root lines the choice is made among
constexpr int TABLE_MEGABYTES = 16;

// The level of elo, between the two measured ones around it: the depth and
// the spread by a straight line, the nodes by a geometric one, as each
// further ply costs a factor.
Level level_for(int32_t elo) {
  elo = std::clamp(elo, LIMITED_ELO_MIN, LIMITED_ELO_MAX);
  int k = 1;
  while (k < LEVEL_COUNT - 1 && LEVELS[k].elo < elo) ++k;
  const Level& a = LEVELS[k - 1];
  const Level& b = LEVELS[k];
  if (elo >= b.elo) return b;
  const double t = static_cast<double>(elo - a.elo) / (b.elo - a.elo);
  Level level{elo, 0, 0, 0};
  // The strongest level has no limit: toward it the depth and the nodes
  // grow on from the level below.
  if (b.nodes == 0) {
    level.depth = a.depth + static_cast<int32_t>(std::lround(3 * t));
    level.nodes = static_cast<int64_t>(a.nodes * std::pow(16.0, t));
  } else {
    level.depth = static_cast<int32_t>(std::lround(a.depth + t * (b.depth - a.depth)));
    level.nodes =
        static_cast<int64_t>(a.nodes * std::pow(static_cast<double>(b.nodes) / a.nodes, t));
  }
  level.spread = static_cast<int32_t>(std::lround(a.spread + t * (b.spread - a.spread)));
  return level;
}

// Stops the search at the level's node budget, and otherwise asks whoever
// started it.
class NodeBudget : public SearchReport {
 public:
  NodeBudget(SearchReport& outer, const Searcher& s, int64_t nodes, int shown)
      : outer_(outer), s_(s), nodes_(nodes), shown_(shown) {}
  // The lines ranked for the choice alone are not shown.
  void thinking(const ThinkingLine& line) override {
    if (line.multipv <= shown_) outer_.thinking(line);
  }
  void window_fail(const ThinkingLine& line) override {
    if (line.multipv <= shown_) outer_.window_fail(line);
  }
  bool stop_requested() override {
    return (nodes_ > 0 && s_.nodes >= nodes_) || outer_.stop_requested();
  }

 private:
  SearchReport& outer_;
  const Searcher& s_;
  int64_t nodes_;
  int shown_;  // lines the front end asked for
};

std::mt19937_64& chance() {
  static std::mt19937_64 generator{std::random_device{}()};
  return generator;
}

// One of the ranked lines, each with a weight that falls by e for every
// spread centipawns it stands below the best.
RootLine choose_line(const Searcher& s, int32_t spread) {
  const int32_t best = s.lines[0].score;
  double weights[MULTI_PV_MAX];
  double total = 0;
  const int count = std::min<int>(s.line_count, LIMITED_LINES);
  for (int k = 0; k < count; ++k) {
    weights[k] = std::exp(-static_cast<double>(best - s.lines[k].score) / spread);
    total += weights[k];
  }
  double draw = std::uniform_real_distribution<double>(0, total)(chance());
  for (int k = 0; k < count; ++k) {
    draw -= weights[k];
    if (draw < 0) return s.lines[k];
  }
  return s.lines[0];
}

Table limited_table;
Searcher limited_searcher;

}  // namespace

Move choose_limited_move(Searcher& s, SearchReport& report, const SearchLimits& limits,
                         int32_t elo) {
  const Level level = level_for(elo);
  SearchLimits shallower = limits;
  shallower.depth = std::min(limits.depth, level.depth);
  s.multi_pv = level.spread > 0 ? LIMITED_LINES : 1;
  NodeBudget budget(report, s, level.nodes, std::max(limits.multi_pv, 1));
  Move best = choose_move(s, budget, shallower);
  s.multi_pv = 1;
  if (move_is_set(best) && level.spread > 0 && s.line_count > 1) {
    const RootLine chosen = choose_line(s, level.spread);
    best = chosen.move;
    s.root_score = chosen.score;
  }
  return best;
}

}  // namespace strong

Move strong_limited_choose_move(SearchReport& report, const SearchLimits& limits) {
  strong::limited_table.set_megabytes(strong::TABLE_MEGABYTES);
  strong::limited_searcher.table = &strong::limited_table;
  return strong::choose_limited_move(strong::limited_searcher, report, limits, strength_limit.elo);
}

StrongResult strong_limited_result() {
  const strong::Searcher& s = strong::limited_searcher;
  return StrongResult{s.nodes, s.qnodes, s.root_score, s.completed_depth};
}

void strong_limited_ponderhit(const SearchLimits& limits) {
  strong::ponderhit(strong::limited_searcher, limits);
}

void strong_limited_reset() {
  strong::limited_table.clear();
  strong::limited_searcher.clear();
}
