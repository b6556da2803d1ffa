// The middlegame evaluator: 5 to 11 pieces other than pawns. Heavier pawn,
// passed-pawn and king-safety weights than the opening, a tripled pawn-storm
// term, and the exchange adjustment.
#include "eval/eval_terms.h"

namespace {

constexpr PhaseWeights middlegame_weights = {
    .backward = 5,
    .backward_home_free = false,
    .isolated = 3,
    .backward_open = 4,
    .isolated_open = 8,
    .doubled = 2,
    .passed_table = 2,
    .passed_bonus = 15,
    .rook_seventh = 8,
    .early_queen = 0,
    .king_safety = true,
    .castled = 20,
    .king_moved = 7,
    .king_moved_open = 8,
    .shelter_own_step = 8,
    .shelter_side_step = 7,
    .shelter_missing = 12,
    .blocked_centre = 5,
    .storm_weight = 3,
    .storm_open_own = 8,
    .storm_open_side = 6,
    .exchange = true,
};

}  // namespace

int eval_middlegame() { return side_to_move_score<middlegame_weights>(); }
int eval_middlegame(PawnEntry& pawns) { return side_to_move_score<middlegame_weights, 1>(pawns); }
