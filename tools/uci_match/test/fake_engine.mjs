#!/usr/bin/env node
// A UCI engine that misbehaves as its argument says, for the runner's tests:
// good (plays its first legal move at once), illegal (answers every go with
// e2e5 or e7e5, illegal by its second move at the latest), crash (exits at
// its first go), hang (never answers go nor stop), slow (answers each go a
// second late), silent (never sends uciok).
import { createInterface } from 'node:readline';

import { Chess, normalizeMove } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { makeUci, parseUci } from 'chessops/util';

const mode = process.argv[2] ?? 'good';
let pos = Chess.default();

function firstLegal() {
  for (const [from, dests] of pos.allDests()) {
    for (const to of dests) {
      const king = pos.board.king.has(from) && pos.board[pos.turn].has(to);
      if (king) continue; // castling as king-takes-rook; plain moves are enough here
      const promotion = pos.board.pawn.has(from) && (to >> 3 === 7 || to >> 3 === 0) ? 'queen' : undefined;
      return makeUci({ from, to, promotion });
    }
  }
  return '0000';
}

createInterface({ input: process.stdin }).on('line', (line) => {
  const words = line.trim().split(/\s+/);
  if (words[0] === 'uci') {
    console.log('id name fake');
    if (mode !== 'silent') console.log('uciok');
  } else if (words[0] === 'isready') {
    console.log('readyok');
  } else if (words[0] === 'position') {
    let at = 2;
    if (words[1] === 'fen') {
      pos = Chess.fromSetup(parseFen(words.slice(2, 8).join(' ')).unwrap()).unwrap();
      at = 8;
    } else {
      pos = Chess.default();
    }
    if (words[at] === 'moves') for (const m of words.slice(at + 1)) pos.play(normalizeMove(pos, parseUci(m)));
  } else if (words[0] === 'go') {
    if (mode === 'crash') process.exit(3);
    if (mode === 'hang') return;
    const move = mode === 'illegal' ? (pos.turn === 'white' ? 'e2e5' : 'e7e5') : firstLegal();
    if (mode === 'slow') setTimeout(() => console.log(`bestmove ${move}`), 1000);
    else console.log(`bestmove ${move}`);
  } else if (words[0] === 'quit') {
    if (mode !== 'hang') process.exit(0);
  }
});
