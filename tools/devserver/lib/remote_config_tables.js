'use strict';
// What the dashboard shows of experiments and of the players' progression,
// from the store's records of one application (QA runs left out unless
// asked), computed when asked.
//
// Experiment table: per variant of each experiment of the template in force,
// over the players recorded in it (lib/remote_config.js) and what they did
// from the moment they were recorded:
//   players                  how many
//   sessionsPerPlayer        game sessions per player
//   meanSessionLength        seconds, over those sessions
//   rewardedAdsPerPlayer     rewarded ads watched to the end (log_ads REWARDED COMPLETE)
//   itemsReachedPerPlayer    item_reached events (a new highest item each)
//   day1Retention            of the players recorded at least a day after they
//                            started, the share seen a day or more after their
//                            start; null while no player started a day ago
// each { value, low, high, n } with its 95 % interval (the normal
// approximation: value ± 1.96 · s / √n, s the sample standard deviation;
// no interval below 2 units), and for every variant but the control (the
// first) diff: { value, low, high }, the difference from the control with
// its 95 % interval (± 1.96 · √(se² + se_control²)). The store drops
// sessions idle for --session-idle: sessionsFrom says from when the session
// figures hold (the experiment's start, or that much before now when later).
//
// Funnel, from the economy events the game logs (sell, item_bought,
// upgrade, item_reached: src/game/economy_log.hpp):
//   items: [{ item, players, medianPlaySeconds }]  players who reached each item,
//       and the median of their play time until then (the seconds of their
//       sessions up to the event)
//   stops: [{ item, players }]  players not seen for a day, by the last item they
//       reached (0: none)
//   playTime: bins of the play time to the highest item reached (autoBins)
//   events: { sell, item_bought, upgrade, item_reached } counts
//   scale: 'logarithmic' when the players per item span more than ten times, else 'linear'
// autoBins adapts bins to the data's range: round linear bins, or bins a
// 1-2-5 step apart on a logarithmic scale when the values span more than a
// hundred times.

const { DEFAULT_APP } = require('./apps');

const DAY_MS = 24 * 3600 * 1000;
const Z95 = 1.959963984540054;
const SESSIONS_READ = 100000;
const EVENTS_READ = 100000;
const PLAYERS_READ = 100000;

const timeMs = (iso) => {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? t : 0;
};

// { value, low, high, n, se } of per-unit values (null with none).
function meanInterval(values) {
  const n = values.length;
  if (n === 0) return null;
  const mean = values.reduce((s, v) => s + v, 0) / n;
  if (n < 2) return { value: mean, low: null, high: null, n, se: null };
  const variance = values.reduce((s, v) => s + (v - mean) ** 2, 0) / (n - 1);
  const se = Math.sqrt(variance / n);
  return { value: mean, low: mean - Z95 * se, high: mean + Z95 * se, n, se };
}

function difference(a, control) {
  if (!a || !control) return null;
  const value = a.value - control.value;
  if (a.se === null || control.se === null) return { value, low: null, high: null };
  const se = Math.sqrt(a.se ** 2 + control.se ** 2);
  return { value, low: value - Z95 * se, high: value + Z95 * se };
}

const round = (x) => (x === null || x === undefined ? x : Math.round(x * 1e6) / 1e6);
const shown = (m) => (m ? { value: round(m.value), low: round(m.low), high: round(m.high), n: m.n } : null);
const shownDiff = (d) => (d ? { value: round(d.value), low: round(d.low), high: round(d.high) } : null);

const isRewardedWatched = (e) => e.event === 'log_ads' && String(e.type).toUpperCase() === 'REWARDED' && String(e.state).toUpperCase() === 'COMPLETE';

// Rows grouped by playerId.
function byPlayer(rows) {
  const out = new Map();
  for (const r of rows) {
    if (!r.playerId) continue;
    let list = out.get(r.playerId);
    if (!list) out.set(r.playerId, (list = []));
    list.push(r);
  }
  return out;
}

