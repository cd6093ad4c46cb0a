'use strict';
// One game client with no credentials cannot take the devserver down nor
// grow its state without bound: each payload past a limit (an event's bytes,
// keys per message, properties and their bytes per player, events a second
// per connection) is refused with { error } and a log line, and nothing of
// it is stored; a flood of 990 KB events leaves /health answering and the
// memory bounded; a property update costs what it changes, not what the
// player holds; the dashboard's snapshot stays small whatever the players
// sent; pairs named after the server's own fields are not taken.

const { test } = require('node:test');
const { spawn } = require('node:child_process');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { startServer, startRedis, exited, io, debugState, OPERATOR_TOKEN, connect, cleanup } = require('./devserver_process');

const ask = (socket, event, message, id) => socket.timeout(20000).emitWithAck(event, message, ...(id ? [id] : []));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const keys = (n, from = 0, value = 'v') => Object.fromEntries(Array.from({ length: n }, (_, i) => [`k${from + i}`, value]));

async function introduced(base) {
  const socket = await connect(base);
  const reply = await ask(socket, 'init_session', { accessToken: null, platform: 4, launchCount: 1, appId: 1 });
  return { socket, id: reply.userInfo.id };
}

async function storeArgs(store, run) {
  if (store !== 'redis') return [];
  const redis = await startRedis();
  run.children.push(redis.child);
  return ['--redis', redis.url];
}

// Resolves once the server's standard error matches, or fails after a while.
async function logged(server, pattern) {
  for (let i = 0; i < 200 && !pattern.test(server.stderr()); i++) await sleep(50);
  assert.match(server.stderr(), pattern);
}

// Asks GET URL every 20 ms until its standard input closes; prints "up"
// once the first answer is in, then each answer's milliseconds.
const HEALTH_POLLER = `
const url = process.argv[1];
let open = true;
process.stdin.on('end', () => { open = false; }).resume();
(async () => {
  const times = [];
  while (open) {
    const t0 = process.hrtime.bigint();
    await (await fetch(url)).text();
    times.push(Number(process.hrtime.bigint() - t0) / 1e6);
    if (times.length === 1) process.stdout.write('up\\n');
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  process.stdout.write(times.map((t) => t.toFixed(2)).join('\\n') + '\\n');
})();
`;

const rssBytes = (pid) => Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;

