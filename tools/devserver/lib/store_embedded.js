'use strict';
// The embedded back end of the store (see store.js for the interface): the
// state in this process's memory. With a data file, every change is also
// appended to a journal beside it (FILE.journal, lib/journal.js) and the
// whole state is written to the data file now and then, after which the
// journal starts again; at start the data file is loaded and the journal
// replayed over it. Boards are not kept: they are rebuilt from the players'
// properties at load.
//
// The data file is JSON lines (lib/state_lines.js), written a piece at a
// time to a temporary file renamed over it, so a crash never leaves half a
// file and no state is too large to write. A checkpoint takes the state as
// it is when it starts and writes it while the server goes on: log rows,
// sessions and marks are never changed in place (a change replaces them),
// and a player about to change is written out first (preserve) if the
// checkpoint has not reached it yet. A data file of the earlier form (one
// JSON object) is still read, and written again in the new one.
//
// Every change goes through apply(change), both when it is made and when
// the journal is replayed, so a replay makes the state it recorded. A
// report (a log event, a session, a property update naming its install
// and number) and the raise of its install's mark are one change, one
// journal line: it is stored with its mark or not at all.
//
// Applications (lib/apps.js) are kept apart: each has its own players'
// list, sessions, log rows, report marks and boards (AppData); a change
// names its application as `a` (none: the default one, as in journals
// written before). Player ids are numbered across applications, so an id
// names one player, and a player record names its application as `app`
// (none: the default one).
//
// What a QA run stored carries its mark as the field qa: a player record,
// a session, a log row (a record without it is no QA run's, as every
// record written before the mark was). Log rows of QA runs are kept apart
// from the others, each list up to logMax rows and logMaxBytes, so a bot's
// flood of events never pushes the players' own out.
//
// Access tokens are never kept in the clear: a player record holds the
// SHA-256 of its token, and the token itself only travels in the
// init_session reply.
//
// Every operation costs what it changes or reads, not what a player or the
// store holds: a player's property count and bytes are kept beside it
// (sizes), log rows leave from the front of a list without moving the
// others, the oldest session leaves first past maxSessions.

const crypto = require('crypto');
const fs = require('fs');
const log = require('./logger');
const { BoardIndex } = require('./board_index');
const { scoreOfText, shiftWindow, shiftedRows } = require('./board_moves');
const { Journal } = require('./journal');
const { forEachLineSync, replaceFileWithLines, replaceFileWithLinesSync } = require('./lines');
const { DEFAULT_APP, MAX_APPS, appOfRecord } = require('./apps');
const { sizeOf } = require('./limits');
const lines = require('./state_lines');

// The data file is written again once the journal holds checkpointBytes
// (default DEFAULT_CHECKPOINT_BYTES), or CHECKPOINT_EVERY_MS after the
// first change it holds; while the journal cannot be written, every RETRY_MS.
const DEFAULT_CHECKPOINT_BYTES = 8 * 1024 * 1024;
const CHECKPOINT_EVERY_MS = 60 * 1000;
const RETRY_MS = 1000;
const DEFAULT_LOG_MAX_BYTES = 64 * 1024 * 1024;

const hashToken = (token) => crypto.createHash('sha256').update(token, 'utf8').digest('hex');
const newToken = () => crypto.randomBytes(32).toString('base64url');
const playerIdOf = (n) => `p${String(n).padStart(6, '0')}`;
const numberOfPlayerId = (id) => Number(String(id).slice(1)) || 0;
const bytesOf = (text) => Buffer.byteLength(text, 'utf8');

