'use strict';
// The embedded back end of the store (see store.js for the interface): the
// state in this process's memory. With a data file, every change is also
// appended to a journal beside it (FILE.journal, lib/journal.js) and the
// whole state is written to the data file now and then (temp file +
// rename, so a crash never leaves half a file), after which the journal
// starts again; at start the data file is loaded and the journal replayed
// over it. Boards are not kept: they are rebuilt from the players'
// properties at load.
//
// Every change goes through apply(change), both when it is made and when
// the journal is replayed, so a replay makes the state it recorded. A
// report (a log event, a session, a property update naming its install
// and number) and the raise of its install's mark are one change, one
// journal line: it is stored with its mark or not at all.
//
// What a QA run stored carries its mark as the field qa: a player record,
// a session, a log row (a record without it is no QA run's, as every
// record written before the mark was). Log rows of QA runs are kept apart
// from the others, each list up to logMax, so a bot's flood of events
// never pushes the players' own out; the data file holds them as qaLog.
//
// Access tokens are never kept in the clear: a player record holds the
// SHA-256 of its token, and the token itself only travels in the
// init_session reply.

const crypto = require('crypto');
const fs = require('fs');
const log = require('./logger');
const { BoardIndex } = require('./board_index');
const { scoreOfText, shiftWindow, shiftedRows } = require('./board_moves');
const { Journal, replaceFile, replaceFileSync } = require('./journal');

// The data file is written again once the journal holds checkpointBytes
// (default DEFAULT_CHECKPOINT_BYTES), or CHECKPOINT_EVERY_MS after the
// first change it holds; while the journal cannot be written, every RETRY_MS.
const DEFAULT_CHECKPOINT_BYTES = 8 * 1024 * 1024;
const CHECKPOINT_EVERY_MS = 60 * 1000;
const RETRY_MS = 1000;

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

// Two lists of log rows, each newest first, as one (by their time; ties
// keep the first list's row first).
function mergeNewestFirst(a, b) {
  const out = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (j >= b.length || (i < a.length && !(b[j].at > a[i].at))) out.push(a[i++]);
    else out.push(b[j++]);
  }
  return out;
}

const DEFAULT_MAX_NEW_PLAYERS = 100000;
const DEFAULT_MAX_INSTALLS = 100000;

class EmbeddedStore {
  constructor(dataFile, { logMax, rankedProperties = [], maxNewPlayers = DEFAULT_MAX_NEW_PLAYERS,
    maxInstalls = DEFAULT_MAX_INSTALLS, checkpointBytes = DEFAULT_CHECKPOINT_BYTES } = {}) {
    this.dataFile = dataFile;
    this.checkpointBytes = checkpointBytes;
    this.journalFile = dataFile ? `${dataFile}.journal` : null;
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
    this.qaLogEvents = []; // log rows of QA runs
    this.nextPlayer = 1;
    // Per install: the highest report number stored, when, and how many of
    // its reports were stored; least recently reported first (the cap drops
    // from the front, expiry looks there).
    this.maxInstalls = maxInstalls;
    this.marks = new Map(); // install -> { seq, at, count }
    this.boards = new Map(); // property -> BoardIndex
    this.gen = 0; // generation of the data file, continued by the journal
    this.journal = null;
    this.broken = null; // why changes are not durable now (the journal failed)
    this.checkpointing = null; // the data file being written and the journal started after it
    this.dataFileWritten = null; // the data file being written
    this.checkpointAgain = false;
    this.checkpointTimer = null;
    this.checkpointDue = 0;
    this.closing = false;
    if (dataFile) this.load();
    for (const prop of rankedProperties) this.board(prop);
  }

  // ---- the data file and the journal