for (const store of ['embedded', 'redis']) {
  test(`payloads past a limit are refused with an error and a log line, and nothing of them is stored (${store} store)`,
    { timeout: 60000 }, async () => {
      const run = cleanup();
      try {
        const server = await startServer(['--debug', '--max-properties', '150', '--max-property-bytes', '40000',
          ...await storeArgs(store, run)], { captureStderr: true });
        run.children.push(server.child);
        const player = await introduced(server.base);
        run.sockets.push(player.socket);
        const big = 'x'.repeat(990 * 1000);
        const cases = [
          { name: 'a log of 990 KB', event: 'log', message: { event: 'big', pad: big }, error: /over 65536 bytes/ },
          { name: 'a log of 101 pairs', event: 'log', message: { event: 'wide', ...keys(100) }, error: /more than 100 pairs/ },
          { name: 'an update of 101 keys', event: 'update_property', message: { keyValues: keys(101), properties: [] }, error: /more than 100 keyValues/ },
          {
            name: 'a board asking for 101 properties', event: 'leader_board',
            message: { leaderBoardId: 0, from: 0, to: 10, properties: Object.keys(keys(101)) }, error: /more than 100 properties/,
          },
          { name: '100 properties', event: 'update_property', message: { keyValues: keys(100), properties: [] }, stored: true },
          { name: 'the 151st property', event: 'update_property', message: { keyValues: keys(51, 100), properties: [] }, error: /151 properties \(at most 150\)/ },
          { name: 'values past 40000 bytes', event: 'update_property', message: { keyValues: keys(40, 0, 'y'.repeat(1000)), properties: [] }, error: /bytes of properties \(at most 40000\)/ },
          { name: 'a key named __proto__', event: 'update_property', message: { keyValues: JSON.parse('{"__proto__":"1"}'), properties: [] }, error: /no property name/ },
          { name: '50 more properties', event: 'update_property', message: { keyValues: keys(50, 100), properties: [] }, stored: true },
        ];
        for (const c of cases) {
          const answer = await ask(player.socket, c.event, c.message, c.event === 'leader_board' ? null : { install: 'bounds', seq: cases.indexOf(c) + 1 });
          if (c.stored) assert.deepEqual(Object.keys(answer).sort(), ['ok', 'userInfo'], `${c.name}: ${JSON.stringify(answer)}`);
          else {
            assert.match(answer.error, c.error, `${c.name}: ${JSON.stringify(answer)}`);
            await logged(server, c.error);
          }
        }
        const st = await debugState(server.base);
        assert.deepEqual(st.log.filter((r) => r.event === 'big' || r.event === 'wide'), []);
        const [me] = st.players.filter((p) => p.id === player.id);
        assert.equal(Object.keys(me.properties).length, 150);
        assert.equal(me.properties.k0, 'v');
        // A refused report does not raise its install's mark: only the two stored ones count.
        assert.deepEqual(st.installs.bounds, { seq: cases.length, stored: 2 });
        assert.equal(server.child.exitCode, null);
      } finally {
        await run.end();
      }
    });

  test(`past its rate a connection's events are refused, and an install's later reports wait for the refused one (${store} store)`,
    { timeout: 60000 }, async () => {
      const run = cleanup();
      try {
        // 10 a second: 500 at once.
        const server = await startServer(['--debug', '--max-events-per-second', '10', ...await storeArgs(store, run)], { captureStderr: true });
        run.children.push(server.child);
        const player = await introduced(server.base);
        run.sockets.push(player.socket);
        const install = 'flood';
        const answers = await Promise.all(Array.from({ length: 700 }, (_, i) => ask(player.socket, 'log', { event: 'tick', n: String(i + 1) },
          { install, seq: i + 1 })));
        const refused = answers.map((a, i) => (a.error ? i + 1 : null)).filter(Boolean);
        assert.ok(refused.length >= 150, `${refused.length} refused`);
        const first = refused[0];
        // Every report after the first refused one is refused too.
        assert.deepEqual(refused, Array.from({ length: 700 - first + 1 }, (_, i) => first + i));
        assert.match(answers[first - 1].error, /more than 10 events a second/);
        // One line for the first refusal, one counting those of the next second.
        await logged(server, /flood|more than 10 events a second/);
        await logged(server, /\d+ more events refused by the limits/);
        // Once the rate allows: a later report waits for the refused one,
        // which is then stored, and so is the later one.
        const until = async (seq, ok) => {
          for (;;) {
            const a = await ask(player.socket, 'log', { event: 'tick', n: String(seq) }, { install, seq });
            if (!/events a second/.test(a.error || '')) return a;
            await sleep(100);
          }
        };
        assert.match((await until(first + 20)).error, new RegExp(`waiting for report ${first} again`));
        assert.deepEqual(await until(first), { ok: true });
        assert.deepEqual(await until(first + 20), { ok: true });
        const st = await debugState(server.base);
        const stored = st.log.filter((r) => r.event === 'tick').map((r) => Number(r.n));
        assert.deepEqual(stored, [...Array.from({ length: first - 1 }, (_, i) => i + 1), first, first + 20]);
      } finally {
        await run.end();
      }
    });

  test(`a property update costs what it changes, not what the player holds (${store} store)`, { timeout: 60000 }, async () => {
    const run = cleanup();
    try {
      const redisArgs = await storeArgs(store, run);
      if (store === 'embedded') {
        // In this process: every touch of the player's properties and score
        // times is counted, at 0 properties and at 800.
        const { EmbeddedStore } = require('../../tools/devserver/lib/store_embedded');
        const embedded = new EmbeddedStore(null, { logMax: 10, rankedProperties: ['bestHeightFt'] }).app(1);
        const { player } = await embedded.createPlayer('ZZ', 1);
        const record = embedded.store.players.get(player.id);
        let touches = 0;
        const counted = (target) => new Proxy(target, Object.fromEntries(['get', 'set', 'has', 'ownKeys', 'getOwnPropertyDescriptor', 'defineProperty']
          .map((trap) => [trap, (...args) => { touches++; return Reflect[trap](...args); }])));
        const cost = async (from) => {
          record.properties = counted({ ...record.properties });
          record.scoreSince = counted({ ...(record.scoreSince || {}) });
          touches = 0;
          await embedded.setProperties(player.id, { ...keys(99, from), bestHeightFt: String(from) }, from + 1, null,
            { ranked: ['bestHeightFt'], limit: 20, limits: { properties: 5000, propertyBytes: 1e9 } });
          return touches;
        };
        await cost(0); // the first counts the player's properties once
        const early = await cost(100);
        for (let k = 200; k < 800; k += 100) await cost(k);
        assert.equal(await cost(800), early);
        return;
      }
      // On Redis: the commands the property script runs, counted by Redis.
      const server = await startServer(['--debug', ...redisArgs]);
      run.children.push(server.child);
      const player = await introduced(server.base);
      run.sockets.push(player.socket);
      const { createRequire } = require('node:module');
      const Redis = createRequire(path.join(__dirname, '..', '..', 'tools', 'devserver', 'package.json'))('ioredis');
      const redis = new Redis(redisArgs[1]);
      try {
        const calls = async () => {
          const stats = await redis.info('commandstats');
          // Those of the store, not of the adapter's stream nor of this look.
          return [...stats.matchAll(/^cmdstat_(\w+):calls=(\d+)/gm)].filter(([, name]) => !/^(x|info|config|ping|client|hello|select)/.test(name))
            .reduce((sum, [, , n]) => sum + Number(n), 0);
        };
        const cost = async (from) => {
          await redis.config('RESETSTAT');
          const answer = await ask(player.socket, 'update_property', { keyValues: { ...keys(99, from), bestHeightFt: String(from) }, properties: [] });
          assert.equal(answer.ok, true, JSON.stringify(answer));
          return calls();
        };
        await cost(0); // the first counts the player's properties once
        const early = await cost(100);
        for (let k = 200; k < 800; k += 100) await cost(k);
        assert.equal(await cost(800), early);
      } finally {
        redis.disconnect();
      }
    } finally {
      await run.end();
    }
  });
}

