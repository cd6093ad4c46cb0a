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

function startServer(extraArgs = []) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(devserverDir, 'server.js'), '--host', '127.0.0.1', '--port', '0',
      '--quiet', '--no-dashboard', ...extraArgs], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /devserver listening on http:\/\/127\.0\.0\.1:(\d+)\//.exec(out);
      if (m) resolve({ child, port: Number(m[1]), base: `http://127.0.0.1:${m[1]}` });
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}`)));
  });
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
// { url, child } once it accepts connections.
async function startRedis() {
  for (let attempt = 0; attempt < 3; attempt++) {
    const port = await freePort();
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'redis-'));
    const child = spawn('redis-server', ['--port', String(port), '--bind', '127.0.0.1', '--save', '', '--appendonly', 'no',
      '--dir', dir, '--daemonize', 'no'], { stdio: ['ignore', 'pipe', 'pipe'] });
    const up = await new Promise((resolve) => {
      let out = '';
      child.stdout.on('data', (d) => {
        out += d;
        if (out.includes('Ready to accept connections')) resolve(true);
      });
      child.on('exit', () => resolve(false));
    });
    child.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));
    if (up) return { url: `redis://127.0.0.1:${port}`, child };
  }
  throw new Error('redis-server did not come up');
}

module.exports = { startServer, startRedis, io };
