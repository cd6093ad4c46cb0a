'use strict';
// Configuration of the development game server. Every option in OPTIONS
// comes from one of three places, the first that has it winning:
//   - the command line: --NAME VALUE (a switch: --NAME alone);
//   - the environment: TARVEL_DEVSERVER_NAME (NAME in upper case, "-" as "_");
//   - the --config FILE (or TARVEL_DEVSERVER_CONFIG): a JSON object whose
//     key "NAME" holds the value (a switch: true or false).
// A repeatable option (--board) takes its whole list from that one place.
// A value that does not parse is refused with one line naming where it
// came from; parseArgs throws it as an Error.

const fs = require('fs');
const path = require('path');
const { parseApps } = require('./apps');

const ENV_PREFIX = 'TARVEL_DEVSERVER_';
const LOG_FORMATS = ['json', 'text'];
const LOG_LEVELS = ['error', 'warn', 'info', 'debug'];

const envName = (name) => `${ENV_PREFIX}${name.toUpperCase().replace(/-/g, '_')}`;
const camel = (name) => name.replace(/-([a-z])/g, (_, c) => c.toUpperCase());

// Parsers get the text (or, from the file, the JSON value) and `where`, the
// place it came from as a reader knows it ("--port", "TARVEL_DEVSERVER_PORT",
// "config.json: port"); each returns the value or throws.
function integer({ min = 0, max = Number.MAX_SAFE_INTEGER } = {}) {
  return (value, where) => {
    const text = typeof value === 'number' ? String(value) : value;
    if (typeof text !== 'string' || !/^\d+$/.test(text) || !Number.isSafeInteger(Number(text))) {
      throw new Error(`${where} needs a whole number, got ${shown(value)}`);
    }
    const n = Number(text);
    if (n < min) throw new Error(`${where} must be at least ${min}, got ${n}`);
    if (n > max) throw new Error(`${where} must be at most ${max}, got ${n}`);
    return n;
  };
}

function text({ nonEmpty = false } = {}) {
  return (value, where) => {
    if (typeof value !== 'string') throw new Error(`${where} needs a text, got ${shown(value)}`);
    if (nonEmpty && value === '') throw new Error(`${where} needs a text, got an empty one`);
    return value;
  };
}

// A path in the config file is taken from the file's folder, one elsewhere
// from the folder the server was started in.
const file = (value, where, base = '.') => path.resolve(base, text({ nonEmpty: true })(value, where));

function redisUrl(value, where) {
  const url = text({ nonEmpty: true })(value, where);
  if (!/^rediss?:\/\/[^\s/]+(\/\d+)?$/.test(url)) throw new Error(`${where} needs redis://HOST:PORT[/DB], got ${shown(url)}`);
  return url;
}

function oneOf(choices) {
  return (value, where) => {
    if (!choices.includes(value)) throw new Error(`${where} must be one of ${choices.join(', ')}, got ${shown(value)}`);
    return value;
  };
}

const SWITCH_TEXTS = new Map([['1', true], ['true', true], ['yes', true], ['0', false], ['false', false], ['no', false]]);

function onOff(value, where) {
  if (typeof value === 'boolean') return value;
  if (typeof value === 'string' && SWITCH_TEXTS.has(value.toLowerCase())) return SWITCH_TEXTS.get(value.toLowerCase());
  throw new Error(`${where} must be 1 or 0 (true/false, yes/no), got ${shown(value)}`);
}

// "ID=PROPERTY"; several from the environment as "0=a,1=b"; from the file
// an array of such texts.
function boardOf(item, where) {
  const m = typeof item === 'string' ? /^\s*(-?\d+)=(\S+?)\s*$/.exec(item) : null;
  if (!m) throw new Error(`${where} needs ID=PROPERTY, got ${shown(item)}`);
  return [Number(m[1]), m[2]];
}

