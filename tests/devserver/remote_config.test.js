'use strict';
// Remote config as templates: the conditions a player's fetch is answered
// by, experiment variants split by their weights and kept by each player,
// and, on both stores, the file read as version 1, publishes, the history,
// an exact rollback, applications kept apart, and everything still there
// after a restart.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, startRedis, exited, io, OPERATOR_TOKEN } = require('./devserver_process');

const lib = path.resolve(__dirname, '..', '..', 'tools', 'devserver', 'lib');
const { evaluate, checkTemplate, percentileOf, variantOf } = require(path.join(lib, 'remote_config_template.js'));

const defaults = (values) => Object.fromEntries(Object.entries(values).map(([k, v]) => [k, { defaultValue: v }]));

test('a table of conditions against the values they select', () => {
  const id = 'p000042';
  const at = percentileOf('edge', id); // this player's percentile, in hundredths
  const { template, error } = checkTemplate({
    parameters: {
      timeX2Speed: { defaultValue: '120', conditionalValues: { ios: '60', v2to3: '90', brazil: '75', lower: '10', upper: '20' } },
    },
    conditions: [
      { name: 'ios', platforms: ['ios'] },
      { name: 'v2to3', minVersion: '2', maxVersion: '3.1' },
      { name: 'brazil', countries: ['br'] },
      // The player's own percentile is the first one in [at, ...) and past the end of [..., at).
      { name: 'lower', percentile: { salt: 'edge', from: Math.max(0, at - 1), to: at } },
      { name: 'upper', percentile: { salt: 'edge', from: at, to: Math.min(100, at + 0.01) } },
    ],
  });
  assert.equal(error, undefined);
  const who = (fields) => ({ playerId: null, platform: null, version: null, country: null, ...fields });
  const cases = [
    [{}, '120', 'no condition holds: the default'],
    [{ platform: 'iOS' }, '60', 'a platform, any letter case'],
    [{ platform: 'android' }, '120', 'another platform'],
    [{ version: '2' }, '90', 'the low end of a version range is in it'],
    [{ version: '3.1' }, '90', 'so is the high end'],
    [{ version: '3.1.1' }, '120', 'just past the high end'],
    [{ version: '1.99' }, '120', 'below the low end'],
    [{ version: '2.10' }, '90', 'dotted versions compare a number at a time'],
    [{ version: 'beta' }, '120', 'a version that is none'],
    [{ country: 'BR' }, '75', 'a country'],
    [{ platform: 'ios', version: '2', country: 'BR' }, '60', 'several hold: the first in the list wins'],
    [{ version: '5', country: 'BR' }, '75', 'the first that holds, past those that do not'],
    [{ playerId: id }, '20', 'a percentile range takes its lower edge'],
    [{ playerId: 'nobody-else-here' }, percentileOf('edge', 'nobody-else-here') === at ? '20' : '120', 'another player is elsewhere'],
  ];
  for (const [fields, expected, why] of cases) {
    assert.equal(evaluate(template, who(fields)).values.timeX2Speed, expected, `${why}: ${JSON.stringify(fields)}`);
  }
  const all = checkTemplate({ parameters: { a: { defaultValue: 'x', conditionalValues: { all: 'y' } } }, conditions: [{ name: 'all', percentile: { from: 0, to: 100 } }] }).template;
  assert.equal(evaluate(all, who({ playerId: id })).values.a, 'y', 'from 0 to 100 takes everyone');
  assert.equal(evaluate(all, who({})).values.a, 'x', 'a percentile never holds without a player');
});

test('templates the game would refuse, or that say nothing clear, are refused with the reason', () => {
  const cases = [
    [{ parameters: defaults({ timeX2Speed: '-5' }) }, /timeX2Speed default: "-5" refused: it must be 0 to 315360000 seconds/],
    [{ parameters: defaults({ timeToCheckShowPopupOffer: '0' }) }, /it must be 1 to 315360000 seconds/],
    [{ parameters: defaults({ timeAutoClick: '400000000' }) }, /it must be 0 to 315360000 seconds/],
    [{ parameters: defaults({ timeX2Speed: '1.5' }) }, /not a whole number/],
    [{ parameters: defaults({ a: '1' }), conditions: [{ name: 'c', percentile: { from: 10, to: 120 } }] }, /percentile "from" and "to" must be numbers from 0 to 100/],
    [{ parameters: { a: { defaultValue: '1', conditionalValues: { nowhere: '2' } } } }, /no condition named "nowhere"/],
    [{ parameters: defaults({ a: '1' }), conditions: [{ name: 'c', minVersion: '3', maxVersion: '2' }] }, /minVersion 3 is above maxVersion 2/],
    [{
      parameters: defaults({ a: '1' }),
      experiments: [
        { name: 'x', variants: [{ name: 'c', weight: 1, values: { a: '2' } }, { name: 't', weight: 1 }] },
        { name: 'y', variants: [{ name: 'c', weight: 1 }, { name: 't', weight: 1, values: { a: '3' } }] },
      ],
    }, /experiments "x" and "y" both set a while running/],
    [{ parameters: defaults({ a: '1' }), experiments: [{ name: 'x', variants: [{ name: 'only', weight: 1 }] }] }, /2 to 4 variants/],
  ];
  for (const [given, reason] of cases) assert.match(checkTemplate(given).error || '', reason, JSON.stringify(given));
  assert.equal(checkTemplate({ parameters: defaults({ timeX2Speed: '0', timeAutoClick: '315360000' }) }).error, undefined, 'the ends of the range are taken');
});

