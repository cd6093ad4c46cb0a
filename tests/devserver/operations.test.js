'use strict';
// The server as an operator runs it: /ready through a Redis outage and a
// start while Redis is down, /metrics as Prometheus text whose counters
// follow the traffic, JSON log lines, and /debug/state behind the operator
// token with tokens masked.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { startServer, startRedis, exited, freePort, io, debugState, OPERATOR_TOKEN, connect } = require('./devserver_process');

const devserverDir = path.resolve(__dirname, '..', '..', 'tools', 'devserver');
const ask = (socket, event, message, ...more) => socket.timeout(10000).emitWithAck(event, message, ...more);

async function introduced(base, accessToken = null) {
  const socket = await connect(base);
  const reply = await ask(socket, 'init_session', { accessToken, platform: 4, launchCount: 1, properties: ['bestHeightFt'] });
  assert.equal(typeof reply.accessToken, 'string', JSON.stringify(reply));
  return { socket, token: reply.accessToken, id: reply.userInfo.id };
}

async function waitFor(check, what, patienceMs = 30000) {
  const deadline = Date.now() + patienceMs;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
}

async function ready(base) {
  const res = await fetch(`${base}/ready`);
  return { status: res.status, body: await res.json() };
}

// The Prometheus text format, line by line: every line a HELP or TYPE
// comment or a sample `name{label="value",...} number`. Returns the samples.
function parseMetrics(text) {
  const samples = [];
  const types = new Map();
  for (const line of text.split('\n')) {
    if (line === '' || line.startsWith('# HELP ')) continue;
    const type = /^# TYPE ([a-zA-Z_:][a-zA-Z0-9_:]*) (counter|gauge|histogram|summary|untyped)$/.exec(line);
    if (type) {
      assert.ok(!types.has(type[1]), `${type[1]} typed twice`);
      types.set(type[1], type[2]);
      continue;
    }
    const m = /^([a-zA-Z_:][a-zA-Z0-9_:]*)(?:\{((?:[a-zA-Z_][a-zA-Z0-9_]*="(?:[^"\\\n]|\\.)*",?)*)\})? (\S+)(?: -?\d+)?$/.exec(line);
    assert.ok(m, `not a Prometheus sample line: ${JSON.stringify(line)}`);
    // Go's float parser (Prometheus's) takes NaN and Inf in any letter case.
    const special = /^([+-]?)(inf|nan)$/i.exec(m[3]);
    const value = special ? (special[2].toLowerCase() === 'nan' ? NaN : Number(`${special[1]}Infinity`)) : Number(m[3]);
    assert.ok(special || (m[3] !== '' && !Number.isNaN(value)), `not a number: ${line}`);
    const labels = {};
    for (const [, k, v] of (m[2] || '').matchAll(/([a-zA-Z_][a-zA-Z0-9_]*)="((?:[^"\\]|\\.)*)"/g)) labels[k] = v;
    const family = m[1].replace(/_(bucket|sum|count)$/, '');
    assert.ok(types.has(m[1]) || types.has(family), `${m[1]} has no TYPE line`);
    samples.push({ name: m[1], labels, value });
  }
  return samples;
}

async function metrics(base) {
  const res = await fetch(`${base}/metrics`);
  assert.equal(res.status, 200);
  assert.match(res.headers.get('content-type'), /^text\/plain; version=0\.0\.4/);
  const samples = parseMetrics(await res.text());
  // The value of one sample (0 when absent): name and the labels it has.
  return (name, labels = {}) => {
    const found = samples.find((s) => s.name === name && Object.entries(labels).every(([k, v]) => s.labels[k] === v));
    return found ? found.value : 0;
  };
}

test('/ready follows a Redis outage; reports fail meanwhile and are counted, and the reconnection too', { timeout: 90000 }, async () => {
  const redis = await startRedis();
  const server = await startServer(['--redis', redis.url]);
  let restarted = null;
  let player = null;
  try {
    assert.deepEqual(await ready(server.base), { status: 200, body: { ready: true } });
    player = await introduced(server.base);
    redis.child.kill('SIGKILL');
    await exited(redis.child);
    const down = await waitFor(async () => { const r = await ready(server.base); return r.status === 503 && r; }, '/ready to say 503');
    assert.equal(down.body.ready, false);
    assert.match(down.body.reason, /store does not answer/);
    // /health is the process, not the store; HEAD answers as GET does.
    assert.equal((await fetch(`${server.base}/health`)).status, 200);
    assert.equal((await fetch(`${server.base}/health`, { method: 'HEAD' })).status, 200);
    assert.equal((await fetch(`${server.base}/ready`, { method: 'HEAD' })).status, 503);
    assert.equal((await fetch(`${server.base}/ready`, { method: 'POST' })).status, 405);
    const refused = await ask(player.socket, 'log', { event: 'while_down' }, { install: 'ops', seq: 1 });
    assert.match(refused.error, /not stored/);
    const during = await metrics(server.base);
    assert.equal(during('tarvel_devserver_store_errors_total', { event: 'log' }), 1);
    assert.equal(during('tarvel_devserver_acks_total', { event: 'log', outcome: 'error' }), 1);
    assert.equal(during('tarvel_devserver_ready'), 0);

    restarted = await startRedis({ port: redis.port });
    await waitFor(async () => (await ready(server.base)).status === 200, '/ready to say 200 again');
    assert.deepEqual(await ask(player.socket, 'log', { event: 'back' }, { install: 'ops', seq: 1 }), { ok: true });
    const after = await metrics(server.base);
    assert.equal(after('tarvel_devserver_redis_reconnects_total'), 1);
    assert.equal(after('tarvel_devserver_ready'), 1);
  } finally {
    if (player) player.socket.close();
    server.child.kill('SIGTERM');
    await exited(server.child);
    for (const r of [redis, restarted]) if (r) r.child.kill('SIGKILL');
  }
});

test('a server started while Redis is down is not ready, keeps trying, and serves once Redis answers', { timeout: 90000 }, async () => {
  const redisPort = await freePort();
  const port = await freePort();
  const base = `http://127.0.0.1:${port}`;
  const child = spawn(process.execPath, [path.join(devserverDir, 'server.js'), '--host', '127.0.0.1', '--port', String(port),
    '--no-dashboard', '--log-format', 'text', '--redis', `redis://127.0.0.1:${redisPort}`], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  let redis = null;
  let player = null;
  try {
    const down = await waitFor(async () => {
      const r = await ready(base).catch(() => null);
      return r && r.status === 503 && r;
    }, 'the server to answer /ready');
    assert.match(down.body.reason, new RegExp(`redis redis://127\\.0\\.0\\.1:${redisPort} does not answer`));
    // A game client is refused until then, at the handshake.
    await assert.rejects(connect(base));
    // It tries again and again, with growing pauses, and does not exit.
    await waitFor(() => (err.match(/cannot open the store: .*trying again in/g) || []).length >= 3, 'three attempts', 60000);
    assert.match(err, /trying again in 0\.25 s[\s\S]*trying again in 0\.5 s[\s\S]*trying again in 1 s/);
    assert.equal(child.exitCode, null);
    assert.equal(out, '');

    redis = await startRedis({ port: redisPort });
    await waitFor(() => /devserver listening on /.test(out), 'the listening line');
    assert.deepEqual(await ready(base), { status: 200, body: { ready: true } });
    player = await introduced(base);
    assert.match(player.id, /^p\d+$/);
  } finally {
    if (player) player.socket.close();
    child.kill('SIGTERM');
    await exited(child);
    if (redis) redis.child.kill('SIGKILL');
  }
});

test('/metrics is Prometheus text whose counters follow the traffic, to loopback or the operator token only', { timeout: 60000 }, async () => {
  const server = await startServer();
  const sockets = [];
  try {
    const before = await metrics(server.base);
    assert.ok(before('process_cpu_user_seconds_total') > 0, 'the process metrics');
    assert.ok(before('nodejs_heap_size_used_bytes') > 0, 'the Node.js metrics');
    assert.equal(before('tarvel_devserver_ready'), 1);

    const a = await introduced(server.base);
    const b = await introduced(server.base);
    sockets.push(a.socket, b.socket);
    const pushed = new Promise((resolve) => a.socket.once('update_rank', resolve));
    assert.deepEqual(await ask(a.socket, 'log', { event: 'm' }, { install: 'metrics', seq: 1 }), { ok: true });
    assert.deepEqual(await ask(a.socket, 'log', { event: 'm' }, { install: 'metrics', seq: 1 }), { ok: true, duplicate: true });
    await ask(a.socket, 'update_property', { keyValues: { bestHeightFt: '10' }, properties: null });
    await pushed;
    // An event name of a client's own is counted, under one label for all.
    assert.match((await ask(b.socket, 'no_such_event_1', {})).error, /unknown event/);
    await ask(b.socket, 'no_such_event_2', {});

    const m = await metrics(server.base);
    assert.equal(m('tarvel_devserver_connections', { namespace: '/' }), 2);
    assert.equal(m('tarvel_devserver_connections_total', { namespace: '/' }), 2);
    assert.equal(m('tarvel_devserver_events_received_total', { event: 'init_session' }), 2);
    assert.equal(m('tarvel_devserver_events_received_total', { event: 'log' }), 2);
    assert.equal(m('tarvel_devserver_events_received_total', { event: 'other' }), 2);
    assert.equal(m('tarvel_devserver_acks_total', { event: 'log', outcome: 'ok' }), 2);
    assert.equal(m('tarvel_devserver_acks_total', { event: 'other', outcome: 'error' }), 2);
    assert.equal(m('tarvel_devserver_ack_latency_seconds_count', { event: 'log' }), 2);
    assert.equal(m('tarvel_devserver_ack_latency_seconds_bucket', { event: 'log', le: '+Inf' }), 2);
    assert.ok(m('tarvel_devserver_ack_latency_seconds_sum', { event: 'log' }) > 0);
    assert.equal(m('tarvel_devserver_duplicate_reports_total', { event: 'log' }), 1);
    assert.ok(m('tarvel_devserver_pushes_total', { event: 'update_rank' }) >= 1);
    assert.equal(m('tarvel_devserver_store_errors_total', { event: 'log' }), 0);

    a.socket.close();
    await waitFor(async () => (await metrics(server.base))('tarvel_devserver_connections', { namespace: '/' }) === 1, 'the gauge to fall');

    // Through a proxy (a forwarding header) only with the operator token.
    const proxied = { 'X-Forwarded-For': '203.0.113.7' };
    assert.equal((await fetch(`${server.base}/metrics`, { headers: proxied })).status, 401);
    assert.equal((await fetch(`${server.base}/metrics`, { headers: { ...proxied, Authorization: 'Bearer wrong' } })).status, 401);
    assert.equal((await fetch(`${server.base}/metrics`, { headers: { ...proxied, Authorization: `Bearer ${OPERATOR_TOKEN}` } })).status, 200);
  } finally {
    for (const s of sockets) s.close();
    server.child.kill('SIGTERM');
    await exited(server.child);
  }
});

// Every line of standard error as JSON (each with time, level, message).
function jsonLines(stderr) {
  return stderr.trim().split('\n').map((line) => {
    const entry = JSON.parse(line);
    assert.ok(!Number.isNaN(Date.parse(entry.time)) && /T.*Z$/.test(entry.time), `time in ${line}`);
    assert.ok(['error', 'warn', 'info', 'debug'].includes(entry.level), `level in ${line}`);
    assert.equal(typeof entry.message, 'string', line);
    return entry;
  });
}

test('log lines: JSON with time, level and message, the per-event line at debug; start and shutdown at every level', { timeout: 60000 }, async () => {
  // (startServer passes --quiet first; a later --log-level wins.)
  const cases = [
    { args: ['--log-format', 'json', '--log-level', 'debug'], json: true, events: true },
    { args: ['--log-format', 'json', '--log-level', 'info'], json: true, events: false },
    { args: ['--log-format', 'json'], json: true, events: false },
    { args: ['--log-format', 'text', '--log-level', 'info'], json: false, events: true },
    { args: ['--log-format', 'text'], json: false, events: false },
  ];
  for (const c of cases) {
    const server = await startServer(c.args, { captureStderr: true });
    const player = await introduced(server.base);
    assert.deepEqual(await ask(player.socket, 'log', { event: 'logged_probe', accessToken: 'secret-in-a-pair' }), { ok: true });
    player.socket.close();
    server.child.kill('SIGTERM');
    await exited(server.child);
    const stderr = server.stderr();
    const label = `${c.args.join(' ')}:\n${stderr}`;
    assert.ok(!stderr.includes('secret-in-a-pair'), label);
    assert.ok(!stderr.includes(player.token), label);
    if (c.json) {
      const entries = jsonLines(stderr);
      assert.ok(entries.some((e) => e.level === 'info' && /^ready: serving the game/.test(e.message)), label);
      assert.ok(entries.some((e) => e.level === 'info' && /^drained in .*exiting$/.test(e.message)), label);
      const events = entries.filter((e) => / log logged_probe /.test(e.message));
      assert.deepEqual(events.map((e) => [e.level, e.event]), c.events ? [['debug', 'log']] : [], label);
    } else {
      assert.match(stderr, /^devserver: ready: serving the game/m, label);
      assert.match(stderr, /^devserver: drained in .*exiting$/m, label);
      assert.equal((stderr.match(/^devserver: p\d+ log logged_probe /mg) || []).length, c.events ? 1 : 0, label);
    }
  }
});

test('processes on one Redis share the operator token the first one kept there', { timeout: 60000 }, async () => {
  const redis = await startRedis();
  const servers = [];
  try {
    // No token in the configuration (the test servers' own taken away).
    const env = { TARVEL_DEVSERVER_DASHBOARD_TOKEN: undefined };
    for (let i = 0; i < 2; i++) servers.push(await startServer(['--redis', redis.url, '--debug'], { dashboard: true, env }));
    const tokens = await Promise.all(servers.map((s) => waitFor(() => {
      const m = /^devserver dashboard on http:\/\/127\.0\.0\.1:\d+\/dashboard#token=([\w-]{20,})$/m.exec(s.stdout());
      return m && m[1];
    }, 'the dashboard line')));
    assert.equal(tokens[0], tokens[1]);
    const asOperator = { headers: { Authorization: `Bearer ${tokens[0]}`, 'X-Forwarded-For': '203.0.113.7' } };
    for (const s of servers) {
      assert.equal((await fetch(`${s.base}/debug/state`, asOperator)).status, 200);
      assert.equal((await fetch(`${s.base}/metrics`, asOperator)).status, 200);
      assert.equal((await fetch(`${s.base}/debug/state`, { headers: { Authorization: `Bearer ${OPERATOR_TOKEN}` } })).status, 401);
    }
  } finally {
    for (const s of servers) s.child.kill('SIGTERM');
    await Promise.all(servers.map((s) => exited(s.child)));
    redis.child.kill('SIGKILL');
  }
});

test('/debug/state needs the operator token and shows every token masked', { timeout: 60000 }, async () => {
  const server = await startServer(['--debug']);
  const sockets = [];
  try {
    const first = await introduced(server.base);
    sockets.push(first.socket);
    const back = await introduced(server.base, first.token);
    sockets.push(back.socket);
    assert.equal(back.id, first.id);
    const tries = [
      { headers: {}, status: 401 },
      { headers: { Authorization: 'Bearer not-the-token' }, status: 401 },
      { headers: { Authorization: OPERATOR_TOKEN }, status: 401 },
      { headers: { Authorization: `Bearer ${OPERATOR_TOKEN}` }, status: 200 },
    ];
    for (const t of tries) {
      const res = await fetch(`${server.base}/debug/state`, { headers: t.headers });
      assert.equal(res.status, t.status, JSON.stringify(t.headers));
      const text = await res.text();
      assert.ok(!text.includes(first.token), 'the token in plain text');
    }
    const st = await debugState(server.base);
    const inits = st.received.filter((r) => r.event === 'init_session').map((r) => r.args[0].accessToken);
    assert.deepEqual(inits, [null, '***']);
  } finally {
    for (const s of sockets) s.close();
    server.child.kill('SIGTERM');
    await exited(server.child);
  }
});
