'use strict';
// Remote config as a template: what a publish sends, what every version
// keeps, and how one player's values are chosen from it.
//
//   {
//     "parameters": { NAME: { "defaultValue": TEXT, "conditionalValues": { CONDITION: TEXT } } },
//     "conditions": [ CONDITION, ... ],      in the order they are tried
//     "experiments": [ EXPERIMENT, ... ]      optional
//   }
//
// A condition: { "name": TEXT, and any of
//     "platforms": [TEXT, ...]               the player's platform is one of them
//     "minVersion": TEXT, "maxVersion": TEXT the application version within them, both
//                                            ends included, compared a dotted number at
//                                            a time ("1.10" above "1.9"; "3" is "3.0")
//     "countries": [TEXT, ...]               ISO country codes, any letter case
//     "percentile": { "salt": TEXT, "from": N, "to": N }
//                                            the player's percentile (0 to 100, a stable
//                                            hash of the salt and the player id) in
//                                            [from, to): from 0 to 100 takes everyone
//   }; every field given must hold (a condition with none holds for everyone).
// A parameter's value for a player: the conditional value of the first
// condition in the list that holds and that the parameter has one for, else
// its defaultValue. The list's order settles every overlap.
//
// An experiment: { "name": TEXT, "salt": TEXT (default: the name),
//   "status": "running" | "stopped", "startedAt": TIME, "stoppedAt"?: TIME, "winner"?: TEXT,
//   "variants": [ { "name": TEXT, "weight": N > 0, "values": { PARAMETER: TEXT } }, ... ] }
// with 2 to 4 variants, the first the control. A player of a running
// experiment gets its variant by a stable hash of the salt and its id, split
// by the weights; the variant's values win over the conditions. Two running
// experiments may not set the same parameter (nothing would say which wins).
//
// Times are one format everywhere, server and editor: ISO 8601 in UTC with
// milliseconds, "2027-01-05T00:40:00.000Z" (timeText).

const crypto = require('crypto');

const isObject = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const NAME_PATTERN = /^[A-Za-z0-9_.-]{1,64}$/;
// A name that is an object's own prototype names nothing here.
const isName = (text) => typeof text === 'string' && NAME_PATTERN.test(text) && text !== '__proto__';
const TIME_PATTERN = /^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$/;
const MAX_PARAMETERS = 500;
const MAX_CONDITIONS = 100;
const MAX_EXPERIMENTS = 20;
const MAX_VALUE = 10000;
const MAX_LIST = 100;
const PERCENTILE_STEPS = 10000; // a percentile is a hundredth of a percent

const timeText = (ms = Date.now()) => new Date(ms).toISOString();

// Ten years of seconds: the longest timer the game takes (longer, or
// negative, it refuses the value and keeps the one in force).
const TEN_YEARS_S = 10 * 365 * 24 * 3600;
const COUNT_MAX = 9.2e18;
// The game's parameters and the range it accepts for each: a value outside
// is refused here, with the reason, before it is published.
const GAME_RANGES = {
  appVersion: { min: -(2 ** 31), max: 2 ** 31 - 1, integer: true, rule: 'a 32-bit integer' },
  minLevelToShowInterstitial: { min: 0, max: 2 ** 31 - 1, integer: true, rule: 'a whole number from 0' },
  timeStartToShowInterstitial: { min: 0, max: TEN_YEARS_S, rule: `0 to ${TEN_YEARS_S} seconds (ten years)` },
  timeBetweenShowInterstitial: { min: 0, max: TEN_YEARS_S, rule: `0 to ${TEN_YEARS_S} seconds (ten years)` },
  minLevelToShowBanner: { min: 0, max: COUNT_MAX, integer: true, rule: 'a whole number from 0' },
  timeStartToShowBanner: { min: 0, max: TEN_YEARS_S, rule: `0 to ${TEN_YEARS_S} seconds (ten years)` },
  maxPriceCoinToGetSkinByRewarded: { min: 0, max: COUNT_MAX, integer: true, rule: 'a whole number from 0' },
  timeToCheckShowInterstitialInGame: { min: 1, max: TEN_YEARS_S, integer: true, rule: `1 to ${TEN_YEARS_S} seconds (ten years), whole` },
  timeX2Speed: { min: 0, max: TEN_YEARS_S, integer: true, rule: `0 to ${TEN_YEARS_S} seconds (ten years), whole` },
  timeAutoClick: { min: 0, max: TEN_YEARS_S, integer: true, rule: `0 to ${TEN_YEARS_S} seconds (ten years), whole` },
  timeToCheckShowPopupOffer: { min: 1, max: TEN_YEARS_S, integer: true, rule: `1 to ${TEN_YEARS_S} seconds (ten years), whole` },
  minCoinToShowPopupOffer: { min: 0, max: COUNT_MAX, integer: true, rule: 'a whole number from 0' },
  offlineMaxMinutes: { min: 0, max: TEN_YEARS_S / 60, integer: true, rule: `0 to ${TEN_YEARS_S / 60} minutes (ten years), whole` },
  remoteConfigRealtime: { boolean: true, rule: 'true or false' },
};

