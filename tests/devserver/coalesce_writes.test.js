'use strict';
// Writes coalesced per turn of the callbacks (lib/coalesce_writes.js): what
// is written arrives whole and in order, also when the socket ends in the
// same turn; and through the devserver, many acknowledgements in flight on
// several connections each come back with their own emit's payload, in
// the order emitted.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const path = require('node:path');
const { startServer, io } = require('./devserver_process');
const { coalesceWrites } = require(path.join(__dirname, '..', '..', 'tools', 'devserver', 'lib', 'coalesce_writes'));

// A loopback pair: the server side's socket coalesced; resolves with what
// the client side read once the server side ended, after `writeAll` ran on it.
function roundTrip(writeAll) {
  return new Promise((resolve, reject) => {
    const listener = net.createServer((socket) => {
      coalesceWrites(socket);
      writeAll(socket);
    });
    listener.listen(0, '127.0.0.1', () => {
      const client = net.connect(listener.address().port, '127.0.0.1');
      const chunks = [];
      client.on('data', (d) => chunks.push(d));
      client.on('error', reject);
      client.on('end', () => {
        listener.close();
        resolve(Buffer.concat(chunks).toString());
      });
    });
  });
}

test('writes of one turn, of later turns and a final end arrive whole and in order', { timeout: 20000 }, async () => {
  const expected = [];
  for (let i = 0; i < 3000; i++) expected.push(`line ${i} ${'x'.repeat(i % 97)}\n`);
  const got = await roundTrip((socket) => {
    let i = 0;
    const burst = () => {
      // Bursts of varying size, some in the same turn as the next, the
      // last ended in the turn it was written.
      for (const end = Math.min(expected.length, i + 1 + (i % 250)); i < end;) socket.write(expected[i++]);
      if (i === expected.length) socket.end();
      else if (i % 2) setImmediate(burst);
      else process.nextTick(burst);
    };
    burst();
  });
  assert.equal(got, expected.join(''));
});

test('write callbacks run, in order, once their data is written', { timeout: 20000 }, async () => {
  const order = [];
  await roundTrip((socket) => {
    for (let i = 0; i < 50; i++) socket.write(`${i},`, () => order.push(i));
    socket.end();
  });
  assert.deepEqual(order, Array.from({ length: 50 }, (_, i) => i));
});

test('acks of many emits in flight on several connections: each its own, in order', { timeout: 60000 }, async () => {
  const server = await startServer();
  const sockets = [];
  try {
    for (let c = 0; c < 4; c++) {
      const socket = io(server.base, { transports: ['websocket'], reconnection: false, forceNew: true });
      await new Promise((resolve, reject) => { socket.once('connect', resolve); socket.once('connect_error', reject); });
      sockets.push(socket);
    }
    const perSocket = 400;
    await Promise.all(sockets.map((socket, c) => new Promise((resolve, reject) => {
      const arrived = [];
      const timer = setTimeout(() => reject(new Error(`connection ${c}: ${arrived.length} of ${perSocket} acks`)), 50000);
      for (let i = 0; i < perSocket; i++) {
        // Sizes from a few bytes to about 20 KB, so some answers span reads.
        const payload = { c, i, pad: 'p'.repeat((i * 397) % 20000) };
        socket.emit('echo', payload, (answer) => {
          assert.deepEqual(answer, payload);
          arrived.push(answer.i);
          if (arrived.length === perSocket) {
            clearTimeout(timer);
            assert.deepEqual(arrived, Array.from({ length: perSocket }, (_, k) => k));
            resolve();
          }
        });
      }
    })));
  } finally {
    for (const socket of sockets) socket.close();
    server.child.kill('SIGTERM');
  }
});
