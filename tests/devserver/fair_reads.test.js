'use strict';
// Reads shared between connections (lib/fair_reads.js): a connection that
// always has data waiting is read for about its budget per turn of the event
// loop, then waits for the turn's end; everything it sent arrives, in order.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const net = require('node:net');
const path = require('node:path');
const { shareReads } = require(path.join(__dirname, '..', '..', 'tools', 'devserver', 'lib', 'fair_reads'));

// Sends `bytes` from a client as fast as it can to a server socket passed
// through `prepare`; resolves with what the server read and the most it
// read within one turn of its event loop.
function flood(bytes, prepare) {
  const sent = Buffer.alloc(bytes);
  for (let i = 0; i < bytes; i++) sent[i] = (i * 7 + (i >> 12)) & 0xff;
  return new Promise((resolve, reject) => {
    const listener = net.createServer((socket) => {
      prepare(socket);
      const chunks = [];
      let thisTurn = 0;
      let mostInATurn = 0;
      let open = true;
      const turn = () => {
        thisTurn = 0;
        if (open) setImmediate(turn);
      };
      setImmediate(turn);
      socket.on('data', (d) => {
        chunks.push(d);
        thisTurn += d.length;
        mostInATurn = Math.max(mostInATurn, thisTurn);
      });
      socket.on('end', () => {
        open = false;
        listener.close();
        resolve({ got: Buffer.concat(chunks), mostInATurn, sent });
      });
    });
    listener.listen(0, '127.0.0.1', () => {
      const client = net.connect(listener.address().port, '127.0.0.1', () => client.end(sent));
      client.on('error', reject);
    });
  });
}

test('a flooding connection is read for about its budget per turn, and all of it arrives in order', { timeout: 30000 }, async () => {
  const budget = 64 * 1024;
  const { got, mostInATurn, sent } = await flood(16 * 1024 * 1024, (socket) => shareReads(socket, budget));
  assert.ok(got.equals(sent), `${got.length} of ${sent.length} bytes, in order`);
  // One read of at most 64 KB may follow the one that reached the budget.
  assert.ok(mostInATurn <= 2 * budget + 64 * 1024, `${mostInATurn} bytes read in one turn`);
});

test('without the budget the same flood is read far past it in one turn (what the budget prevents)', { timeout: 30000 }, async () => {
  const { got, mostInATurn, sent } = await flood(16 * 1024 * 1024, () => {});
  assert.ok(got.equals(sent));
  assert.ok(mostInATurn > 3 * 64 * 1024, `${mostInATurn} bytes read in one turn`);
});
