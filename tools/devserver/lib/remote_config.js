'use strict';
// Remote config as templates with versions (lib/remote_config_template.js),
// kept in the store (both back ends, apart by application):
//
//   - every publish is a new version { version, at, author, note, action,
//     from, template, diff }: action "publish", "rollback" (from: the
//     version restored), "stop" or "rollout" (an experiment stopped, its
//     winner's values made the defaults); diff: the changes from the version
//     before ([{ path, from, to }]). The versions are the audit log.
//   - an application without a published version is served its
//     remote-config file (lib/apps.js) as version 1 of default values only,
//     read at every request as before; the first publish keeps that file's
//     values as version 1 and its own as version 2.
//   - a fetch (GET /remote-config) names the player by id or token and its
//     platform, version and country; the answer is the flat object of texts
//     it always was, the values this player's conditions and experiment
//     variants select (the version in the X-Remote-Config-Version header).
//     A player the store holds is recorded in each running experiment with
//     its variant at its first fetch, and keeps that variant.
//   - after a publish every connected player of the application hears
//     remote_config_updated { version } (the room app:N, on every server
//     process through the adapter). A player's record keeps the version it
//     last fetched (remoteConfigVersion), so reach() says how many of the
//     players online now hold the version in force.
//
// The template in force is kept per application and read again when the
// store's newest number moved (one small read per fetch on Redis).

const fs = require('fs');
const path = require('path');
const log = require('./logger');
const { readRemoteConfig } = require('./remote_config_file');
const {
  checkTemplate, diffTemplates, evaluate, templateOfValues, timeText, variantOf,
} = require('./remote_config_template');

const { DEFAULT_APP, roomOfApp } = require('./apps');

const PUSH_EVENT = 'remote_config_updated';
const MAX_AUTHOR = 80;
const MAX_NOTE = 500;

const clip = (text, n) => (typeof text === 'string' ? text.slice(0, n) : null);

class RemoteConfig {
  // store: the whole store (lib/store.js); apps: lib/apps.js's; io: the
  // server's socket.io (null: no pushes); now(): the clock.
  constructor({ store, apps, io = null, now = () => Date.now() }) {
    this.store = store;
    this.apps = apps;
    this.io = io;
    this.now = now;
    this.cache = new Map(); // app -> { seq, record }
  }

  // Version 1 of an application that never published: its file's values.
  fileVersion(app) {
    const file = this.apps.remoteConfigFile(app);
    if (!file) return { version: 1, at: timeText(0), author: 'file', note: 'no remote-config file', action: 'initial', from: null, template: templateOfValues({}), diff: [] };
    const values = readRemoteConfig(file);
    let at = 0;
    try { at = fs.statSync(file).mtimeMs; } catch (e) { /* read just above */ }
    return {
      version: 1, at: timeText(Math.floor(at)), author: 'file', note: `read from ${path.basename(file)}`, action: 'initial', from: null,
      template: templateOfValues(values), diff: [],
    };
  }

  // The version in force of an application (a record as above).
  async inForce(app) {
    const store = this.store.app(app);
    const seq = await store.remoteConfigSeq();
    if (seq === 0) return this.fileVersion(app);
    const cached = this.cache.get(app);
    if (cached && cached.seq === seq) return cached.record;
    const record = await store.remoteConfigVersion(seq);
    if (!record) throw new Error(`remote-config version ${seq} of application ${app} is missing`);
    this.cache.set(app, { seq, record });
    return record;
  }

  // The values for one player: { version, values, variants }. `query`:
  // { player, token, platform, version, country } (texts or null).
  async fetch(app, query) {
    const store = this.store.app(app);
    const [record, player] = await Promise.all([this.inForce(app), this.playerOf(store, query)]);
    const text = (v) => (v === null || v === undefined || v === '' ? null : String(v));
    const who = {
      playerId: player ? player.id : text(query.player),
      platform: text(query.platform) ?? (player ? text(player.platform) : null),
      version: text(query.version) ?? (player ? text(player.version) : null),
      country: text(query.country) ?? (player ? text(player.country) : null),
    };
    const running = (record.template.experiments || []).filter((x) => x.status === 'running');
    const recorded = {};
    if (player && running.length) {
      // Recorded at the first fetch; the variant recorded wins from then on.
      const at = timeText(this.now());
      await Promise.all(running.map(async (x) => {
        recorded[x.name] = await store.assignVariant(x.name, player.id, variantOf(x, player.id), at);
      }));
    }
    const { values, variants } = evaluate(record.template, who, (name) => recorded[name] || null);
    if (player && player.remoteConfigVersion !== record.version) await store.updatePlayer(player.id, { remoteConfigVersion: record.version });
    return { version: record.version, values, variants };
  }

  async playerOf(store, query) {
    if (typeof query.token === 'string' && query.token !== '') return store.playerByToken(query.token);
    if (typeof query.player === 'string' && query.player !== '' && query.player.length <= 200) return store.getPlayer(query.player);
    return null;
  }