// Bins for `values` (numbers >= 0): { scale, edges, labels, counts }.
function autoBins(values, { unit = '' } = {}) {
  const finite = values.filter((v) => Number.isFinite(v) && v >= 0);
  if (finite.length === 0) return { scale: 'linear', edges: [], labels: [], counts: [] };
  const max = Math.max(...finite);
  const positive = finite.filter((v) => v > 0);
  const minPositive = positive.length ? Math.min(...positive) : max;
  const label = (lo, hi) => `${lo}–${hi}${unit}`;
  if (positive.length && max / minPositive > 100) {
    // 1-2-5 steps from the lowest value's decade to past the highest.
    const edges = [0];
    let e = 10 ** Math.floor(Math.log10(minPositive));
    const steps = [1, 2, 5];
    let i = 0;
    while (edges[edges.length - 1] <= max) {
      edges.push(e * steps[i]);
      i = (i + 1) % 3;
      if (i === 0) e *= 10;
    }
    const counts = new Array(edges.length - 1).fill(0);
    for (const v of finite) {
      let k = edges.length - 2;
      while (k > 0 && v < edges[k]) k--;
      counts[k]++;
    }
    return { scale: 'logarithmic', edges, labels: counts.map((_, k) => label(edges[k], edges[k + 1])), counts };
  }
  const min = Math.min(...finite);
  const want = Math.max(5, Math.min(30, Math.ceil(Math.sqrt(finite.length))));
  const raw = Math.max(1e-9, (max - min) / want);
  const power = 10 ** Math.floor(Math.log10(raw));
  const width = [1, 2, 5, 10].find((m) => m * power >= raw) * power;
  const start = Math.floor(min / width) * width;
  const n = Math.floor((max - start) / width) + 1;
  const counts = new Array(n).fill(0);
  for (const v of finite) counts[Math.min(n - 1, Math.floor((v - start) / width))]++;
  const edges = counts.map((_, k) => round(start + k * width)).concat([round(start + n * width)]);
  return { scale: 'linear', edges, labels: counts.map((_, k) => label(edges[k], edges[k + 1])), counts };
}

// Seconds of play before `at`: each session runs from updatedAt minus its
// sessionTime to updatedAt.
function playSecondsBefore(sessions, at) {
  let total = 0;
  for (const s of sessions) {
    const end = s.updatedAt;
    const start = end - Math.max(0, Number(s.sessionTime) || 0) * 1000;
    if (start >= at) continue;
    total += (Math.min(end, at) - start) / 1000;
  }
  return total;
}

