'use strict';
// What one game client may ask of the server, so that none can take it down
// or grow its state without bound. Each limit is refused with { error } and
// a log line (lib/game_events.js):
//   eventBytes       bytes of one event's message (names and texts of the
//                    JSON, about what it weighs on the wire)
//   eventKeys        pairs of a log event, keyValues of an update_property,
//                    names asked for in one request's `properties`
//   properties       properties one player holds
//   propertyBytes    bytes of one player's properties (names and values)
//   eventsPerSecond  events one connection sends, on average; up to
//                    BURST_SECONDS of them at once (the game sends its whole
//                    outbox, up to 10,000 reports, after a reconnect), 0 = no limit
// The engine.io transport drops a connection whose single packet is above
// its own maxHttpBufferSize (1 MB) before any of this is looked at.

const DEFAULT_LIMITS = Object.freeze({
  eventBytes: 64 * 1024,
  eventKeys: 100,
  properties: 1000,
  propertyBytes: 256 * 1024,
  eventsPerSecond: 200,
});

const BURST_SECONDS = 50;

// About the bytes of a JSON value: the UTF-8 bytes of its texts and names
// plus a few for each member's punctuation. Walks the value without making
// its text and stops once past `cap` (then answers a number above cap).
function sizeOf(value, cap = Infinity) {
  let total = 0;
  const stack = [value];
  while (stack.length) {
    const v = stack.pop();
    if (typeof v === 'string') total += Buffer.byteLength(v, 'utf8') + 2;
    else if (v === null || typeof v !== 'object') total += 8;
    else if (Array.isArray(v)) {
      total += 2 + v.length;
      for (let i = 0; i < v.length; i++) stack.push(v[i]);
    } else {
      total += 2;
      for (const k of Object.keys(v)) {
        total += Buffer.byteLength(k, 'utf8') + 4;
        stack.push(v[k]);
      }
    }
    if (total > cap) return total;
  }
  return total;
}

// The number of members of an object (0 for anything else), counting no
// further than cap + 1.
function keyCount(value, cap = Infinity) {
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return 0;
  let n = 0;
  // eslint-disable-next-line no-restricted-syntax, guard-for-in
  for (const k in value) {
    if (!Object.prototype.hasOwnProperty.call(value, k)) continue;
    if (++n > cap) break;
  }
  return n;
}

// A token bucket per connection, kept as plain data in socket.data (a
// restored socket takes it over): { tokens, at }. take() says whether one
// more event is within the rate.
class Rate {
  constructor(perSecond) {
    this.perSecond = perSecond;
    this.burst = perSecond * BURST_SECONDS;
  }

  take(bucket, now) {
    if (!this.perSecond) return true;
    const refilled = Math.min(this.burst, bucket.tokens + ((now - bucket.at) / 1000) * this.perSecond);
    bucket.at = now;
    if (refilled < 1) {
      bucket.tokens = refilled;
      return false;
    }
    bucket.tokens = refilled - 1;
    return true;
  }

  fresh(now) {
    return { tokens: this.burst, at: now };
  }
}

// The server's options naming each limit (--max-event-bytes and so on).
const OPTION_OF = Object.freeze({
  eventBytes: 'maxEventBytes',
  eventKeys: 'maxEventKeys',
  properties: 'maxProperties',
  propertyBytes: 'maxPropertyBytes',
  eventsPerSecond: 'maxEventsPerSecond',
});

// The limits the options set, the others at their defaults.
function limitsOf(options = {}) {
  const out = { ...DEFAULT_LIMITS };
  for (const [k, option] of Object.entries(OPTION_OF)) {
    if (Number.isInteger(options[option]) && options[option] >= 0) out[k] = options[option];
  }
  return out;
}

module.exports = { DEFAULT_LIMITS, BURST_SECONDS, OPTION_OF, sizeOf, keyCount, Rate, limitsOf };
