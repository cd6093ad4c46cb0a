#!/usr/bin/env node
'use strict';
// Development game server: the game's socket.io events over the store of
// lib/store.js (in memory, optionally kept in a JSON file, or in Redis
// shared by several server processes), and GET /remote-config. A client
// whose handshake query says qa=<why> is a QA run of the game; what it
// stores is marked so (lib/game_events.js), and the dashboard leaves it out
// unless asked.
//
// It listens at once: /health, /ready and /metrics answer from the start.
// The game's connections are taken once the store is open; until then (a
// Redis that does not answer: tried again with a growing pause, never
// given up) /ready says why with 503, and socket.io's handshakes get 503.
// Then it prints one line "devserver listening on <url>" on standard
// output (launchers wait for it); everything else is logged to standard
// error (lib/logger.js). SIGTERM or SIGINT drains (lib/drain.js) and exits.

const crypto = require('crypto');
const fs = require('fs');
const http = require('http');
const https = require('https');
const { Server: Engine } = require('engine.io');
const { Server } = require('socket.io');

const log = require('./lib/logger');
const { parseArgs, USAGE } = require('./lib/options');
const { openStore } = require('./lib/store');
const { Boards } = require('./lib/boards');
const { GameEvents } = require('./lib/game_events');
const { Debug, shownName } = require('./lib/debug');
const { makeRoutes } = require('./lib/http_routes');
const { Dashboard } = require('./lib/dashboard');
const { eventLine } = require('./lib/event_line');
const { coalesceWrites } = require('./lib/coalesce_writes');
const { shareReads } = require('./lib/fair_reads');
const { useRedisStreams } = require('./lib/push_adapter');
const { Metrics } = require('./lib/metrics');
const { Apps } = require('./lib/apps');
const { limitsOf } = require('./lib/limits');
const { exportStore, importStore } = require('./lib/export');
const { Readiness, Drain, withTimeout } = require('./lib/drain');
const { RemoteConfig } = require('./lib/remote_config');
const { Tables } = require('./lib/remote_config_tables');

const RECOVERY_MS = 2 * 60 * 1000;
const FIRST_RETRY_MS = 250;
const LAST_RETRY_MS = 5000;

