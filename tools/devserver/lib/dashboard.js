'use strict';
// The studio dashboard. GET /dashboard/editor serves the remote-config
// editor (dashboard/editor.html: templates, history, experiments, funnel),
// which works through the operator's HTTP interface (lib/remote_config_routes.js).
// GET /dashboard serves a page (tools/devserver/dashboard/)
// showing who plays, their sessions, the "log" events, the boards and the
// remote values in force; it stays live over this server's socket.io, in the
// namespace /dashboard.
//
// That namespace admits a socket only when its handshake carries the
// dashboard token in its auth payload (the CONNECT packet, never a URL, so no
// request log holds it); game clients do not have it and the game's events
// are handled on the main namespace only. The page takes the token from the
// address's fragment (#token=...), which browsers do not send to the server.
//
// All data comes from the store's query operations and the online players
// from fetchSockets(), so a dashboard shows the same with every store back
// end and with several server processes behind one adapter.
//
// QA runs of the game (lib/game_events.js) are left out of everything a
// snapshot holds (players online and seen today, sessions, log events,
// board rows and totals, the charts) unless the page asks with { qa: true };
// then every player, session and event row says its mark (qa, null for a
// player's), as does every pushed game event. Board rows keep the rank the
// board gives them, so ranks skip the QA runs left out.
//
// Applications (lib/apps.js): a snapshot is one application's ({ app: id },
// the default one unless asked), says which it is ({ id, name }) and lists
// those the page may pick; every pushed game event names its application.
//
// A snapshot is bounded whatever the players sent: the lists show a player
// with its ranking properties only (the player search shows them all), and
// an event row at most EVENT_PAIRS pairs, each cut to PAIR_TEXT characters
// (as is a pushed event's).

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const log = require('./logger');
const { isObject, validateLog } = require('./validate');
const { clientPairs } = require('./game_events');
const { Apps, DEFAULT_APP } = require('./apps');
const { Boards } = require('./boards');

const NAMESPACE = '/dashboard';
const PAGE_DIR = path.join(__dirname, '..', 'dashboard');
const TOP_ROWS = 50;
const LIST_ROWS = 50;
const STREAM_ROWS = 200;
const CHART_EVENTS = 5000; // newest log events the per-minute chart looks at
const CHART_SESSIONS = 1000;
const CHART_PLAYERS = 5000;
const CHART_SERIES = 8; // event names charted one by one; the rest as "other"
const SESSION_BINS = [0, 10, 30, 60, 120, 300, 600, 1800];
const EVENT_PAIRS = 16; // pairs of an event row a snapshot or a push carries
const PAIR_TEXT = 120; // characters of a pair's name or value they carry
// The events a process took go to the pages in one push per PUSH_MS, of at
// most STREAM_ROWS (the newest): on Redis each push is an entry of the
// adapter's stream, which every reconnecting game client's recovery reads
// through, so one push per event (thousands a second) made a restart's
// reconnections wait many seconds.
const PUSH_MS = 100;

const digest = (text) => crypto.createHash('sha256').update(String(text), 'utf8').digest();

// A file shipped inside an installed npm package, by its path from the
// folder of the package's main file. Looked up at each request, so a server
// whose node_modules lack the package still serves the game.
const inPackage = (name, ...rel) => () => path.join(path.dirname(require.resolve(name)), ...rel);

// Files the page is made of, by the path they are served at.
const FILES = {
  '/dashboard/app.js': { file: () => path.join(PAGE_DIR, 'app.js'), type: 'text/javascript' },
  '/dashboard/editor': { file: () => path.join(PAGE_DIR, 'editor.html'), type: 'text/html' },
  '/dashboard/editor.js': { file: () => path.join(PAGE_DIR, 'editor.js'), type: 'text/javascript' },
  '/dashboard/style.css': { file: () => path.join(PAGE_DIR, 'style.css'), type: 'text/css' },
  '/dashboard/vendor/chart.umd.min.js': { file: inPackage('chart.js', 'chart.umd.min.js'), type: 'text/javascript' },
  '/dashboard/vendor/socket.io.min.js': { file: inPackage('socket.io', '..', 'client-dist', 'socket.io.min.js'), type: 'text/javascript' },
};

