#!/usr/bin/env node
'use strict';
// Reports per second through one socket.io client, each "log" report sent
// with its id { install, seq } and an ack, `--in-flight` of them unanswered
// at any time: a devserver on its embedded store with --data (every answer
// waits for the journal to be on disk) against the same in memory only.
// Each round starts both servers afresh, in alternating order; prints each
// round's JSON line, then per set-up the median and range:
//   node tools/devserver/bench/report_rate.js [--rounds 5] [--reports 20000] [--in-flight 256]
// On a development machine (ext4 on a virtual disk, a synced write about
// 0.2 ms), 5 rounds: 256 in flight, 72k/s with the journal against 79k/s in
// memory (0.92); 64 in flight, 57k/s against 80k/s (0.72): a client waiting
// for few answers feels the disk's latency in each.

const { spawn } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { io } = require('socket.io-client');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? Number(process.argv[i + 1]) : fallback;
}

const rounds = arg('--rounds', 5);
const reports = arg('--reports', 20000);
const inFlight = arg('--in-flight', 256);

// The server without its limit on events a second per connection: one
// client sends every report of a round as fast as it can.
function startServer(extra) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [path.join(__dirname, '..', 'server.js'), '--port', '0', '--quiet', '--no-dashboard',
      '--max-events-per-second', '0', ...extra],
      { stdio: ['ignore', 'pipe', 'inherit'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = /devserver listening on (http:\/\/[^/]+)\//.exec(out);
      if (m) resolve({ child, base: m[1] });
    });
    child.on('exit', (code) => reject(new Error(`devserver exited with ${code}`)));
  });
}

async function measure(extra) {
  const server = await startServer(extra);
  const socket = io(server.base, { transports: ['websocket'], reconnection: false, forceNew: true });
  try {
    await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
    await socket.emitWithAck('init_session', { accessToken: null, platform: 4, launchCount: 1 });
    let sent = 0;
    let answered = 0;
    let errors = 0;
    const started = process.hrtime.bigint();
    await new Promise((resolve) => {
      const send = () => {
        const seq = ++sent;
        socket.emit('log', { event: 'bench', tick: String(seq), state: 'PLAY' }, { install: 'bench', seq }, (answer) => {
          if (!answer || answer.error) errors++;
          if (++answered === reports) resolve();
          else if (sent < reports) send();
        });
      };
      for (let i = 0; i < Math.min(inFlight, reports); i++) send();
    });
    const seconds = Number(process.hrtime.bigint() - started) / 1e9;
    if (errors) throw new Error(`${errors} reports answered with an error`);
    return reports / seconds;
  } finally {
    socket.close();
    const exited = new Promise((resolve) => server.child.once('exit', resolve));
    server.child.kill('SIGTERM');
    await exited;
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

async function main() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'report-rate-'));
  const results = { memory: [], journal: [] };
  try {
    for (let round = 0; round < rounds; round++) {
      const order = round % 2 ? ['journal', 'memory'] : ['memory', 'journal'];
      const line = { round };
      for (const kind of order) {
        const extra = kind === 'journal' ? ['--data', path.join(dir, `state-${round}.json`)] : [];
        line[kind] = Math.round(await measure(extra));
        results[kind].push(line[kind]);
      }
      process.stdout.write(`${JSON.stringify(line)}\n`);
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
  const summary = {};
  for (const [kind, xs] of Object.entries(results)) {
    summary[kind] = { median_rps: median(xs), min_rps: Math.min(...xs), max_rps: Math.max(...xs) };
  }
  summary.journal_share = Math.round((100 * summary.journal.median_rps) / summary.memory.median_rps) / 100;
  process.stdout.write(`${JSON.stringify({ reports, inFlight, rounds, ...summary })}\n`);
}

main().catch((e) => {
  process.stderr.write(`report_rate: ${e.stack || e}\n`);
  process.exit(1);
});