test('10,000 ids split within 2 % of the weights, each id to one variant', () => {
  const x = { name: 'pacing', salt: 'pacing', variants: [{ name: 'control', weight: 50 }, { name: 'fast', weight: 30 }, { name: 'slow', weight: 20 }] };
  const counts = { control: 0, fast: 0, slow: 0 };
  for (let i = 0; i < 10000; i++) counts[variantOf(x, `p${String(i + 1).padStart(6, '0')}`)]++;
  for (const v of x.variants) assert.ok(Math.abs(counts[v.name] / 10000 - v.weight / 100) <= 0.02, `${v.name}: ${counts[v.name]}`);
  assert.equal(variantOf(x, 'p000001'), variantOf({ ...x, variants: x.variants.map((v) => ({ ...v })) }, 'p000001'));
});

// ---- on a server

const headers = { Authorization: `Bearer ${OPERATOR_TOKEN}`, 'Content-Type': 'application/json' };
async function call(base, method, route, body) {
  const res = await fetch(`${base}${route}`, { method, headers, body: body === undefined ? undefined : JSON.stringify(body) });
  return { status: res.status, body: await res.json(), version: res.headers.get('x-remote-config-version') };
}
const fetchValues = async (base, query) => {
  const res = await fetch(`${base}/remote-config?${new URLSearchParams(query)}`);
  assert.equal(res.status, 200);
  return { values: await res.json(), version: Number(res.headers.get('x-remote-config-version')) };
};

async function newPlayer(base, appId = 1) {
  const socket = io(base, { transports: ['websocket'], reconnection: false, forceNew: true });
  await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
  const reply = await socket.timeout(10000).emitWithAck('init_session', { accessToken: null, platform: 2, version: 3, appId, launchCount: 1, timeZone: 'Europe/Paris', properties: [] });
  return { socket, id: reply.userInfo.id, token: reply.accessToken };
}

