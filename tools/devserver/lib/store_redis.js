'use strict';
// The Redis back end of the store (see store.js for the interface), shared
// by every server process started with the same --redis URL. Keys, all
// under one prefix (default "tl:"), those of every application:
//   next                  counter of player numbers (ids name one player across applications)
//   player:ID             hash: the player's fields, the SHA-256 of its token, its
//                         application (app; none: the default one), qa (the mark of
//                         the QA run it last came as) and propbytes (the bytes of its
//                         properties' names and values, kept up by the property script)
//   props:ID              hash: the player's properties (name -> text)
//   tokens                hash: token hash -> player id
//   fresh                 sorted set: players that never came back with their
//                         token, by player number (oldest first: the cap drops them)
//   freshseen             sorted set: the same players by lastSeenAt (expiry)
//   apps                  set: the applications holding records (the default one's
//                         from before it may be missing)
// and those of one application, under the prefix for the default
// application (1: every key written before applications were told apart)
// and under PREFIX "a<N>:" for application N:
//   seen                  sorted set: player id by lastSeenAt
//   qaplayers             set: the players whose hash has qa (written with it, in one script)
//   session:SID           hash: playerId, sessionTime, launchCount, actions (JSON), updatedAt,
//                         and qa for a QA run's session
//   sessions              sorted set: session id by updatedAt (at most maxSessions, the
//                         least recently updated dropped first)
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
//   rc:seq                the number of the newest remote-config version (lib/remote_config.js)
//   rc:versions           hash: version number -> its record (JSON)
//   rc:experiments        set: the experiments players were assigned in
//   rc:assign:NAME        hash: player id -> { variant, at } (JSON) in experiment NAME
//   socket.io, sio:session:PID   the socket.io adapter's stream and restorable
//                         sessions (lib/push_adapter.js), under the prefix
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
// A property update costs what it sends: the count and bytes a limit looks
// at are HLEN and the player's propbytes.
//
// Commands fail at once while Redis is away (no offline queue) or after
// COMMAND_TIMEOUT_MS: the game handler answers with an error and the client
// is never left waiting; the connection comes back by itself.

const crypto = require('crypto');
const Redis = require('ioredis');
const log = require('./logger');
const {
  DEFAULT_MAX_INSTALLS, DEFAULT_MAX_NEW_PLAYERS, DEFAULT_MAX_SESSIONS, hashToken, newToken, playerIdOf, numberOfPlayerId,
} = require('./store_embedded');
const { scoreOfText, shiftWindow, shiftedRows } = require('./board_moves');
const { DEFAULT_APP, MAX_APPS, appOfRecord } = require('./apps');
const lines = require('./state_lines');

const COMMAND_TIMEOUT_MS = 3000;
// Expired records dropped per script call, so one prune never holds Redis long.
const PRUNE_BATCH = 500;
const CONNECT_PATIENCE_MS = 10000;
// Records read or written per round trip by an export or an import.
const BATCH = 500;
const { NUMBER_FIELDS, TEXT_FIELDS } = lines;

// Lua: a remote-config version published when the newest is still the one
// the caller built it on (ARGV[1]); with ARGV[2] (the first version, when
// there was none) written before it. 0 when another publish came first.
const PUBLISH_RC_LUA = `
local seq = tonumber(redis.call('GET', KEYS[1]) or '0')
if seq ~= tonumber(ARGV[1]) then return 0 end
if ARGV[2] ~= '' then redis.call('HSET', KEYS[2], '1', ARGV[2]) end
redis.call('HSET', KEYS[2], ARGV[3], ARGV[4])
redis.call('SET', KEYS[1], ARGV[3])
return tonumber(ARGV[3])
`;

// Lua: the prefix of an application's keys, from the global prefix and the
// app field of a player's hash (false or '1': the default application).
const APP_PREFIX_LUA = `
local function app_prefix(pre, app)
  if not app or app == '' or app == '1' then return pre end
  return pre .. 'a' .. app .. ':'
end
`;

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

