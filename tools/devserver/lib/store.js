'use strict';
// The server's state: players, game sessions and the stored "log" events.
// Kept in memory; when a data file is given it is loaded at start and
// rewritten (temp file + rename, so a crash never leaves half a file) shortly
// after every change and once more at shutdown.
//
// Access tokens are never kept in the clear: a player record holds the
// SHA-256 of its token, and the token itself only travels in the
// init_session reply.

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const log = require('./logger');

const MAX_LOG_EVENTS = 5000;
const SAVE_DELAY_MS = 100;

const hashToken = (token) => crypto.createHash('sha256').update(token, 'utf8').digest('hex');

class Store {
  constructor(dataFile) {
    this.dataFile = dataFile;
    this.players = new Map(); // id -> player record
    this.byTokenHash = new Map(); // token hash -> id
    this.sessions = new Map(); // session id -> { playerId, sessionTime, launchCount, actions, updatedAt }
    this.logEvents = [];
    this.nextPlayer = 1;
    this.saveTimer = null;
    if (dataFile) this.load();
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
        this.players.set(p.id, p);
        if (p.tokenHash) this.byTokenHash.set(p.tokenHash, p.id);
      }
      for (const s of data.sessions || []) this.sessions.set(s.id, s);
      this.logEvents = Array.isArray(data.log) ? data.log.slice(-MAX_LOG_EVENTS) : [];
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
      this.saveNow();
    }, SAVE_DELAY_MS);
  }

  saveNow() {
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

  // Finds the player owning a token; null for an unknown one.
  playerByToken(token) {
    if (typeof token !== 'string' || token === '') return null;
    const id = this.byTokenHash.get(hashToken(token));
    return id ? this.players.get(id) : null;
  }

  // A new player with a fresh token; returns { player, token }.
  createPlayer(country) {
    const id = `p${String(this.nextPlayer++).padStart(6, '0')}`;
    const token = crypto.randomBytes(32).toString('base64url');
    const now = Date.now();
    const player = { id, tokenHash: hashToken(token), country, properties: {}, createdAt: now, lastSeenAt: now };
    this.players.set(id, player);
    this.byTokenHash.set(player.tokenHash, id);
    this.changed();
    return { player, token };
  }

  addLogEvent(entry) {
    this.logEvents.push(entry);
    if (this.logEvents.length > MAX_LOG_EVENTS) this.logEvents.splice(0, this.logEvents.length - MAX_LOG_EVENTS);
    this.changed();
  }

  // Keeps the session id the client sends back when it is its own; else a new one.
  recordGameSession(playerId, msg) {
    let id = msg.sessionId;
    const known = id !== null && this.sessions.get(id);
    if (!known || known.playerId !== playerId) id = crypto.randomUUID();
    this.sessions.set(id, {
      playerId,
      sessionTime: msg.sessionTime,
      launchCount: msg.launchCount,
      actions: msg.actions || [],
      updatedAt: Date.now(),
    });
    this.changed();
    return id;
  }
}

module.exports = { Store, hashToken };
