'use strict';
// Reports (log, game_session, update_property) sent with their id
// { install, seq } after the message: each is stored at most once, on
// either store; a report is answered only once it would survive a crash
// (the embedded store's journal on disk, checked by SIGKILLing the server
// with many reports in flight); a store failure is answered with an error
// and the install's later reports wait for the failed one; and nothing but
// init_session is served or stored before init_session succeeded. A QA
// run's handshake mark (qa=...) is stored with its player, sessions and log
// rows on either store, through the journal too; a bad mark is ignored and
// a log pair cannot set or clear it.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { startServer, startRedis, exited, freePort, io, debugState, connect, cleanup } = require('./devserver_process');

const ask = (socket, event, message) => socket.timeout(10000).emitWithAck(event, message);
const report = (socket, event, message, install, seq) => socket.timeout(10000).emitWithAck(event, message, { install, seq });
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A temporary folder removed when the test process ends.
const scratchDirs = [];
process.on('exit', () => { for (const d of scratchDirs) fs.rmSync(d, { recursive: true, force: true }); });
function scratchDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'reports-'));
  scratchDirs.push(dir);
  return dir;
}

async function introduced(base, accessToken = null) {
  const socket = await connect(base);
  const reply = await ask(socket, 'init_session', { accessToken, platform: 4, launchCount: 1, properties: ['bestHeightFt'] });
  assert.equal(typeof reply.accessToken, 'string', JSON.stringify(reply));
  return { socket, token: reply.accessToken, id: reply.userInfo.id };
}

async function state(base) {
  return debugState(base);
}

// How many stored log rows carry each value of `n`.
function rowsByN(st) {
  const counts = new Map();
  for (const row of st.log) if (row.n !== undefined) counts.set(row.n, (counts.get(row.n) || 0) + 1);
  return counts;
}

for (const store of ['embedded', 'redis']) {
  test(`a report sent again is stored once and a lower number after a higher one is a duplicate (${store} store)`,
    { timeout: 60000 }, async () => {
      const run = cleanup();
      try {
        // Embedded with a data file (the durable path); on Redis the copies go
        // to a second process.
        let args = ['--data', path.join(scratchDir(), 'state.json')];
        if (store === 'redis') {
          const redis = await startRedis();
          run.children.push(redis.child);
          args = ['--redis', redis.url];
        }
        const first = await startServer(['--debug', ...args]);
        run.children.push(first.child);
        const second = store === 'redis' ? await startServer(['--debug', ...args]) : first;
        if (second !== first) run.children.push(second.child);
        const a = await introduced(first.base);
        const b = await introduced(second.base, a.token); // the same player, another socket
        run.sockets.push(a.socket, b.socket);
        const install = 'Install_01-x';
        const height = (text) => ({ keyValues: { bestHeightFt: text }, properties: ['bestHeightFt'] });
        const session = { sessionId: null, sessionTime: 12, launchCount: 1, actions: [1] };
        const DUP = { ok: true, duplicate: true };
        const cases = [
          { on: a, event: 'log', message: { event: 'lift', n: '1' }, seq: 1, answer: { ok: true } },
          { on: b, event: 'log', message: { event: 'lift', n: '1' }, seq: 1, answer: DUP },
          { on: a, event: 'log', message: { event: 'lift', n: '3' }, seq: 3, answer: { ok: true } },
          { on: b, event: 'log', message: { event: 'lift', n: '2' }, seq: 2, answer: DUP },
          { on: a, event: 'update_property', message: height('40'), seq: 4, check: (r) => r.userInfo.properties.bestHeightFt === '40' },
          { on: b, event: 'update_property', message: height('90'), seq: 4, answer: DUP },
          { on: a, event: 'update_property', message: height('95'), seq: 2, answer: DUP },
          { on: a, event: 'game_session', message: session, seq: 7, check: (r) => typeof r.id === 'string' },
          { on: b, event: 'game_session', message: session, seq: 7, answer: DUP },
          { on: b, event: 'game_session', message: session, seq: 5, answer: DUP },
          // Without an id (an older client): stored each time.
          { on: a, event: 'log', message: { event: 'lift', n: 'old' }, answer: { ok: true } },
          { on: b, event: 'log', message: { event: 'lift', n: 'old' }, answer: { ok: true } },
        ];
        for (const c of cases) {
          const answer = c.seq === undefined ? await ask(c.on.socket, c.event, c.message)
            : await report(c.on.socket, c.event, c.message, install, c.seq);
          const what = `${c.event} #${c.seq}: ${JSON.stringify(answer)}`;
          if (c.answer) assert.deepEqual(answer, c.answer, what);
          else assert.ok(c.check(answer), what);
        }
        for (const base of new Set([first.base, second.base])) {
          const st = await state(base);
          assert.deepEqual(Object.fromEntries(rowsByN(st)), { 1: 1, 3: 1, old: 2 });
          assert.equal(st.sessions.length, 1);
          assert.deepEqual(st.installs[install], { seq: 7, stored: 4 });
          assert.equal(st.players.find((p) => p.id === a.id).properties.bestHeightFt, '40');
        }
        // The board moved once, with the stored height.
        const top = await ask(b.socket, 'leader_board', { leaderBoardId: 0, from: 0, to: 10, properties: ['bestHeightFt'] });
        assert.deepEqual(top.userInfos.map((u) => [u.id, u.properties.bestHeightFt]), [[a.id, '40']]);
      } finally {
        await run.end();
      }
    });
}

