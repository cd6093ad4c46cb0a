'use strict';
// The game's socket events. Each handler gets the validated message; a reply
// travels as an event of the same name (and, when the client asked for an
// acknowledgement, as its ack too). Requests that need a player answer only
// after init_session has bound the socket to one.

const log = require('./logger');
const { validate, validateLog } = require('./validate');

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

class GameEvents {
  constructor({ io, store, boards }) {
    this.io = io;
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

  // Runs one incoming event; returns false for a name it does not know.
  dispatch(socket, eventName, args, ack) {
    const handler = this.handlers[eventName];
    if (!handler) return false;
    const checked = eventName === 'log' ? validateLog(args[0]) : validate(eventName, args[0]);
    if (checked.error) return this.refuse(socket, checked.error, ack);
    if (handler !== this.initSession && handler !== this.logEvent && handler !== this.leaderBoard &&
        handler !== this.rangeBoard && !socket.data.playerId) {
      return this.refuse(socket, `${eventName} before init_session`, ack);
    }
    handler.call(this, socket, checked.value, ack);
    return true;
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

  player(socket) {
    return this.store.players.get(socket.data.playerId);
  }

  defaultRank(playerId) {
    return this.boards.rankOf(this.boards.configured.keys().next().value, playerId);
  }

  initSession(socket, msg, ack) {
    let player = this.store.playerByToken(msg.accessToken);
    let token = msg.accessToken;
    if (!player) {
      if (msg.accessToken !== null && msg.accessToken !== '') log.info(`${socket.id}: unknown access token, new player`);
      ({ player, token } = this.store.createPlayer(COUNTRY_BY_ZONE[msg.timeZone] || 'ZZ'));
    }
    Object.assign(player, {
      platform: msg.platform, version: msg.version, appId: msg.appId, packageName: msg.packageName,
      advertId: msg.advertId, timeZone: msg.timeZone, launchCount: msg.launchCount,
      remoteConfigId: msg.remoteConfigId, lastSeenAt: Date.now(),
    });
    this.store.changed();
    if (socket.data.playerId && socket.data.playerId !== player.id) socket.leave(roomOf(socket.data.playerId));
    socket.data.playerId = player.id;
    socket.join(roomOf(player.id));
    log.info(`${socket.id}: session of ${player.id} (launch ${msg.launchCount})`);
    this.reply(socket, 'init_session', {
      accessToken: token,
      userInfo: userInfo(player, this.defaultRank(player.id), msg.properties),
    }, ack);
  }

  gameSession(socket, msg, ack) {
    const id = this.store.recordGameSession(socket.data.playerId, msg);
    this.reply(socket, 'game_session', { id }, ack);
  }

  logEvent(socket, entry, ack) {
    this.store.addLogEvent({ playerId: socket.data.playerId || null, at: Date.now(), ...entry });
    if (ack) ack({ ok: true });
  }

  updateProperty(socket, msg, ack) {
    const keyValues = msg.keyValues || {};
    const keys = Object.keys(keyValues);
    if (keys.length > MAX_PROPERTY_KEYS) return this.refuse(socket, `update_property with ${keys.length} keys`, ack);
    if (keys.some((k) => k === '' || k.length > MAX_PROPERTY_TEXT || keyValues[k].length > MAX_PROPERTY_TEXT)) {
      return this.refuse(socket, 'update_property with an empty or oversize key or value', ack);
    }
    const player = this.player(socket);
    const boardIds = this.boards.boardsRankedBy(keys);
    const before = boardIds.map((id) => this.boards.rankMap(id));
    const now = Date.now();
    for (const k of keys) {
      if (player.properties[k] !== keyValues[k]) {
        player.properties[k] = keyValues[k];
        player.scoreSince = { ...(player.scoreSince || {}), [k]: now };
      }
    }
    this.store.changed();
    boardIds.forEach((id, i) => this.pushRankChanges(id, before[i], player));
    if (ack) ack({ ok: true, userInfo: userInfo(player, this.defaultRank(player.id), msg.properties) });
  }

  // After a player's score moved: everyone whose rank changed hears update_rank;
  // those the mover overtook also hear rank_notify.
  pushRankChanges(boardId, before, mover) {
    const after = this.boards.rankMap(boardId);
    const total = after.size;
    const moverFrom = before.get(mover.id) || 0;
    const moverTo = after.get(mover.id) || 0;
    const asked = [this.boards.propertyOf(boardId)];
    for (const [playerId, rank] of after) {
      const was = before.get(playerId) || 0;
      if (was === rank) continue;
      this.io.to(roomOf(playerId)).emit('update_rank', { id: playerId, rank, total, leaderBoardId: boardId });
      if (playerId !== mover.id && rank > was) {
        this.io.to(roomOf(playerId)).emit('rank_notify', {
          rankBelowFrom: was,
          rankBelowTo: rank,
          below: userInfo(this.store.players.get(playerId), rank, asked),
          above: userInfo(mover, moverTo, asked),
          rankAboveFrom: moverFrom,
          rankAboveTo: moverTo,
          leaderBoardId: boardId,
        });
      }
    }
  }

  leaderBoard(socket, msg, ack) {
    const rows = this.boards.top(msg.leaderBoardId, msg.from, msg.to);
    this.reply(socket, 'leader_board', {
      userInfos: rows.map((r) => userInfo(r.player, r.rank, msg.properties)),
      leaderBoardId: msg.leaderBoardId,
    }, ack);
  }

  myRank(socket, msg, ack) {
    const player = this.player(socket);
    const rows = this.boards.around(msg.leaderBoardId, player.id, msg.above, msg.below) || [{ player, rank: 0 }];
    this.reply(socket, 'my_rank', {
      userInfos: rows.map((r) => userInfo(r.player, r.rank, msg.properties)),
      leaderBoardId: msg.leaderBoardId,
    }, ack);
  }

  fetchRank(socket, msg, ack) {
    const id = msg.userId === null ? socket.data.playerId : msg.userId;
    if (!this.store.players.has(id)) return this.refuse(socket, `fetch_rank of unknown player ${id}`, ack);
    const message = {
      id,
      rank: this.boards.rankOf(msg.leaderBoardId, id),
      total: this.boards.total(msg.leaderBoardId),
      leaderBoardId: msg.leaderBoardId,
    };
    this.reply(socket, 'update_rank', message, ack);
  }

  rangeBoard(socket, msg, ack) {
    const rows = this.boards.range(msg.leaderBoardId, msg);
    this.reply(socket, 'range_board', {
      userInfos: rows.map((r) => userInfo(r.player, r.rank, msg.properties)),
      leaderBoardId: msg.leaderBoardId,
      offset: msg.offset,
      count: rows.length,
    }, ack);
  }

  userInfo(socket, msg, ack) {
    const id = msg.userId === null ? socket.data.playerId : msg.userId;
    const player = this.store.players.get(id);
    if (!player) log.info(`${socket.id}: user_info of unknown player ${id}`);
    this.reply(socket, 'user_info', {
      userInfo: player ? userInfo(player, this.defaultRank(player.id), msg.properties) : null,
      userId: msg.userId,
    }, ack);
  }
}

module.exports = { GameEvents, userInfo };
