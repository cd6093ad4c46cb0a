'use strict';
// Files of lines (JSON lines: the embedded store's data file and journal,
// and the store's export) read and written a piece at a time, so a state
// of any size never needs one string of its size (a V8 string holds at
// most about 512 MB, and a state past that could never be written again).
//
// A file is replaced through a temporary file beside it, synced and renamed
// over it, so a crash leaves the old file or the new one; a write that
// fails removes its temporary file.

const fs = require('fs');
const path = require('path');

const CHUNK = 1 << 20;

const tempOf = (file) => path.join(path.dirname(file), `.${path.basename(file)}.${process.pid}.tmp`);

// Makes the directory entry of a renamed or created file durable.
function syncDirSync(dir) {
  let fd;
  try {
    fd = fs.openSync(dir, 'r');
    fs.fsyncSync(fd);
  } catch (e) {
    // Some file systems refuse to sync a directory; the rename stands.
  } finally {
    if (fd !== undefined) fs.closeSync(fd);
  }
}

// Calls each(line, number, torn) for every line of `file` (its text without
// the '\n'; numbers from 1); a last piece without '\n' comes with torn =
// true; `each` answering false stops the reading. Returns the bytes of the
// whole lines read. Throws what reading throws (ENOENT for a missing file).
function forEachLineSync(file, each) {
  const fd = fs.openSync(file, 'r');
  const buffer = Buffer.allocUnsafe(CHUNK);
  let carry = [];
  let number = 0;
  let whole = 0;
  let offset = 0;
  try {
    for (;;) {
      const n = fs.readSync(fd, buffer, 0, CHUNK, null);
      if (n === 0) break;
      const got = buffer.subarray(0, n);
      let start = 0;
      for (;;) {
        const nl = got.indexOf(10, start);
        if (nl < 0) break;
        const piece = got.subarray(start, nl);
        const line = carry.length ? Buffer.concat([...carry, piece]).toString('utf8') : piece.toString('utf8');
        carry = [];
        whole = offset + nl + 1;
        if (each(line, ++number, false) === false) return whole;
        start = nl + 1;
      }
      if (start < n) carry.push(Buffer.from(got.subarray(start)));
      offset += n;
    }
    if (carry.length) each(Buffer.concat(carry).toString('utf8'), number + 1, true);
  } finally {
    fs.closeSync(fd);
  }
  return whole;
}

// The lines of `file` one at a time, asynchronously ({ line, number, torn }).
async function* readLines(file) {
  const handle = await fs.promises.open(file, 'r');
  const buffer = Buffer.allocUnsafe(CHUNK);
  let carry = [];
  let number = 0;
  try {
    for (;;) {
      const { bytesRead: n } = await handle.read(buffer, 0, CHUNK, null);
      if (n === 0) break;
      const got = buffer.subarray(0, n);
      let start = 0;
      const lines = [];
      for (;;) {
        const nl = got.indexOf(10, start);
        if (nl < 0) break;
        const piece = got.subarray(start, nl);
        lines.push(carry.length ? Buffer.concat([...carry, piece]).toString('utf8') : piece.toString('utf8'));
        carry = [];
        start = nl + 1;
      }
      if (start < n) carry.push(Buffer.from(got.subarray(start)));
      for (const line of lines) yield { line, number: ++number, torn: false };
    }
    if (carry.length) yield { line: Buffer.concat(carry).toString('utf8'), number: number + 1, torn: true };
  } finally {
    await handle.close();
  }
}

const writeAll = async (handle, buffer) => {
  let at = 0;
  while (at < buffer.length) {
    const { bytesWritten } = await handle.write(buffer, at, buffer.length - at);
    at += bytesWritten;
  }
};

// Replaces `file` with the lines `lines` gives (an iterable or async
// iterable of texts without '\n'), written in pieces of about a megabyte;
// between pieces the event loop runs. Resolves with the bytes written.
async function replaceFileWithLines(file, lines) {
  const tmp = tempOf(file);
  let handle = await fs.promises.open(tmp, 'w');
  let bytes = 0;
  try {
    let parts = [];
    let size = 0;
    const flush = async () => {
      const buffer = Buffer.from(parts.join(''), 'utf8');
      parts = [];
      size = 0;
      await writeAll(handle, buffer);
      bytes += buffer.length;
    };
    for await (const line of lines) {
      parts.push(line, '\n');
      size += line.length + 1;
      if (size >= CHUNK) await flush();
    }
    if (size) await flush();
    await handle.sync();
    await handle.close();
    handle = null;
    await fs.promises.rename(tmp, file);
  } catch (e) {
    if (handle) await handle.close().catch(() => {});
    await fs.promises.unlink(tmp).catch(() => {});
    throw e;
  }
  syncDirSync(path.dirname(file));
  return bytes;
}

// The same, synchronously (at start-up, before the server serves).
function replaceFileWithLinesSync(file, lines) {
  const tmp = tempOf(file);
  let fd = fs.openSync(tmp, 'w');
  try {
    let parts = [];
    let size = 0;
    const flush = () => {
      const buffer = Buffer.from(parts.join(''), 'utf8');
      parts = [];
      size = 0;
      let at = 0;
      while (at < buffer.length) at += fs.writeSync(fd, buffer, at, buffer.length - at);
    };
    for (const line of lines) {
      parts.push(line, '\n');
      size += line.length + 1;
      if (size >= CHUNK) flush();
    }
    if (size) flush();
    fs.fsyncSync(fd);
    fs.closeSync(fd);
    fd = null;
    fs.renameSync(tmp, file);
  } catch (e) {
    if (fd !== null) fs.closeSync(fd);
    try { fs.unlinkSync(tmp); } catch (_) { /* not made */ }
    throw e;
  }
  syncDirSync(path.dirname(file));
}

// Replaces `file` with `text` (a small file: a journal's header).
function replaceFile(file, text) {
  return replaceFileWithLines(file, text.endsWith('\n') ? text.slice(0, -1).split('\n') : [text]);
}

module.exports = { forEachLineSync, readLines, replaceFileWithLines, replaceFileWithLinesSync, replaceFile, syncDirSync, writeAll };
