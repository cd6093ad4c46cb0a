'use strict';
// Where the server's options come from: a flag wins over the environment
// (TARVEL_DEVSERVER_*), which wins over the --config file; a bad value from
// any of them is refused at start with one line naming where it came from;
// --help lists every variable.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { freePort, exited } = require('./devserver_process');

const serverJs = path.resolve(__dirname, '..', '..', 'tools', 'devserver', 'server.js');
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'devserver-config-'));
process.on('exit', () => fs.rmSync(dir, { recursive: true, force: true }));

// The test's environment without any TARVEL_DEVSERVER_ variable, plus `env`.
function environment(env) {
  const clean = Object.fromEntries(Object.entries(process.env).filter(([k]) => !k.startsWith('TARVEL_DEVSERVER_')));
  return { ...clean, ...env };
}

function configFile(name, content) {
  const file = path.join(dir, name);
  fs.writeFileSync(file, typeof content === 'string' ? content : JSON.stringify(content));
  return file;
}

// Runs the server until it logs that it serves (after its standard output
// lines; then it is ended) or exits; resolves with { code, stdout, stderr }.
function run(args, env = {}) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [serverJs, '--host', '127.0.0.1', ...args], { env: environment(env), stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    let ended = false;
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => {
      stderr += d;
      if (!ended && /ready: serving the game/.test(stderr)) {
        ended = true;
        child.kill('SIGTERM');
      }
    });
    // 'close': once its output is read to the end too.
    child.on('close', (code) => resolve({ code, stdout, stderr }));
  });
}

test('a flag wins over the environment, which wins over the config file', { timeout: 60000 }, async () => {
  const [filePort, envPort, flagPort] = [await freePort(), await freePort(), await freePort()];
  const file = configFile('precedence.json', { port: filePort, 'log-format': 'json', 'no-dashboard': true, 'drain-seconds': 3 });
  const cases = [
    { name: 'the file alone', args: ['--config', file], env: {}, port: filePort, json: true, dashboard: false },
    { name: 'the file named in the environment', args: [], env: { TARVEL_DEVSERVER_CONFIG: file }, port: filePort, json: true, dashboard: false },
    {
      name: 'the environment over the file',
      args: ['--config', file],
      env: { TARVEL_DEVSERVER_PORT: String(envPort), TARVEL_DEVSERVER_LOG_FORMAT: 'text', TARVEL_DEVSERVER_NO_DASHBOARD: '0' },
      port: envPort, json: false, dashboard: true,
    },
    {
      name: 'a flag over both',
      args: ['--config', file, '--port', String(flagPort), '--log-format', 'json'],
      env: { TARVEL_DEVSERVER_PORT: String(envPort), TARVEL_DEVSERVER_LOG_FORMAT: 'text' },
      port: flagPort, json: true, dashboard: false,
    },
  ];
  for (const c of cases) {
    const { code, stdout, stderr } = await run(c.args, c.env);
    assert.equal(code, 0, `${c.name}: ${stderr}`);
    assert.match(stdout, new RegExp(`^devserver listening on http://127\\.0\\.0\\.1:${c.port}/socket\\.io/$`, 'm'), c.name);
    assert.equal(/devserver dashboard on /.test(stdout), c.dashboard, `${c.name}: ${stdout}`);
    const lines = stderr.trim().split('\n');
    assert.equal(lines.every((l) => l.startsWith('{')), c.json, `${c.name}: ${stderr}`);
    assert.equal(lines.every((l) => l.startsWith('devserver: ')), !c.json, `${c.name}: ${stderr}`);
    // The file's drain time, whatever else came from elsewhere.
    assert.match(stderr, /draining, at most 3 s/, c.name);
  }
});

