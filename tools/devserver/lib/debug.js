'use strict';
// Test hooks, present only with --debug: a record of what the server
// received (GET /debug/state, with the operator token; secrets masked) and
// socket events that make the server misbehave on purpose so a client's
// robustness can be tested:
//   debug_bad_frame { kinds, size }  raw frames no well-behaved server sends
//   debug_push { event, args }       the event sent to this socket
//   debug_refuse_next { count }      the connection closed, the next handshakes refused
//   debug_ask payload                a question with an ack; the answer lands in the state
//   debug_flood { count, size }      large replies as fast as the socket takes them
//   debug_drop { push, afterMs }     the transport closed (a drop the client recovers
//                                    from with its session id and offset); with push
//                                    ({ event, args }), that event is sent to the
//                                    socket's player room afterMs (default 0) after the
//                                    server saw the drop, so it is missed and must come
//                                    with the restored socket
//   debug_disconnect                 the socket ended by the server (not recoverable)
//
// What it keeps is bounded: at most MAX_RECORDS of each list; an event's
// name cut to MAX_NAME characters; an argument of up to KEEP_WHOLE_BYTES
// kept whole, a larger one as { debugPreview: its JSON's first
// PREVIEW_CHARS characters, bytes: its size }; and the received events'
// arguments at most RECEIVED_BYTES in all (the oldest records leave first).

const log = require('./logger');
const { isObject } = require('./validate');
const { maskValue } = require('./mask');
const { sizeOf } = require('./limits');

const MAX_RECORDS = 5000;
const DEFAULT_OVERSIZE = 2 * 1024 * 1024;
const MAX_NAME = 64;
const KEEP_WHOLE_BYTES = 16 * 1024;
const PREVIEW_CHARS = 1024;
const RECEIVED_BYTES = 32 * 1024 * 1024;

// An event name as a record or a log line shows it.
const shownName = (name) => {
  const text = String(name);
  return text.length > MAX_NAME ? `${text.slice(0, MAX_NAME - 1)}…` : text;
};

// An argument as the record keeps it, and about the bytes it holds.
function keptArgument(a) {
  const size = sizeOf(a, KEEP_WHOLE_BYTES);
  if (size <= KEEP_WHOLE_BYTES) return { value: a, bytes: size };
  let text;
  try {
    text = JSON.stringify(a);
  } catch (e) {
    text = String(a);
  }
  if (text === undefined) text = String(a);
  return { value: { debugPreview: text.slice(0, PREVIEW_CHARS), bytes: Buffer.byteLength(text, 'utf8') }, bytes: PREVIEW_CHARS + 40 };
}

// Raw engine.io text frames that no well-behaved server sends.
const BAD_FRAMES = {
  non_json_event: () => '42["debug_bad",{not json',
  not_array_event: () => '42{"event":"debug_bad"}',
  event_without_name: () => '42[17,"debug_bad"]',
  unknown_engine_packet: () => '9debug_bad',
  unknown_socket_packet: () => '49["debug_bad"]',
  bad_ack: () => '43x[',
  empty_frame: () => '',
  binary_frame: () => Buffer.from([0x04, 0xde, 0xad, 0xbe, 0xef]),
  oversize: (size) => `42["debug_big","${'x'.repeat(size)}"]`,
  // A reply of `event` whose argument nests `depth` arrays (small on the
  // wire, deep for a recursive reader).
  nested: (size, p) => `42["${p.event || 'leader_board'}",${'['.repeat(p.depth || 60000)}${']'.repeat(p.depth || 60000)}]`,
  // An init_session reply cut off inside its token.
  truncated_init_session: (size, p) => `42["init_session",{"accessToken":"${p.token || 'debug-token'}`,
};

const MAX_FLOOD_COUNT = 1000;
const MAX_FLOOD_SIZE = 1 << 20;

// A well-formed leader_board reply of about `size` bytes: one player whose
// property holds the padding.
function floodReply(size, n) {
  const pad = 'x'.repeat(Math.max(0, size - 120));
  const info = { id: `flood-${n}`, rank: n, score: n, properties: { padding: pad } };
  return `42${JSON.stringify(['leader_board', { userInfos: [info], leaderBoardId: 0 }])}`;
}

const MAX_DROP_PUSH_DELAY_MS = 60000;

class Debug {
  constructor(store) {
    this.store = store;
    this.io = null; // the server's socket.io, for pushes to a room (attach)
    this.handshakes = []; // { socketId, query, at }
    this.received = []; // { socketId, event, args }
    this.receivedSizes = []; // the bytes each record of received holds, in the same order
    this.receivedBytes = 0;
    this.refuseNext = 0;
    this.answers = []; // { socketId, answer } for debug_ask
    this.drops = []; // { socketId, playerId, event, pushedAt } for debug_drop's pushes
  }

  static push(list, entry) {
    list.push(entry);
    if (list.length > MAX_RECORDS) list.splice(0, list.length - MAX_RECORDS);
  }

  attach(io) {
    this.io = io;
  }

  recordHandshake(socket) {
    const { EIO, transport, ...query } = socket.handshake.query;
    const entry = { socketId: socket.id, query, at: Date.now(), pongs: 0 };
    socket.conn.on('packet', (packet) => {
      if (packet.type === 'pong') entry.pongs++;
    });
    Debug.push(this.handshakes, entry);
  }

