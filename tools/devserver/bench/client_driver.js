#!/usr/bin/env node
'use strict';
// The official socket.io client driven as bench/bench_net.cpp drives ours:
// C connections, each keeping K acknowledged "echo" emits of one payload in
// flight (the next sent as soon as an ack comes back), for a warm-up and
// then a measured window. Long-lived: one JSON request per line on standard
// input, one JSON line per request on standard output:
//
//   {"url":"http://127.0.0.1:PORT","path":"/socket.io/","clients":8,"inFlight":32,
//    "payloadFile":"/tmp/p.json","warmup":0.25,"seconds":1}
//   -> {"count":N,"seconds":S,"rps":R,"p50_us":A,"p99_us":B}
//
// The window is bench_net's: after a warm-up of `warmup` seconds and one ack
// per emit in flight, at least `seconds` and as many acks again; latency is
// from an emit to its ack's arrival. Each request opens its own connections (forceNew: no
// sharing of one engine.io link) and closes them before answering.

const fs = require('fs');
const readline = require('readline');
const { io } = require('socket.io-client');

function percentile(sorted, p) {
  if (sorted.length === 0) return 0;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

function connect(url, path) {
  const socket = io(url, { path, transports: ['websocket'], reconnection: false, forceNew: true });
  return new Promise((resolve, reject) => {
    socket.once('connect', () => resolve(socket));
    socket.once('connect_error', reject);
  });
}

async function run(req) {
  const payload = JSON.parse(fs.readFileSync(req.payloadFile, 'utf8'));
  const sockets = [];
  for (let i = 0; i < req.clients; i++) sockets.push(await connect(req.url, req.path || '/socket.io/'));
  const now = () => Number(process.hrtime.bigint()) / 1000;  // microseconds
  // The window: the warm-up lasts req.warmup seconds and at least one ack
  // per emit in flight; the window then req.seconds and as many acks again.
  const turnover = req.clients * req.inFlight;
  const start = now();
  let warm = 0;
  let from = null;
  let until = null;
  const latencies = [];
  const arrived = (t0, t1) => {
    if (until !== null) return false;
    if (from === null) {
      if (++warm >= turnover && t1 - start >= req.warmup * 1e6) from = t1;
      return true;
    }
    latencies.push(t1 - t0);
    if (latencies.length >= turnover && t1 - from >= req.seconds * 1e6) {
      until = t1;
      return false;
    }
    return true;
  };
  let outstanding = 0;
  let finish;
  const finished = new Promise((resolve) => { finish = resolve; });
  const send = (socket) => {
    const t0 = now();
    outstanding++;
    socket.emit('echo', payload, () => {
      outstanding--;
      if (arrived(t0, now())) send(socket);
      else if (outstanding === 0) finish();
    });
  };
  for (const socket of sockets) for (let k = 0; k < req.inFlight; k++) send(socket);
  const giveUp = setTimeout(finish, 120 * 1000);
  await finished;
  clearTimeout(giveUp);
  for (const socket of sockets) socket.close();
  if (until === null) throw new Error('the window never closed');
  const sorted = Float64Array.from(latencies).sort();
  const seconds = (until - from) / 1e6;
  return {
    count: sorted.length,
    seconds,
    rps: sorted.length / seconds,
    p50_us: percentile(sorted, 50),
    p99_us: percentile(sorted, 99),
  };
}

async function main() {
  const lines = readline.createInterface({ input: process.stdin });
  for await (const line of lines) {
    if (!line.trim()) continue;
    let answer;
    try {
      answer = await run(JSON.parse(line));
    } catch (e) {
      answer = { error: String((e && e.message) || e) };
    }
    process.stdout.write(`${JSON.stringify(answer)}\n`);
  }
}

main();