// "1,2=Other Game": the applications served (lib/apps.js).
function appsOf(value, where) {
  try {
    return parseApps(text({ nonEmpty: true })(value, where));
  } catch (e) {
    throw new Error(`${where}: ${e.message.replace(/^--apps:? ?/, '')}`);
  }
}

function shown(value) {
  const t = JSON.stringify(value);
  if (t === undefined) return String(value);
  return t.length > 60 ? `${t.slice(0, 59)}…` : t;
}

// name: the flag without "--" (and the key in the file); key: the field of
// the options (camelCase of name unless given); arg: the value's name in
// --help (none for a switch); parse; repeat: collected into a list;
// on / off: what a switch sets when given as on or off (default true and
// false; off undefined: given as off it sets nothing); cli: flag only (no
// environment, no file).
const OPTIONS = [
  { name: 'config', arg: 'FILE', parse: file, cli: true, help: 'read options from this JSON object (keys: the option names); flags and the environment win over it' },
  { name: 'host', arg: 'HOST', parse: text({ nonEmpty: true }), default: '127.0.0.1', help: 'address to listen on (default 127.0.0.1)' },
  { name: 'port', arg: 'PORT', parse: integer({ max: 65535 }), default: 8888, help: 'port to listen on, 0 for any free one (default 8888)' },
  { name: 'path', arg: 'PATH', parse: text({ nonEmpty: true }), default: '/socket.io/', help: 'socket.io endpoint path (default /socket.io/)' },
  {
    name: 'data', arg: 'FILE', parse: file, default: null,
    help: "JSON file holding the server's state (default: memory only); every change also goes to FILE.journal, on disk before a report is answered",
  },
  {
    name: 'checkpoint-bytes', arg: 'N', parse: integer({ min: 1 }), default: 8 * 1024 * 1024,
    help: 'write FILE again (and start its journal afresh) once the journal holds N bytes (default 8388608)',
  },
  {
    name: 'redis', arg: 'URL', parse: redisUrl, default: null,
    help: 'keep the state in Redis (redis://HOST:PORT[/DB]) and share pushes with every server process on the same Redis; while it does not answer the server is not ready and tries again',
  },
  {
    name: 'export', arg: 'FILE', parse: file, default: null, cli: true,
    help: 'write the whole store (of --data FILE, read only, or of --redis URL) to FILE as JSON lines, then exit',
  },
  {
    name: 'import', arg: 'FILE', parse: file, default: null, cli: true,
    help: 'read an --export FILE into the store (--data FILE or --redis URL; it must be empty), then exit',
  },
  { name: 'log-max', arg: 'N', parse: integer({ min: 1 }), default: 0, help: 'received log events kept (default 1000000 in Redis, 5000 in memory)' },
  {
    name: 'remote-config', arg: 'FILE', parse: file, default: path.join(__dirname, '..', 'remote-config.json'),
    help: 'JSON object served by GET /remote-config until the first publish of a template, and kept as its version 1 (default tools/devserver/remote-config.json)',
  },
  {
    name: 'apps', arg: 'ID[=NAME],...', parse: appsOf, default: null,
    help: 'serve only these applications (the appId of init_session; e.g. "1,2=Other Game", a name for the dashboard); default: any; '
      + 'each application reads remote-config.ID.json beside --remote-config when there is one (GET /remote-config?appId=ID)',
  },
  {
    name: 'board', key: 'boards', arg: 'ID=PROPERTY', parse: boardOf, repeat: true,
    help: 'leaderboard ID ranks players by the numeric PROPERTY (repeatable; default 0=bestHeightFt; environment: "0=a,1=b"; file: a list)',
  },
  { name: 'rank-property', arg: 'NAME', parse: text({ nonEmpty: true }), default: 'bestHeightFt', help: 'property ranking boards that are not configured (default bestHeightFt)' },
  { name: 'session-idle', arg: 'SECONDS', parse: integer({ min: 1 }), default: 86400, help: 'drop sessions not updated for this long (default 86400)' },
  {
    name: 'player-idle', arg: 'SECONDS', parse: integer({ min: 1 }), default: 7 * 86400,
    help: 'drop players that never came back with their token and were not seen for this long (default 604800)',
  },
  {
    name: 'max-new-players', arg: 'N', parse: integer({ min: 1 }), default: 100000,
    help: 'keep at most N such players, the oldest dropped first (default 100000); in memory, --data and --redis',
  },
  {
    name: 'install-idle', arg: 'SECONDS', parse: integer({ min: 1 }), default: 30 * 86400,
    help: 'forget the report mark of an install that sent no report for this long (default 2592000); a report it sends again later is stored again',
  },
  {
    name: 'max-installs', arg: 'N', parse: integer({ min: 1 }), default: 100000,
    help: 'keep the marks of at most N installs, the least recently reporting dropped first (default 100000)',
  },
  { name: 'max-event-bytes', arg: 'N', parse: integer({ min: 1 }), default: 65536, help: 'refuse a game event whose message is over N bytes (default 65536)' },
  {
    name: 'max-event-keys', arg: 'N', parse: integer({ min: 1 }), default: 100,
    help: 'refuse a log with more than N pairs, an update_property with more than N keyValues, a request asking for more than N properties (default 100)',
  },
  { name: 'max-properties', arg: 'N', parse: integer({ min: 1 }), default: 1000, help: 'refuse a property update taking a player past N properties (default 1000)' },
  {
    name: 'max-property-bytes', arg: 'N', parse: integer({ min: 1 }), default: 262144,
    help: "refuse a property update taking a player's property names and values past N bytes (default 262144)",
  },
  {
    name: 'max-events-per-second', arg: 'N', parse: integer(), default: 200,
    help: 'refuse the game events of a connection past N a second on average, up to 50 seconds\' worth at once (default 200; 0: no limit)',
  },
  { name: 'ping-interval', arg: 'MS', parse: integer({ min: 1 }), default: 25000, help: 'engine.io ping interval (default 25000)' },
  { name: 'ping-timeout', arg: 'MS', parse: integer({ min: 1 }), default: 20000, help: 'engine.io ping timeout (default 20000)' },
  { name: 'tls-cert', arg: 'FILE', parse: file, default: null, help: 'serve https/wss with this certificate (with --tls-key)' },
  { name: 'tls-key', arg: 'FILE', parse: file, default: null, help: 'the private key of --tls-cert' },
  {
    name: 'drain-seconds', arg: 'N', parse: integer(), default: 10,
    help: 'on SIGTERM, answer what is in flight and close the connections within N seconds, then exit (default 10)',
  },
  { name: 'log-format', arg: 'json|text', parse: oneOf(LOG_FORMATS), default: null, help: 'log lines as JSON objects or as text (default: text on a terminal, else json)' },
  {
    name: 'log-level', arg: 'LEVEL', parse: oneOf(LOG_LEVELS), default: 'info',
    help: 'error, warn, info or debug (default info); the line per received event is info as text, debug as json',
  },
  { name: 'quiet', key: 'logLevel', on: 'error', off: undefined, help: 'the same as --log-level error' },
  { name: 'debug', help: 'enable GET /debug/state (with the operator token) and the debug_* socket events' },
  { name: 'no-dashboard', key: 'dashboard', on: false, off: true, default: true, help: 'do not serve the studio dashboard (GET /dashboard)' },
  {
    name: 'dashboard-token', arg: 'TEXT', parse: text({ nonEmpty: true }), default: null,
    help: 'the operator token: it opens the dashboard, GET /metrics from afar and GET /debug/state (default: with --redis the one kept there, made by the first process; else a random one; printed at start)',
  },
  { name: 'help', cli: true, help: 'this text' },
];

