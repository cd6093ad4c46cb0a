'use strict';
// The Redis back end of the store (see store.js for the interface), shared
// by every server process started with the same --redis URL. Keys, all
// under one prefix (default "tl:"):
//   next                  counter of player numbers
//   player:ID             hash: the player's fields and the SHA-256 of its token
//                         (qa: the mark of the QA run it last came as)
//   props:ID              hash: the player's properties (name -> text)
//   tokens                hash: token hash -> player id
//   seen                  sorted set: player id by lastSeenAt
//   fresh                 sorted set: players that never came back with their
//                         token, by player number (oldest first: the cap drops them)
//   freshseen             sorted set: the same players by lastSeenAt (expiry)
//   qaplayers             set: the players whose hash has qa (written with it, in one script)
//   session:SID           hash: playerId, sessionTime, launchCount, actions (JSON), updatedAt,
//                         and qa for a QA run's session
//   sessions              sorted set: session id by updatedAt
//   board:PROP            sorted set of the players ranked by PROP: score -value,
//                         member "<since, 15 digits>:<player id>", so ascending
//                         order is best first, ties by who got there first
//   boardmember:PROP      hash: player id -> its member in board:PROP
//   log                   stream of received log events, trimmed to about logMax
//   qalog                 the same for QA runs' log events (each row with its qa), so
//                         a bot's flood never trims the players' own
//   marks                 hash: install -> the highest report number stored
//   markcounts            hash: install -> how many of its reports were stored
//   marksseen             sorted set: install by the time of its last stored report
//                         (expiry; the cap drops the least recent)
//   socket.io, sio:session:PID   the socket.io adapter's stream and restorable
//                         sessions (lib/push_adapter.js)
// A hash or stream entry without qa is no QA run's (as everything written
// before the mark was); listing what is not a QA run's skips the marked
// ones in the script that reads them, so its cost grows with the QA runs
// passed over, which are few.
// Idle sessions and fresh players expire (prune) and fresh players are
// capped (maxNewPlayers) as in the embedded store; a dropped player leaves
// its hashes, its token and every board it was on in one script.
// A report naming its install and number is stored by one script that
// checks the install's mark, stores the report and raises the mark, so a
// report sent again (to any process) is stored once.
// A board move runs as one script, so the old rank, the new rank and the
// players between them are read and written in one step whichever process
// asks. Ranks and pages are ZRANK / ZRANGE: O(log N) and O(log N + rows).
//
// Commands fail at once while Redis is away (no offline queue) or after
// COMMAND_TIMEOUT_MS: the game handler answers with an error and the client
// is never left waiting; the connection comes back by itself.

const crypto = require('crypto');
const Redis = require('ioredis');
const log = require('./logger');
const { DEFAULT_MAX_INSTALLS, DEFAULT_MAX_NEW_PLAYERS, hashToken, newToken, playerIdOf } = require('./store_embedded');
const { scoreOfText, shiftWindow, shiftedRows } = require('./board_moves');

const COMMAND_TIMEOUT_MS = 3000;
// Expired records dropped per script call, so one prune never holds Redis long.
const PRUNE_BATCH = 500;
const CONNECT_PATIENCE_MS = 10000;
const NUMBER_FIELDS = ['createdAt', 'lastSeenAt', 'platform', 'version', 'appId', 'launchCount', 'remoteConfigId'];
const TEXT_FIELDS = ['country', 'packageName', 'advertId', 'timeZone', 'qa'];

// A board move: board, boardmember, player keys; the player id, its new
// member ('' = leave), zset score, limit. A player that is no longer there
// (dropped meanwhile) only leaves the board. Returns from, to (0-based, -1 =
// off), total, lo, then the members at lo..hi. The cases are those of
// board_moves.shiftWindow.
const MOVE_LUA = `
local function move(board, members, player, id, member, zscore, limit)
  local old = redis.call('HGET', members, id)
  local from = -1
  if old then
    local r = redis.call('ZRANK', board, old)
    if r then from = r end
    redis.call('ZREM', board, old)
  end
  local to = -1
  if member ~= '' and redis.call('EXISTS', player) == 1 then
    redis.call('ZADD', board, zscore, member)
    redis.call('HSET', members, id, member)
    to = redis.call('ZRANK', board, member)
  else
    redis.call('HDEL', members, id)
  end
  local total = redis.call('ZCARD', board)
  local lo, hi, high = 0, -1, false
  if from < 0 and to >= 0 then lo, hi = to + 1, total - 1
  elseif from >= 0 and to < 0 then lo, hi = from, total - 1
  elseif to >= 0 and to < from then lo, hi = to + 1, from
  elseif to > from then lo, hi, high = from, to - 1, true end
  if hi - lo + 1 > limit then
    if high then lo = hi - limit + 1 else hi = lo + limit - 1 end
  end
  local out = { from, to, total, lo }
  if hi >= lo then
    local ids = redis.call('ZRANGE', board, lo, hi)
    for i = 1, #ids do out[#out + 1] = ids[i] end
  end
  return out
end
`;

