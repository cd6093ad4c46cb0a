'use strict';
// The set-up of tools/devserver/deploy/: Debian's nginx, started here on
// loopback ports with the shipped site (its upstream and listen lines set to
// this test's ports) in front of two server processes on one Redis, and the
// systemd unit checked by systemd-analyze.
//   - Game clients play through nginx while each process in turn is sent
//     SIGTERM and started again: the draining one says 503 on /ready and
//     refuses new handshakes, every request a client had sent is answered
//     (none was in flight when its connection closed), every connection
//     closed as a transport close, after which the client reconnected by
//     itself through nginx, and every report is stored once.
//   - The dashboard page, through nginx, stays live across a restart of
//     each process and shows what a game client sends after it.
// Skipped, with the reason, where nginx (or systemd-analyze) is missing.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const crypto = require('node:crypto');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { startServer, startRedis, exited, freePort, io, debugState, OPERATOR_TOKEN } = require('./devserver_process');

const devserverDir = path.resolve(__dirname, '..', '..', 'tools', 'devserver');
const deployDir = path.join(devserverDir, 'deploy');
const NGINX = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((p) => fs.existsSync(p));
const NO_NGINX = NGINX ? false : 'nginx is not installed (scripts/install-deps installs it)';
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const DRAIN_SECONDS = 4;

const scratchDirs = [];
process.on('exit', () => { for (const d of scratchDirs) fs.rmSync(d, { recursive: true, force: true }); });
function scratchDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  scratchDirs.push(dir);
  return dir;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(check, what, patienceMs = 30000) {
  const deadline = Date.now() + patienceMs;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await sleep(20);
  }
}

// The shipped site with this test's ports: its upstream's server lines
// (their parameters kept) and its listen line; the file must still have them.
function siteFor(ports, listen) {
  const shipped = fs.readFileSync(path.join(deployDir, 'nginx.conf'), 'utf8');
  const servers = /^( *)server 127\.0\.0\.1:\d+( [^;\n]*)?;\n/gm;
  const lines = shipped.match(servers);
  assert.ok(lines && lines.length >= 2, 'the upstream lists its processes');
  const params = /server 127\.0\.0\.1:\d+( [^;\n]*)?;/.exec(lines[0])[1] || '';
  const indent = /^ */.exec(lines[0])[0];
  let first = true;
  let site = shipped.replace(servers, () => {
    if (!first) return '';
    first = false;
    return ports.map((p) => `${indent}server 127.0.0.1:${p}${params};\n`).join('');
  });
  assert.match(site, /^ *listen 8080;$/m);
  site = site.replace(/^( *)listen 8080;$/m, `$1listen 127.0.0.1:${listen};`);
  return site;
}

// nginx in the foreground with a configuration of its own in a temporary
// folder (no system service), in front of `ports`.
async function startNginx(ports) {
  const dir = scratchDir('nginx-');
  const listen = await freePort();
  fs.writeFileSync(path.join(dir, 'site.conf'), siteFor(ports, listen));
  const temp = ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((t) => `  ${t}_temp_path ${dir}/${t};`).join('\n');
  fs.writeFileSync(path.join(dir, 'nginx.conf'), `worker_processes 1;
pid ${dir}/nginx.pid;
error_log ${dir}/error.log notice;
events { worker_connections 1024; }
http {
  access_log off;
${temp}
  include ${dir}/site.conf;
}
`);
  const child = spawn(NGINX, ['-p', dir, '-c', path.join(dir, 'nginx.conf'), '-e', path.join(dir, 'error.log'), '-g', 'daemon off;'],
    { stdio: ['ignore', 'inherit', 'inherit'] });
  const base = `http://127.0.0.1:${listen}`;
  await waitFor(async () => {
    if (child.exitCode !== null) throw new Error(`nginx exited: ${fs.readFileSync(path.join(dir, 'error.log'), 'utf8')}`);
    const res = await fetch(`${base}/health`).catch(() => null);
    return res && res.status === 200;
  }, 'nginx to pass /health through');
  return { child, base, errorLog: () => fs.readFileSync(path.join(dir, 'error.log'), 'utf8') };
}

// Redis, two server processes on fixed ports (so a restarted one comes back
// where nginx looks), and nginx in front.
async function startCluster(args = []) {
  const redis = await startRedis();
  const ports = [await freePort(), await freePort()];
  const serverArgs = ['--redis', redis.url, '--drain-seconds', String(DRAIN_SECONDS), ...args];
  const procs = [];
  for (const port of ports) procs.push(await startServer([...serverArgs, '--port', String(port)], { captureStderr: true, dashboard: true }));
  const nginx = await startNginx(ports);
  return { redis, ports, serverArgs, procs, nginx };
}

async function stopCluster(cluster) {
  if (!cluster) return;
  for (const p of cluster.procs) p.child.kill('SIGKILL');
  cluster.nginx.child.kill('SIGTERM');
  cluster.redis.child.kill('SIGKILL');
  await Promise.all([...cluster.procs.map((p) => exited(p.child)), exited(cluster.nginx.child), exited(cluster.redis.child)]);
}