// KEYS: player, props of each player. ARGV: the application, then property
// names. For each player false (not there, or another application's) or
// { country, { values of the names, false where unset }, qa }.
const PLAYER_CARDS_LUA = `
local out = {}
for i = 1, #KEYS, 2 do
  local head = redis.call('HMGET', KEYS[i], 'id', 'country', 'app', 'qa')
  if head[1] and (head[3] or '1') == ARGV[1] then
    local values = {}
    if #ARGV > 1 then values = redis.call('HMGET', KEYS[i + 1], unpack(ARGV, 2)) end
    out[#out + 1] = { head[2], values, head[4] }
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
// none), the cap on sessions, the prefix of session keys. The given id is
// kept when it is that player's session. Returns the session id, or false
// for a duplicate.
const RECORD_SESSION_LUA = `${MARK_LUA}
if not is_new() then return false end
local id, key = ARGV[10], KEYS[6]
if ARGV[9] ~= '' and redis.call('HGET', KEYS[5], 'playerId') == ARGV[5] then id, key = ARGV[9], KEYS[5] end
redis.call('HSET', key, 'playerId', ARGV[5], 'sessionTime', ARGV[6], 'launchCount', ARGV[7], 'actions', ARGV[8],
  'updatedAt', ARGV[3])
if ARGV[11] ~= '' then redis.call('HSET', key, 'qa', ARGV[11]) else redis.call('HDEL', key, 'qa') end
redis.call('ZADD', KEYS[4], ARGV[3], id)
local excess = redis.call('ZCARD', KEYS[4]) - tonumber(ARGV[12])
if excess > 0 then
  for _, old in ipairs(redis.call('ZRANGE', KEYS[4], 0, excess - 1)) do
    redis.call('DEL', ARGV[13] .. old)
    redis.call('ZREM', KEYS[4], old)
  end