  load() {
    let data = null;
    let baseReadable = true;
    try {
      data = JSON.parse(fs.readFileSync(this.dataFile, 'utf8'));
      if (data === null || typeof data !== 'object' || Array.isArray(data)) throw new Error('not a JSON object');
    } catch (e) {
      data = null;
      if (e.code !== 'ENOENT') {
        baseReadable = false;
        const aside = `${this.dataFile}.corrupt-${Date.now()}`;
        log.error(`${this.dataFile} is not valid state (${e.message}); moved to ${aside}, starting empty`);
        try { fs.renameSync(this.dataFile, aside); } catch (_) { /* left where it is */ }
      }
    }
    if (data) this.loadSnapshot(data);
    this.gen = data && Number.isInteger(data.gen) ? data.gen : 0;

    let journal = null;
    try {
      journal = Journal.read(this.journalFile);
    } catch (e) {
      log.error(`cannot read ${this.journalFile}: ${e.message}`);
      journal = { gen: null, records: [], bytes: 0, damaged: true, torn: false };
    }
    let replayed = 0;
    let keepAside = false;
    if (journal && baseReadable && journal.gen === this.gen) {
      for (const change of journal.records) {
        try {
          this.apply(change);
          replayed++;
        } catch (e) {
          log.error(`${this.journalFile}: a change could not be replayed (${e.message}); skipped`);
          keepAside = true;
        }
      }
      if (replayed) log.info(`replayed ${replayed} changes from ${this.journalFile}`);
      keepAside = keepAside || journal.damaged;
    } else if (journal && journal.gen !== null && journal.gen < this.gen) {
      // The data file was written after it (the server stopped before the
      // journal started again): everything in it is in the data file.
    } else if (journal) {
      log.error(`${this.journalFile} does not continue ${this.dataFile} (${baseReadable ? 'another generation' : 'no readable data file'}); not replayed`);
      keepAside = true;
    }
    if (journal && keepAside) {
      // Kept for a look; a new journal takes its place below.
      const aside = `${this.journalFile}.corrupt-${Date.now()}`;
      log.error(`${this.journalFile} moved to ${aside}`);
      try { fs.renameSync(this.journalFile, aside); } catch (e) { log.error(`cannot move ${this.journalFile}: ${e.message}`); }
    }
    if (this.players.size || replayed) log.info(`loaded ${this.players.size} players from ${this.dataFile}`);

    if (!journal || (journal.gen === this.gen && journal.records.length === 0 && !journal.damaged && !journal.torn)) {
      // Nothing to fold in: go on with this journal, or start one.
      this.journal = this.newJournal(this.gen);
      if (journal) this.journal.resume(journal.bytes);
      else this.journal.start();
      return;
    }
    // The state now, in a new data file, and a new journal after it.
    this.gen += 1;
    try {
      replaceFileSync(this.dataFile, this.snapshotText());
    } catch (e) {
      log.error(`cannot write ${this.dataFile}: ${e.message}`);
      this.gen -= 1;
      this.broken = new Error(`cannot write ${this.dataFile}: ${e.message}`);
      this.scheduleCheckpoint(RETRY_MS);
      return;
    }
    this.journal = this.newJournal(this.gen);
    this.journal.start();
  }

  loadSnapshot(data) {
    for (const p of data.players || []) {
      // Records from before the rule lose nothing: taken as returned.
      if (p.returned === undefined) p.returned = true;
      this.players.set(p.id, p);
      if (p.tokenHash) this.byTokenHash.set(p.tokenHash, p.id);
      if (!p.returned) this.fresh.add(p.id);
    }
    for (const s of data.sessions || []) {
      const { id, ...rest } = s;
      this.sessions.set(id, rest);
    }
    this.logEvents = Array.isArray(data.log) ? data.log.slice(-this.logMax) : [];
    this.qaLogEvents = Array.isArray(data.qaLog) ? data.qaLog.slice(-this.logMax) : [];
    this.nextPlayer = Number.isInteger(data.nextPlayer) ? data.nextPlayer : this.players.size + 1;
    for (const [install, seq, at, count] of Array.isArray(data.marks) ? data.marks : []) {
      this.marks.set(install, { seq, at, count });
    }
  }

  snapshot() {
    return {
      version: 1,
      gen: this.gen,
      nextPlayer: this.nextPlayer,
      players: [...this.players.values()],
      sessions: [...this.sessions.entries()].map(([id, s]) => ({ id, ...s })),
      log: this.logEvents,
      qaLog: this.qaLogEvents,
      marks: [...this.marks.entries()].map(([install, m]) => [install, m.seq, m.at, m.count]),
    };
  }

