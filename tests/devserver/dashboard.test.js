'use strict';
// The studio dashboard in a real browser: Debian's chromium, driven by
// puppeteer-core, against tools/devserver started on a free loopback port.
// A game client made with socket.io-client plays a little while the page
// watches; once with the embedded store and once with the state in a
// redis-server of its own on another free loopback port. QA runs of the game
// (handshake query qa=...) stay off the page until its "Show QA runs" switch
// is on. Run by ctest (tests/CMakeLists.txt); on its own:
//   node --test tests/devserver/
// TARVEL_TEST_OUTPUT names the folder the screenshot goes to.

const { describe, test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');

const devserverDir = path.resolve(__dirname, '..', '..', 'tools', 'devserver');
const requireDev = createRequire(path.join(devserverDir, 'package.json'));
const puppeteer = requireDev('puppeteer-core');
const { io } = requireDev('socket.io-client');
const { startRedis: startRedisServer } = require('./devserver_process');

const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const outputDir = process.env.TARVEL_TEST_OUTPUT || fs.mkdtempSync(path.join(os.tmpdir(), 'dashboard-'));
// How long a change may take to show before a test gives up. What it takes
// (well under a second) is measured by tools/devserver/bench/dashboard_latency.js,
// not asserted here: the machine running the suite is shared.
const LIVE_MS = 5000;

// A temporary folder removed when the test process ends.
const scratchDirs = [];
process.on('exit', () => { for (const d of scratchDirs) fs.rmSync(d, { recursive: true, force: true }); });
function scratchDir(prefix) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  scratchDirs.push(dir);
  return dir;
}
// How long a page cut off from the network may take to be back once it is on
// again: socket.io's retries back off up to 5 s, give or take half.
const RECONNECT_MS = 15000;
const PANELS = ['panel-players', 'panel-sessions', 'panel-events', 'panel-board', 'panel-config',
  'panel-chart-events', 'panel-chart-sessions', 'panel-chart-heights'];

let browser;
let server;
let base;
let dashboardAddress;
let serverStderr;
let serverArgs;
let page;
let pageErrors;
const clients = [];
const children = [];

async function startRedis() {
  const redis = await startRedisServer();
  children.push(redis.child);
  return redis.url;
}

