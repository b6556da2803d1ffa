// The endgame evaluator: 4 or fewer pieces other than pawns. Much heavier
// weight on passed pawns, both kings drawn to the centre by one table, no
// king-safety or whole-board terms, and the exchange adjustment.
#include "eval/eval_terms.h"

namespace {

constexpr PhaseWeights endgame_weights = {
    .backward = 8,
    .backward_home_free = false,
    .isolated = 5,
    .backward_open = 3,
    .isolated_open = 5,
    .doubled = 3,
    .passed_table = 3,
    .passed_bonus = 18,
    .rook_seventh = 12,
    .early_queen = 0,
    .king_safety = false,
    .castled = 0,
    .king_moved = 0,
    .king_moved_open = 0,
    .shelter_own_step = 0,
    .shelter_side_step = 0,
    .shelter_missing = 0,
    .blocked_centre = 0,
    .storm_weight = 0,
    .storm_open_own = 0,
    .storm_open_side = 0,
    .exchange = true,
};

}  // namespace

int eval_endgame() { return side_to_move_score<endgame_weights>(); }
int eval_endgame(PawnEntry& pawns) { return side_to_move_score<endgame_weights, 2>(pawns); }