// KEYS: board, boardmember, player. ARGV: player id, new member, zset score, limit.
const SET_SCORE_LUA = `${MOVE_LUA}
return move(KEYS[1], KEYS[2], KEYS[3], ARGV[1], ARGV[2], ARGV[3], tonumber(ARGV[4]))
`;

// KEYS: board, boardmember. ARGV: player id. Returns the 0-based position or -1.
const RANK_LUA = `
local m = redis.call('HGET', KEYS[2], ARGV[1])
if not m then return -1 end
local r = redis.call('ZRANK', KEYS[1], m)
if not r then return -1 end
return r
`;

// KEYS: board. ARGV: min, max (zset scores, '(' for exclusive), offset, count.
// Returns the 0-based position of the first row, then member, score pairs.
const ROWS_BY_SCORE_LUA = `
local rows = redis.call('ZRANGEBYSCORE', KEYS[1], ARGV[1], ARGV[2], 'WITHSCORES', 'LIMIT', ARGV[3], ARGV[4])
local first = -1
if #rows > 0 then first = redis.call('ZRANK', KEYS[1], rows[1]) end
local out = { first }
for i = 1, #rows do out[#out + 1] = rows[i] end
return out
`;

// KEYS: player, props of each player. ARGV: property names. For each player
// false (not there) or { country, { values of the names, false where unset } }.
const PLAYER_CARDS_LUA = `
local out = {}
for i = 1, #KEYS, 2 do
  local head = redis.call('HMGET', KEYS[i], 'id', 'country')
  if head[1] then
    local values = {}
    if #ARGV > 0 then values = redis.call('HMGET', KEYS[i + 1], unpack(ARGV)) end
    out[#out + 1] = { head[2], values }
  else
    out[#out + 1] = false
  end
end
return out
`;

// The mark of a report: KEYS[1..3] are marks, markcounts, marksseen; ARGV[1..4]
// the install ('' for a report without an id), its number, the time and
// the cap on installs kept. Numbers are below 2^53, exact in Lua's doubles.
const MARK_LUA = `
local function is_new()
  if ARGV[1] == '' then return true end
  local hwm = redis.call('HGET', KEYS[1], ARGV[1])
  return (not hwm) or tonumber(ARGV[2]) > tonumber(hwm)
end
local function raise()
  if ARGV[1] == '' then return end
  redis.call('HSET', KEYS[1], ARGV[1], ARGV[2])
  redis.call('HINCRBY', KEYS[2], ARGV[1], 1)
  redis.call('ZADD', KEYS[3], ARGV[3], ARGV[1])
  local excess = redis.call('ZCARD', KEYS[3]) - tonumber(ARGV[4])
  if excess > 0 then
    for _, install in ipairs(redis.call('ZRANGE', KEYS[3], 0, excess - 1)) do
      redis.call('HDEL', KEYS[1], install)
      redis.call('HDEL', KEYS[2], install)
      redis.call('ZREM', KEYS[3], install)
    end
  end
end
`;

// KEYS: marks, markcounts, marksseen, log. ARGV: the mark's four, log cap,
// then field, text pairs. Returns 1 when stored, 0 for a duplicate.
const ADD_LOG_LUA = `${MARK_LUA}
if not is_new() then return 0 end
redis.call('XADD', KEYS[4], 'MAXLEN', '~', ARGV[5], '*', unpack(ARGV, 6))
raise()
return 1
`;

// KEYS: marks, markcounts, marksseen, sessions, session:GIVEN, session:NEW.
// ARGV: the mark's four, player id, sessionTime, launchCount, actions (JSON),
// the given session id ('' for none), a new session id, the QA mark ('' for
// none). The given id is kept when it is that player's session. Returns the
// session id, or false for a duplicate.
const RECORD_SESSION_LUA = `${MARK_LUA}
if not is_new() then return false end
local id, key = ARGV[10], KEYS[6]
if ARGV[9] ~= '' and redis.call('HGET', KEYS[5], 'playerId') == ARGV[5] then id, key = ARGV[9], KEYS[5] end
redis.call('HSET', key, 'playerId', ARGV[5], 'sessionTime', ARGV[6], 'launchCount', ARGV[7], 'actions', ARGV[8],
  'updatedAt', ARGV[3])
if ARGV[11] ~= '' then redis.call('HSET', key, 'qa', ARGV[11]) else redis.call('HDEL', key, 'qa') end
redis.call('ZADD', KEYS[4], ARGV[3], id)
raise()
return id
`;

