'use strict';
// Rules every board back end shares.
//
// A score is the numeric value of a property's text; a text that is empty or
// not a finite number takes the player off the board.
function scoreOfText(text) {
  if (typeof text !== 'string' || text.trim() === '') return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

// Which players a move on a board shifted. A mover going from 0-based
// position `from` to `to` (-1 = off the board) moves every player between the
// two places by one rank; `total` is the board's size after the move.
// Returns the window of their new positions [lo, hi] cut to `limit` players
// nearest the mover, `delta` (+1: they lost a place, -1: they gained one) and
// whether the nearest is the window's high end. The Redis back end's script
// follows the same cases.

function shiftWindow(from, to, total, limit) {
  let lo = 0;
  let hi = -1;
  let delta = 0;
  let nearestHigh = false;
  if (from < 0 && to >= 0) [lo, hi, delta] = [to + 1, total - 1, 1];
  else if (from >= 0 && to < 0) [lo, hi, delta] = [from, total - 1, -1];
  else if (to >= 0 && to < from) [lo, hi, delta] = [to + 1, from, 1];
  else if (to > from) [lo, hi, delta, nearestHigh] = [from, to - 1, -1, true];
  if (hi - lo + 1 > limit) {
    if (nearestHigh) lo = hi - limit + 1;
    else hi = lo + limit - 1;
  }
  return { lo, hi, delta, nearestHigh };
}

// The shifted list of a move from the ids found at positions lo..hi.
function shiftedRows(window, idsInWindow) {
  const rows = idsInWindow.map((id, k) => {
    const rank = window.lo + k + 1;
    return { id, was: rank - window.delta, rank };
  });
  return window.nearestHigh ? rows.reverse() : rows;
}

module.exports = { scoreOfText, shiftWindow, shiftedRows };
