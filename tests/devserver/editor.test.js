'use strict';
// The remote-config editor page in a real browser (Debian's chromium through
// puppeteer-core) against tools/devserver on a free loopback port: a value
// edited, its diff shown, published only once confirmed, rolled back from
// the history, a value the game would refuse refused with the reason, and
// an experiment's winner rolled out from its table.

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { startServer, exited, OPERATOR_TOKEN } = require('./devserver_process');

const devserverDir = path.resolve(__dirname, '..', '..', 'tools', 'devserver');
const puppeteer = createRequire(path.join(devserverDir, 'package.json'))('puppeteer-core');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const WAIT_MS = 10000;

let browser;
let server;
let dir;

before(async () => {
  const args = ['--disable-gpu', '--disable-dev-shm-usage', '--no-first-run'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: CHROMIUM, headless: true, args });
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'editor-'));
  const config = path.join(dir, 'remote-config.json');
  fs.writeFileSync(config, JSON.stringify({ timeX2Speed: 120, timeAutoClick: 120 }));
  server = await startServer(['--remote-config', config, '--data', path.join(dir, 'state.jsonl')], { dashboard: true, captureStderr: true });
});

after(async () => {
  if (browser) await browser.close();
  if (server) {
    server.child.kill('SIGKILL');
    await exited(server.child);
  }
  fs.rmSync(dir, { recursive: true, force: true });
});

const admin = async (method, route, body) => {
  const res = await fetch(`${server.base}/admin/${route}`, {
    method, headers: { Authorization: `Bearer ${OPERATOR_TOKEN}`, 'Content-Type': 'application/json' }, body: body && JSON.stringify(body),
  });
  return res.json();
};

