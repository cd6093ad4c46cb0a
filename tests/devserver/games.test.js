'use strict';
// Several games on one devserver, told apart by the appId of init_session:
// two applications never meet in boards, players, sessions, report marks,
// remote config or the dashboard's snapshot, on either store; an
// application the server was not told to serve (--apps) is refused, and an
// init_session without an appId is the default application's.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startServer, startRedis, exited, io, debugState, OPERATOR_TOKEN, connect } = require('./devserver_process');

const ask = (socket, event, message, id) => socket.timeout(10000).emitWithAck(event, message, ...(id ? [id] : []));

for (const store of ['embedded', 'redis']) {
  test(`two applications never meet in boards, players, sessions, marks, remote config or the dashboard (${store} store)`,
    { timeout: 60000 }, async () => {
      const children = [];
      const sockets = [];
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'games-'));
      try {
        const config = path.join(dir, 'remote-config.json');
        fs.writeFileSync(config, JSON.stringify({ gravity: 1, offer: 'plain' }));
        fs.writeFileSync(path.join(dir, 'remote-config.2.json'), JSON.stringify({ gravity: 2 }));
        let storeArgs = [];
        if (store === 'redis') {
          const redis = await startRedis();
          children.push(redis.child);
          storeArgs = ['--redis', redis.url];
        }
        const server = await startServer(['--debug', '--apps', '1,2=Sky Run', '--remote-config', config, ...storeArgs],
          { dashboard: true, captureStderr: true });
        children.push(server.child);
        const player = async (appId, accessToken = null) => {
          const socket = await connect(server.base);
          sockets.push(socket);
          const message = { accessToken, platform: 4, launchCount: 1, properties: ['bestHeightFt'] };
          if (appId !== undefined) message.appId = appId;
          const reply = await ask(socket, 'init_session', message);
          return { socket, reply, id: reply.userInfo && reply.userInfo.id, token: reply.accessToken };
        };
        const a = await player(1);
        const b = await player(2);
        for (const [p, height] of [[a, '10'], [b, '20']]) {
          assert.equal((await ask(p.socket, 'update_property', { keyValues: { bestHeightFt: height }, properties: [] }, { install: 'same', seq: 1 })).ok, true);
          assert.deepEqual(await ask(p.socket, 'log', { event: 'lift', by: p.id }, { install: 'same', seq: 2 }), { ok: true });
        }
        const board = async (p) => (await ask(p.socket, 'leader_board', { leaderBoardId: 0, from: 0, to: 10, properties: [] })).userInfos.map((u) => u.id);
        assert.deepEqual(await board(a), [a.id]);
        assert.deepEqual(await board(b), [b.id]);
        // The other game's player is no one here.
        assert.equal((await ask(a.socket, 'user_info', { userId: b.id, properties: [] })).userInfo, null);
        assert.match((await ask(a.socket, 'fetch_rank', { leaderBoardId: 0, userId: b.id })).error, /unknown player/);
        // Its token too: in application 1 it makes a new player, in its own it is b.
        const stranger = await player(1, b.token);
        assert.notEqual(stranger.id, b.id);
        assert.equal((await player(2, b.token)).id, b.id);
        // Without an appId: the default application, which a sees.
        const plain = await player(undefined);
        assert.deepEqual(await board(plain), [a.id]);
        // An application this server does not serve is refused, and its socket introduced to no one.
        const other = await player(3);
        assert.match(other.reply.error, /application 3, which this server does not serve/);
        assert.match((await ask(other.socket, 'log', { event: 'x' })).error, /before init_session/);
        // A session id of the other game starts a session of this one.
        const { id: bSession } = await ask(b.socket, 'game_session', { sessionId: null, sessionTime: 5, launchCount: 1, actions: [] });
        const { id: aSession } = await ask(a.socket, 'game_session', { sessionId: bSession, sessionTime: 6, launchCount: 1, actions: [] });
        assert.notEqual(aSession, bSession);

        const st = await debugState(server.base);
        // The same install's reports were stored in each, not taken for copies.
        assert.deepEqual([st.installs.same, st.installs['same@2']], [{ seq: 2, stored: 2 }, { seq: 2, stored: 2 }]);
        assert.equal(st.log.filter((r) => r.event === 'lift').length, 2);

        const remote = async (query) => {
          const res = await fetch(`${server.base}/remote-config${query}`);
          return [res.status, await res.json()];
        };
        assert.deepEqual(await remote(''), [200, { gravity: '1', offer: 'plain' }]);
        assert.deepEqual(await remote('?appId=1'), [200, { gravity: '1', offer: 'plain' }]);
        assert.deepEqual(await remote('?appId=2'), [200, { gravity: '2' }]);
        assert.equal((await remote('?appId=3'))[0], 404);

        const dashboard = await connect(`${server.base}/dashboard`, { auth: { token: OPERATOR_TOKEN } });
        sockets.push(dashboard);
        const snapshot = (app) => dashboard.timeout(10000).emitWithAck('snapshot', { app });
        const [one, two] = [await snapshot(1), await snapshot(2)];
        assert.deepEqual([one.app, two.app], [{ id: 1, name: 'Tarvel Lift' }, { id: 2, name: 'Sky Run' }]);
        assert.deepEqual(two.apps, [{ id: 1, name: 'Tarvel Lift' }, { id: 2, name: 'Sky Run' }]);
        const seen = (snap) => ({
          online: snap.players.online.map((p) => p.id).sort(),
          board: snap.boards[0].rows.map((r) => r.id),
          sessions: snap.sessions.map((s) => s.playerId),
          events: snap.events.map((e) => e.by),
          config: snap.remoteConfig.values,
        });
        assert.deepEqual(seen(two), { online: [b.id], board: [b.id], sessions: [b.id], events: [b.id], config: { gravity: '2' } });
        assert.deepEqual(seen(one), {
          online: [a.id, stranger.id, plain.id].sort(), board: [a.id], sessions: [a.id], events: [a.id], config: { gravity: '1', offer: 'plain' },
        });
        assert.match((await dashboard.timeout(10000).emitWithAck('player', { id: b.id, app: 1 })).error, /no player/);
        assert.equal((await dashboard.timeout(10000).emitWithAck('player', { id: b.id, app: 2 })).player.id, b.id);
      } finally {
        for (const s of sockets) s.close();
        for (const c of children.reverse()) {
          c.kill('SIGKILL');
          await exited(c);
        }
        fs.rmSync(dir, { recursive: true, force: true });
      }
    });
}