// A property update and the board moves it makes, in one step with its
// mark. KEYS: marks, markcounts, marksseen, props, player, then a board and
// its boardmember hash per ranking property sent. ARGV: the mark's four,
// limit, R (ranking properties sent), player id, then per ranking
// property its name, new member ('' = off the board) and zset score, then
// name, text pairs. Sets the properties whose text differs; a ranking
// property that changed moves its player on its board. Returns 0 for a
// duplicate, else 1, the number of changed names, the names, then per
// move the property's place k among the R, the move's length and the move
// (as MOVE_LUA's).
const SET_PROPERTIES_LUA = `${MARK_LUA}${MOVE_LUA}
if not is_new() then return { 0 } end
local limit, r, id = tonumber(ARGV[5]), tonumber(ARGV[6]), ARGV[7]
local out = { 1, 0 }
local changed = {}
if redis.call('EXISTS', KEYS[5]) == 1 then
  for i = 8 + 3 * r, #ARGV, 2 do
    if redis.call('HGET', KEYS[4], ARGV[i]) ~= ARGV[i + 1] then
      redis.call('HSET', KEYS[4], ARGV[i], ARGV[i + 1])
      changed[ARGV[i]] = true
      out[#out + 1] = ARGV[i]
    end
  end
end
out[2] = #out - 2
for k = 1, r do
  local at = 8 + 3 * (k - 1)
  if changed[ARGV[at]] then
    local moved = move(KEYS[4 + 2 * k], KEYS[5 + 2 * k], KEYS[5], id, ARGV[at + 1], ARGV[at + 2], limit)
    out[#out + 1] = k
    out[#out + 1] = #moved
    for i = 1, #moved do out[#out + 1] = moved[i] end
  end
end
raise()
return out
`;

// ARGV: prefix, cutoff, batch. Drops up to batch marks of installs whose last
// report came before cutoff; returns how many.
const EXPIRE_MARKS_LUA = `
local pre = ARGV[1]
local ids = redis.call('ZRANGEBYSCORE', pre .. 'marksseen', '-inf', '(' .. ARGV[2], 'LIMIT', 0, tonumber(ARGV[3]))
for _, install in ipairs(ids) do
  redis.call('HDEL', pre .. 'marks', install)
  redis.call('HDEL', pre .. 'markcounts', install)
  redis.call('ZREM', pre .. 'marksseen', install)
end
return #ids
`;

// KEYS: player, seen, freshseen, qaplayers. ARGV: player id, lastSeenAt ('' to
// leave it), n, n field names to clear, then field, value pairs. Writes only
// to a player that exists; the player is in qaplayers while its hash has qa.
const UPDATE_PLAYER_LUA = `
if redis.call('EXISTS', KEYS[1]) == 0 then return 0 end
local n = tonumber(ARGV[3])
if n > 0 then redis.call('HDEL', KEYS[1], unpack(ARGV, 4, 3 + n)) end
if #ARGV > 3 + n then redis.call('HSET', KEYS[1], unpack(ARGV, 4 + n)) end
if ARGV[2] ~= '' then
  redis.call('ZADD', KEYS[2], 'XX', ARGV[2], ARGV[1])
  redis.call('ZADD', KEYS[3], 'XX', ARGV[2], ARGV[1])
end
if redis.call('HEXISTS', KEYS[1], 'qa') == 1 then redis.call('SADD', KEYS[4], ARGV[1])
else redis.call('SREM', KEYS[4], ARGV[1]) end
return 1
`;

// KEYS: seen, qaplayers. ARGV: since. How many players were seen since then,
// those in qaplayers left out.
const COUNT_SEEN_LUA = `
local n = redis.call('ZCOUNT', KEYS[1], ARGV[1], '+inf')
local since = tonumber(ARGV[1])
for _, id in ipairs(redis.call('SMEMBERS', KEYS[2])) do
  local at = redis.call('ZSCORE', KEYS[1], id)
  if at and tonumber(at) >= since then n = n - 1 end
end
return n
`;

