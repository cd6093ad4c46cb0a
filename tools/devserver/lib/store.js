'use strict';
// The server's state behind one interface with two back ends:
//   - embedded (lib/store_embedded.js): in this process's memory, optionally
//     kept in a data file and its journal; the default, so one command
//     starts a server;
//   - redis (lib/store_redis.js): in a Redis server that several server
//     processes share (--redis URL).
// Every operation returns a promise, whichever back end answers it. Game
// handlers, the debug hooks and the dashboard read and write the state only
// through these operations.
//
// Applications (lib/apps.js): every record belongs to one application, and
// store.app(id) is the store as that application sees it, with every
// operation listed below but durable, debugState, saveNow, close and prune
// (the whole store's), on its records only: a player, a board, a session, a log row or a report mark of another
// application is not there for it. Player ids are numbered across
// applications, so an id names one player. Records written before
// applications were told apart are the default application's (1).
//
// What the store as a whole answers:
//   app(id)                         -> the store of one application (at once, no promise)
//   apps()                          -> the applications holding records
//   admitApp(id)                    -> whether an application may store records: one that
//                                      holds some, or one more while fewer than maxApps do
//   durable(), debugState(), saveNow(), close(), prune(...): below
//   exportLines()                   -> the whole state as lines of lib/state_lines.js (an
//                                      iterable or async iterable of texts)
//   isEmpty(), importBegin(header), importLines(records), importEnd()
//                                   -> an import into an empty store (lib/export.js)
//
// Bounds: every operation costs what it changes or reads, never what a
// player or the store has gathered (a property update with 100 keys costs
// the same at a player's first key and at its thousandth); setProperties
// refuses a change that would take a player past the property limits
// (lib/limits.js) it is given; log rows are capped by number (logMax) and,
// in memory, by bytes; sessions per application by number (maxSessions,
// the least recently updated dropped first).
//
// Players: { id, country, createdAt, lastSeenAt, platform, version, appId,
//   packageName, advertId, timeZone, launchCount, remoteConfigId, qa,
//   properties: { name: text } }. Times are Unix milliseconds.
//
// QA runs of the game (lib/game_events.js): a player, a session or a log
// row a QA run stored has qa, the run's mark (a text); one without it (or
// with null) is not a QA run's, as everything stored before the mark was.
// A player's qa is what its latest init_session said (updatePlayer).
//   playerByToken(token)            -> player | null
//   createPlayer(country, now)      -> { player, token }   (the token leaves only here)
//   getPlayer(id)                   -> player | null
//   getPlayers(ids)                 -> [player | null] in the order asked
//   playerCards(ids, names)         -> [{ id, country, qa, properties: the named ones it has }
//                                      | null] in the order asked: what a board row or a
//                                      push shows of a player, in one store round trip
//   updatePlayer(id, fields)        -> nothing; fields of the list above except id and properties
//   setProperties(id, keyValues, now, mark, { ranked, limit, limits }) -> { changed: names
//                                      whose text changed, moves: Map ranking property ->
//                                      setScore's answer }, null for a duplicate (see the
//                                      marks below), or { refused: reason } when the change
//                                      would add to a player past limits.properties
//                                      properties or limits.propertyBytes bytes of them
//                                      (nothing stored then, the mark not raised); a
//                                      changed property among `ranked` moves the player on
//                                      its board in the same step (setScore with since = now)
//
// Reports may carry a mark { install, seq } (the id the client gave the
// report): the store keeps, per install, the highest number stored, and
// stores a report only when its number is above it, raising it in the same
// step (a report and its mark are stored together or not at all). The
// operations storing a report answer null (false for a log event) for one
// at or below the mark, and store nothing then. Without a mark a report is
// stored as it is. Marks expire (prune) and are capped (maxInstalls, the
// least recently reporting install dropped first).
//
// Sessions: { id, playerId, sessionTime, launchCount, actions, updatedAt, qa? }.
//   recordGameSession(playerId, msg, now, mark, qa) -> session id (the one the client
//                                     sent back when it is that player's, else a new
//                                     one), or null for a duplicate; qa: the QA mark
//                                     or null
//
// Log events: flat objects of texts with playerId, at and (a QA run's) qa added.
//   addLogEvent(entry, mark)        -> true when stored, false for a duplicate; the
//                                      oldest go past the store's cap (QA runs' rows
//                                      and the others each have a cap of their own)
//
//   durable()                       -> resolves once everything stored so far would
//                                      survive a crash of the server (embedded with a
//                                      data file: on disk; Redis: once its command
//                                      succeeded; in memory only: at once); rejects
//                                      while it would not (a journal that cannot be
//                                      written)
//
// Boards, kept per ranking property: highest score first, ties to whoever
// reached the score first (since), then by player id. Ranks are 1-based,
// 0 = not on the board.
//   setScore(prop, id, score|null, since, limit) -> { from, to, total, shifted }
//       places (or, for null, removes) a player; shifted lists up to `limit`
//       of the players whose rank the move changed, nearest the mover first,
//       as { id, was, rank }
//   rankOf(prop, id)                -> rank
//   total(prop)                     -> players on the board
//   rows(prop, start, count)        -> [{ id, rank, score }] from 0-based position start
//   rowsByScore(prop, q, offset, count) -> [{ id, rank, score }] with q = { startScore,
//       startScoreInclusive, endScore, endScoreInclusive }, best first
//
// For dashboards and tools (`{ withQa: false }` leaves QA runs' rows out):
//   countPlayersSeenSince(ms, { withQa }) -> players whose lastSeenAt >= ms
//   playersSeenSince(ms, limit, { withQa }) -> those players, most recent first
//   recentSessions(limit, { withQa }) -> sessions, most recently updated first
//   recentLogEvents(limit, { withQa }) -> log events, newest first
//   qaPlayerIds()                   -> ids of the players marked qa
//   findPlayer(id)                  -> player | null (getPlayer by its id text)
//   debugState()                    -> { players, sessions, log, installs: { install:
//                                      { seq, stored: reports stored } } } (the whole store,
//                                      every application; another application's installs
//                                      as "install@app"; tests only)
//
//   saveNow(), close()              -> flush what is pending; let go of the back end
//   prune(now, { sessionIdleMs, playerIdleMs, installIdleMs }) -> { sessions, players,
//       installs } dropped: idle sessions, the marks of installs that stopped
//       reporting, and players that never came back with their token (a
//       dropped player leaves the boards too); both back ends also cap those
//       players' number (maxNewPlayers, the oldest dropped at createPlayer)
//
// A back end that cannot reach its storage rejects the operation (the
// caller answers the request with an error); it never waits for storage
// to come back.