end
raise()
return id
`;

// A property update and the board moves it makes, in one step with its
// mark. KEYS: marks, markcounts, marksseen, props, player, then a board and
// its boardmember hash per ranking property sent. ARGV: the mark's four,
// limit, R (ranking properties sent), player id, its application, the most
// properties and bytes of them a player holds, then per ranking property
// its name, new member ('' = off the board) and zset score, then name,
// text pairs. Sets the properties whose text differs (on a player of that
// application); a ranking property that changed moves its player on its
// board. Returns 0 for a duplicate; 2, what went past its limit
// ('properties' or 'bytes') and the number it would have been, for a
// change refused; else 1, the number of changed names, the names, then per
// move the property's place k among the R, the move's length and the move
// (as MOVE_LUA's).
const SET_PROPERTIES_LUA = `${MARK_LUA}${MOVE_LUA}
if not is_new() then return { 0 } end
local limit, r, id, app = tonumber(ARGV[5]), tonumber(ARGV[6]), ARGV[7], ARGV[8]
local maxn, maxbytes = tonumber(ARGV[9]), tonumber(ARGV[10])
local first = 11 + 3 * r
local out = { 1, 0 }
local changed = {}
if redis.call('EXISTS', KEYS[5]) == 1 and (redis.call('HGET', KEYS[5], 'app') or '1') == app then
  local olds = {}
  local any, addn, addbytes = false, 0, 0
  for i = first, #ARGV, 2 do
    local old = redis.call('HGET', KEYS[4], ARGV[i])
    olds[i] = old or false
    if old ~= ARGV[i + 1] then
      any = true
      if old then addbytes = addbytes + #ARGV[i + 1] - #old
      else
        addn = addn + 1
        addbytes = addbytes + #ARGV[i] + #ARGV[i + 1]
      end
    end
  end
  if any then
    local bytes = tonumber(redis.call('HGET', KEYS[5], 'propbytes'))
    if not bytes then
      -- A player from before the count: counted once.
      bytes = 0
      for _, text in ipairs(redis.call('HGETALL', KEYS[4])) do bytes = bytes + #text end
    end
    if addn > 0 then
      local n = redis.call('HLEN', KEYS[4]) + addn
      if n > maxn then return { 2, 'properties', n } end
    end
    if addbytes > 0 and bytes + addbytes > maxbytes then return { 2, 'bytes', bytes + addbytes } end
    redis.call('HSET', KEYS[5], 'propbytes', bytes + addbytes)
    for i = first, #ARGV, 2 do
      if olds[i] ~= ARGV[i + 1] then
        redis.call('HSET', KEYS[4], ARGV[i], ARGV[i + 1])
        changed[ARGV[i]] = true
        out[#out + 1] = ARGV[i]
      end
    end
  end
end
out[2] = #out - 2
for k = 1, r do
  local at = 11 + 3 * (k - 1)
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

// ARGV: an application's prefix, cutoff, batch. Drops up to batch marks of
// installs whose last report came before cutoff; returns how many.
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
// leave it), the application, n, n field names to clear, then field, value
// pairs. Writes only to a player of that application; the player is in
// qaplayers while its hash has qa.
const UPDATE_PLAYER_LUA = `
if redis.call('EXISTS', KEYS[1]) == 0 or (redis.call('HGET', KEYS[1], 'app') or '1') ~= ARGV[3] then return 0 end
local n = tonumber(ARGV[4])
if n > 0 then redis.call('HDEL', KEYS[1], unpack(ARGV, 5, 4 + n)) end
if #ARGV > 4 + n then redis.call('HSET', KEYS[1], unpack(ARGV, 5 + n)) end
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

// KEYS: sessions. ARGV: an application's prefix, limit. The ids of up to
// limit sessions whose hash has no qa, most recently updated first.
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

// Drops one player: its hashes, its token, its places on its application's
// boards (those of the properties it holds: a player is only ranked by a
// property it has) and its entries in the player sets. Keys are made from
// the prefix in ARGV[1], as every key of this store lives on the one Redis.
const DROP_PLAYER_LUA = `${APP_PREFIX_LUA}
local function drop(pre, id)
  local head = redis.call('HMGET', pre .. 'player:' .. id, 'tokenHash', 'app')
  local apre = app_prefix(pre, head[2])
  if head[1] then redis.call('HDEL', pre .. 'tokens', head[1]) end
  for _, name in ipairs(redis.call('HKEYS', pre .. 'props:' .. id)) do
    local m = redis.call('HGET', apre .. 'boardmember:' .. name, id)
    if m then
      redis.call('ZREM', apre .. 'board:' .. name, m)
      redis.call('HDEL', apre .. 'boardmember:' .. name, id)
    end
  end
  redis.call('DEL', pre .. 'player:' .. id, pre .. 'props:' .. id)
  redis.call('ZREM', apre .. 'seen', id)
  redis.call('ZREM', pre .. 'fresh', id)
  redis.call('ZREM', pre .. 'freshseen', id)
  redis.call('SREM', apre .. 'qaplayers', id)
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

// ARGV: an application's prefix, cutoff, batch. Drops up to batch sessions
// updated before cutoff; returns how many.
const EXPIRE_SESSIONS_LUA = `
local pre = ARGV[1]
local ids = redis.call('ZRANGEBYSCORE', pre .. 'sessions', '-inf', '(' .. ARGV[2], 'LIMIT', 0, tonumber(ARGV[3]))
for _, id in ipairs(ids) do
  redis.call('DEL', pre .. 'session:' .. id)
  redis.call('ZREM', pre .. 'sessions', id)
end
return #ids
`;

// KEYS: apps. ARGV: the application, the most applications kept. 1 when
// it may store records (it holds some, or there is room for it), else 0.
const ADMIT_APP_LUA = `
if redis.call('SISMEMBER', KEYS[1], ARGV[1]) == 1 then return 1 end
if redis.call('SCARD', KEYS[1]) >= tonumber(ARGV[2]) then return 0 end
redis.call('SADD', KEYS[1], ARGV[1])
return 1
`;

const idOfMember = (member) => member.slice(member.indexOf(':') + 1);
const sinceOfMember = (member) => Number(member.slice(0, member.indexOf(':')));
const memberOf = (since, id) => `${String(Math.max(0, Math.floor(since))).padStart(15, '0')}:${id}`;
const zscoreText = (score) => String(-score);
// A glob pattern matching `text` itself (SCAN's MATCH).
const globQuoted = (text) => text.replace(/[*?[\]\\]/g, (c) => `\\${c}`);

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

function logEntryOf([, flat]) {
  const entry = { playerId: null };
  for (let i = 0; i < flat.length; i += 2) entry[flat[i]] = flat[i + 1];
  entry.at = Number(entry.at);
  return entry;
}

class RedisStore {
  static async open(url, {
    logMax, prefix = 'tl:', maxNewPlayers = DEFAULT_MAX_NEW_PLAYERS, maxInstalls = DEFAULT_MAX_INSTALLS,
    maxSessions = DEFAULT_MAX_SESSIONS, maxApps = MAX_APPS,
  }) {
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
    redis.on('error', (e) => {
      if (!down) log.error(`redis ${where}: ${e.message}`);
      down = true;
    });
    redis.on('ready', () => {
      if (down) log.info(`redis ${where}: connected again`);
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
    return new RedisStore(redis, { logMax, prefix, maxNewPlayers, maxInstalls, maxSessions, maxApps });
  }

  // Resolves while Redis answers (the server's readiness).
  async ping() {
    await this.redis.ping();
  }

  // The operator token every process on this Redis shares: the one kept
  // there, else `candidate`, kept from now on (the first process's).
  async sharedOperatorToken(candidate) {
    const key = this.k('operatortoken');
    await this.redis.set(key, candidate, 'NX');
    return this.redis.get(key);
  }

  constructor(redis, { logMax, prefix, maxNewPlayers, maxInstalls, maxSessions = DEFAULT_MAX_SESSIONS, maxApps = MAX_APPS }) {
    this.redis = redis;
    this.logMax = logMax;
    this.prefix = prefix;
    this.maxNewPlayers = maxNewPlayers;
    this.maxInstalls = maxInstalls;
    this.maxSessions = maxSessions;
    this.maxApps = maxApps;
    this.views = new Map();
    this.admitted = new Set([DEFAULT_APP]); // applications known to hold records (no round trip for them)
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
    redis.defineCommand('tlAdmitApp', { numberOfKeys: 1, lua: ADMIT_APP_LUA });
    redis.defineCommand('tlPublishRc', { numberOfKeys: 2, lua: PUBLISH_RC_LUA });
  }

  // The prefix of an application's keys.
  appPrefix(app) {
    return app === DEFAULT_APP ? this.prefix : `${this.prefix}a${app}:`;
  }

  // The store as one application sees it (the interface of store.js).
  app(app = DEFAULT_APP) {
    let view = this.views.get(app);
    if (!view) {
      view = new RedisApp(this, app);
      this.views.set(app, view);
    }
    return view;
  }

  // The applications the store holds records of (the default one always).
  async apps() {
    const listed = (await this.redis.smembers(this.k('apps'))).map(Number).filter((n) => Number.isInteger(n) && n >= 1);
    return [...new Set([DEFAULT_APP, ...listed])].sort((a, b) => a - b);
  }

  // Whether an application may store records: one it holds already, or a
  // new one while there are fewer than maxApps.
  async admitApp(app) {
    if (this.admitted.has(app)) return true;
    const ok = Number(await this.redis.tlAdmitApp(this.k('apps'), app, this.maxApps)) === 1;
    if (ok) this.admitted.add(app);
    return ok;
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

  async close() {
    await this.redis.quit().catch(() => this.redis.disconnect());
  }

  // Drops, in every application, sessions not updated for sessionIdleMs and
  // the marks of installs that sent no report for installIdleMs, and players
  // that never came back with their token and were not seen for
  // playerIdleMs, a batch per script call; returns how many of each went.
  async prune(now, { sessionIdleMs, playerIdleMs, installIdleMs = Infinity }) {
    const drain = async (command, pre, cutoff) => {
      let total = 0;
      for (;;) {
        const n = Number(await this.redis[command](pre, cutoff, PRUNE_BATCH));
        total += n;
        if (n < PRUNE_BATCH) return total;
      }
    };
    let sessions = 0;
    let installs = 0;
    for (const app of await this.apps()) {
      sessions += await drain('tlExpireSessions', this.appPrefix(app), now - sessionIdleMs);
      if (Number.isFinite(installIdleMs)) installs += await drain('tlExpireMarks', this.appPrefix(app), now - installIdleMs);
    }
    const players = await drain('tlExpireFresh', this.prefix, now - playerIdleMs);
    return { sessions, players, installs };
  }

  async debugState() {
    const state = { players: [], sessions: [], log: [], installs: Object.create(null) };
    for (const app of await this.apps()) {
      const view = this.app(app);
      const ids = (await this.redis.zrange(view.k('seen'), 0, -1)).sort();
      const sessionIds = await this.redis.zrange(view.k('sessions'), 0, -1);
      const [marks, counts] = await Promise.all([this.redis.hgetall(view.k('marks')), this.redis.hgetall(view.k('markcounts'))]);
      for (const [install, seq] of Object.entries(marks)) {
        state.installs[app === DEFAULT_APP ? install : `${install}@${app}`] = { seq: Number(seq), stored: Number(counts[install] || 0) };
      }
      state.players.push(...(await view.getPlayers(ids)).filter(Boolean));
      state.sessions.push(...await view.sessionsOf(sessionIds));
      const rows = mergeEntries(await this.redis.xrange(view.k('log'), '-', '+'), await this.redis.xrange(view.k('qalog'), '-', '+'), 1);
      state.log.push(...rows.map(logEntryOf));
    }
    return state;
  }

  // ---- export and import (lib/export.js)

  async isEmpty() {
    const global = await this.redis.exists(this.k('next'), this.k('tokens'), this.k('apps'), this.k('fresh'));
    if (global > 0) return false;
    const view = this.app(DEFAULT_APP);
    return (await this.redis.exists(view.k('seen'), view.k('sessions'), view.k('log'), view.k('qalog'), view.k('marks'), view.k('rc:seq'))) === 0;
  }

  // Every record as lines of the export, a batch of them per round trip.
  // Taken while the servers run, it is not one moment's state: records
  // written meanwhile may be in it or not.
  async* exportLines() {
    const next = Number(await this.redis.get(this.k('next'))) || 0;
    yield lines.header({ from: 'redis', at: Date.now(), nextPlayer: next + 1 });
    for (const app of await this.apps()) yield* this.app(app).exportLines();
  }

  async importBegin(head) {
    await this.redis.set(this.k('next'), String(head.nextPlayer - 1));
  }

  // A batch of checked records (lib/export.js) written in one pipeline.
  async importLines(batch) {
    const pipe = this.redis.pipeline();
    for (const v of batch) this.app(v.app).importLine(pipe, v);
    values(await pipe.exec());
  }

  async importEnd() {}
}

// The store as one application sees it: every operation of store.js's
// interface, on that application's keys and players only (a player of
// another application is not there for it).
class RedisApp {
  constructor(store, app) {
    this.store = store;
    this.redis = store.redis;
    this.app = app;
    this.appText = String(app);
    this.pre = store.appPrefix(app);
    this.k = (name) => `${this.pre}${name}`;
    this.g = store.k; // the keys every application shares
  }

  // The keys and the first arguments of a report's script.
  markArgs(mark, now) {
    return {
      keys: [this.k('marks'), this.k('markcounts'), this.k('marksseen')],
      args: mark ? [mark.install, String(mark.seq), now, this.store.maxInstalls] : ['', '0', now, this.store.maxInstalls],
    };
  }

  // ---- players

  async playerByToken(token) {
    if (typeof token !== 'string' || token === '') return null;
    const id = await this.redis.hget(this.g('tokens'), hashToken(token));
    if (!id) return null;
    const player = await this.getPlayer(id);
    if (!player) return null;
    // Back with its token: no longer capped nor expired.
    values(await this.redis.multi().zrem(this.g('fresh'), id).zrem(this.g('freshseen'), id).exec());
    return player;
  }

  async createPlayer(country, now) {
    const number = await this.redis.incr(this.g('next'));
    const id = playerIdOf(number);
    const token = newToken();
    const tokenHash = hashToken(token);
    const fields = { id, tokenHash, country, createdAt: now, lastSeenAt: now };
    if (this.app !== DEFAULT_APP) fields.app = this.appText;
    values(await this.redis.multi()
      .hset(this.g(`player:${id}`), fields)
      .hset(this.g('tokens'), tokenHash, id)
      .zadd(this.k('seen'), now, id)
      .zadd(this.g('fresh'), number, id)
      .zadd(this.g('freshseen'), now, id)
      .sadd(this.g('apps'), this.appText)
      .tlCapFresh(this.store.prefix, this.store.maxNewPlayers)
      .exec());
    return { player: playerOf({ id, country, createdAt: now, lastSeenAt: now }, {}), token };
  }

  async getPlayer(id) {
    if (typeof id !== 'string') return null;
    return (await this.getPlayers([id]))[0];
  }

  // Player hashes and properties, those of another application as null.
  async rawPlayers(ids) {
    if (ids.length === 0) return [];
    const pipe = this.redis.pipeline();
    for (const id of ids) pipe.hgetall(this.g(`player:${id}`)).hgetall(this.g(`props:${id}`));
    const got = values(await pipe.exec());
    return ids.map((_, i) => {
      const hash = got[2 * i];
      if (!hash || !hash.id || appOfRecord(hash.app) !== this.app) return null;
      return { hash, props: got[2 * i + 1] };
    });
  }

  async getPlayers(ids) {
    return (await this.rawPlayers(ids)).map((r) => (r ? playerOf(r.hash, r.props) : null));
  }

  async playerCards(ids, names) {
    if (ids.length === 0) return [];
    const keys = ids.flatMap((id) => [this.g(`player:${id}`), this.g(`props:${id}`)]);
    const got = await this.redis.tlPlayerCards(keys.length, ...keys, this.appText, ...names);
    return ids.map((id, i) => {
      if (!got[i]) return null;
      const [country, found, qa] = got[i];
      const properties = {};
      names.forEach((n, k) => {
        if (found[k] !== null && found[k] !== undefined) properties[n] = found[k];
      });
      return { id, country: country === null ? null : country, qa: qa || null, properties };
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
    await this.redis.tlUpdatePlayer(this.g(`player:${id}`), this.k('seen'), this.g('freshseen'), this.k('qaplayers'), id,
      fields.lastSeenAt ? String(fields.lastSeenAt) : '', this.appText, cleared.length, ...cleared, ...set);
  }

  // limits: { properties, propertyBytes } a player may hold; a change past
  // them (one that adds to what is over) is refused: { refused: reason }.
  async setProperties(id, keyValues, now = Date.now(), mark = null, { ranked = [], limit = 0, limits = null } = {}) {
    const pairs = Object.entries(keyValues).flat();
    if (pairs.length === 0 && !mark) return { changed: [], moves: new Map() };
    const sent = ranked.filter((prop) => Object.prototype.hasOwnProperty.call(keyValues, prop));
    const boardKeys = sent.flatMap((prop) => [this.k(`board:${prop}`), this.k(`boardmember:${prop}`)]);
    const boardArgs = sent.flatMap((prop) => {
      const score = scoreOfText(keyValues[prop]);
      return [prop, score === null ? '' : memberOf(now, id), score === null ? '0' : zscoreText(score)];
    });
    const m = this.markArgs(mark, now);
    const maxN = limits ? limits.properties : Number.MAX_SAFE_INTEGER;
    const maxBytes = limits ? limits.propertyBytes : Number.MAX_SAFE_INTEGER;
    const out = await this.redis.tlSetProperties(5 + boardKeys.length, ...m.keys, this.g(`props:${id}`), this.g(`player:${id}`),
      ...boardKeys, ...m.args, limit, sent.length, id, this.appText, maxN, maxBytes, ...boardArgs, ...pairs);
    if (Number(out[0]) === 0) return null;
    if (Number(out[0]) === 2) {
      return out[1] === 'properties'
        ? { refused: `update_property would give player ${id} ${out[2]} properties (at most ${maxN})` }
        : { refused: `update_property would give player ${id} ${out[2]} bytes of properties (at most ${maxBytes})` };
    }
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

  // ---- sessions and log

  async recordGameSession(playerId, msg, now = Date.now(), mark = null, qa = null) {
    const given = msg.sessionId === null ? '' : msg.sessionId;
    const fresh = crypto.randomUUID();
    const m = this.markArgs(mark, now);
    const id = await this.redis.tlRecordSession(...m.keys, this.k('sessions'), this.k(`session:${given}`), this.k(`session:${fresh}`),
      ...m.args, playerId, msg.sessionTime, msg.launchCount, JSON.stringify(msg.actions || []), given, fresh, qa || '',
      this.store.maxSessions, this.k('session:'));
    return id === null ? null : id;
  }

  async addLogEvent(entry, mark = null) {
    const fields = [];
    for (const [k, v] of Object.entries(entry)) if (v !== null && v !== undefined) fields.push(k, String(v));
    const m = this.markArgs(mark, entry.at);
    const stream = this.k(entry.qa ? 'qalog' : 'log');
    return Number(await this.redis.tlAddLog(...m.keys, stream, ...m.args, this.store.logMax, ...fields)) === 1;
  }

  // ---- boards

  async setScore(prop, id, score, since, limit) {
    const out = await this.redis.tlSetScore(this.k(`board:${prop}`), this.k(`boardmember:${prop}`), this.g(`player:${id}`), id,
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
      : await this.redis.tlSessions(this.k('sessions'), this.pre, limit);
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

  async recentLogEvents(limit, { withQa = true } = {}) {
    const newest = await this.redis.xrevrange(this.k('log'), '+', '-', 'COUNT', limit);
    if (!withQa) return newest.map(logEntryOf);
    const qa = await this.redis.xrevrange(this.k('qalog'), '+', '-', 'COUNT', limit);
    return mergeEntries(newest, qa, -1).slice(0, limit).map(logEntryOf);
  }

  // ---- export and import

  // A sorted set's members (with scores) a batch at a time, lowest first.
  async* zsetBatches(key) {
    for (let at = 0; ; at += BATCH) {
      const flat = await this.redis.zrange(key, at, at + BATCH - 1, 'WITHSCORES');
      const batch = [];
      for (let i = 0; i < flat.length; i += 2) batch.push([flat[i], Number(flat[i + 1])]);
      if (batch.length) yield batch;
      if (batch.length < BATCH) return;
    }
  }

  async* exportLines() {
    const { app } = this;
    for await (const batch of this.zsetBatches(this.k('seen'))) {
      const ids = batch.map(([id]) => id);
      const pipe = this.redis.pipeline();
      for (const id of ids) pipe.zscore(this.g('fresh'), id);
      const [raw, fresh] = await Promise.all([this.rawPlayers(ids), pipe.exec().then(values)]);
      for (let i = 0; i < ids.length; i++) {
        if (!raw[i]) continue;
        const p = playerOf(raw[i].hash, raw[i].props);
        p.tokenHash = raw[i].hash.tokenHash || null;
        p.returned = fresh[i] === null;
        yield lines.playerLine(app, p);
      }
    }
    for (const prop of await this.boardProperties()) {
      for await (const batch of this.zsetBatches(this.k(`board:${prop}`))) {
        yield lines.boardLine(app, prop, batch.map(([member, z]) => [idOfMember(member), -z, sinceOfMember(member)]));
      }
    }
    for await (const batch of this.zsetBatches(this.k('sessions'))) {
      const sessions = await this.sessionsOf(batch.map(([id]) => id));
      for (const s of sessions) if (s.playerId !== undefined) yield lines.sessionLine(app, s.id, s);
    }
    for (const stream of ['log', 'qalog']) {
      let start = '-';
      for (;;) {
        const entries = await this.redis.xrange(this.k(stream), start, '+', 'COUNT', BATCH);
        for (const entry of entries) yield lines.logLine(app, logEntryOf(entry));
        if (entries.length < BATCH) break;
        start = `(${entries[entries.length - 1][0]}`;
      }
    }
    for await (const batch of this.zsetBatches(this.k('marksseen'))) {
      const installs = batch.map(([install]) => install);
      const [seqs, counts] = await Promise.all([this.redis.hmget(this.k('marks'), ...installs), this.redis.hmget(this.k('markcounts'), ...installs)]);
      for (let i = 0; i < installs.length; i++) {
        if (seqs[i] === null) continue;
        yield lines.markLine(app, installs[i], Number(seqs[i]), batch[i][1], Number(counts[i] || 0));
      }
    }
    for (const r of await this.remoteConfigVersions()) yield lines.remoteConfigLine(app, r);
    for (const x of (await this.redis.smembers(this.k('rc:experiments'))).sort()) {
      for (const a of await this.assignments(x)) yield lines.assignmentLine(app, x, a.playerId, a.variant, a.at);
    }
  }

  // The properties this application has boards of.
  async boardProperties() {
    const head = this.k('board:');
    const props = new Set();
    let cursor = '0';
    do {
      const [next, keys] = await this.redis.scan(cursor, 'MATCH', `${globQuoted(head)}*`, 'COUNT', 1000);
      for (const key of keys) props.add(key.slice(head.length));
      cursor = next;
    } while (cursor !== '0');
    return [...props].sort();
  }

  // One checked record of an export into the pipeline.
  importLine(pipe, v) {
    // Listed whatever the record, so the application's records are pruned and exported.
    pipe.sadd(this.g('apps'), this.appText);
    if (v.player) {
      const p = v.player;
      const hash = { id: p.id };
      if (p.tokenHash) hash.tokenHash = p.tokenHash;
      for (const f of [...TEXT_FIELDS, ...NUMBER_FIELDS]) if (p[f] !== null && p[f] !== undefined) hash[f] = String(p[f]);
      if (this.app !== DEFAULT_APP) hash.app = this.appText;
      let bytes = 0;
      for (const [k, x] of Object.entries(p.properties)) bytes += Buffer.byteLength(k) + Buffer.byteLength(x);
      hash.propbytes = String(bytes);
      pipe.del(this.g(`player:${p.id}`), this.g(`props:${p.id}`));
      pipe.hset(this.g(`player:${p.id}`), hash);
      if (Object.keys(p.properties).length) pipe.hset(this.g(`props:${p.id}`), p.properties);
      if (p.tokenHash) pipe.hset(this.g('tokens'), p.tokenHash, p.id);
      pipe.zadd(this.k('seen'), p.lastSeenAt || 0, p.id);
      if (p.qa) pipe.sadd(this.k('qaplayers'), p.id);
      if (!p.returned) {
        pipe.zadd(this.g('fresh'), numberOfPlayerId(p.id), p.id);
        pipe.zadd(this.g('freshseen'), p.lastSeenAt || 0, p.id);
      }
    } else if (v.board) {
      const board = this.k(`board:${v.board}`);
      const members = this.k(`boardmember:${v.board}`);
      for (const [id, score, since] of v.rows) {
        const member = memberOf(since, id);
        pipe.zadd(board, zscoreText(score), member);
        pipe.hset(members, id, member);
      }
    } else if (v.session) {
      const s = v.session;
      const hash = {
        playerId: s.playerId, sessionTime: String(s.sessionTime), launchCount: String(s.launchCount), actions: JSON.stringify(s.actions), updatedAt: String(s.updatedAt),
      };
      if (s.qa) hash.qa = s.qa;
      pipe.hset(this.k(`session:${s.id}`), hash);
      pipe.zadd(this.k('sessions'), s.updatedAt, s.id);
    } else if (v.log) {
      const fields = [];
      for (const [k, x] of Object.entries(v.log)) if (x !== null && x !== undefined) fields.push(k, String(x));
      pipe.xadd(this.k(v.log.qa ? 'qalog' : 'log'), 'MAXLEN', '~', this.store.logMax, '*', ...fields);
    } else if (v.mark) {
      const m = v.mark;
      pipe.hset(this.k('marks'), m.install, String(m.seq));
      pipe.hset(this.k('markcounts'), m.install, String(m.stored));
      pipe.zadd(this.k('marksseen'), m.at, m.install);
    } else if (v.remoteConfig) {
      const r = v.remoteConfig;
      pipe.hset(this.k('rc:versions'), String(r.version), JSON.stringify(r));
      // The newest number: a Lua max, as lines may come in any order.
      pipe.eval("if tonumber(redis.call('GET', KEYS[1]) or '0') < tonumber(ARGV[1]) then redis.call('SET', KEYS[1], ARGV[1]) end", 1, this.k('rc:seq'), String(r.version));
    } else if (v.assignment) {
      const x = v.assignment;
      pipe.sadd(this.k('rc:experiments'), x.experiment);
      pipe.hsetnx(this.k(`rc:assign:${x.experiment}`), x.playerId, JSON.stringify({ variant: x.variant, at: x.at }));
    }
  }

  // ---- remote config (lib/remote_config.js)

  async remoteConfigSeq() {
    return Number(await this.redis.get(this.k('rc:seq'))) || 0;
  }

  async remoteConfigVersion(version) {
    const text = await this.redis.hget(this.k('rc:versions'), String(version));
    return text ? JSON.parse(text) : null;
  }

  async remoteConfigHead() {
    const seq = await this.remoteConfigSeq();
    return seq ? this.remoteConfigVersion(seq) : null;
  }

  async remoteConfigVersions() {
    const all = await this.redis.hgetall(this.k('rc:versions'));
    return Object.values(all).map((t) => JSON.parse(t)).sort((a, b) => a.version - b.version);
  }

  // As the embedded store's: `make(version, base)` builds the record on the
  // newest version (or `first`); built again should another process publish
  // in between.
  async publishRemoteConfig(make, first = null) {
    for (;;) {
      const head = await this.remoteConfigHead();
      const base = head || first;
      const version = base ? base.version + 1 : 1;
      const record = make(version, base);
      const firstText = !head && first ? JSON.stringify(first) : '';
      const n = Number(await this.redis.tlPublishRc(this.k('rc:seq'), this.k('rc:versions'), head ? head.version : 0, firstText, String(version), JSON.stringify(record)));
      if (n === version) return version;
    }
  }

  async assignVariant(experiment, playerId, variant, at) {
    const key = this.k(`rc:assign:${experiment}`);
    const [, [, set]] = await this.redis.multi().sadd(this.k('rc:experiments'), experiment).hsetnx(key, playerId, JSON.stringify({ variant, at })).exec();
    if (Number(set) === 1) return variant;
    return (await this.assignedVariant(experiment, playerId)) || variant;
  }

  async assignedVariant(experiment, playerId) {
    const text = await this.redis.hget(this.k(`rc:assign:${experiment}`), playerId);
    return text ? JSON.parse(text).variant : null;
  }

  async assignments(experiment) {
    const all = await this.redis.hgetall(this.k(`rc:assign:${experiment}`));
    return Object.entries(all).map(([playerId, t]) => ({ playerId, ...JSON.parse(t) }));
  }
}

module.exports = { RedisStore };