const digest = (text) => crypto.createHash('sha256').update(String(text), 'utf8').digest();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (e) {
    process.stderr.write(`devserver: ${e.message}\n`);
    process.exit(2);
  }
  if (options.help) {
    process.stdout.write(`${USAGE}\n`);
    return;
  }
  log.configure({ format: options.logFormat, level: options.logLevel });
  if (options.export !== null || options.import !== null) {
    await exportOrImport(options);
    return;
  }

  const metrics = new Metrics();
  const readiness = new Readiness();
  const drain = new Drain();
  // What serves once the store is open.
  const parts = { store: null, debug: null, dashboard: null, adapterClient: null, operatorDigest: null, pruning: null, remoteConfig: null, tables: null };
  let stopping = null;
  const accepting = () => parts.store !== null && !readiness.draining;
  metrics.watchReadiness(() => readiness.check());
  const setState = () => metrics.setDraining(readiness.draining);

  const routes = makeRoutes({
    options,
    ops: {
      readiness: () => readiness.check(),
      metrics,
      isOperatorToken: (text) => parts.operatorDigest !== null && crypto.timingSafeEqual(digest(text), parts.operatorDigest),
      debug: () => parts.debug,
      dashboard: () => parts.dashboard,
      remoteConfig: () => parts.remoteConfig,
      tables: () => parts.tables,
    },
  });

  // socket.io's requests are handed to its engine here, so a handshake can
  // be refused with 503 while the server does not serve (nginx then tries
  // another process); a polling request of a session already open goes on.
  const engine = new Engine({ pingInterval: options.pingInterval, pingTimeout: options.pingTimeout, cors: { origin: false } });
  const enginePath = `${options.path.replace(/\/$/, '')}/`;
  const isEngineRequest = (req) => String(req.url).slice(0, enginePath.length) === enginePath;
  const refusal = () => (readiness.draining ? 'draining' : 'not ready');
  const refuseBody = (reason) => JSON.stringify({ error: `server ${reason}` });
  const handle = (req, res) => {
    if (!isEngineRequest(req)) return routes(req, res);
    if (!accepting() && !/[?&]sid=/.test(req.url)) {
      metrics.refused.inc({ reason: refusal() });
      const body = refuseBody(refusal());
      res.writeHead(503, { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), 'Retry-After': '1' });
      return res.end(body);
    }
    return engine.handleRequest(req, res);
  };
  const server = options.tlsCert
    ? https.createServer({ cert: fs.readFileSync(options.tlsCert), key: fs.readFileSync(options.tlsKey) }, handle)
    : http.createServer(handle);
  // Open WebSocket connections, so the drain can wait for their close, and
  // the TCP socket of each by its request (engine.io's connection keeps it).
  const upgraded = new Set();
  const tcpOfRequest = new WeakMap();
  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => { /* a peer gone mid-handshake */ });
    if (!isEngineRequest(req)) return socket.destroy();
    if (!accepting()) {
      metrics.refused.inc({ reason: refusal() });
      const body = refuseBody(refusal());
      socket.end(`HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Type: application/json\r\nContent-Length: ${Buffer.byteLength(body)}\r\nConnection: close\r\n\r\n${body}`);
      return undefined;
    }
    upgraded.add(socket);
    tcpOfRequest.set(req, socket);
    socket.once('close', () => upgraded.delete(socket));
    // Every WebSocket connection's socket, before engine.io takes it over.
    shareReads(coalesceWrites(socket));
    return engine.handleUpgrade(req, socket, head);
  });
  const io = new Server({
    path: options.path,
    serveClient: false,
    // A client whose transport dropped comes back within two minutes with
    // its session id and the offset of the last event it got: its socket
    // (player, rooms) is restored and the pushes it missed are sent to it.
    // Every event sent without an ack carries its offset as its last data
    // element. Middlewares (the dashboard's token, --debug's refusals) still
    // run for a restored socket.
    connectionStateRecovery: { maxDisconnectionDuration: RECOVERY_MS, skipMiddlewares: false },
  });
  io.bind(engine);

  const scheme = options.tlsCert ? 'https' : 'http';
  const origin = () => {
    const { address, port } = server.address();
    return `${scheme}://${address.includes(':') ? `[${address}]` : address}:${port}`;
  };
  server.on('error', (e) => {
    log.error(`cannot listen on ${options.host}:${options.port}: ${e.message}`);
    process.exit(1);
  });
  await new Promise((resolve) => server.listen(options.port, options.host, resolve));
  log.always(`${origin()}: /health and /ready answer; the game is served once the store is open`);

  const shutdown = (signal) => {
    if (stopping) {
      log.always(`${signal} again: exiting now`);
      process.exit(0);
    }
    const tcpOf = (conn) => (conn.transport && conn.transport.name === 'websocket' ? tcpOfRequest.get(conn.request) || null : null);
    stopping = drainAndExit(signal, { options, server, io, engine, drain, readiness, parts, upgraded, tcpOf, setState });
  };
  process.on('SIGTERM', () => shutdown('SIGTERM'));
  process.on('SIGINT', () => shutdown('SIGINT'));
  // A promise failing where nobody waits for it (a push published while
  // Redis is away) is logged; it does not end the server.
  process.on('unhandledRejection', (e) => log.error(`unhandled: ${(e && e.message) || e}`));

  const opened = await openWithRetries(options, readiness, () => stopping !== null);
  if (!opened) return;
  const { store, token, tokenFrom } = opened;
  parts.operatorDigest = digest(token);
  // With Redis, pushes and restored sessions cross processes through a
  // stream (lib/push_adapter.js); served only once this process reads it.
  // Its client's connection is lost and comes back with the store's (the
  // same Redis): each time it is ready again is a reconnection.
  if (options.redis) {
    parts.adapterClient = await useRedisStreams(io, store);
    let reconnects = 0;
    parts.adapterClient.on('ready', () => { reconnects++; });
    metrics.countReconnects(() => reconnects);
  }
  if (stopping) return;
  const boards = new Boards(store, options.boards, options.rankProperty);
  const apps = new Apps({ listed: options.apps, remoteConfig: options.remoteConfig });
  const remoteConfig = new RemoteConfig({ store, apps, io });
  const games = new GameEvents({ io, store, boards, apps, limits: limitsOf(options), onPush: (name) => metrics.pushed(name) });
  const debug = options.debug ? new Debug(store) : null;
  metrics.known = new Set([...games.names(), 'echo', ...Object.keys(debug ? debug.events() : {})]);
  const dashboard = options.dashboard ? new Dashboard({ store, boards, apps, remoteConfig, options: { ...options, dashboardToken: token } }) : null;
  if (dashboard) {
    dashboard.attach(io);
    countConnections(io.of('/dashboard'), metrics);
  }
  if (debug) {
    debug.attach(io);
    io.use(debug.middleware());
  }
  countConnections(io.of('/'), metrics);
  io.on('connection', (socket) => onConnection(socket, { games, debug, dashboard, metrics, drain }));
  Object.assign(parts, { store, debug, dashboard, remoteConfig, tables: new Tables({ store, remoteConfig, sessionIdleMs: options.sessionIdle * 1000 }) });
  parts.pruning = startPruning(store, options);
  readiness.opened(store);

  process.stdout.write(`devserver listening on ${origin()}${options.path}\n`);
  if (dashboard) {
    const address = tokenFrom === 'the configuration' ? `${origin()}/dashboard (the operator token from the configuration)` : `${origin()}/dashboard#token=${token}`;
    process.stdout.write(`devserver dashboard on ${address}\n`);
  }
  log.always(`ready: serving the game on ${origin()}${options.path}`, { store: options.redis ? 'redis' : (options.data ? 'file' : 'memory') });
}

