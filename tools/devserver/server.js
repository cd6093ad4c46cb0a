#!/usr/bin/env node
'use strict';
// Development game server: the game's socket.io events over the store of
// lib/store.js (in memory, optionally kept in a JSON file, or in Redis
// shared by several server processes), and GET /remote-config. A client
// whose handshake query says qa=<why> is a QA run of the game; what it
// stores is marked so (lib/game_events.js), and the dashboard leaves it out
// unless asked.
// Prints one line "devserver listening on <url>" on standard output when it
// accepts connections; everything else is logged to standard error.

const fs = require('fs');
const http = require('http');
const https = require('https');
const { Server } = require('socket.io');

const log = require('./lib/logger');
const { parseArgs, USAGE } = require('./lib/options');
const { openStore } = require('./lib/store');
const { Boards } = require('./lib/boards');
const { GameEvents } = require('./lib/game_events');
const { Debug } = require('./lib/debug');
const { makeRoutes } = require('./lib/http_routes');
const { Dashboard } = require('./lib/dashboard');
const { eventLine } = require('./lib/event_line');
const { coalesceWrites } = require('./lib/coalesce_writes');
const { shareReads } = require('./lib/fair_reads');
const { useRedisStreams } = require('./lib/push_adapter');

const RECOVERY_MS = 2 * 60 * 1000;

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

  let store;
  try {
    store = await openStore({ ...options, rankedProperties: Boards.rankedProperties(options.boards, options.rankProperty) });
  } catch (e) {
    log.error(`cannot open the store: ${e.message}`);
    process.exit(1);
  }
  const boards = new Boards(store, options.boards, options.rankProperty);
  const debug = options.debug ? new Debug(store) : null;
  const dashboard = options.dashboard ? new Dashboard({ store, boards, options }) : null;
  const routes = makeRoutes({ options, debug, dashboard });
  const server = options.tlsCert
    ? https.createServer({ cert: fs.readFileSync(options.tlsCert), key: fs.readFileSync(options.tlsKey) }, routes)
    : http.createServer(routes);
  // Every WebSocket connection's socket, before engine.io takes it over.
  server.on('upgrade', (req, socket) => shareReads(coalesceWrites(socket)));
  const io = new Server(server, {
    path: options.path,
    serveClient: false,
    pingInterval: options.pingInterval,
    pingTimeout: options.pingTimeout,
    cors: { origin: false },
    // A client whose transport dropped comes back within two minutes with
    // its session id and the offset of the last event it got: its socket
    // (player, rooms) is restored and the pushes it missed are sent to it.
    // Every event sent without an ack carries its offset as its last data
    // element. Middlewares (the dashboard's token, --debug's refusals) still
    // run for a restored socket.
    connectionStateRecovery: { maxDisconnectionDuration: RECOVERY_MS, skipMiddlewares: false },
  });
  // With Redis, pushes and restored sessions cross processes through a
  // stream (lib/push_adapter.js); served only once this process reads it.
  if (options.redis) await useRedisStreams(io, store);
  const games = new GameEvents({ io, store, boards });
  if (dashboard) dashboard.attach(io);
  if (debug) {
    debug.attach(io);
    io.use(debug.middleware());
  }
  io.on('connection', (socket) => onConnection(socket, { games, debug, dashboard }));

  server.listen(options.port, options.host, () => {
    const { address, port } = server.address();
    const scheme = options.tlsCert ? 'https' : 'http';
    process.stdout.write(`devserver listening on ${scheme}://${address}:${port}${options.path}\n`);
    if (dashboard) process.stdout.write(`devserver dashboard on ${dashboard.address(`${scheme}://${address}:${port}`)}\n`);
  });
  server.on('error', (e) => {
    log.error(`cannot listen on ${options.host}:${options.port}: ${e.message}`);
    process.exit(1);
  });

  const pruning = startPruning(store, options);
  const shutdown = (signal) => {
    if (pruning) clearInterval(pruning);
    log.info(`${signal}: saving and closing`);
    io.close();
    store.close().catch((e) => log.error(`closing the store: ${e.message}`)).finally(() => process.exit(0));
  };
  process.on('SIGTERM', () => shutdown('SIGTERM'));
  process.on('SIGINT', () => shutdown('SIGINT'));
  // A promise failing where nobody waits for it (a push published while
  // Redis is away) is logged; it does not end the server.
  process.on('unhandledRejection', (e) => log.error(`unhandled: ${(e && e.message) || e}`));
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

function onConnection(socket, { games, debug, dashboard }) {
  const restored = socket.recovered ? `, restored (player ${socket.data.playerId || 'none'})` : '';
  log.info(`${socket.id}: connected${restored}, query ${JSON.stringify(socket.handshake.query)}`);
  games.connected(socket);
  if (debug) debug.recordHandshake(socket);
  const debugEvents = debug ? debug.events() : {};
  // Once a game event is handled (a report: once it is durable): its
  // terminal line and, when the server took it (not refused, not a report
  // it already had), the dashboard's push.
  const handled = (eventName, message, outcome) => {
    if (log.verbose()) log.info(eventLine(socket.data.playerId || socket.id, eventName, message));
    if (dashboard && (outcome === 'stored' || outcome === 'served')) dashboard.received(socket, eventName, message);
  };
  socket.onAny((eventName, ...args) => {
    if (debug) debug.recordEvent(socket, eventName, args);
    const ack = typeof args[args.length - 1] === 'function' ? args.pop() : null;
    try {
      if (eventName === 'echo') {
        if (ack) ack(...args);
      } else if (Object.prototype.hasOwnProperty.call(debugEvents, eventName)) {
        debugEvents[eventName](socket, args[0]);
        if (ack) ack({ ok: true });
      } else if (!games.dispatch(socket, eventName, args, ack, (outcome) => handled(eventName, args[0], outcome))) {
        log.error(`${socket.id}: unknown event "${eventName}" ignored`);
        if (ack) ack({ error: `unknown event ${eventName}` });
      }
      if (log.verbose() && !Object.prototype.hasOwnProperty.call(games.handlers, eventName)) {
        games.settled(socket).then(() => log.info(eventLine(socket.data.playerId || socket.id, eventName, args[0])));
      }
    } catch (e) {
      log.error(`${socket.id}: ${eventName} failed: ${e.stack || e}`);
      if (ack) ack({ error: 'server error' });
    }
  });
  socket.on('disconnect', (reason) => {
    log.info(`${socket.id}: disconnected (${reason})`);
    if (dashboard) dashboard.changed();
  });
}

main();
