'use strict';
// The store's state as JSON lines, one record a line, the same for both
// back ends: the embedded store's data file (--data FILE) and the export
// (--export FILE, read back by --import FILE) on either store. No line holds
// more than one record, so a state of any size is written and read without
// one string of its size.
//
// The first line is the header:
//   { "state": 2, "nextPlayer": N, "gen": G (data file), "from": "embedded"|"redis",
//     "at": ms (export) }
// then, each with the application it belongs to ("app", from 1):
//   { "app", "player": { id, tokenHash, country, createdAt, lastSeenAt, platform,
//       version, appId, packageName, advertId, timeZone, launchCount, remoteConfigId,
//       remoteConfigVersion (the remote-config version it last fetched), qa, returned,
//       properties: { name: text }, scoreSince?: { name: ms } } }
//   { "app", "board": PROPERTY, "rows": [[player id, score, since ms], ...] }   best first,
//       at most BOARD_ROWS_PER_LINE a line (the export; the data file's boards
//       are made again from the players' properties)
//   { "app", "session": { id, playerId, sessionTime, launchCount, actions, updatedAt, qa } }
//       least recently updated first
//   { "app", "log": { playerId, at, qa?, ...the client's pairs } }   oldest first
//   { "app", "mark": { install, seq, at, stored } }   least recently reporting first
//   { "app", "remoteConfig": { version, at, author, note, action, from, template, diff } }
//       a version of the remote config (lib/remote_config.js), oldest first
//   { "app", "assignment": { experiment, playerId, variant, at } }   a player's
//       variant in an experiment, recorded at its first fetch
// A player's token is there only as its SHA-256 (tokenHash); returned says
// it came back with its token at least once (players that never did are
// capped and expire). Fields a record lacks are null.

const STATE_FORMAT = 2;
const BOARD_ROWS_PER_LINE = 1000;

const TEXT_FIELDS = ['country', 'packageName', 'advertId', 'timeZone', 'qa'];
const NUMBER_FIELDS = ['createdAt', 'lastSeenAt', 'platform', 'version', 'appId', 'launchCount', 'remoteConfigId', 'remoteConfigVersion'];
const INSTALL_PATTERN = /^[A-Za-z0-9_-]{1,64}$/;
const MAX_ID = 200;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const textOrNull = (v) => (typeof v === 'string' ? v : null);
const numberOrNull = (v) => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// A player as a line holds it, from a record of either back end.
function playerRecord(p) {
  const out = { id: p.id, tokenHash: textOrNull(p.tokenHash) };
  for (const f of TEXT_FIELDS) out[f] = textOrNull(p[f]);
  for (const f of NUMBER_FIELDS) out[f] = numberOrNull(p[f]);
  out.returned = p.returned !== false;
  const properties = {};
  for (const k of Object.keys(p.properties || {}).sort()) properties[k] = p.properties[k];
  out.properties = properties;
  if (isObject(p.scoreSince) && Object.keys(p.scoreSince).length) out.scoreSince = { ...p.scoreSince };
  return out;
}

function sessionRecord(id, s) {
  return {
    id,
    playerId: s.playerId,
    sessionTime: s.sessionTime,
    launchCount: s.launchCount,
    actions: s.actions || [],
    updatedAt: s.updatedAt,
    qa: textOrNull(s.qa),
  };
}

const header = (fields) => JSON.stringify({ state: STATE_FORMAT, ...fields });
const playerLine = (app, p) => JSON.stringify({ app, player: playerRecord(p) });
const sessionLine = (app, id, s) => JSON.stringify({ app, session: sessionRecord(id, s) });
const logLine = (app, row) => JSON.stringify({ app, log: row });
const markLine = (app, install, seq, at, stored) => JSON.stringify({ app, mark: { install, seq, at, stored } });
const boardLine = (app, property, rows) => JSON.stringify({ app, board: property, rows });
const remoteConfigLine = (app, record) => JSON.stringify({ app, remoteConfig: record });
const assignmentLine = (app, experiment, playerId, variant, at) => JSON.stringify({ app, assignment: { experiment, playerId, variant, at } });

