'use strict';
// The game's socket events. Each handler gets the validated message; a reply
// travels as an event of the same name (and, when the client asked for an
// acknowledgement, as its ack too). Requests that need a player answer only
// after init_session has bound the socket to one.
//
// The state is read and written through the store's promises, so one
// socket's events are handled one after another, in the order they came
// (an update_property sent right behind init_session finds its player). A
// store that fails answers the request with an error; pushes go through
// io.to(room), which the Redis adapter carries to every server process.

const log = require('./logger');
const { validate, validateLog } = require('./validate');
const { Boards } = require('./boards');

const MAX_PROPERTY_KEYS = 100;
const MAX_PROPERTY_TEXT = 1024;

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

function userInfo(player, rank, asked) {
  const properties = {};
  for (const name of asked || []) {
    if (Object.prototype.hasOwnProperty.call(player.properties, name)) properties[name] = player.properties[name];
  }
  return { id: player.id, rank, country: player.country, properties };
}

const INIT_FIELDS = ['platform', 'version', 'appId', 'packageName', 'advertId', 'timeZone', 'launchCount', 'remoteConfigId'];

class GameEvents {
  constructor({ io, store, boards }) {
    this.io = io;
    // Each socket's queue of events, outside socket.data: that is handed to
    // a restored socket (and, with Redis, stored there) and must stay plain data.
    this.queues = new WeakMap();
    this.store = store;
    this.boards = boards;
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

  // Runs one incoming event after the socket's earlier ones; returns false
  // for a name it does not know.
  dispatch(socket, eventName, args, ack) {
    // Own names only: "toString" or "__proto__" are no events of the game.
    if (!Object.prototype.hasOwnProperty.call(this.handlers, eventName)) return false;
    const handler = this.handlers[eventName];
    const run = () => {
      const checked = eventName === 'log' ? validateLog(args[0]) : validate(eventName, args[0]);
      if (checked.error) return this.refuse(socket, checked.error, ack);
      if (handler !== this.initSession && handler !== this.logEvent && handler !== this.leaderBoard &&
          handler !== this.rangeBoard && !socket.data.playerId) {
        return this.refuse(socket, `${eventName} before init_session`, ack);
      }
      return handler.call(this, socket, checked.value, ack);
    };
    const failed = (e) => {
      log.error(`${socket.id}: ${eventName} failed: ${(e && e.message) || e}`);
      if (ack) ack({ error: 'server error' });
    };
    this.queues.set(socket, this.settled(socket).then(run).catch(failed));
    return true;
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
    const [player] = await this.store.playerCards([id], names);
    if (!player) {
      socket.leave(roomOf(id));
      socket.data.playerId = null;
      setImmediate(() => socket.conn.close());
      throw new Error(`player ${id} is no longer in the store; connection closed`);
    }
    return player;
  }

  defaultRank(playerId) {
    return this.boards.rankOf(this.boards.defaultBoard(), playerId);
  }

  // Rows of players with their rank, as user infos carrying the asked properties.
  async userInfos(rows, asked) {
    const players = await this.store.playerCards(rows.map((r) => r.id), asked || []);
    return rows.map((r, i) => players[i] && userInfo(players[i], r.rank, asked)).filter(Boolean);
  }

  async initSession(socket, msg, ack) {
    let player = await this.store.playerByToken(msg.accessToken);
    let token = msg.accessToken;
    const now = Date.now();
    if (!player) {
      if (msg.accessToken !== null && msg.accessToken !== '') log.info(`${socket.id}: unknown access token, new player`);
      ({ player, token } = await this.store.createPlayer(COUNTRY_BY_ZONE[msg.timeZone] || 'ZZ', now));
    }
    const fields = { lastSeenAt: now };
    for (const f of INIT_FIELDS) fields[f] = msg[f];
    await this.store.updatePlayer(player.id, fields);
    Object.assign(player, fields);
    if (socket.data.playerId && socket.data.playerId !== player.id) socket.leave(roomOf(socket.data.playerId));
    socket.data.playerId = player.id;
    socket.join(roomOf(player.id));
    log.info(`${socket.id}: session of ${player.id} (launch ${msg.launchCount})`);
    this.reply(socket, 'init_session', {
      accessToken: token,
      userInfo: userInfo(player, await this.defaultRank(player.id), msg.properties),
    }, ack);
  }

  async gameSession(socket, msg, ack) {
    const now = Date.now();
    await this.player(socket);
    const id = await this.store.recordGameSession(socket.data.playerId, msg, now);
    await this.store.updatePlayer(socket.data.playerId, { lastSeenAt: now });
    this.reply(socket, 'game_session', { id }, ack);
  }

  async logEvent(socket, entry, ack) {
    await this.store.addLogEvent({ playerId: socket.data.playerId || null, at: Date.now(), ...entry });
    if (ack) ack({ ok: true });
  }

  async updateProperty(socket, msg, ack) {
    const keyValues = msg.keyValues || {};
    const keys = Object.keys(keyValues);
    if (keys.length > MAX_PROPERTY_KEYS) return this.refuse(socket, `update_property with ${keys.length} keys`, ack);
    if (keys.some((k) => k === '' || k.length > MAX_PROPERTY_TEXT || keyValues[k].length > MAX_PROPERTY_TEXT)) {
      return this.refuse(socket, 'update_property with an empty or oversize key or value', ack);
    }
    const ranked = Boards.rankedProperties(this.boards.configured, this.boards.rankProperty);
    const player = await this.player(socket, [...new Set([...(msg.properties || []), ...ranked])]);
    const playerId = player.id;
    const now = Date.now();
    const changed = await this.store.setProperties(playerId, keyValues, now);
    Object.assign(player.properties, keyValues);
    const moves = changed.length ? await this.boards.applyChanges(playerId, changed, keyValues, now) : [];
    for (const move of moves) await this.pushRankChanges(move, player);
    const onDefault = moves.find((m) => m.boardId === this.boards.defaultBoard());
    const rank = onDefault ? onDefault.to : await this.defaultRank(playerId);
    if (ack) ack({ ok: true, userInfo: userInfo(player, rank, msg.properties) });
  }

  // A push to a player, through the adapter to whichever process holds its socket.
  push(playerId, eventName, message) {
    this.io.to(roomOf(playerId)).emit(eventName, message);
  }

  // After a player's score moved: everyone whose rank changed hears update_rank;
  // those the mover overtook hear rank_notify, and so does a mover that
  // climbed on the board (its "below" is the player now right under it).
  async pushRankChanges(move, mover) {
    const { boardId, prop, from, to, total, shifted } = move;
    if (from === to && shifted.length === 0) return;
    const asked = [prop];
    if (from !== to) this.push(mover.id, 'update_rank', { id: mover.id, rank: to, total, leaderBoardId: boardId });
    const passed = shifted.filter((s) => s.rank > s.was);
    const players = await this.store.playerCards(passed.map((s) => s.id), asked);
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
    const rows = await this.boards.top(msg.leaderBoardId, msg.from, msg.to);
    this.reply(socket, 'leader_board', {
      userInfos: await this.userInfos(rows, msg.properties),
      leaderBoardId: msg.leaderBoardId,
    }, ack);
  }

  async myRank(socket, msg, ack) {
    const playerId = socket.data.playerId;
    const rows = (await this.boards.around(msg.leaderBoardId, playerId, msg.above, msg.below)) || [{ id: playerId, rank: 0 }];
    this.reply(socket, 'my_rank', {
      userInfos: await this.userInfos(rows, msg.properties),
      leaderBoardId: msg.leaderBoardId,
    }, ack);
  }

  async fetchRank(socket, msg, ack) {
    const id = msg.userId === null ? socket.data.playerId : msg.userId;
    if (!(await this.store.getPlayer(id))) return this.refuse(socket, `fetch_rank of unknown player ${id}`, ack);
    const message = {
      id,
      rank: await this.boards.rankOf(msg.leaderBoardId, id),
      total: await this.boards.total(msg.leaderBoardId),
      leaderBoardId: msg.leaderBoardId,
    };
    this.reply(socket, 'update_rank', message, ack);
  }

  async rangeBoard(socket, msg, ack) {
    const rows = await this.boards.range(msg.leaderBoardId, msg);
    const userInfos = await this.userInfos(rows, msg.properties);
    this.reply(socket, 'range_board', {
      userInfos,
      leaderBoardId: msg.leaderBoardId,
      offset: msg.offset,
      count: userInfos.length,
    }, ack);
  }

  async userInfo(socket, msg, ack) {
    const id = msg.userId === null ? socket.data.playerId : msg.userId;
    const player = await this.store.getPlayer(id);
    if (!player) log.info(`${socket.id}: user_info of unknown player ${id}`);
    this.reply(socket, 'user_info', {
      userInfo: player ? userInfo(player, await this.defaultRank(player.id), msg.properties) : null,
      userId: msg.userId,
    }, ack);
  }
}

module.exports = { GameEvents, userInfo };