for (const store of ['embedded', 'redis']) {
  test(`a QA run's handshake marks its player, sessions and log rows; a bad mark is ignored and a log pair neither sets nor clears it (${store} store)`,
    { timeout: 60000 }, async () => {
      const run = cleanup();
      try {
        // Embedded: with a data file, read again from its journal after a
        // SIGKILL; Redis: read by a second process.
        let args = ['--data', path.join(scratchDir(), 'state.json')];
        if (store === 'redis') {
          const redis = await startRedis();
          run.children.push(redis.child);
          args = ['--redis', redis.url];
        }
        const server = await startServer(['--debug', ...args], { captureStderr: true });
        run.children.push(server.child);
        // The handshake's query, the mark the server keeps, and a qa pair in the
        // log message (none when undefined).
        const cases = [
          { query: { qa: 'fast+autoplay' }, mark: 'fast+autoplay' },
          { query: { qa: 'script' }, mark: 'script', pair: '' },
          { query: {}, mark: null, pair: 'autoplay' },
          { query: { qa: 'fast autoplay' }, mark: 'fast+autoplay' }, // a "+" left unencoded in the address
          { query: { qa: 'Bot_2-x' }, mark: 'Bot_2-x', pair: 'script' },
          { query: { qa: 'x'.repeat(65) }, mark: null, bad: true },
          { query: { qa: 'fast;autoplay' }, mark: null, bad: true, pair: 'fast' },
          { query: { qa: '' }, mark: null, bad: true },
          { query: { qa: 'é' }, mark: null, bad: true },
        ];
        for (const [i, c] of cases.entries()) {
          const socket = await connect(server.base, { query: c.query });
          run.sockets.push(socket);
          const reply = await ask(socket, 'init_session', { accessToken: null, platform: 4, launchCount: 1 });
          Object.assign(c, { socketId: socket.id, id: reply.userInfo.id, token: reply.accessToken });
          // The server's own names in a log message are the client's to lose.
          const pairs = { event: 'probe', n: String(i), playerId: 'p999999', at: '1', ...(c.pair === undefined ? {} : { qa: c.pair }) };
          assert.deepEqual(await report(socket, 'log', pairs, `qa${i}`, 1), { ok: true });
          assert.equal(typeof (await report(socket, 'game_session', { sessionId: null, sessionTime: 5, launchCount: 1, actions: [] },
            `qa${i}`, 2)).id, 'string');
        }
        const expectMarks = (st, players, what) => {
          for (const [i, c] of cases.entries()) {
            const label = `${what}: ${JSON.stringify(c.query)}`;
            assert.equal(st.players.find((p) => p.id === c.id).qa || null, players(c), label);
            const sessions = st.sessions.filter((s) => s.playerId === c.id);
            assert.deepEqual(sessions.map((s) => s.qa || null), [c.mark], label);
            const rows = st.log.filter((r) => r.n === String(i));
            assert.deepEqual(rows.map((r) => [r.playerId, r.qa || null, typeof r.at]), [[c.id, c.mark, 'number']], label);
            assert.ok(rows[0].at > 1, label);
          }
        };
        expectMarks(await state(server.base), (c) => c.mark, 'as stored');
        for (const c of cases) {
          const line = `${c.socketId}: handshake qa `;
          assert.equal(server.stderr().includes(line), Boolean(c.bad), `${line} in\n${server.stderr()}`);
        }
        // The QA run's player back without the mark is a player again; what
        // its runs stored stays theirs.
        const back = await connect(server.base);
        run.sockets.push(back);
        await ask(back, 'init_session', { accessToken: cases[0].token, platform: 4, launchCount: 2 });
        const players = (c) => (c === cases[0] ? null : c.mark);
        expectMarks(await state(server.base), players, 'after a plain init_session');

        let reader = server;
        if (store === 'embedded') {
          server.child.kill('SIGKILL');
          await exited(server.child);
          reader = await startServer(['--debug', ...args]);
        } else {
          reader = await startServer(['--debug', ...args]);
        }
        run.children.push(reader.child);
        expectMarks(await state(reader.base), players, store === 'embedded' ? 'replayed' : 'on a second process');
      } finally {
        await run.end();
      }
    });
}