// Why a value of a parameter the game reads is one it would refuse (null: it takes it).
function valueError(name, text) {
  const range = Object.prototype.hasOwnProperty.call(GAME_RANGES, name) ? GAME_RANGES[name] : null;
  if (!range) return null;
  if (range.boolean) return /^(true|false|1|0)$/i.test(text) ? null : `it must be ${range.rule}`;
  const trimmed = text.trim();
  const n = trimmed === '' ? NaN : Number(trimmed);
  if (!Number.isFinite(n)) return `it is not a number (it must be ${range.rule})`;
  if (range.integer && !/^[+-]?\d+$/.test(trimmed)) return `it is not a whole number (it must be ${range.rule})`;
  if (n < range.min || n > range.max) return `it must be ${range.rule}`;
  return null;
}

// A stable number in [0, PERCENTILE_STEPS) for a salt and a player id.
function bucketOf(salt, playerId) {
  const h = crypto.createHash('sha256').update(`${salt}\u0000${playerId}`, 'utf8').digest();
  return h.readUInt32BE(0) % PERCENTILE_STEPS;
}

// The player's percentile, 0 to just under 100, in hundredths.
const percentileOf = (salt, playerId) => bucketOf(salt, playerId) / (PERCENTILE_STEPS / 100);

// -1, 0 or 1: two dotted versions ("1.10.2"), a number at a time.
function compareVersions(a, b) {
  const pa = String(a).split('.').map(Number);
  const pb = String(b).split('.').map(Number);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] || 0;
    const y = pb[i] || 0;
    if (x !== y) return x < y ? -1 : 1;
  }
  return 0;
}
const VERSION_PATTERN = /^\d{1,9}(\.\d{1,9}){0,3}$/;

// Whether a condition holds for `who` ({ playerId, platform, version, country }: texts or null).
function conditionHolds(c, who) {
  if (c.platforms && !(who.platform !== null && c.platforms.some((p) => p.toLowerCase() === who.platform.toLowerCase()))) return false;
  if (c.minVersion !== undefined || c.maxVersion !== undefined) {
    if (who.version === null || !VERSION_PATTERN.test(who.version)) return false;
    if (c.minVersion !== undefined && compareVersions(who.version, c.minVersion) < 0) return false;
    if (c.maxVersion !== undefined && compareVersions(who.version, c.maxVersion) > 0) return false;
  }
  if (c.countries && !(who.country !== null && c.countries.some((x) => x.toUpperCase() === who.country.toUpperCase()))) return false;
  if (c.percentile) {
    if (who.playerId === null) return false;
    const p = percentileOf(c.percentile.salt, who.playerId);
    if (!(p >= c.percentile.from && p < c.percentile.to)) return false;
  }
  return true;
}

// The variant of a running experiment for a player id: a stable hash of the
// experiment's salt and the id, split by the weights.
function variantOf(experiment, playerId) {
  const total = experiment.variants.reduce((s, v) => s + v.weight, 0);
  const point = (bucketOf(experiment.salt || experiment.name, playerId) + 0.5) / PERCENTILE_STEPS * total;
  let upTo = 0;
  for (const v of experiment.variants) {
    upTo += v.weight;
    if (point < upTo) return v.name;
  }
  return experiment.variants[experiment.variants.length - 1].name;
}

