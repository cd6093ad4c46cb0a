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

// The request's path and query, or null when its target is no URL at all
// ("//[", "http://[::1"): such a request is answered 400, never thrown on.
function targetOf(req) {
  try {
    return new URL(req.url, 'http://localhost');
  } catch (e) {
    return null;
  }
}

function makeRoutes({ options, debug, dashboard }) {
  const route = (req, res) => {
    const url = targetOf(req);
    if (!url) {
      log.error(`bad request target ${JSON.stringify(String(req.url).slice(0, 200))} refused`);
      return send(res, 400, { error: 'bad request target' });
    }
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
  // Whatever a route throws is the server's fault, answered 500; the server
  // goes on serving.
  return (req, res) => {
    try {
      const done = route(req, res);
      if (done && typeof done.catch === 'function') done.catch((e) => fail(req, res, e));
    } catch (e) {
      fail(req, res, e);
    }
  };
}

function fail(req, res, e) {
  log.error(`${req.method} ${String(req.url).slice(0, 200)} failed: ${(e && e.stack) || e}`);
  if (res.headersSent) {
    res.destroy();
    return;
  }
  send(res, 500, { error: 'server error' });
}

module.exports = { makeRoutes, readRemoteConfig };
