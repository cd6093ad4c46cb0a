'use strict';
// Plain HTTP beside socket.io:
//   GET|HEAD /health          200 { ok: true } while the process runs
//   GET|HEAD /ready           200 { ready: true } while the store answers and the
//                             server is not draining, else 503 { ready: false, reason }
//   GET /metrics              Prometheus text (lib/metrics.js), to a loopback client
//                             that came through no proxy, or with the operator token
//   GET /remote-config        the remote values, each as text, that the template in
//                             force selects for the player the query names
//                             (lib/remote_config.js: ?player=ID or ?token=TOKEN,
//                             &platform=, &version=, &country=; ?appId=N: that
//                             application's, lib/apps.js); before any publish, and
//                             until the store is open, the remote-config file's,
//                             read at every request so edits take effect at once
//   /admin/...                the operator's remote config (lib/remote_config_routes.js)
//   GET /debug/state          with --debug and the operator token; secrets masked
//   the dashboard's page unless the server runs with --no-dashboard.
// The operator token comes as "Authorization: Bearer TOKEN" (never in the
// address, which access logs keep). HEAD is answered as GET without the body.

const log = require('./logger');
const { readRemoteConfig } = require('./remote_config_file');
const { maskText } = require('./mask');
const { Apps, appOfQuery } = require('./apps');
const { makeAdminRoutes } = require('./remote_config_routes');

function send(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text) });
  res.end(text);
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

// A request straight from this machine: a loopback peer, and no header a
// proxy adds (behind nginx every request comes from loopback).
function isLocal(req) {
  const peer = req.socket.remoteAddress || '';
  const loopback = peer === '::1' || peer.startsWith('127.') || peer.startsWith('::ffff:127.');
  return loopback && req.headers['x-forwarded-for'] === undefined && req.headers.forwarded === undefined;
}

function bearerOf(req) {
  const m = /^Bearer\s+(\S+)\s*$/i.exec(req.headers.authorization || '');
  return m ? m[1] : null;
}

// ops: { readiness: () => Promise<{ ready, reason }>, metrics (lib/metrics.js),
// isOperatorToken(text) -> boolean (false until the token is known),
// debug(), dashboard() and remoteConfig(): the parts serving now, or null;
// tables(): the experiment tables and the funnel (lib/remote_config_tables.js) }.
function makeRoutes({ options, ops }) {
  const apps = new Apps({ listed: options.apps, remoteConfig: options.remoteConfig });
  const operator = (req) => {
    const token = bearerOf(req);
    return token !== null && ops.isOperatorToken(token);
  };
  const admin = makeAdminRoutes({ service: () => (ops.remoteConfig ? ops.remoteConfig() : null), tables: () => ops.tables(), operator, apps });
  const route = (req, res) => {
    const url = targetOf(req);
    if (!url) {
      log.error(`bad request target ${JSON.stringify(maskText(String(req.url).slice(0, 200)))} refused`);
      return send(res, 400, { error: 'bad request target' });
    }
    if (admin(req, res, url)) return undefined;
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.setHeader('Allow', 'GET, HEAD');
      return send(res, 405, { error: 'only GET and HEAD are served' });
    }
    if (url.pathname === '/health') return send(res, 200, { ok: true });
    if (url.pathname === '/ready') {
      return ops.readiness().then((r) => send(res, r.ready ? 200 : 503, r.ready ? { ready: true } : { ready: false, reason: r.reason }));
    }
    if (url.pathname === '/metrics') {
      if (!isLocal(req) && !operator(req)) return send(res, 401, { error: 'the operator token is needed (Authorization: Bearer TOKEN)' });
      return ops.metrics.text().then((text) => {
        res.writeHead(200, { 'Content-Type': ops.metrics.contentType(), 'Content-Length': Buffer.byteLength(text) });
        res.end(text);
      });
    }
    if (url.pathname === '/remote-config') {
      // ?appId=N: that application's file (lib/apps.js), else the default one.
      const app = appOfQuery(url.searchParams.get('appId'));
      if (app === null || !apps.serves(app)) return send(res, 404, { error: 'no such application' });
      const rc = ops.remoteConfig ? ops.remoteConfig() : null;
      if (rc) {
        const q = url.searchParams;
        const query = { player: q.get('player'), token: q.get('token'), platform: q.get('platform'), version: q.get('version'), country: q.get('country') };
        return rc.fetch(app, query).then(({ version, values }) => {
          const text = JSON.stringify(values);
          res.writeHead(200, {
            'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text), 'X-Remote-Config-Version': String(version), 'Cache-Control': 'no-store',
          });
          res.end(text);
        }, (e) => {
          log.error(`remote config of application ${app}: ${e.message}`);
          send(res, 500, { error: 'remote config unavailable' });
        });
      }
      const file = apps.remoteConfigFile(app);
      try {
        return send(res, 200, readRemoteConfig(file));
      } catch (e) {
        log.error(`remote config ${file}: ${e.message}`);
        return send(res, 500, { error: 'remote config unavailable' });
      }
    }
    if (options.debug && url.pathname === '/debug/state') {
      if (!operator(req)) {
        log.warn(`debug state refused to ${req.socket.remoteAddress}: ${bearerOf(req) === null ? 'no' : 'a wrong'} operator token`);
        return send(res, 401, { error: 'the operator token is needed (Authorization: Bearer TOKEN)' });
      }
      const debug = ops.debug();
      if (!debug) return send(res, 503, { error: 'not serving yet' });
      return debug.state().then((state) => send(res, 200, state), (e) => {
        log.error(`debug state: ${e.message}`);
        send(res, 503, { error: 'state unavailable' });
      });
    }
    const dashboard = ops.dashboard();
    if (dashboard && dashboard.serve(url, res)) return undefined;
    if (!dashboard && options.dashboard && (url.pathname === '/dashboard' || url.pathname.startsWith('/dashboard/'))) {
      return send(res, 503, { error: 'not serving yet' });
    }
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

module.exports = { makeRoutes, readRemoteConfig, send };
