'use strict';
// The embedded store's journal: a file of JSON lines beside the data file
// (FILE.journal), one line per change of the state since the data file was
// last written. Its first line names its generation, { journal: 1, gen },
// the one the data file it continues says ({ gen } in the data file).
//
// Lines are appended in the order the changes were made and written in
// batches (group commit): the lines appended during one turn of the event
// loop go out at its end, and those appended while a batch is being
// written go out together right after it; each batch is one write on a
// file opened with O_DSYNC (the write returns once the data is on disk).
// durable() resolves once every line appended so far is on disk. A write
// that fails fails the journal for good: every later durable() rejects,
// and nothing more is written to the file (the store writes its data file
// instead and starts a new journal).
//
// read() gives the lines of a journal written by a server that may have
// crashed: a torn last line (a crash inside a write) is skipped, as is any
// other line that is not JSON, each with a log line.

const fs = require('fs');
const log = require('./logger');
const { forEachLineSync, replaceFile, writeAll } = require('./lines');

// How long the first line of a batch waits for others, in ms. Measured with
// bench/report_rate.js (one client; reports/s with 16, 64 and 256 in
// flight): 0 ms 19k, 34k, 57k; 2 ms 6k, 24k, 59k; 5 ms 3k, 11k, 40k. A
// window only delays a client that waits for its answers, and the batches
// that form while a write is on its way are as large as a window would
// make them; 0 is the end of the turn of the event loop.
const GROUP_MS = 0;

// Appends whose write returns once the data is on disk: one call per batch
// (per PIECE_CHARS of it).
const PIECE_CHARS = 4 * 1024 * 1024;
const APPEND_FLAGS = fs.constants.O_WRONLY | fs.constants.O_APPEND | fs.constants.O_CREAT | fs.constants.O_DSYNC;

function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  // Nobody may be waiting for a batch's outcome (a change no report needs).
  promise.catch(() => {});
  return { promise, resolve, reject };
}

class Journal {
  // A journal of generation `gen` at `file`. Lines appended before start()
  // wait in memory.
  constructor(file, gen, { groupMs = GROUP_MS } = {}) {
    this.file = file;
    this.gen = gen;
    this.groupMs = groupMs;
    this.handle = null;
    this.bytes = 0; // written to the file, header included
    this.pending = []; // lines not yet written
    this.pendingBytes = 0;
    this.batch = null; // the outcome of the pending lines
    this.inFlight = null; // the outcome of the batch being written
    this.writing = false;
    this.timer = null;
    this.failed = null;
    this.closed = false;
    this.opening = null;
    this.done = null;
    this.onFailure = null; // called once with the error that failed it
  }

  // Creates the file anew, holding only its header, then writes what was
  // appended meanwhile.
  start() {
    this.opening = (async () => {
      const header = `${JSON.stringify({ journal: 1, gen: this.gen })}\n`;
      await replaceFile(this.file, header);
      this.handle = await fs.promises.open(this.file, APPEND_FLAGS);
      this.bytes = Buffer.byteLength(header);
    })().then(() => this.schedule(), (e) => this.fail(e));
    return this.opening;
  }

  // Goes on appending to a journal read at start-up (`bytes` long, every
  // line whole).
  resume(bytes) {
    this.opening = (async () => {
      this.handle = await fs.promises.open(this.file, APPEND_FLAGS);
      this.bytes = bytes;
    })().then(() => this.schedule(), (e) => this.fail(e));
    return this.opening;
  }

  append(record) {
    if (this.failed || this.closed) return;
    const line = `${JSON.stringify(record)}\n`;
    this.pending.push(line);
    this.pendingBytes += line.length;
    if (!this.batch) this.batch = deferred();
    this.schedule();
  }

  // Bytes written and waiting: what replaying the journal would read.
  size() {
    return this.bytes + this.pendingBytes;
  }

  durable() {
    if (this.failed) return Promise.reject(this.failed);
    if (this.batch) return this.batch.promise;
    if (this.inFlight) return this.inFlight;
    return Promise.resolve();
  }