// The values a template gives `who`: { values: { NAME: TEXT }, variants: { experiment: variant } }.
// `assigned(experiment)` may name a variant recorded for the player
// earlier (it wins over the hash, so a player keeps its variant).
function evaluate(template, who, assigned = () => null) {
  const holds = template.conditions.filter((c) => conditionHolds(c, who)).map((c) => c.name);
  const values = {};
  for (const [name, p] of Object.entries(template.parameters)) {
    const chosen = holds.find((c) => Object.prototype.hasOwnProperty.call(p.conditionalValues || {}, c));
    values[name] = chosen === undefined ? p.defaultValue : p.conditionalValues[chosen];
  }
  const variants = {};
  if (who.playerId !== null) {
    for (const x of template.experiments || []) {
      if (x.status !== 'running') continue;
      const recorded = assigned(x.name);
      const name = recorded && x.variants.some((v) => v.name === recorded) ? recorded : variantOf(x, who.playerId);
      variants[x.name] = name;
      Object.assign(values, x.variants.find((v) => v.name === name).values);
    }
  }
  return { values, variants };
}

// ---- checking a template

// A template from outside (a publish): { template } in its kept form, or
// { error } naming the first fault. `now` stamps a new experiment's start.
function checkTemplate(given, { now = Date.now() } = {}) {
  const errors = [];
  const fail = (text) => {
    errors.push(text);
    return null;
  };
  const text = (v) => typeof v === 'string' || typeof v === 'number' || typeof v === 'boolean';
  const asText = (v) => String(v);
  if (!isObject(given)) return { error: 'a template is a JSON object with "parameters"' };
  if (!isObject(given.parameters)) return { error: '"parameters" must be an object of NAME: { defaultValue, conditionalValues }' };
  const conditions = [];
  const seen = new Set();
  const givenConditions = given.conditions === undefined ? [] : given.conditions;
  if (!Array.isArray(givenConditions)) return { error: '"conditions" must be a list' };
  if (givenConditions.length > MAX_CONDITIONS) return { error: `at most ${MAX_CONDITIONS} conditions` };
  for (const [i, c] of givenConditions.entries()) {
    const where = `condition ${i + 1}`;
    if (!isObject(c) || !isName(c.name)) {
      fail(`${where}: "name" must be 1 to 64 of A-Z a-z 0-9 _ . -, not __proto__`);
      continue;
    }
    if (seen.has(c.name)) fail(`condition "${c.name}" is named twice`);
    seen.add(c.name);
    const out = { name: c.name };
    const list = (field, pattern, what) => {
      if (c[field] === undefined) return;
      if (!Array.isArray(c[field]) || c[field].length === 0 || c[field].length > MAX_LIST || !c[field].every((x) => typeof x === 'string' && pattern.test(x))) {
        fail(`condition "${c.name}": "${field}" must be a list of 1 to ${MAX_LIST} ${what}`);
        return;
      }
      out[field] = [...c[field]];
    };
    list('platforms', /^[A-Za-z0-9_.-]{1,32}$/, 'platform names');
    list('countries', /^[A-Za-z]{2}$/, 'two-letter country codes');
    for (const field of ['minVersion', 'maxVersion']) {
      if (c[field] === undefined) continue;
      const v = typeof c[field] === 'number' ? String(c[field]) : c[field];
      if (typeof v !== 'string' || !VERSION_PATTERN.test(v)) fail(`condition "${c.name}": "${field}" must be a version such as "3" or "1.2.0"`);
      else out[field] = v;
    }
    if (out.minVersion !== undefined && out.maxVersion !== undefined && compareVersions(out.minVersion, out.maxVersion) > 0) {
      fail(`condition "${c.name}": minVersion ${out.minVersion} is above maxVersion ${out.maxVersion}`);
    }
    if (c.percentile !== undefined) {
      const p = c.percentile;
      const inRange = (n) => typeof n === 'number' && Number.isFinite(n) && n >= 0 && n <= 100;
      if (!isObject(p) || !inRange(p.from) || !inRange(p.to)) {
        fail(`condition "${c.name}": percentile "from" and "to" must be numbers from 0 to 100`);
      } else if (p.from >= p.to) {
        fail(`condition "${c.name}": percentile "from" ${p.from} must be below "to" ${p.to}`);
      } else {
        out.percentile = { salt: typeof p.salt === 'string' && p.salt !== '' ? p.salt.slice(0, 64) : c.name, from: p.from, to: p.to };
      }
    }
    const known = new Set(['name', 'platforms', 'countries', 'minVersion', 'maxVersion', 'percentile']);
    for (const k of Object.keys(c)) if (!known.has(k)) fail(`condition "${c.name}": unknown field "${k}"`);
    conditions.push(out);
  }
  const parameters = {};
  const names = Object.keys(given.parameters);
  if (names.length > MAX_PARAMETERS) return { error: `at most ${MAX_PARAMETERS} parameters` };
  const checkValue = (name, v, where) => {
    if (!text(v)) return fail(`${where}: the value must be a text, number or true/false`);
    const t = asText(v);
    if (t.length > MAX_VALUE) return fail(`${where}: the value is over ${MAX_VALUE} characters`);
    const why = valueError(name, t);
    if (why) return fail(`${where}: ${JSON.stringify(t)} refused: ${why}`);
    return t;
  };
  for (const name of names) {
    const p = given.parameters[name];
    if (!isName(name)) {
      fail(`parameter "${name.slice(0, 70)}": a name is 1 to 64 of A-Z a-z 0-9 _ . -, not __proto__`);
      continue;
    }
    if (!isObject(p) || p.defaultValue === undefined) {
      fail(`parameter ${name}: it needs a "defaultValue"`);
      continue;
    }
    const out = { defaultValue: checkValue(name, p.defaultValue, `${name} default`), conditionalValues: {} };
    const cv = p.conditionalValues === undefined ? {} : p.conditionalValues;
    if (!isObject(cv)) fail(`parameter ${name}: "conditionalValues" must be an object of CONDITION: value`);
    else {
      for (const [cond, v] of Object.entries(cv)) {
        if (!seen.has(cond)) fail(`parameter ${name}: no condition named "${cond.slice(0, 70)}"`);
        else out.conditionalValues[cond] = checkValue(name, v, `${name} for ${cond}`);
      }
    }
    parameters[name] = out;
  }
  const experiments = [];
  const givenExperiments = given.experiments === undefined ? [] : given.experiments;
  if (!Array.isArray(givenExperiments) || givenExperiments.length > MAX_EXPERIMENTS) return { error: `"experiments" must be a list of at most ${MAX_EXPERIMENTS}` };
  const setBy = new Map(); // parameter -> running experiment setting it
  const xNames = new Set();
  for (const [i, x] of givenExperiments.entries()) {
    if (!isObject(x) || !isName(x.name)) {
      fail(`experiment ${i + 1}: "name" must be 1 to 64 of A-Z a-z 0-9 _ . -, not __proto__`);
      continue;
    }
    if (xNames.has(x.name)) fail(`experiment "${x.name}" is named twice`);
    xNames.add(x.name);
    const status = x.status === undefined ? 'running' : x.status;
    if (status !== 'running' && status !== 'stopped') fail(`experiment "${x.name}": "status" must be running or stopped`);
    if (!Array.isArray(x.variants) || x.variants.length < 2 || x.variants.length > 4) {
      fail(`experiment "${x.name}": it needs 2 to 4 variants`);
      continue;
    }
    const out = { name: x.name, salt: typeof x.salt === 'string' && x.salt !== '' ? x.salt.slice(0, 64) : x.name, status, startedAt: null, variants: [] };
    for (const field of ['startedAt', 'stoppedAt']) {
      if (x[field] === undefined || x[field] === null) continue;
      if (typeof x[field] !== 'string' || !TIME_PATTERN.test(x[field])) fail(`experiment "${x.name}": "${field}" must be a time as ${timeText(0)}`);
      else out[field] = x[field];
    }
    if (out.startedAt === null) out.startedAt = timeText(now);
    const vNames = new Set();
    for (const v of x.variants) {
      if (!isObject(v) || !isName(v.name)) {
        fail(`experiment "${x.name}": every variant needs a "name" of 1 to 64 of A-Z a-z 0-9 _ . -, not __proto__`);
        continue;
      }
      if (vNames.has(v.name)) fail(`experiment "${x.name}": variant "${v.name}" is named twice`);
      vNames.add(v.name);
      if (typeof v.weight !== 'number' || !Number.isFinite(v.weight) || v.weight <= 0 || v.weight > 100) {
        fail(`experiment "${x.name}": variant "${v.name}" needs a "weight" above 0, at most 100`);
      }
      const values = {};
      if (v.values !== undefined && !isObject(v.values)) fail(`experiment "${x.name}": variant "${v.name}": "values" must be an object of PARAMETER: value`);
      for (const [param, value] of Object.entries(isObject(v.values) ? v.values : {})) {
        if (!Object.prototype.hasOwnProperty.call(parameters, param)) fail(`experiment "${x.name}": variant "${v.name}" sets "${param.slice(0, 70)}", which is no parameter`);
        else values[param] = checkValue(param, value, `${param} in ${x.name}/${v.name}`);
        if (status === 'running') {
          const other = setBy.get(param);
          if (other && other !== x.name) fail(`experiments "${other}" and "${x.name}" both set ${param} while running: nothing says which wins`);
          setBy.set(param, x.name);
        }
      }
      out.variants.push({ name: v.name, weight: v.weight, values });
    }
    if (x.winner !== undefined && x.winner !== null) {
      if (!vNames.has(x.winner)) fail(`experiment "${x.name}": the winner "${x.winner}" is none of its variants`);
      else out.winner = x.winner;
    }
    experiments.push(out);
  }
  if (errors.length) return { error: errors[0], errors };
  const template = { parameters, conditions };
  if (experiments.length) template.experiments = experiments;
  return { template };
}

