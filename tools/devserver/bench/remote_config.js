#!/usr/bin/env node
'use strict';
// Remote config on a devserver of its own (the embedded store, seeded with
// 10,000 players):
//   fetch      GET /remote-config for a random player of the 10,000 against a
//              template of 50 conditions, 20 parameters and a running experiment
//              (its first fetch records the player's variant), beside
//   plain      GET /remote-config of an application that never published: the
//              remote-config file, read at each request, as before templates;
// each as `--requests` requests from `--concurrency` keep-alive clients,
// p50 and p99 of the request times; and, with `--clients` socket.io clients
// connected,
//   activation from the start of a publish to each client holding the new
//              version: the push remote_config_updated, then its fetch answered
//              with that version (p50, p99, the last), beside
//   plainAll   the same clients fetching the file all at once, no push (from the
//              first request to each answer).
// Several rounds, the order of the modes turned by one each round; prints
// one JSON line per mode with the median and range over the rounds:
//   node tools/devserver/bench/remote_config.js [--rounds 5] [--requests 4000]
//        [--concurrency 16] [--clients 1000] [--players 10000] [--conditions 50]

const { spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { io } = require('socket.io-client');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}

const ROUNDS = arg('--rounds', 5);
const REQUESTS = arg('--requests', 4000);
const CONCURRENCY = arg('--concurrency', 16);
const CLIENTS = arg('--clients', 1000);
const PLAYERS = arg('--players', 10000);
const CONDITIONS = arg('--conditions', 50);
const TOKEN = 'bench-operator-token';

const playerId = (n) => `p${String(n).padStart(6, '0')}`;

// A data file of `PLAYERS` players.
function seed(file) {
  const now = Date.now();
  const lines = [JSON.stringify({ state: 2, nextPlayer: PLAYERS + 1 })];
  const countries = ['US', 'FR', 'BR', 'JP', 'DE', 'IN'];
  for (let n = 1; n <= PLAYERS; n++) {
    lines.push(JSON.stringify({
      app: 1,
      player: {
        id: playerId(n), tokenHash: null, country: countries[n % countries.length], packageName: null, advertId: null, timeZone: null, qa: null,
        createdAt: now, lastSeenAt: now, platform: 4, version: 1 + (n % 5), appId: 1, launchCount: 1, remoteConfigId: null, returned: true, properties: {},
      },
    }));
  }
  fs.writeFileSync(file, `${lines.join('\n')}\n`);
}

function template() {
  const conditions = [];
  for (let i = 0; i < CONDITIONS; i++) {
    const kind = i % 4;
    const c = { name: `c${i}` };
    if (kind === 0) c.platforms = [String(i % 7)];
    if (kind === 1) Object.assign(c, { minVersion: String(1 + (i % 5)), maxVersion: String(2 + (i % 5)) });
    if (kind === 2) c.countries = [['US', 'FR', 'BR', 'JP', 'DE', 'IN'][i % 6]];
    if (kind === 3) c.percentile = { salt: `s${i}`, from: i % 50, to: (i % 50) + 5 };
    conditions.push(c);
  }
  const parameters = {};
  for (let p = 0; p < 20; p++) {
    const conditionalValues = {};
    for (let i = p % 5; i < CONDITIONS; i += 5) conditionalValues[`c${i}`] = String(100 + i);
    parameters[`param${p}`] = { defaultValue: String(p), conditionalValues };
  }
  parameters.timeX2Speed = { defaultValue: '120' };
  const experiments = [{ name: 'pacing', variants: [{ name: 'control', weight: 1 }, { name: 'fast', weight: 1, values: { timeX2Speed: '60' } }] }];
  return { parameters, conditions, experiments };
}