  recordEvent(socket, event, args) {
    let bytes = 0;
    const kept = [];
    for (const a of args) {
      if (typeof a === 'function') continue;
      const k = keptArgument(a);
      bytes += k.bytes;
      kept.push(k.value);
    }
    this.received.push({ socketId: socket.id, event: shownName(event), args: kept });
    this.receivedSizes.push(bytes);
    this.receivedBytes += bytes;
    while (this.received.length > MAX_RECORDS || (this.receivedBytes > RECEIVED_BYTES && this.received.length > 1)) {
      this.received.shift();
      this.receivedBytes -= this.receivedSizes.shift();
    }
  }

  // socket.io middleware: refuses handshakes while a test asked for it.
  middleware() {
    return (socket, next) => {
      if (this.refuseNext > 0) {
        this.refuseNext--;
        log.info(`refusing handshake of ${socket.id} on request`);
        return next(new Error('refused on request'));
      }
      next();
    };
  }

  // Everything recorded and stored, with every secret's value masked (an
  // init_session's accessToken, a token in a query or a log pair).
  async state() {
    const { players, sessions, log: logEvents, installs } = await this.store.debugState();
    return maskValue({
      installs,
      handshakes: this.handshakes,
      received: this.received,
      answers: this.answers,
      drops: this.drops,
      players,
      sessions,
      log: logEvents,
    });
  }

  events() {
    return {
      debug_bad_frame: (socket, payload) => this.sendBadFrames(socket, payload),
      debug_push: (socket, payload) => {
        if (!isObject(payload) || typeof payload.event !== 'string') throw new Error('debug_push needs { event, args }');
        socket.emit(payload.event, ...(Array.isArray(payload.args) ? payload.args : []));
      },
      debug_refuse_next: (socket, payload) => {
        this.refuseNext = isObject(payload) && Number.isInteger(payload.count) ? payload.count : 1;
        setImmediate(() => socket.conn.close());
      },
      // Asks the client a question with an ack; its answer lands in the state.
      debug_ask: (socket, payload) => {
        socket.timeout(10000).emit('debug_question', payload, (err, ...answer) => {
          Debug.push(this.answers, { socketId: socket.id, answer: err ? { error: err.message } : answer });
        });
      },
      // { count, size }: `count` leader_board replies of about `size` bytes,
      // as fast as the socket takes them, then "debug_after".
      debug_flood: (socket, payload) => {
        const count = isObject(payload) && Number.isInteger(payload.count) ? payload.count : 400;
        const size = isObject(payload) && Number.isInteger(payload.size) ? payload.size : 900 * 1024;
        if (count < 1 || count > MAX_FLOOD_COUNT || size < 1 || size > MAX_FLOOD_SIZE) {
          throw new Error(`debug_flood needs 1..${MAX_FLOOD_COUNT} replies of 1..${MAX_FLOOD_SIZE} bytes`);
        }
        const ws = socket.conn.transport && socket.conn.transport.socket;
        if (!ws || typeof ws.send !== 'function') throw new Error('debug_flood needs the websocket transport');
        log.info(`${socket.id}: flooding ${count} replies of ${size} bytes`);
        for (let n = 0; n < count; n++) ws.send(floodReply(size, n));
        socket.emit('debug_after', { flood: count });
      },
      debug_drop: (socket, payload) => this.drop(socket, payload),
      debug_disconnect: (socket) => setImmediate(() => socket.disconnect(true)),
    };
  }

  drop(socket, payload) {
    const push = isObject(payload) && payload.push !== undefined ? payload.push : null;
    if (push !== null) {
      if (!isObject(push) || typeof push.event !== 'string') throw new Error('debug_drop push needs { event, args }');
      if (!socket.data.playerId) throw new Error('debug_drop push needs a socket past init_session');
      const afterMs = Number.isInteger(payload.afterMs) ? payload.afterMs : 0;
      if (afterMs < 0 || afterMs > MAX_DROP_PUSH_DELAY_MS) throw new Error(`debug_drop afterMs must be 0..${MAX_DROP_PUSH_DELAY_MS}`);
      const room = `player:${socket.data.playerId}`;
      const args = Array.isArray(push.args) ? push.args : [];
      socket.once('disconnect', () => setTimeout(() => {
        log.info(`${socket.id}: pushing ${push.event} to ${room} after the drop`);
        this.io.to(room).emit(push.event, ...args);
        Debug.push(this.drops, { socketId: socket.id, playerId: socket.data.playerId, event: push.event, pushedAt: Date.now() });
      }, afterMs));
    }
    setImmediate(() => socket.conn.close());
  }

  sendBadFrames(socket, payload) {
    const kinds = isObject(payload) && Array.isArray(payload.kinds) ? payload.kinds : Object.keys(BAD_FRAMES);
    const ws = socket.conn.transport && socket.conn.transport.socket;
    if (!ws || typeof ws.send !== 'function') throw new Error('debug_bad_frame needs the websocket transport');
    const size = isObject(payload) && Number.isInteger(payload.size) ? payload.size : DEFAULT_OVERSIZE;
    for (const kind of kinds) {
      const make = BAD_FRAMES[kind];
      if (!make) throw new Error(`unknown bad frame kind ${kind}`);
      log.info(`${socket.id}: sending bad frame ${kind}`);
      ws.send(make(size, isObject(payload) ? payload : {}));
    }
    socket.emit('debug_after', { kinds });
  }
}

module.exports = { Debug, BAD_FRAMES, shownName, KEEP_WHOLE_BYTES, PREVIEW_CHARS, MAX_NAME };