const HEADERS = {
  'Content-Security-Policy':
    "default-src 'none'; script-src 'self'; style-src 'self'; connect-src 'self'; img-src 'self' data:; frame-ancestors 'none'; base-uri 'none'; form-action 'none'",
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cache-Control': 'no-cache',
};

const escapeHtml = (text) => String(text).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);

// What the dashboard shows of a player: no token hash, no advertising id;
// of its properties those `names` lists (all of them without it).
function publicPlayer(p, names = null) {
  if (!p) return null;
  const all = p.properties || {};
  let properties = all;
  if (names) {
    properties = {};
    for (const n of names) if (Object.prototype.hasOwnProperty.call(all, n)) properties[n] = all[n];
  }
  return {
    id: p.id, country: p.country, platform: p.platform, version: p.version, appId: p.appId,
    packageName: p.packageName, timeZone: p.timeZone, launchCount: p.launchCount,
    remoteConfigId: p.remoteConfigId, createdAt: p.createdAt, lastSeenAt: p.lastSeenAt,
    properties, qa: p.qa || null,
  };
}

const cut = (text) => {
  const t = String(text);
  return t.length > PAIR_TEXT ? `${t.slice(0, PAIR_TEXT - 1)}…` : t;
};

// An event row's pairs as a snapshot or a push carries them: the first
// EVENT_PAIRS, each name and value cut to PAIR_TEXT characters (the
// row's own playerId, at and qa kept whole; they are the server's).
function boundedPairs(pairs) {
  const out = {};
  let n = 0;
  for (const k of Object.keys(pairs)) {
    if (k === 'playerId' || k === 'at' || k === 'qa') {
      out[k] = pairs[k];
      continue;
    }
    if (n++ >= EVENT_PAIRS) continue;
    out[cut(k)] = cut(pairs[k]);
  }
  return out;
}

function startOfToday(now) {
  const d = new Date(now);
  d.setHours(0, 0, 0, 0);
  return d.getTime();
}

// Log events per minute over the hour before `now`, one series per event
// name (the most frequent ones; the rest summed as "other"). `events` are the
// newest ones, newest first; when there were `limit` of them and the oldest
// is within the hour, the counts before it are missing: `countedFrom` says
// from when they hold.
function eventsPerMinute(events, now, limit = Infinity) {
  const lastMinute = Math.floor(now / 60000) * 60000;
  const first = lastMinute - 59 * 60000;
  const counts = new Map();
  for (const e of events) {
    if (!(e.at >= first)) continue;
    const slot = Math.min(59, Math.floor((e.at - first) / 60000));
    if (!counts.has(e.event)) counts.set(e.event, new Array(60).fill(0));
    counts.get(e.event)[slot]++;
  }
  const total = (a) => a.reduce((s, n) => s + n, 0);
  const names = [...counts.keys()].sort((a, b) => total(counts.get(b)) - total(counts.get(a)) || (a < b ? -1 : 1));
  const series = names.slice(0, CHART_SERIES).map((name) => ({ name, counts: counts.get(name) }));
  if (names.length > CHART_SERIES) {
    const other = new Array(60).fill(0);
    for (const name of names.slice(CHART_SERIES)) counts.get(name).forEach((n, i) => { other[i] += n; });
    series.push({ name: 'other', counts: other });
  }
  const oldest = events.length ? events[events.length - 1].at : first;
  return { firstMinute: first, series, countedFrom: events.length >= limit && oldest > first ? oldest : first };
}

function sessionLengths(sessions) {
  const labels = SESSION_BINS.map((lo, i) => {
    const hi = SESSION_BINS[i + 1];
    const t = (s) => (s < 60 ? `${s}s` : `${s / 60}m`);
    return hi === undefined ? `${t(lo)}+` : `${t(lo)}–${t(hi)}`;
  });
  const counts = new Array(SESSION_BINS.length).fill(0);
  for (const s of sessions) {
    const len = Number(s.sessionTime);
    if (!Number.isFinite(len) || len < 0) continue;
    let i = SESSION_BINS.length - 1;
    while (len < SESSION_BINS[i]) i--;
    counts[i]++;
  }
  return { labels, counts };
}

// A round bin width giving about ten bins up to `max`.
// A round bin width giving about ten bins over `range`.
function binWidth(range) {
  const raw = Math.max(1, range / 10);
  const power = 10 ** Math.floor(Math.log10(raw));
  const step = [1, 2, 5, 10].find((m) => m * power >= raw);
  return step * power;
}