// A template of default values only, from a flat object of values (the
// remote-config.json of before templates).
function templateOfValues(values) {
  const parameters = {};
  for (const [name, v] of Object.entries(values)) parameters[name] = { defaultValue: String(v), conditionalValues: {} };
  return { parameters, conditions: [] };
}

// ---- the diff between two templates

// Every leaf of a template as path -> text: parameter values, conditions
// and experiments whole.
function leaves(t) {
  const out = new Map();
  if (!t) return out;
  for (const [name, p] of Object.entries(t.parameters || {})) {
    out.set(`parameters.${name}.defaultValue`, p.defaultValue);
    for (const [c, v] of Object.entries(p.conditionalValues || {})) out.set(`parameters.${name}.conditionalValues.${c}`, v);
  }
  (t.conditions || []).forEach((c, i) => out.set(`conditions.${c.name}`, JSON.stringify({ ...c, order: i + 1 })));
  for (const x of t.experiments || []) out.set(`experiments.${x.name}`, JSON.stringify(x));
  return out;
}

// [{ path, from, to }] turning template `a` into `b` (null: absent).
function diffTemplates(a, b) {
  const la = leaves(a);
  const lb = leaves(b);
  const out = [];
  for (const [path, from] of la) {
    const to = lb.has(path) ? lb.get(path) : null;
    if (to !== from) out.push({ path, from, to });
  }
  for (const [path, to] of lb) if (!la.has(path)) out.push({ path, from: null, to });
  return out.sort((x, y) => (x.path < y.path ? -1 : x.path > y.path ? 1 : 0));
}

module.exports = {
  GAME_RANGES,
  PERCENTILE_STEPS,
  TIME_PATTERN,
  bucketOf,
  percentileOf,
  compareVersions,
  conditionHolds,
  variantOf,
  evaluate,
  checkTemplate,
  templateOfValues,
  diffTemplates,
  timeText,
  valueError,
};
