'use strict';
// The embedded back end of the store (see store.js for the interface): the
// state in this process's memory. When a data file is given it is loaded at
// start and rewritten (temp file + rename, so a crash never leaves half a
// file) shortly after every change and once more at shutdown. Boards are
// not in the file: they are rebuilt from the players' properties at load.
//
// Access tokens are never kept in the clear: a player record holds the
// SHA-256 of its token, and the token itself only travels in the
// init_session reply.

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const log = require('./logger');
const { BoardIndex } = require('./board_index');
const { scoreOfText, shiftWindow, shiftedRows } = require('./board_moves');

const SAVE_DELAY_MS = 100;

const hashToken = (token) => crypto.createHash('sha256').update(token, 'utf8').digest('hex');
const newToken = () => crypto.randomBytes(32).toString('base64url');
const playerIdOf = (n) => `p${String(n).padStart(6, '0')}`;

// What callers see of a player: everything but the token hash and the
// score times (copies, so a caller cannot change the store by accident).
function publicPlayer(p) {
  if (!p) return null;
  const { tokenHash, scoreSince, returned, ...rest } = p;
  return { ...rest, properties: { ...p.properties } };
}

const DEFAULT_MAX_NEW_PLAYERS = 100000;

class EmbeddedStore {
  constructor(dataFile, { logMax, rankedProperties = [], maxNewPlayers = DEFAULT_MAX_NEW_PLAYERS } = {}) {
    this.dataFile = dataFile;
    this.logMax = logMax;
    // Players that never came back with their token, oldest first: a client
    // that connects again and again without one makes a player each time,
    // so they are capped (the oldest dropped first) and expire (prune).
    this.maxNewPlayers = maxNewPlayers;
    this.fresh = new Set();
    this.players = new Map(); // id -> player record (with tokenHash, scoreSince)
    this.byTokenHash = new Map(); // token hash -> id
    this.sessions = new Map(); // session id -> { playerId, sessionTime, launchCount, actions, updatedAt }
    this.logEvents = [];
    this.nextPlayer = 1;
    this.boards = new Map(); // property -> BoardIndex
    this.saveTimer = null;
    if (dataFile) this.load();
    for (const prop of rankedProperties) this.board(prop);
  }

  load() {
    let text;
    try {
      text = fs.readFileSync(this.dataFile, 'utf8');
    } catch (e) {
      if (e.code !== 'ENOENT') log.error(`cannot read ${this.dataFile}: ${e.message}; starting empty`);
      return;
    }
    try {
      const data = JSON.parse(text);
      for (const p of data.players || []) {
        // Records from before the rule lose nothing: taken as returned.
        if (p.returned === undefined) p.returned = true;
        this.players.set(p.id, p);
        if (p.tokenHash) this.byTokenHash.set(p.tokenHash, p.id);
        if (!p.returned) this.fresh.add(p.id);
      }
      for (const s of data.sessions || []) this.sessions.set(s.id, s);
      this.logEvents = Array.isArray(data.log) ? data.log.slice(-this.logMax) : [];
      this.nextPlayer = Number.isInteger(data.nextPlayer) ? data.nextPlayer : this.players.size + 1;
      log.info(`loaded ${this.players.size} players from ${this.dataFile}`);
    } catch (e) {
      const aside = `${this.dataFile}.corrupt-${Date.now()}`;
      log.error(`${this.dataFile} is not valid state (${e.message}); moved to ${aside}, starting empty`);
      try { fs.renameSync(this.dataFile, aside); } catch (_) { /* left where it is */ }
    }
  }

  snapshot() {
    return {
      version: 1,
      nextPlayer: this.nextPlayer,
      players: [...this.players.values()],
      sessions: [...this.sessions.entries()].map(([id, s]) => ({ id, ...s })),
      log: this.logEvents,
    };
  }

  changed() {
    if (!this.dataFile || this.saveTimer) return;
    this.saveTimer = setTimeout(() => {
      this.saveTimer = null;
      this.writeFile();
    }, SAVE_DELAY_MS);
  }

  writeFile() {
    if (!this.dataFile) return;
    if (this.saveTimer) {
      clearTimeout(this.saveTimer);
      this.saveTimer = null;
    }
    const tmp = path.join(path.dirname(this.dataFile), `.${path.basename(this.dataFile)}.${process.pid}.tmp`);
    try {
      const fd = fs.openSync(tmp, 'w');
      try {
        fs.writeSync(fd, JSON.stringify(this.snapshot(), null, 1));
        fs.fsyncSync(fd);
      } finally {
        fs.closeSync(fd);
      }
      fs.renameSync(tmp, this.dataFile);
    } catch (e) {
      log.error(`cannot write ${this.dataFile}: ${e.message}`);
    }
  }

  async saveNow() {
    this.writeFile();
  }

  async close() {
    this.writeFile();
  }

  // ---- players

  async playerByToken(token) {
    if (typeof token !== 'string' || token === '') return null;
    const id = this.byTokenHash.get(hashToken(token));
    const player = id ? this.players.get(id) : null;
    if (player && !player.returned) {
      player.returned = true;
      this.fresh.delete(id);
      this.changed();
    }
    return publicPlayer(player);
  }

  async createPlayer(country, now) {
    const id = playerIdOf(this.nextPlayer++);
    const token = newToken();
    const player = { id, tokenHash: hashToken(token), country, properties: {}, createdAt: now, lastSeenAt: now,
      returned: false };
    this.players.set(id, player);
    this.byTokenHash.set(player.tokenHash, id);
    this.fresh.add(id);
    while (this.fresh.size > this.maxNewPlayers) this.removePlayer(this.fresh.values().next().value);
    this.changed();
    return { player: publicPlayer(player), token };
  }