// Why a line read from a file is not a record of this format (null when it
// is one). `first` says it is the file's first line, the header.
function lineError(v, first) {
  if (!isObject(v)) return 'not a JSON object';
  if (first) {
    if (v.state !== STATE_FORMAT) return `not a state file of format ${STATE_FORMAT} (its first line has no "state": ${STATE_FORMAT})`;
    if (!Number.isSafeInteger(v.nextPlayer) || v.nextPlayer < 1) return 'the header\'s nextPlayer is not a number from 1';
    return null;
  }
  if (!Number.isInteger(v.app) || v.app < 1 || v.app > 2 ** 31 - 1) return 'no application id ("app", from 1)';
  const id = (x) => typeof x === 'string' && x !== '' && x.length <= MAX_ID;
  if (v.player !== undefined) {
    const p = v.player;
    if (!isObject(p) || !id(p.id)) return 'a player without an id';
    if (p.tokenHash !== null && !(typeof p.tokenHash === 'string' && /^[0-9a-f]{64}$/.test(p.tokenHash))) return `player ${p.id}: tokenHash is not a SHA-256`;
    for (const f of TEXT_FIELDS) if (p[f] !== null && p[f] !== undefined && typeof p[f] !== 'string') return `player ${p.id}: ${f} is not a text`;
    for (const f of NUMBER_FIELDS) if (p[f] !== null && p[f] !== undefined && numberOrNull(p[f]) === null) return `player ${p.id}: ${f} is not a number`;
    if (typeof p.returned !== 'boolean') return `player ${p.id}: returned is not true or false`;
    if (!isObject(p.properties) || !Object.values(p.properties).every((x) => typeof x === 'string')) return `player ${p.id}: properties are not texts`;
    if (p.scoreSince !== undefined && !(isObject(p.scoreSince) && Object.values(p.scoreSince).every((x) => numberOrNull(x) !== null))) {
      return `player ${p.id}: scoreSince is not numbers`;
    }
    return null;
  }
  if (v.session !== undefined) {
    const s = v.session;
    if (!isObject(s) || !id(s.id) || !id(s.playerId)) return 'a session without its id and player';
    if (numberOrNull(s.sessionTime) === null || !Number.isInteger(s.launchCount) || numberOrNull(s.updatedAt) === null) return `session ${s.id}: a field is not a number`;
    if (!Array.isArray(s.actions) || !s.actions.every(Number.isInteger)) return `session ${s.id}: actions are not integers`;
    if (s.qa !== null && s.qa !== undefined && typeof s.qa !== 'string') return `session ${s.id}: qa is not a text`;
    return null;
  }
  if (v.log !== undefined) {
    const e = v.log;
    if (!isObject(e) || numberOrNull(e.at) === null) return 'a log row without its time';
    for (const [k, x] of Object.entries(e)) {
      if (k === 'at') continue;
      if (typeof x !== 'string' && !(k === 'playerId' && x === null)) return `a log row's "${k}" is not a text`;
    }
    return null;
  }
  if (v.mark !== undefined) {
    const m = v.mark;
    if (!isObject(m) || typeof m.install !== 'string' || !INSTALL_PATTERN.test(m.install)) return 'a mark without its install';
    if (!Number.isSafeInteger(m.seq) || m.seq < 1 || numberOrNull(m.at) === null || !Number.isSafeInteger(m.stored) || m.stored < 0) {
      return `mark ${m.install}: seq, at or stored is not a number`;
    }
    return null;
  }
  if (v.board !== undefined) {
    if (typeof v.board !== 'string' || v.board === '' || !Array.isArray(v.rows)) return 'a board without its property and rows';
    for (const r of v.rows) {
      if (!Array.isArray(r) || r.length !== 3 || !id(r[0]) || numberOrNull(r[1]) === null || numberOrNull(r[2]) === null) {
        return `board ${v.board}: a row is not [player id, score, since]`;
      }
    }
    return null;
  }
  if (v.remoteConfig !== undefined) {
    const r = v.remoteConfig;
    if (!isObject(r) || !Number.isSafeInteger(r.version) || r.version < 1) return 'a remote-config version without its number';
    if (typeof r.at !== 'string' || !isObject(r.template) || !isObject(r.template.parameters)) return `remote-config version ${r.version}: no time or template`;
    return null;
  }
  if (v.assignment !== undefined) {
    const x = v.assignment;
    if (!isObject(x) || !id(x.experiment) || !id(x.playerId) || !id(x.variant)) return 'an assignment without its experiment, player and variant';
    if (typeof x.at !== 'string') return `assignment of ${x.playerId}: no time`;
    return null;
  }
  return 'a line of no kind this format knows (player, board, session, log, mark, remoteConfig, assignment)';
}

module.exports = {
  STATE_FORMAT,
  BOARD_ROWS_PER_LINE,
  TEXT_FIELDS,
  NUMBER_FIELDS,
  playerRecord,
  sessionRecord,
  header,
  playerLine,
  sessionLine,
  logLine,
  markLine,
  boardLine,
  remoteConfigLine,
  assignmentLine,
  lineError,
};