test('edit, see the diff, publish once confirmed, refuse a value the game would refuse, roll back, roll out a winner', { timeout: 60000 }, async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(`page: ${e.message}`));
  // The refused review answers 400, which the browser reports too.
  page.on('console', (m) => { if (m.type() === 'error' && !/status of 400/.test(m.text())) errors.push(`console: ${m.text()}`); });
  await page.goto(`${server.base}/dashboard/editor#token=${OPERATOR_TOKEN}`);
  assert.equal(new URL(page.url()).hash, '', 'the token leaves the address');
  const defaultInput = 'input[data-parameter="timeX2Speed"][data-condition=""]';
  await page.waitForSelector(defaultInput, { timeout: WAIT_MS });
  const setValue = async (selector, value) => {
    await page.click(selector, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type(selector, value);
  };
  const text = (selector) => page.$eval(selector, (e) => e.textContent);
  const visible = (selector) => page.$eval(selector, (e) => !e.hidden);

  // Edit and review: the diff, and nothing published yet.
  await setValue(defaultInput, '45');
  await setValue('#author', 'ana');
  await setValue('#note', 'shorter boost');
  await page.click('#review');
  await page.waitForSelector('#diff-box:not([hidden])', { timeout: WAIT_MS });
  const diff = await page.$$eval('#diff-rows tr', (rows) => rows.map((r) => [...r.cells].map((c) => c.textContent)));
  assert.deepEqual(diff, [['parameters.timeX2Speed.defaultValue', '120', '45']]);
  assert.ok(await visible('#confirm-box'));
  assert.match(await text('#confirm-text'), /version 2/);
  assert.equal((await admin('GET', 'remote-config')).version, 1, 'nothing is published before the confirmation');

  await page.click('#confirm-yes');
  await page.waitForFunction(() => /Published version 2/.test(document.querySelector('#editor-status').textContent), { timeout: WAIT_MS });
  const published = await admin('GET', 'remote-config');
  assert.deepEqual([published.version, published.parameters.timeX2Speed.defaultValue], [2, '45']);
  await page.waitForSelector('#history-rows tr[data-version="2"]', { timeout: WAIT_MS });
  await page.waitForFunction(() => /0 of 0 players online hold version 2/.test(document.querySelector('#reach').textContent), { timeout: WAIT_MS });
  const top = await page.$$eval('#history-rows tr[data-version="2"] td', (tds) => tds.map((td) => td.textContent));
  assert.equal(top[2], 'ana');
  assert.equal(top[3], 'publish: shorter boost');
  assert.match(top[1], /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/, 'the time as the server writes it');

  // A timer the game would not take: refused with the reason, before any publish.
  await setValue(defaultInput, '-3');
  await page.click('#review');
  await page.waitForFunction(() => document.querySelector('#editor-error').textContent !== '', { timeout: WAIT_MS });
  assert.match(await text('#editor-error'), /Refused: timeX2Speed default: "-3" refused: it must be 0 to 315360000 seconds/);
  assert.equal(await visible('#confirm-box'), false);
  assert.equal(await visible('#diff-box'), false);
  assert.equal((await admin('GET', 'remote-config')).version, 2);

  // Roll back to version 1 from the history: its exact values, as version 3.
  await page.click('#history-rows tr[data-version="1"] button');
  assert.match(await text('#confirm-text'), /version 1's values again as version 3/);
  await page.click('#confirm-yes');
  await page.waitForFunction(() => /Rolled back to version 1 as version 3/.test(document.querySelector('#editor-status').textContent), { timeout: WAIT_MS });
  const rolled = await admin('GET', 'remote-config');
  const first = await admin('GET', 'remote-config?version=1');
  assert.deepEqual(rolled, { ...first, version: 3 });
  assert.equal(await page.$eval(defaultInput, (e) => e.value), '120', 'the form shows the version in force');

  // An experiment's table, and its winner rolled out from it.
  await admin('PUT', 'remote-config', {
    parameters: { timeX2Speed: { defaultValue: '120' }, timeAutoClick: { defaultValue: '120' } },
    experiments: [{ name: 'boost', variants: [{ name: 'control', weight: 1 }, { name: 'fast', weight: 1, values: { timeX2Speed: '60' } }] }],
  });
  await page.click('#reload');
  await page.reload();
  await page.waitForSelector('.experiment[data-experiment="boost"] button', { timeout: WAIT_MS });
  const heads = await page.$$eval('.experiment[data-experiment="boost"] th', (ths) => ths.map((t) => t.textContent));
  assert.deepEqual(heads.slice(1), ['control (control) · weight 1', 'fast · weight 1']);
  const [rollOut] = await page.$$('xpath/.//div[@data-experiment="boost"]//button[text()="Roll out fast"]');
  await rollOut.click();
  await page.click('#confirm-yes');
  await page.waitForFunction(() => /boost stopped: version 5/.test(document.querySelector('#editor-status').textContent), { timeout: WAIT_MS });
  const after = await admin('GET', 'remote-config');
  assert.deepEqual([after.parameters.timeX2Speed.defaultValue, after.experiments[0].status, after.experiments[0].winner], ['60', 'stopped', 'fast']);
  assert.deepEqual(errors, []);
  await page.close();
});

test("the dashboard's events chart turns logarithmic when one series is far above the others", { timeout: 60000 }, async () => {
  const { io } = require('./devserver_process');
  const socket = io(server.base, { transports: ['websocket'], reconnection: false, forceNew: true });
  await new Promise((resolve) => socket.once('connect', resolve));
  const ask = (name, message) => socket.timeout(10000).emitWithAck(name, message);
  await ask('init_session', { accessToken: null, platform: 2, version: 3, appId: 1, launchCount: 1, properties: [] });
  const page = await browser.newPage();
  await page.goto(`${server.base}/dashboard#token=${OPERATOR_TOKEN}`);
  const scale = () => page.evaluate(() => {
    const c = typeof Chart !== 'undefined' && Chart.getChart('chart-events');
    return c ? `${c.config.type} ${c.options.scales.y.type || 'linear'} ${c.data.datasets.map((d) => d.label).sort().join(',')}` : null;
  });
  await ask('log', { event: 'rare' });
  await page.waitForFunction(() => Chart.getChart('chart-events') && Chart.getChart('chart-events').data.datasets.some((d) => d.label === 'rare'), { timeout: WAIT_MS });
  assert.equal(await scale(), 'bar linear rare');
  for (let i = 0; i < 30; i++) await ask('log', { event: 'spike' });
  await page.waitForFunction(() => Chart.getChart('chart-events').options.scales.y.type === 'logarithmic', { timeout: WAIT_MS });
  assert.equal(await scale(), 'line logarithmic rare,spike');
  socket.close();
  await page.close();
});
