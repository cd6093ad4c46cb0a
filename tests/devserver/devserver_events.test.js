'use strict';
// The devserver's event names: a name that only an object's built-in members
// answer to ("toString", "__proto__"...) is an unknown event, refused as one,
// with and without --debug.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const path = require('node:path');
const { createRequire } = require('node:module');

const devserverDir = path.resolve(__dirname, '..', '..', 'tools', 'devserver');
const { io } = createRequire(path.join(devserverDir, 'package.json'))('socket.io-client');

function startServer(extraArgs) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(devserverDir, 'server.js'), '--host', '127.0.0.1', '--port', '0',
      '--quiet', '--no-dashboard', ...extraArgs], { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /devserver listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(out);
      if (m) resolve({ child, base: m[1] });
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}`)));
  });
}

for (const extraArgs of [[], ['--debug']]) {
  test(`built-in member names are unknown events ${extraArgs.join(' ') || 'without --debug'}`, { timeout: 30000 }, async () => {
    const server = await startServer(extraArgs);
    const socket = io(server.base, { transports: ['websocket'], reconnection: false });
    try {
      await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
      await socket.timeout(5000).emitWithAck('init_session', { accessToken: null, platform: 4, launchCount: 1 });
      for (const name of ['toString', 'constructor', '__proto__', 'hasOwnProperty', 'valueOf']) {
        assert.deepEqual(await socket.timeout(5000).emitWithAck(name, {}), { error: `unknown event ${name}` }, name);
      }
      // The game's own events still answer.
      const reply = await socket.timeout(5000).emitWithAck('user_info', { userId: null, properties: null });
      assert.match(reply.userInfo.id, /^p\d+$/);
    } finally {
      socket.close();
      server.child.kill('SIGTERM');
    }
  });
}
