'use strict';
// The game's socket events. Each handler gets the validated message; a reply
// travels as an event of the same name (and, when the client asked for an
// acknowledgement, as its ack too). Every event but init_session is refused
// ("<event> before init_session") until init_session has bound the socket
// to a player, and is then neither stored nor served.
//
// The state is read and written through the store's promises, so one
// socket's events are handled one after another, in the order they came
// (an update_property sent right behind init_session finds its player). A
// store that fails answers the request with an error; pushes go through
// io.to(room), which the Redis adapter carries to every server process.
//
// Reports (log, game_session, update_property) may name themselves after
// the message, { install, seq }: the store keeps each at most once (a
// high-water mark per install, raised with the report in one step), a copy
// sent again is answered { ok: true, duplicate: true }, and the answer
// waits until the report is durable (runReport).
//
// QA runs: a client whose handshake query carries qa=<why> (autoplay, fast,
// script, joined with "+": the game run as a bot, in fast time or from a
// play script) is a QA run, not a player. connected() takes the mark into
// socket.data.qa (a value of other characters, or longer than 64, is
// ignored with a log line); what the socket stores carries it: its player
// (set at each init_session, cleared by one without it), its sessions and
// its log rows. In a stored log row playerId, at and qa are the server's:
// a client pair of one of those names is dropped (with a log line), so a
// log message can neither set nor clear the mark.
//
// Applications (lib/apps.js): init_session binds the socket to a player of
// the application its appId names (socket.data.app), refused when the
// server was told to serve others (--apps); every later event of the socket
// reads and writes that application's records only (store.app(id)).
//
// Limits (lib/limits.js): an event past the connection's rate, past the
// bytes of one event or with too many keys is refused as it arrives, before
// it waits in the socket's queue (so a flood holds no memory); a property
// update that would take a player past its properties' count or bytes is
// refused by the store. Each refusal is answered { error } and logged (a
// connection's refusals at most once a second, the others counted). A
// report refused for the rate makes the socket refuse the install's later
// reports until it comes again (as after a store failure): the client sends
// it again later, and the mark never passes it.

const log = require('./logger');
const { validate, validateLog, isObject } = require('./validate');
const { Boards } = require('./boards');
const { Apps, DEFAULT_APP, appOfInit, roomOfApp } = require('./apps');
const { DEFAULT_LIMITS, Rate, keyCount, sizeOf } = require('./limits');

const MAX_PROPERTY_TEXT = 1024;
// Names no property may have: an object's own prototype.
const RESERVED_PROPERTY_NAMES = new Set(['__proto__']);
const REFUSAL_LOG_MS = 1000;

// Enough countries to make boards look plausible; the rest are "ZZ".
const COUNTRY_BY_ZONE = {
  'America/New_York': 'US', 'America/Chicago': 'US', 'America/Denver': 'US', 'America/Los_Angeles': 'US',
  'America/Sao_Paulo': 'BR', 'America/Mexico_City': 'MX', 'Europe/London': 'GB', 'Europe/Paris': 'FR',
  'Europe/Berlin': 'DE', 'Europe/Madrid': 'ES', 'Europe/Rome': 'IT', 'Europe/Moscow': 'RU',
  'Asia/Tokyo': 'JP', 'Asia/Seoul': 'KR', 'Asia/Shanghai': 'CN', 'Asia/Kolkata': 'IN',
  'Asia/Ho_Chi_Minh': 'VN', 'Asia/Saigon': 'VN', 'Asia/Bangkok': 'TH', 'Asia/Jakarta': 'ID',
  'Australia/Sydney': 'AU',
};

const roomOf = (playerId) => `player:${playerId}`;

// The reports: sent with an ack and, after the message, the report's id
// { install, seq } (none from older clients: stored without the check).
const REPORTS = new Set(['log', 'game_session', 'update_property']);
const INSTALL_PATTERN = /^[A-Za-z0-9_-]{1,64}$/;
const DUPLICATE = Object.freeze({ ok: true, duplicate: true });

