#!/usr/bin/env node
// A match between two UCI engines, played and judged here: chessops checks
// every move and every ending (mate, stalemate, threefold repetition, the
// fifty-move rule, material that cannot mate), the clocks are kept here, and
// an illegal move, a fallen flag, an engine that exits or one that stops
// answering loses the game. It mirrors tools/match.py, which plays under
// xboard: the same options, openings (each played twice, once with each
// engine as White), score lines, Elo estimate and SPRT.
//
//   node tools/uci_match/match.mjs --engine1 "build/grelm" --option1 Style=strong \
//        --name1 strong --engine2 /usr/games/ethereal-chess --name2 ethereal \
//        --games 60 --concurrency 6 --tc 10+0.1 --out /tmp/m1
//
// An engine command whose first word is a file outside /usr is run from a
// copy made at the start, so that rebuilding during a match changes nothing;
// the opening book grelm.obk of the repository is copied beside it. Games go
// to OUT/games.pgn, each game and its engine traffic also to OUT/logs/.

import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';

import { Chess, normalizeMove } from 'chessops/chess';
import { makeFen } from 'chessops/fen';
import { parsePgn, startingPosition } from 'chessops/pgn';
import { makeSan, parseSan } from 'chessops/san';
import { makeUci, parseUci } from 'chessops/util';

import { eloEstimate, sprtBounds, sprtLlr } from './stats.mjs';

const HERE = path.dirname(fileURLToPath(import.meta.url));
const REPO = path.resolve(HERE, '..', '..');
const DEFAULT_OPENINGS = path.join(REPO, 'tools', 'match', 'openings.pgn');

// ---------------------------------------------------------------------------
// Command line.

const USAGE = `usage: match.mjs --engine1 CMD --engine2 CMD --out DIR [options]
  --engine1 CMD, --engine2 CMD   engine commands (engine1 is the one scored)
  --name1 NAME, --name2 NAME     names in the games (default engine1, engine2)
  --option1 N=V, --option2 N=V   a UCI option for the engine (repeatable)
  --games N                      games to play (default 100)
  --concurrency N                games at once, 1 to 6 (default 4)
  --tc TC                        SECONDS[+INCREMENT] a side, or MOVES/SECONDS[+INC]
                                 repeating (default 10+0.1)
  --openings PGN                 opening lines, each played with both colours
                                 ('' for none; default tools/match/openings.pgn)
  --sprt ELO0 ELO1 ALPHA BETA    stop early once the test accepts a hypothesis
  --min-games N                  games before the SPRT may stop (default 0)
  --first-game N                 number of the first game, to go on with the
                                 openings of an earlier run (default 0)
  --margin MS                    time a move may overstep the clock (default 0)
  --hang SECONDS                 wait this long past a fallen flag or for a
                                 start-up answer before an engine counts as
                                 hung and is killed (default 10)
  --out DIR                      directory for the games and logs`;