// Bins whose edges are 1, 2 and 5 times a power of ten, the first holding
// `min`, the last `max`: { lows, labels }, each bin's low edge and its
// "a–b" label.
function logBins(min, max) {
  const edges = [];
  for (let power = 10 ** Math.floor(Math.log10(Math.max(1, min))); ; power *= 10) {
    for (const m of [1, 2, 5]) {
      edges.push(m * power);
      if (m * power <= max) continue;
      while (edges.length > 2 && edges[1] <= min) edges.shift();
      const lows = edges.slice(0, -1);
      const label = (a, b) => (a === b ? `${a}` : `${a}–${b}`);
      return { lows, labels: lows.map((low, k) => label(k === 0 ? Math.min(low, min) : low, edges[k + 1] - 1)) };
    }
  }
}

// Players per score bin, from the bin of the lowest score to that of the
// best: bins of one width while the scores span less than two powers of ten,
// else widening bins on a logarithmic scale (1, 2, 5, 10, 20, ...), so one
// far score (a bot's) does not fold everyone else into the first bin.
function scoreHistogram(rows) {
  if (rows.length === 0) return { labels: [], counts: [] };
  const scores = rows.map((r) => r.score);
  const min = Math.min(...scores);
  const max = Math.max(...scores);
  if (min >= 0 && (max + 1) / (min + 1) > 100) {
    const { lows, labels } = logBins(min, max);
    const counts = new Array(lows.length).fill(0);
    for (const s of scores) {
      let i = lows.length - 1;
      while (i > 0 && s < lows[i]) i--;
      counts[i]++;
    }
    return { labels, counts, scale: 'log' };
  }
  const width = binWidth(Math.max(...scores) - min);
  const start = Math.floor(min / width) * width;
  const counts = new Array(Math.floor((Math.max(...scores) - start) / width) + 1).fill(0);
  for (const s of scores) counts[Math.floor((s - start) / width)]++;
  const labels = counts.map((_, i) => (width === 1 ? `${start + i}` : `${start + i * width}–${start + (i + 1) * width - 1}`));
  return { labels, counts };
}

class Dashboard {
  // store: the whole store (lib/store.js); boards: the configured boards;
  // apps: the applications served (lib/apps.js).
  constructor({ store, boards, options, apps = new Apps({ remoteConfig: options.remoteConfig }), remoteConfig = null }) {
    this.store = store;
    this.remoteConfigService = remoteConfig;
    this.boards = boards;
    this.apps = apps;
    this.options = options;
    this.tokenGiven = options.dashboardToken !== null;
    this.token = options.dashboardToken || crypto.randomBytes(18).toString('base64url');
    this.tokenDigest = digest(this.token);
  }

  // Opens the namespace on the server's socket.io.
  attach(io) {
    this.io = io;
    this.nsp = io.of(NAMESPACE);
    this.nsp.use((socket, next) => this.admit(socket, next));
    this.nsp.on('connection', (socket) => this.onConnection(socket));
  }

  admit(socket, next) {
    const given = isObject(socket.handshake.auth) ? socket.handshake.auth.token : undefined;
    // Comparing fixed-length digests keeps the time independent of the text.
    if (typeof given === 'string' && crypto.timingSafeEqual(digest(given), this.tokenDigest)) return next();
    log.info(`dashboard: refused ${socket.id} from ${socket.handshake.address}: ${typeof given === 'string' ? 'wrong' : 'no'} token`);
    return next(new Error('dashboard token refused'));
  }

  // The address printed at start-up; the token rides in the fragment.
  address(origin) {
    return this.tokenGiven ? `${origin}/dashboard (token from --dashboard-token)` : `${origin}/dashboard#token=${this.token}`;
  }

  onConnection(socket) {
    log.info(`dashboard: ${socket.id} connected`);
    const answer = (name, work) => socket.on(name, async (arg, ack) => {
      if (typeof ack !== 'function') return;
      try {
        ack(await work(arg));
      } catch (e) {
        log.error(`dashboard: ${name} failed: ${e.stack || e}`);
        ack({ error: `${name} failed` });
      }
    });
    const appOf = (arg) => (isObject(arg) && Number.isInteger(arg.app) && arg.app >= 1 ? arg.app : DEFAULT_APP);
    answer('snapshot', (arg) => this.snapshot({ withQa: isObject(arg) && arg.qa === true, app: appOf(arg) }));
    answer('player', (arg) => this.playerDetail(isObject(arg) ? arg.id : undefined, appOf(arg)));
  }

