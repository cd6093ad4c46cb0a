'use strict';
// --export FILE and --import FILE of the whole store: what two games stored
// (players with their tokens and properties, boards, sessions, log rows of
// players and of QA runs, report marks) goes from one store into another, on
// each back end and across them, and the store it went to serves it as the
// first did: a player comes back with its token, keeps its rank, and a
// report it sent before is a duplicate. An import goes into an empty store
// only, and a damaged file imports nothing; a damaged data file exports
// nothing and is left as it is.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, startRedis, exited, io, debugState, connect, cleanup } = require('./devserver_process');

const serverJs = path.resolve(__dirname, '..', '..', 'tools', 'devserver', 'server.js');
const ask = (socket, event, message, id) => socket.timeout(10000).emitWithAck(event, message, ...(id ? [id] : []));

const scratchDirs = [];
process.on('exit', () => { for (const d of scratchDirs) fs.rmSync(d, { recursive: true, force: true }); });
function scratchDir() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'export-'));
  scratchDirs.push(dir);
  return dir;
}

// The server run once with `args` (an export or an import): { code, stderr }.
function runOnce(args) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [serverJs, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => resolve({ code, stderr }));
  });
}

// A store's options: a new data file, or a Redis of its own.
async function newStore(kind, run) {
  if (kind === 'embedded') return ['--data', path.join(scratchDir(), 'state.json')];
  const redis = await startRedis();
  run.children.push(redis.child);
  return ['--redis', redis.url];
}

async function introduce(socket, appId, accessToken = null) {
  const reply = await ask(socket, 'init_session', { accessToken, appId, platform: 4, version: 7, launchCount: 2, timeZone: 'Europe/Paris', properties: ['bestHeightFt', 'coins'] });
  assert.equal(typeof reply.accessToken, 'string', JSON.stringify(reply));
  return { token: reply.accessToken, id: reply.userInfo.id, info: reply.userInfo };
}

// Two games play: in application 1 two players and a QA run, in application
// 2 one player; reports of the same install id in both. Returns who played.
async function play(base, run) {
  const who = {};
  const plays = [
    { name: 'a', appId: 1, height: '50', install: 'inst-a' },
    { name: 'b', appId: 1, height: '80', install: 'inst-b' },
    { name: 'bot', appId: 1, height: '900', install: 'inst-bot', query: { qa: 'fast+autoplay' } },
    { name: 'c', appId: 2, height: '30', install: 'inst-a' },
  ];
  for (const p of plays) {
    const socket = await connect(base, { query: p.query });
    run.sockets.push(socket);
    who[p.name] = { ...await introduce(socket, p.appId), appId: p.appId, height: p.height };
    const id = (seq) => ({ install: p.install, seq });
    assert.equal((await ask(socket, 'update_property', { keyValues: { bestHeightFt: p.height, coins: `${p.name}-coins` }, properties: [] }, id(1))).ok, true);
    assert.deepEqual(await ask(socket, 'log', { event: 'lift', by: p.name }, id(2)), { ok: true });
    assert.equal(typeof (await ask(socket, 'game_session', { sessionId: null, sessionTime: 61.5, launchCount: 2, actions: [1, 2] }, id(3))).id, 'string');
    socket.close();
  }
  return who;
}

// An export's records as comparable texts: keys sorted, a board one row a
// line, the embedded store's own score times left out (the boards carry them).
function records(file) {
  const sorted = (v) => {
    if (Array.isArray(v)) return v.map(sorted);
    if (v === null || typeof v !== 'object') return v;
    return Object.fromEntries(Object.keys(v).sort().map((k) => [k, sorted(v[k])]));
  };
  const out = [];
  const lines = fs.readFileSync(file, 'utf8').split('\n').filter(Boolean);
  const head = JSON.parse(lines[0]);
  for (const line of lines.slice(1)) {
    const v = JSON.parse(line);
    if (v.player) delete v.player.scoreSince;
    if (v.board) for (const row of v.rows) out.push(JSON.stringify(sorted({ app: v.app, board: v.board, row })));
    else out.push(JSON.stringify(sorted(v)));
  }
  return { head, records: out.sort() };
}

// A server on the store the records went to serves them as the first did.
async function servesAsBefore(base, who, run) {
  const back = {};
  for (const [name, p] of Object.entries(who)) {
    if (name === 'bot') continue;
    const socket = await connect(base);
    run.sockets.push(socket);
    back[name] = { socket, ...await introduce(socket, p.appId, p.token) };
    assert.equal(back[name].id, p.id, `${name} comes back as itself`);
    assert.deepEqual(back[name].info.properties, { bestHeightFt: p.height, coins: `${name}-coins` });
  }
  // Application 1's board: the bot, b, a; application 2's: c alone.
  const top = async (s) => (await ask(s, 'leader_board', { leaderBoardId: 0, from: 0, to: 10, properties: [] })).userInfos.map((u) => [u.id, u.rank]);
  assert.deepEqual(await top(back.a.socket), [[who.bot.id, 1], [who.b.id, 2], [who.a.id, 3]]);
  assert.deepEqual(await top(back.c.socket), [[who.c.id, 1]]);
  // The marks came along: what each sent is a duplicate, in its own application.
  assert.deepEqual(await ask(back.a.socket, 'log', { event: 'lift', by: 'a' }, { install: 'inst-a', seq: 2 }), { ok: true, duplicate: true });
  assert.deepEqual(await ask(back.c.socket, 'log', { event: 'lift', by: 'c' }, { install: 'inst-a', seq: 3 }), { ok: true, duplicate: true });
  assert.deepEqual(await ask(back.c.socket, 'log', { event: 'lift', by: 'c' }, { install: 'inst-a', seq: 4 }), { ok: true });
  const st = await debugState(base);
  assert.equal(st.sessions.length, 4);
  assert.deepEqual(st.log.filter((r) => r.event === 'lift').map((r) => [r.by, r.qa || null]).sort(),
    [['a', null], ['b', null], ['bot', 'fast+autoplay'], ['c', null], ['c', null]]);
}