const BY_NAME = new Map(OPTIONS.map((o) => [o.name, o]));
// The command line's own options (--help, one-off actions) come from
// nowhere else; --config may also come from the environment.
const fromEnvironment = (o) => !o.cli || o.name === 'config';
const keyOf = (o) => o.key || camel(o.name);

function wrap(textLine, width, indent) {
  const words = textLine.split(' ');
  const lines = [];
  let line = '';
  for (const w of words) {
    if (line && line.length + 1 + w.length > width) {
      lines.push(line);
      line = w;
    } else {
      line = line ? `${line} ${w}` : w;
    }
  }
  if (line) lines.push(line);
  return lines.join(`\n${' '.repeat(indent)}`);
}

function usage() {
  const column = 26;
  const lines = OPTIONS.map((o) => {
    const head = `  --${o.name}${o.arg ? ` ${o.arg}` : ''}`;
    const pad = head.length < column ? ' '.repeat(column - head.length) : `\n${' '.repeat(column)}`;
    return `${head}${pad}${wrap(o.help, 78 - column, column)}`;
  });
  const env = OPTIONS.filter(fromEnvironment).map((o) => `  ${envName(o.name)}`);
  const flagOnly = OPTIONS.filter((o) => !fromEnvironment(o)).map((o) => `--${o.name}`).join(', ');
  return `usage: node server.js [options]
${lines.join('\n')}

${wrap(`Every option but ${flagOnly} can also be set in the environment, and every one of those but --config in the --config file (a JSON object, the option's name as its key); a flag wins over the environment, which wins over the file. A switch (--debug, --quiet, --no-dashboard) takes 1 or 0 (true/false, yes/no) there, true or false in the file. A bad value is refused at start.`, 76, 0)}
The environment variables:
${env.join('\n')}

HTTP, beside socket.io on PATH:
  GET|HEAD /health        200 while the process runs
  GET|HEAD /ready         200 while the store answers and the server is not
                          draining, else 503 with the reason
  GET /metrics            Prometheus text: connections, events, acks and their
                          latency, store errors, duplicates, pushes, Redis
                          reconnects, the process; to loopback clients that
                          come through no proxy, or with the operator token
                          (Authorization: Bearer TOKEN)
  GET /remote-config      the remote values for the player the query names
                          (?player=ID or ?token=T, &platform=, &version=,
                          &country=): the template in force, or --remote-config
                          before any publish (docs/devserver.md)
  /admin/remote-config    GET, PUT a template; .../validate, .../history,
                          .../rollback, .../reach, .../experiments(/stop);
                          /admin/funnel; all with the operator token
  GET /dashboard          the studio dashboard (the operator token opens it);
                          /dashboard/editor edits the remote config
  GET /debug/state        with --debug and the operator token; tokens masked
On SIGTERM (or SIGINT) the server drains: /ready says 503, new connections
are refused, what is in flight is answered, then every connection's
transport is closed (the game's client reconnects at once, through a
balancer to another process) and the server exits within --drain-seconds.`;
}

const USAGE = usage();

function defaults() {
  const o = {};
  for (const opt of OPTIONS) {
    if (opt.name === 'config' || opt.name === 'help' || opt.name === 'quiet') continue;
    if (opt.repeat) o[keyOf(opt)] = [];
    else o[keyOf(opt)] = opt.default !== undefined ? opt.default : (opt.arg ? null : false);
  }
  o.help = false;
  return o;
}


// The command line as [opt, value, where] triples (plus --config's file).
function fromFlags(argv) {
  const out = [];
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    const opt = flag.startsWith('--') ? BY_NAME.get(flag.slice(2)) : undefined;
    if (!opt) throw new Error(`unknown option ${shown(flag)} (--help lists them)`);
    if (!opt.arg) {
      out.push([opt, true, flag]);
      continue;
    }
    if (i + 1 >= argv.length) throw new Error(`${flag} needs a value`);
    out.push([opt, argv[++i], flag]);
  }
  return out;
}

function fromEnv(env) {
  const out = [];
  const known = new Set();
  for (const opt of OPTIONS.filter(fromEnvironment)) {
    const name = envName(opt.name);
    known.add(name);
    if (env[name] === undefined) continue;
    if (opt.repeat) {
      const items = env[name].split(',').filter((s) => s.trim() !== '');
      out.push([opt, items, name]);
    } else {
      out.push([opt, env[name], name]);
    }
  }
  for (const name of Object.keys(env)) {
    if (name.startsWith(ENV_PREFIX) && !known.has(name)) throw new Error(`unknown variable ${name} (--help lists them)`);
  }
  return out;
}

function fromFile(configFile) {
  const label = path.basename(configFile);
  const base = path.dirname(configFile);
  let parsed;
  try {
    parsed = JSON.parse(fs.readFileSync(configFile, 'utf8'));
  } catch (e) {
    const why = e instanceof SyntaxError ? `is not JSON: ${e.message}` : `cannot be read: ${e.code || e.message}`;
    throw new Error(`config file ${configFile} ${why}`);
  }
  if (parsed === null || typeof parsed !== 'object' || Array.isArray(parsed)) {
    throw new Error(`config file ${configFile} must hold a JSON object`);
  }
  const out = [];
  for (const [key, value] of Object.entries(parsed)) {
    const opt = BY_NAME.get(key);
    const where = `${label}: ${key}`;
    if (!opt || opt.cli) throw new Error(`config file ${configFile}: unknown option ${shown(key)} (--help lists them)`);
    if (opt.repeat && !Array.isArray(value)) throw new Error(`${where} needs a list of ${opt.arg}, got ${shown(value)}`);
    out.push([opt, value, where, base]);
  }
  return out;
}

// Applies one place's [opt, value, where, base] assignments over `o`.
function apply(o, assignments) {
  const listed = new Set();
  for (const [opt, given, where, base] of assignments) {
    const key = keyOf(opt);
    if (opt.repeat) {
      // A place that lists the option replaces what a lower one listed.
      if (!listed.has(key)) {
        o[key] = [];
        listed.add(key);
      }
      for (const item of Array.isArray(given) ? given : [given]) o[key].push(opt.parse(item, where, base));
    } else if (!opt.arg) {
      const on = onOff(given, where);
      const set = on ? ('on' in opt ? opt.on : true) : ('off' in opt ? opt.off : false);
      if (set !== undefined) o[key] = set;
    } else {
      o[key] = opt.parse(given, where, base);
    }
  }
}

// The options from the command line, the environment and the config file.
function parseArgs(argv, env = process.env) {
  const flags = fromFlags(argv);
  if (flags.some(([opt]) => opt.name === 'help')) return { ...defaults(), help: true };
  const envAssignments = fromEnv(env);
  const configGiven = flags.find(([opt]) => opt.name === 'config') || envAssignments.find(([opt]) => opt.name === 'config');
  const o = defaults();
  o.config = null;
  if (configGiven) {
    o.config = file(configGiven[1], configGiven[2]);
    apply(o, fromFile(o.config));
  }
  apply(o, envAssignments.filter(([opt]) => opt.name !== 'config'));
  apply(o, flags.filter(([opt]) => opt.name !== 'config'));
  check(o);
  o.boards = new Map(o.boards);
  if (o.boards.size === 0) o.boards.set(0, o.rankProperty);
  return o;
}

function check(o) {
  if (!o.path.startsWith('/')) throw new Error('--path must start with /');
  if ((o.tlsCert === null) !== (o.tlsKey === null)) throw new Error('--tls-cert and --tls-key go together');
  if (o.redis !== null && o.data !== null) throw new Error('--data and --redis do not go together');
  if (o.export !== null && o.import !== null) throw new Error('--export and --import do not go together');
  if ((o.export !== null || o.import !== null) && o.redis === null && o.data === null) {
    throw new Error(`--${o.export !== null ? 'export' : 'import'} needs the store: --data FILE or --redis URL`);
  }
}

module.exports = { parseArgs, USAGE, OPTIONS, envName, LOG_LEVELS };
