'use strict';
// The devserver's event names: a name that only an object's built-in members
// answer to ("toString", "__proto__"...) is an unknown event, refused as one,
// with and without --debug.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, io } = require('./devserver_process');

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