// KEYS: seen, qaplayers. ARGV: since, limit. The ids of up to limit players
// seen since then and not in qaplayers, most recently seen first.
const SEEN_LUA = `
local out, at, limit = {}, 0, tonumber(ARGV[2])
while #out < limit do
  local ids = redis.call('ZREVRANGEBYSCORE', KEYS[1], '+inf', ARGV[1], 'LIMIT', at, 256)
  for _, id in ipairs(ids) do
    if #out < limit and redis.call('SISMEMBER', KEYS[2], id) == 0 then out[#out + 1] = id end
  end
  if #ids < 256 then break end
  at = at + 256
end
return out
`;

// KEYS: sessions. ARGV: prefix, limit. The ids of up to limit sessions whose
// hash has no qa, most recently updated first.
const SESSIONS_LUA = `
local out, at, limit = {}, 0, tonumber(ARGV[2])
while #out < limit do
  local ids = redis.call('ZREVRANGE', KEYS[1], at, at + 255)
  for _, id in ipairs(ids) do
    if #out < limit and redis.call('HEXISTS', ARGV[1] .. 'session:' .. id, 'qa') == 0 then out[#out + 1] = id end
  end
  if #ids < 256 then break end
  at = at + 256
end
return out
`;

// Drops one player: its hashes, its token, its places on the boards (those
// of the properties it holds: a player is only ranked by a property it has)
// and its entries in the player sets. Keys are made from the prefix in
// ARGV[1], as every key of this store lives on the one Redis.
const DROP_PLAYER_LUA = `
local function drop(pre, id)
  local tokenHash = redis.call('HGET', pre .. 'player:' .. id, 'tokenHash')
  if tokenHash then redis.call('HDEL', pre .. 'tokens', tokenHash) end
  for _, name in ipairs(redis.call('HKEYS', pre .. 'props:' .. id)) do
    local m = redis.call('HGET', pre .. 'boardmember:' .. name, id)
    if m then
      redis.call('ZREM', pre .. 'board:' .. name, m)
      redis.call('HDEL', pre .. 'boardmember:' .. name, id)
    end
  end
  redis.call('DEL', pre .. 'player:' .. id, pre .. 'props:' .. id)
  redis.call('ZREM', pre .. 'seen', id)
  redis.call('ZREM', pre .. 'fresh', id)
  redis.call('ZREM', pre .. 'freshseen', id)
  redis.call('SREM', pre .. 'qaplayers', id)
end
`;

// ARGV: prefix, cap. Drops the oldest fresh players above the cap; returns how many.
const CAP_FRESH_LUA = `${DROP_PLAYER_LUA}
local pre = ARGV[1]
local excess = redis.call('ZCARD', pre .. 'fresh') - tonumber(ARGV[2])
if excess <= 0 then return 0 end
local ids = redis.call('ZRANGE', pre .. 'fresh', 0, excess - 1)
for _, id in ipairs(ids) do drop(pre, id) end
return #ids
`;

// ARGV: prefix, cutoff, batch. Drops up to batch fresh players last seen
// before cutoff; returns how many.
const EXPIRE_FRESH_LUA = `${DROP_PLAYER_LUA}
local pre = ARGV[1]
local ids = redis.call('ZRANGEBYSCORE', pre .. 'freshseen', '-inf', '(' .. ARGV[2], 'LIMIT', 0, tonumber(ARGV[3]))
for _, id in ipairs(ids) do drop(pre, id) end
return #ids
`;

// ARGV: prefix, cutoff, batch. Drops up to batch sessions updated before
// cutoff; returns how many.
const EXPIRE_SESSIONS_LUA = `
local pre = ARGV[1]
local ids = redis.call('ZRANGEBYSCORE', pre .. 'sessions', '-inf', '(' .. ARGV[2], 'LIMIT', 0, tonumber(ARGV[3]))
for _, id in ipairs(ids) do
  redis.call('DEL', pre .. 'session:' .. id)
  redis.call('ZREM', pre .. 'sessions', id)
end
return #ids
`;

const idOfMember = (member) => member.slice(member.indexOf(':') + 1);
const memberOf = (since, id) => `${String(Math.max(0, Math.floor(since))).padStart(15, '0')}:${id}`;
const zscoreText = (score) => String(-score);

function playerOf(hash, props) {
  if (!hash || !hash.id) return null;
  const p = { id: hash.id };
  for (const f of TEXT_FIELDS) p[f] = hash[f] === undefined ? null : hash[f];
  for (const f of NUMBER_FIELDS) p[f] = hash[f] === undefined ? null : Number(hash[f]);
  p.properties = props || {};
  return p;
}