function median(values) {
  if (values.length === 0) return null;
  const v = [...values].sort((a, b) => a - b);
  const mid = v.length >> 1;
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

class Tables {
  // store: the whole store; remoteConfig: lib/remote_config.js's service.
  // sessionIdleMs: how long the store keeps an idle session.
  constructor({ store, remoteConfig, now = () => Date.now(), sessionIdleMs = Infinity }) {
    this.store = store;
    this.remoteConfig = remoteConfig;
    this.now = now;
    this.sessionIdleMs = sessionIdleMs;
  }

  async experiments(app = DEFAULT_APP, withQa = false) {
    const now = this.now();
    const store = this.store.app(app);
    const record = await this.remoteConfig.inForce(app);
    const list = record.template.experiments || [];
    if (list.length === 0) return { version: record.version, experiments: [] };
    const [sessions, events] = await Promise.all([store.recentSessions(SESSIONS_READ, { withQa }), store.recentLogEvents(EVENTS_READ, { withQa })]);
    const sessionsOf = byPlayer(sessions);
    const eventsOf = byPlayer(events);
    const out = [];
    for (const x of list) {
      const assigned = await store.assignments(x.name);
      const players = await store.getPlayers(assigned.map((a) => a.playerId));
      const anyDay = players.some((p) => p && now - p.createdAt >= DAY_MS);
      const rows = x.variants.map((v) => ({ name: v.name, weight: v.weight, values: v.values, units: [] }));
      assigned.forEach((a, i) => {
        const p = players[i];
        if (!p || (!withQa && p.qa)) return;
        const row = rows.find((r) => r.name === a.variant);
        if (!row) return;
        const from = timeMs(a.at);
        const mine = (sessionsOf.get(p.id) || []).filter((s) => s.updatedAt >= from);
        const did = (eventsOf.get(p.id) || []).filter((e) => e.at >= from);
        row.units.push({
          sessions: mine.length,
          lengths: mine.map((s) => Number(s.sessionTime) || 0),
          rewarded: did.filter(isRewardedWatched).length,
          items: did.filter((e) => e.event === 'item_reached').length,
          retained: now - p.createdAt >= DAY_MS ? (p.lastSeenAt - p.createdAt >= DAY_MS ? 1 : 0) : null,
        });
      });
      const metricsOf = (units) => ({
        sessionsPerPlayer: meanInterval(units.map((u) => u.sessions)),
        meanSessionLength: meanInterval(units.flatMap((u) => u.lengths)),
        rewardedAdsPerPlayer: meanInterval(units.map((u) => u.rewarded)),
        itemsReachedPerPlayer: meanInterval(units.map((u) => u.items)),
        day1Retention: anyDay ? meanInterval(units.filter((u) => u.retained !== null).map((u) => u.retained)) : null,
      });
      const computed = rows.map((r) => metricsOf(r.units));
      const kept = now - this.sessionIdleMs;
      const started = timeMs(x.startedAt);
      out.push({
        name: x.name, status: x.status, startedAt: x.startedAt || null, stoppedAt: x.stoppedAt || null, winner: x.winner || null, control: rows[0].name,
        sessionsFrom: Number.isFinite(kept) && kept > started ? new Date(kept).toISOString() : x.startedAt || null,
        variants: rows.map((r, i) => {
          const metrics = {};
          for (const [k, m] of Object.entries(computed[i])) {
            metrics[k] = shown(m);
            if (i > 0 && metrics[k]) metrics[k].diff = shownDiff(difference(m, computed[0][k]));
          }
          return { name: r.name, weight: r.weight, values: r.values, players: r.units.length, metrics };
        }),
      });
    }
    return { version: record.version, experiments: out };
  }

  async funnel(app = DEFAULT_APP, withQa = false) {
    const now = this.now();
    const store = this.store.app(app);
    const [players, sessions, events] = await Promise.all([
      store.playersSeenSince(0, PLAYERS_READ, { withQa }),
      store.recentSessions(SESSIONS_READ, { withQa }),
      store.recentLogEvents(EVENTS_READ, { withQa }),
    ]);
    const sessionsOf = byPlayer(sessions);
    const counts = { sell: 0, item_bought: 0, upgrade: 0, item_reached: 0 };
    const reached = new Map(); // item -> Map player -> first time
    const highest = new Map(); // player -> { item, at }
    for (const e of events) {
      if (Object.prototype.hasOwnProperty.call(counts, e.event)) counts[e.event]++;
      if (e.event !== 'item_reached' || !e.playerId) continue;
      const item = Number(e.item_id);
      if (!Number.isInteger(item)) continue;
      let who = reached.get(item);
      if (!who) reached.set(item, (who = new Map()));
      if (!who.has(e.playerId) || who.get(e.playerId) > e.at) who.set(e.playerId, e.at);
      const h = highest.get(e.playerId);
      if (!h || item > h.item) highest.set(e.playerId, { item, at: e.at });
    }
    const known = new Set(players.map((p) => p.id));
    const items = [...reached.keys()].sort((a, b) => a - b).map((item) => {
      const who = [...reached.get(item)].filter(([id]) => known.has(id));
      const times = who.map(([id, at]) => playSecondsBefore(sessionsOf.get(id) || [], at));
      return { item, players: who.length, medianPlaySeconds: round(median(times)) };
    }).filter((r) => r.players > 0);
    const stopsBy = new Map();
    for (const p of players) {
      if (now - p.lastSeenAt < DAY_MS) continue;
      const h = highest.get(p.id);
      const item = h ? h.item : 0;
      stopsBy.set(item, (stopsBy.get(item) || 0) + 1);
    }
    const stops = [...stopsBy].sort(([a], [b]) => a - b).map(([item, n]) => ({ item, players: n }));
    const toHighest = [...highest].filter(([id]) => known.has(id)).map(([id, h]) => playSecondsBefore(sessionsOf.get(id) || [], h.at));
    const spread = items.length ? Math.max(...items.map((r) => r.players)) / Math.max(1, Math.min(...items.map((r) => r.players))) : 1;
    return {
      players: players.length, items, stops, events: counts, playTime: autoBins(toHighest, { unit: ' s' }), scale: spread > 10 ? 'logarithmic' : 'linear',
    };
  }
}

module.exports = { Tables, autoBins, meanInterval, difference, playSecondsBefore };