  // Called for every event a game client sent, after it was handled.
  received(socket, eventName, message) {
    const pushed = {
      at: Date.now(), playerId: socket.data.playerId || null, app: socket.data.app || DEFAULT_APP, name: eventName, qa: socket.data.qa || null,
    };
    // Only a log event the store took goes into the stream, with the pairs
    // its stored row has.
    if (eventName === 'log' && !validateLog(message).error) pushed.pairs = boundedPairs(clientPairs(message));
    else if (eventName === 'update_property' && isObject(message) && isObject(message.keyValues)) pushed.pairs = boundedPairs(message.keyValues);
    if (!this.pending) this.pending = [];
    this.pending.push(pushed);
    if (this.pending.length > STREAM_ROWS) this.pending.shift();
    if (this.pushTimer) return;
    this.pushTimer = setTimeout(() => this.pushEvents(), PUSH_MS);
    this.pushTimer.unref();
  }

  // game_events [event, ...]: what was taken since the last push, oldest first.
  pushEvents() {
    this.pushTimer = null;
    const batch = this.pending || [];
    this.pending = [];
    if (batch.length) this.nsp.emit('game_events', batch);
  }

  // Something the page shows changed without an event (a player left).
  changed() {
    this.nsp.emit('changed', { at: Date.now() });
  }

  // The players of an application with a socket on any server process.
  async onlinePlayerIds(app) {
    const sockets = await this.io.of('/').fetchSockets();
    const mine = sockets.filter((s) => s.data && s.data.playerId && (s.data.app || DEFAULT_APP) === app);
    return [...new Set(mine.map((s) => s.data.playerId))];
  }

  configuredBoards() {
    return [...this.boards.configured.entries()].map(([id, property]) => ({ id, property }));
  }

  // The properties boards rank by: what the lists show of a player.
  rankedProperties() {
    return Boards.rankedProperties(this.boards.configured, this.boards.rankProperty);
  }

  // How many of the QA runs' players `qa` ({ ids, withQa }) leaves out of a
  // board of `property` (of the application's `store`).
  async hiddenOnBoard(store, property, qa) {
    if (qa.withQa || qa.ids.size === 0) return 0;
    const ranks = await Promise.all([...qa.ids].map((id) => store.rankOf(property, id)));
    return ranks.filter((rank) => rank > 0).length;
  }

  // The best `count` rows of a board of `property` that `qa` lets through;
  // `hidden` is hiddenOnBoard's answer.
  async boardRows(store, property, count, qa, hidden) {
    const rows = await store.rows(property, 0, count + hidden);
    return (qa.withQa ? rows : rows.filter((r) => !qa.ids.has(r.id))).slice(0, count);
  }

  async boardTop(store, board, qa) {
    const hidden = await this.hiddenOnBoard(store, board.property, qa);
    const [rows, total] = await Promise.all([this.boardRows(store, board.property, TOP_ROWS, qa, hidden), store.total(board.property)]);
    const players = await store.playerCards(rows.map((r) => r.id), []);
    return {
      ...board,
      total: total - hidden,
      rows: rows.map((r, i) => ({
        rank: r.rank, id: r.id, score: r.score, country: players[i] ? players[i].country : null, qa: (players[i] && players[i].qa) || null,
      })),
    };
  }

  async heightRows(store, board, qa) {
    if (!board) return [];
    return this.boardRows(store, board.property, CHART_PLAYERS, qa, await this.hiddenOnBoard(store, board.property, qa));
  }

  // The default values of the version in force (lib/remote_config.js).
  async remoteConfig(app) {
    const file = this.apps.remoteConfigFile(app) || this.options.remoteConfig;
    if (!this.remoteConfigService) return { error: 'no remote config here' };
    try {
      const record = await this.remoteConfigService.inForce(app);
      const values = {};
      for (const [name, p] of Object.entries(record.template.parameters)) values[name] = p.defaultValue;
      return { values, file: path.basename(file), version: record.version, at: record.at };
    } catch (e) {
      return { error: `cannot read the remote config (${path.basename(file)}): ${e.message}` };
    }
  }

