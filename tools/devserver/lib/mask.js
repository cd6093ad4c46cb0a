'use strict';
// Secrets out of what the server shows: the value of every name ending in
// "token", "password" or "secret", or named "pid" (socket.io's private
// session id), in any letter case, with or without "_" and "-", becomes
// "***". maskValue walks a value (an object, an array: copies; a text or a
// number as it is); maskText finds name=value, "name":"value" and
// "name":value in a text (a log line, a request target).

const SECRET_NAME = /(token|password|secret)$/;
const MASK = '***';

function isSecretName(name) {
  const flat = String(name).toLowerCase().replace(/[_-]/g, '');
  return flat === 'pid' || SECRET_NAME.test(flat);
}

// A copy of `value` with every secret's value masked, however deep (a
// cycle is shown as "[cycle]").
function maskValue(value, seen = new Set()) {
  if (value === null || typeof value !== 'object') return value;
  if (seen.has(value)) return '[cycle]';
  seen.add(value);
  let out;
  if (Array.isArray(value)) {
    out = value.map((v) => maskValue(v, seen));
  } else {
    out = {};
    for (const [k, v] of Object.entries(value)) out[k] = isSecretName(k) && v !== null && v !== undefined && v !== '' ? MASK : maskValue(v, seen);
  }
  seen.delete(value);
  return out;
}

const NAME = '[A-Za-z0-9_-]*(?:token|password|secret)|pid';
// "name":"value" (escaped quotes inside), "name":bare, and name=value up to
// "&", "#", a space or a quote.
const QUOTED = new RegExp(`("(?:${NAME})"\\s*:\\s*)("(?:[^"\\\\]|\\\\.)*"?|[^,}\\]\\s]+)`, 'gi');
const PAIR = new RegExp(`(\\b(?:${NAME})=)([^&#\\s"']+)`, 'gi');

function maskText(text) {
  return String(text)
    .replace(QUOTED, (all, name, v) => (v === 'null' || v === 'true' || v === 'false' ? all : `${name}"${MASK}"`))
    .replace(PAIR, (all, name) => `${name}${MASK}`);
}

module.exports = { maskValue, maskText, isSecretName, MASK };
