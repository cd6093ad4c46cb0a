'use strict';
// Pushes across a short drop of the transport: the server closes a socket's
// transport (debug_drop) and pushes to its player while it is down; the
// client comes back with its session id and offset, gets its socket back
// (its player, without a new init_session) and the push it missed. On one
// process with the embedded store, on one with Redis, and on Redis coming
// back to another process than the one it left.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { startServer, startRedis, io, debugState } = require('./devserver_process');

const ask = (socket, event, message) => socket.timeout(5000).emitWithAck(event, message);

function connect(base, options = {}) {
  const socket = io(base, { transports: ['websocket'], reconnection: false, forceNew: true, ...options });
  return new Promise((resolve, reject) => {
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', reject);
  });
}

async function state(base) {
  return debugState(base);
}

async function waitFor(check, what) {
  const deadline = Date.now() + 20000;
  for (;;) {
    const got = await check();
    if (got) return got;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// An introduced player whose client holds an offset (that of the
// init_session reply event) and records every "note" it hears.
async function introducedPlayer(base) {
  const socket = await connect(base);
  const notes = [];
  socket.on('note', (...args) => notes.push(args[0]));
  const replyEvent = new Promise((resolve) => socket.once('init_session', resolve));
  const reply = await ask(socket, 'init_session', { accessToken: null, platform: 4, launchCount: 1 });
  await replyEvent;
  return { socket, notes, id: reply.userInfo.id };
}

// Drops the player's transport with a push to its room after the drop;
// resolves once the server has sent the push (the client is down then).
async function dropWithPush(base, player, note) {
  const dropped = new Promise((resolve) => player.socket.once('disconnect', resolve));
  await ask(player.socket, 'debug_drop', { push: { event: 'note', args: [note] }, afterMs: 20 });
  await dropped;
  await waitFor(async () => (await state(base)).drops.some((d) => d.playerId === player.id), 'the push after the drop');
  assert.deepEqual(player.notes, [], 'the push reached a client that was down');
}

const setups = [
  { name: 'one process, embedded store', redis: false, processes: 1 },
  { name: 'one process on Redis', redis: true, processes: 1 },
  { name: 'back to another process on the same Redis', redis: true, processes: 2 },
];

for (const setup of setups) {
  test(`a push sent while the transport is down arrives on the restored socket (${setup.name})`, { timeout: 60000 }, async () => {
    const redis = setup.redis ? await startRedis() : null;
    const servers = [];
    const sockets = [];
    try {
      for (let i = 0; i < setup.processes; i++) {
        servers.push(await startServer(['--debug', ...(redis ? ['--redis', redis.url] : [])]));
      }
      const first = servers[0];
      const back = servers[servers.length - 1];
      const player = await introducedPlayer(first.base);
      sockets.push(player.socket);
      const oldId = player.socket.id;
      await dropWithPush(first.base, player, { n: 1 });

      let socket = player.socket;
      if (back === first) {
        // socket.io-client's own reconnection sends its session id and offset.
        socket.connect();
        await waitFor(() => player.notes.length > 0, 'the missed push');
      } else {
        // The same session id and offset, given to another process.
        socket = io(back.base, { transports: ['websocket'], reconnection: false, forceNew: true,
          auth: { pid: player.socket._pid, offset: player.socket._lastOffset } });
        sockets.push(socket);
        socket.on('note', (...args) => player.notes.push(args[0]));
        await waitFor(() => player.notes.length > 0, 'the missed push on the other process');
      }
      assert.deepEqual(player.notes, [{ n: 1 }]);
      // The server restored the socket it had (a new client object cannot
      // tell: its `recovered` compares with a session id it never had).
      assert.equal(socket.id, oldId);
      if (socket === player.socket) assert.equal(socket.recovered, true);
      // Still the same player, without a new init_session.
      const info = await ask(socket, 'user_info', { userId: null, properties: null });
      assert.equal(info.userInfo.id, player.id);
    } finally {
      for (const s of sockets) s.close();
      for (const s of servers) s.child.kill('SIGTERM');
      if (redis) redis.child.kill('SIGTERM');
    }
  });
}

test('pushes from one process reach a player on another process on the same Redis', { timeout: 60000 }, async () => {
  const redis = await startRedis();
  const servers = [];
  const sockets = [];
  try {
    for (let i = 0; i < 2; i++) servers.push(await startServer(['--redis', redis.url]));
    const onA = await introducedPlayer(servers[0].base);
    const onB = await introducedPlayer(servers[1].base);
    sockets.push(onA.socket, onB.socket);
    const ranks = [];
    onA.socket.on('rank_notify', (m) => ranks.push(m));
    await ask(onA.socket, 'update_property', { keyValues: { bestHeightFt: '100' }, properties: [] });
    await ask(onB.socket, 'update_property', { keyValues: { bestHeightFt: '150' }, properties: [] });
    await waitFor(() => ranks.length > 0, 'the rank_notify of the passed player');
    assert.equal(ranks[0].below.id, onA.id);
    assert.equal(ranks[0].above.id, onB.id);
  } finally {
    for (const s of sockets) s.close();
    for (const s of servers) s.child.kill('SIGTERM');
    redis.child.kill('SIGTERM');
  }
});
