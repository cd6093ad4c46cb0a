'use strict';
// The devserver as a child process of a node test, on a free loopback port,
// without its dashboard; resolves once it listens. And a redis-server of the
// test's own, on another free loopback port, for the Redis store.

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const devserverDir = path.resolve(__dirname, '..', '..', 'tools', 'devserver');
// The socket.io client from the devserver's own packages.
const { io } = createRequire(path.join(devserverDir, 'package.json'))('socket.io-client');

// The operator token of every server started here (GET /debug/state needs it).
const OPERATOR_TOKEN = 'test-operator-token';

// Resolves with { child, port, base, stderr(), stdout() } once the server listens;
// its standard error goes to the test's unless `captureStderr`; it serves
// no dashboard unless `dashboard`. `env` is added to the test's environment.
function startServer(extraArgs = [], { captureStderr = false, dashboard = false, env = {} } = {}) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(devserverDir, 'server.js'), '--host', '127.0.0.1', '--port', '0',
      '--quiet', ...(dashboard ? [] : ['--no-dashboard']), ...extraArgs],
    { stdio: ['ignore', 'pipe', captureStderr ? 'pipe' : 'inherit'], env: { ...process.env, TARVEL_DEVSERVER_DASHBOARD_TOKEN: OPERATOR_TOKEN, ...env } });
    let out = '';
    let err = '';
    if (captureStderr) child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = /devserver listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ child, port: Number(m[1]), base: `http://127.0.0.1:${m[1]}`, stderr: () => err, stdout: () => out });
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}${err ? `: ${err}` : ''}`)));
  });
}

// GET /debug/state of a server started with --debug, parsed.
async function debugState(base) {
  const res = await fetch(`${base}/debug/state`, { headers: { Authorization: `Bearer ${OPERATOR_TOKEN}` } });
  if (!res.ok) throw new Error(`/debug/state: ${res.status} ${await res.text()}`);
  return res.json();
}

// Resolves once the child process has ended (at once if it has).
function exited(child) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => child.once('exit', resolve));
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// A redis-server on a port the kernel just gave out (tried again should
// another process take it first), keeping nothing on disk; resolves with
// { url, port, child } once it accepts connections. With `dir` and `port`
// it keeps everything in an append-only file there, written through at
// every command, so one killed and started again on the same port and
// folder comes back with all it had answered.
async function startRedis({ dir: keepIn = null, port: wanted = null } = {}) {
  for (let attempt = 0; attempt < 3; attempt++) {
    const port = wanted || await freePort();
    const dir = keepIn || fs.mkdtempSync(path.join(os.tmpdir(), 'redis-'));
    const persistence = keepIn ? ['--appendonly', 'yes', '--appendfsync', 'always'] : ['--save', '', '--appendonly', 'no'];
    const child = spawn('redis-server', ['--port', String(port), '--bind', '127.0.0.1', ...persistence,
      '--dir', dir, '--daemonize', 'no'], { stdio: ['ignore', 'pipe', 'pipe'] });
    const up = await new Promise((resolve) => {
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        if (out.includes('Ready to accept connections')) resolve(true);
      });
      child.on('exit', () => resolve(false));
    });
    if (!keepIn) child.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    if (up) return { url: `redis://127.0.0.1:${port}`, port, child };
  }
  throw new Error('redis-server did not come up');
}

// A game client on its own connection (no reconnection), once connected;
// `options` go to socket.io's client (query, auth, ...).
async function connect(base, options = {}) {
  const socket = io(base, { transports: ['websocket'], reconnection: false, forceNew: true, ...options });
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
  return socket;
}

// The servers, Redis and sockets a test started, ended with it (children
// killed in the reverse order of their start).
function cleanup() {
  const children = [];
  const sockets = [];
  return {
    children,
    sockets,
    async end() {
      for (const s of sockets) s.close();
      for (const c of children.reverse()) {
        c.kill('SIGKILL');
        await exited(c);
      }
    },
  };
}

module.exports = { startServer, startRedis, exited, freePort, io, debugState, connect, cleanup, OPERATOR_TOKEN };
