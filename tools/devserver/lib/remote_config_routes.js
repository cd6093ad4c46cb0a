'use strict';
// The operator's HTTP interface to remote config (lib/remote_config.js),
// every request with the operator token (Authorization: Bearer TOKEN), the
// application by ?appId=N (default 1):
//   GET  /admin/remote-config                  the template in force:
//        { version, parameters, conditions, experiments? } (?version=N: that one)
//   PUT  /admin/remote-config                  publishes a template (its version, if
//        given, is ignored; "author" and "note" beside it go to the history)
//        -> { version, diff }; a template refused -> 400 { error, errors }
//   POST /admin/remote-config/validate         the same checks without publishing
//        -> { ok: true, diff } or 400 { error, errors }
//   GET  /admin/remote-config/history          { versions: [{ version, at, author, note,
//        action, from, diff }] } oldest first
//   GET  /admin/remote-config/reach            { version, online, current, byVersion }: of the
//        players online now, how many last fetched each version (?qa=1: QA runs too)
//   POST /admin/remote-config/rollback         { version: N } publishes version N's
//        template again -> { version, diff }
//   POST /admin/remote-config/experiments/stop { name, winner? } -> { version, diff }
//   GET  /admin/remote-config/experiments      each experiment's table (?qa=1: QA runs too)
//   GET  /admin/funnel                         the progression funnel (?qa=1: QA runs too)
// A body is JSON of at most MAX_BODY bytes.

const log = require('./logger');
const { isObject } = require('./validate');
const { appOfQuery } = require('./apps');

const MAX_BODY = 1024 * 1024;
const PREFIX = '/admin/';

function send(res, status, body) {
  const text = JSON.stringify(body);
  res.writeHead(status, { 'Content-Type': 'application/json; charset=utf-8', 'Content-Length': Buffer.byteLength(text), 'Cache-Control': 'no-store' });
  res.end(text);
}

// The request's JSON body; rejects with { status, error } past MAX_BODY or when it is not JSON.
function readJson(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let over = false;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        over = true;
        chunks.length = 0;
        return;
      }
      if (!over) chunks.push(c);
    });
    req.on('error', (e) => reject({ status: 400, error: e.message }));
    req.on('end', () => {
      if (over) return reject({ status: 413, error: `the body is over ${MAX_BODY} bytes` });
      try {
        return resolve(JSON.parse(Buffer.concat(chunks).toString('utf8')));
      } catch (e) {
        return reject({ status: 400, error: 'the body is not JSON' });
      }
    });
  });
}

const templateOf = (record) => {
  const out = { version: record.version, parameters: record.template.parameters, conditions: record.template.conditions };
  if (record.template.experiments) out.experiments = record.template.experiments;
  return out;
};

// A handler(req, res, url) answering /admin/...; false for a path that is
// none of its own. `service()`: the RemoteConfig (null until the store is
// open); `tables()`: { experiments(app, withQa), funnel(app, withQa) };
// `operator(req)`: whether it carries the operator token.
function makeAdminRoutes({ service, tables, operator, apps }) {
  const routes = {
    'GET remote-config': async (ctx) => {
      const n = ctx.url.searchParams.get('version');
      if (n === null) return [200, templateOf(await ctx.rc.inForce(ctx.app))];
      const record = /^\d{1,9}$/.test(n) ? await ctx.rc.version(ctx.app, Number(n)) : null;
      return record ? [200, templateOf(record)] : [404, { error: `there is no version ${String(n).slice(0, 20)}` }];
    },
    'PUT remote-config': async (ctx) => {
      const body = await ctx.body();
      const out = await ctx.rc.publish(ctx.app, body, metaOf(body));
      return out.error ? [400, out] : [200, { version: out.version, diff: out.diff }];
    },
    'POST remote-config/validate': async (ctx) => {
      const out = await ctx.rc.check(ctx.app, await ctx.body());
      return out.error ? [400, out] : [200, { ok: true, diff: out.diff }];
    },
    'GET remote-config/history': async (ctx) => [200, { versions: await ctx.rc.history(ctx.app) }],
    'GET remote-config/reach': async (ctx) => [200, await ctx.rc.reach(ctx.app, ctx.withQa)],
    'POST remote-config/rollback': async (ctx) => {
      const body = await ctx.body();
      if (!isObject(body) || !Number.isSafeInteger(body.version) || body.version < 1) return [400, { error: 'the body is { "version": N }' }];
      const out = await ctx.rc.rollback(ctx.app, body.version, metaOf(body));
      return out.error ? [out.status || 400, { error: out.error }] : [200, { version: out.version, diff: out.diff }];
    },
    'POST remote-config/experiments/stop': async (ctx) => {
      const body = await ctx.body();
      if (!isObject(body) || typeof body.name !== 'string') return [400, { error: 'the body is { "name": EXPERIMENT, "winner": VARIANT (optional) }' }];
      const out = await ctx.rc.stopExperiment(ctx.app, body.name, typeof body.winner === 'string' ? body.winner : null, metaOf(body));
      return out.error ? [out.status || 400, { error: out.error }] : [200, { version: out.version, diff: out.diff }];
    },
    'GET remote-config/experiments': async (ctx) => (tables() ? [200, await tables().experiments(ctx.app, ctx.withQa)] : [503, { error: 'not serving yet' }]),
    'GET funnel': async (ctx) => (tables() ? [200, await tables().funnel(ctx.app, ctx.withQa)] : [503, { error: 'not serving yet' }]),
  };
  return (req, res, url) => {
    if (!url.pathname.startsWith(PREFIX)) return false;
    const name = url.pathname.slice(PREFIX.length).replace(/\/$/, '');
    const route = routes[`${req.method === 'HEAD' ? 'GET' : req.method} ${name}`];
    if (!route) {
      const known = Object.keys(routes).filter((k) => k.endsWith(` ${name}`)).map((k) => k.split(' ')[0]);
      if (known.length) {
        res.setHeader('Allow', known.join(', '));
        send(res, 405, { error: `${url.pathname} takes ${known.join(', ')}` });
      } else {
        send(res, 404, { error: 'not found' });
      }
      return true;
    }
    if (!operator(req)) {
      log.warn(`${req.method} ${url.pathname} refused to ${req.socket.remoteAddress}: no operator token`);
      send(res, 401, { error: 'the operator token is needed (Authorization: Bearer TOKEN)' });
      return true;
    }
    const rc = service();
    if (!rc) {
      send(res, 503, { error: 'not serving yet' });
      return true;
    }
    const app = appOfQuery(url.searchParams.get('appId'));
    if (app === null || !apps.serves(app)) {
      send(res, 404, { error: 'no such application' });
      return true;
    }
    const qa = url.searchParams.get('qa');
    const ctx = { url, app, rc, withQa: qa === '1' || qa === 'true', body: () => readJson(req) };
    route(ctx).then(([status, body]) => send(res, status, body), (e) => {
      if (e && e.status) return send(res, e.status, { error: e.error });
      log.error(`${req.method} ${url.pathname} failed: ${(e && e.stack) || e}`);
      return send(res, 500, { error: 'server error' });
    });
    return true;
  };
}

function metaOf(body) {
  return isObject(body) ? { author: typeof body.author === 'string' ? body.author : null, note: typeof body.note === 'string' ? body.note : null } : {};
}

module.exports = { makeAdminRoutes, MAX_BODY };