// Letters, digits, "+", "-" and "_"; a "+" left unencoded in the address
// reaches the query as a space and is taken back.
const QA_PATTERN = /^[A-Za-z0-9+_-]{1,64}$/;

// { qa: the mark or null } of a handshake query, with { error } for a value
// that is not one.
function qaOfQuery(query) {
  if (!isObject(query) || !Object.prototype.hasOwnProperty.call(query, 'qa')) return { qa: null };
  const given = query.qa;
  const qa = typeof given === 'string' ? given.replace(/ /g, '+') : given;
  if (typeof qa === 'string' && QA_PATTERN.test(qa)) return { qa };
  const shown = String(JSON.stringify(given)).slice(0, 80);
  return { qa: null, error: `handshake qa ${shown} is not 1 to 64 of A-Z a-z 0-9 + - _; not taken as a QA run` };
}

// Names a stored log row takes from the server, never from the client.
const SERVER_LOG_FIELDS = ['playerId', 'at', 'qa'];

// A log message's pairs without those the server sets.
function clientPairs(pairs) {
  const { playerId, at, qa, ...rest } = pairs;
  return rest;
}

// The row stored for a log message: the server's playerId and at, the
// client's pairs, and the socket's qa mark when it has one.
function logRow(pairs, { playerId, at, qa }) {
  const row = { playerId, at, ...clientPairs(pairs) };
  if (qa) row.qa = qa;
  return row;
}

// The install id that passed INSTALL_PATTERN last: a game's reports name
// the same one, one after another.
let lastGoodInstall = null;

function goodInstall(install) {
  if (install === lastGoodInstall) return true;
  if (typeof install !== 'string' || !INSTALL_PATTERN.test(install)) return false;
  lastGoodInstall = install;
  return true;
}

// { mark: { install, seq } }, {} without one, or { error }.
function reportId(eventName, args) {
  if (args.length < 2) return {};
  const id = args[1];
  if (isObject(id) && goodInstall(id.install) && Number.isSafeInteger(id.seq) && id.seq >= 1) {
    return { mark: { install: id.install, seq: id.seq } };
  }
  return { error: `${eventName} report id must be { install: 1 to 64 of A-Z a-z 0-9 _ -, seq: an integer from 1 }` };
}

function userInfo(player, rank, asked) {
  const properties = {};
  for (const name of asked || []) {
    if (Object.prototype.hasOwnProperty.call(player.properties, name)) properties[name] = player.properties[name];
  }
  return { id: player.id, rank, country: player.country, properties };
}

const INIT_FIELDS = ['platform', 'version', 'appId', 'packageName', 'advertId', 'timeZone', 'launchCount', 'remoteConfigId'];

class GameEvents {
  // store: the whole store (lib/store.js); boards: the configured boards
  // (lib/boards.js); apps: the applications served (lib/apps.js); limits:
  // lib/limits.js's; onPush(eventName) hears of every push to a player's
  // room (the metrics).
  constructor({ io, store, boards, apps = new Apps(), limits = DEFAULT_LIMITS, onPush = () => {} }) {
    this.io = io;
    this.onPush = onPush;
    // Each socket's queue of events, outside socket.data: that is handed to
    // a restored socket (and, with Redis, stored there) and must stay plain data.
    this.queues = new WeakMap();
    this.refusals = new WeakMap(); // socket -> { at, more, timer }: its refusals' log lines
    this.store = store;
    this.boards = boards;
    this.apps = apps;
    this.limits = limits;
    this.rate = new Rate(limits.eventsPerSecond);
    this.handlers = {
      init_session: this.initSession,
      game_session: this.gameSession,
      log: this.logEvent,
      update_property: this.updateProperty,
      leader_board: this.leaderBoard,
      my_rank: this.myRank,
      fetch_rank: this.fetchRank,
      range_board: this.rangeBoard,
      user_info: this.userInfo,
    };
  }

  names() {
    return Object.keys(this.handlers);
  }

  // The store of the socket's application.
  storeOf(socket) {
    return this.store.app(socket.data.app || DEFAULT_APP);
  }

