'use strict';
// Command line of the development game server.

const path = require('path');

const USAGE = `usage: node server.js [options]
  --host HOST             address to listen on (default 127.0.0.1)
  --port PORT             port to listen on, 0 for any free one (default 8888)
  --path PATH             socket.io endpoint path (default /socket.io/)
  --data FILE             JSON file holding the server's state (default: memory only);
                          every change also goes to FILE.journal, on disk before a
                          report is answered
  --checkpoint-bytes N    write FILE again (and start its journal afresh) once the
                          journal holds N bytes (default 8388608)
  --redis URL             keep the state in Redis (redis://HOST:PORT[/DB]) and share
                          pushes with every server process on the same Redis
  --log-max N             received log events kept (default 1000000 in Redis,
                          5000 in memory)
  --remote-config FILE    JSON object served by GET /remote-config
                          (default tools/devserver/remote-config.json)
  --board ID=PROPERTY     leaderboard ID ranks players by the numeric PROPERTY
                          (repeatable; default 0=bestHeightFt)
  --rank-property NAME    property ranking boards that are not configured (default bestHeightFt)
  --session-idle SECONDS  drop sessions not updated for this long (default 86400)
  --player-idle SECONDS   drop players that never came back with their token and
                          were not seen for this long (default 604800)
  --max-new-players N     keep at most N such players, the oldest dropped first
                          (default 100000); in memory, --data and --redis
  --install-idle SECONDS  forget the report mark of an install that sent no report
                          for this long (default 2592000); a report it sends again
                          later is stored again
  --max-installs N        keep the marks of at most N installs, the least recently
                          reporting dropped first (default 100000)
  --ping-interval MS      engine.io ping interval (default 25000)
  --ping-timeout MS       engine.io ping timeout (default 20000)
  --tls-cert FILE --tls-key FILE   serve https/wss with this certificate and key
  --debug                 enable GET /debug/state and the debug_* socket events
  --no-dashboard          do not serve the studio dashboard (GET /dashboard)
  --dashboard-token TEXT  token the dashboard needs (default: a random one, printed at start)
  --quiet                 log only errors, not the line per received event
  --help                  this text`;

function defaults() {
  return {
    host: '127.0.0.1',
    port: 8888,
    path: '/socket.io/',
    data: null,
    checkpointBytes: 8 * 1024 * 1024,
    redis: null,
    logMax: 0,
    remoteConfig: path.join(__dirname, '..', 'remote-config.json'),
    boards: new Map(),
    rankProperty: 'bestHeightFt',
    sessionIdle: 86400,
    playerIdle: 7 * 86400,
    maxNewPlayers: 100000,
    installIdle: 30 * 86400,
    maxInstalls: 100000,
    pingInterval: 25000,
    pingTimeout: 20000,
    tlsCert: null,
    tlsKey: null,
    debug: false,
    dashboard: true,
    dashboardToken: null,
    quiet: false,
  };
}

function parsePositiveInt(flag, text, allowZero) {
  if (!/^\d+$/.test(text || '')) throw new Error(`${flag} needs a number, got "${text}"`);
  const n = Number(text);
  if (!allowZero && n === 0) throw new Error(`${flag} must be above 0`);
  return n;
}

function parseArgs(argv) {
  const o = defaults();
  for (let i = 0; i < argv.length; i++) {
    const flag = argv[i];
    const value = () => {
      if (i + 1 >= argv.length) throw new Error(`${flag} needs a value`);
      return argv[++i];
    };
    switch (flag) {
      case '--host': o.host = value(); break;
      case '--port': o.port = parsePositiveInt(flag, value(), true); break;
      case '--path': o.path = value(); break;
      case '--data': o.data = path.resolve(value()); break;
      case '--checkpoint-bytes': o.checkpointBytes = parsePositiveInt(flag, value(), false); break;
      case '--redis': o.redis = value(); break;
      case '--log-max': o.logMax = parsePositiveInt(flag, value(), false); break;
      case '--remote-config': o.remoteConfig = path.resolve(value()); break;
      case '--board': {
        const m = /^(-?\d+)=(\S+)$/.exec(value());
        if (!m) throw new Error('--board needs ID=PROPERTY');
        o.boards.set(Number(m[1]), m[2]);
        break;
      }
      case '--rank-property': o.rankProperty = value(); break;
      case '--session-idle': o.sessionIdle = parsePositiveInt(flag, value(), false); break;
      case '--player-idle': o.playerIdle = parsePositiveInt(flag, value(), false); break;
      case '--max-new-players': o.maxNewPlayers = parsePositiveInt(flag, value(), false); break;
      case '--install-idle': o.installIdle = parsePositiveInt(flag, value(), false); break;
      case '--max-installs': o.maxInstalls = parsePositiveInt(flag, value(), false); break;
      case '--ping-interval': o.pingInterval = parsePositiveInt(flag, value(), false); break;
      case '--ping-timeout': o.pingTimeout = parsePositiveInt(flag, value(), false); break;
      case '--tls-cert': o.tlsCert = path.resolve(value()); break;
      case '--tls-key': o.tlsKey = path.resolve(value()); break;
      case '--debug': o.debug = true; break;
      case '--no-dashboard': o.dashboard = false; break;
      case '--dashboard-token':
        o.dashboardToken = value();
        if (o.dashboardToken === '') throw new Error('--dashboard-token needs a text');
        break;
      case '--quiet': o.quiet = true; break;
      case '--help': o.help = true; break;
      default: throw new Error(`unknown option ${flag}`);
    }
  }
  if (o.port > 65535) throw new Error('--port must be at most 65535');
  if (!o.path.startsWith('/')) throw new Error('--path must start with /');
  if ((o.tlsCert === null) !== (o.tlsKey === null)) throw new Error('--tls-cert and --tls-key go together');
  if (o.redis !== null && !/^rediss?:\/\/[^\s/]+(\/\d+)?$/.test(o.redis)) throw new Error('--redis needs redis://HOST:PORT[/DB]');
  if (o.redis !== null && o.data !== null) throw new Error('--data and --redis do not go together');
  if (o.boards.size === 0) o.boards.set(0, o.rankProperty);
  return o;
}

module.exports = { parseArgs, USAGE };
