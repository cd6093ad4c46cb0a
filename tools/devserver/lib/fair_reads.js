'use strict';
// Each WebSocket connection reads at most about `budget` bytes per turn of
// the event loop. A socket that keeps a full read buffer is read again and
// again by libuv (up to 32 reads of 64 KB) before any other, and ws answers
// every emit as it is read, so the client's next emit is there for the next
// read: with 8 connections keeping 32 emits of 10 KB in flight, a turn took
// 300 ms and each connection waited that long between its turns. Past the
// budget the socket is paused until the turn ends (setImmediate), so the
// others are read first; the data is the same, in order.

const DEFAULT_BUDGET = 256 * 1024;

function shareReads(socket, budget = DEFAULT_BUDGET) {
  const push = socket.push;
  let read = 0;  // bytes read this turn
  let counting = false;  // the turn's end is scheduled
  let held = false;  // paused here until the turn ends
  const endTurn = () => {
    counting = false;
    read = 0;
    if (!held) return;
    held = false;
    socket.resume();
  };
  socket.push = function countedPush(chunk, encoding) {
    const more = push.call(this, chunk, encoding);
    if (chunk) {
      read += chunk.length;
      if (!counting) {
        counting = true;
        setImmediate(endTurn);
      }
      if (read >= budget && !held && !this.isPaused()) {
        held = true;
        this.pause();
      }
    }
    return more;
  };
  return socket;
}

module.exports = { shareReads, DEFAULT_BUDGET };
