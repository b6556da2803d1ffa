// The opening evaluator: while at most two pieces other than pawns have left
// the board. Light pawn charges, a charge for an early queen, a home-rank
// exemption for backward pawns, and no exchange adjustment.
#include "eval/eval_terms.h"

namespace {

constexpr PhaseWeights opening_weights = {
    .backward = 3,
    .backward_home_free = true,
    .isolated = 2,
    .backward_open = 3,
    .isolated_open = 5,
    .doubled = 2,
    .passed_table = 1,
    .passed_bonus = 10,
    .rook_seventh = 8,
    .early_queen = 4,
    .king_safety = true,
    .castled = 12,
    .king_moved = 4,
    .king_moved_open = 6,
    .shelter_own_step = 5,
    .shelter_side_step = 4,
    .shelter_missing = 8,
    .blocked_centre = 7,
    .storm_weight = 1,
    .storm_open_own = 6,
    .storm_open_side = 4,
    .exchange = false,
};

}  // namespace

int eval_opening() { return side_to_move_score<opening_weights>(); }
int eval_opening(PawnEntry& pawns) { return side_to_move_score<opening_weights, 0>(pawns); }
