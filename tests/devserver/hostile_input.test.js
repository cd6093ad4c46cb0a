'use strict';
// The devserver given requests that mean harm: HTTP request targets that are
// no URL, and every game event with payloads of the wrong shape (each gets
// an answer, 400 or an error ack, and the server serves the next
// well-formed request); clients that never bring their token back, sessions
// left idle and installs that stopped reporting (they expire, the state
// stays bounded, on either store).

const { test } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const { startServer, startRedis, io, debugState } = require('./devserver_process');

// One raw request; resolves with the status line.
function rawRequest(port, text) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, '127.0.0.1', () => socket.write(text));
    let got = '';
    socket.setTimeout(5000, () => socket.destroy(new Error('no answer')));
    socket.on('data', (d) => {
      got += d;
      if (got.includes('\r\n')) {
        socket.destroy();
        resolve(got.slice(0, got.indexOf('\r\n')));
      }
    });
    socket.on('error', reject);
  });
}

test('request targets that are no URL are answered 400 and the server goes on', { timeout: 30000 }, async () => {
  const server = await startServer(['--debug']);
  try {
    const targets = ['//[', 'http://[::1', '//[:99999999/', '//%zz%00[', '/remote-config?%'];
    for (const target of targets) {
      const status = await rawRequest(server.port, `GET ${target} HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n`);
      if (target === '/remote-config?%') assert.match(status, /^HTTP\/1\.1 (200|400)/, target);
      else assert.match(status, /^HTTP\/1\.1 400/, target);
    }
    assert.match(await rawRequest(server.port, 'GARBAGE\r\n\r\n'), /^HTTP\/1\.1 400/);
    const health = await fetch(`${server.base}/health`);
    assert.equal(health.status, 200);
    assert.equal(server.child.exitCode, null);
  } finally {
    server.child.kill('SIGTERM');
  }
});

test('every game event with a payload of the wrong shape gets an answer and the server stays up', { timeout: 60000 }, async () => {
  const server = await startServer();
  const socket = io(server.base, { transports: ['websocket'], reconnection: false });
  try {
    await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
    let deep = 0;
    for (let i = 0; i < 2000; i++) deep = [deep];
    const payloads = [undefined, null, 17, 'text', true, [], [1, 2], { accessToken: 5 }, { properties: 'x' },
      { keyValues: { a: { b: 1 } } }, { leaderBoardId: 'x', from: -1, to: 1e12 }, { userId: {} }, deep,
      { big: 'x'.repeat(200000) }, { __proto__: { polluted: true } }, { constructor: { prototype: 1 } }];
    const events = ['init_session', 'game_session', 'log', 'update_property', 'leader_board', 'my_rank',
      'fetch_rank', 'range_board', 'user_info'];
    for (const event of events) {
      for (const payload of payloads) {
        const answer = await socket.timeout(5000).emitWithAck(event, payload);
        assert.ok(answer !== undefined, `${event}: no answer`);
      }
    }
    assert.equal(server.child.exitCode, null);
    // A well-formed session still works.
    const init = await socket.timeout(5000).emitWithAck('init_session', { accessToken: null, platform: 4, launchCount: 1 });
    assert.equal(typeof init.accessToken, 'string');
    const info = await socket.timeout(5000).emitWithAck('user_info', { userId: null, properties: null });
    assert.match(info.userInfo.id, /^p\d+$/);
  } finally {
    socket.close();
    server.child.kill('SIGTERM');
  }
});

async function connected(base) {
  const socket = io(base, { transports: ['websocket'], reconnection: false, forceNew: true });
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
  return socket;
}

async function state(base) {
  return debugState(base);
}

const ask = (socket, event, message) => socket.timeout(5000).emitWithAck(event, message);

// The board of the default board id as the game reads it: every row's id and
// the total, and the given player's rank on it.
async function board(socket) {
  const top = await ask(socket, 'leader_board', { leaderBoardId: 0, from: 0, to: 100, properties: [] });
  const { rank, total } = await ask(socket, 'fetch_rank', { leaderBoardId: 0, userId: null });
  return { ids: top.userInfos.map((u) => u.id), rank, total };
}

for (const store of ['embedded', 'redis']) {
  test(`idle sessions, players that never came back and report marks expire, and such players and marks are capped (${store} store)`,
    { timeout: 60000 }, async () => {
      const redis = store === 'redis' ? await startRedis() : null;
      const server = await startServer(['--debug', '--session-idle', '3', '--player-idle', '3', '--max-new-players', '3',
        '--install-idle', '3', '--max-installs', '2', ...(redis ? ['--redis', redis.url] : [])]);
      const sockets = [];
      try {
        // A player that comes back with its token is kept.
        const first = await connected(server.base);
        sockets.push(first);
        const { accessToken } = await ask(first, 'init_session', { accessToken: null, launchCount: 1 });
        await ask(first, 'game_session', { sessionId: null, sessionTime: 3, launchCount: 1, actions: [] });
        const again = await connected(server.base);
        sockets.push(again);
        const back = await ask(again, 'init_session', { accessToken, launchCount: 2 });
        await ask(again, 'update_property', { keyValues: { bestHeightFt: '100' }, properties: [] });
        // A client that never sends its token back makes a new player each
        // time: only the newest three are kept, and the dropped ones leave the
        // board they climbed above the returning player.
        const fresh = [];
        for (let i = 0; i < 5; i++) {
          const s = await connected(server.base);
          sockets.push(s);
          fresh.push((await ask(s, 'init_session', { accessToken: null, launchCount: 1 })).userInfo.id);
          await ask(s, 'update_property', { keyValues: { bestHeightFt: String(200 + i) }, properties: [] });
        }
        let now = await state(server.base);
        assert.deepEqual(now.players.map((p) => p.id).sort(), [back.userInfo.id, ...fresh.slice(2)].sort());
        assert.equal(now.sessions.length, 1);
        assert.deepEqual(await board(again), { ids: [...fresh.slice(2).reverse(), back.userInfo.id], rank: 4, total: 4 });

        // Report marks: the two installs that reported last are kept.
        for (const install of ['i1', 'i2', 'i3']) {
          assert.deepEqual(await again.timeout(5000).emitWithAck('log', { event: 'mark' }, { install, seq: 5 }), { ok: true });
        }
        now = await state(server.base);
        assert.deepEqual(Object.keys(now.installs).sort(), ['i2', 'i3']);

        // Past the idle times only the returning player is left, alone on the
        // board, and no install's mark.
        const deadline = Date.now() + 15000;
        do {
          await new Promise((resolve) => setTimeout(resolve, 250));
          now = await state(server.base);
        } while ((now.players.length > 1 || now.sessions.length > 0 || Object.keys(now.installs).length > 0) &&
          Date.now() < deadline);
        assert.deepEqual(now.players.map((p) => p.id), [back.userInfo.id]);
        assert.equal(now.sessions.length, 0);
        assert.deepEqual(now.installs, {});
        assert.deepEqual(await board(again), { ids: [back.userInfo.id], rank: 1, total: 1 });
      } finally {
        for (const s of sockets) s.close();
        server.child.kill('SIGTERM');
        if (redis) redis.child.kill('SIGTERM');
      }
    });
}