export function parseCommandLine(argv) {
  const args = {
    engine1: null, engine2: null, name1: 'engine1', name2: 'engine2', option1: [], option2: [],
    games: 100, concurrency: 4, tc: '10+0.1', openings: DEFAULT_OPENINGS, sprt: null,
    minGames: 0, firstGame: 0, margin: 0, hang: 10, out: null,
  };
  const numbers = { '--games': 'games', '--concurrency': 'concurrency', '--min-games': 'minGames',
                    '--first-game': 'firstGame', '--margin': 'margin', '--hang': 'hang' };
  const strings = { '--engine1': 'engine1', '--engine2': 'engine2', '--name1': 'name1',
                    '--name2': 'name2', '--tc': 'tc', '--openings': 'openings', '--out': 'out' };
  for (let i = 0; i < argv.length; i++) {
    const word = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${word} needs a value`);
      return argv[++i];
    };
    if (word === '-h' || word === '--help') throw new Error(USAGE);
    if (word in strings) {
      args[strings[word]] = value();
    } else if (word in numbers) {
      const text = value();
      const n = Number(text);
      if (text.trim() === '' || !Number.isFinite(n) || n < 0) throw new Error(`bad ${word} ${text}`);
      args[numbers[word]] = n;
    } else if (word === '--option1' || word === '--option2') {
      const text = value();
      if (!/^[^=]+=/.test(text)) throw new Error(`bad ${word} ${text}: use NAME=VALUE`);
      args[word.slice(2)].push(text);
    } else if (word === '--sprt') {
      const four = [value(), value(), value(), value()].map(Number);
      if (four.some((n) => !Number.isFinite(n))) throw new Error('bad --sprt: four numbers');
      args.sprt = four;
    } else {
      throw new Error(`unknown argument ${word}\n${USAGE}`);
    }
  }
  if (!args.engine1 || !args.engine2 || !args.out) throw new Error(USAGE);
  if (!Number.isInteger(args.games) || args.games < 1) throw new Error('--games must be 1 or more');
  if (!Number.isInteger(args.concurrency) || args.concurrency < 1 || args.concurrency > 6)
    throw new Error('--concurrency must be 1 to 6');
  if (args.name1 === args.name2) throw new Error('--name1 and --name2 must differ');
  args.timeControl = parseTimeControl(args.tc);
  return args;
}

// "10+0.1" (seconds and increment), "40/60" or "40/60+1" (moves per period).
export function parseTimeControl(tc) {
  const m = /^(?:(\d+)\/)?(\d+(?:\.\d+)?)(?:\+(\d+(?:\.\d+)?))?$/.exec(tc);
  if (!m || (m[1] !== undefined && Number(m[1]) < 1))
    throw new Error(`bad --tc ${tc}: use SECONDS[+INC] or MOVES/SECONDS`);
  return {
    moves: m[1] === undefined ? 0 : Number(m[1]),
    base: Math.round(Number(m[2]) * 1000),
    increment: Math.round(Number(m[3] ?? 0) * 1000),
  };
}

// Words of a command line, with '...' and "..." quoting as a shell has it.
export function splitCommand(text) {
  const words = [];
  let word = null;
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "'" || c === '"') {
      const end = text.indexOf(c, i + 1);
      if (end < 0) throw new Error(`unclosed quote in ${text}`);
      word = (word ?? '') + text.slice(i + 1, end);
      i = end;
    } else if (/\s/.test(c)) {
      if (word !== null) words.push(word);
      word = null;
    } else {
      word = (word ?? '') + c;
    }
  }
  if (word !== null) words.push(word);
  if (words.length === 0) throw new Error('empty engine command');
  return words;
}

// ---------------------------------------------------------------------------
// The referee: positions, endings and the record of a game.

// The part of a FEN that decides a repetition: placement, side, castling and
// an en-passant cell only where a capture there is legal.
function repetitionKey(pos) {
  return makeFen(pos.toSetup()).split(' ').slice(0, 4).join(' ');
}

const COLOUR_NAME = { white: 'White', black: 'Black' };
const other = (colour) => (colour === 'white' ? 'black' : 'white');

// How the game stands before the side to move moves: null while it goes on.
export function ending(pos, seen) {
  if (pos.isCheckmate())
    return { result: pos.turn === 'white' ? '0-1' : '1-0', reason: `${COLOUR_NAME[other(pos.turn)]} mates` };
  if (pos.isStalemate()) return { result: '1/2-1/2', reason: 'Stalemate' };
  if (pos.isInsufficientMaterial()) return { result: '1/2-1/2', reason: 'Draw by insufficient material' };
  if ((seen.get(repetitionKey(pos)) ?? 0) >= 3) return { result: '1/2-1/2', reason: 'Draw by repetition' };
  if (pos.halfmoves >= 100) return { result: '1/2-1/2', reason: 'Draw by fifty-move rule' };
  return null;
}

// A loss of colour for a fault; a flag falls to a draw when the other side
// could never mate.
function forfeit(pos, colour, reason, onTime) {
  if (onTime && pos.hasInsufficientMaterial(other(colour)))
    return { result: '1/2-1/2', reason: `${reason}, but ${COLOUR_NAME[other(colour)]} cannot mate` };
  return { result: colour === 'white' ? '0-1' : '1-0', reason };
}

export class Game {
  constructor(pos) {
    this.start = pos.clone();
    this.pos = pos;
    this.sans = [];
    this.ucis = [];
    this.seen = new Map();
    this.see();
  }

  see() {
    const key = repetitionKey(this.pos);
    this.seen.set(key, (this.seen.get(key) ?? 0) + 1);
  }

  // Plays a move given as chessops reads it; false when it is not legal.
  play(move) {
    const m = normalizeMove(this.pos, move);
    if (!this.pos.isLegal(m)) return false;
    this.sans.push(makeSan(this.pos, m));
    this.ucis.push(uciText(this.pos, m));
    this.pos.play(m);
    this.see();
    return true;
  }
}

// UCI text of a legal move, castling as the king's two-square step.
function uciText(pos, move) {
  const side = pos.board.king.has(move.from) && pos.board[pos.turn].has(move.to);
  if (!side) return makeUci(move);
  const rank = move.from >> 3;
  const file = move.to > move.from ? 6 : 2;
  return makeUci({ from: move.from, to: rank * 8 + file });
}

// ---------------------------------------------------------------------------
// The engines.

class EngineFault extends Error {
  constructor(kind, message) {
    super(message);
    this.kind = kind; // 'crash' or 'hang'
  }
}

class Engine {
  constructor(label, command, directory, log) {
    this.label = label;
    this.log = log;
    this.lines = [];
    this.waiters = [];
    this.exit = null;
    const words = splitCommand(command);
    this.process = spawn(words[0], words.slice(1), { cwd: directory, stdio: ['pipe', 'pipe', 'ignore'] });
    this.process.on('error', (e) => this.ended(`cannot start: ${e.message}`));
    this.process.on('exit', (code, signal) => this.ended(signal ? `killed by ${signal}` : `exit code ${code}`));
    this.process.stdin.on('error', () => {});
    createInterface({ input: this.process.stdout }).on('line', (line) => this.received(line));
  }

  ended(how) {
    if (this.exit !== null) return;
    this.exit = how;
    this.log(`${this.label} ended: ${how}`);
    for (const w of this.waiters.splice(0)) w.reject(new EngineFault('crash', `${this.label}'s engine exited (${how})`));
  }

  received(line) {
    this.log(`${this.label} < ${line}`);
    const i = this.waiters.findIndex((w) => w.test(line));
    if (i >= 0) this.waiters.splice(i, 1)[0].resolve(line);
  }

  send(line) {
    this.log(`${this.label} > ${line}`);
    if (this.exit === null) this.process.stdin.write(`${line}\n`);
  }

  // The next line that passes test, within ms milliseconds.
  expect(test, ms, what) {
    if (this.exit !== null)
      return Promise.reject(new EngineFault('crash', `${this.label}'s engine exited (${this.exit})`));
    return new Promise((resolve, reject) => {
      const waiter = { test, resolve, reject };
      waiter.timer = setTimeout(() => {
        this.waiters.splice(this.waiters.indexOf(waiter), 1);
        reject(new EngineFault('hang', `${this.label} gives no answer to ${what}`));
      }, ms);
      waiter.resolve = (line) => { clearTimeout(waiter.timer); resolve(line); };
      waiter.reject = (e) => { clearTimeout(waiter.timer); reject(e); };
      this.waiters.push(waiter);
    });
  }

  async start(options, hangMs) {
    this.send('uci');
    await this.expect((l) => l.trim() === 'uciok', hangMs, 'uci');
    for (const option of options) {
      const at = option.indexOf('=');
      this.send(`setoption name ${option.slice(0, at)} value ${option.slice(at + 1)}`);
    }
    this.send('ucinewgame');
    this.send('isready');
    await this.expect((l) => l.trim() === 'readyok', hangMs, 'isready');
  }

  // Asks to quit; an engine still there after a second is killed.
  async stop() {
    if (this.exit !== null) return;
    this.send('quit');
    const gone = new Promise((resolve) => this.process.once('exit', resolve));
    const timer = setTimeout(() => this.process.kill('SIGKILL'), 1000);
    await gone;
    clearTimeout(timer);
  }
}

