// The runner's referee, clocks and fault reports, against fake engines.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { Chess } from 'chessops/chess';
import { parseFen } from 'chessops/fen';
import { parseSan } from 'chessops/san';

import { Game, ending, parseTimeControl } from '../match.mjs';
import { eloEstimate, sprtLlr } from '../stats.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const MATCH = path.join(HERE, '..', 'match.mjs');
const FAKE = path.join(HERE, 'fake_engine.mjs');

function gameFrom(fen, sans = []) {
  const game = new Game(Chess.fromSetup(parseFen(fen).unwrap()).unwrap());
  for (const san of sans) assert.ok(game.play(parseSan(game.pos, san)), san);
  return game;
}

test('endings of the game', () => {
  const cases = [
    ['rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3', [], '0-1', 'Black mates'],
    ['7k/5Q2/6K1/8/8/8/8/8 b - - 0 1', [], '1/2-1/2', 'Stalemate'],
    ['8/8/4k3/8/8/3KB3/8/8 w - - 0 1', [], '1/2-1/2', 'Draw by insufficient material'],
    ['8/8/2k5/8/8/3KR3/8/8 w - - 99 80', ['Re1'], '1/2-1/2', 'Draw by fifty-move rule'],
    // Mate on the hundredth quiet ply is still mate.
    ['6k1/5ppp/8/8/8/8/8/3R2K1 w - - 99 80', ['Rd8#'], '1-0', 'White mates'],
    ['rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1', ['Nf3', 'Nf6', 'Ng1', 'Ng8', 'Nf3', 'Nf6', 'Ng1', 'Ng8'], '1/2-1/2', 'Draw by repetition'],
  ];
  for (const [fen, sans, result, reason] of cases) {
    const game = gameFrom(fen, sans);
    assert.deepEqual(ending(game.pos, game.seen), { result, reason }, fen);
  }
  // Twice is no repetition yet; a pawn's double step that no pawn can take
  // en passant leaves the same position as any other move.
  const twice = gameFrom('rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1',
    ['Nf3', 'Nf6', 'Ng1', 'Ng8']);
  assert.equal(ending(twice.pos, twice.seen), null);
});

test('moves are checked and written as UCI text', () => {
  const game = gameFrom('r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1', ['O-O', 'O-O-O']);
  assert.deepEqual(game.ucis, ['e1g1', 'e8c8']);
  assert.deepEqual(game.sans, ['O-O', 'O-O-O']);
  assert.equal(game.play({ from: 6, to: 22 }), false); // Kg1-g3
  assert.equal(game.ucis.length, 2);
});

test('time controls', () => {
  assert.deepEqual(parseTimeControl('10+0.1'), { moves: 0, base: 10000, increment: 100 });
  assert.deepEqual(parseTimeControl('40/60'), { moves: 40, base: 60000, increment: 0 });
  assert.deepEqual(parseTimeControl('40/30+0.5'), { moves: 40, base: 30000, increment: 500 });
  for (const bad of ['', '10+', '0/10', 'x', '10+0.1+1']) assert.throws(() => parseTimeControl(bad), bad);
});

test('statistics as tools/match.py gives them', () => {
  const [elo, low, high] = eloEstimate(30, 20, 50);
  assert.equal(elo.toFixed(1), '34.9');
  assert.equal(low.toFixed(1), '-12.9');
  assert.equal(high.toFixed(1), '84.0');
  assert.equal(sprtLlr(30, 20, 50, 0, 10).toFixed(3), '0.503');
  assert.deepEqual(eloEstimate(0, 0, 0), [null, null, null]);
});

// A short match of a fake engine against a good one; the summary's lines.
function run(mode, extra = []) {
  const out = fs.mkdtempSync(path.join(os.tmpdir(), 'uci-match-'));
  const text = execFileSync(process.execPath, [MATCH,
    '--engine1', `${process.execPath} ${FAKE} ${mode}`, '--name1', mode,
    '--engine2', `${process.execPath} ${FAKE} good`, '--name2', mode === 'good' ? 'other' : 'good',
    '--games', '2', '--concurrency', '2', '--tc', '2+0', '--hang', '5', '--openings', '',
    '--out', out, ...extra], { encoding: 'utf8', timeout: 60000 });
  const pgn = fs.readFileSync(path.join(out, 'games.pgn'), 'utf8');
  fs.rmSync(out, { recursive: true, force: true });
  return { text, pgn };
}

test('faults lose the game and are reported', () => {
  const cases = [
    ['illegal', 'Faults: illegal move by illegal 2', /makes an illegal move: e[27]e5/],
    ['crash', 'Faults: crash by crash 2', /engine exited/],
    ['hang', 'Faults: hang by hang 2', /loses on time \(no answer to stop\)/],
    ['slow', 'Faults: time forfeit by slow 2', /loses on time/],
    ['silent', 'Faults: hang by silent 2', /gives no answer to uci/],
  ];
  for (const [mode, faults, reason] of cases) {
    const { text, pgn } = run(mode, mode === 'slow' ? ['--tc', '40/1'] : []);
    assert.match(text, new RegExp(`${mode} vs good, 2 games at [^:]+: \\+0 -2 =0`), text);
    assert.ok(text.includes(faults), text);
    assert.match(text, reason);
    assert.equal((pgn.match(/\[Result "/g) ?? []).length, 2);
    assert.match(pgn, /\[Termination "(illegal move|crash|hang|time forfeit)"\]/);
  }
});

test('a fair game ends by the rules with both engines answering', () => {
  const { text, pgn } = run('good');
  assert.ok(text.includes('Faults: none'), text);
  assert.match(text, /unfinished 0/);
  assert.match(pgn, /\{(White mates|Black mates|Stalemate|Draw by [a-z -]+)\} (1-0|0-1|1\/2-1\/2)/);
});