function startServer(args) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--port', '0', '--quiet', '--no-dashboard', ...args],
      { stdio: ['ignore', 'pipe', 'inherit'], env: { ...process.env, TARVEL_DEVSERVER_DASHBOARD_TOKEN: TOKEN } });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /devserver listening on (http:\/\/[^/]+)\//.exec(out);
      if (m) resolve({ child, base: m[1] });
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}`)));
  });
}

const agent = new http.Agent({ keepAlive: true, maxSockets: Math.max(CONCURRENCY, 64) });

// One GET; resolves with { ms, version, status }.
function get(url) {
  const started = process.hrtime.bigint();
  return new Promise((resolve, reject) => {
    http.get(url, { agent }, (res) => {
      res.resume();
      res.on('end', () => resolve({ ms: Number(process.hrtime.bigint() - started) / 1e6, version: Number(res.headers['x-remote-config-version']), status: res.statusCode }));
    }).on('error', reject);
  });
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

async function fetchRun(base, query) {
  const times = [];
  let next = 0;
  const worker = async () => {
    while (next < REQUESTS) {
      next++;
      const r = await get(`${base}/remote-config?${query()}`);
      if (r.status !== 200) throw new Error(`fetch answered ${r.status}`);
      times.push(r.ms);
    }
  };
  await Promise.all(Array.from({ length: CONCURRENCY }, worker));
  times.sort((a, b) => a - b);
  return { p50: quantile(times, 0.5), p99: quantile(times, 0.99) };
}

async function publish(base, body) {
  const res = await fetch(`${base}/admin/remote-config`, {
    method: 'PUT', headers: { Authorization: `Bearer ${TOKEN}`, 'Content-Type': 'application/json' }, body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`publish answered ${res.status}: ${await res.text()}`);
  return (await res.json()).version;
}

async function connectClients(base) {
  const clients = [];
  for (let i = 0; i < CLIENTS; i++) {
    const socket = io(base, { transports: ['websocket'], reconnection: false, forceNew: true });
    await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
    const reply = await socket.timeout(20000).emitWithAck('init_session', { accessToken: null, platform: 4, version: 3, appId: 1, launchCount: 1, properties: [] });
    clients.push({ socket, id: reply.userInfo.id });
  }
  return clients;
}

// Publish, then each client fetches on the push; the times from the publish's start.
async function activationRun(base, clients, round) {
  const started = process.hrtime.bigint();
  let wanted = 0;
  const done = clients.map((c) => new Promise((resolve, reject) => {
    c.socket.once('remote_config_updated', (message) => {
      get(`${base}/remote-config?player=${c.id}`).then((r) => {
        if (r.version < wanted) return reject(new Error(`client ${c.id} fetched version ${r.version} after the push of ${wanted}`));
        return resolve(Number(process.hrtime.bigint() - started) / 1e6);
      }, reject);
      if (!message || !message.version) reject(new Error('a push without its version'));
    });
  }));
  const body = template();
  body.parameters.timeX2Speed.defaultValue = String(100 + round);
  wanted = await publish(base, body);
  const times = (await Promise.all(done)).sort((a, b) => a - b);
  return { p50: quantile(times, 0.5), p99: quantile(times, 0.99), last: times[times.length - 1] };
}

async function plainAllRun(base, clients) {
  const started = process.hrtime.bigint();
  const times = (await Promise.all(clients.map(() => get(`${base}/remote-config?appId=2`).then(() => Number(process.hrtime.bigint() - started) / 1e6))))
    .sort((a, b) => a - b);
  return { p50: quantile(times, 0.5), p99: quantile(times, 0.99), last: times[times.length - 1] };
}

function summary(rows) {
  const out = {};
  for (const key of Object.keys(rows[0])) {
    const v = rows.map((r) => r[key]).sort((a, b) => a - b);
    out[`${key}_ms`] = { median: Number(quantile(v, 0.5).toFixed(3)), min: Number(v[0].toFixed(3)), max: Number(v[v.length - 1].toFixed(3)) };
  }
  return out;
}

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'bench-rc-'));
  const data = path.join(dir, 'state.jsonl');
  seed(data);
  const server = await startServer(['--data', data, '--apps', '1,2', '--max-events-per-second', '0']);
  try {
    await publish(server.base, template());
    const clients = await connectClients(server.base);
    const modes = {
      fetch: () => fetchRun(server.base, () => `player=${playerId(1 + Math.floor(Math.random() * PLAYERS))}&platform=${Math.floor(Math.random() * 7)}`),
      plain: () => fetchRun(server.base, () => 'appId=2'),
      activation: (round) => activationRun(server.base, clients, round),
      plainAll: () => plainAllRun(server.base, clients),
    };
    const names = Object.keys(modes);
    const results = Object.fromEntries(names.map((n) => [n, []]));
    // A first pass unmeasured: the first fetch of each player records its variant.
    await modes.fetch();
    for (let round = 0; round < ROUNDS; round++) {
      for (let k = 0; k < names.length; k++) {
        const name = names[(round + k) % names.length];
        results[name].push(await modes[name](round));
      }
    }
    for (const name of names) {
      const what = name === 'fetch' || name === 'plain' ? { requests: REQUESTS, concurrency: CONCURRENCY } : { clients: CLIENTS };
      process.stdout.write(`${JSON.stringify({ mode: name, rounds: ROUNDS, players: PLAYERS, conditions: CONDITIONS, ...what, ...summary(results[name]) })}\n`);
    }
    for (const c of clients) c.socket.close();
  } finally {
    const exited = new Promise((resolve) => server.child.once('exit', resolve));
    server.child.kill('SIGTERM');
    await exited;
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

main().catch((e) => {
  process.stderr.write(`${e.stack || e}\n`);
  process.exit(1);
});