// Stream entries ([id, fields]) compared by id ("ms-seq"): negative when a
// came first.
function entryOrder([a], [b]) {
  const [am, as] = a.split('-').map(Number);
  const [bm, bs] = b.split('-').map(Number);
  return am - bm || as - bs;
}

// Two lists of stream entries, each in `direction` (1 oldest first, -1
// newest first), as one in that direction.
function mergeEntries(a, b, direction) {
  const out = [];
  let i = 0;
  let j = 0;
  while (i < a.length || j < b.length) {
    if (j >= b.length || (i < a.length && direction * entryOrder(a[i], b[j]) <= 0)) out.push(a[i++]);
    else out.push(b[j++]);
  }
  return out;
}

// Redis answers a pipeline with [error, value] pairs; the first error fails it.
function values(results) {
  return results.map(([err, value]) => {
    if (err) throw err;
    return value;
  });
}

class RedisStore {
  static async open(url, { logMax, prefix = 'tl:', maxNewPlayers = DEFAULT_MAX_NEW_PLAYERS, maxInstalls = DEFAULT_MAX_INSTALLS }) {
    const redis = new Redis(url, {
      lazyConnect: true,
      // Commands of many sockets in one tick go to Redis as one write.
      enableAutoPipelining: true,
      enableOfflineQueue: false,
      maxRetriesPerRequest: 1,
      commandTimeout: COMMAND_TIMEOUT_MS,
      connectTimeout: CONNECT_PATIENCE_MS,
      retryStrategy: (times) => Math.min(100 * times, 1000),
    });
    const where = `${redis.options.host}:${redis.options.port}`;
    let down = false;
    const counts = { reconnects: 0 };
    redis.on('error', (e) => {
      if (!down) log.error(`redis ${where}: ${e.message}`);
      down = true;
    });
    redis.on('ready', () => {
      if (down) {
        log.info(`redis ${where}: connected again`);
        counts.reconnects++;
      }
      down = false;
    });
    try {
      await redis.connect();
    } catch (e) {
      // The client would go on retrying by itself; the caller opens anew.
      redis.disconnect();
      throw e;
    }
    log.info(`state in redis ${where}`);
    const store = new RedisStore(redis, { logMax, prefix, maxNewPlayers, maxInstalls });
    store.counts = counts;
    return store;
  }

  // Resolves while Redis answers (the server's readiness).
  async ping() {
    await this.redis.ping();
  }

  // Times the connection came back after it was lost.
  reconnects() {
    return this.counts ? this.counts.reconnects : 0;
  }

  // The operator token every process on this Redis shares: the one kept
  // there, else `candidate`, kept from now on (the first process's).
  async sharedOperatorToken(candidate) {
    const key = this.k('operatortoken');
    await this.redis.set(key, candidate, 'NX');
    return this.redis.get(key);
  }

  constructor(redis, { logMax, prefix, maxNewPlayers, maxInstalls }) {
    this.redis = redis;
    this.logMax = logMax;
    this.prefix = prefix;
    this.maxNewPlayers = maxNewPlayers;
    this.maxInstalls = maxInstalls;
    this.k = (name) => `${prefix}${name}`;
    redis.defineCommand('tlSetScore', { numberOfKeys: 3, lua: SET_SCORE_LUA });
    redis.defineCommand('tlRank', { numberOfKeys: 2, lua: RANK_LUA });
    redis.defineCommand('tlRowsByScore', { numberOfKeys: 1, lua: ROWS_BY_SCORE_LUA });
    redis.defineCommand('tlUpdatePlayer', { numberOfKeys: 4, lua: UPDATE_PLAYER_LUA });
    redis.defineCommand('tlCountSeen', { numberOfKeys: 2, lua: COUNT_SEEN_LUA });
    redis.defineCommand('tlSeen', { numberOfKeys: 2, lua: SEEN_LUA });
    redis.defineCommand('tlSessions', { numberOfKeys: 1, lua: SESSIONS_LUA });
    redis.defineCommand('tlSetProperties', { lua: SET_PROPERTIES_LUA });
    redis.defineCommand('tlAddLog', { numberOfKeys: 4, lua: ADD_LOG_LUA });
    redis.defineCommand('tlRecordSession', { numberOfKeys: 6, lua: RECORD_SESSION_LUA });
    redis.defineCommand('tlExpireMarks', { numberOfKeys: 0, lua: EXPIRE_MARKS_LUA });
    redis.defineCommand('tlCapFresh', { numberOfKeys: 0, lua: CAP_FRESH_LUA });
    redis.defineCommand('tlExpireFresh', { numberOfKeys: 0, lua: EXPIRE_FRESH_LUA });
    redis.defineCommand('tlExpireSessions', { numberOfKeys: 0, lua: EXPIRE_SESSIONS_LUA });
    redis.defineCommand('tlPlayerCards', { lua: PLAYER_CARDS_LUA });
  }

