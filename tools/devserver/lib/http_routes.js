'use strict';
// Plain HTTP beside socket.io: GET /remote-config (the remote values, each as
// text, from a JSON file read at every request so edits take effect at once),
// GET /health, GET /debug/state when the server runs with --debug, and the
// dashboard's page unless it runs with --no-dashboard.

const fs = require('fs');
const log = require('./logger');
const { isObject } = require('./validate');

function send(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
}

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

function makeRoutes({ options, debug, dashboard }) {
  return (req, res) => {
    const url = new URL(req.url, 'http://localhost');
    if (req.method !== 'GET') return send(res, 405, { error: 'only GET is served' });
    if (url.pathname === '/health') return send(res, 200, { ok: true });
    if (url.pathname === '/remote-config') {
      try {
        return send(res, 200, readRemoteConfig(options.remoteConfig));
      } catch (e) {
        log.error(`remote config ${options.remoteConfig}: ${e.message}`);
        return send(res, 500, { error: 'remote config unavailable' });
      }
    }
    if (debug && url.pathname === '/debug/state') {
      return debug.state().then((state) => send(res, 200, state), (e) => {
        log.error(`debug state: ${e.message}`);
        send(res, 503, { error: 'state unavailable' });
      });
    }
    if (dashboard && dashboard.serve(url, res)) return undefined;
    return send(res, 404, { error: 'not found' });
  };
}

module.exports = { makeRoutes, readRemoteConfig };
