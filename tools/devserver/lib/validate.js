'use strict';
// Shapes of the messages the game sends. Every incoming payload is checked
// against its shape before the server looks at it: a wrong type is refused
// with a reason, a missing key takes its zero value (the game writes every
// field, but an older client may not), and unknown keys are ignored.

const INT32_MIN = -(2 ** 31);
const INT32_MAX = 2 ** 31 - 1;

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);

const types = {
  int: { check: (v) => Number.isInteger(v) && v >= INT32_MIN && v <= INT32_MAX, zero: 0, name: 'a 32-bit integer' },
  number: { check: (v) => typeof v === 'number' && Number.isFinite(v), zero: 0, name: 'a number' },
  bool: { check: (v) => typeof v === 'boolean', zero: false, name: 'true or false' },
  text: { check: (v) => v === null || typeof v === 'string', zero: null, name: 'a text or null' },
  texts: {
    check: (v) => v === null || (Array.isArray(v) && v.every((e) => typeof e === 'string')),
    zero: null,
    name: 'an array of texts or null',
  },
  ints: {
    check: (v) => v === null || (Array.isArray(v) && v.every((e) => types.int.check(e))),
    zero: null,
    name: 'an array of 32-bit integers or null',
  },
  textMap: {
    check: (v) => v === null || (isObject(v) && Object.values(v).every((e) => typeof e === 'string')),
    zero: null,
    name: 'an object of texts or null',
  },
};

const shapes = {
  init_session: {
    accessToken: 'text', platform: 'int', version: 'int', timeZone: 'text', advertId: 'text',
    remoteConfigId: 'int', launchCount: 'int', packageName: 'text', appId: 'int', properties: 'texts',
  },
  game_session: { sessionTime: 'number', launchCount: 'int', sessionId: 'text', actions: 'ints' },
  update_property: { keyValues: 'textMap', properties: 'texts' },
  leader_board: { leaderBoardId: 'int', from: 'int', to: 'int', properties: 'texts' },
  my_rank: { leaderBoardId: 'int', above: 'int', below: 'int', properties: 'texts' },
  fetch_rank: { leaderBoardId: 'int', userId: 'text' },
  range_board: {
    leaderBoardId: 'int', startScore: 'number', startScoreInclusive: 'bool', endScore: 'number',
    endScoreInclusive: 'bool', offset: 'int', count: 'int', properties: 'texts',
  },
  user_info: { userId: 'text', properties: 'texts' },
};

// Returns { value } with every field of the shape filled, or { error }.
function validate(eventName, payload) {
  const shape = shapes[eventName];
  if (!shape) return { error: `no shape for ${eventName}` };
  if (!isObject(payload)) return { error: `${eventName} needs a JSON object, got ${describe(payload)}` };
  const value = {};
  for (const [field, typeName] of Object.entries(shape)) {
    const type = types[typeName];
    if (!(field in payload)) {
      value[field] = type.zero;
      continue;
    }
    if (!type.check(payload[field])) return { error: `${eventName}.${field} must be ${type.name}` };
    value[field] = payload[field];
  }
  return { value };
}

// The "log" event: a flat object of texts naming its event under "event"
// (how many pairs and bytes it may have: lib/limits.js).
function validateLog(payload) {
  if (!isObject(payload)) return { error: `log needs a JSON object, got ${describe(payload)}` };
  for (const [k, v] of Object.entries(payload)) {
    if (typeof v !== 'string') return { error: `log value of "${k}" must be a text` };
  }
  if (typeof payload.event !== 'string' || payload.event === '') return { error: 'log needs a text "event"' };
  return { value: { ...payload } };
}

function describe(v) {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'an array';
  return typeof v;
}

module.exports = { validate, validateLog, isObject, shapes };