  // Checks a template without publishing it: { template, diff } against the
  // version in force, or { error, errors }.
  async check(app, given) {
    const checked = checkTemplate(given, { now: this.now() });
    if (checked.error) return checked;
    const current = await this.inForce(app);
    return { template: checked.template, diff: diffTemplates(current.template, checked.template) };
  }

  // Publishes a template as the next version: { version, diff } or { error, errors }.
  async publish(app, given, meta = {}) {
    const checked = checkTemplate(given, { now: this.now() });
    if (checked.error) return checked;
    return this.publishChecked(app, checked.template, { action: 'publish', ...meta });
  }

  async publishChecked(app, template, { author = null, note = null, action = 'publish', from = null } = {}) {
    const store = this.store.app(app);
    const first = (await store.remoteConfigSeq()) === 0 ? this.fileVersion(app) : null;
    let diff = [];
    const version = await store.publishRemoteConfig((n, base) => {
      diff = diffTemplates(base ? base.template : null, template);
      return {
        version: n, at: timeText(this.now()), author: clip(author, MAX_AUTHOR) || 'operator', note: clip(note, MAX_NOTE) || '', action, from, template, diff,
      };
    }, first);
    log.always(`remote config of application ${app}: version ${version} published (${action}${from ? ` of ${from}` : ''}, ${diff.length} changes)`);
    this.push(app, version);
    return { version, diff };
  }

  push(app, version) {
    if (this.io) this.io.to(roomOfApp(app)).emit(PUSH_EVENT, { version });
  }

  // Publishes an earlier version's template again: { version } or { error }.
  async rollback(app, version, meta = {}) {
    const store = this.store.app(app);
    const seq = await store.remoteConfigSeq();
    const record = seq === 0 && version === 1 ? this.fileVersion(app) : await store.remoteConfigVersion(version);
    if (!record) return { error: `there is no version ${version}`, status: 404 };
    return this.publishChecked(app, record.template, { ...meta, action: 'rollback', from: version });
  }

  // Stops a running experiment; with a winner its values become the
  // parameters' defaults, in the same new version.
  async stopExperiment(app, name, winner = null, meta = {}) {
    const current = await this.inForce(app);
    const template = JSON.parse(JSON.stringify(current.template));
    const x = (template.experiments || []).find((e) => e.name === name);
    if (!x) return { error: `there is no experiment "${name}"`, status: 404 };
    if (x.status !== 'running') return { error: `experiment "${name}" is not running` };
    let chosen = null;
    if (winner !== null && winner !== undefined) {
      chosen = x.variants.find((v) => v.name === winner);
      if (!chosen) return { error: `experiment "${name}" has no variant "${winner}"` };
      for (const [param, value] of Object.entries(chosen.values)) template.parameters[param].defaultValue = value;
      x.winner = winner;
    }
    x.status = 'stopped';
    x.stoppedAt = timeText(this.now());
    const checked = checkTemplate(template, { now: this.now() });
    if (checked.error) return checked;
    return this.publishChecked(app, checked.template, {
      ...meta, action: chosen ? 'rollout' : 'stop', note: meta.note || (chosen ? `${name}: ${winner} rolled out` : `${name} stopped`),
    });
  }

  // Of the application's players online now (on any server process), how
  // many last fetched each version: { version, online, current, byVersion:
  // { N: players } } (current: those holding the version in force; a
  // player that never fetched is under 0); QA runs left out unless withQa.
  async reach(app, withQa = false) {
    const record = await this.inForce(app);
    const sockets = this.io ? await this.io.of('/').fetchSockets() : [];
    const ids = [...new Set(sockets.filter((s) => s.data && s.data.playerId && (s.data.app || DEFAULT_APP) === app).map((s) => s.data.playerId))];
    const players = (await this.store.app(app).getPlayers(ids)).filter((p) => p && (withQa || !p.qa));
    const byVersion = {};
    for (const p of players) {
      const v = Number.isInteger(p.remoteConfigVersion) ? p.remoteConfigVersion : 0;
      byVersion[v] = (byVersion[v] || 0) + 1;
    }
    return { version: record.version, online: players.length, current: byVersion[record.version] || 0, byVersion };
  }

  // The versions, oldest first, without their templates (the audit log).
  async history(app) {
    const store = this.store.app(app);
    const list = await store.remoteConfigVersions();
    const all = list.length ? list : [this.fileVersion(app)];
    return all.map(({ template, ...rest }) => rest);
  }

  async version(app, n) {
    const store = this.store.app(app);
    if ((await store.remoteConfigSeq()) === 0) return n === 1 ? this.fileVersion(app) : null;
    return store.remoteConfigVersion(n);
  }
}

module.exports = { RemoteConfig, PUSH_EVENT, roomOfApp };