// Opens the store, and finds the operator token (the configuration's; else,
// on Redis, the one every process there shares; else a new random one).
// Redis that does not answer is tried again with a growing pause, for as
// long as it takes; resolves with null once `stopped()` says so.
async function openWithRetries(options, readiness, stopped) {
  const where = options.redis ? `redis ${options.redis.replace(/\/\/[^@/]*@/, '//')}` : 'the store';
  let pause = FIRST_RETRY_MS;
  for (let attempt = 1; ; attempt++) {
    if (stopped()) return null;
    let store = null;
    try {
      store = await openStore({ ...options, rankedProperties: Boards.rankedProperties(options.boards, options.rankProperty) });
      const made = crypto.randomBytes(18).toString('base64url');
      if (options.dashboardToken !== null) return { store, token: options.dashboardToken, tokenFrom: 'the configuration' };
      if (typeof store.sharedOperatorToken === 'function') return { store, token: await store.sharedOperatorToken(made), tokenFrom: 'redis' };
      return { store, token: made, tokenFrom: 'this start' };
    } catch (e) {
      if (store) await store.close().catch(() => {});
      if (!options.redis) {
        log.error(`cannot open the store: ${e.message}`);
        process.exit(1);
      }
      readiness.waiting(`${where} does not answer (${e.message}); attempt ${attempt}, the next in ${pause / 1000} s`);
      log.error(`cannot open the store: ${where}: ${e.message}; not ready, trying again in ${pause / 1000} s`);
      await sleep(pause);
      pause = Math.min(LAST_RETRY_MS, pause * 2);
    }
  }
}

// --export FILE or --import FILE (lib/export.js) on the store the options
// name, then exit: 0 once done, 1 with a log line when it cannot be done.
async function exportOrImport(options) {
  const exporting = options.export !== null;
  let store = null;
  try {
    // An export reads a data file without writing it (a server may be running on it).
    store = await openStore({ ...options, readOnly: exporting, rankedProperties: Boards.rankedProperties(options.boards, options.rankProperty) });
    if (exporting) await exportStore(store, options.export);
    else await importStore(store, options.import);
    await store.close();
  } catch (e) {
    log.error(`${exporting ? `cannot export to ${options.export}` : `cannot import ${options.import}`}: ${e.message}`);
    if (store) await store.close().catch(() => {});
    process.exit(1);
  }
  process.exit(0);
}

// The drain of lib/drain.js, then the store closed and the process ended,
// within --drain-seconds whatever happens.
async function drainAndExit(signal, { options, server, io, engine, drain, readiness, parts, upgraded, tcpOf, setState }) {
  const budgetMs = options.drainSeconds * 1000;
  const started = Date.now();
  const deadline = started + budgetMs;
  readiness.draining = true;
  setState();
  log.always(`${signal}: draining, at most ${options.drainSeconds} s; /ready says 503 and new connections are refused`);
  setTimeout(() => {
    log.always(`drain: ${options.drainSeconds} s are up; exiting`);
    process.exit(0);
  }, budgetMs).unref();
  if (parts.pruning) clearInterval(parts.pruning);
  // The connections get all but a last share of the time, which is kept
  // for the store.
  const closeBy = started + Math.max(0, budgetMs - Math.min(2000, budgetMs / 4));
  const outcome = parts.store ? await drain.run(engine, closeBy, tcpOf) : { closed: 0, cut: 0, unanswered: 0 };
  // Each WebSocket's close handshake, so the close reaches its client.
  while (upgraded.size > 0 && Date.now() < closeBy) await sleep(10);
  for (const socket of upgraded) socket.destroy();
  const httpClosed = new Promise((resolve) => server.close(resolve));
  server.closeIdleConnections();
  const left = () => Math.max(1, deadline - Date.now() - 100);
  await withTimeout(httpClosed, Math.min(left(), 1000), 'closing the HTTP connections').catch(() => server.closeAllConnections());
  if (parts.store) {
    await withTimeout(io.close(), left(), 'closing socket.io').catch((e) => log.error(`drain: ${e.message}`));
    await withTimeout(parts.store.close(), left(), 'closing the store').catch((e) => log.error(`drain: closing the store: ${e.message}`));
  }
  if (parts.adapterClient) await withTimeout(parts.adapterClient.quit(), left(), 'the adapter').catch(() => parts.adapterClient.disconnect());
  const cut = outcome.cut ? `; ${outcome.cut} cut at the time limit with ${outcome.unanswered} requests unanswered` : '';
  log.always(`drained in ${((Date.now() - started) / 1000).toFixed(1)} s: ${outcome.closed} connections closed${cut}; exiting`);
  process.exit(0);
}