test('the dashboard hears of a report the server took, not of a copy nor of a refused one', { timeout: 30000 }, async () => {
  const run = cleanup();
  try {
    const server = await startServer(['--debug', '--dashboard-token', 'test-token'], { dashboard: true });
    run.children.push(server.child);
    const page = io(`${server.base}/dashboard`, { transports: ['websocket'], reconnection: false, forceNew: true,
      auth: { token: 'test-token' } });
    run.sockets.push(page);
    await new Promise((resolve, reject) => { page.once('connect', resolve); page.once('connect_error', reject); });
    const heard = [];
    page.on('game_events', (batch) => { for (const e of batch) if (e.name === 'log') heard.push(e.pairs.n); });
    const early = await connect(server.base);
    run.sockets.push(early);
    await report(early, 'log', { event: 'tick', n: 'refused' }, 'dash', 1);
    const { socket } = await introduced(server.base);
    run.sockets.push(socket);
    await report(socket, 'log', { event: 'tick', n: 'first' }, 'dash', 1);
    await report(socket, 'log', { event: 'tick', n: 'copy' }, 'dash', 1);
    await report(socket, 'log', { event: 'tick', n: 'last' }, 'dash', 2);
    const deadline = Date.now() + 10000;
    while (!heard.includes('last') && Date.now() < deadline) await sleep(20);
    assert.deepEqual(heard, ['first', 'last']);
  } finally {
    await run.end();
  }
});

test('a report whose id is malformed is refused with a reason and not stored', { timeout: 30000 }, async () => {
  const run = cleanup();
  try {
    const server = await startServer(['--debug']);
    run.children.push(server.child);
    const { socket } = await introduced(server.base);
    run.sockets.push(socket);
    const ids = [null, 'abc', 7, [], {}, { install: 'a' }, { seq: 1 }, { install: '', seq: 1 }, { install: 'a b', seq: 1 },
      { install: 'é', seq: 1 }, { install: 'x'.repeat(65), seq: 1 }, { install: 5, seq: 1 }, { install: 'a', seq: 0 },
      { install: 'a', seq: -1 }, { install: 'a', seq: 1.5 }, { install: 'a', seq: '1' }, { install: 'a', seq: 2 ** 53 }];
    for (const event of ['log', 'game_session', 'update_property']) {
      for (const id of ids) {
        const message = event === 'log' ? { event: 'bad', n: 'bad' } : { keyValues: { bad: 'bad' } };
        const answer = await socket.timeout(5000).emitWithAck(event, message, id);
        assert.match(answer.error || '', /report id must be/, `${event} ${JSON.stringify(id)}`);
      }
    }
    // The longest install and the highest number are fine.
    assert.deepEqual(await report(socket, 'log', { event: 'ok', n: 'edge' }, 'x'.repeat(64), 2 ** 53 - 1), { ok: true });
    const st = await state(server.base);
    assert.deepEqual(Object.fromEntries(rowsByN(st)), { edge: 1 });
    assert.equal(st.sessions.length, 0);
    assert.deepEqual(st.players[0].properties, {});
  } finally {
    await run.end();
  }
});