// ---------------------------------------------------------------------------
// Openings, games and the PGN.

function readOpenings(file) {
  if (!file) return [];
  const games = parsePgn(fs.readFileSync(file, 'utf8'));
  return games.map((g, i) => {
    const start = startingPosition(g.headers);
    if (start.isErr) throw new Error(`opening ${i + 1} of ${file}: bad position`);
    const moves = [];
    const pos = start.value.clone();
    for (const node of g.moves.mainline()) {
      const move = parseSan(pos, node.san);
      if (!move) throw new Error(`opening ${i + 1} of ${file}: bad move ${node.san}`);
      moves.push(move);
      pos.play(move);
    }
    return { fen: g.headers.get('FEN'), start: start.value, moves };
  });
}

function pgnDate(d) {
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}.${two(d.getMonth() + 1)}.${two(d.getDate())}`;
}

function pgnOf(game, tags, result, reason) {
  const header = Object.entries(tags).map(([k, v]) => `[${k} "${String(v).replace(/["\\]/g, '\\$&')}"]`);
  const words = [];
  let number = game.start.fullmoves;
  let turn = game.start.turn;
  if (turn === 'black' && game.sans.length) words.push(`${number}...`);
  for (const san of game.sans) {
    if (turn === 'white') words.push(`${number}.`);
    words.push(san);
    if (turn === 'black') number++;
    turn = other(turn);
  }
  words.push(`{${reason}}`, result);
  const lines = [];
  let line = '';
  for (const w of words) {
    if (line && line.length + 1 + w.length > 79) {
      lines.push(line);
      line = w;
    } else {
      line = line ? `${line} ${w}` : w;
    }
  }
  lines.push(line);
  return `${header.join('\n')}\n\n${lines.join('\n')}\n`;
}