  // The boards of the socket's application.
  boardsOf(socket) {
    return this.boards.of(this.storeOf(socket));
  }

  // A new (or restored) socket: its QA mark, from this handshake.
  connected(socket) {
    const { qa, error } = qaOfQuery(socket.handshake.query);
    if (error) log.error(`${socket.id}: ${error}`);
    socket.data.qa = qa;
  }

  // Runs one incoming event after the socket's earlier ones; returns false
  // for a name it does not know. `handled(outcome)` hears once how it
  // ended: 'served' (a request answered), 'stored' (a report, durable),
  // 'duplicate' (a report the store had), 'refused' or 'failed'.
  dispatch(socket, eventName, args, ack, handled = () => {}) {
    // Past the connection's rate nothing is looked at, whatever its name.
    if (!this.withinRate(socket)) {
      const arrived = REPORTS.has(eventName) ? reportId(eventName, args) : {};
      if (arrived.mark) this.throttle(socket, arrived.mark);
      const name = String(eventName).slice(0, 64);
      this.refuseLimited(socket, `${name} refused: more than ${this.limits.eventsPerSecond} events a second on this connection`, ack);
      handled('refused');
      return true;
    }
    // Own names only: "toString" or "__proto__" are no events of the game.
    if (!Object.prototype.hasOwnProperty.call(this.handlers, eventName)) return false;
    const handler = this.handlers[eventName];
    const report = REPORTS.has(eventName);
    let mark = null;
    // A report sent without an ack learns of its refusal from the answer to
    // a later one (a client's run of reports answered in order): the socket
    // then takes none of the install's later reports until it comes again,
    // so that answer refuses too.
    const refuse = (reason) => {
      if (!ack && mark) this.hold(socket, mark);
      this.refuse(socket, reason, ack);
      handled('refused');
    };
    const over = this.overLimits(socket, eventName, args);
    if (over) {
      if (!ack && report) {
        const arrived = reportId(eventName, args);
        if (arrived.mark) this.hold(socket, arrived.mark);
      }
      this.refuseLimited(socket, over, ack);
      handled('refused');
      return true;
    }
    const run = async () => {
      const id = report ? reportId(eventName, args) : {};
      mark = id.mark || null;
      if (handler !== this.initSession && !socket.data.playerId) {
        if (mark) this.hold(socket, mark);
        return refuse(`${eventName} before init_session`);
      }
      if (id.error) return refuse(id.error);
      const checked = eventName === 'log' ? validateLog(args[0]) : validate(eventName, args[0]);
      if (checked.error) return refuse(checked.error);
      if (!report) {
        const refused = await handler.call(this, socket, checked.value, ack);
        return handled(refused ? 'refused' : 'served');
      }
      if (mark) {
        const waiting = this.waitingFor(socket, mark.install);
        if (waiting !== null && mark.seq > waiting) return refuse(`waiting for report ${waiting} again`);
        if (waiting !== null) this.release(socket, mark.install);
      }
      return this.runReport(socket, eventName, handler, checked.value, mark, ack, handled);
    };
    const failed = (e) => {
      log.error(`${socket.id}: ${eventName} failed: ${(e && e.message) || e}`);
      if (eventName === 'init_session') this.unbind(socket);
      if (mark) this.hold(socket, mark);
      if (ack) ack({ error: report ? `not stored: ${(e && e.message) || e}` : 'server error' });
      handled('failed');
    };
    this.queues.set(socket, this.settled(socket).then(run).catch(failed));
    return true;
  }

  // Resolves once the socket's events so far have been handled.
  settled(socket) {
    return this.queues.get(socket) || Promise.resolve();
  }

  // Whether one more event of the socket is within its rate.
  withinRate(socket) {
    if (!this.limits.eventsPerSecond) return true;
    const now = Date.now();
    if (!isObject(socket.data.rate)) socket.data.rate = this.rate.fresh(now);
    return this.rate.take(socket.data.rate, now);
  }