  // A client of the same Redis for the socket.io adapter (lib/push_adapter.js),
  // which makes its readers as copies of it; the publisher sends the
  // pushes of a tick in one write. Its commands wait while Redis is away (a
  // push sent then goes out when it is back) instead of failing, and have no
  // time limit (a reader blocks on the stream).
  adapterClient({ publisher = false } = {}) {
    const client = this.redis.duplicate({
      enableOfflineQueue: true, maxRetriesPerRequest: null, commandTimeout: undefined, enableAutoPipelining: publisher,
    });
    client.on('error', () => { /* the store's own client reports the outage */ });
    return client;
  }

  async saveNow() { /* Redis keeps what it was sent */ }

  // A command that succeeded is what this store keeps.
  async durable() {}

  // The keys and the first arguments of a report's script.
  markArgs(mark, now) {
    return {
      keys: [this.k('marks'), this.k('markcounts'), this.k('marksseen')],
      args: mark ? [mark.install, String(mark.seq), now, this.maxInstalls] : ['', '0', now, this.maxInstalls],
    };
  }

  async close() {
    await this.redis.quit().catch(() => this.redis.disconnect());
  }

  // ---- players

  async playerByToken(token) {
    if (typeof token !== 'string' || token === '') return null;
    const id = await this.redis.hget(this.k('tokens'), hashToken(token));
    if (!id) return null;
    // Back with its token: no longer capped nor expired.
    const [player] = await Promise.all([this.getPlayer(id),
      this.redis.multi().zrem(this.k('fresh'), id).zrem(this.k('freshseen'), id).exec().then(values)]);
    return player;
  }

  async createPlayer(country, now) {
    const number = await this.redis.incr(this.k('next'));
    const id = playerIdOf(number);
    const token = newToken();
    const tokenHash = hashToken(token);
    values(await this.redis.multi()
      .hset(this.k(`player:${id}`), { id, tokenHash, country, createdAt: now, lastSeenAt: now })
      .hset(this.k('tokens'), tokenHash, id)
      .zadd(this.k('seen'), now, id)
      .zadd(this.k('fresh'), number, id)
      .zadd(this.k('freshseen'), now, id)
      .tlCapFresh(this.prefix, this.maxNewPlayers)
      .exec());
    return { player: playerOf({ id, country, createdAt: now, lastSeenAt: now }, {}), token };
  }

  async getPlayer(id) {
    if (typeof id !== 'string') return null;
    return (await this.getPlayers([id]))[0];
  }

  async getPlayers(ids) {
    if (ids.length === 0) return [];
    const pipe = this.redis.pipeline();
    for (const id of ids) pipe.hgetall(this.k(`player:${id}`)).hgetall(this.k(`props:${id}`));
    const got = values(await pipe.exec());
    return ids.map((_, i) => playerOf(got[2 * i], got[2 * i + 1]));
  }

  async playerCards(ids, names) {
    if (ids.length === 0) return [];
    const keys = ids.flatMap((id) => [this.k(`player:${id}`), this.k(`props:${id}`)]);
    const got = await this.redis.tlPlayerCards(keys.length, ...keys, ...names);
    return ids.map((id, i) => {
      if (!got[i]) return null;
      const [country, values] = got[i];
      const properties = {};
      names.forEach((n, k) => {
        if (values[k] !== null && values[k] !== undefined) properties[n] = values[k];
      });
      return { id, country: country === null ? null : country, properties };
    });
  }

  async findPlayer(id) {
    return this.getPlayer(id);
  }

  async updatePlayer(id, fields) {
    const set = [];
    const cleared = [];
    for (const f of [...TEXT_FIELDS, ...NUMBER_FIELDS]) {
      if (!(f in fields)) continue;
      if (fields[f] === null || fields[f] === undefined) cleared.push(f);
      else set.push(f, String(fields[f]));
    }
    if (!set.length && !cleared.length) return;
    await this.redis.tlUpdatePlayer(this.k(`player:${id}`), this.k('seen'), this.k('freshseen'), this.k('qaplayers'), id,
      fields.lastSeenAt ? String(fields.lastSeenAt) : '', cleared.length, ...cleared, ...set);
  }