function tcTag(tc) {
  const base = tc.base / 1000;
  if (tc.moves) return `${tc.moves}/${base}${tc.increment ? `+${tc.increment / 1000}` : ''}`;
  return `${base}+${tc.increment / 1000}`;
}

// Plays one game between engines started for it; its result and reason,
// and the fault that ended it ({kind, colour}) if any.
async function playGame(args, engines, game, log) {
  const tc = args.timeControl;
  const clock = { white: tc.base, black: tc.base };
  const movesMade = { white: 0, black: 0 };
  const hangMs = args.hang * 1000;
  const startFen = makeFen(game.start.toSetup());
  const startText = startFen === makeFen(Chess.default().toSetup()) ? 'startpos' : `fen ${startFen}`;
  for (;;) {
    const done = ending(game.pos, game.seen);
    if (done) return done;
    const colour = game.pos.turn;
    const engine = engines[colour];
    engine.send(`position ${startText}${game.ucis.length ? ` moves ${game.ucis.join(' ')}` : ''}`);
    let go = `go wtime ${Math.max(0, Math.round(clock.white))} btime ${Math.max(0, Math.round(clock.black))}`;
    go += ` winc ${tc.increment} binc ${tc.increment}`;
    if (tc.moves) go += ` movestogo ${tc.moves - (movesMade[colour] % tc.moves)}`;
    engine.send(go);
    const began = performance.now();
    const allowed = clock[colour] + args.margin;
    let line;
    try {
      line = await engine.expect((l) => /^bestmove(\s|$)/.test(l), allowed, 'go');
    } catch (e) {
      if (e.kind === 'crash') return { ...forfeit(game.pos, colour, `${COLOUR_NAME[colour]}'s engine exited`), fault: { kind: 'crash', colour } };
      // The flag fell: the engine is asked to stop, and one that still
      // gives no move is hung.
      engine.send('stop');
      const result = forfeit(game.pos, colour, `${COLOUR_NAME[colour]} loses on time`, true);
      try {
        await engine.expect((l) => /^bestmove(\s|$)/.test(l), hangMs, 'stop');
        return { ...result, fault: { kind: 'time forfeit', colour } };
      } catch {
        return { ...result, reason: `${result.reason} (no answer to stop)`, fault: { kind: 'hang', colour } };
      }
    }
    const spent = performance.now() - began;
    clock[colour] -= spent;
    if (clock[colour] < -args.margin)
      return { ...forfeit(game.pos, colour, `${COLOUR_NAME[colour]} loses on time`, true), fault: { kind: 'time forfeit', colour } };
    const text = line.trim().split(/\s+/)[1] ?? '';
    const move = parseUci(text);
    if (!move || !game.play(move))
      return { ...forfeit(game.pos, colour, `${COLOUR_NAME[colour]} makes an illegal move: ${text || '(none)'}`), fault: { kind: 'illegal move', colour } };
    log(`move ${text} in ${Math.round(spent)} ms, clock ${Math.round(clock[colour])} ms`);
    clock[colour] += tc.increment;
    movesMade[colour]++;
    if (tc.moves && movesMade[colour] % tc.moves === 0) clock[colour] += tc.base;
  }
}

// ---------------------------------------------------------------------------
// The match.

class Match {
  constructor(args) {
    this.args = args;
    this.wins = this.losses = this.draws = 0;
    this.unfinished = 0;
    this.faults = new Map();
    this.reasons = new Map();
    this.done = 0;
    this.stop = false;
    this.verdict = null;
    this.engines = new Set();
    fs.mkdirSync(path.join(args.out, 'logs'), { recursive: true });
    this.gamesPath = path.join(args.out, 'games.pgn');
    this.commands = [this.snapshot(args.engine1, 'engine1'), this.snapshot(args.engine2, 'engine2')];
    this.names = [args.name1, args.name2];
    this.options = [args.option1, args.option2];
    this.openings = readOpenings(args.openings);
  }