test('a flood of 990 KB events is refused while /health answers within 50 ms and the memory stays bounded', { timeout: 120000 }, async (t) => {
  const run = cleanup();
  try {
    // Without --debug, whose record of what was received keeps it.
    const server = await startServer([], { dashboard: true });
    run.children.push(server.child);
    const player = await introduced(server.base);
    run.sockets.push(player.socket);
    const dashboard = await connect(`${server.base}/dashboard`, { auth: { token: OPERATOR_TOKEN } });
    run.sockets.push(dashboard);
    const before = rssBytes(server.child.pid);
    // 400 of them (396 MB), 16 in flight at a time (each under engine.io's
    // 1 MB a packet, so it reaches the game's handler).
    const big = 'x'.repeat(990 * 1000);
    let sent = 0;
    let refused = 0;
    // /health asked every 20 ms by a process of its own, so the times are
    // the server's, not this busy process's.
    const poller = spawn(process.execPath, ['-e', HEALTH_POLLER, `${server.base}/health`], { stdio: ['pipe', 'pipe', 'inherit'] });
    let polled = '';
    poller.stdout.on('data', (d) => { polled += d; });
    run.children.push(poller);
    await new Promise((resolve) => poller.stdout.once('data', resolve));
    await Promise.all(Array.from({ length: 16 }, async () => {
      while (sent < 400) {
        sent++;
        const answer = await ask(player.socket, 'log', { event: 'flood', pad: big });
        if (answer.error) refused++;
      }
    }));
    poller.stdin.end();
    await exited(poller);
    const slowest = polled.trim().split('\n').slice(1).map(Number).sort((a, b) => b - a);
    assert.equal(refused, 400);
    const after = rssBytes(server.child.pid);
    assert.ok(after - before < 250 * 1024 * 1024, `resident memory grew by ${((after - before) / 1048576).toFixed(0)} MB`);
    slowest.sort((a, b) => b - a);
    assert.ok(slowest.length >= 5, `${slowest.length} /health answers`);
    t.diagnostic(`/health: ${slowest.length} answers, the slowest ${slowest[0].toFixed(1)} ms; resident memory grew ${((after - before) / 1048576).toFixed(0)} MB`);
    assert.ok(slowest[0] < 50, `the slowest /health took ${slowest[0].toFixed(1)} ms`);
    assert.deepEqual(await ask(player.socket, 'log', { event: 'after' }), { ok: true });
    const snapshot = await dashboard.timeout(20000).emitWithAck('snapshot', {});
    assert.deepEqual(snapshot.events.map((e) => e.event), ['after']);
  } finally {
    await run.end();
  }
});