  // Everything the page shows of one application; QA runs only { withQa: true }.
  async snapshot({ withQa = false, app = DEFAULT_APP } = {}) {
    const now = Date.now();
    const today = startOfToday(now);
    const store = this.store.app(app);
    const boards = this.configuredBoards();
    const heightBoard = boards.find((b) => b.property === 'bestHeightFt') || boards[0];
    const qa = { withQa, ids: new Set(withQa ? [] : await store.qaPlayerIds()) };
    const [allOnline, todayCount, todayPlayers, sessions, events, tops, heightRows, apps, remoteConfig] = await Promise.all([
      this.onlinePlayerIds(app),
      store.countPlayersSeenSince(today, { withQa }),
      store.playersSeenSince(today, LIST_ROWS, { withQa }),
      store.recentSessions(CHART_SESSIONS, { withQa }),
      store.recentLogEvents(CHART_EVENTS, { withQa }),
      Promise.all(boards.map((b) => this.boardTop(store, b, qa))),
      this.heightRows(store, heightBoard, qa),
      this.store.apps(),
      this.remoteConfig(app),
    ]);
    const onlineIds = allOnline.filter((id) => !qa.ids.has(id));
    const online = (await store.getPlayers(onlineIds.slice(0, LIST_ROWS))).filter(Boolean);
    const shown = this.rankedProperties();
    return {
      now,
      qa: withQa,
      app: { id: app, name: this.apps.name(app) },
      apps: this.apps.known(apps),
      players: {
        onlineCount: onlineIds.length,
        online: online.map((p) => publicPlayer(p, shown)),
        todayCount,
        today: todayPlayers.map((p) => publicPlayer(p, shown)),
      },
      sessions: sessions.slice(0, LIST_ROWS).map((s) => ({
        id: s.id, playerId: s.playerId, sessionTime: s.sessionTime, launchCount: s.launchCount, updatedAt: s.updatedAt, qa: s.qa || null,
      })),
      events: events.slice(0, STREAM_ROWS).map(boundedPairs),
      boards: tops,
      remoteConfig,
      charts: {
        eventsPerMinute: eventsPerMinute(events, now, CHART_EVENTS),
        sessionLengths: sessionLengths(sessions),
        heights: { property: heightBoard ? heightBoard.property : null, ...scoreHistogram(heightRows) },
      },
    };
  }

  async playerDetail(id, app = DEFAULT_APP) {
    if (typeof id !== 'string' || id === '' || id.length > 200) return { error: 'a player id is needed' };
    const store = this.store.app(app);
    const player = await store.findPlayer(id.trim());
    if (!player) return { error: `no player ${id.trim()} in ${this.apps.name(app)}` };
    const ranks = await Promise.all(this.configuredBoards().map(async (b) => ({ ...b, rank: await store.rankOf(b.property, player.id) })));
    const online = (await this.onlinePlayerIds(app)).includes(player.id);
    return { player: publicPlayer(player), ranks, online };
  }

  // Serves the page's files; false for a path that is not the dashboard's.
  serve(url, res) {
    const page = url.pathname === '/dashboard' || url.pathname === '/dashboard/';
    const entry = page ? { file: () => path.join(PAGE_DIR, 'index.html'), type: 'text/html' } : FILES[url.pathname];
    if (!entry) return false;
    let body;
    try {
      body = fs.readFileSync(entry.file());
    } catch (e) {
      log.error(`dashboard: cannot serve ${url.pathname} (${e.code || e.message}); scripts/install-deps installs the npm packages`);
      res.writeHead(503, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('dashboard file unavailable\n');
      return true;
    }
    if (page) body = body.toString('utf8').replace('{{SOCKET_PATH}}', escapeHtml(this.options.path));
    return this.send(res, entry.type, body);
  }

  send(res, type, body) {
    res.writeHead(200, { ...HEADERS, 'Content-Type': `${type}; charset=utf-8`, 'Content-Length': Buffer.byteLength(body) });
    res.end(body);
    return true;
  }
}

module.exports = { Dashboard, eventsPerMinute, sessionLengths, scoreHistogram };