function startServer(configFile, extraArgs) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(devserverDir, 'server.js'), '--host', '127.0.0.1', '--port', '0',
      '--remote-config', configFile, '--log-format', 'text', ...extraArgs], { stdio: ['ignore', 'pipe', 'pipe'] });
    children.push(child);
    let out = '';
    let err = '';
    child.stderr.on('data', (d) => { err += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const listening = /devserver listening on (http:\/\/127\.0\.0\.1:\d+)\//.exec(out);
      const dashboard = /devserver dashboard on (\S+)\n/.exec(out);
      if (listening && (dashboard || extraArgs.includes('--no-dashboard'))) {
        resolve({ child, base: listening[1], dashboard: dashboard && dashboard[1], stdout: () => out, stderr: () => err });
      }
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}: ${err}`)));
  });
}

function connected(url, options) {
  return new Promise((resolve, reject) => {
    const socket = io(url, { transports: ['websocket'], reconnection: false, ...options });
    clients.push(socket);
    socket.on('connect', () => resolve(socket));
    socket.on('connect_error', (e) => reject(e));
  });
}

const ask = (socket, name, message) => socket.timeout(5000).emitWithAck(name, message);

async function newGamePlayer(launchCount, server = base, query = {}) {
  const socket = await connected(server, { path: '/socket.io/', query });
  const reply = await ask(socket, 'init_session', {
    accessToken: null, platform: 4, version: 10, timeZone: 'Europe/Paris', advertId: null,
    remoteConfigId: 0, launchCount, packageName: 'com.tarvel.lift', appId: 1, properties: ['bestHeightFt'],
  });
  return { socket, id: reply.userInfo.id };
}

before(async () => {
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
});

after(async () => {
  for (const c of clients) c.close();
  if (browser) await browser.close();
  for (const child of children.reverse()) child.kill('SIGTERM');
});

// A fresh server (and page) for each store.
async function startDashboard(useRedis) {
  const configFile = path.join(scratchDir('rc-'), 'remote-config.json');
  fs.writeFileSync(configFile, JSON.stringify({ interstitialCapping: 45, offerItemPrice: 900 }));
  const extraArgs = useRedis ? ['--redis', await startRedis()] : [];
  serverArgs = [configFile, extraArgs];
  ({ child: server, base, dashboard: dashboardAddress, stderr: serverStderr } = await startServer(configFile, extraArgs));
  pageErrors = [];
  page = await browser.newPage();
  await page.setViewport({ width: 1400, height: 1400 });
  page.on('console', (m) => { if (m.type() === 'error') pageErrors.push(`console: ${m.text()}`); });
  page.on('pageerror', (e) => pageErrors.push(`page: ${e.message}`));
  page.on('requestfailed', (r) => pageErrors.push(`request: ${r.url()} ${r.failure().errorText}`));
  page.on('response', (r) => { if (r.status() >= 400) pageErrors.push(`response: ${r.status()} ${r.url()}`); });
}

for (const store of ['embedded', 'redis']) {
  describe(`with the ${store} store`, () => {
    before(() => startDashboard(store === 'redis'));
    after(async () => {
      await page.close();
      server.kill('SIGTERM');
    });

    test('the printed address opens a live dashboard without console errors and drops the token from the address', { timeout: 30000 }, async () => {
      assert.match(dashboardAddress, /^http:\/\/127\.0\.0\.1:\d+\/dashboard#token=[\w-]{20,}$/);
      await page.goto(dashboardAddress, { waitUntil: 'load' });
      await page.waitForSelector('#status.live', { timeout: 5000 });
      assert.equal(new URL(page.url()).hash, '');
      await page.waitForFunction(() => document.querySelectorAll('#config-rows tr').length === 2, { timeout: 5000 });
      const config = await page.$$eval('#config-rows tr', (rows) => rows.map((r) => r.textContent));
      assert.deepEqual(config, ['interstitialCapping45', 'offerItemPrice900']);
      assert.deepEqual(pageErrors, []);
    });

    test('a player, an event and a score sent by a game client show live, and the stream filters by name', { timeout: 30000 }, async () => {
      await page.waitForSelector('#status.live', { timeout: 5000 });
      const player = await newGamePlayer(3);
      player.socket.emit('log', { event: 'item_bought', item: 'anvil', price: '1200', note: '<img src=x>\nsecond line' });
      await ask(player.socket, 'update_property', { keyValues: { bestHeightFt: '77' }, properties: null });
      await page.waitForFunction((id) => {
        const online = document.querySelector(`#online-rows tr[data-player="${id}"]`);
        const event = [...document.querySelectorAll('#event-rows li')].find((li) => li.dataset.event === 'item_bought');
        const board = document.querySelector(`#board-rows tr[data-player="${id}"]`);
        return online && event && event.textContent.includes(id) && event.textContent.includes('item=anvil') &&
          board && board.textContent.includes('77');
      }, { timeout: LIVE_MS }, player.id);
      assert.equal(await page.$eval('#online-count', (e) => e.textContent), '1');
      // Texts from a game client are shown as text, and kept on one terminal line.
      assert.equal(await page.$$eval('#event-rows img', (imgs) => imgs.length), 0);
      assert.match(await page.$eval('#event-rows li[data-event="item_bought"]', (e) => e.textContent), /note=<img src=x>\nsecond line/);
      assert.ok(serverStderr().includes(`devserver: ${player.id} log item_bought item=anvil price=1200 note=<img src=x> second line\n`),
        serverStderr());
      assert.ok(!/accessToken/.test(serverStderr()));

      await ask(player.socket, 'game_session', { sessionTime: 95.5, launchCount: 3, sessionId: null, actions: [] });
      player.socket.emit('log', { event: 'ad_show', placement: 'x2_speed' });
      await page.waitForFunction(() => document.querySelectorAll('#event-rows li[data-event="ad_show"]').length === 1 &&
        document.querySelector('#session-rows').textContent.includes('1:36'), { timeout: LIVE_MS });
      await page.select('#event-filter', 'item_bought');
      const shown = await page.$$eval('#event-rows li', (rows) => rows.map((r) => r.dataset.event));
      assert.deepEqual(shown, ['item_bought']);
      await page.select('#event-filter', '');

      player.socket.close();
      await page.waitForFunction(() => document.querySelector('#online-count').textContent === '0', { timeout: LIVE_MS });
      assert.equal(await page.$eval('#today-count', (e) => e.textContent), '1');
    });

    test('the search finds a player by id with its rank', { timeout: 30000 }, async () => {
      const player = await newGamePlayer(1);
      await ask(player.socket, 'update_property', { keyValues: { bestHeightFt: '12' }, properties: null });
      await page.type('#player-search-input', player.id);
      // Sent from the keyboard: the new player's snapshot can move the panels
      // at any moment now, so a click aimed at the button could land beside it.
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => !document.querySelector('#player-result').hidden, { timeout: LIVE_MS });
      const shown = await page.$$eval('#player-result dt', (dts) => Object.fromEntries(dts.map((dt) => [dt.textContent, dt.nextElementSibling.textContent])));
      assert.equal(shown.player, `${player.id} (online)`);
      assert.equal(shown['rank on #0'], '2 (bestHeightFt)');
      assert.equal(shown.country, 'FR');
      assert.equal(shown.bestHeightFt, '12');
    });

    test('a search made while the page is offline says so and is answered once the page is back', { timeout: 30000 }, async () => {
      const errorsBefore = pageErrors.length;
      await page.setOfflineMode(true);
      try {
        await page.waitForFunction(() => document.querySelector('#status').textContent === 'reconnecting…', { timeout: LIVE_MS });
        const player = await newGamePlayer(2);
        await page.$eval('#player-search-input', (input) => { input.value = ''; });
        await page.type('#player-search-input', player.id);
        await page.click('#player-search button');
        await page.waitForFunction((id) => document.querySelector('#player-search-note').textContent ===
          `not connected: the search for ${id} is sent once the dashboard is back`, { timeout: LIVE_MS }, player.id);
        // The box still shows the player found before.
        assert.doesNotMatch(await page.$eval('#player-result', (e) => e.textContent), new RegExp(player.id));
        await page.setOfflineMode(false);
        // socket.io tries again after 1 s, doubling up to 5 s, each give or take half.
        await page.waitForFunction((id) => document.querySelector('#player-result dd') &&
          document.querySelector('#player-result dd').textContent === `${id} (online)`, { timeout: RECONNECT_MS }, player.id);
        assert.equal(await page.$eval('#player-search-note', (e) => e.textContent), '');
      } finally {
        await page.setOfflineMode(false);
      }
      // What the browser reported while offline is the socket's own requests failing.
      const offline = pageErrors.splice(errorsBefore);
      for (const e of offline) assert.match(e, /socket\.io|ERR_INTERNET_DISCONNECTED/, e);
    });

    test('the dashboard namespace refuses a socket without the right token', { timeout: 30000 }, async () => {
      const token = new URL(dashboardAddress).hash.slice('#token='.length);
      for (const auth of [{}, { token: 'not-the-token' }, { token: token.slice(0, -1) }, { token: `${token}x` }]) {
        await assert.rejects(connected(`${base}/dashboard`, { path: '/socket.io/', auth }), /dashboard token refused/);
      }
      const admitted = await connected(`${base}/dashboard`, { path: '/socket.io/', auth: { token } });
      const snapshot = await ask(admitted, 'snapshot', {});
      assert.ok(snapshot.players.todayCount >= 1);
      // A game client asking the dashboard's question on its own namespace gets nothing of it.
      const game = await newGamePlayer(1);
      assert.deepEqual(await ask(game.socket, 'snapshot', {}), { error: 'unknown event snapshot' });

      const refusedPage = await browser.newPage();
      await refusedPage.goto(`${base}/dashboard#token=not-the-token`, { waitUntil: 'load' });
      await refusedPage.waitForFunction(() => !document.querySelector('#token-form').hidden, { timeout: 5000 });
      assert.equal(await refusedPage.$eval('#status', (e) => e.textContent), 'no access');
      assert.equal(await refusedPage.$$eval('#online-rows tr', (rows) => rows.length), 0);
      // The right token typed into the form lets the page in.
      await refusedPage.type('#token-input', token);
      await refusedPage.click('#token-form button');
      await refusedPage.waitForSelector('#status.live', { timeout: 5000 });
      await refusedPage.waitForFunction(() => document.querySelector('#token-form').hidden &&
        document.querySelectorAll('#online-rows tr[data-player]').length > 0, { timeout: 5000 });
      await refusedPage.close();
    });

    test('a screenshot shows every panel, the charts drawn', { timeout: 30000 }, async (t) => {
      await page.waitForFunction(() => document.querySelectorAll('#board-rows tr').length >= 2, { timeout: 5000 });
      const file = path.join(outputDir, `dashboard-${store}.png`);
      await page.screenshot({ path: file, fullPage: true });
      assert.ok(fs.statSync(file).size > 20000);
      const panels = await page.evaluate((ids) => ids.map((id) => {
        const e = document.getElementById(id);
        const r = e.getBoundingClientRect();
        const canvas = e.querySelector('canvas');
        let inked = null;
        if (canvas) {
          const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
          inked = 0;
          for (let i = 3; i < data.length; i += 4) if (data[i] > 0) inked++;
        }
        return { id, width: r.width, height: r.height, title: e.querySelector('h2').textContent, inked };
      }), PANELS);
      for (const p of panels) {
        assert.ok(p.width > 300 && p.height > 80, `${p.id} is ${p.width}x${p.height}`);
        assert.ok(p.title.length > 3, `${p.id} has a title`);
        if (p.inked !== null) assert.ok(p.inked > 2000, `${p.id} drew ${p.inked} pixels`);
      }
      assert.deepEqual(pageErrors, []);
      t.diagnostic(`screenshot: ${file}`);
    });

    test('QA runs are left out everywhere until "Show QA runs" is on, then shown with a QA tag', { timeout: 30000 }, async (t) => {
      await page.waitForSelector('#status.live', { timeout: 5000 });
      assert.equal(await page.$eval('#show-qa', (e) => e.checked), false);
      const token = new URL(dashboardAddress).hash.slice('#token='.length);
      const dashboard = await connected(`${base}/dashboard`, { path: '/socket.io/', auth: { token } });
      // A bot run, best on the board, whose log pair qa tries to clear its mark; then a
      // player whose pair tries to set one.
      const bot = await newGamePlayer(1, base, { qa: 'fast+autoplay' });
      await ask(bot.socket, 'log', { event: 'qa_probe', qa: '' });
      await ask(bot.socket, 'game_session', { sessionTime: 4321, launchCount: 1, sessionId: null, actions: [] });
      await ask(bot.socket, 'update_property', { keyValues: { bestHeightFt: '999999' }, properties: null });
      const player = await newGamePlayer(4);
      await ask(player.socket, 'log', { event: 'real_probe', qa: 'script' });
      await ask(player.socket, 'update_property', { keyValues: { bestHeightFt: '33' }, properties: null });

      const charted = () => page.evaluate(() => ({
        events: Chart.getChart('chart-events').data.datasets.map((d) => d.label),
        heights: Chart.getChart('chart-heights').data.labels,
      }));
      const counts = () => page.evaluate(() => [document.querySelector('#online-count').textContent, document.querySelector('#today-count').textContent]);
      const figures = (snap) => [String(snap.players.onlineCount), String(snap.players.todayCount)];
      // Shown once a snapshot taken after the player's last report is in: the bot's reports came before.
      await page.waitForFunction((id) => document.querySelector(`#board-rows tr[data-player="${id}"]`) &&
        document.querySelector('#event-rows li[data-event="real_probe"]'), { timeout: LIVE_MS }, player.id);
      const hidden = await page.$eval('#panels', (e) => ({ text: e.textContent, tags: e.querySelectorAll('.qa-tag, .qa').length }));
      assert.ok(!hidden.text.includes(bot.id), `${bot.id} is on the page`);
      assert.equal(hidden.tags, 0);
      assert.doesNotMatch(await page.$eval('#event-rows li[data-event="real_probe"]', (e) => e.textContent), /qa=/);
      assert.ok(!(await charted()).events.includes('qa_probe'));
      assert.ok((await charted()).heights.every((label) => parseInt(label, 10) < 1000), String((await charted()).heights));
      const plain = await ask(dashboard, 'snapshot', {});
      assert.deepEqual(await counts(), figures(plain));
      // A bot's event pushed while the switch is off stays off the stream.
      await ask(bot.socket, 'log', { event: 'qa_late' });
      await ask(player.socket, 'log', { event: 'real_late' });
      await page.waitForSelector('#event-rows li[data-event="real_late"]', { timeout: LIVE_MS });
      assert.equal(await page.$$eval('#event-rows li[data-event="qa_late"]', (lis) => lis.length), 0);

      await page.click('#show-qa');
      const tagged = (selector) => `${selector}.qa .qa-tag`;
      await page.waitForFunction((id, rows) => rows.every((r) => [...document.querySelectorAll(r)].some((e) => e.closest('tr, li').textContent.includes(id))),
        { timeout: LIVE_MS }, bot.id, [tagged('#online-rows tr'), tagged('#session-rows tr'), tagged('#board-rows tr'),
          tagged('#event-rows li[data-event="qa_probe"]'), tagged('#event-rows li[data-event="qa_late"]')]);
      assert.equal(await page.$eval('#board-rows tr', (tr) => tr.dataset.player), bot.id);
      assert.match(await page.$eval('#session-rows tr.qa', (tr) => tr.textContent), /1h 12m/);
      assert.equal(await page.$eval('#online-rows tr.qa .qa-tag', (e) => e.title), 'QA run: fast+autoplay');
      assert.equal(await page.$$eval('#event-rows li.qa', (lis, id) => lis.filter((li) => !li.textContent.includes(id)).length, bot.id), 0);
      assert.ok((await charted()).events.includes('qa_probe'));
      // The bot's far height widens the bins (a logarithmic scale); its own bin holds it.
      assert.ok((await charted()).heights.some((label) => Number(label.split('–').pop()) >= 999999), String((await charted()).heights));
      const withQa = await ask(dashboard, 'snapshot', { qa: true });
      assert.deepEqual(await counts(), figures(withQa));
      assert.deepEqual(figures(withQa), figures(plain).map((n) => String(Number(n) + 1)));
      // Pushed live with the switch on: tagged too.
      await ask(bot.socket, 'log', { event: 'qa_live' });
      await page.waitForSelector(tagged('#event-rows li[data-event="qa_live"]'), { timeout: LIVE_MS });
      const file = path.join(outputDir, `dashboard-qa-${store}.png`);
      await page.screenshot({ path: file, fullPage: true });
      t.diagnostic(`screenshot: ${file}`);

      await page.click('#show-qa');
      await page.waitForFunction((id) => !document.querySelector('#panels').textContent.includes(id), { timeout: LIVE_MS }, bot.id);
      assert.deepEqual(pageErrors, []);
      bot.socket.close();
      player.socket.close();
      dashboard.close();
    });

    test('a second game shows only once picked, titled with its name, and the first game\'s page shows nothing of it', { timeout: 30000 }, async () => {
      await page.waitForSelector('#status.live', { timeout: 5000 });
      const socket = await connected(base, { path: '/socket.io/' });
      const other = (await ask(socket, 'init_session', { accessToken: null, platform: 4, launchCount: 1, appId: 2, properties: [] })).userInfo.id;
      await ask(socket, 'log', { event: 'other_game', by: 'the second game' });
      await ask(socket, 'game_session', { sessionTime: 7, launchCount: 1, sessionId: null, actions: [] });
      await ask(socket, 'update_property', { keyValues: { bestHeightFt: '5' }, properties: null });
      // The first game's page, live past the second game's events, shows none of them.
      const first = await newGamePlayer(1);
      await ask(first.socket, 'log', { event: 'first_game_probe' });
      await page.waitForSelector('#event-rows li[data-event="first_game_probe"]', { timeout: LIVE_MS });
      assert.ok(!(await page.$eval('#panels', (e) => e.textContent)).includes(other));
      assert.equal(await page.$$eval('#event-rows li[data-event="other_game"]', (lis) => lis.length), 0);
      assert.equal(await page.$eval('#app-name', (e) => e.textContent), 'Tarvel Lift');

      await page.waitForSelector('#app-select option[value="2"]', { timeout: LIVE_MS });
      await page.select('#app-select', '2');
      await page.waitForFunction((id) => document.querySelector('#app-name').textContent === 'Application 2' &&
        document.querySelector(`#board-rows tr[data-player="${id}"]`) && document.querySelector(`#online-rows tr[data-player="${id}"]`) &&
        document.querySelector('#event-rows li[data-event="other_game"]') && document.querySelector('#session-rows').textContent.includes(id),
      { timeout: LIVE_MS }, other);
      assert.equal(await page.title(), 'Application 2 · studio dashboard');
      const shown = await page.$eval('#panels', (e) => e.textContent);
      assert.ok(!shown.includes(first.id), 'the first game\'s player is on the second game\'s page');
      assert.equal(await page.$$eval('#event-rows li[data-event="first_game_probe"]', (lis) => lis.length), 0);
      assert.deepEqual(await page.$$eval('#board-rows tr', (rows) => rows.map((r) => r.dataset.player)), [other]);

      await page.select('#app-select', '1');
      await page.waitForFunction((id) => document.querySelector('#app-name').textContent === 'Tarvel Lift' &&
        !document.querySelector('#panels').textContent.includes(id) && document.querySelector('#event-rows li[data-event="first_game_probe"]'),
      { timeout: LIVE_MS }, other);
      assert.deepEqual(pageErrors, []);
      socket.close();
      first.socket.close();
    });

    if (store === 'redis') {
      test('a player playing on a second server on the same Redis shows on this dashboard', { timeout: 30000 }, async () => {
        const second = await startServer(...serverArgs);
        try {
          const player = await newGamePlayer(5, second.base);
          player.socket.emit('log', { event: 'offer_shown', on: 'second server' });
          // Listed among the players online now (not those seen today) and with its event.
          await page.waitForFunction((id) => document.querySelector('#online-note').textContent === '' &&
            document.querySelector(`#online-rows tr[data-player="${id}"]`) &&
            [...document.querySelectorAll('#event-rows li[data-event="offer_shown"]')].some((li) => li.textContent.includes(id)),
          { timeout: LIVE_MS }, player.id);
        } finally {
          second.child.kill('SIGTERM');
        }
      });
    }
  });
}

test('--no-dashboard serves no page and no namespace; --quiet prints no event lines', { timeout: 30000 }, async () => {
  const configFile = path.join(scratchDir('rc-'), 'remote-config.json');
  fs.writeFileSync(configFile, '{}');
  const plain = await startServer(configFile, ['--no-dashboard', '--quiet']);
  try {
    for (const file of ['/dashboard', '/dashboard/app.js']) assert.equal((await fetch(`${plain.base}${file}`)).status, 404);
    await assert.rejects(connected(`${plain.base}/dashboard`, { path: '/socket.io/', auth: { token: 'anything' } }), /Invalid namespace/);
    const game = await connected(plain.base, { path: '/socket.io/' });
    await ask(game, 'init_session', { accessToken: null, platform: 4, launchCount: 1 });
    await ask(game, 'log', { event: 'item_bought', item: 'anvil' });
    assert.doesNotMatch(plain.stdout(), /dashboard/);
    assert.doesNotMatch(plain.stderr(), /item_bought/);
  } finally {
    plain.child.kill('SIGTERM');
  }
});
