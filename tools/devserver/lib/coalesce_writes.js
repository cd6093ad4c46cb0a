'use strict';
// The writes a connection makes while the callbacks queued so far run leave
// in one system call. socket.io answers each of the emits that came in one
// read on its own, and ws writes each answer at once: 32 emits in flight
// cost 32 writev calls, most of the server's time with small messages. The
// socket is corked on the first write and uncorked by process.nextTick, so
// they go out together, in the order written, before the event loop turns.

function coalesceWrites(socket) {
  const write = socket.write;
  let corked = false;
  const release = () => {
    corked = false;
    socket.uncork();
  };
  socket.write = function coalescedWrite(...args) {
    if (!corked) {
      corked = true;
      socket.cork();
      process.nextTick(release);
    }
    return write.apply(this, args);
  };
  return socket;
}

module.exports = { coalesceWrites };
