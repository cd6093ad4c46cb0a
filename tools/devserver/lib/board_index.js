'use strict';
// One board of the embedded store: the players holding a score, kept sorted
// (highest score first, then earliest `since`, then player id), so a rank is
// a binary search and a page is a slice. A move costs one array shift.
// Ranks here are 0-based positions; the store turns them into 1-based ranks.

const before = (a, b) => a.score > b.score || (a.score === b.score && (a.since < b.since || (a.since === b.since && a.id < b.id)));

class BoardIndex {
  constructor() {
    this.rows = []; // { id, score, since }, sorted
    this.byId = new Map(); // id -> row
  }

  get size() {
    return this.rows.length;
  }

  // Position a row has, or would have, in the sorted list.
  lowerBound(row) {
    let lo = 0;
    let hi = this.rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (before(this.rows[mid], row)) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  positionOf(id) {
    const row = this.byId.get(id);
    return row ? this.lowerBound(row) : -1;
  }

  // Places (score a number) or removes (score null) a player; returns the old
  // and new positions (-1 = not on the board).
  set(id, score, since) {
    const from = this.positionOf(id);
    if (from >= 0) {
      this.rows.splice(from, 1);
      this.byId.delete(id);
    }
    let to = -1;
    if (score !== null) {
      const row = { id, score, since };
      to = this.lowerBound(row);
      this.rows.splice(to, 0, row);
      this.byId.set(id, row);
    }
    return { from, to };
  }

  slice(start, end) {
    return this.rows.slice(start, end);
  }

  // First position whose score is not above `score` (inclusive) or below it.
  firstAtOrBelow(score, inclusive) {
    let lo = 0;
    let hi = this.rows.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      const s = this.rows[mid].score;
      if (inclusive ? s > score : s >= score) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }
}

module.exports = { BoardIndex };