  async setProperties(id, keyValues, now = Date.now(), mark = null, { ranked = [], limit = 0 } = {}) {
    const pairs = Object.entries(keyValues).flat();
    if (pairs.length === 0 && !mark) return { changed: [], moves: new Map() };
    const sent = ranked.filter((prop) => Object.prototype.hasOwnProperty.call(keyValues, prop));
    const boardKeys = sent.flatMap((prop) => [this.k(`board:${prop}`), this.k(`boardmember:${prop}`)]);
    const boardArgs = sent.flatMap((prop) => {
      const score = scoreOfText(keyValues[prop]);
      return [prop, score === null ? '' : memberOf(now, id), score === null ? '0' : zscoreText(score)];
    });
    const m = this.markArgs(mark, now);
    const out = await this.redis.tlSetProperties(5 + boardKeys.length, ...m.keys, this.k(`props:${id}`), this.k(`player:${id}`),
      ...boardKeys, ...m.args, limit, sent.length, id, ...boardArgs, ...pairs);
    if (Number(out[0]) === 0) return null;
    const count = Number(out[1]);
    const changed = out.slice(2, 2 + count);
    const moves = new Map();
    for (let i = 2 + count; i < out.length;) {
      const k = Number(out[i]);
      const move = out.slice(i + 2, i + 2 + Number(out[i + 1]));
      i += 2 + move.length;
      const [from, to, total, lo] = move.slice(0, 4).map(Number);
      const window = { ...shiftWindow(from, to, total, limit), lo };
      moves.set(sent[k - 1], { from: from + 1, to: to + 1, total, shifted: shiftedRows(window, move.slice(4).map(idOfMember)) });
    }
    return { changed, moves };
  }

  // Drops sessions not updated for sessionIdleMs and players that never came
  // back with their token and were not seen for playerIdleMs, a batch per
  // script call; returns how many of each went.
  async prune(now, { sessionIdleMs, playerIdleMs, installIdleMs = Infinity }) {
    const drain = async (command, cutoff) => {
      let total = 0;
      for (;;) {
        const n = Number(await this.redis[command](this.prefix, cutoff, PRUNE_BATCH));
        total += n;
        if (n < PRUNE_BATCH) return total;
      }
    };
    const sessions = await drain('tlExpireSessions', now - sessionIdleMs);
    const players = await drain('tlExpireFresh', now - playerIdleMs);
    const installs = Number.isFinite(installIdleMs) ? await drain('tlExpireMarks', now - installIdleMs) : 0;
    return { sessions, players, installs };
  }

  // ---- sessions and log

  async recordGameSession(playerId, msg, now = Date.now(), mark = null, qa = null) {
    const given = msg.sessionId === null ? '' : msg.sessionId;
    const fresh = crypto.randomUUID();
    const m = this.markArgs(mark, now);
    const id = await this.redis.tlRecordSession(...m.keys, this.k('sessions'), this.k(`session:${given}`), this.k(`session:${fresh}`),
      ...m.args, playerId, msg.sessionTime, msg.launchCount, JSON.stringify(msg.actions || []), given, fresh, qa || '');
    return id === null ? null : id;
  }

  async addLogEvent(entry, mark = null) {
    const fields = [];
    for (const [k, v] of Object.entries(entry)) if (v !== null && v !== undefined) fields.push(k, String(v));
    const m = this.markArgs(mark, entry.at);
    const stream = this.k(entry.qa ? 'qalog' : 'log');
    return Number(await this.redis.tlAddLog(...m.keys, stream, ...m.args, this.logMax, ...fields)) === 1;
  }

  // ---- boards

  async setScore(prop, id, score, since, limit) {
    const out = await this.redis.tlSetScore(this.k(`board:${prop}`), this.k(`boardmember:${prop}`), this.k(`player:${id}`), id,
      score === null ? '' : memberOf(since, id), score === null ? '0' : zscoreText(score), limit);
    const [from, to, total, lo] = out.slice(0, 4).map(Number);
    const window = { ...shiftWindow(from, to, total, limit), lo };
    return { from: from + 1, to: to + 1, total, shifted: shiftedRows(window, out.slice(4).map(idOfMember)) };
  }

  async rankOf(prop, id) {
    if (typeof id !== 'string') return 0;
    return Number(await this.redis.tlRank(this.k(`board:${prop}`), this.k(`boardmember:${prop}`), id)) + 1;
  }