test('every game event before init_session is refused with a reason and nothing is stored or served', { timeout: 30000 }, async () => {
  const run = cleanup();
  try {
    const server = await startServer(['--debug']);
    run.children.push(server.child);
    const socket = await connect(server.base);
    run.sockets.push(socket);
    const events = {
      log: { event: 'early', n: 'early' },
      game_session: { sessionId: null, sessionTime: 3, launchCount: 1, actions: [] },
      update_property: { keyValues: { bestHeightFt: '10' }, properties: [] },
      leader_board: { leaderBoardId: 0, from: 0, to: 10, properties: [] },
      my_rank: { leaderBoardId: 0, above: 1, below: 1, properties: [] },
      fetch_rank: { leaderBoardId: 0, userId: null },
      range_board: { leaderBoardId: 0, startScore: 0, startScoreInclusive: true, endScore: 100, endScoreInclusive: true,
        offset: 0, count: 10, properties: [] },
      user_info: { userId: null, properties: [] },
    };
    for (const [event, message] of Object.entries(events)) {
      assert.deepEqual(await ask(socket, event, message), { error: `${event} before init_session` }, event);
      // A report with its id too.
      assert.deepEqual(await report(socket, event, message, 'early', 1), { error: `${event} before init_session` }, event);
    }
    let st = await state(server.base);
    assert.deepEqual([st.log.length, st.sessions.length, st.players.length], [0, 0, 0]);
    // Once introduced, the same report is stored.
    await ask(socket, 'init_session', { accessToken: null, platform: 4, launchCount: 1 });
    assert.deepEqual(await report(socket, 'log', events.log, 'early', 1), { ok: true });
    st = await state(server.base);
    assert.deepEqual(Object.fromEntries(rowsByN(st)), { early: 1 });
  } finally {
    await run.end();
  }
});

// A client as the game's: reports numbered 1..count, `window` of them
// unanswered at a time; an error answer sends it back to its oldest
// unanswered report, after `pause` ms. `onAck(seq)` hears each accepted
// one, `onError(error)` each error that sends it back. Resolves with
// { acked, errors } once every report was accepted.
function deliver(socket, { install, count, window, pause = 20, message, onAck = () => {}, onError = () => {} }) {
  return new Promise((resolve, reject) => {
    const acked = new Set();
    const errors = [];
    let next = 1; // the next report to send
    let inFlight = 0;
    let round = 0; // a resend from the oldest unanswered starts a new round
    let paused = false;
    const pump = () => {
      while (!paused && inFlight < window && next <= count) {
        const seq = next++;
        if (acked.has(seq)) continue;
        const mine = round;
        inFlight++;
        const { event, body } = message(seq);
        socket.timeout(15000).emitWithAck(event, body, { install, seq }).then((answer) => {
          inFlight--;
          if (answer && !answer.error) {
            acked.add(seq);
            onAck(seq);
          } else if (mine === round) {
            errors.push(answer.error);
            onError(answer.error);
            round++;
            paused = true;
            next = Math.min(...[...Array(count).keys()].map((i) => i + 1).filter((s) => !acked.has(s)));
            setTimeout(() => { paused = false; pump(); }, pause);
          }
          if (acked.size === count) resolve({ acked, errors });
          else pump();
        }, reject);
      }
    };
    pump();
  });
}

