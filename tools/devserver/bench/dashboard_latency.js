#!/usr/bin/env node
'use strict';
// How long the studio dashboard takes to show what a game client sends: a
// devserver on a free loopback port, its dashboard open in headless Chromium
// (Debian's chromium, through puppeteer-core), and for each round a new game
// client that opens a session, logs an event and sets its best height; the
// time is from the client's sends to the page showing the player online, the
// event in the stream and the player on the board. Prints one JSON line:
// {"rounds":N,"median_ms":M,"min_ms":A,"max_ms":B}
//   node tools/devserver/bench/dashboard_latency.js [--rounds N] [-- SERVER OPTIONS...]

const { spawn } = require('child_process');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { io } = require('socket.io-client');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const rounds = Number(arg('--rounds', '20'));
const serverOptions = process.argv.includes('--') ? process.argv.slice(process.argv.indexOf('--') + 1) : [];

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--port', '0', '--quiet', ...serverOptions],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const base = /devserver listening on (http:\/\/[^/]+)\//.exec(out);
      const dashboard = /devserver dashboard on (\S+#token=\S+)\n/.exec(out);
      if (base && dashboard) resolve({ child, base: base[1], dashboard: dashboard[1] });
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}`)));
  });
}

async function main() {
  const server = await startServer();
  const args = ['--disable-gpu', '--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true, args });
  try {
    const page = await browser.newPage();
    await page.goto(server.dashboard);
    await page.waitForSelector('#status.live');
    const times = [];
    for (let round = 0; round < rounds; round++) {
      const game = io(server.base, { transports: ['websocket'], reconnection: false, forceNew: true });
      await new Promise((resolve, reject) => { game.once('connect', resolve); game.once('connect_error', reject); });
      const started = Date.now();
      const reply = await game.emitWithAck('init_session', { accessToken: null, platform: 4, launchCount: 1 });
      game.emit('log', { event: `latency_${round}` });
      game.emit('update_property', { keyValues: { bestHeightFt: String(1000 + round) } });
      await page.waitForFunction((id, name) => document.querySelector(`#online-rows tr[data-player="${id}"]`) &&
        document.querySelector(`#event-rows li[data-event="${name}"]`) && document.querySelector(`#board-rows tr[data-player="${id}"]`),
      { polling: 5, timeout: 10000 }, reply.userInfo.id, `latency_${round}`);
      times.push(Date.now() - started);
      game.close();
      await new Promise((r) => setTimeout(r, 300));
    }
    times.sort((a, b) => a - b);
    process.stdout.write(`${JSON.stringify({ rounds, median_ms: times[Math.floor(times.length / 2)], min_ms: times[0], max_ms: times[times.length - 1] })}\n`);
  } finally {
    await browser.close();
    server.child.kill('SIGTERM');
  }
}

main().catch((e) => {
  process.stderr.write(`dashboard_latency: ${e.stack || e}\n`);
  process.exit(1);
});
