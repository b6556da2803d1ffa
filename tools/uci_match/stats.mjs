// The match's statistics, as tools/match.py computes them: an Elo estimate
// with its 95% interval, and the log-likelihood ratio of a sequential
// probability ratio test.

export function eloFromScore(score) {
  const s = Math.min(Math.max(score, 1e-6), 1 - 1e-6);
  return -400 * Math.log10(1 / s - 1);
}

export function scoreFromElo(elo) {
  return 1 / (1 + 10 ** (-elo / 400));
}

// [point, low, high]; nulls when no game. The interval is taken on the score
// and turned into Elo, so it is not symmetric.
export function eloEstimate(wins, losses, draws) {
  const n = wins + losses + draws;
  if (n === 0) return [null, null, null];
  const score = (wins + 0.5 * draws) / n;
  let variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n;
  // A clean sweep has no spread of its own: take that of one game in n going
  // the other way, so that the bar stays honest about how little n games show.
  variance = Math.max(variance, (n - 1) / n ** 2);
  const sd = Math.sqrt(variance / n);
  const low = eloFromScore(score - 1.96 * sd);
  const high = eloFromScore(score + 1.96 * sd);
  // A sweep's score is kept half a game short of it: its Elo would be infinite.
  const point = Math.min(Math.max(score, 0.5 / n), 1 - 0.5 / n);
  return [eloFromScore(point), low, high];
}

// Log-likelihood ratio of H1 (elo1) against H0 (elo0), normal approximation.
export function sprtLlr(wins, losses, draws, elo0, elo1) {
  const n = wins + losses + draws;
  if (n === 0 || wins + draws === 0 || losses + draws === 0) return 0;
  const score = (wins + 0.5 * draws) / n;
  const variance = (wins * (1 - score) ** 2 + draws * (0.5 - score) ** 2 + losses * score ** 2) / n;
  if (variance <= 0) return 0;
  const s0 = scoreFromElo(elo0);
  const s1 = scoreFromElo(elo1);
  return (n * (s1 - s0) * (2 * score - s0 - s1)) / (2 * variance);
}

export function sprtBounds(alpha, beta) {
  return [Math.log(beta / (1 - alpha)), Math.log((1 - beta) / alpha)];
}