// A WebSocket that takes no part in the close: it never answers the close
// frame nor closes its side, so the draining server waits for it until its
// connections' time is up, and /ready can be watched meanwhile.
function stuckWebSocket(port) {
  return new Promise((resolve, reject) => {
    const s = net.connect({ port, host: '127.0.0.1', allowHalfOpen: true }, () => {
      s.write(`GET /socket.io/?EIO=4&transport=websocket HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\n` +
        `Connection: Upgrade\r\nSec-WebSocket-Key: ${crypto.randomBytes(16).toString('base64')}\r\nSec-WebSocket-Version: 13\r\n\r\n`);
    });
    let got = '';
    s.on('data', (d) => {
      got += d;
      if (/^HTTP\/1\.1 101 /.test(got)) resolve(s);
    });
    s.on('error', reject);
  });
}

function connectOnce(base) {
  const socket = io(base, { transports: ['websocket'], reconnection: false, forceNew: true });
  return new Promise((resolve, reject) => {
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', (e) => { socket.close(); reject(e); });
  });
}

// SIGTERM to process i, watched as it drains, then started again on its port.
async function restart(cluster, i, { watch = false } = {}) {
  const proc = cluster.procs[i];
  const stuck = watch ? await stuckWebSocket(cluster.ports[i]) : null;
  proc.child.kill('SIGTERM');
  if (watch) {
    const draining = await waitFor(async () => {
      const res = await fetch(`${proc.base}/ready`).catch(() => null);
      return res && res.status === 503 && res.json();
    }, `process ${i} to say it is not ready`);
    assert.deepEqual(draining, { ready: false, reason: 'draining' });
    await assert.rejects(connectOnce(proc.base), /websocket error/, 'a handshake while draining');
    assert.equal((await fetch(`${proc.base}/health`)).status, 200);
  }
  await exited(proc.child);
  if (stuck) stuck.destroy();
  assert.equal(proc.child.exitCode, 0, proc.stderr());
  assert.match(proc.stderr(), /drained in [\d.]+ s: \d+ connections closed; exiting/);
  cluster.procs[i] = await startServer([...cluster.serverArgs, '--port', String(cluster.ports[i])], { captureStderr: true, dashboard: true });
}

// A game client through nginx that keeps one request in flight: a report
// (log or update_property, with its id) or a board look-up, the next one a
// few milliseconds after each answer. A request whose connection went
// before its answer is counted lost and sent again on the next connection,
// as the game's outbox does.
function player(base, k) {
  const socket = io(base, { transports: ['websocket'], forceNew: true, reconnectionDelay: 50, reconnectionDelayMax: 250 });
  const me = { k, socket, sent: 0, answered: 0, lost: 0, errors: [], reasons: [], recovered: 0, logs: [], running: true, token: null };
  let inFlight = null;
  let ready = false;
  let n = 0;
  let idle = null;
  const send = (req) => {
    inFlight = req;
    req.connection = socket.id;
    socket.emit(req.event, req.message, ...(req.id ? [req.id] : []), (reply) => {
      if (inFlight !== req) return;
      inFlight = null;
      me.answered++;
      if (reply && reply.error) me.errors.push(`${req.event}: ${reply.error}`);
      if (!me.running) {
        if (idle) idle();
        return;
      }
      setTimeout(next, 2 + Math.floor(Math.random() * 6));
    });
  };
  const next = () => {
    if (!me.running || !ready) return;
    n++;
    me.sent++;
    const id = { install: `balancer-${k}`, seq: n };
    if (n % 7 === 0) send({ event: 'leader_board', message: { leaderBoardId: 0, from: 0, to: 5, properties: null } });
    else if (n % 5 === 0) send({ event: 'update_property', message: { keyValues: { bestHeightFt: String(n) }, properties: null }, id });
    else {
      me.logs.push(n);
      send({ event: 'log', message: { event: 'balancer', k: String(k), n: String(n) }, id });
    }
  };
  const introduce = () => {
    socket.timeout(10000).emit('init_session', { accessToken: me.token, platform: 4, launchCount: 1 }, (err, reply) => {
      if (err || !reply || reply.error) {
        me.errors.push(`init_session: ${err ? err.message : JSON.stringify(reply)}`);
        return;
      }
      me.token = reply.accessToken;
      ready = true;
      if (inFlight) send(inFlight);
      else next();
    });
  };
  socket.on('connect', () => {
    if (socket.recovered) {
      me.recovered++;
      ready = true;
      if (inFlight) send(inFlight);
      else next();
    } else {
      ready = false;
      introduce();
    }
  });
  socket.on('disconnect', (reason) => {
    me.reasons.push(reason);
    ready = false;
    if (inFlight && inFlight.connection !== undefined) me.lost++;
  });
  // Resolves once its last request is answered.
  me.stop = () => new Promise((resolve) => {
    me.running = false;
    if (!inFlight) resolve();
    else idle = resolve;
  });
  return me;
}