  // Why an arriving event is refused before it is queued (null when it is
  // not): a report of an install refused for the rate until that report
  // comes again, the bytes of its message, too many keys.
  overLimits(socket, eventName, args) {
    if (REPORTS.has(eventName)) {
      const { mark } = reportId(eventName, args);
      const waiting = mark ? this.throttledFor(socket, mark.install) : null;
      if (waiting !== null) {
        if (mark.seq > waiting) return `${eventName} refused: waiting for report ${waiting} again`;
        this.unthrottle(socket, mark.install);
      }
    }
    const message = args[0];
    const { eventBytes, eventKeys } = this.limits;
    if (sizeOf(message, eventBytes) > eventBytes) return `${eventName} refused: its message is over ${eventBytes} bytes`;
    if (!isObject(message)) return null;
    if (eventName === 'log' && keyCount(message, eventKeys) > eventKeys) return `log refused: more than ${eventKeys} pairs`;
    if (eventName === 'update_property' && keyCount(message.keyValues, eventKeys) > eventKeys) {
      return `update_property refused: more than ${eventKeys} keyValues`;
    }
    if (Array.isArray(message.properties) && message.properties.length > eventKeys) {
      return `${eventName} refused: more than ${eventKeys} properties asked for`;
    }
    return null;
  }

  // After a report of an install was refused for the rate, the socket
  // refuses the install's later reports as they arrive until that one (or
  // an earlier one) comes again. Kept in socket.data as [install, seq]
  // pairs, apart from the queue's own (hold): reports that arrived before
  // the refusal are still stored in their turn.
  throttle(socket, mark) {
    const throttled = socket.data.throttled || [];
    const at = throttled.findIndex(([install]) => install === mark.install);
    if (at < 0) throttled.push([mark.install, mark.seq]);
    else throttled[at][1] = Math.min(throttled[at][1], mark.seq);
    socket.data.throttled = throttled;
  }

  throttledFor(socket, install) {
    const found = (socket.data.throttled || []).find(([i]) => i === install);
    return found ? found[1] : null;
  }

  unthrottle(socket, install) {
    socket.data.throttled = (socket.data.throttled || []).filter(([i]) => i !== install);
  }

  // Answers a refusal by a limit; its log line waits when the connection
  // had one in the last second, and those that waited are counted in one.
  refuseLimited(socket, reason, ack) {
    if (ack) ack({ error: reason });
    const now = Date.now();
    let seen = this.refusals.get(socket);
    if (!seen) {
      seen = { at: -Infinity, more: 0, timer: null };
      this.refusals.set(socket, seen);
    }
    if (now - seen.at >= REFUSAL_LOG_MS) {
      seen.at = now;
      log.error(`${socket.id}: ${reason}`);
      return;
    }
    seen.more++;
    if (seen.timer) return;
    seen.timer = setTimeout(() => {
      seen.timer = null;
      if (seen.more) log.error(`${socket.id}: ${seen.more} more events refused by the limits (the last: ${reason})`);
      seen.more = 0;
      seen.at = Date.now();
    }, REFUSAL_LOG_MS - (now - seen.at));
    seen.timer.unref();
  }

  // A report's store work runs in the socket's queue; its answer waits until
  // the store says what it stored would survive a crash (the embedded
  // store's journal is on disk), outside the queue, so the socket's next
  // reports are stored meanwhile and share the journal's write. A report
  // the store had already (its number at or below the install's mark) is
  // answered as a duplicate once the first copy is durable.
  async runReport(socket, eventName, handler, message, mark, ack, handled) {
    const outcome = await handler.call(this, socket, message, mark);
    if (outcome.refuse) {
      if (!ack && mark) this.hold(socket, mark);
      this.refuse(socket, outcome.refuse, ack);
      return handled('refused');
    }
    this.store.durable().then(() => {
      if (outcome.event) socket.emit(eventName, outcome.reply);
      if (ack) ack(outcome.reply);
      handled(outcome.reply === DUPLICATE ? 'duplicate' : 'stored');
    }, (e) => {
      log.error(`${socket.id}: ${eventName}${mark ? ` ${mark.install}/${mark.seq}` : ''} not kept: ${e.message}`);
      if (mark) this.hold(socket, mark);
      if (ack) ack({ error: `not stored: ${e.message}` });
      handled('failed');
    });
    return undefined;
  }