  snapshotText() {
    return JSON.stringify(this.snapshot(), null, 1);
  }

  newJournal(gen) {
    const journal = new Journal(this.journalFile, gen);
    journal.onFailure = (e) => {
      if (this.journal !== journal) return;
      this.broken = e;
      this.scheduleCheckpoint(RETRY_MS);
    };
    return journal;
  }

  // Records a change made in memory; with a data file it goes to the journal.
  record(change) {
    if (!this.journal || this.broken) return;
    this.journal.append(change);
    if (this.journal.size() > this.checkpointBytes) this.checkpoint();
    else this.scheduleCheckpoint(CHECKPOINT_EVERY_MS);
  }

  // Applies a change and records it.
  change(change) {
    const result = this.apply(change);
    this.record(change);
    return result;
  }

  // Resolves once every change made so far would survive a crash of the
  // server; rejects while the journal cannot be written (until the data
  // file has been written).
  durable() {
    if (!this.dataFile) return Promise.resolve();
    if (this.broken) return Promise.reject(this.broken);
    // While the data file is being written, what it takes in (changes the
    // old journal may have failed to keep) is durable only once it is.
    if (this.dataFileWritten) return Promise.all([this.dataFileWritten, this.journal.durable()]);
    return this.journal.durable();
  }

  // Writes the data file within ms (sooner if it was due sooner).
  scheduleCheckpoint(ms) {
    if (!this.dataFile || this.closing) return;
    const due = Date.now() + ms;
    if (this.checkpointTimer) {
      if (this.checkpointDue <= due) return;
      clearTimeout(this.checkpointTimer);
    }
    this.checkpointDue = due;
    this.checkpointTimer = setTimeout(() => {
      this.checkpointTimer = null;
      this.checkpoint();
    }, ms);
    this.checkpointTimer.unref();
  }

  // Writes the whole state to the data file and starts a new journal after
  // it. The state is taken at once; changes made meanwhile go to the new
  // journal, which starts once the data file is in place (their durable()
  // waits until then). Resolves once done, or after a failure (logged; the
  // changes since are then not durable, and it is tried again).
  checkpoint() {
    if (!this.dataFile) return Promise.resolve();
    if (this.checkpointing) {
      this.checkpointAgain = true;
      return this.checkpointing;
    }
    if (this.checkpointTimer) {
      clearTimeout(this.checkpointTimer);
      this.checkpointTimer = null;
    }
    const gen = this.gen + 1;
    const previous = this.gen;
    this.gen = gen;
    const text = this.snapshotText();
    const old = this.journal;
    const wasBroken = this.broken;
    this.journal = this.newJournal(gen);
    // Changes from now on wait in the new journal; they are durable once it
    // starts, not while the old one fails.
    this.broken = null;
    const written = (async () => {
      if (old) await old.close();
      await replaceFile(this.dataFile, text);
    })();
    this.dataFileWritten = written;
    written.catch(() => {});
    this.checkpointing = (async () => {
      try {
        await written;
      } catch (e) {
        log.error(`cannot write ${this.dataFile}: ${e.message}; reports are refused until it can be written`);
        this.gen = previous;
        this.broken = new Error(`cannot write ${this.dataFile}: ${e.message}`);
        this.journal.fail(this.broken);
        this.scheduleCheckpoint(RETRY_MS);
        return;
      }
      if (wasBroken) log.info(`${this.dataFile} written: reports are stored again`);
      await this.journal.start();
    })().finally(() => {
      this.checkpointing = null;
      this.dataFileWritten = null;
      if (this.checkpointAgain && !this.closing) {
        this.checkpointAgain = false;
        this.checkpoint();
      }
    });
    return this.checkpointing;
  }

  async saveNow() {
    await this.checkpoint();
  }

  async close() {
    if (!this.dataFile) return;
    while (this.checkpointing) await this.checkpointing;
    this.closing = true;
    if (this.checkpointTimer) clearTimeout(this.checkpointTimer);
    this.checkpointTimer = null;
    await this.checkpoint();
    if (this.journal) await this.journal.close();
  }

  // ---- changes

