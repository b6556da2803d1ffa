// The protocol fuzzer's referee: a move generator that is not Grelm's
// (chessops), asked one JSON line at a time on standard input.
//
//   {"fen": F, "moves": [M...], "castling": C}
//     ->  {"error": null|"why", "illegal_at": -1|i, "fen": F2, "legal": [M...], "check": bool}
//
// F2 and "legal" are those of the position after the moves (up to the first
// illegal one, whose index is illegal_at). Moves are in coordinate notation;
// C says how a castling is written: "king" (the default) as the king's
// two-square step (e1g1), as UCI and xboard write it in standard chess;
// "rook" as the king taking its own rook (e1h1), as UCI_Chess960 has it;
// "san" as O-O and O-O-O, as xboard writes it in Chess960. A FEN's castling
// field may be X-FEN or Shredder-FEN. The move counters are kept here, as
// chessops reads at most four digits of them.
import * as readline from 'node:readline';
import { Chess } from 'chessops/chess';
import { parseFen, makeFen } from 'chessops/fen';
import { makeSquare, parseSquare } from 'chessops/util';

const PROMOTIONS = ['q', 'r', 'b', 'n'];

function legalMoves(pos, castling) {
  const out = [];
  for (const [from, tos] of pos.allDests()) {
    const piece = pos.board.get(from);
    for (const to of tos) {
      if (piece.role === 'king' && pos.board.get(to)?.color === piece.color) {
        // chessops writes a castling as the king taking its own rook.
        const toFile = to % 8 > from % 8 ? 6 : 2;
        if (castling === 'rook') out.push(makeSquare(from) + makeSquare(to));
        else if (castling === 'san') out.push(toFile === 6 ? 'O-O' : 'O-O-O');
        else out.push(makeSquare(from) + makeSquare((from & ~7) + toFile));
      } else if (piece.role === 'pawn' && (to >> 3 === 0 || to >> 3 === 7)) {
        for (const p of PROMOTIONS) out.push(makeSquare(from) + makeSquare(to) + p);
      } else {
        out.push(makeSquare(from) + makeSquare(to));
      }
    }
  }
  return out;
}

// The move object chessops plays for a coordinate text that legalMoves gave.
function toMove(pos, text, castling) {
  if (text === 'O-O' || text === 'O-O-O') {
    const rooks = pos.castles.rook[pos.turn];
    return { from: pos.board.kingOf(pos.turn), to: text === 'O-O' ? rooks.h : rooks.a };
  }
  const from = parseSquare(text.slice(0, 2));
  let to = parseSquare(text.slice(2, 4));
  const piece = pos.board.get(from);
  if (castling !== 'rook' && piece.role === 'king' && Math.abs((to % 8) - (from % 8)) === 2) {
    // The rook's cell, as chessops expects for a castling.
    const rooks = pos.castles.rook[piece.color];
    to = to % 8 === 6 ? rooks.h : rooks.a;
  }
  const move = { from, to };
  if (text.length === 5) move.promotion = { q: 'queen', r: 'rook', b: 'bishop', n: 'knight' }[text[4]];
  return move;
}

// The last game replayed, so that a game that grows by a move a request is
// not replayed from its start each time.
let cache = null;

function answer(request) {
  const fields = String(request.fen).trim().split(/\s+/);
  let half = 0n;
  let full = 1n;
  try {
    if (fields.length >= 5) half = BigInt(fields[4]);
    if (fields.length >= 6) full = BigInt(fields[5]);
  } catch {
    return { error: 'bad counters' };
  }
  if (half < 0n || full < 0n) return { error: 'bad counters' };
  const head = fields.slice(0, 4).join(' ');
  let state;
  const moves = request.moves || [];
  const castling = request.castling || 'king';
  if (cache && cache.illegal < 0 && cache.castling === castling && cache.fen === request.fen && cache.moves.length <= moves.length &&
      cache.moves.every((m, i) => m === moves[i])) {
    state = cache;
  } else {
    const setup = parseFen(head + ' 0 1');
    if (setup.isErr) return { error: 'fen: ' + setup.error.message };
    const made = Chess.fromSetup(setup.value, { ignoreImpossibleCheck: true });
    if (made.isErr) return { error: 'position: ' + made.error.message };
    state = { fen: request.fen, castling, moves: [], pos: made.value, half, full, illegal: -1 };
  }
  state = { ...state, pos: state.pos.clone(), moves: state.moves.slice() };
  for (let i = state.moves.length; i < moves.length && state.illegal < 0; ++i) {
    const text = moves[i];
    if (!legalMoves(state.pos, castling).includes(text)) {
      state.illegal = i;
      break;
    }
    const move = toMove(state.pos, text, castling);
    const piece = state.pos.board.get(move.from);
    const capture = state.pos.board.get(move.to) !== undefined && !(piece.role === 'king' &&
      state.pos.board.get(move.to).color === piece.color);
    const enPassant = piece.role === 'pawn' && move.from % 8 !== move.to % 8;
    state.half = piece.role === 'pawn' || capture || enPassant ? 0n : state.half + 1n;
    if (state.pos.turn === 'black') state.full += 1n;
    state.pos.play(move);
    state.moves.push(text);
  }
  cache = state;
  const shown = makeFen(state.pos.toSetup()).split(' ').slice(0, 4).join(' ');
  return {
    error: null,
    illegal_at: state.illegal,
    fen: `${shown} ${state.half} ${state.full}`,
    legal: legalMoves(state.pos, castling),
    check: state.pos.isCheck(),
  };
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  let reply;
  try {
    reply = answer(JSON.parse(line));
  } catch (e) {
    reply = { error: 'oracle: ' + e.message };
  }
  process.stdout.write(JSON.stringify(reply) + '\n');
});