  // The engine's command, its program copied into OUT/label with the book.
  snapshot(command, label) {
    const words = splitCommand(command);
    const directory = path.join(this.args.out, label);
    fs.mkdirSync(directory, { recursive: true });
    const book = path.join(REPO, 'grelm.obk');
    if (fs.existsSync(book)) fs.copyFileSync(book, path.join(directory, 'grelm.obk'));
    const program = path.resolve(words[0]);
    if (fs.existsSync(program) && fs.statSync(program).isFile() && !program.startsWith('/usr/')) {
      const copy = path.join(directory, path.basename(program));
      fs.copyFileSync(program, copy);
      fs.chmodSync(copy, 0o755);
      words[0] = copy;
    }
    const quoted = words.map((w) => (/^[\w@%+=:,./-]+$/.test(w) ? w : `'${w.replace(/'/g, "'\\''")}'`));
    return { command: quoted.join(' '), directory };
  }

  async play(index) {
    if (this.stop) return;
    const first = index % 2; // engine1 is White in even games
    const [white, black] = first === 0 ? [0, 1] : [1, 0];
    const number = String(index).padStart(4, '0');
    const logLines = [];
    const t0 = performance.now();
    const log = (text) => logLines.push(`${((performance.now() - t0) / 1000).toFixed(3)} ${text}`);
    const opening = this.openings.length ? this.openings[Math.floor(index / 2) % this.openings.length] : null;
    const game = new Game(opening ? opening.start.clone() : Chess.default());
    if (opening) for (const m of opening.moves) game.play(m);
    const engines = {
      white: new Engine('White', this.commands[white].command, this.commands[white].directory, log),
      black: new Engine('Black', this.commands[black].command, this.commands[black].directory, log),
    };
    for (const e of Object.values(engines)) this.engines.add(e);
    let outcome;
    try {
      const hangMs = this.args.hang * 1000;
      const started = await Promise.allSettled([
        engines.white.start(this.options[white], hangMs),
        engines.black.start(this.options[black], hangMs),
      ]);
      const failed = ['white', 'black'].filter((c, i) => started[i].status === 'rejected');
      if (failed.length === 2) {
        outcome = { result: '*', reason: 'Neither engine started', fault: null };
      } else if (failed.length === 1) {
        const c = failed[0];
        const e = started[c === 'white' ? 0 : 1].reason;
        outcome = { ...forfeit(game.pos, c, e.message), fault: { kind: e.kind ?? 'crash', colour: c } };
      } else {
        outcome = await playGame(this.args, engines, game, log);
      }
    } finally {
      await Promise.all(Object.values(engines).map((e) => e.stop()));
      for (const e of Object.values(engines)) this.engines.delete(e);
    }
    const tags = {
      Event: 'uci match', Site: 'localhost', Date: pgnDate(new Date()), Round: index + 1,
      White: this.names[white], Black: this.names[black], Result: outcome.result,
      TimeControl: tcTag(this.args.timeControl),
    };
    if (opening && opening.fen) Object.assign(tags, { SetUp: '1', FEN: opening.fen });
    tags.PlyCount = game.sans.length;
    tags.Termination = outcome.fault ? outcome.fault.kind : 'normal';
    const pgn = pgnOf(game, tags, outcome.result, outcome.reason);
    fs.writeFileSync(path.join(this.args.out, 'logs', `game${number}.pgn`), pgn);
    fs.writeFileSync(path.join(this.args.out, 'logs', `game${number}.log`), `${logLines.join('\n')}\n`);
    // A game cut short by stopping the match is no result of its engines.
    if (this.interrupted) {
      this.done++;
      this.unfinished++;
      console.log(`game ${index + 1}: stopped with the match`);
      return;
    }
    this.record(tags, outcome, pgn);
  }