  // Applies one change to the state; the same at replay as when made.
  // Returns what the change's caller needs.
  apply(c) {
    switch (c.o) {
      case 'new': {
        const player = c.p;
        this.players.set(player.id, player);
        this.byTokenHash.set(player.tokenHash, player.id);
        if (!player.returned) this.fresh.add(player.id);
        this.nextPlayer = c.next;
        return undefined;
      }
      case 'back': {
        const player = this.players.get(c.id);
        if (player) player.returned = true;
        this.fresh.delete(c.id);
        return undefined;
      }
      case 'set': {
        const player = this.players.get(c.id);
        if (player) Object.assign(player, c.f);
        return undefined;
      }
      case 'drop':
        for (const id of c.ids) this.removePlayer(id);
        return undefined;
      case 'props': {
        if (c.m) this.raiseMark(c.m);
        const player = this.players.get(c.id);
        if (!player) return [];
        const changed = [];
        for (const [k, v] of Object.entries(c.kv)) {
          if (player.properties[k] === v) continue;
          player.properties[k] = v;
          player.scoreSince = { ...(player.scoreSince || {}), [k]: c.at };
          changed.push(k);
        }
        return changed;
      }
      case 'session':
        if (c.m) this.raiseMark(c.m);
        this.sessions.set(c.id, c.s);
        return c.id;
      case 'unsession':
        for (const id of c.ids) this.sessions.delete(id);
        return undefined;
      case 'log': {
        if (c.m) this.raiseMark(c.m);
        const rows = c.e.qa ? this.qaLogEvents : this.logEvents;
        rows.push(c.e);
        if (rows.length > this.logMax) rows.splice(0, rows.length - this.logMax);
        return undefined;
      }
      case 'unmark':
        for (const install of c.installs) this.marks.delete(install);
        return undefined;
      default:
        throw new Error(`unknown change ${JSON.stringify(c.o)}`);
    }
  }

  // ---- report marks

  // Whether a report numbered seq of install is new: above the install's
  // mark (reports of one install come in order; numbers may skip).
  isNew(mark) {
    const m = this.marks.get(mark.install);
    return !m || mark.seq > m.seq;
  }

  raiseMark([install, seq, at]) {
    const m = this.marks.get(install);
    this.marks.delete(install); // to the end: the most recently reported
    this.marks.set(install, { seq, at, count: (m ? m.count : 0) + 1 });
    while (this.marks.size > this.maxInstalls) this.marks.delete(this.marks.keys().next().value);
  }

  static markOf(mark, now) {
    return mark ? [mark.install, mark.seq, now] : undefined;
  }

  // ---- players

  async playerByToken(token) {
    if (typeof token !== 'string' || token === '') return null;
    const id = this.byTokenHash.get(hashToken(token));
    const player = id ? this.players.get(id) : null;
    if (player && !player.returned) this.change({ o: 'back', id });
    return publicPlayer(player);
  }

