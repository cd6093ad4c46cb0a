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

test('a publish reaches the connected players of its application on every process of one Redis', { timeout: 60000 }, async () => {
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
  } finally {
    for (const s of sockets) s.close();
    for (const c of children) c.kill('SIGKILL');
    await Promise.all(children.map(exited));
  }
});