  record(tags, outcome, pgn) {
    this.done++;
    fs.appendFileSync(this.gamesPath, `${pgn}\n`);
    const { result, reason, fault } = outcome;
    const engine1White = tags.White === this.names[0];
    if (result === '1/2-1/2') this.draws++;
    else if (result === '1-0' || result === '0-1') {
      if ((result === '1-0') === engine1White) this.wins++;
      else this.losses++;
    } else this.unfinished++;
    if (fault) {
      const key = `${fault.kind} by ${fault.colour === 'white' ? tags.White : tags.Black}`;
      this.faults.set(key, (this.faults.get(key) ?? 0) + 1);
    }
    this.reasons.set(reason, (this.reasons.get(reason) ?? 0) + 1);
    this.report(tags, result, reason);
  }

  report(tags, result, reason) {
    const { wins: w, losses: l, draws: d } = this;
    const n = w + l + d;
    const [elo, low, high] = eloEstimate(w, l, d);
    const pct = n ? (100 * (w + 0.5 * d)) / n : 0;
    let line = `game ${this.done}/${this.args.games} ${tags.White}-${tags.Black} ${result} {${reason}} | ` +
      `${this.names[0]} +${w} -${l} =${d} ${pct.toFixed(1)}%`;
    const signed = (x) => `${x >= 0 ? '+' : '-'}${Math.abs(x).toFixed(0)}`;
    if (elo !== null) line += ` Elo ${signed(elo)} [${signed(low)}, ${signed(high)}]`;
    if (this.args.sprt) {
      const [elo0, elo1, alpha, beta] = this.args.sprt;
      const llr = sprtLlr(w, l, d, elo0, elo1);
      const [lower, upper] = sprtBounds(alpha, beta);
      line += ` LLR ${llr.toFixed(2)} (${lower.toFixed(2)}, ${upper.toFixed(2)})`;
      if (n >= this.args.minGames && (llr >= upper || llr <= lower) && !this.stop) {
        this.stop = true;
        this.verdict = llr >= upper ? `H1 (elo >= ${elo1}) accepted` : `H0 (elo <= ${elo0}) accepted`;
        line += ` -> SPRT stop: ${this.verdict}`;
      }
    }
    console.log(line);
  }

  async run() {
    const interrupt = () => {
      // Games not begun are dropped; those under way are ended.
      if (this.stop && this.interrupted) return;
      this.stop = true;
      this.interrupted = true;
      for (const e of this.engines) e.process.kill('SIGKILL');
      console.log('match stopped');
    };
    process.on('SIGINT', interrupt);
    process.on('SIGTERM', interrupt);
    const first = this.args.firstGame;
    let next = first;
    const worker = async () => {
      while (!this.stop && next < first + this.args.games) await this.play(next++);
    };
    await Promise.all(Array.from({ length: this.args.concurrency }, worker));
    this.summary();
  }

  summary() {
    const { wins: w, losses: l, draws: d } = this;
    const n = w + l + d;
    const pct = n ? (100 * (w + 0.5 * d)) / n : 0;
    console.log(`\n${this.names[0]} vs ${this.names[1]}, ${n} games at ${this.args.tc}: +${w} -${l} =${d}, ` +
      `score ${(w + 0.5 * d).toFixed(1)}/${n} (${pct.toFixed(1)}%), unfinished ${this.unfinished}`);
    const [elo, low, high] = eloEstimate(w, l, d);
    const signed = (x) => `${x >= 0 ? '+' : '-'}${Math.abs(x).toFixed(1)}`;
    if (elo !== null) console.log(`Elo ${signed(elo)}, 95% interval [${signed(low)}, ${signed(high)}]`);
    if (this.verdict) console.log(`SPRT: ${this.verdict}`);
    const faults = [...this.faults.entries()].sort(([a], [b]) => (a < b ? -1 : 1));
    console.log(`Faults: ${faults.map(([k, v]) => `${k} ${v}`).join(', ') || 'none'}`);
    console.log('Endings:');
    for (const [reason, count] of [...this.reasons.entries()].sort((a, b) => b[1] - a[1]))
      console.log(`  ${String(count).padStart(4)}  ${reason}`);
    console.log(`Games in ${this.gamesPath}`);
  }
}

async function main() {
  let args;
  try {
    args = parseCommandLine(process.argv.slice(2));
  } catch (e) {
    console.error(e.message);
    process.exit(2);
  }
  args.out = path.resolve(args.out);
  if (args.openings) args.openings = path.resolve(args.openings);
  fs.mkdirSync(args.out, { recursive: true });
  await new Match(args).run();
}

if (process.argv[1] && fs.realpathSync(process.argv[1]) === fileURLToPath(import.meta.url)) await main();
