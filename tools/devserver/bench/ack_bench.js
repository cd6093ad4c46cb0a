#!/usr/bin/env node
'use strict';
// Round trips of an acknowledged emit with the official socket.io client,
// driven as bench/bench_net.cpp drives ours: one "echo" at a time, the next
// sent when the ack of the last came back. Prints one JSON line:
// {"client":"socket.io-client","count":N,"seconds":S,"rps":R,"p50_us":A,"p99_us":B}

const { io } = require('socket.io-client');

function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i >= 0 && i + 1 < process.argv.length ? process.argv[i + 1] : fallback;
}

const url = arg('--url', 'http://127.0.0.1:8888');
const path = arg('--path', '/socket.io/');
const count = Number(arg('--count', '5000'));
const warmup = Number(arg('--warmup', '500'));

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

async function main() {
  const socket = io(url, { path, transports: ['websocket'], reconnection: false });
  await new Promise((resolve, reject) => {
    socket.once('connect', resolve);
    socket.once('connect_error', reject);
  });
  for (let i = 0; i < warmup; i++) await socket.emitWithAck('echo', i);
  const latencies = new Float64Array(count);
  const start = process.hrtime.bigint();
  for (let i = 0; i < count; i++) {
    const t0 = process.hrtime.bigint();
    await socket.emitWithAck('echo', i);
    latencies[i] = Number(process.hrtime.bigint() - t0) / 1000;
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  socket.close();
  const sorted = Array.from(latencies).sort((a, b) => a - b);
  process.stdout.write(`${JSON.stringify({
    client: 'socket.io-client',
    count,
    seconds,
    rps: count / seconds,
    p50_us: percentile(sorted, 50),
    p99_us: percentile(sorted, 99),
  })}\n`);
}

main().catch((e) => {
  process.stderr.write(`ack_bench: ${e.message}\n`);
  process.exit(1);
});