test('an acknowledged report survives a SIGKILL of the embedded server, stored once', { timeout: 120000 }, async () => {
  const run = cleanup();
  try {
    const dir = scratchDir();
    const data = path.join(dir, 'state.json');
    // A small journal limit: the data file is written and the journal
    // started again several times while reports stream in.
    const args = ['--debug', '--data', data, '--checkpoint-bytes', '40000'];
    let server = await startServer(args);
    run.children.push(server.child);
    let player = await introduced(server.base);
    const install = 'kill-test';
    // Mostly logs; now and then a property and a session, all numbered.
    const message = (seq) => {
      if (seq % 7 === 0) return { event: 'update_property', body: { keyValues: { counter: String(seq) }, properties: [] } };
      if (seq % 13 === 0) return { event: 'game_session', body: { sessionId: null, sessionTime: seq, launchCount: 1, actions: [] } };
      return { event: 'log', body: { event: 'tick', n: String(seq) } };
    };
    const count = 3000;
    const acked = new Set();
    let killAt = null;
    const killed = new Promise((resolve) => { killAt = resolve; });
    // Killed while reports are in flight, once 600 were answered.
    deliver(player.socket, { install, count, window: 64, message, onAck: (seq) => {
      acked.add(seq);
      if (acked.size === 600) killAt();
    } }).catch(() => {});
    await killed;
    server.child.kill('SIGKILL');
    await exited(server.child);
    const answered = new Set(acked);
    player.socket.close();
    // The control: reports were answered, so the check below has something to find.
    assert.ok(answered.size >= 600, `${answered.size} reports answered before the kill`);
    // A crash inside a write leaves a torn last line.
    fs.appendFileSync(`${data}.journal`, '{"o":"log","e":{"event":"tick","n":"torn"');

    server = await startServer(args, { captureStderr: true });
    run.children.push(server.child);
    let st = await state(server.base);
    assert.match(server.stderr(), /last line was cut off/);
    const checkStored = (snapshot, sent) => {
      const rows = rowsByN(snapshot);
      for (const [n, k] of rows) assert.equal(k, 1, `log ${n} stored ${k} times`);
      const logs = [...sent].filter((seq) => message(seq).event === 'log');
      const missing = logs.filter((seq) => !rows.has(String(seq)));
      assert.deepEqual(missing, [], 'answered log reports missing after the kill');
      const mark = snapshot.installs[install];
      assert.ok(mark.seq >= Math.max(...sent), `mark ${mark.seq}`);
      // Every report stored counts once: at least those answered, at most those sent.
      assert.ok(mark.stored >= sent.size && mark.stored <= mark.seq, JSON.stringify(mark));
      const sessions = [...sent].filter((seq) => message(seq).event === 'game_session').length;
      assert.ok(snapshot.sessions.length >= sessions, `${snapshot.sessions.length} sessions, ${sessions} answered`);
      const counter = Number(snapshot.players[0].properties.counter);
      const lastProperty = Math.max(...[...sent].filter((seq) => message(seq).event === 'update_property'));
      assert.ok(counter >= lastProperty, `counter ${counter}, last answered ${lastProperty}`);
    };
    checkStored(st, answered);

    // The client sends again from where it was: what the server has is
    // answered as a duplicate, the rest stored; then killed again.
    player = await introduced(server.base, player.token);
    run.sockets.push(player.socket);
    const again = await deliver(player.socket, { install, count, window: 64, message });
    assert.deepEqual(again.errors, []);
    server.child.kill('SIGKILL');
    await exited(server.child);
    server = await startServer(args);
    run.children.push(server.child);
    st = await state(server.base);
    checkStored(st, again.acked);
    assert.deepEqual(st.installs[install], { seq: count, stored: count });
    assert.equal(rowsByN(st).size, [...Array(count).keys()].filter((i) => message(i + 1).event === 'log').length);
  } finally {
    await run.end();
  }
});

test('while the journal cannot be written reports are answered with an error, and once it can they are stored once',
  { timeout: 120000 }, async () => {
    const run = cleanup();
    try {
      const data = path.join(scratchDir(), 'state.json');
      const args = ['--debug', '--data', data];
      let server = await startServer(args, { captureStderr: true });
      run.children.push(server.child);
      const player = await introduced(server.base);
      run.sockets.push(player.socket);
      // Files of the server may grow to 30 kB no more: the journal's writes
      // fail past it (EFBIG), and so does writing the whole state.
      const limit = (size) => execFileSync('prlimit', ['--pid', String(server.child.pid), `--fsize=${size}`]);
      limit('30000:unlimited');
      const install = 'full-disk';
      const count = 1000;
      let errorsSeen = 0;
      const { errors } = await deliver(player.socket, { install, count, window: 32, pause: 100,
        message: (seq) => ({ event: 'log', body: { event: 'tick', n: String(seq), pad: 'x'.repeat(40) } }),
        onError: () => { if (++errorsSeen === 3) limit('unlimited:unlimited'); } });
      assert.ok(errors.every((e) => /not stored|waiting for report/.test(e)), JSON.stringify(errors.slice(0, 3)));
      assert.ok(errorsSeen >= 3);
      assert.match(server.stderr(), /cannot write the journal/);
      server.child.kill('SIGKILL');
      await exited(server.child);
      server = await startServer(args);
      run.children.push(server.child);
      const st = await state(server.base);
      const rows = rowsByN(st);
      assert.equal(rows.size, count);
      for (const [n, k] of rows) assert.equal(k, 1, `log ${n} stored ${k} times`);
      assert.deepEqual(st.installs[install], { seq: count, stored: count });
    } finally {
      await run.end();
    }
  });