for (const store of ['embedded', 'redis']) {
  test(`versions, evaluation per player, rollback and applications apart, kept over a restart (${store} store)`, { timeout: 60000 }, async () => {
    const children = [];
    const sockets = [];
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rc-'));
    try {
      const config = path.join(dir, 'remote-config.json');
      fs.writeFileSync(config, JSON.stringify({ timeX2Speed: 120, offer: 'plain' }));
      fs.writeFileSync(path.join(dir, 'remote-config.2.json'), JSON.stringify({ gravity: 2 }));
      let storeArgs = ['--data', path.join(dir, 'state.jsonl')];
      if (store === 'redis') {
        const redis = await startRedis();
        children.push(redis.child);
        storeArgs = ['--redis', redis.url];
      }
      const start = async () => {
        const s = await startServer(['--remote-config', config, ...storeArgs], { captureStderr: true });
        children.push(s.child);
        return s;
      };
      let server = await start();
      let { base } = server;

      // Before any publish: the file, as version 1, read at every request.
      let got = await call(base, 'GET', '/admin/remote-config');
      assert.deepEqual(got.body, { version: 1, parameters: { timeX2Speed: { defaultValue: '120', conditionalValues: {} }, offer: { defaultValue: 'plain', conditionalValues: {} } }, conditions: [] });
      fs.writeFileSync(config, JSON.stringify({ timeX2Speed: 100, offer: 'plain' }));
      assert.deepEqual(await fetchValues(base, {}), { values: { timeX2Speed: '100', offer: 'plain' }, version: 1 });
      const version1 = (await call(base, 'GET', '/admin/remote-config')).body;

      // The operator token is needed.
      assert.equal((await fetch(`${base}/admin/remote-config`)).status, 401);
      assert.equal((await fetch(`${base}/admin/remote-config`, { method: 'PUT', body: '{}' })).status, 401);

      const a = await newPlayer(base);
      sockets.push(a.socket);
      const template = {
        parameters: {
          timeX2Speed: { defaultValue: '150', conditionalValues: { android3: '45', france: '80' } },
          offer: { defaultValue: 'plain', conditionalValues: { france: 'bold' } },
        },
        conditions: [{ name: 'android3', platforms: ['android'], minVersion: '3' }, { name: 'france', countries: ['FR'] }],
      };
      got = await call(base, 'PUT', '/admin/remote-config', { ...template, author: 'ana', note: 'faster boosts on android 3' });
      assert.equal(got.status, 200);
      assert.equal(got.body.version, 2);
      assert.deepEqual(got.body.diff.map((d) => d.path).sort(), ['conditions.android3', 'conditions.france', 'parameters.offer.conditionalValues.france',
        'parameters.timeX2Speed.conditionalValues.android3', 'parameters.timeX2Speed.conditionalValues.france', 'parameters.timeX2Speed.defaultValue']);
      // The file is no longer read.
      fs.writeFileSync(config, JSON.stringify({ timeX2Speed: 1 }));

      const cases = [
        [{}, { timeX2Speed: '150', offer: 'plain' }],
        [{ platform: 'android', version: '3.2' }, { timeX2Speed: '45', offer: 'plain' }],
        [{ platform: 'android', version: '2', country: 'FR' }, { timeX2Speed: '80', offer: 'bold' }],
        // The player's own record fills what the query leaves out (its
        // country from its time zone).
        [{ token: a.token }, { timeX2Speed: '80', offer: 'bold' }],
        [{ player: a.id, country: 'US' }, { timeX2Speed: '150', offer: 'plain' }],
      ];
      for (const [query, values] of cases) assert.deepEqual(await fetchValues(base, query), { values, version: 2 }, JSON.stringify(query));

      got = await call(base, 'PUT', '/admin/remote-config', { parameters: { timeX2Speed: { defaultValue: '-1' } } });
      assert.equal(got.status, 400);
      assert.match(got.body.error, /timeX2Speed default: "-1" refused/);

      // Another application is apart: its own file as its version 1, its own versions.
      assert.deepEqual((await call(base, 'GET', '/admin/remote-config?appId=2')).body.parameters, { gravity: { defaultValue: '2', conditionalValues: {} } });
      assert.equal((await call(base, 'PUT', '/admin/remote-config?appId=2', { parameters: defaults({ gravity: '3' }) })).body.version, 2);
      assert.deepEqual(await fetchValues(base, { appId: '2' }), { values: { gravity: '3' }, version: 2 });
      assert.equal((await call(base, 'GET', '/admin/remote-config')).body.version, 2);

      // Rollback: version 1's exact template, as version 3.
      got = await call(base, 'POST', '/admin/remote-config/rollback', { version: 1, author: 'ana' });
      assert.deepEqual(got.body.version, 3);
      assert.deepEqual((await call(base, 'GET', '/admin/remote-config')).body, { ...version1, version: 3 });
      assert.deepEqual(await fetchValues(base, { platform: 'android', version: '3' }), { values: { timeX2Speed: '100', offer: 'plain' }, version: 3 });
      assert.equal((await call(base, 'POST', '/admin/remote-config/rollback', { version: 9 })).status, 404);

      // After a restart: the same versions, the same history.
      const history = (await call(base, 'GET', '/admin/remote-config/history')).body.versions;
      assert.deepEqual(history.map((v) => [v.version, v.action, v.from, v.author]), [[1, 'initial', null, 'file'], [2, 'publish', null, 'ana'], [3, 'rollback', 1, 'ana']]);
      assert.equal(history[1].note, 'faster boosts on android 3');
      assert.match(history[2].at, /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/);
      for (const s of sockets) s.close();
      server.child.kill('SIGTERM');
      await exited(server.child);
      server = await start();
      ({ base } = server);
      assert.deepEqual((await call(base, 'GET', '/admin/remote-config/history')).body.versions, history);
      assert.deepEqual((await call(base, 'GET', '/admin/remote-config?version=2')).body, { version: 2, ...template });
      assert.deepEqual((await call(base, 'GET', '/admin/remote-config?appId=2')).body.version, 2);
    } finally {
      for (const s of sockets) s.close();
      for (const c of children) c.kill('SIGKILL');
      await Promise.all(children.map(exited));
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('a publish reaches the connected players of its application on every process of one Redis, and its reach is counted', { timeout: 60000 }, async () => {
  const children = [];
  const sockets = [];
  try {
    const redis = await startRedis();
    children.push(redis.child);
    const servers = [];
    for (let i = 0; i < 2; i++) {
      const s = await startServer(['--redis', redis.url, '--apps', '1,2'], { captureStderr: true });
      children.push(s.child);
      servers.push(s);
    }
    const heard = (socket) => {
      const got = [];
      socket.on('remote_config_updated', (message) => got.push(message));
      return got;
    };
    const players = [await newPlayer(servers[0].base), await newPlayer(servers[1].base), await newPlayer(servers[1].base, 2)];
    // A QA run of the game: it hears the publish too, and counts only when asked.
    const bot = io(servers[0].base, { transports: ['websocket'], reconnection: false, forceNew: true, query: { qa: 'autoplay' } });
    sockets.push(bot);
    await new Promise((resolve) => bot.once('connect', resolve));
    await bot.timeout(10000).emitWithAck('init_session', { accessToken: null, platform: 2, version: 3, appId: 1, launchCount: 1, properties: [] });
    sockets.push(...players.map((p) => p.socket));
    const got = players.map((p) => heard(p.socket));
    // A socket that never said who it is hears nothing.
    const stranger = io(servers[0].base, { transports: ['websocket'], reconnection: false, forceNew: true });
    sockets.push(stranger);
    await new Promise((resolve) => stranger.once('connect', resolve));
    const strangerGot = heard(stranger);

    assert.equal((await call(servers[0].base, 'PUT', '/admin/remote-config', { parameters: defaults({ timeX2Speed: '90' }) })).body.version, 2);
    assert.equal((await call(servers[1].base, 'PUT', '/admin/remote-config?appId=2', { parameters: defaults({ gravity: '3' }) })).body.version, 2);
    assert.equal((await call(servers[1].base, 'PUT', '/admin/remote-config', { parameters: defaults({ timeX2Speed: '80' }) })).body.version, 3);
    const until = async (list, n) => { while (list.length < n) await new Promise((r) => setTimeout(r, 10)); };
    await Promise.all([until(got[0], 2), until(got[1], 2), until(got[2], 1)]);
    assert.deepEqual(got[0], [{ version: 2 }, { version: 3 }], 'the player on the process that published, then on the other');
    assert.deepEqual(got[1], [{ version: 2 }, { version: 3 }], 'the player on the other process');
    assert.deepEqual(got[2], [{ version: 2 }], "the other application's player: its own publish only");
    assert.deepEqual(strangerGot, []);

    // Reach, from either process: who of the players online holds the version in force.
    assert.deepEqual((await call(servers[1].base, 'GET', '/admin/remote-config/reach')).body, { version: 3, online: 2, current: 0, byVersion: { 0: 2 } });
    await fetchValues(servers[0].base, { player: players[0].id });
    assert.deepEqual((await call(servers[1].base, 'GET', '/admin/remote-config/reach')).body, { version: 3, online: 2, current: 1, byVersion: { 0: 1, 3: 1 } });
    await fetchValues(servers[1].base, { player: players[1].id });
    assert.deepEqual((await call(servers[0].base, 'GET', '/admin/remote-config/reach')).body, { version: 3, online: 2, current: 2, byVersion: { 3: 2 } });
    assert.deepEqual((await call(servers[0].base, 'GET', '/admin/remote-config/reach?qa=1')).body, { version: 3, online: 3, current: 2, byVersion: { 0: 1, 3: 2 } });
  } finally {
    for (const s of sockets) s.close();
    for (const c of children) c.kill('SIGKILL');
    await Promise.all(children.map(exited));
  }
});

// ---- experiment tables and the funnel, from a seeded data file

const H = 3600 * 1000;
const D = 24 * H;
const iso = (ms) => new Date(ms).toISOString();

// Six players and one outside the experiment; times from `now`. Each
// player: its start c, when it was last seen, its variant (recorded at c
// unless `assignedAt`), its sessions [end, seconds] and log rows.
function seed(now) {
  const players = [
    {
      id: 'p000001', c: now - 3 * D, seen: now - H, variant: 'control', assignedAt: now - 3 * D + H,
      // The first session ended before it was recorded in the experiment.
      sessions: [[30 * 60000, 600], [2 * H, 100], [3 * H, 200]],
      log: [[10 * 60000, { event: 'log_ads', type: 'REWARDED', state: 'COMPLETE' }], [2 * H - 50000, { event: 'item_reached', item_id: '2' }],
        [2 * H, { event: 'log_ads', type: 'REWARDED', state: 'COMPLETE' }], [3 * H, { event: 'item_reached', item_id: '3' }],
        [3 * H, { event: 'log_ads', type: 'Rewarded', state: 'Complete' }], [3 * H, { event: 'sell', strength: '5', coins: '9' }],
        [3 * H, { event: 'item_bought', item_id: '3', price: '10', paid: 'coins' }]],
    },
    {
      id: 'p000002', c: now - 2 * D, seen: now - 2 * D + H, variant: 'control', sessions: [[H, 300]],
      log: [[H, { event: 'item_reached', item_id: '2' }], [H, { event: 'log_ads', type: 'REWARDED', state: 'SHOW' }],
        [H, { event: 'log_ads', type: 'INTERSTITIAL', state: 'COMPLETE' }]],
    },
    {
      id: 'p000003', c: now - 2 * H, seen: now - H, variant: 'control', sessions: [[10 * 60000, 50], [20 * 60000, 50], [30 * 60000, 50]],
      log: [[20 * 60000, { event: 'log_ads', type: 'REWARDED', state: 'COMPLETE' }]],
    },
    {
      id: 'p000004', c: now - 3 * D, seen: now - 1.5 * D, variant: 'fast', sessions: [[H, 400]],
      log: [[H - 200000, { event: 'item_reached', item_id: '2' }], ...[1, 2, 3].map(() => [H, { event: 'log_ads', type: 'REWARDED', state: 'COMPLETE' }])],
    },
    {
      id: 'p000005', c: now - 2 * D, seen: now - 10 * 60000, variant: 'fast', sessions: [[H, 100], [2 * H, 300]],
      log: [[H, { event: 'item_reached', item_id: '2' }], [2 * H - 150000, { event: 'item_reached', item_id: '3' }], [2 * H, { event: 'item_reached', item_id: '4' }],
        [2 * H, { event: 'log_ads', type: 'REWARDED', state: 'COMPLETE' }], [2 * H, { event: 'upgrade', track: 'lifting_speed', level: '2', price: '5', paid: 'ad' }]],
    },
    {
      id: 'p000006', c: now - D - H, seen: now - D, variant: 'fast', qa: 'autoplay', sessions: [[10 * 60000, 1000]], log: [[10 * 60000, { event: 'item_reached', item_id: '9' }]],
    },
    { id: 'p000007', c: now - 5 * D, seen: now - 4 * D, variant: null, sessions: [], log: [] },
  ];
  const template = {
    parameters: { timeX2Speed: { defaultValue: '120', conditionalValues: {} } },
    conditions: [],
    experiments: [{
      name: 'boost', salt: 'boost', status: 'running', startedAt: iso(now - 4 * D),
      variants: [{ name: 'control', weight: 50, values: {} }, { name: 'fast', weight: 50, values: { timeX2Speed: '60' } }],
    }],
  };
  const lines = [{ state: 2, nextPlayer: 8 }];
  let n = 0;
  for (const p of players) {
    const qa = p.qa || null;
    lines.push({
      app: 1,
      player: {
        id: p.id, tokenHash: null, country: 'FR', packageName: null, advertId: null, timeZone: null, qa, createdAt: p.c, lastSeenAt: p.seen,
        platform: 2, version: 3, appId: 1, launchCount: 1, remoteConfigId: null, returned: true, properties: {},
      },
    });
    for (const [end, seconds] of p.sessions) {
      lines.push({ app: 1, session: { id: `s${++n}`, playerId: p.id, sessionTime: seconds, launchCount: 1, actions: [], updatedAt: p.c + end, qa } });
    }
    for (const [at, pairs] of p.log) lines.push({ app: 1, log: { playerId: p.id, at: p.c + at, ...(qa ? { qa } : {}), ...pairs } });
  }
  // Sessions and log rows are kept in the order they came.
  const rest = lines.slice(1).filter((l) => !l.player);
  rest.sort((a, b) => ((a.session ? a.session.updatedAt : a.log.at) - (b.session ? b.session.updatedAt : b.log.at)));
  const out = [lines[0], ...lines.slice(1).filter((l) => l.player), ...rest];
  out.push({ app: 1, remoteConfig: { version: 1, at: iso(now - 4 * D), author: 'ana', note: 'boost test', action: 'publish', from: null, template, diff: [] } });
  for (const p of players) {
    if (p.variant) out.push({ app: 1, assignment: { experiment: 'boost', playerId: p.id, variant: p.variant, at: iso(p.assignedAt || p.c) } });
  }
  return out.map((l) => JSON.stringify(l)).join('\n') + '\n';
}

test('the experiment table and the funnel from a seeded store, against figures computed by hand', { timeout: 60000 }, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rc-tables-'));
  let server = null;
  try {
    const data = path.join(dir, 'state.jsonl');
    fs.writeFileSync(data, seed(Date.now()));
    // Sessions are kept for 30 days here (a day by default).
    server = await startServer(['--data', data, '--session-idle', String(30 * 86400)], { captureStderr: true });
    const { body } = await call(server.base, 'GET', '/admin/remote-config/experiments');
    assert.equal(body.experiments.length, 1);
    const [x] = body.experiments;
    assert.equal(x.control, 'control');
    assert.equal(x.sessionsFrom, x.startedAt, 'every session since the start is held (30 days)');
    const [control, fast] = x.variants;
    assert.deepEqual([control.players, fast.players], [3, 2], 'the QA run is left out');
    // By hand, control then fast: the values per player (per session for the
    // length) counted from when each was recorded, their mean m, sample
    // deviation s, and m ± 1.96 s / √n; the difference d = m_fast − m_control
    // ± 1.96 √(s_f²/n_f + s_c²/n_c).
    //   sessions per player  [2,1,3] m 2 s 1            [1,2] m 1.5 s √0.5
    //   session length       [100,200,300,50,50,50] m 125 s √10750   [400,100,300] m 266.67 s √23333.3
    //   rewarded ads         [2,0,1] m 1 s 1            [3,1] m 2 s √2
    //   items reached        [2,1,0] m 1 s 1            [1,3] m 2 s √2
    //   day-1 retention      p1 1, p2 0 (p3 started 2 h ago)   p4 1, p5 1
    const expected = {
      sessionsPerPlayer: [[2, 0.868414, 3.131586], [1.5, 0.520018, 2.479982], [-0.5, -1.996947, 0.996947]],
      meanSessionLength: [[125, 42.03848, 207.96152], [266.666667, 93.814091, 439.519243], [141.666667, -50.063943, 333.397277]],
      rewardedAdsPerPlayer: [[1, -0.131586, 2.131586], [2, 0.040036, 3.959964], [1, -1.263171, 3.263171]],
      itemsReachedPerPlayer: [[1, -0.131586, 2.131586], [2, 0.040036, 3.959964], [1, -1.263171, 3.263171]],
      day1Retention: [[0.5, -0.479982, 1.479982], [1, 1, 1], [0.5, -0.479982, 1.479982]],
    };
    const near = (got, want, what) => want.forEach((w, i) => assert.ok(Math.abs(got[i] - w) < 1e-5, `${what}: ${JSON.stringify(got)} against ${JSON.stringify(want)}`));
    for (const [metric, [c, f, d]] of Object.entries(expected)) {
      const mc = control.metrics[metric];
      const mf = fast.metrics[metric];
      near([mc.value, mc.low, mc.high], c, `${metric} control`);
      near([mf.value, mf.low, mf.high], f, `${metric} fast`);
      near([mf.diff.value, mf.diff.low, mf.diff.high], d, `${metric} difference`);
      assert.equal(mc.diff, undefined, 'the control has no difference from itself');
    }
    assert.equal((await call(server.base, 'GET', '/admin/remote-config/experiments?qa=1')).body.experiments[0].variants[1].players, 3);

    // The funnel: players per item and the median of their play time to it
    // (item 2: p1 650 s, p2 300, p4 200, p5 100; item 3: p1 900, p5 250;
    // item 4: p5 400); where the players not seen for a day stopped (p2 and
    // p4 at item 2, p7 before any).
    const funnel = (await call(server.base, 'GET', '/admin/funnel')).body;
    assert.deepEqual(funnel.items, [{ item: 2, players: 4, medianPlaySeconds: 250 }, { item: 3, players: 2, medianPlaySeconds: 575 }, { item: 4, players: 1, medianPlaySeconds: 400 }]);
    assert.deepEqual(funnel.stops, [{ item: 0, players: 1 }, { item: 2, players: 2 }]);
    assert.deepEqual(funnel.events, { sell: 1, item_bought: 1, upgrade: 1, item_reached: 7 });
    assert.equal(funnel.playTime.counts.reduce((s, k) => s + k, 0), 4);
    const withQa = (await call(server.base, 'GET', '/admin/funnel?qa=1')).body;
    assert.deepEqual(withQa.items.at(-1), { item: 9, players: 1, medianPlaySeconds: 1000 });

    // Stopped with its winner rolled out: a new version whose default is the winner's.
    const stopped = await call(server.base, 'POST', '/admin/remote-config/experiments/stop', { name: 'boost', winner: 'fast', author: 'ana' });
    assert.equal(stopped.body.version, 2);
    const now = (await call(server.base, 'GET', '/admin/remote-config')).body;
    assert.equal(now.parameters.timeX2Speed.defaultValue, '60');
    assert.deepEqual([now.experiments[0].status, now.experiments[0].winner], ['stopped', 'fast']);
    assert.deepEqual((await fetchValues(server.base, { player: 'p000001' })).values, { timeX2Speed: '60' });
    const history = (await call(server.base, 'GET', '/admin/remote-config/history')).body.versions;
    assert.deepEqual(history.map((v) => v.action), ['publish', 'rollout']);
  } finally {
    if (server) {
      server.child.kill('SIGKILL');
      await exited(server.child);
    }
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('automatic bins: round linear bins over a narrow range, 1-2-5 steps on a log scale over a wide one', () => {
  const { autoBins } = require(path.join(lib, 'remote_config_tables.js'));
  const narrow = autoBins([103, 118, 141, 167, 199]);
  assert.equal(narrow.scale, 'linear');
  assert.ok(narrow.edges[0] <= 103 && narrow.edges.at(-1) > 199);
  assert.equal(narrow.counts.reduce((s, k) => s + k, 0), 5);
  // One bot far past the players still leaves the players' bins apart.
  const wide = autoBins([3, 4, 12, 15, 40, 90000]);
  assert.equal(wide.scale, 'logarithmic');
  assert.deepEqual(wide.edges.slice(0, 6), [0, 1, 2, 5, 10, 20]);
  // [0,1) [1,2) [2,5) [5,10) [10,20) [20,50)
  assert.deepEqual(wide.counts.slice(0, 6), [0, 0, 2, 0, 2, 1]);
  assert.equal(wide.counts.at(-1), 1);
});

for (const store of ['embedded', 'redis']) {
  test(`a player keeps its variant across fetches, a change of weights and a restart (${store} store)`, { timeout: 60000 }, async () => {
    const children = [];
    const sockets = [];
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rc-sticky-'));
    try {
      let storeArgs = ['--data', path.join(dir, 'state.jsonl')];
      if (store === 'redis') {
        const redis = await startRedis();
        children.push(redis.child);
        storeArgs = ['--redis', redis.url];
      }
      const start = async () => {
        const s = await startServer(storeArgs, { captureStderr: true });
        children.push(s.child);
        return s;
      };
      let server = await start();
      const players = [];
      for (let i = 0; i < 20; i++) players.push(await newPlayer(server.base));
      for (const p of players) p.socket.close();
      const experiment = (weights) => ({
        parameters: { timeX2Speed: { defaultValue: '120' } },
        experiments: [{ name: 'boost', variants: [{ name: 'control', weight: weights[0] }, { name: 'fast', weight: weights[1], values: { timeX2Speed: '60' } }] }],
      });
      assert.equal((await call(server.base, 'PUT', '/admin/remote-config', experiment([50, 50]))).status, 200);
      const values = async () => Promise.all(players.map(async (p) => (await fetchValues(server.base, { token: p.token })).values.timeX2Speed));
      const first = await values();
      assert.deepEqual(new Set(first), new Set(['120', '60']), 'both variants among 20 players');
      assert.deepEqual(await values(), first, 'the same at the next fetch');
      // Weights that would put nearly everyone in "fast": the recorded variants stay.
      assert.equal((await call(server.base, 'PUT', '/admin/remote-config', experiment([1, 99]))).status, 200);
      assert.deepEqual(await values(), first);
      server.child.kill('SIGTERM');
      await exited(server.child);
      server = await start();
      assert.deepEqual(await values(), first, 'after a restart');
      const table = (await call(server.base, 'GET', '/admin/remote-config/experiments')).body.experiments[0];
      assert.deepEqual(table.variants.map((v) => v.players), [first.filter((v) => v === '120').length, first.filter((v) => v === '60').length]);
    } finally {
      for (const s of sockets) s.close();
      for (const c of children) c.kill('SIGKILL');
      await Promise.all(children.map(exited));
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('versions and recorded variants go through --export and --import, from the embedded store to Redis, with the same tables on both', { timeout: 60000 }, async () => {
  const { spawn } = require('node:child_process');
  const serverJs = path.resolve(__dirname, '..', '..', 'tools', 'devserver', 'server.js');
  const runOnce = (args) => new Promise((resolve) => {
    const child = spawn(process.execPath, [serverJs, ...args], { stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => { stderr += d; });
    child.on('exit', (code) => resolve({ code, stderr }));
  });
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'rc-export-'));
  const children = [];
  try {
    const data = path.join(dir, 'state.jsonl');
    fs.writeFileSync(data, seed(Date.now()));
    const exported = path.join(dir, 'export.jsonl');
    assert.equal((await runOnce(['--data', data, '--export', exported])).code, 0);
    const redis = await startRedis();
    children.push(redis.child);
    const imported = await runOnce(['--redis', redis.url, '--import', exported]);
    assert.equal(imported.code, 0, imported.stderr);
    // The same figures on both stores, each keeping the sessions.
    const keeping = ['--session-idle', String(30 * 86400)];
    const onRedis = await startServer(['--redis', redis.url, ...keeping], { captureStderr: true });
    children.push(onRedis.child);
    const embedded = await startServer(['--data', data, ...keeping], { captureStderr: true });
    children.push(embedded.child);
    for (const route of ['/admin/remote-config/experiments', '/admin/funnel', '/admin/funnel?qa=1']) {
      const [a, b] = await Promise.all([call(onRedis.base, 'GET', route), call(embedded.base, 'GET', route)]);
      assert.deepEqual(a.body, b.body, route);
    }
    // (Before a server that keeps sessions a day prunes the older ones.)
    for (const s of [onRedis, embedded]) {
      s.child.kill('SIGKILL');
      await exited(s.child);
    }
    const server = await startServer(['--redis', redis.url], { captureStderr: true });
    children.push(server.child);
    const history = (await call(server.base, 'GET', '/admin/remote-config/history')).body.versions;
    assert.deepEqual(history.map((v) => [v.version, v.author, v.note]), [[1, 'ana', 'boost test']]);
    const table = (await call(server.base, 'GET', '/admin/remote-config/experiments')).body.experiments[0];
    assert.deepEqual(table.variants.map((v) => v.players), [3, 2]);
    // Started four days ago, on a server keeping idle sessions a day: the
    // session figures hold from a day ago.
    const from = Date.parse(table.sessionsFrom);
    assert.ok(from > Date.parse(table.startedAt) && Math.abs(from - (Date.now() - D)) < 60000, table.sessionsFrom);
    // The recorded variant wins over the hash on Redis too: p000003 was recorded
    // in control, where its hash alone would put it in fast.
    const got = (await fetchValues(server.base, { player: 'p000003' })).values.timeX2Speed;
    assert.equal(got, '120');
  } finally {
    for (const c of children) c.kill('SIGKILL');
    await Promise.all(children.map(exited));
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('bad requests to the operator routes are answered with the reason and change nothing', { timeout: 60000 }, async () => {
  const server = await startServer([], { captureStderr: true });
  try {
    const raw = async (method, route, body, extra = {}) => {
      const res = await fetch(`${server.base}${route}`, { method, headers: { ...headers, ...extra }, body });
      return { status: res.status, body: await res.json() };
    };
    const cases = [
      ['PUT', '/admin/remote-config', '{"parameters": ', 400, /not JSON/],
      ['PUT', '/admin/remote-config', JSON.stringify({ parameters: { a: { defaultValue: 'x'.repeat(2 * 1024 * 1024) } } }), 413, /over 1048576 bytes/],
      ['PUT', '/admin/remote-config', '[]', 400, /a template is a JSON object/],
      ['PUT', '/admin/remote-config', '{"parameters": {"__proto__": {"defaultValue": "1"}}}', 400, /parameter "__proto__": a name is/],
      ['PUT', '/admin/remote-config', '{"parameters": {"a": {"defaultValue": "1"}}, "conditions": [{"name": "__proto__"}]}', 400, /not __proto__/],
      ['PUT', '/admin/remote-config', '{"parameters": {"a": {"defaultValue": "1"}}}', 200, null],
      ['POST', '/admin/remote-config/rollback', '{"version": "1"}', 400, /"version": N/],
      ['POST', '/admin/remote-config/experiments/stop', '{"name": "none"}', 404, /no experiment "none"/],
      ['DELETE', '/admin/remote-config', undefined, 405, /takes GET, PUT/],
      ['GET', '/admin/nothing', undefined, 404, /not found/],
      ['GET', '/admin/remote-config?appId=x', undefined, 404, /no such application/],
      ['GET', '/admin/remote-config?version=99', undefined, 404, /no version 99/],
    ];
    for (const [method, route, body, status, reason] of cases) {
      const got = await raw(method, route, body);
      assert.equal(got.status, status, `${method} ${route}: ${JSON.stringify(got.body).slice(0, 200)}`);
      if (reason) assert.match(got.body.error, reason, `${method} ${route}`);
    }
    // The one well-formed publish is the only new version.
    const now = (await call(server.base, 'GET', '/admin/remote-config')).body;
    assert.equal(now.version, 2);
    assert.deepEqual(Object.keys(now.parameters), ['a']);
    // A fetch naming nobody the store holds, or with values that are none, gets the defaults.
    for (const query of [{ player: 'x'.repeat(5000) }, { token: 'not-a-token' }, { version: '1..2', platform: '', country: '???' }]) {
      assert.deepEqual((await fetchValues(server.base, query)).values, { a: '1' }, JSON.stringify(query).slice(0, 80));
    }
  } finally {
    server.child.kill('SIGKILL');
    await exited(server.child);
  }
});