test('a rolling restart behind nginx under load leaves no request unanswered', { skip: NO_NGINX, timeout: 120000 }, async () => {
  let cluster = null;
  const players = [];
  try {
    cluster = await startCluster(['--debug']);
    for (let k = 0; k < 8; k++) players.push(player(cluster.nginx.base, k));
    const playing = async () => {
      const before = players.map((p) => p.answered);
      await waitFor(() => players.every((p, i) => p.answered >= before[i] + 20), 'twenty answers for every player');
    };
    await playing();
    await restart(cluster, 0, { watch: true });
    await playing();
    await restart(cluster, 1);
    await playing();
    await Promise.all(players.map((p) => p.stop()));

    for (const p of players) {
      const label = `player ${p.k}: ${JSON.stringify({ sent: p.sent, answered: p.answered, lost: p.lost, reasons: p.reasons })}`;
      assert.equal(p.lost, 0, label);
      assert.deepEqual(p.errors, [], label);
      assert.equal(p.answered, p.sent, label);
      assert.ok(p.reasons.length >= 1, `${label}: its process was restarted`);
      assert.deepEqual([...new Set(p.reasons)], ['transport close'], label);
    }
    // Each log report stored once.
    const st = await debugState(cluster.procs[0].base);
    for (const p of players) {
      const stored = st.log.filter((r) => r.event === 'balancer' && r.k === String(p.k)).map((r) => Number(r.n));
      assert.deepEqual(stored.sort((a, b) => a - b), p.logs, `player ${p.k}'s log rows`);
    }
  } finally {
    for (const p of players) p.socket.close();
    await stopCluster(cluster);
  }
});

test('the dashboard page through nginx stays live across a restart of each process', { skip: NO_NGINX || (!fs.existsSync(CHROMIUM) && `no ${CHROMIUM}`), timeout: 120000 }, async () => {
  const puppeteer = createRequire(path.join(devserverDir, 'package.json'))('puppeteer-core');
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  let browser = null;
  let cluster = null;
  let game = null;
  try {
    cluster = await startCluster();
    browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
    const page = await browser.newPage();
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e.message));
    await page.goto(`${cluster.nginx.base}/dashboard#token=${OPERATOR_TOKEN}`, { waitUntil: 'load' });
    await page.waitForSelector('#status.live', { timeout: 10000 });
    game = io(cluster.nginx.base, { transports: ['websocket'], forceNew: true, reconnectionDelay: 50, reconnectionDelayMax: 250 });
    const ask = (event, message) => game.timeout(10000).emitWithAck(event, message);
    const reply = await ask('init_session', { accessToken: null, platform: 4, launchCount: 1 });
    const id = reply.userInfo.id;
    const shows = async (event, height) => page.waitForFunction((pid, ev, h) => {
      const row = document.querySelector(`#board-rows tr[data-player="${pid}"]`);
      const line = document.querySelector(`#event-rows li[data-event="${ev}"]`);
      return document.querySelector('#status.live') && row && row.textContent.includes(h) && line && line.textContent.includes(pid);
    }, { timeout: 15000 }, id, event, height);
    assert.deepEqual(await ask('log', { event: 'before_restart' }), { ok: true });
    await ask('update_property', { keyValues: { bestHeightFt: '42' }, properties: null });
    await shows('before_restart', '42');
    for (const i of [0, 1]) {
      await restart(cluster, i);
      // The game client is back (by itself) and so is the page.
      await waitFor(() => game.connected, 'the game client to reconnect');
      await page.waitForSelector('#status.live', { timeout: 15000 });
      assert.deepEqual(await ask('log', { event: `after_restart_${i}` }), { ok: true });
      await ask('update_property', { keyValues: { bestHeightFt: String(50 + i) }, properties: null });
      await shows(`after_restart_${i}`, String(50 + i));
    }
    assert.deepEqual(pageErrors, []);
  } finally {
    if (game) game.close();
    if (browser) await browser.close();
    await stopCluster(cluster);
  }
});

const SYSTEMD_ANALYZE = ['/usr/bin/systemd-analyze', '/bin/systemd-analyze'].find((p) => fs.existsSync(p));

test('the systemd unit passes systemd-analyze verify as an instance of its template', {
  skip: !SYSTEMD_ANALYZE && 'systemd-analyze is not installed (Debian package systemd)', timeout: 30000,
}, () => {
  // Installed as tarvel-devserver@.service, one instance per port.
  const dir = scratchDir('unit-');
  fs.copyFileSync(path.join(deployDir, 'tarvel-devserver.service'), path.join(dir, 'tarvel-devserver@.service'));
  const out = execFileSync(SYSTEMD_ANALYZE, ['verify', path.join(dir, 'tarvel-devserver@8888.service')],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  assert.equal(out, '');
  // verify warns (and still succeeds) about keys it does not know: none.
  const check = spawn(SYSTEMD_ANALYZE, ['verify', path.join(dir, 'tarvel-devserver@8888.service')]);
  let err = '';
  check.stderr.on('data', (d) => { err += d; });
  return exited(check).then(() => {
    assert.equal(check.exitCode, 0, err);
    assert.equal(err.replace(/^.*(Failed to connect|No such file or directory: \/etc\/tarvel-devserver\.env).*\n/gm, ''), '', err);
  });
});
