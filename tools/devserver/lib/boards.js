'use strict';
// Leaderboards: each board ranks the players holding a numeric value of its
// property, highest first; ties go to whoever reached the value first.
// Ranks are 1-based; 0 means "not on this board". Positions asked by
// leader_board are 0-based, from inclusive, to exclusive. The store keeps
// one sorted board per ranking property, so every board id ranking by the
// same property reads the same board.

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
    this.perStore = new WeakMap();
  }

  // The same boards on another store: an application's (store.app(id)).
  of(store) {
    let boards = this.perStore.get(store);
    if (!boards) {
      boards = new Boards(store, this.configured, this.rankProperty);
      this.perStore.set(store, boards);
    }
    return boards;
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

  // What a property update hands the store so that it moves the player on
  // the boards in the same step: the ranking properties and how many of
  // the shifted players a move tells.
  ranking() {
    return { ranked: Boards.rankedProperties(this.configured, this.rankProperty), limit: PUSH_LIMIT };
  }

  // The store's moves (per ranking property) as one move per board id, each
  // with the board's property: { boardId, prop, from, to, total, shifted }.
  movesOnBoards(moves) {
    return this.boardsRankedBy([...moves.keys()]).map((boardId) => ({ boardId, prop: this.propertyOf(boardId), ...moves.get(this.propertyOf(boardId)) }));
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
