'use strict';
// --export FILE and --import FILE: the whole store as JSON lines
// (lib/state_lines.js): players with their hashed tokens and properties,
// boards, sessions, recent log events and the report marks of every
// installation, of every application. The same file on either back end, so
// a studio backs a store up and moves it between the embedded store
// (--data FILE) and Redis (--redis URL), either way.
//
// An export is written to a temporary file renamed into place once whole.
// Of the embedded store it reads the data file and its journal without
// writing either (a running server's files may be exported); of Redis it
// reads while servers may be writing, so what they store meanwhile may be
// in it or not (stop them, or let them be quiet, for one moment's state).
//
// An import goes into an empty store only (a new --data file, an empty
// Redis or prefix): the file is read through once and every line checked
// before anything is written, so a damaged file imports nothing; then its
// records are written a batch at a time.

const log = require('./logger');
const { readLines, replaceFileWithLines } = require('./lines');
const { lineError } = require('./state_lines');

const BATCH = 500;

// Writes the store's state to `file`; resolves with the number of records.
async function exportStore(store, file) {
  let records = -1; // the header is no record
  async function* counted() {
    for await (const line of store.exportLines()) {
      records++;
      yield line;
    }
  }
  const bytes = await replaceFileWithLines(file, counted());
  log.info(`exported ${records} records (${bytes} bytes) to ${file}`);
  return records;
}

// The parsed lines of an export, each checked; throws at the first that is
// not a record (nothing is taken then).
async function* checkedLines(file) {
  for await (const { line, number, torn } of readLines(file)) {
    if (torn && line.trim() === '') continue;
    let v;
    try {
      v = JSON.parse(line);
    } catch (e) {
      throw new Error(`${file}: line ${number} is ${torn ? 'cut off' : 'not JSON'}`);
    }
    const error = lineError(v, number === 1);
    if (error) throw new Error(`${file}: line ${number}: ${error}`);
    yield { v, number };
  }
}

// Reads `file` into the (empty) store; resolves with the number of records.
async function importStore(store, file) {
  if (!(await store.isEmpty())) {
    throw new Error('the store already holds records; an import goes into an empty one (a new --data file, or an empty Redis)');
  }
  let records = 0;
  let sawHeader = false;
  for await (const { number } of checkedLines(file)) {
    if (number === 1) sawHeader = true;
    else records++;
  }
  if (!sawHeader) throw new Error(`${file} is empty`);
  let batch = [];
  for await (const { v, number } of checkedLines(file)) {
    if (number === 1) {
      await store.importBegin(v);
      continue;
    }
    batch.push(v);
    if (batch.length >= BATCH) {
      await store.importLines(batch);
      batch = [];
    }
  }
  if (batch.length) await store.importLines(batch);
  await store.importEnd();
  log.info(`imported ${records} records from ${file}`);
  return records;
}

module.exports = { exportStore, importStore };
