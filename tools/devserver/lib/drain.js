'use strict';
// What the server answers to GET /ready, and its drain on SIGTERM.
//
// Readiness: ready while the store is open and answers (Redis: a PING;
// embedded with --data: its journal is writable) and the server is not
// draining; otherwise the reason.
//
// The drain (Drain.run): every request an engine.io connection carries is
// counted from its arrival to its acknowledgement (begin/end, around the
// ack). Once draining, a connection is closed right behind the
// acknowledgement of its last request in flight (the close frame leaves in
// the same write as the answer): a client that sends its next request
// only after an answer, or a little while after its last one (a game's
// tick), has then nothing on its way. One with nothing in flight waits for
// its next request and is closed behind that answer, or after IDLE_MS
// without one: closed at an arbitrary moment it could have a request on its
// way (a load of clients ticking every 500 ms lost some 15 in 200 so).
// socket.io's client takes such a close ("transport close") as a lost link
// and reconnects by itself, offering its session for recovery: behind a
// balancer it lands on another process, which restores it from Redis. A
// request the client writes after
// the server's last read and before it reads the close is not answered on
// that connection; the game's client keeps its reports until acknowledged
// and sends them again on the next one. At `closeBy` whatever is still
// open is closed with what it has in flight left unanswered (counted).

const log = require('./logger');

const READY_PING_MS = 1000;
const IDLE_MS = 1000;

function withTimeout(promise, ms, what) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took over ${ms} ms`)), ms);
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

class Readiness {
  constructor() {
    this.store = null;
    this.waitingFor = 'the store is not open yet';
    this.draining = false;
  }

  // The store is open (and the server serves with it).
  opened(store) {
    this.store = store;
    this.waitingFor = null;
  }

  // Why the store is not open yet (shown by /ready).
  waiting(reason) {
    this.waitingFor = reason;
  }

  // { ready: true } or { ready: false, reason }.
  async check() {
    if (this.draining) return { ready: false, reason: 'draining' };
    if (!this.store) return { ready: false, reason: this.waitingFor };
    try {
      await withTimeout(typeof this.store.ping === 'function' ? this.store.ping() : this.store.durable(), READY_PING_MS, 'the store');
      return { ready: true };
    } catch (e) {
      return { ready: false, reason: `the store does not answer: ${e.message}` };
    }
  }
}

class Drain {
  constructor() {
    this.inFlight = new Map(); // engine.io connection -> requests not yet answered
    this.idleTimers = new WeakMap(); // connection -> the timer closing it if no request comes
    this.draining = false;
  }

  begin(conn) {
    this.inFlight.set(conn, (this.inFlight.get(conn) || 0) + 1);
    clearTimeout(this.idleTimers.get(conn));
  }

  // After the request's acknowledgement was handed to the connection.
  end(conn) {
    const n = (this.inFlight.get(conn) || 1) - 1;
    if (n > 0) {
      this.inFlight.set(conn, n);
      return;
    }
    this.inFlight.delete(conn);
    if (this.draining) conn.close();
  }

  // Closes `conn` after `ms` unless a request comes first (then end() does).
  closeIfIdle(conn, ms) {
    this.idleTimers.set(conn, setTimeout(() => {
      if (!this.inFlight.has(conn)) conn.close();
    }, ms));
  }

  // Closes every connection of `engine` as described above; resolves with
  // { closed, cut, unanswered } once none is left or at `closeBy` (a Date
  // number), when those still open are closed regardless. `tcpOf(conn)`:
  // a WebSocket connection's TCP socket, ended right behind the close frame
  // (the client then takes the close at once rather than after its answer
  // to the close frame came back, a window in which what it sent was lost).
  run(engine, closeBy, tcpOf = () => null) {
    this.draining = true;
    const conns = Object.values(engine.clients);
    let cut = 0;
    let unanswered = 0;
    return new Promise((resolve) => {
      const finish = () => {
        clearTimeout(timer);
        engine.removeListener('connection', lateComer);
        resolve({ closed: conns.length, cut, unanswered });
      };
      const check = () => {
        if (engine.clientsCount === 0) finish();
      };
      const watch = (conn) => {
        conn.once('close', () => {
          const tcp = tcpOf(conn);
          if (tcp) tcp.end();
          check();
        });
        if (!this.inFlight.has(conn)) this.closeIfIdle(conn, Math.min(IDLE_MS, Math.max(0, (closeBy - Date.now()) / 2)));
      };
      // A handshake already under way when the drain began.
      const lateComer = (conn) => {
        conns.push(conn);
        watch(conn);
      };
      const timer = setTimeout(() => {
        for (const conn of Object.values(engine.clients)) {
          cut++;
          unanswered += this.inFlight.get(conn) || 0;
          conn.close();
        }
        finish();
      }, Math.max(0, closeBy - Date.now()));
      engine.on('connection', lateComer);
      for (const conn of conns) watch(conn);
      check();
      if (conns.length) log.info(`draining: ${conns.length} connections, ${[...this.inFlight.values()].reduce((a, b) => a + b, 0)} requests in flight`);
    });
  }
}

module.exports = { Readiness, Drain, withTimeout };
