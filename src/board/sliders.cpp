#include "board/sliders.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

// Multipliers that send every placement of a square's blockers to an index
// of its own, or to one shared only with placements of the same reach. They
// were found by trying sparse random numbers (the AND of three draws of a
// fixed-seed generator) until one passed that test; any such number would do,
// and the making of the tables below checks each again.
constexpr CellSet ROOK_MAGICS[64] = {
    0x0080002080400018ull, 0x8100208100104000ull, 0x0180100120008008ull, 0x0080080010008005ull,
    0x1080028004000800ull, 0x0d0008a400020100ull, 0x2080010000800200ull, 0x0100058028420100ull,
    0x1004800081c00020ull, 0x1021802000c00180ull, 0x0242001020408200ull, 0x0002004008120020ull,
    0x0809001100080084ull, 0x1400808004000200ull, 0x8024008244081001ull, 0x8042000c0040a201ull,
    0x0462020020410080ull, 0x0010004000200041ull, 0x10c9010018200041ull, 0x0448008010000881ull,
    0x0024008004080080ull, 0x0014004040020100ull, 0x00d0040001023028ull, 0x00c00200108b4401ull,
    0x2080004440002002ull, 0x0100210200420080ull, 0x0000100080200080ull, 0x0010210100100008ull,
    0x0808020040400400ull, 0x0402008080040002ull, 0x8020104400010802ull, 0x521083020005c094ull,
    0x0080400080800030ull, 0x0210002010400044ull, 0x2046200101001841ull, 0x8020801000800800ull,
    0x907c000800808004ull, 0x0000800400800200ull, 0x0202100224000881ull, 0x8620800040800100ull,
    0x40c0052256808000ull, 0x0090002004424004ull, 0x4001004020010010ull, 0x400800801000800eull,
    0x0400040008008080ull, 0x8409000400090022ull, 0x0008301308040046ull, 0x0220140080420001ull,
    0x8000800040002080ull, 0x8000804001002500ull, 0x0404410020001100ull, 0x0028100080080080ull,
    0x1102080005001100ull, 0x0004010040020040ull, 0x000a000401084200ull, 0x0302ac0500804600ull,
    0x0c02048840201102ull, 0x4241004000241481ull, 0x4080401020040901ull, 0x2002002040080412ull,
    0x0106000410082002ull, 0x0222001008040102ull, 0x9091002082000421ull, 0x100c004030810402ull,
};
constexpr CellSet BISHOP_MAGICS[64] = {
    0x0040920242002100ull, 0x00100111011a0100ull, 0x000808204080001cull, 0x0828208020010020ull,
    0x0042021080021206ull, 0x1428440220404001ull, 0x4001011002202730ull, 0x004d002814020880ull,
    0x0024a00850210040ull, 0x000348412c208202ull, 0x0002100414404800ull, 0x0200082080202004ull,
    0x0000040420100080ull, 0x004c0101a0100080ull, 0x8020861221044000ull, 0x208a018a5c0a2008ull,
    0x08c0801002085102ull, 0x0420981049820282ull, 0x2810008101142100ull, 0x0402100402120010ull,
    0x2a04004211040000ull, 0x0100400488201002ull, 0x08120080820160c0ull, 0xa081000020825010ull,
    0x0012408058084806ull, 0x0002104020194200ull, 0x4448208004080081ull, 0x0084010040200880ull,
    0x0010030006200800ull, 0x0848020090208400ull, 0x000822100c420210ull, 0x01040020204a0201ull,
    0x800834140942080aull, 0x0004100440082180ull, 0x829c060200010401ull, 0x0813020080080080ull,
    0x0801080200802200ull, 0x0010150042020040ull, 0x0382808200110800ull, 0x00020840401a0200ull,
    0x2208901090000a08ull, 0x0100480804040880ull, 0x0c00084410000200ull, 0x0002012015000809ull,
    0x3100012011000204ull, 0x0040100040840440ull, 0x0021480100500101ull, 0x0001810405048080ull,
    0x0006011120100220ull, 0x0060849808424010ull, 0x2410004610904008ull, 0xa000040020880418ull,
    0x0054002002049000ull, 0x00e92004d0088826ull, 0x0004049024011044ull, 0x0810021081021010ull,
    0x0400804410144200ull, 0x1001062108023000ull, 0x1110000200840412ull, 0x01900902020a0202ull,
    0x2200090040228220ull, 0x0008048820086085ull, 0x2021c18401820a01ull, 0x40402101010a0180ull,
};

// The cells of a slider's rays that can block it: each ray without its last
// cell, the edge one, which the slider reaches whether it is occupied or not.
constexpr CellSet blocker_mask(int square, bool rook) {
  const int* rays = rook ? LINE_RAYS : DIAGONAL_RAYS;
  CellSet mask = 0;
  for (int k = 0; k < 4; ++k) {
    const CellSet ray = cell_tables.ray[square][rays[k]];
    if (ray == 0) continue;
    // The last cell is the nearest one seen from the other way.
    mask |= ray & ~(CellSet{1} << nearest_on_ray(ray, (rays[k] + 4) % RAY_COUNT));
  }
  return mask;
}

constexpr uint32_t shift_of(int square, bool rook) {
  return static_cast<uint32_t>(64 - std::popcount(blocker_mask(square, rook)));
}

// The reaches of a slider on SQUARE for every subset of its mask, found by
// the ray walk. A multiplier that sent two different reaches to one index
// would fail the making of the table, and with it the compilation.
template <int SQUARE, bool ROOK>
constexpr auto make_reaches() {
  constexpr CellSet mask = blocker_mask(SQUARE, ROOK);
  constexpr CellSet magic = ROOK ? ROOK_MAGICS[SQUARE] : BISHOP_MAGICS[SQUARE];
  constexpr uint32_t shift = shift_of(SQUARE, ROOK);
  std::array<CellSet, std::size_t{1} << (64 - shift)> reaches{};
  CellSet blockers = 0;
  do {
    const CellSet reach = slider_reach(SQUARE, ROOK ? LINE_RAYS : DIAGONAL_RAYS, blockers);
    CellSet& entry = reaches[(blockers * magic) >> shift];
    if (entry != 0 && entry != reach) throw "two reaches at one index";
    entry = reach;  // never 0: a slider has cells along two rays at least
    blockers = (blockers - mask) & mask;
  } while (blockers != 0);
  return reaches;
}

// Each square's table is its own constant, so that each is made within the
// compiler's limit on the work of one constant expression.
template <int SQUARE, bool ROOK>
constexpr auto REACHES = make_reaches<SQUARE, ROOK>();

template <bool ROOK, std::size_t... SQUARES>
constexpr std::array<SliderMagic, 64> make_magics(std::index_sequence<SQUARES...>) {
  return {SliderMagic{blocker_mask(SQUARES, ROOK),
                      ROOK ? ROOK_MAGICS[SQUARES] : BISHOP_MAGICS[SQUARES],
                      REACHES<SQUARES, ROOK>.data(), shift_of(SQUARES, ROOK)}...};
}

constexpr SliderMagics make_slider_magics() {
  SliderMagics m{};
  const auto rooks = make_magics<true>(std::make_index_sequence<64>{});
  const auto bishops = make_magics<false>(std::make_index_sequence<64>{});
  for (int sq = 0; sq < 64; ++sq) {
    m.rook[sq] = rooks[sq];
    m.bishop[sq] = bishops[sq];
  }
  return m;
}

}  // namespace

constinit const SliderMagics slider_magics = make_slider_magics();
