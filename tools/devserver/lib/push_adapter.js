'use strict';
// With --redis: socket.io's adapter over one Redis stream that every server
// process reads (@socket.io/redis-streams-adapter). A push to a player's
// room reaches the process holding its socket, and a client whose transport
// dropped can come back to any process with its session id and offset: the
// session (player, rooms) and the stream's entries since the offset are in
// Redis. Every key lives under the store's prefix.

const crypto = require('crypto');
const log = require('./logger');

// Entries the stream keeps (about): a client gone for longer than they
// last starts a new socket instead of getting what it missed.
const STREAM_MAX_LEN = 100000;
const MARKER_EVERY_MS = 50;

// Installs the adapter on io; resolves once this process reads the stream,
// with the adapter's publishing client (restorable sessions are written
// through it as sockets close: quit it, so they are sent, before exiting).
// The adapter's reader starts at the stream's end whenever its connection
// is up, and until then a push from another process would be missed: a
// marker is added to the stream until the reader hands one back, and every
// entry added after it is read too.
function useRedisStreams(io, store) {
  const { createAdapter } = require('@socket.io/redis-streams-adapter');
  const client = store.adapterClient({ publisher: true });
  const streamName = `${store.prefix}socket.io`;
  io.adapter(createAdapter(client, {
    streamName,
    channelPrefix: `${store.prefix}socket.io`,
    sessionKeyPrefix: `${store.prefix}sio:session:`,
    maxLen: STREAM_MAX_LEN,
  }));
  const adapter = io.of('/').adapter;
  const uid = `reader-check-${crypto.randomBytes(8).toString('hex')}`;
  return new Promise((resolve) => {
    const onRawMessage = adapter.onRawMessage;
    let timer = null;
    adapter.onRawMessage = function onRaw(message, offset) {
      if (message && message.uid === uid) {
        adapter.onRawMessage = onRawMessage;
        clearInterval(timer);
        resolve(client);
        return undefined;
      }
      return onRawMessage.call(this, message, offset);
    };
    // Other processes skip the marker: its type is none of the adapter's.
    const add = () => client.xadd(streamName, 'MAXLEN', '~', STREAM_MAX_LEN, '*', 'uid', uid, 'nsp', '/', 'type', '-1')
      .catch((e) => log.error(`adding the stream reader's marker: ${e.message}`));
    timer = setInterval(add, MARKER_EVERY_MS);
    add();
  });
}

module.exports = { useRedisStreams, STREAM_MAX_LEN };
