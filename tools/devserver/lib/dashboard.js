'use strict';
// The studio dashboard. GET /dashboard serves a page (tools/devserver/dashboard/)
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
// player's), as does every pushed game_event. Board rows keep the rank the
// board gives them, so ranks skip the QA runs left out.

const crypto = require('crypto');
const fs = require('fs');
const path = require('path');
const log = require('./logger');
const { readRemoteConfig } = require('./http_routes');
const { isObject, validateLog } = require('./validate');
const { clientPairs } = require('./game_events');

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

const digest = (text) => crypto.createHash('sha256').update(String(text), 'utf8').digest();

// A file shipped inside an installed npm package, by its path from the
// folder of the package's main file. Looked up at each request, so a server
// whose node_modules lack the package still serves the game.
const inPackage = (name, ...rel) => () => path.join(path.dirname(require.resolve(name)), ...rel);

// Files the page is made of, by the path they are served at.
const FILES = {
  '/dashboard/app.js': { file: () => path.join(PAGE_DIR, 'app.js'), type: 'text/javascript' },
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

// What the dashboard shows of a player: no token hash, no advertising id.
function publicPlayer(p) {
  if (!p) return null;
  return {
    id: p.id, country: p.country, platform: p.platform, version: p.version, appId: p.appId,
    packageName: p.packageName, timeZone: p.timeZone, launchCount: p.launchCount,
    remoteConfigId: p.remoteConfigId, createdAt: p.createdAt, lastSeenAt: p.lastSeenAt,
    properties: p.properties || {}, qa: p.qa || null,
  };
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

// Players per score bin, from the bin of the lowest score to that of the best.
function scoreHistogram(rows) {
  if (rows.length === 0) return { labels: [], counts: [] };
  const scores = rows.map((r) => r.score);
  const min = Math.min(...scores);
  const width = binWidth(Math.max(...scores) - min);
  const start = Math.floor(min / width) * width;
  const counts = new Array(Math.floor((Math.max(...scores) - start) / width) + 1).fill(0);
  for (const s of scores) counts[Math.floor((s - start) / width)]++;
  const labels = counts.map((_, i) => (width === 1 ? `${start + i}` : `${start + i * width}–${start + (i + 1) * width - 1}`));
  return { labels, counts };
}

class Dashboard {
  constructor({ store, boards, options }) {
    this.store = store;
    this.boards = boards;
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
    answer('snapshot', (arg) => this.snapshot({ withQa: isObject(arg) && arg.qa === true }));
    answer('player', (arg) => this.playerDetail(isObject(arg) ? arg.id : undefined));
  }

  // Called for every event a game client sent, after it was handled.
  received(socket, eventName, message) {
    const pushed = { at: Date.now(), playerId: socket.data.playerId || null, name: eventName, qa: socket.data.qa || null };
    // Only a log event the store took goes into the stream, with the pairs
    // its stored row has.
    if (eventName === 'log' && !validateLog(message).error) pushed.pairs = clientPairs(message);
    else if (eventName === 'update_property' && isObject(message) && isObject(message.keyValues)) pushed.pairs = message.keyValues;
    this.nsp.emit('game_event', pushed);
  }

  // Something the page shows changed without an event (a player left).
  changed() {
    this.nsp.emit('changed', { at: Date.now() });
  }

  async onlinePlayerIds() {
    const sockets = await this.io.of('/').fetchSockets();
    return [...new Set(sockets.map((s) => s.data && s.data.playerId).filter(Boolean))];
  }

  configuredBoards() {
    return [...this.boards.configured.entries()].map(([id, property]) => ({ id, property }));
  }

  // How many of the QA runs' players `qa` ({ ids, withQa }) leaves out of a
  // board of `property`.
  async hiddenOnBoard(property, qa) {
    if (qa.withQa || qa.ids.size === 0) return 0;
    const ranks = await Promise.all([...qa.ids].map((id) => this.store.rankOf(property, id)));
    return ranks.filter((rank) => rank > 0).length;
  }

  // The best `count` rows of a board of `property` that `qa` lets through;
  // `hidden` is hiddenOnBoard's answer.
  async boardRows(property, count, qa, hidden) {
    const rows = await this.store.rows(property, 0, count + hidden);
    return (qa.withQa ? rows : rows.filter((r) => !qa.ids.has(r.id))).slice(0, count);
  }

  async boardTop(board, qa) {
    const hidden = await this.hiddenOnBoard(board.property, qa);
    const [rows, total] = await Promise.all([this.boardRows(board.property, TOP_ROWS, qa, hidden), this.store.total(board.property)]);
    const players = await this.store.getPlayers(rows.map((r) => r.id));
    return {
      ...board,
      total: total - hidden,
      rows: rows.map((r, i) => ({
        rank: r.rank, id: r.id, score: r.score, country: players[i] ? players[i].country : null, qa: (players[i] && players[i].qa) || null,
      })),
    };
  }

  async heightRows(board, qa) {
    if (!board) return [];
    return this.boardRows(board.property, CHART_PLAYERS, qa, await this.hiddenOnBoard(board.property, qa));
  }

  remoteConfig() {
    try {
      return { values: readRemoteConfig(this.options.remoteConfig) };
    } catch (e) {
      return { error: `cannot read ${path.basename(this.options.remoteConfig)}: ${e.message}` };
    }
  }

  // Everything the page shows; QA runs only { withQa: true }.
  async snapshot({ withQa = false } = {}) {
    const now = Date.now();
    const today = startOfToday(now);
    const boards = this.configuredBoards();
    const heightBoard = boards.find((b) => b.property === 'bestHeightFt') || boards[0];
    const qa = { withQa, ids: new Set(withQa ? [] : await this.store.qaPlayerIds()) };
    const [allOnline, todayCount, todayPlayers, sessions, events, tops, heightRows] = await Promise.all([
      this.onlinePlayerIds(),
      this.store.countPlayersSeenSince(today, { withQa }),
      this.store.playersSeenSince(today, LIST_ROWS, { withQa }),
      this.store.recentSessions(CHART_SESSIONS, { withQa }),
      this.store.recentLogEvents(CHART_EVENTS, { withQa }),
      Promise.all(boards.map((b) => this.boardTop(b, qa))),
      this.heightRows(heightBoard, qa),
    ]);
    const onlineIds = allOnline.filter((id) => !qa.ids.has(id));
    const online = (await this.store.getPlayers(onlineIds.slice(0, LIST_ROWS))).filter(Boolean);
    return {
      now,
      qa: withQa,
      players: {
        onlineCount: onlineIds.length,
        online: online.map(publicPlayer),
        todayCount,
        today: todayPlayers.map(publicPlayer),
      },
      sessions: sessions.slice(0, LIST_ROWS).map((s) => ({
        id: s.id, playerId: s.playerId, sessionTime: s.sessionTime, launchCount: s.launchCount, updatedAt: s.updatedAt, qa: s.qa || null,
      })),
      events: events.slice(0, STREAM_ROWS),
      boards: tops,
      remoteConfig: this.remoteConfig(),
      charts: {
        eventsPerMinute: eventsPerMinute(events, now, CHART_EVENTS),
        sessionLengths: sessionLengths(sessions),
        heights: { property: heightBoard ? heightBoard.property : null, ...scoreHistogram(heightRows) },
      },
    };
  }

  async playerDetail(id) {
    if (typeof id !== 'string' || id === '' || id.length > 200) return { error: 'a player id is needed' };
    const player = await this.store.findPlayer(id.trim());
    if (!player) return { error: `no player ${id.trim()}` };
    const ranks = await Promise.all(this.configuredBoards().map(async (b) => ({ ...b, rank: await this.store.rankOf(b.property, player.id) })));
    const online = (await this.onlinePlayerIds()).includes(player.id);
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