  // After a report of an install failed on a socket, that socket stores no
  // later report of the install until the failed one (or an earlier one)
  // comes again: the install's mark never passes a report the client still
  // holds. Kept in socket.data as [install, seq] pairs (plain data, handed
  // to a restored socket).
  hold(socket, mark) {
    const waiting = socket.data.waiting || [];
    const at = waiting.findIndex(([install]) => install === mark.install);
    if (at < 0) waiting.push([mark.install, mark.seq]);
    else waiting[at][1] = Math.min(waiting[at][1], mark.seq);
    socket.data.waiting = waiting;
  }

  waitingFor(socket, install) {
    const found = (socket.data.waiting || []).find(([i]) => i === install);
    return found ? found[1] : null;
  }

  release(socket, install) {
    socket.data.waiting = (socket.data.waiting || []).filter(([i]) => i !== install);
  }

  unbind(socket) {
    if (socket.data.playerId) socket.leave(roomOf(socket.data.playerId));
    socket.data.playerId = null;
  }

  // Resolves once the socket's events so far have been handled.
  settled(socket) {
    return this.queues.get(socket) || Promise.resolve();
  }

  refuse(socket, reason, ack) {
    log.error(`${socket.id}: ${reason}`);
    if (ack) ack({ error: reason });
    return true;
  }

  reply(socket, eventName, message, ack) {
    socket.emit(eventName, message);
    if (ack) ack(message);
  }

  // The socket's player. One the store no longer holds (a Redis emptied
  // under a running server) ends the connection: the client reconnects and
  // its init_session starts a new player.
  // Returns what a row shows of it (its id, country and the named properties).
  async player(socket, names = []) {
    const id = socket.data.playerId;
    const [player] = await this.storeOf(socket).playerCards([id], names);
    if (!player) {
      socket.leave(roomOf(id));
      socket.data.playerId = null;
      setImmediate(() => socket.conn.close());
      throw new Error(`player ${id} is no longer in the store; connection closed`);
    }
    return player;
  }

  defaultRank(socket, playerId) {
    const boards = this.boardsOf(socket);
    return boards.rankOf(boards.defaultBoard(), playerId);
  }

  // Rows of players with their rank, as user infos carrying the asked properties.
  async userInfos(socket, rows, asked) {
    const players = await this.storeOf(socket).playerCards(rows.map((r) => r.id), asked || []);
    return rows.map((r, i) => players[i] && userInfo(players[i], r.rank, asked)).filter(Boolean);
  }

  // The socket is bound to its player only once the store work is done and
  // durable: one that fails leaves the socket without a player.
  // An init_session naming an application the server does not serve, or a
  // new one past the store's count of applications, is refused (and the
  // socket left without a player).
  async initSession(socket, msg, ack) {
    const app = appOfInit(msg.appId);
    if (!this.apps.serves(app)) {
      this.unbind(socket);
      return this.refuse(socket, `init_session of application ${app}, which this server does not serve`, ack);
    }
    if (!(await this.store.admitApp(app))) {
      this.unbind(socket);
      return this.refuse(socket, `init_session of application ${app} refused: the server holds as many applications as it keeps`, ack);
    }
    const store = this.store.app(app);
    let player = await store.playerByToken(msg.accessToken);
    let token = msg.accessToken;
    const now = Date.now();
    if (!player) {
      if (msg.accessToken !== null && msg.accessToken !== '') log.info(`${socket.id}: unknown access token, new player`);
      ({ player, token } = await store.createPlayer(COUNTRY_BY_ZONE[msg.timeZone] || 'ZZ', now));
    }
    const fields = { lastSeenAt: now, qa: socket.data.qa || null };
    for (const f of INIT_FIELDS) fields[f] = msg[f];
    await store.updatePlayer(player.id, fields);
    Object.assign(player, fields);
    const boards = this.boards.of(store);
    const rank = await boards.rankOf(boards.defaultBoard(), player.id);
    await this.store.durable();
    if (socket.data.playerId && socket.data.playerId !== player.id) socket.leave(roomOf(socket.data.playerId));
    if (socket.data.app && socket.data.app !== app) socket.leave(roomOfApp(socket.data.app));
    socket.data.playerId = player.id;
    socket.data.app = app;
    // Its own pushes, and its application's (a remote-config publish).
    socket.join([roomOf(player.id), roomOfApp(app)]);
    log.info(`${socket.id}: session of ${player.id} (launch ${msg.launchCount}${app === DEFAULT_APP ? '' : `, application ${app}`})`);
    this.reply(socket, 'init_session', {
      accessToken: token,
      userInfo: userInfo(player, rank, msg.properties),
    }, ack);
  }