  async createPlayer(country, now) {
    const id = playerIdOf(this.nextPlayer);
    const token = newToken();
    const player = { id, tokenHash: hashToken(token), country, properties: {}, createdAt: now, lastSeenAt: now,
      returned: false };
    this.change({ o: 'new', p: player, next: this.nextPlayer + 1 });
    const over = [];
    const ids = this.fresh.values();
    for (let n = this.fresh.size; n > this.maxNewPlayers; n--) over.push(ids.next().value);
    if (over.length) this.change({ o: 'drop', ids: over });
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

  // Drops sessions not updated for sessionIdleMs, players that never came
  // back with their token and were not seen for playerIdleMs, and the
  // marks of installs that sent no report for installIdleMs; returns how
  // many of each went.
  async prune(now, { sessionIdleMs, playerIdleMs, installIdleMs = Infinity }) {
    const sessions = [];
    for (const [id, s] of this.sessions) if (now - (s.updatedAt || 0) > sessionIdleMs) sessions.push(id);
    if (sessions.length) this.change({ o: 'unsession', ids: sessions });
    const players = [];
    for (const id of this.fresh) {
      const p = this.players.get(id);
      if (!p || now - (p.lastSeenAt || 0) > playerIdleMs) players.push(id);
    }
    if (players.length) this.change({ o: 'drop', ids: players });
    const installs = [];
    for (const [install, m] of this.marks) {
      if (!(now - m.at > installIdleMs)) break; // least recently reported first
      installs.push(install);
    }
    if (installs.length) this.change({ o: 'unmark', installs });
    return { sessions: sessions.length, players: players.length, installs: installs.length };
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
    const { id: _id, properties, tokenHash, scoreSince, returned, ...rest } = fields;
    this.change({ o: 'set', id, f: rest });
  }

  async setProperties(id, keyValues, now = Date.now(), mark = null, { ranked = [], limit = 0 } = {}) {
    if (mark && !this.isNew(mark)) return null;
    const player = this.players.get(id);
    const kv = {};
    if (player) for (const [k, v] of Object.entries(keyValues)) if (player.properties[k] !== v) kv[k] = v;
    const moves = new Map();
    if (!mark && Object.keys(kv).length === 0) return { changed: [], moves };
    const changed = this.change({ o: 'props', id, kv, at: now, m: EmbeddedStore.markOf(mark, now) });
    // Boards follow from the properties (rebuilt from them at load).
    for (const prop of ranked) {
      if (changed.includes(prop)) moves.set(prop, this.place(prop, id, scoreOfText(keyValues[prop]), now, limit));
    }
    return { changed, moves };
  }

  // ---- sessions and log

  async recordGameSession(playerId, msg, now = Date.now(), mark = null, qa = null) {
    if (mark && !this.isNew(mark)) return null;
    let id = msg.sessionId;
    const known = id !== null && this.sessions.get(id);
    if (!known || known.playerId !== playerId) id = crypto.randomUUID();
    const s = { playerId, sessionTime: msg.sessionTime, launchCount: msg.launchCount, actions: msg.actions || [], updatedAt: now };
    if (qa) s.qa = qa;
    return this.change({ o: 'session', id, s, m: EmbeddedStore.markOf(mark, now) });
  }

  async addLogEvent(entry, mark = null) {
    if (mark && !this.isNew(mark)) return false;
    this.change({ o: 'log', e: entry, m: EmbeddedStore.markOf(mark, entry.at) });
    return true;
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
    return this.place(prop, id, score, since, limit);
  }

  place(prop, id, score, since, limit) {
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

  async countPlayersSeenSince(ms, { withQa = true } = {}) {
    let n = 0;
    for (const p of this.players.values()) if (p.lastSeenAt >= ms && (withQa || !p.qa)) n++;
    return n;
  }

  async playersSeenSince(ms, limit, { withQa = true } = {}) {
    return [...this.players.values()]
      .filter((p) => p.lastSeenAt >= ms && (withQa || !p.qa))
      .sort((a, b) => b.lastSeenAt - a.lastSeenAt)
      .slice(0, limit)
      .map(publicPlayer);
  }

  async qaPlayerIds() {
    return [...this.players.values()].filter((p) => p.qa).map((p) => p.id);
  }

  async recentSessions(limit, { withQa = true } = {}) {
    return [...this.sessions.entries()]
      .filter(([, s]) => withQa || !s.qa)
      .map(([id, s]) => ({ id, ...s }))
      .sort((a, b) => b.updatedAt - a.updatedAt)
      .slice(0, limit);
  }

  async recentLogEvents(limit, { withQa = true } = {}) {
    const newest = this.logEvents.slice(-limit).reverse();
    if (!withQa) return newest;
    return mergeNewestFirst(newest, this.qaLogEvents.slice(-limit).reverse()).slice(0, limit);
  }

  async debugState() {
    const installs = Object.create(null);
    for (const [install, m] of this.marks) installs[install] = { seq: m.seq, stored: m.count };
    return {
      players: [...this.players.values()].map(publicPlayer),
      sessions: [...this.sessions.entries()].map(([id, s]) => ({ id, ...s })),
      log: mergeNewestFirst([...this.logEvents].reverse(), [...this.qaLogEvents].reverse()).reverse(),
      installs,
    };
  }
}

module.exports = { DEFAULT_MAX_NEW_PLAYERS, DEFAULT_MAX_INSTALLS, EmbeddedStore, hashToken, newToken, playerIdOf };