// What callers see of a player: everything but the token hash, the score
// times and the store's own marks (copies, so a caller cannot change the
// store by accident).
function publicPlayer(p) {
  if (!p) return null;
  const { tokenHash, scoreSince, returned, app, ...rest } = p;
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

// Log rows, oldest first, at most `max` of them and `maxBytes` of their
// texts: the oldest leave from the front (an index moves; the array is
// compacted now and then), so a row costs the same however many there are.
class LogRows {
  constructor(max, maxBytes) {
    this.rows = [];
    this.head = 0;
    this.bytes = 0;
    this.max = max;
    this.maxBytes = maxBytes;
  }

  get length() {
    return this.rows.length - this.head;
  }

  push(row) {
    this.rows.push(row);
    this.bytes += sizeOf(row);
    while (this.length > this.max || (this.bytes > this.maxBytes && this.length > 1)) this.shift();
  }

  shift() {
    const row = this.rows[this.head];
    this.rows[this.head++] = undefined;
    this.bytes -= sizeOf(row);
    if (this.head >= 1024 && this.head * 2 >= this.rows.length) {
      this.rows = this.rows.slice(this.head);
      this.head = 0;
    }
  }

  // The newest `limit`, newest first.
  newest(limit) {
    const out = [];
    for (let i = this.rows.length - 1; i >= this.head && out.length < limit; i--) out.push(this.rows[i]);
    return out;
  }

  // All of them, oldest first (the rows themselves: they are never changed).
  all() {
    return this.rows.slice(this.head);
  }
}

const DEFAULT_MAX_NEW_PLAYERS = 100000;
const DEFAULT_MAX_INSTALLS = 100000;
const DEFAULT_MAX_SESSIONS = 100000;

// One application's records.
class AppData {
  constructor(logMax, logMaxBytes) {
    this.ids = new Set(); // its players
    this.sessions = new Map(); // session id -> { playerId, sessionTime, launchCount, actions, updatedAt, qa? }, least recently updated first
    this.log = new LogRows(logMax, logMaxBytes);
    this.qaLog = new LogRows(logMax, logMaxBytes); // log rows of QA runs
    // Per install: the highest report number stored, when, and how many of
    // its reports were stored; least recently reported first (the cap drops
    // from the front, expiry looks there).
    this.marks = new Map(); // install -> { seq, at, count }
    this.boards = new Map(); // property -> BoardIndex
    // Remote config (lib/remote_config.js): its versions, oldest first, and
    // each experiment's players with the variant each was given.
    this.rcVersions = [];
    this.assignments = new Map(); // experiment -> Map player id -> { variant, at }
  }

  empty() {
    return this.ids.size === 0 && this.sessions.size === 0 && this.log.length === 0 && this.qaLog.length === 0 && this.marks.size === 0 &&
      this.rcVersions.length === 0 && this.assignments.size === 0;
  }
}

// What an application without records reads.
const NO_RECORDS = new AppData(0, 0);

class EmbeddedStore {
  constructor(dataFile, { logMax, logMaxBytes = DEFAULT_LOG_MAX_BYTES, rankedProperties = [], maxNewPlayers = DEFAULT_MAX_NEW_PLAYERS,
    maxInstalls = DEFAULT_MAX_INSTALLS, maxSessions = DEFAULT_MAX_SESSIONS, maxApps = MAX_APPS,
    checkpointBytes = DEFAULT_CHECKPOINT_BYTES, readOnly = false } = {}) {
    this.dataFile = dataFile;
    this.readOnly = readOnly;
    this.checkpointBytes = checkpointBytes;
    this.journalFile = dataFile ? `${dataFile}.journal` : null;
    this.logMax = logMax;
    this.logMaxBytes = logMaxBytes;
    this.rankedProperties = rankedProperties;
    // Players that never came back with their token, oldest first, across
    // applications: a client that connects again and again without one
    // makes a player each time, so they are capped (the oldest dropped
    // first) and expire (prune).
    this.maxNewPlayers = maxNewPlayers;
    this.maxInstalls = maxInstalls;
    this.maxSessions = maxSessions;
    this.maxApps = maxApps;
    this.fresh = new Set();
    this.players = new Map(); // id -> player record (with tokenHash, scoreSince, app)
    this.byTokenHash = new Map(); // token hash -> id
    this.sizes = new Map(); // id -> { n, bytes } of its properties, made when first needed
    this.appData = new Map(); // application -> AppData
    this.views = new Map(); // application -> EmbeddedApp
    this.nextPlayer = 1;
    this.gen = 0; // generation of the data file, continued by the journal
    this.journal = null;
    this.broken = null; // why changes are not durable now (the journal failed)
    this.checkpointing = null; // the data file being written and the journal started after it
    this.dataFileWritten = null; // the data file being written
    this.checkpointAgain = false;
    this.checkpointTimer = null;
    this.checkpointDue = 0;
    this.closing = false;
    this.cow = null; // the players a running checkpoint has still to write ({ pending, kept })
    if (dataFile) this.load();
    this.rebuildBoards();
  }

  // The records of an application (made at its first record).
  data(app) {
    let d = this.appData.get(app);
    if (!d) {
      d = new AppData(this.logMax, this.logMaxBytes);
      // A new application's boards are empty; those of a loaded state are
      // made from its players once it is loaded (rebuildBoards).
      for (const prop of this.rankedProperties) d.boards.set(prop, new BoardIndex());
      this.appData.set(app, d);
    }
    return d;
  }

  // The store as one application sees it (the interface of store.js).
  app(app = DEFAULT_APP) {
    let view = this.views.get(app);
    if (!view) {
      view = new EmbeddedApp(this, app);
      this.views.set(app, view);
    }
    return view;
  }

  // The applications the store holds records of.
  async apps() {
    return [...this.appData.entries()].filter(([, d]) => !d.empty()).map(([app]) => app);
  }

  // Whether an application may store records: one it holds already, or a
  // new one while there are fewer than maxApps.
  async admitApp(app) {
    return this.appData.has(app) || this.appData.size < this.maxApps;
  }

  // ---- the data file and the journal

  load() {
    let baseReadable = true;
    let rewrite = false;
    try {
      const read = this.readDataFile();
      this.gen = read.gen;
      rewrite = read.rewrite;
    } catch (e) {
      this.clear();
      this.gen = 0;
      // Read for an export: a file that cannot be read is no empty state.
      if (this.readOnly && e.code !== 'ENOENT') throw new Error(`${this.dataFile} is not valid state (${e.message})`);
      if (e.code !== 'ENOENT') {
        baseReadable = false;
        const aside = `${this.dataFile}.corrupt-${Date.now()}`;
        log.error(`${this.dataFile} is not valid state (${e.message}); moved to ${aside}, starting empty`);
        try { fs.renameSync(this.dataFile, aside); } catch (_) { /* left where it is */ }
      }
    }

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
    this.sortFresh();
    if (this.players.size || replayed) log.info(`loaded ${this.players.size} players from ${this.dataFile}`);
    if (this.readOnly) {
      if (!journal && !fs.existsSync(this.dataFile)) throw new Error(`there is no state at ${this.dataFile} (nor its journal)`);
      if (keepAside || rewrite) {
        throw new Error(`${this.dataFile} or its journal is damaged (the lines above), or a checkpoint replaced them while they were read; export again, or start a server on it, which sets the damage aside`);
      }
      return;
    }
    if (journal && keepAside) {
      // Kept for a look; a new journal takes its place below.
      const aside = `${this.journalFile}.corrupt-${Date.now()}`;
      log.error(`${this.journalFile} moved to ${aside}`);
      try { fs.renameSync(this.journalFile, aside); } catch (e) { log.error(`cannot move ${this.journalFile}: ${e.message}`); }
    }

    if (!rewrite && (!journal || (journal.gen === this.gen && journal.records.length === 0 && !journal.damaged && !journal.torn))) {
      // Nothing to fold in: go on with this journal, or start one.
      this.journal = this.newJournal(this.gen);
      if (journal) this.journal.resume(journal.bytes);
      else this.journal.start();
      return;
    }
    // The state now, in a new data file, and a new journal after it.
    this.gen += 1;
    try {
      replaceFileWithLinesSync(this.dataFile, this.snapshotLines());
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

  // Loads the data file into the (empty) state: { gen, rewrite }, rewrite
  // saying it should be written again (an earlier form, or lines that could
  // not be read: those are left out, the file copied aside first). Throws
  // when the file is none of the state's forms.
  readDataFile() {
    let first = null;
    forEachLineSync(this.dataFile, (line) => {
      try {
        first = JSON.parse(line);
      } catch (e) { /* not the lines form */ }
      return false;
    });
    if (!first || first.state !== lines.STATE_FORMAT) return this.readObjectFile();
    const gen = Number.isInteger(first.gen) ? first.gen : 0;
    let bad = 0;
    forEachLineSync(this.dataFile, (text, number, torn) => {
      if (number === 1) return;
      let v;
      try {
        v = JSON.parse(text);
      } catch (e) {
        v = null;
      }
      const error = torn ? 'cut off' : (v === null ? 'not JSON' : lines.lineError(v, false));
      if (error) {
        if (bad++ < 10) log.error(`${this.dataFile}: line ${number} is ${error}; left out`);
        return;
      }
      this.loadLine(v);
    });
    this.nextPlayer = Math.max(first.nextPlayer, this.nextPlayer);
    if (bad && !this.readOnly) {
      const aside = `${this.dataFile}.corrupt-${Date.now()}`;
      log.error(`${this.dataFile}: ${bad} lines left out; the file is copied to ${aside}`);
      try { fs.copyFileSync(this.dataFile, aside); } catch (e) { log.error(`cannot copy ${this.dataFile}: ${e.message}`); }
    }
    return { gen, rewrite: bad > 0 };
  }

  // A data file of the earlier form: one JSON object (the default application's).
  readObjectFile() {
    const data = JSON.parse(fs.readFileSync(this.dataFile, 'utf8'));
    if (data === null || typeof data !== 'object' || Array.isArray(data)) throw new Error('not a JSON object');
    for (const p of data.players || []) {
      // Records from before the rule lose nothing: taken as returned.
      if (p.returned === undefined) p.returned = true;
      this.addPlayer(p);
    }
    const d = this.data(DEFAULT_APP);
    const sessions = (data.sessions || []).slice().sort((a, b) => (a.updatedAt || 0) - (b.updatedAt || 0));
    for (const s of sessions) {
      const { id, ...rest } = s;
      d.sessions.set(id, rest);
    }
    for (const row of Array.isArray(data.log) ? data.log : []) d.log.push(row);
    for (const row of Array.isArray(data.qaLog) ? data.qaLog : []) d.qaLog.push(row);
    this.nextPlayer = Number.isInteger(data.nextPlayer) ? data.nextPlayer : this.players.size + 1;
    for (const [install, seq, at, count] of Array.isArray(data.marks) ? data.marks : []) {
      d.marks.set(install, { seq, at, count });
    }
    return { gen: Number.isInteger(data.gen) ? data.gen : 0, rewrite: false };
  }

  clear() {
    this.players.clear();
    this.byTokenHash.clear();
    this.fresh.clear();
    this.sizes.clear();
    this.appData.clear();
    this.views.clear();
    this.nextPlayer = 1;
  }

  addPlayer(p) {
    this.players.set(p.id, p);
    if (p.tokenHash) this.byTokenHash.set(p.tokenHash, p.id);
    if (!p.returned) this.fresh.add(p.id);
    this.data(appOfRecord(p.app)).ids.add(p.id);
  }

  // One record of the lines form (lib/state_lines.js) into the state: the
  // data file's and an import's.
  loadLine(v) {
    const app = v.app;
    const d = this.data(app);
    if (v.player) {
      const { scoreSince, ...rest } = v.player;
      const p = { ...rest, properties: { ...v.player.properties } };
      if (scoreSince) p.scoreSince = { ...scoreSince };
      if (app !== DEFAULT_APP) p.app = app;
      const old = this.players.get(p.id);
      if (old) this.removePlayer(p.id);
      this.addPlayer(p);
      this.nextPlayer = Math.max(this.nextPlayer, numberOfPlayerId(p.id) + 1);
    } else if (v.session) {
      const { id, qa, ...s } = v.session;
      if (qa) s.qa = qa;
      d.sessions.delete(id);
      d.sessions.set(id, s);
      this.capSessions(d);
    } else if (v.log) {
      (v.log.qa ? d.qaLog : d.log).push(v.log);
    } else if (v.mark) {
      const m = v.mark;
      d.marks.delete(m.install);
      d.marks.set(m.install, { seq: m.seq, at: m.at, count: m.stored });
    } else if (v.remoteConfig) {
      this.addVersion(d, v.remoteConfig);
    } else if (v.assignment) {
      const x = v.assignment;
      this.assign(d, x.experiment, x.playerId, x.variant, x.at);
    } else if (v.board) {
      // A board's order: each player's time on it (the score is its property's).
      for (const [id, , since] of v.rows) {
        const p = this.players.get(id);
        if (!p || appOfRecord(p.app) !== app) continue;
        p.scoreSince = { ...(p.scoreSince || {}), [v.board]: since };
      }
    }
  }

  // Fresh players oldest first, by their number (a load may list them otherwise).
  sortFresh() {
    if (this.fresh.size < 2) return;
    this.fresh = new Set([...this.fresh].sort((a, b) => numberOfPlayerId(a) - numberOfPlayerId(b)));
  }

  // Every application's boards of the ranking properties, made again from
  // its players' properties (after a load).
  rebuildBoards() {
    this.data(DEFAULT_APP);
    for (const [app, d] of this.appData) {
      d.boards.clear();
      for (const prop of this.rankedProperties) this.board(app, prop);
    }
  }

  // The state as lines of the data file (without boards: they follow from
  // the players), made as they are written. Players are written as they
  // are now, or as they were before a change made since (preserve).
  snapshotLines({ withBoards = false, extra = {} } = {}) {
    const ids = [...this.players.keys()];
    const cow = { pending: new Set(ids), kept: new Map() };
    this.cow = cow;
    const head = lines.header({ ...extra, nextPlayer: this.nextPlayer, ...(withBoards ? {} : { gen: this.gen }) });
    const apps = [...this.appData.entries()].sort(([a], [b]) => a - b).map(([app, d]) => ({
      app,
      sessions: [...d.sessions.entries()],
      rows: d.log.all(),
      qaRows: d.qaLog.all(),
      marks: [...d.marks.entries()],
      rcVersions: d.rcVersions.slice(),
      assignments: [...d.assignments.entries()].map(([x, players]) => [x, [...players.entries()]]),
      boards: withBoards ? [...d.boards.entries()].map(([prop, index]) => [prop, index.slice(0, index.size)]) : [],
    }));
    const store = this;
    return (function* snapshot() {
      yield head;
      for (const id of ids) {
        let line = cow.kept.get(id);
        if (line === undefined && cow.pending.has(id)) {
          const p = store.players.get(id);
          line = p ? lines.playerLine(appOfRecord(p.app), p) : null;
        }
        cow.pending.delete(id);
        cow.kept.delete(id);
        if (line) yield line;
      }
      if (store.cow === cow) store.cow = null;
      for (const a of apps) {
        for (const [prop, rows] of a.boards) {
          for (let i = 0; i < rows.length; i += lines.BOARD_ROWS_PER_LINE) {
            yield lines.boardLine(a.app, prop, rows.slice(i, i + lines.BOARD_ROWS_PER_LINE).map((r) => [r.id, r.score, r.since]));
          }
        }
        for (const [id, s] of a.sessions) yield lines.sessionLine(a.app, id, s);
        for (const row of a.rows) yield lines.logLine(a.app, row);
        for (const row of a.qaRows) yield lines.logLine(a.app, row);
        for (const [install, m] of a.marks) yield lines.markLine(a.app, install, m.seq, m.at, m.count);
        for (const r of a.rcVersions) yield lines.remoteConfigLine(a.app, r);
        for (const [x, players] of a.assignments) {
          for (const [id, { variant, at }] of players) yield lines.assignmentLine(a.app, x, id, variant, at);
        }
      }
    }());
  }

  // Before a player changes while a checkpoint runs: its line as it is now,
  // if the checkpoint has still to write it.
  preserve(id) {
    const cow = this.cow;
    if (!cow || !cow.pending.has(id)) return;
    cow.pending.delete(id);
    const p = this.players.get(id);
    if (p) cow.kept.set(id, lines.playerLine(appOfRecord(p.app), p));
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
    if (!this.dataFile || this.readOnly) return Promise.resolve();
    if (this.broken) return Promise.reject(this.broken);
    // While the data file is being written, what it takes in (changes the
    // old journal may have failed to keep) is durable only once it is.
    if (this.dataFileWritten) return Promise.all([this.dataFileWritten, this.journal.durable()]);
    return this.journal.durable();
  }

  // Writes the data file within ms (sooner if it was due sooner).
  scheduleCheckpoint(ms) {
    if (!this.dataFile || this.closing || this.readOnly) return;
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
  // it. The state is taken at once (its lines are made as the file is
  // written, from what was there when it started); changes made meanwhile
  // go to the new journal, which starts once the data file is in place
  // (their durable() waits until then). Resolves once done, or after a
  // failure (logged; the changes since are then not durable, and it is
  // tried again).
  checkpoint() {
    if (!this.dataFile || this.readOnly) return Promise.resolve();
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
    const snapshot = this.snapshotLines();
    const old = this.journal;
    const wasBroken = this.broken;
    this.journal = this.newJournal(gen);
    // Changes from now on wait in the new journal; they are durable once it
    // starts, not while the old one fails.
    this.broken = null;
    const written = (async () => {
      if (old) await old.close();
      await replaceFileWithLines(this.dataFile, snapshot);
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
      this.cow = null;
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
    if (!this.dataFile || this.readOnly) return;
    while (this.checkpointing) await this.checkpointing;
    this.closing = true;
    if (this.checkpointTimer) clearTimeout(this.checkpointTimer);
    this.checkpointTimer = null;
    await this.checkpoint();
    if (this.journal) await this.journal.close();
  }

  // ---- export and import (lib/export.js)

  // The whole state as lines of the export (boards included), made as they are taken.
  exportLines() {
    return this.snapshotLines({ withBoards: true, extra: { from: 'embedded', at: Date.now() } });
  }

  async isEmpty() {
    return this.players.size === 0 && [...this.appData.values()].every((d) => d.empty());
  }

  // Takes the records of an export, checked beforehand (lib/export.js),
  // into an empty store, then writes the data file: the header's
  // nextPlayer, then each record line.
  async importBegin(head) {
    this.nextPlayer = Math.max(this.nextPlayer, head.nextPlayer);
  }

  async importLines(batch) {
    for (const v of batch) this.loadLine(v);
  }

  async importEnd() {
    this.sortFresh();
    this.sizes.clear();
    this.rebuildBoards();
    await this.checkpoint();
  }

  // ---- changes

  // Applies one change to the state; the same at replay as when made.
  // Returns what the change's caller needs.
  apply(c) {
    switch (c.o) {
      case 'new': {
        this.addPlayer(c.p);
        this.nextPlayer = c.next;
        return undefined;
      }
      case 'back': {
        this.preserve(c.id);
        const player = this.players.get(c.id);
        if (player) player.returned = true;
        this.fresh.delete(c.id);
        return undefined;
      }
      case 'set': {
        this.preserve(c.id);
        const player = this.players.get(c.id);
        if (player) Object.assign(player, c.f);
        return undefined;
      }
      case 'drop':
        for (const id of c.ids) {
          this.preserve(id);
          this.removePlayer(id);
        }
        return undefined;
      case 'props': {
        const d = this.data(c.a || DEFAULT_APP);
        if (c.m) this.raiseMark(d, c.m);
        const player = this.players.get(c.id);
        if (!player) return [];
        this.preserve(c.id);
        const size = this.sizes.get(c.id);
        const since = player.scoreSince || (player.scoreSince = {});
        const changed = [];
        for (const [k, v] of Object.entries(c.kv)) {
          const old = player.properties[k];
          if (old === v) continue;
          if (size) {
            if (old === undefined) {
              size.n += 1;
              size.bytes += bytesOf(k) + bytesOf(v);
            } else {
              size.bytes += bytesOf(v) - bytesOf(old);
            }
          }
          player.properties[k] = v;
          since[k] = c.at;
          changed.push(k);
        }
        return changed;
      }
      case 'session': {
        const d = this.data(c.a || DEFAULT_APP);
        if (c.m) this.raiseMark(d, c.m);
        // To the end: the most recently updated.
        d.sessions.delete(c.id);
        d.sessions.set(c.id, c.s);
        this.capSessions(d);
        return c.id;
      }
      case 'unsession': {
        const d = this.data(c.a || DEFAULT_APP);
        for (const id of c.ids) d.sessions.delete(id);
        return undefined;
      }
      case 'log': {
        const d = this.data(c.a || DEFAULT_APP);
        if (c.m) this.raiseMark(d, c.m);
        (c.e.qa ? d.qaLog : d.log).push(c.e);
        return undefined;
      }
      case 'rc':
        this.addVersion(this.data(c.a || DEFAULT_APP), c.r);
        return c.r.version;
      case 'assign':
        this.assign(this.data(c.a || DEFAULT_APP), c.x, c.id, c.v, c.at);
        return undefined;
      case 'unmark': {
        const d = this.data(c.a || DEFAULT_APP);
        for (const install of c.installs) d.marks.delete(install);
        return undefined;
      }
      default:
        throw new Error(`unknown change ${JSON.stringify(c.o)}`);
    }
  }

  // A remote-config version, in its place by number (one already there stays).
  addVersion(d, r) {
    const list = d.rcVersions;
    if (list.length === 0 || list[list.length - 1].version < r.version) {
      list.push(r);
      return;
    }
    if (list.some((x) => x.version === r.version)) return;
    list.push(r);
    list.sort((a, b) => a.version - b.version);
  }

  assign(d, experiment, playerId, variant, at) {
    let players = d.assignments.get(experiment);
    if (!players) {
      players = new Map();
      d.assignments.set(experiment, players);
    }
    if (!players.has(playerId)) players.set(playerId, { variant, at });
  }

  capSessions(d) {
    while (d.sessions.size > this.maxSessions) d.sessions.delete(d.sessions.keys().next().value);
  }

  // The count and bytes of a player's properties (counted once, then kept up).
  sizeOfProperties(player) {
    let size = this.sizes.get(player.id);
    if (!size) {
      size = { n: 0, bytes: 0 };
      for (const [k, v] of Object.entries(player.properties)) {
        size.n += 1;
        size.bytes += bytesOf(k) + bytesOf(v);
      }
      this.sizes.set(player.id, size);
    }
    return size;
  }

  // ---- report marks

  raiseMark(d, [install, seq, at]) {
    const m = d.marks.get(install);
    d.marks.delete(install); // to the end: the most recently reported
    d.marks.set(install, { seq, at, count: (m ? m.count : 0) + 1 });
    while (d.marks.size > this.maxInstalls) d.marks.delete(d.marks.keys().next().value);
  }

  static markOf(mark, now) {
    return mark ? [mark.install, mark.seq, now] : undefined;
  }

  removePlayer(id) {
    const player = this.players.get(id);
    this.fresh.delete(id);
    if (!player) return;
    this.players.delete(id);
    this.sizes.delete(id);
    if (player.tokenHash) this.byTokenHash.delete(player.tokenHash);
    const d = this.appData.get(appOfRecord(player.app));
    if (d) {
      d.ids.delete(id);
      for (const index of d.boards.values()) index.set(id, null);
    }
  }

  // Drops, in every application, sessions not updated for sessionIdleMs,
  // the marks of installs that sent no report for installIdleMs, and
  // players that never came back with their token and were not seen for
  // playerIdleMs; returns how many of each went.
  async prune(now, { sessionIdleMs, playerIdleMs, installIdleMs = Infinity }) {
    let sessionCount = 0;
    let installCount = 0;
    for (const [app, d] of this.appData) {
      const a = app === DEFAULT_APP ? undefined : app;
      const sessions = [];
      for (const [id, s] of d.sessions) {
        if (!(now - (s.updatedAt || 0) > sessionIdleMs)) break; // least recently updated first
        sessions.push(id);
      }
      if (sessions.length) this.change({ o: 'unsession', ids: sessions, a });
      sessionCount += sessions.length;
      const installs = [];
      for (const [install, m] of d.marks) {
        if (!(now - m.at > installIdleMs)) break; // least recently reported first
        installs.push(install);
      }
      if (installs.length) this.change({ o: 'unmark', installs, a });
      installCount += installs.length;
    }
    const players = [];
    for (const id of this.fresh) {
      const p = this.players.get(id);
      if (!p || now - (p.lastSeenAt || 0) > playerIdleMs) players.push(id);
    }
    if (players.length) this.change({ o: 'drop', ids: players });
    return { sessions: sessionCount, players: players.length, installs: installCount };
  }

  // The board of a property in an application, built from its players'
  // properties the first time.
  board(app, prop) {
    const d = this.appData.get(app);
    if (!d) return new BoardIndex(); // nobody of it yet: an empty board, not kept
    let index = d.boards.get(prop);
    if (!index) {
      index = new BoardIndex();
      for (const id of d.ids) {
        const p = this.players.get(id);
        const score = p ? scoreOfText(p.properties[prop]) : null;
        if (score !== null) index.set(p.id, score, (p.scoreSince && p.scoreSince[prop]) || 0);
      }
      d.boards.set(prop, index);
    }
    return index;
  }

  async debugState() {
    const installs = Object.create(null);
    const players = [];
    const sessions = [];
    let rows = [];
    for (const [app, d] of [...this.appData.entries()].sort(([a], [b]) => a - b)) {
      for (const [install, m] of d.marks) installs[app === DEFAULT_APP ? install : `${install}@${app}`] = { seq: m.seq, stored: m.count };
      for (const id of d.ids) players.push(publicPlayer(this.players.get(id)));
      for (const [id, s] of d.sessions) sessions.push({ id, ...s });
      rows = rows.concat(mergeNewestFirst(d.log.all().reverse(), d.qaLog.all().reverse()).reverse());
    }
    return { players, sessions, log: rows, installs };
  }
}

// The store as one application sees it: every operation of store.js's
// interface, on that application's records only (a player of another
// application is not there for it).
class EmbeddedApp {
  constructor(store, app) {
    this.store = store;
    this.app = app;
    this.a = app === DEFAULT_APP ? undefined : app; // as changes name it
  }

  // Its records to read (the store's changes make them when first written).
  get d() {
    return this.store.appData.get(this.app) || NO_RECORDS;
  }

  // A player record of this application, or undefined.
  mine(id) {
    const p = this.store.players.get(id);
    return p && appOfRecord(p.app) === this.app ? p : undefined;
  }

  isNew(mark) {
    const m = this.d.marks.get(mark.install);
    return !m || mark.seq > m.seq;
  }

  // ---- players

  async playerByToken(token) {
    if (typeof token !== 'string' || token === '') return null;
    const id = this.store.byTokenHash.get(hashToken(token));
    const player = id ? this.mine(id) : undefined;
    if (player && !player.returned) this.store.change({ o: 'back', id });
    return publicPlayer(player);
  }

  async createPlayer(country, now) {
    const { store } = this;
    const id = playerIdOf(store.nextPlayer);
    const token = newToken();
    const player = { id, tokenHash: hashToken(token), country, properties: {}, createdAt: now, lastSeenAt: now, returned: false };
    if (this.a) player.app = this.a;
    store.change({ o: 'new', p: player, next: store.nextPlayer + 1 });
    const over = [];
    const ids = store.fresh.values();
    for (let n = store.fresh.size; n > store.maxNewPlayers; n--) over.push(ids.next().value);
    if (over.length) store.change({ o: 'drop', ids: over });
    return { player: publicPlayer(player), token };
  }

  async getPlayer(id) {
    return publicPlayer(this.mine(id));
  }

  async getPlayers(ids) {
    return ids.map((id) => publicPlayer(this.mine(id)));
  }

  async playerCards(ids, names) {
    return ids.map((id) => {
      const p = this.mine(id);
      if (!p) return null;
      const properties = {};
      for (const n of names) if (Object.prototype.hasOwnProperty.call(p.properties, n)) properties[n] = p.properties[n];
      return { id, country: p.country, qa: p.qa || null, properties };
    });
  }

  async findPlayer(id) {
    return this.getPlayer(id);
  }

  async updatePlayer(id, fields) {
    if (!this.mine(id)) return;
    const { id: _id, properties, tokenHash, scoreSince, returned, app, ...rest } = fields;
    this.store.change({ o: 'set', id, f: rest });
  }

  // limits: { properties, propertyBytes } a player may hold; a change past
  // them (one that adds to what is over) is refused: { refused: reason }.
  async setProperties(id, keyValues, now = Date.now(), mark = null, { ranked = [], limit = 0, limits = null } = {}) {
    if (mark && !this.isNew(mark)) return null;
    const player = this.mine(id);
    const kv = {};
    let addN = 0;
    let addBytes = 0;
    if (player) {
      for (const [k, v] of Object.entries(keyValues)) {
        const old = player.properties[k];
        if (old === v) continue;
        kv[k] = v;
        if (old === undefined) {
          addN += 1;
          addBytes += bytesOf(k) + bytesOf(v);
        } else {
          addBytes += bytesOf(v) - bytesOf(old);
        }
      }
    }
    if (player && limits) {
      const size = this.store.sizeOfProperties(player);
      if (addN > 0 && size.n + addN > limits.properties) {
        return { refused: `update_property would give player ${id} ${size.n + addN} properties (at most ${limits.properties})` };
      }
      if (addBytes > 0 && size.bytes + addBytes > limits.propertyBytes) {
        return { refused: `update_property would give player ${id} ${size.bytes + addBytes} bytes of properties (at most ${limits.propertyBytes})` };
      }
    }
    const moves = new Map();
    if (!mark && Object.keys(kv).length === 0) return { changed: [], moves };
    const changed = this.store.change({ o: 'props', id, kv, at: now, m: EmbeddedStore.markOf(mark, now), a: this.a });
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
    const known = id !== null && this.d.sessions.get(id);
    if (!known || known.playerId !== playerId) id = crypto.randomUUID();
    const s = { playerId, sessionTime: msg.sessionTime, launchCount: msg.launchCount, actions: msg.actions || [], updatedAt: now };
    if (qa) s.qa = qa;
    return this.store.change({ o: 'session', id, s, m: EmbeddedStore.markOf(mark, now), a: this.a });
  }

  async addLogEvent(entry, mark = null) {
    if (mark && !this.isNew(mark)) return false;
    this.store.change({ o: 'log', e: entry, m: EmbeddedStore.markOf(mark, entry.at), a: this.a });
    return true;
  }

  // ---- boards

  async setScore(prop, id, score, since, limit) {
    return this.place(prop, id, score, since, limit);
  }

  place(prop, id, score, since, limit) {
    const index = this.store.board(this.app, prop);
    const { from, to } = index.set(id, this.mine(id) ? score : null, since);
    const total = index.size;
    const window = shiftWindow(from, to, total, limit);
    const ids = index.slice(window.lo, window.hi + 1).map((r) => r.id);
    return { from: from + 1, to: to + 1, total, shifted: shiftedRows(window, ids) };
  }

  async rankOf(prop, id) {
    return this.store.board(this.app, prop).positionOf(id) + 1;
  }

  async total(prop) {
    return this.store.board(this.app, prop).size;
  }

  async rows(prop, start, count) {
    return this.store.board(this.app, prop).slice(start, start + count).map((r, i) => ({ id: r.id, rank: start + i + 1, score: r.score }));
  }

  async rowsByScore(prop, q, offset, count) {
    const index = this.store.board(this.app, prop);
    // Best first: from the highest score allowed down to the lowest.
    const first = index.firstAtOrBelow(q.endScore, q.endScoreInclusive);
    const end = index.firstAtOrBelow(q.startScore, !q.startScoreInclusive);
    const start = first + offset;
    return index.slice(start, Math.min(end, start + count)).map((r, i) => ({ id: r.id, rank: start + i + 1, score: r.score }));
  }

  // ---- dashboards and tools

  * appPlayers(withQa) {
    for (const id of this.d.ids) {
      const p = this.store.players.get(id);
      if (p && (withQa || !p.qa)) yield p;
    }
  }

  async countPlayersSeenSince(ms, { withQa = true } = {}) {
    let n = 0;
    for (const p of this.appPlayers(withQa)) if (p.lastSeenAt >= ms) n++;
    return n;
  }

  async playersSeenSince(ms, limit, { withQa = true } = {}) {
    return [...this.appPlayers(withQa)]
      .filter((p) => p.lastSeenAt >= ms)
      .sort((a, b) => b.lastSeenAt - a.lastSeenAt)
      .slice(0, limit)
      .map(publicPlayer);
  }

  async qaPlayerIds() {
    const out = [];
    for (const p of this.appPlayers(true)) if (p.qa) out.push(p.id);
    return out;
  }

  async recentSessions(limit, { withQa = true } = {}) {
    // Least recently updated first: the newest are at the end.
    const entries = [...this.d.sessions.entries()];
    const out = [];
    for (let i = entries.length - 1; i >= 0 && out.length < limit; i--) {
      const [id, s] = entries[i];
      if (withQa || !s.qa) out.push({ id, ...s });
    }
    return out;
  }

  async recentLogEvents(limit, { withQa = true } = {}) {
    const newest = this.d.log.newest(limit);
    if (!withQa) return newest;
    return mergeNewestFirst(newest, this.d.qaLog.newest(limit)).slice(0, limit);
  }

  // ---- remote config (lib/remote_config.js)

  // The number of the newest version, 0 when there is none.
  async remoteConfigSeq() {
    const list = this.d.rcVersions;
    return list.length ? list[list.length - 1].version : 0;
  }

  async remoteConfigHead() {
    const list = this.d.rcVersions;
    return list.length ? list[list.length - 1] : null;
  }

  async remoteConfigVersion(version) {
    return this.d.rcVersions.find((r) => r.version === version) || null;
  }

  async remoteConfigVersions() {
    return this.d.rcVersions.slice();
  }

  // Publishes `make(version, head)`'s record as the next version (after
  // `first`, kept as version 1, when there is none yet); resolves with its number.
  async publishRemoteConfig(make, first = null) {
    // In one step (no await between the read and the change): two publishes
    // never take one number.
    if (this.d.rcVersions.length === 0 && first) this.store.change({ o: 'rc', r: first, a: this.a });
    const list = this.d.rcVersions;
    const head = list.length ? list[list.length - 1] : null;
    const record = make(head ? head.version + 1 : 1, head);
    return this.store.change({ o: 'rc', r: record, a: this.a });
  }

  // The variant a player was given in an experiment: the one recorded, else
  // `variant`, recorded now.
  async assignVariant(experiment, playerId, variant, at) {
    const players = this.d.assignments.get(experiment);
    const known = players && players.get(playerId);
    if (known) return known.variant;
    this.store.change({ o: 'assign', x: experiment, id: playerId, v: variant, at, a: this.a });
    return variant;
  }

  async assignedVariant(experiment, playerId) {
    const players = this.d.assignments.get(experiment);
    const known = players && players.get(playerId);
    return known ? known.variant : null;
  }

  // [{ playerId, variant, at }] of an experiment.
  async assignments(experiment) {
    const players = this.d.assignments.get(experiment);
    return players ? [...players.entries()].map(([playerId, { variant, at }]) => ({ playerId, variant, at })) : [];
  }
}

module.exports = {
  DEFAULT_MAX_NEW_PLAYERS, DEFAULT_MAX_INSTALLS, DEFAULT_MAX_SESSIONS, EmbeddedStore, hashToken, newToken, playerIdOf, numberOfPlayerId,
};