function countConnections(nsp, metrics) {
  nsp.on('connection', (socket) => {
    metrics.connected(nsp.name);
    socket.once('disconnect', () => metrics.disconnected(nsp.name));
  });
}

// Idle sessions and players that never came back with their token expire,
// so a long-running server's state (and its --data file) stays bounded.
function startPruning(store, options) {
  if (typeof store.prune !== 'function') return null;
  const limits = {
    sessionIdleMs: options.sessionIdle * 1000, playerIdleMs: options.playerIdle * 1000, installIdleMs: options.installIdle * 1000,
  };
  const every = Math.min(3600 * 1000, Math.max(500, Math.min(limits.sessionIdleMs, limits.playerIdleMs, limits.installIdleMs) / 2));
  const prune = () => {
    store.prune(Date.now(), limits).then(({ sessions, players, installs }) => {
      if (sessions || players) log.info(`expired ${sessions} idle sessions and ${players} players that never came back`);
      if (installs) log.info(`forgot the report marks of ${installs} installs that stopped reporting`);
    }, (e) => log.error(`pruning the state: ${e.message}`));
  };
  prune();
  const timer = setInterval(prune, every);
  timer.unref();
  return timer;
}

function onConnection(socket, { games, debug, dashboard, metrics, drain }) {
  const restored = socket.recovered ? `, restored (player ${socket.data.playerId || 'none'})` : '';
  log.info(`${socket.id}: connected${restored}, query ${JSON.stringify(socket.handshake.query)}`);
  games.connected(socket);
  if (debug) debug.recordHandshake(socket);
  const debugEvents = debug ? debug.events() : {};
  // Once a game event is handled (a report: once it is durable): its
  // terminal line and, when the server took it (not refused, not a report
  // it already had), the dashboard's push.
  const handled = (eventName, message, outcome) => {
    if (log.verbose()) log.event(eventLine(socket.data.playerId || socket.id, eventName, message), { event: eventName, outcome });
    if (dashboard && (outcome === 'stored' || outcome === 'served')) dashboard.received(socket, eventName, message);
  };
  socket.onAny((eventName, ...args) => {
    const arrived = process.hrtime.bigint();
    metrics.received(eventName);
    if (debug) debug.recordEvent(socket, eventName, args);
    // The event is in flight (for the drain) until it is acknowledged, or,
    // sent without an ack, handled.
    const conn = socket.conn;
    drain.begin(conn);
    let finished = false;
    const done = () => {
      if (finished) return;
      finished = true;
      drain.end(conn);
    };
    const given = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    const ack = given && ((...reply) => {
      given(...reply);
      metrics.acked(eventName, Number(process.hrtime.bigint() - arrived) / 1e9, reply[0]);
      done();
    });
    try {
      if (eventName === 'echo') {
        if (ack) ack(...args);
      } else if (Object.prototype.hasOwnProperty.call(debugEvents, eventName)) {
        debugEvents[eventName](socket, args[0]);
        if (ack) ack({ ok: true });
      } else if (!games.dispatch(socket, eventName, args, ack, (outcome) => {
        metrics.outcome(eventName, outcome);
        handled(eventName, args[0], outcome);
        done();
      })) {
        const name = shownName(eventName);
        log.error(`${socket.id}: unknown event "${name}" ignored`);
        if (ack) ack({ error: `unknown event ${name}` });
      } else {
        return;
      }
      if (log.verbose()) {
        games.settled(socket).then(() => log.event(eventLine(socket.data.playerId || socket.id, eventName, args[0]), { event: eventName }));
      }
    } catch (e) {
      log.error(`${socket.id}: ${eventName} failed: ${e.stack || e}`);
      if (ack) ack({ error: 'server error' });
    }
    done();
  });
  socket.on('disconnect', (reason) => {
    log.info(`${socket.id}: disconnected (${reason})`);
    if (dashboard) dashboard.changed();
  });
}

main();