  // Reports: each resolves with { reply, event } (the answer, and whether it
  // also goes out as an event of the report's name) or { refuse: reason }.

  async gameSession(socket, msg, mark) {
    const now = Date.now();
    await this.player(socket);
    const store = this.storeOf(socket);
    const id = await store.recordGameSession(socket.data.playerId, msg, now, mark, socket.data.qa || null);
    if (id === null) return { reply: DUPLICATE };
    await store.updatePlayer(socket.data.playerId, { lastSeenAt: now });
    return { reply: { id }, event: true };
  }

  async logEvent(socket, entry, mark) {
    const taken = SERVER_LOG_FIELDS.filter((k) => Object.prototype.hasOwnProperty.call(entry, k));
    if (taken.length) log.error(`${socket.id}: log pairs named ${taken.join(', ')} are the server's own; the client's dropped`);
    const row = logRow(entry, { playerId: socket.data.playerId, at: Date.now(), qa: socket.data.qa });
    const stored = await this.storeOf(socket).addLogEvent(row, mark);
    return { reply: stored ? { ok: true } : DUPLICATE };
  }

  async updateProperty(socket, msg, mark) {
    const keyValues = msg.keyValues || {};
    const keys = Object.keys(keyValues);
    if (keys.some((k) => k === '' || k.length > MAX_PROPERTY_TEXT || keyValues[k].length > MAX_PROPERTY_TEXT)) {
      return { refuse: 'update_property with an empty or oversize key or value' };
    }
    const reserved = keys.find((k) => RESERVED_PROPERTY_NAMES.has(k));
    if (reserved) return { refuse: `update_property: "${reserved}" is no property name` };
    const ranked = Boards.rankedProperties(this.boards.configured, this.boards.rankProperty);
    const player = await this.player(socket, [...new Set([...(msg.properties || []), ...ranked])]);
    const playerId = player.id;
    const now = Date.now();
    const boards = this.boardsOf(socket);
    const stored = await this.storeOf(socket).setProperties(playerId, keyValues, now, mark, {
      ...boards.ranking(), limits: { properties: this.limits.properties, propertyBytes: this.limits.propertyBytes },
    });
    if (stored === null) return { reply: DUPLICATE };
    if (stored.refused) return { refuse: stored.refused };
    Object.assign(player.properties, keyValues);
    const moves = boards.movesOnBoards(stored.moves);
    for (const move of moves) await this.pushRankChanges(socket, move, player);
    const onDefault = moves.find((m) => m.boardId === boards.defaultBoard());
    const rank = onDefault ? onDefault.to : await this.defaultRank(socket, playerId);
    return { reply: { ok: true, userInfo: userInfo(player, rank, msg.properties) } };
  }

  // A push to a player, through the adapter to whichever process holds its socket.
  push(playerId, eventName, message) {
    this.io.to(roomOf(playerId)).emit(eventName, message);
    this.onPush(eventName);
  }

