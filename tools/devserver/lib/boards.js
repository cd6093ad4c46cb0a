'use strict';
// Leaderboards: each board ranks the players holding a numeric value of its
// property, highest first; ties go to whoever reached the value first.
// Ranks are 1-based; 0 means "not on this board". Positions asked by
// leader_board are 0-based, from inclusive, to exclusive.

const MAX_ROWS = 100;

class Boards {
  constructor(store, configured, rankProperty) {
    this.store = store;
    this.configured = configured; // Map board id -> property
    this.rankProperty = rankProperty;
  }

  propertyOf(boardId) {
    return this.configured.get(boardId) || this.rankProperty;
  }

  // Configured boards whose property is among the given names.
  boardsRankedBy(names) {
    return [...this.configured.entries()].filter(([, prop]) => names.includes(prop)).map(([id]) => id);
  }

  static score(player, prop) {
    const text = player.properties[prop];
    if (typeof text !== 'string' || text.trim() === '') return null;
    const n = Number(text);
    return Number.isFinite(n) ? n : null;
  }

  ranking(boardId) {
    const prop = this.propertyOf(boardId);
    const rows = [];
    for (const p of this.store.players.values()) {
      const score = Boards.score(p, prop);
      if (score !== null) rows.push({ player: p, score, since: (p.scoreSince && p.scoreSince[prop]) || 0 });
    }
    rows.sort((a, b) => b.score - a.score || a.since - b.since || (a.player.id < b.player.id ? -1 : 1));
    return rows;
  }

  rankOf(boardId, playerId) {
    const i = this.ranking(boardId).findIndex((r) => r.player.id === playerId);
    return i + 1;
  }

  // The map of rank by player id, for comparing before and after a change.
  rankMap(boardId) {
    return new Map(this.ranking(boardId).map((r, i) => [r.player.id, i + 1]));
  }

  top(boardId, from, to) {
    const start = Math.max(0, from);
    const end = Math.min(to, start + MAX_ROWS);
    return this.ranking(boardId).slice(start, Math.max(start, end)).map((r, i) => ({ player: r.player, rank: start + i + 1 }));
  }

  around(boardId, playerId, above, below) {
    const rows = this.ranking(boardId);
    const i = rows.findIndex((r) => r.player.id === playerId);
    if (i < 0) return null;
    const start = Math.max(0, i - Math.max(0, Math.min(above, MAX_ROWS)));
    const end = Math.min(rows.length, i + 1 + Math.max(0, Math.min(below, MAX_ROWS)));
    return rows.slice(start, end).map((r, k) => ({ player: r.player, rank: start + k + 1 }));
  }

  range(boardId, q) {
    const inRange = (s) =>
      (q.startScoreInclusive ? s >= q.startScore : s > q.startScore) &&
      (q.endScoreInclusive ? s <= q.endScore : s < q.endScore);
    const offset = Math.max(0, q.offset);
    const count = Math.max(0, Math.min(q.count, MAX_ROWS));
    return this.ranking(boardId)
      .map((r, i) => ({ player: r.player, rank: i + 1, score: r.score }))
      .filter((r) => inRange(r.score))
      .slice(offset, offset + count);
  }

  total(boardId) {
    return this.ranking(boardId).length;
  }
}

module.exports = { Boards, MAX_ROWS };
