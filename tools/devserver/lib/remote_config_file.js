'use strict';
// A remote-config file (--remote-config, and remote-config.N.json per
// application): one JSON object of texts, numbers or booleans, each served
// as a text. A member of another kind is left out with a log line.

const fs = require('fs');
const log = require('./logger');
const { isObject } = require('./validate');

function readRemoteConfig(file) {
  const parsed = JSON.parse(fs.readFileSync(file, 'utf8'));
  if (!isObject(parsed)) throw new Error('it must hold a JSON object');
  const values = {};
  for (const [key, value] of Object.entries(parsed)) {
    if (value === null || typeof value === 'object') {
      log.error(`remote config ${file}: "${key}" is not a text, number or boolean; left out`);
      continue;
    }
    values[key] = String(value);
  }
  return values;
}

module.exports = { readRemoteConfig };