  // After a player's score moved: everyone whose rank changed hears update_rank;
  // those the mover overtook hear rank_notify, and so does a mover that
  // climbed on the board (its "below" is the player now right under it).
  async pushRankChanges(socket, move, mover) {
    const { boardId, prop, from, to, total, shifted } = move;
    if (from === to && shifted.length === 0) return;
    const asked = [prop];
    if (from !== to) this.push(mover.id, 'update_rank', { id: mover.id, rank: to, total, leaderBoardId: boardId });
    const passed = shifted.filter((s) => s.rank > s.was);
    const players = await this.storeOf(socket).playerCards(passed.map((s) => s.id), asked);
    const byId = new Map(passed.map((s, i) => [s.id, players[i]]));
    if (from > 0 && to > 0 && to < from && passed.length > 0 && byId.get(passed[0].id)) {
      this.push(mover.id, 'rank_notify', {
        rankBelowFrom: passed[0].was,
        rankBelowTo: passed[0].rank,
        below: userInfo(byId.get(passed[0].id), passed[0].rank, asked),
        above: userInfo(mover, to, asked),
        rankAboveFrom: from,
        rankAboveTo: to,
        leaderBoardId: boardId,
      });
    }
    for (const s of shifted) {
      this.push(s.id, 'update_rank', { id: s.id, rank: s.rank, total, leaderBoardId: boardId });
      const below = byId.get(s.id);
      if (below) {
        this.push(s.id, 'rank_notify', {
          rankBelowFrom: s.was,
          rankBelowTo: s.rank,
          below: userInfo(below, s.rank, asked),
          above: userInfo(mover, to, asked),
          rankAboveFrom: from,
          rankAboveTo: to,
          leaderBoardId: boardId,
        });
      }
    }
  }

  async leaderBoard(socket, msg, ack) {
    const rows = await this.boardsOf(socket).top(msg.leaderBoardId, msg.from, msg.to);
    this.reply(socket, 'leader_board', {
      userInfos: await this.userInfos(socket, rows, msg.properties),
      leaderBoardId: msg.leaderBoardId,
    }, ack);
  }

  async myRank(socket, msg, ack) {
    const playerId = socket.data.playerId;
    const rows = (await this.boardsOf(socket).around(msg.leaderBoardId, playerId, msg.above, msg.below)) || [{ id: playerId, rank: 0 }];
    this.reply(socket, 'my_rank', {
      userInfos: await this.userInfos(socket, rows, msg.properties),
      leaderBoardId: msg.leaderBoardId,
    }, ack);
  }

  async fetchRank(socket, msg, ack) {
    const id = msg.userId === null ? socket.data.playerId : msg.userId;
    const [known] = await this.storeOf(socket).playerCards([id], []);
    if (!known) return this.refuse(socket, `fetch_rank of unknown player ${id}`, ack);
    const boards = this.boardsOf(socket);
    const message = {
      id,
      rank: await boards.rankOf(msg.leaderBoardId, id),
      total: await boards.total(msg.leaderBoardId),
      leaderBoardId: msg.leaderBoardId,
    };
    this.reply(socket, 'update_rank', message, ack);
  }

  async rangeBoard(socket, msg, ack) {
    const rows = await this.boardsOf(socket).range(msg.leaderBoardId, msg);
    const userInfos = await this.userInfos(socket, rows, msg.properties);
    this.reply(socket, 'range_board', {
      userInfos,
      leaderBoardId: msg.leaderBoardId,
      offset: msg.offset,
      count: userInfos.length,
    }, ack);
  }

  async userInfo(socket, msg, ack) {
    const id = msg.userId === null ? socket.data.playerId : msg.userId;
    const [player] = await this.storeOf(socket).playerCards([id], msg.properties || []);
    if (!player) log.info(`${socket.id}: user_info of unknown player ${id}`);
    this.reply(socket, 'user_info', {
      userInfo: player ? userInfo(player, await this.defaultRank(socket, player.id), msg.properties) : null,
      userId: msg.userId,
    }, ack);
  }
}

module.exports = { GameEvents, userInfo, qaOfQuery, clientPairs };