const { EmbeddedStore } = require('./store_embedded');

const DEFAULT_LOG_MAX_EMBEDDED = 5000;
const DEFAULT_LOG_MAX_REDIS = 1000000;

// Opens the back end the options ask for ({ data, redis, logMax,
// rankedProperties: the properties boards rank by, readOnly: a data file
// only read, never written (an export of a running server's file) });
// resolves once it can be used.
async function openStore(options) {
  if (options.redis) {
    // Required here so a server without --redis does not load the client.
    const { RedisStore } = require('./store_redis');
    return RedisStore.open(options.redis, {
      logMax: options.logMax || DEFAULT_LOG_MAX_REDIS,
      prefix: options.redisPrefix,
      maxNewPlayers: options.maxNewPlayers || undefined,
      maxInstalls: options.maxInstalls || undefined,
    });
  }
  return new EmbeddedStore(options.data, {
    logMax: options.logMax || DEFAULT_LOG_MAX_EMBEDDED,
    rankedProperties: options.rankedProperties,
    maxNewPlayers: options.maxNewPlayers || undefined,
    maxInstalls: options.maxInstalls || undefined,
    checkpointBytes: options.checkpointBytes || undefined,
    readOnly: options.readOnly === true,
  });
}

module.exports = { openStore, DEFAULT_LOG_MAX_EMBEDDED, DEFAULT_LOG_MAX_REDIS };