test('the journal as a crash or a damaged disk may leave it: what is whole is replayed, the rest set aside with a log line',
  { timeout: 120000 }, async () => {
    const logLine = (n, seq) => JSON.stringify({ o: 'log', e: { playerId: null, at: 1, event: 'tick', n }, m: ['disk', seq, 1] });
    const header = (gen) => JSON.stringify({ journal: 1, gen });
    const dataFile = (gen) => JSON.stringify({ version: 1, gen, nextPlayer: 1, players: [], sessions: [], log: [] });
    const cases = [
      { name: 'a torn last line and no whole change', data: null, journal: `${header(0)}\n{"o":"log","e":{"n":"tor`,
        rows: {}, stderr: /last line was cut off/, aside: false },
      { name: 'a line of garbage between whole ones', data: null,
        journal: `${header(0)}\n${logLine('a', 1)}\nnot json at all\n${logLine('b', 2)}\n`,
        rows: { a: 1, b: 1 }, stderr: /line 3 is not JSON; skipped/, aside: true },
      { name: 'a journal the data file was written after', data: dataFile(3), journal: `${header(2)}\n${logLine('old', 1)}\n`,
        rows: {}, stderr: null, aside: false },
      { name: 'a journal of a later generation than the data file', data: dataFile(1), journal: `${header(4)}\n${logLine('x', 1)}\n`,
        rows: {}, stderr: /does not continue/, aside: true },
      { name: 'a header that is not one', data: null, journal: `{"gen":\n${logLine('x', 1)}\n`,
        rows: {}, stderr: /does not continue/, aside: true },
      { name: 'a data file that is not JSON', data: '{"players": [', journal: `${header(0)}\n${logLine('x', 1)}\n`,
        rows: {}, stderr: /is not valid state/, aside: true },
    ];
    for (const c of cases) {
      const run = cleanup();
      try {
        const dir = scratchDir();
        const data = path.join(dir, 'state.json');
        if (c.data !== null) fs.writeFileSync(data, c.data);
        fs.writeFileSync(`${data}.journal`, c.journal);
        const args = ['--debug', '--data', data];
        let server = await startServer(args, { captureStderr: true });
        run.children.push(server.child);
        let st = await state(server.base);
        assert.deepEqual(Object.fromEntries(rowsByN(st)), c.rows, c.name);
        if (c.stderr) assert.match(server.stderr(), c.stderr, c.name);
        else assert.doesNotMatch(server.stderr(), /error/, c.name);
        assert.equal(fs.readdirSync(dir).some((f) => f.startsWith('state.json.journal.corrupt-')), c.aside, c.name);
        // The server goes on from there: a new report survives a SIGKILL.
        const { socket } = await introduced(server.base);
        run.sockets.push(socket);
        assert.deepEqual(await report(socket, 'log', { event: 'tick', n: 'after' }, 'disk', 10), { ok: true }, c.name);
        server.child.kill('SIGKILL');
        await exited(server.child);
        server = await startServer(args, { captureStderr: true });
        run.children.push(server.child);
        st = await state(server.base);
        assert.deepEqual(Object.fromEntries(rowsByN(st)), { ...c.rows, after: 1 }, c.name);
        assert.doesNotMatch(server.stderr(), /error/, `${c.name}: after the restart`);
      } finally {
        await run.end();
      }
    }
  });

// A Redis keeping everything on disk, killed and started again at will.
async function killableRedis() {
  const dir = scratchDir();
  const port = await freePort();
  const start = () => startRedis({ dir, port });
  let redis = await start();
  return {
    url: redis.url,
    async kill() {
      redis.child.kill('SIGKILL');
      await exited(redis.child);
    },
    async start() { redis = await start(); },
    child: () => redis.child,
  };
}