  schedule() {
    if (this.timer || this.writing || !this.handle || this.pending.length === 0) return;
    const go = () => {
      this.timer = null;
      this.flush();
    };
    // setTimeout waits at least 1 ms; setImmediate only for the turn's end.
    this.timer = this.groupMs > 0 ? setTimeout(go, this.groupMs) : setImmediate(go);
  }

  cancelTimer() {
    if (!this.timer) return;
    if (this.groupMs > 0) clearTimeout(this.timer);
    else clearImmediate(this.timer);
    this.timer = null;
  }

  flush() {
    if (this.writing || !this.handle || this.failed || this.pending.length === 0) return;
    this.cancelTimer();
    // Pieces of about PIECE_CHARS: a batch of any size needs no one string of its size.
    const pieces = [];
    let piece = [];
    let chars = 0;
    for (const line of this.pending) {
      piece.push(line);
      chars += line.length;
      if (chars >= PIECE_CHARS) {
        pieces.push(piece);
        piece = [];
        chars = 0;
      }
    }
    if (piece.length) pieces.push(piece);
    const batch = this.batch;
    this.pending = [];
    this.pendingBytes = 0;
    this.batch = null;
    this.writing = true;
    this.inFlight = batch.promise;
    this.done = (async () => {
      try {
        // O_DSYNC: a write returns once its data is on disk.
        for (const lines of pieces) {
          const buffer = Buffer.from(lines.join(''));
          await writeAll(this.handle, buffer);
          this.bytes += buffer.length;
        }
        batch.resolve();
      } catch (e) {
        this.fail(e);
        batch.reject(this.failed);
      } finally {
        this.writing = false;
        this.inFlight = null;
      }
      // Lines appended during the write have waited long enough.
      this.flush();
    })();
  }

  fail(e) {
    if (this.failed) return;
    this.failed = new Error(`journal ${this.file}: ${e.message}`);
    log.error(`cannot write the journal ${this.file}: ${e.message}; reports are refused until the data file is written`);
    this.cancelTimer();
    if (this.batch) this.batch.reject(this.failed);
    this.batch = null;
    this.pending = [];
    this.pendingBytes = 0;
    if (this.onFailure) this.onFailure(this.failed);
  }

  // Writes what is pending, then closes the file; resolves either way
  // (what could not be written fails).
  async close() {
    if (this.opening) await this.opening;
    this.flush();
    while (this.writing) await this.done;
    if (this.pending.length) this.fail(new Error('closed before it was written'));
    this.closed = true;
    if (this.handle) {
      const handle = this.handle;
      this.handle = null;
      await handle.close().catch(() => {});
    }
  }

  // The records of the journal at `file`: { gen, records, bytes, damaged,
  // torn } or null when there is none. `bytes` is the length of its whole
  // lines; damaged says that a line before the last was unreadable, torn
  // that the last was cut off (what a crash leaves, not damage).
  static read(file) {
    let header = null;
    let headerBad = false;
    const records = [];
    let damaged = false;
    let torn = false;
    let bytes;
    try {
      // Line by line: a journal may be larger than one string can hold.
      bytes = forEachLineSync(file, (line, number, cut) => {
        if (cut) {
          torn = true;
          return;
        }
        if (number === 1) {
          try {
            header = JSON.parse(line);
          } catch (e) { /* reported below */ }
          if (!header || header.journal !== 1 || !Number.isInteger(header.gen)) headerBad = true;
          return;
        }
        if (headerBad) return;
        try {
          records.push(JSON.parse(line));
        } catch (e) {
          log.error(`${file}: line ${number} is not JSON; skipped`);
          damaged = true;
        }
      });
    } catch (e) {
      if (e.code === 'ENOENT') return null;
      throw e;
    }
    if (headerBad || header === null) return { gen: null, records: [], bytes: 0, damaged: true, torn: false };
    if (torn) log.error(`${file}: its last line was cut off (the server stopped while writing it); skipped`);
    return { gen: header.gen, records, bytes, damaged, torn };
  }
}

module.exports = { Journal, GROUP_MS };