test('a bad value is refused at start with one line naming where it came from', { timeout: 60000 }, async () => {
  const cases = [
    { args: ['--port', 'eighty'], line: '--port needs a whole number, got "eighty"' },
    { args: ['--port', '65536'], line: '--port must be at most 65535, got 65536' },
    { args: ['--drain-seconds', '1.5'], line: '--drain-seconds needs a whole number, got "1.5"' },
    { args: ['--log-format', 'xml'], line: '--log-format must be one of json, text, got "xml"' },
    { args: ['--log-level', 'verbose'], line: '--log-level must be one of error, warn, info, debug, got "verbose"' },
    { args: ['--redis', 'localhost:6379'], line: '--redis needs redis://HOST:PORT[/DB], got "localhost:6379"' },
    { args: ['--board', '0'], line: '--board needs ID=PROPERTY, got "0"' },
    { args: ['--port'], line: '--port needs a value' },
    { args: ['--prot', '1'], line: 'unknown option "--prot" (--help lists them)' },
    { args: ['--data', 'a.json', '--redis', 'redis://127.0.0.1:6379'], line: '--data and --redis do not go together' },
    { env: { TARVEL_DEVSERVER_PORT: '-1' }, line: 'TARVEL_DEVSERVER_PORT needs a whole number, got "-1"' },
    { env: { TARVEL_DEVSERVER_DEBUG: 'maybe' }, line: 'TARVEL_DEVSERVER_DEBUG must be 1 or 0 (true/false, yes/no), got "maybe"' },
    { env: { TARVEL_DEVSERVER_DASHBOARD_TOKEN: '' }, line: 'TARVEL_DEVSERVER_DASHBOARD_TOKEN needs a text, got an empty one' },
    { env: { TARVEL_DEVSERVER_PROT: '8888' }, line: 'unknown variable TARVEL_DEVSERVER_PROT (--help lists them)' },
    { env: { TARVEL_DEVSERVER_BOARD: '0=a,b' }, line: 'TARVEL_DEVSERVER_BOARD needs ID=PROPERTY, got "b"' },
    { file: { port: 'x' }, line: 'bad.json: port needs a whole number, got "x"' },
    { file: { debug: 'yes please' }, line: 'bad.json: debug must be 1 or 0 (true/false, yes/no), got "yes please"' },
    { file: { board: '0=x' }, line: 'bad.json: board needs a list of ID=PROPERTY, got "0=x"' },
    { file: { prot: 1 }, line: `config file ${path.join(dir, 'bad.json')}: unknown option "prot" (--help lists them)` },
    { file: { help: true }, line: `config file ${path.join(dir, 'bad.json')}: unknown option "help" (--help lists them)` },
    { file: '[1, 2]', line: `config file ${path.join(dir, 'bad.json')} must hold a JSON object` },
    { file: '{"port": 1', line: new RegExp(`^config file ${path.join(dir, 'bad.json')} is not JSON: `) },
    { args: ['--config', path.join(dir, 'missing.json')], line: `config file ${path.join(dir, 'missing.json')} cannot be read: ENOENT` },
  ];
  for (const c of cases) {
    const args = [...(c.args || [])];
    if (c.file !== undefined) args.push('--config', configFile('bad.json', c.file));
    const { code, stdout, stderr } = await run(args, c.env || {});
    const label = JSON.stringify({ args, env: c.env });
    assert.equal(code, 2, `${label}: ${stderr}`);
    assert.equal(stdout, '', label);
    const lines = stderr.split('\n');
    assert.equal(lines.length, 2, `${label}: one line, got ${JSON.stringify(stderr)}`);
    assert.equal(lines[1], '', label);
    const text = lines[0].replace(/^devserver: /, '');
    if (c.line instanceof RegExp) assert.match(text, c.line, label);
    else assert.equal(text, c.line, label);
  }
});

test('--help lists every option, its environment variable and the routes', { timeout: 30000 }, async () => {
  const child = spawn(process.execPath, [serverJs, '--help'], { env: environment({ TARVEL_DEVSERVER_PORT: 'not even read' }) });
  let out = '';
  child.stdout.on('data', (d) => { out += d; });
  await exited(child);
  assert.equal(child.exitCode, 0);
  const flags = [...out.matchAll(/^ {2}--([a-z-]+)/mg)].map((m) => m[1]);
  assert.ok(flags.length > 20, out);
  // Those it names as the command line's own have no variable.
  const own = /^Every option but ((?:--[a-z-]+(?:,\s+)?)+)\s+can also be set in the\s+environment/m.exec(out);
  assert.ok(own && own[1].includes('--help'), out);
  const flagOnly = own[1].split(/,\s+/).map((f) => f.slice(2));
  for (const flag of flags.filter((f) => !flagOnly.includes(f))) {
    assert.ok(out.includes(`  TARVEL_DEVSERVER_${flag.toUpperCase().replace(/-/g, '_')}\n`), `${flag}'s variable in\n${out}`);
  }
  for (const route of ['/health', '/ready', '/metrics', '/debug/state', 'SIGTERM']) assert.ok(out.includes(route), route);
});