test('with Redis killed mid-stream reports are answered with an error, and sent again once it is back they are stored once',
  { timeout: 120000 }, async () => {
    const run = cleanup();
    const redis = await killableRedis();
    try {
      const server = await startServer(['--debug', '--redis', redis.url]);
      run.children.push(server.child);
      const player = await introduced(server.base);
      run.sockets.push(player.socket);
      const install = 'redis-kill';
      const count = 1500;
      let killAt;
      const kill = new Promise((resolve) => { killAt = resolve; });
      let answered = 0;
      const delivery = deliver(player.socket, { install, count, window: 32, pause: 100,
        message: (seq) => ({ event: 'log', body: { event: 'tick', n: String(seq) } }),
        onAck: () => { if (++answered === 400) killAt(); } });
      await kill;
      await redis.kill();
      await sleep(500);
      await redis.start();
      const { errors } = await delivery;
      assert.ok(errors.length > 0, 'no report was refused while Redis was away');
      const st = await state(server.base);
      const rows = rowsByN(st);
      assert.equal(rows.size, count);
      for (const [n, k] of rows) assert.equal(k, 1, `log ${n} stored ${k} times`);
      assert.deepEqual(st.installs[install], { seq: count, stored: count });
    } finally {
      await run.end();
      redis.child().kill('SIGKILL');
    }
  });

// A client's run of reports asks for one answer, on its last: a report of
// the run the server refuses must refuse that answer too.
test('a report sent without an ack that is refused holds the install\'s later reports until it comes again', { timeout: 30000 }, async () => {
  const run = cleanup();
  try {
    const server = await startServer(['--debug']);
    run.children.push(server.child);
    const { socket } = await introduced(server.base);
    run.sockets.push(socket);
    const install = 'runs';
    const log = (n) => ({ event: 'tick', n });
    socket.emit('log', log('1'), { install, seq: 1 });
    socket.emit('log', 'no object', { install, seq: 2 });
    socket.emit('log', log('3'), { install, seq: 3 });
    assert.deepEqual(await report(socket, 'log', log('4'), install, 4), { error: 'waiting for report 2 again' });
    // Sent again, each with an answer of its own: the one refused says why, the others are taken once.
    assert.deepEqual(await report(socket, 'log', log('1'), install, 1), { ok: true, duplicate: true });
    const second = await report(socket, 'log', 'no object', install, 2);
    assert.match(second.error || '', /log needs a JSON object/);
    assert.deepEqual(await report(socket, 'log', log('3'), install, 3), { ok: true });
    assert.deepEqual(await report(socket, 'log', log('4'), install, 4), { ok: true });
    assert.deepEqual(Object.fromEntries(rowsByN(await state(server.base))), { 1: 1, 3: 1, 4: 1 });
  } finally {
    await run.end();
  }
});

test('after a report fails, the install\'s later reports on that socket wait for it; an init_session that fails introduces nobody',
  { timeout: 60000 }, async () => {
    const run = cleanup();
    const redis = await killableRedis();
    try {
      const server = await startServer(['--debug', '--redis', redis.url]);
      run.children.push(server.child);
      const player = await introduced(server.base);
      const late = await connect(server.base);
      run.sockets.push(player.socket, late);
      const install = 'order';
      const log = (n) => ({ event: 'tick', n });
      assert.deepEqual(await report(player.socket, 'log', log('1'), install, 1), { ok: true });

      await redis.kill();
      const failed = await report(player.socket, 'log', log('2'), install, 2);
      assert.ok(failed.error && !/waiting/.test(failed.error), JSON.stringify(failed));
      assert.deepEqual(await report(player.socket, 'log', log('3'), install, 3), { error: 'waiting for report 2 again' });
      // Another install is not held back by it (its report fails on the store).
      assert.doesNotMatch((await report(player.socket, 'log', log('x'), 'other', 1)).error, /waiting/);
      assert.ok((await ask(late, 'init_session', { accessToken: null, platform: 4, launchCount: 1 })).error);
      assert.deepEqual(await ask(late, 'log', log('late')), { error: 'log before init_session' });

      await redis.start();
      // Still held back with the store back, until report 2 comes again.
      assert.deepEqual(await report(player.socket, 'log', log('3'), install, 3), { error: 'waiting for report 2 again' });
      let again;
      const deadline = Date.now() + 20000;
      do {
        again = await report(player.socket, 'log', log('2'), install, 2);
        if (again.error) await sleep(100);
      } while (again.error && Date.now() < deadline);
      assert.deepEqual(again, { ok: true });
      assert.deepEqual(await report(player.socket, 'log', log('3'), install, 3), { ok: true });
      const st = await state(server.base);
      assert.deepEqual(Object.fromEntries(rowsByN(st)), { 1: 1, 2: 1, 3: 1 });
      assert.deepEqual(st.installs[install], { seq: 3, stored: 3 });
    } finally {
      await run.end();
      redis.child().kill('SIGKILL');
    }
  });
