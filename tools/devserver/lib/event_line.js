'use strict';
// One compact terminal line per received event, e.g.
//   p000003 log ad_show placement=bonus_x2 type=rewarded
//   p000003 update_property bestHeightFt=42
//   p000003 game_session sessionTime=61.5 launchCount=3 actions=[2]
// Texts from the client are cut and stripped of control characters, so a
// line stays one line whatever a client sends.

const MAX_VALUE = 40;
const MAX_LINE = 200;

function clean(text, max) {
  // eslint-disable-next-line no-control-regex
  const flat = String(text).replace(/[\u0000-\u001f\u007f]/g, ' ');
  return flat.length > max ? `${flat.slice(0, max - 1)}…` : flat;
}

// Nested values are shown two levels deep and a few members wide.
function valueText(v, depth = 0) {
  if (v === null || v === undefined) return 'null';
  if (typeof v !== 'object') return String(v).slice(0, MAX_LINE);
  if (depth >= 2) return '…';
  const keys = Object.keys(v);
  const members = keys.slice(0, 8).map((k) => (Array.isArray(v) ? valueText(v[k], depth + 1) : `${k}=${valueText(v[k], depth + 1)}`));
  const shown = members.join(',') + (keys.length > 8 ? ',…' : '');
  return Array.isArray(v) ? `[${shown}]` : `{${shown}}`;
}

function pairsText(message, skip) {
  if (message === null || typeof message !== 'object' || Array.isArray(message)) {
    return message === undefined ? '' : clean(valueText(message), MAX_VALUE);
  }
  return Object.entries(message)
    .filter(([k]) => !skip.includes(k))
    .map(([k, v]) => `${clean(k, MAX_VALUE)}=${clean(valueText(v), MAX_VALUE)}`)
    .join(' ');
}

// `who` is the player bound to the socket, else the socket id.
function eventLine(who, eventName, message) {
  let body;
  if (eventName === 'log' && message && typeof message === 'object' && typeof message.event === 'string') {
    body = `log ${clean(message.event, MAX_VALUE)} ${pairsText(message, ['event'])}`;
  } else if (eventName === 'update_property' && message && typeof message === 'object' && message.keyValues) {
    body = `update_property ${pairsText(message.keyValues, [])}`;
  } else if (eventName === 'init_session' && message && typeof message === 'object') {
    body = `init_session ${pairsText(message, ['accessToken', 'properties', 'advertId'])}`;
  } else {
    body = `${clean(eventName, MAX_VALUE)} ${pairsText(message, [])}`;
  }
  return clean(`${who} ${body.trimEnd()}`, MAX_LINE);
}

module.exports = { eventLine };
