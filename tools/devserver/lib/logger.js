'use strict';
// Server log lines go to standard error; standard output carries only the
// "listening" line that launchers wait for.

let quiet = false;

function setQuiet(q) { quiet = q; }
// Whether info lines are printed (so a caller can skip making one).
function verbose() { return !quiet; }
function info(text) { if (!quiet) process.stderr.write(`devserver: ${text}\n`); }
function error(text) { process.stderr.write(`devserver: error: ${text}\n`); }

module.exports = { setQuiet, verbose, info, error };