  removePlayer(id) {
    const player = this.players.get(id);
    this.fresh.delete(id);
    if (!player) return;
    this.players.delete(id);
    if (player.tokenHash) this.byTokenHash.delete(player.tokenHash);
    for (const index of this.boards.values()) index.set(id, null);
  }

  // Drops sessions not updated for sessionIdleMs and players that never came
  // back with their token and were not seen for playerIdleMs; returns how
  // many of each went.
  async prune(now, { sessionIdleMs, playerIdleMs }) {
    let sessions = 0;
    for (const [id, s] of this.sessions) {
      if (now - (s.updatedAt || 0) > sessionIdleMs) {
        this.sessions.delete(id);
        sessions++;
      }
    }
    let players = 0;
    for (const id of [...this.fresh]) {
      const p = this.players.get(id);
      if (!p || now - (p.lastSeenAt || 0) > playerIdleMs) {
        this.removePlayer(id);
        players++;
      }
    }
    if (sessions || players) this.changed();
    return { sessions, players };
  }

  async getPlayer(id) {
    return publicPlayer(this.players.get(id));
  }

  async getPlayers(ids) {
    return ids.map((id) => publicPlayer(this.players.get(id)));
  }

  async playerCards(ids, names) {
    return ids.map((id) => {
      const p = this.players.get(id);
      if (!p) return null;
      const properties = {};
      for (const n of names) if (Object.prototype.hasOwnProperty.call(p.properties, n)) properties[n] = p.properties[n];
      return { id, country: p.country, properties };
    });
  }

  async findPlayer(id) {
    return this.getPlayer(id);
  }

  async updatePlayer(id, fields) {
    const player = this.players.get(id);
    if (!player) return;
    const { id: _id, properties, tokenHash, scoreSince, ...rest } = fields;
    Object.assign(player, rest);
    this.changed();
  }

  async setProperties(id, keyValues, now = Date.now()) {
    const player = this.players.get(id);
    if (!player) return [];
    const changedNames = [];
    for (const [k, v] of Object.entries(keyValues)) {
      if (player.properties[k] === v) continue;
      player.properties[k] = v;
      player.scoreSince = { ...(player.scoreSince || {}), [k]: now };
      changedNames.push(k);
    }
    if (changedNames.length) this.changed();
    return changedNames;
  }

  // ---- sessions and log

  async recordGameSession(playerId, msg, now = Date.now()) {
    let id = msg.sessionId;
    const known = id !== null && this.sessions.get(id);
    if (!known || known.playerId !== playerId) id = crypto.randomUUID();
    this.sessions.set(id, {
      playerId,
      sessionTime: msg.sessionTime,
      launchCount: msg.launchCount,
      actions: msg.actions || [],
      updatedAt: now,
    });
    this.changed();
    return id;
  }

  async addLogEvent(entry) {
    this.logEvents.push(entry);
    if (this.logEvents.length > this.logMax) this.logEvents.splice(0, this.logEvents.length - this.logMax);
    this.changed();
  }

  // ---- boards

  // The board of a property, built from the players' properties the first time.
  board(prop) {
    let index = this.boards.get(prop);
    if (!index) {
      index = new BoardIndex();
      for (const p of this.players.values()) {
        const score = scoreOfText(p.properties[prop]);
        if (score !== null) index.set(p.id, score, (p.scoreSince && p.scoreSince[prop]) || 0);
      }
      this.boards.set(prop, index);
    }
    return index;
  }

  async setScore(prop, id, score, since, limit) {
    const index = this.board(prop);
    const { from, to } = index.set(id, score, since);
    const total = index.size;
    const window = shiftWindow(from, to, total, limit);
    const ids = index.slice(window.lo, window.hi + 1).map((r) => r.id);
    return { from: from + 1, to: to + 1, total, shifted: shiftedRows(window, ids) };
  }

  async rankOf(prop, id) {
    return this.board(prop).positionOf(id) + 1;
  }

  async total(prop) {
    return this.board(prop).size;
  }

  async rows(prop, start, count) {
    return this.board(prop).slice(start, start + count).map((r, i) => ({ id: r.id, rank: start + i + 1, score: r.score }));
  }

  async rowsByScore(prop, q, offset, count) {
    const index = this.board(prop);
    // Best first: from the highest score allowed down to the lowest.
    const first = index.firstAtOrBelow(q.endScore, q.endScoreInclusive);
    const end = index.firstAtOrBelow(q.startScore, !q.startScoreInclusive);
    const start = first + offset;
    return index.slice(start, Math.min(end, start + count)).map((r, i) => ({ id: r.id, rank: start + i + 1, score: r.score }));
  }

  // ---- dashboards and tools

  async countPlayersSeenSince(ms) {
    let n = 0;
    for (const p of this.players.values()) if (p.lastSeenAt >= ms) n++;
    return n;
  }

  async playersSeenSince(ms, limit) {
    return [...this.players.values()]
      .filter((p) => p.lastSeenAt >= ms)
      .sort((a, b) => b.lastSeenAt - a.lastSeenAt)
      .slice(0, limit)
      .map(publicPlayer);
  }

  async recentSessions(limit) {
    return [...this.sessions.entries()]
      .map(([id, s]) => ({ id, ...s }))
      .sort((a, b) => b.updatedAt - a.updatedAt)
      .slice(0, limit);
  }

  async recentLogEvents(limit) {
    return this.logEvents.slice(-limit).reverse();
  }

  async debugState() {
    return {
      players: [...this.players.values()].map(publicPlayer),
      sessions: this.snapshot().sessions,
      log: this.logEvents,
    };
  }
}

module.exports = { DEFAULT_MAX_NEW_PLAYERS, EmbeddedStore, hashToken, newToken, playerIdOf };
