'use strict';
// The server's log, on standard error (standard output carries only the
// lines launchers wait for), as text ("devserver: ..." a line) or, with
// --log-format json, one JSON object a line written by pino: time (ISO
// 8601), level, message, the process id and any fields a call gives.
//
// Levels: error, warn, info, debug; a line below --log-level is not
// written. Two kinds of line are special:
//   always(): start-up, readiness and shutdown lines, written at every level;
//   event():  the line per received event, info as text (a terminal shows
//             the play as it goes) and debug as JSON (a log collector gets
//             one line per event only when asked).
// Every message and field goes through lib/mask.js, so no token reaches
// the log whatever a caller put in it.

const pino = require('pino');
const { maskText, maskValue } = require('./mask');

const LEVELS = { error: 50, warn: 40, info: 30, debug: 20 };

let format = 'text';
let threshold = LEVELS.info;
let json = null; // the pino logger in JSON format
let jsonAlways = null; // its child that writes at every level

// format: 'json' | 'text' | null (text on a terminal, else JSON); level:
// one of LEVELS' names.
function configure({ format: wanted = null, level = 'info' } = {}) {
  format = wanted || (process.stderr.isTTY ? 'text' : 'json');
  threshold = LEVELS[level] || LEVELS.info;
  if (format === 'json') {
    json = pino({
      level,
      messageKey: 'message',
      base: { pid: process.pid },
      timestamp: pino.stdTimeFunctions.isoTime,
      formatters: { level: (label) => ({ level: label }) },
    }, pino.destination({ fd: 2, sync: true }));
    jsonAlways = json.child({}, { level: 'info' });
  } else {
    json = null;
    jsonAlways = null;
  }
}

const TEXT_PREFIX = { error: 'error: ', warn: 'warning: ', info: '', debug: '' };

function write(level, text, fields, always = false) {
  if (!always && LEVELS[level] < threshold) return;
  const message = maskText(text);
  if (json) {
    const logger = always ? jsonAlways : json;
    if (fields) logger[level](maskValue(fields), message);
    else logger[level](message);
    return;
  }
  process.stderr.write(`devserver: ${TEXT_PREFIX[level]}${message}\n`);
}

const error = (text, fields) => write('error', text, fields);
const warn = (text, fields) => write('warn', text, fields);
const info = (text, fields) => write('info', text, fields);
const debug = (text, fields) => write('debug', text, fields);
const always = (text, fields) => write('info', text, fields, true);

// The per-event line's level in the format in use.
const eventLevel = () => (format === 'json' ? 'debug' : 'info');
const event = (text, fields) => write(eventLevel(), text, fields);
// Whether event lines are written (so a caller can skip making one).
const verbose = () => LEVELS[eventLevel()] >= threshold;

configure();

module.exports = { configure, error, warn, info, debug, always, event, verbose, LEVELS };
