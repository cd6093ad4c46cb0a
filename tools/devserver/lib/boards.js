'use strict';
// Leaderboards: each board ranks the players holding a numeric value of its
// property, highest first; ties go to whoever reached the value first.
// Ranks are 1-based; 0 means "not on this board". Positions asked by
// leader_board are 0-based, from inclusive, to exclusive. The store keeps
// one sorted board per ranking property, so every board id ranking by the
// same property reads the same board.

const { scoreOfText } = require('./board_moves');

const MAX_ROWS = 100;
// A move tells at most this many of the players it shifted (those nearest
// the mover); the others see their new rank when they next ask for it.
const PUSH_LIMIT = 20;

const clampRows = (n) => Math.max(0, Math.min(n, MAX_ROWS));

class Boards {
  constructor(store, configured, rankProperty) {
    this.store = store;
    this.configured = configured; // Map board id -> property
    this.rankProperty = rankProperty;
  }

  // Every property a board ranks by.
  static rankedProperties(configured, rankProperty) {
    return [...new Set([...configured.values(), rankProperty])];
  }

  propertyOf(boardId) {
    return this.configured.get(boardId) || this.rankProperty;
  }

  defaultBoard() {
    return this.configured.keys().next().value;
  }

  // Configured boards whose property is among the given names.
  boardsRankedBy(names) {
    return [...this.configured.entries()].filter(([, prop]) => names.includes(prop)).map(([id]) => id);
  }

  // After a player's properties changed: moves them on every board ranking
  // by one of the changed names. Returns one move per board id, each with
  // the board's property: { boardId, prop, from, to, total, shifted }.
  async applyChanges(playerId, changedNames, properties, since) {
    const props = Boards.rankedProperties(this.configured, this.rankProperty).filter((p) => changedNames.includes(p));
    const moves = new Map();
    for (const prop of props) moves.set(prop, await this.store.setScore(prop, playerId, scoreOfText(properties[prop]), since, PUSH_LIMIT));
    return this.boardsRankedBy(props).map((boardId) => ({ boardId, prop: this.propertyOf(boardId), ...moves.get(this.propertyOf(boardId)) }));
  }

  rankOf(boardId, playerId) {
    return this.store.rankOf(this.propertyOf(boardId), playerId);
  }

  total(boardId) {
    return this.store.total(this.propertyOf(boardId));
  }

  top(boardId, from, to) {
    const start = Math.max(0, from);
    return this.store.rows(this.propertyOf(boardId), start, clampRows(to - start));
  }

  async around(boardId, playerId, above, below) {
    const prop = this.propertyOf(boardId);
    const rank = await this.store.rankOf(prop, playerId);
    if (rank === 0) return null;
    const start = Math.max(0, rank - 1 - clampRows(above));
    return this.store.rows(prop, start, rank - start + clampRows(below));
  }

  range(boardId, q) {
    return this.store.rowsByScore(this.propertyOf(boardId), q, Math.max(0, q.offset), clampRows(q.count));
  }
}

module.exports = { Boards, MAX_ROWS, PUSH_LIMIT };