  async total(prop) {
    return this.redis.zcard(this.k(`board:${prop}`));
  }

  async rows(prop, start, count) {
    if (count <= 0) return [];
    const flat = await this.redis.zrange(this.k(`board:${prop}`), start, start + count - 1, 'WITHSCORES');
    const rows = [];
    for (let i = 0; i < flat.length; i += 2) rows.push({ id: idOfMember(flat[i]), rank: start + i / 2 + 1, score: -Number(flat[i + 1]) });
    return rows;
  }

  async rowsByScore(prop, q, offset, count) {
    if (count <= 0) return [];
    // Scores are stored negated: the best (highest) value is the lowest zset score.
    const min = `${q.endScoreInclusive ? '' : '('}${zscoreText(q.endScore)}`;
    const max = `${q.startScoreInclusive ? '' : '('}${zscoreText(q.startScore)}`;
    const out = await this.redis.tlRowsByScore(this.k(`board:${prop}`), min, max, offset, count);
    const first = Number(out[0]);
    const rows = [];
    for (let i = 1; i < out.length; i += 2) rows.push({ id: idOfMember(out[i]), rank: first + (i - 1) / 2 + 1, score: -Number(out[i + 1]) });
    return rows;
  }

  // ---- dashboards and tools

  async countPlayersSeenSince(ms, { withQa = true } = {}) {
    if (withQa) return this.redis.zcount(this.k('seen'), ms, '+inf');
    return Number(await this.redis.tlCountSeen(this.k('seen'), this.k('qaplayers'), ms));
  }

  async playersSeenSince(ms, limit, { withQa = true } = {}) {
    const ids = withQa ? await this.redis.zrevrangebyscore(this.k('seen'), '+inf', ms, 'LIMIT', 0, limit)
      : await this.redis.tlSeen(this.k('seen'), this.k('qaplayers'), ms, limit);
    return (await this.getPlayers(ids)).filter(Boolean);
  }

  async qaPlayerIds() {
    return this.redis.smembers(this.k('qaplayers'));
  }

  async recentSessions(limit, { withQa = true } = {}) {
    if (limit <= 0) return [];
    const ids = withQa ? await this.redis.zrevrange(this.k('sessions'), 0, limit - 1)
      : await this.redis.tlSessions(this.k('sessions'), this.prefix, limit);
    return this.sessionsOf(ids);
  }

  async sessionsOf(ids) {
    if (ids.length === 0) return [];
    const pipe = this.redis.pipeline();
    for (const id of ids) pipe.hgetall(this.k(`session:${id}`));
    return values(await pipe.exec()).map((h, i) => ({
      id: ids[i],
      playerId: h.playerId,
      sessionTime: Number(h.sessionTime),
      launchCount: Number(h.launchCount),
      actions: JSON.parse(h.actions || '[]'),
      updatedAt: Number(h.updatedAt),
      ...(h.qa ? { qa: h.qa } : {}),
    }));
  }

  static logEntryOf([, flat]) {
    const entry = { playerId: null };
    for (let i = 0; i < flat.length; i += 2) entry[flat[i]] = flat[i + 1];
    entry.at = Number(entry.at);
    return entry;
  }

  async recentLogEvents(limit, { withQa = true } = {}) {
    const newest = await this.redis.xrevrange(this.k('log'), '+', '-', 'COUNT', limit);
    if (!withQa) return newest.map(RedisStore.logEntryOf);
    const qa = await this.redis.xrevrange(this.k('qalog'), '+', '-', 'COUNT', limit);
    return mergeEntries(newest, qa, -1).slice(0, limit).map(RedisStore.logEntryOf);
  }

  async debugState() {
    const ids = (await this.redis.zrange(this.k('seen'), 0, -1)).sort();
    const sessionIds = await this.redis.zrange(this.k('sessions'), 0, -1);
    const [marks, counts] = await Promise.all([this.redis.hgetall(this.k('marks')), this.redis.hgetall(this.k('markcounts'))]);
    const installs = Object.create(null);
    for (const [install, seq] of Object.entries(marks)) installs[install] = { seq: Number(seq), stored: Number(counts[install] || 0) };
    return {
      players: (await this.getPlayers(ids)).filter(Boolean),
      sessions: await this.sessionsOf(sessionIds),
      log: mergeEntries(await this.redis.xrange(this.k('log'), '-', '+'), await this.redis.xrange(this.k('qalog'), '-', '+'), 1)
        .map(RedisStore.logEntryOf),
      installs,
    };
  }
}

module.exports = { RedisStore };
