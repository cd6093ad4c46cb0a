'use strict';
// The devserver as a child process of a node test, on a free loopback port,
// without its dashboard; resolves once it listens.

const { spawn } = require('node:child_process');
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

module.exports = { startServer, io };