test('the dashboard\'s snapshot stays small with a player at every limit online, and log pairs named after the server\'s fields are not taken',
  { timeout: 60000 }, async () => {
    const run = cleanup();
    try {
      const server = await startServer(['--debug'], { dashboard: true });
      run.children.push(server.child);
      const player = await introduced(server.base);
      run.sockets.push(player.socket);
      const dashboard = await connect(`${server.base}/dashboard`, { auth: { token: OPERATOR_TOKEN } });
      run.sockets.push(dashboard);
      // 1000 properties of about 250 bytes (the player's bytes limit), and
      // 300 log events of 100 pairs of 600 bytes (each under 64 KB).
      for (let k = 0; k < 1000; k += 100) {
        const answer = await ask(player.socket, 'update_property', { keyValues: keys(100, k, 'p'.repeat(250)), properties: [] });
        assert.equal(answer.ok, true, JSON.stringify(answer));
      }
      const pad = 'q'.repeat(600);
      for (let i = 0; i < 300; i++) {
        const pairs = Object.fromEntries(Array.from({ length: 99 }, (_, j) => [`pair${j}`, pad]));
        assert.deepEqual(await ask(player.socket, 'log', { event: 'heavy', ...pairs }), { ok: true });
      }
      const snapshot = await dashboard.timeout(20000).emitWithAck('snapshot', {});
      const size = Buffer.byteLength(JSON.stringify(snapshot));
      assert.ok(size < 1024 * 1024, `a snapshot of ${size} bytes`);
      assert.equal(snapshot.players.online[0].id, player.id);
      assert.equal(snapshot.events.length, 200);
      // The player search still shows every property.
      const detail = await dashboard.timeout(20000).emitWithAck('player', { id: player.id });
      assert.equal(Object.keys(detail.player.properties).length, 1000);

      // Pairs named playerId, at and qa are the server's, in the stored row and in the push.
      const pushed = new Promise((resolve) => dashboard.on('game_events', (batch) => {
        const forged = batch.find((e) => e.pairs && e.pairs.event === 'forged');
        if (forged) resolve(forged);
      }));
      const sentAt = Date.now();
      assert.deepEqual(await ask(player.socket, 'log', { event: 'forged', playerId: 'p999999', at: '0', qa: 'script', note: 'n' }), { ok: true });
      const push = await pushed;
      assert.deepEqual([push.playerId, push.qa, push.pairs], [player.id, null, { event: 'forged', note: 'n' }]);
      const [row] = (await debugState(server.base)).log.filter((r) => r.event === 'forged');
      assert.equal(row.playerId, player.id);
      assert.ok(Number(row.at) >= sentAt, JSON.stringify(row));
      assert.equal(row.qa, undefined);
    } finally {
      await run.end();
    }
  });

test('--debug keeps what it received bounded: a large argument as a preview, a long event name cut, in the record and the log line', { timeout: 60000 }, async () => {
  const run = cleanup();
  try {
    const server = await startServer(['--debug'], { captureStderr: true });
    run.children.push(server.child);
    const player = await introduced(server.base);
    run.sockets.push(player.socket);
    const small = { event: 'small', note: 'kept whole' };
    await ask(player.socket, 'log', small);
    // Past the debug record's 16 KB, within the server's own limit.
    await ask(player.socket, 'log', { event: 'large', blob: 'y'.repeat(40000) });
    const longName = `n${'x'.repeat(5000)}`;
    const refused = await ask(player.socket, longName, {});
    assert.ok(refused.error.length < 100, refused.error);
    const state = await debugState(server.base);
    const logs = state.received.filter((r) => r.event === 'log');
    assert.deepEqual(logs[0].args[0], small);
    const preview = logs[1].args[0];
    assert.equal(preview.debugPreview.length, 1024);
    assert.ok(preview.debugPreview.startsWith('{"event":"large","blob":"yyy'));
    assert.ok(preview.bytes > 40000);
    const unknown = state.received.find((r) => r.event.startsWith('nxxx'));
    assert.equal(unknown.event.length, 64);
    const line = server.stderr().split('\n').find((l) => l.includes('unknown event'));
    assert.ok(line && line.length < 300, line && line.slice(0, 300));
  } finally {
    await run.end();
  }
});
