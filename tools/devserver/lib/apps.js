'use strict';
// Several games on one server, told apart by their application id: the
// appId of a game's init_session (1 for Tarvel Lift). The store keeps every
// record of one application apart from the others' (players, boards,
// sessions, log events, report marks; lib/store.js), the dashboard shows
// one application at a time, and GET /remote-config?appId=N serves the
// file of that application.
//
// --apps LIST names the applications this server serves ("1,2" or
// "1=Tarvel Lift,2=Other Game", a name for the dashboard's title); an
// init_session naming another is refused. Without --apps every application
// id is served, up to MAX_APPS distinct ones.
//
// Records written before applications were told apart carry none: they are
// the default application's (1), and so is a game whose init_session names
// none (an older client) or names one below 1 (a game built without one).

const fs = require('fs');
const path = require('path');

const DEFAULT_APP = 1;
const DEFAULT_NAMES = Object.freeze({ 1: 'Tarvel Lift' });
const MAX_APPS = 1000;
const MAX_NAME = 80;

// The application of an init_session's appId.
function appOfInit(appId) {
  return Number.isInteger(appId) && appId >= 1 ? appId : DEFAULT_APP;
}

// The application of a stored record's app field (absent: the default one).
function appOfRecord(app) {
  if (app === undefined || app === null || app === '') return DEFAULT_APP;
  const n = Number(app);
  return Number.isInteger(n) && n >= 1 && n <= 2 ** 31 - 1 ? n : DEFAULT_APP;
}

// --apps "1,2=Other Game": Map id -> name (null when none is given).
function parseApps(text) {
  const apps = new Map();
  for (const part of String(text).split(',')) {
    const m = /^\s*(\d{1,10})\s*(?:=(.*))?$/.exec(part);
    const id = m ? Number(m[1]) : NaN;
    if (!m || !(id >= 1 && id <= 2 ** 31 - 1)) throw new Error(`--apps needs ID[=NAME],... with ids from 1, got "${part.trim()}"`);
    const name = m[2] === undefined ? null : m[2].trim();
    if (name !== null && (name === '' || name.length > MAX_NAME)) throw new Error(`--apps: the name of ${id} must be 1 to ${MAX_NAME} characters`);
    apps.set(id, name);
  }
  if (apps.size === 0) throw new Error('--apps needs at least one id');
  return apps;
}

class Apps {
  // listed: Map id -> name|null, or null to serve every application;
  // remoteConfig: the default remote-config file.
  constructor({ listed = null, remoteConfig = null } = {}) {
    this.listed = listed && listed.size ? listed : null;
    this.remoteConfig = remoteConfig;
  }

  serves(app) {
    return !this.listed || this.listed.has(app);
  }

  name(app) {
    return (this.listed && this.listed.get(app)) || DEFAULT_NAMES[app] || `Application ${app}`;
  }

  // The applications a dashboard offers: those listed, else those the store
  // holds records of and the default one; lowest id first.
  known(inStore = []) {
    const ids = this.listed ? [...this.listed.keys()] : [...new Set([DEFAULT_APP, ...inStore.map(appOfRecord)])];
    return ids.sort((a, b) => a - b).map((id) => ({ id, name: this.name(id) }));
  }

  // The remote-config file of an application: FILE's sibling with the id
  // before the extension (remote-config.2.json) when there is one, else FILE.
  remoteConfigFile(app) {
    if (!this.remoteConfig) return null;
    const { dir, name, ext } = path.parse(this.remoteConfig);
    const own = path.join(dir, `${name}.${app}${ext}`);
    return fs.existsSync(own) ? own : this.remoteConfig;
  }
}

// The socket.io room of an application's connected players (pushes to all of them).
const roomOfApp = (app) => `app:${app}`;

// The application a query's appId names (GET /remote-config?appId=2), or
// null for a value that is none.
function appOfQuery(text) {
  if (text === null || text === undefined || text === '') return DEFAULT_APP;
  return /^\d{1,10}$/.test(text) && Number(text) >= 1 && Number(text) <= 2 ** 31 - 1 ? Number(text) : null;
}

module.exports = { Apps, DEFAULT_APP, MAX_APPS, appOfInit, appOfRecord, appOfQuery, parseApps, roomOfApp };