for (const [from, to] of [['embedded', 'embedded'], ['redis', 'redis'], ['embedded', 'redis'], ['redis', 'embedded']]) {
  test(`the whole store goes by --export and --import from the ${from} store into the ${to} store`, { timeout: 90000 }, async () => {
    const run = cleanup();
    try {
      const dir = scratchDir();
      const source = await newStore(from, run);
      const first = await startServer(['--debug', ...source]);
      run.children.push(first.child);
      const who = await play(first.base, run);
      // Exported while that server runs (from its data file and journal, read only).
      const exported = path.join(dir, 'export.jsonl');
      let done = await runOnce(['--export', exported, ...source]);
      assert.equal(done.code, 0, done.stderr);
      const still = await connect(first.base);
      run.sockets.push(still);
      assert.equal((await introduce(still, 1, who.a.token)).id, who.a.id);
      first.child.kill('SIGTERM');
      await exited(first.child);

      const target = await newStore(to, run);
      done = await runOnce(['--import', exported, ...target]);
      assert.equal(done.code, 0, done.stderr);
      // Into a store that holds records nothing goes.
      done = await runOnce(['--import', exported, ...target]);
      assert.equal(done.code, 1);
      assert.match(done.stderr, /already holds records/);
      const again = path.join(dir, 'again.jsonl');
      done = await runOnce(['--export', again, ...target]);
      assert.equal(done.code, 0, done.stderr);
      const a = records(exported);
      const b = records(again);
      assert.equal(b.head.nextPlayer, a.head.nextPlayer);
      // 4 players, 4 board rows, 4 sessions, 4 log rows, 4 marks.
      assert.equal(a.records.length, 20);
      assert.deepEqual(b.records, a.records);

      const moved = await startServer(['--debug', ...target]);
      run.children.push(moved.child);
      await servesAsBefore(moved.base, who, run);
      // A new player after the move gets a new number.
      const socket = await connect(moved.base);
      run.sockets.push(socket);
      const fresh = await introduce(socket, 1);
      assert.ok(![who.a.id, who.b.id, who.bot.id, who.c.id].includes(fresh.id), fresh.id);
    } finally {
      await run.end();
    }
  });
}

test('an import file that is damaged anywhere imports nothing, with a line naming where', { timeout: 60000 }, async () => {
  const run = cleanup();
  try {
    const dir = scratchDir();
    const source = await newStore('embedded', run);
    const first = await startServer(['--debug', ...source]);
    run.children.push(first.child);
    await play(first.base, run);
    const good = path.join(dir, 'good.jsonl');
    assert.equal((await runOnce(['--export', good, ...source])).code, 0);
    const lines = fs.readFileSync(good, 'utf8').split('\n').filter(Boolean);
    const cases = [
      { name: 'a line that is not JSON', text: [...lines.slice(0, 3), '{"app":1,"log":', ...lines.slice(3)], error: /line 4 is not JSON/ },
      { name: 'a player without an id', text: [...lines.slice(0, 2), '{"app":1,"player":{"tokenHash":null}}', ...lines.slice(2)], error: /line 3: a player without an id/ },
      { name: 'a record of no application', text: [...lines, JSON.stringify({ app: 0, log: { at: 1, event: 'x' } })], error: new RegExp(`line ${lines.length + 1}: no application id`) },
      { name: 'a header of another format', text: [JSON.stringify({ state: 1, nextPlayer: 5 }), ...lines.slice(1)], error: /line 1: not a state file of format 2/ },
      { name: 'a last line cut off', text: [...lines, '{"app":1,"mark":{"install":"x"'], error: new RegExp(`line ${lines.length + 1} is cut off`), noNewline: true },
    ];
    for (const c of cases) {
      const file = path.join(dir, 'bad.jsonl');
      fs.writeFileSync(file, c.text.join('\n') + (c.noNewline ? '' : '\n'));
      const target = await newStore(c.name.includes('cut') ? 'redis' : 'embedded', run);
      const done = await runOnce(['--import', file, ...target]);
      assert.equal(done.code, 1, c.name);
      assert.match(done.stderr, c.error, c.name);
      // Nothing was taken: the good file goes into that store in whole.
      const after = await runOnce(['--import', good, ...target]);
      assert.equal(after.code, 0, `${c.name}: ${after.stderr}`);
    }
    // A data file that cannot be read exports nothing, and is left as it is.
    const damaged = path.join(dir, 'damaged.json');
    fs.writeFileSync(damaged, '{"players": [');
    const out = path.join(dir, 'none.jsonl');
    const refused = await runOnce(['--export', out, '--data', damaged]);
    assert.equal(refused.code, 1);
    assert.match(refused.stderr, /damaged\.json is not valid state/);
    assert.deepEqual(fs.readdirSync(dir).filter((f) => f.startsWith('damaged') || f.startsWith('none')), ['damaged.json']);
    assert.equal(fs.readFileSync(damaged, 'utf8'), '{"players": [');
  } finally {
    await run.end();
  }
});
