'use strict';
// The remote-config editor page: the template in force (parameters with
// their default and conditional values, conditions and experiments), its
// changes reviewed against the server's checks (POST .../validate: the diff,
// or the reason a value is refused) before a publish that asks to confirm;
// the history of versions (who changed what, each one restorable); each
// experiment's table with stop and roll-out; the progression funnel; how
// many of the players online hold the version in force (asked every
// REACH_MS, so a publish is seen reaching the running games). Every
// request carries the operator token (the dashboard's, from #token= or the
// token form) as "Authorization: Bearer"; times are shown as the server
// writes them (ISO 8601, UTC). Every text from the server is set as text,
// never as markup.

(() => {
  const TOKEN_KEY = 'tarvel-dashboard-token';
  const COLORS = ['#2f6fde', '#e8833a', '#1f9d55', '#c8382e'];
  const REACH_MS = 1000;
  const METRICS = [
    ['sessionsPerPlayer', 'sessions per player'],
    ['meanSessionLength', 'mean session length (s)'],
    ['rewardedAdsPerPlayer', 'rewarded ads per player'],
    ['itemsReachedPerPlayer', 'items reached per player'],
    ['day1Retention', 'day-1 retention'],
  ];

  const $ = (id) => document.getElementById(id);
  const el = (tag, text, className) => {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (className) e.className = className;
    return e;
  };
  const row = (cells) => {
    const tr = document.createElement('tr');
    for (const c of cells) tr.append(c instanceof Node ? c : el('td', c));
    return tr;
  };
  const button = (text, onClick, className) => {
    const b = el('button', text, className);
    b.type = 'button';
    b.addEventListener('click', onClick);
    return b;
  };

  let token = null;
  let current = null; // the template in force, as GET answers it
  let pending = null; // what the confirm button does
  const charts = {};

  const setStatus = (text, kind) => {
    $('status').textContent = text;
    $('status').className = `status ${kind || ''}`;
  };
  const app = () => Math.max(1, Number($('app-id').value) || 1);
  const qa = () => ($('show-qa').checked ? '&qa=1' : '');

  function takeToken() {
    const fromHash = new URLSearchParams(location.hash.slice(1)).get('token');
    if (fromHash) {
      sessionStorage.setItem(TOKEN_KEY, fromHash);
      history.replaceState(null, '', location.pathname + location.search);
    }
    return sessionStorage.getItem(TOKEN_KEY);
  }

  async function call(method, route, body) {
    const sep = route.includes('?') ? '&' : '?';
    let res;
    try {
      res = await fetch(`/admin/${route}${sep}appId=${app()}`, {
        method,
        headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch (e) {
      // The server is away: said in the status, nothing else changes.
      setStatus('no answer', 'down');
      return { ok: false, status: 0, body: { error: 'the server does not answer' } };
    }
    if (current) setStatus(`version ${current.version}`, 'live');
    const answer = await res.json().catch(() => ({ error: `answer ${res.status}` }));
    if (res.status === 401) {
      sessionStorage.removeItem(TOKEN_KEY);
      $('token-form').hidden = false;
      $('token-error').textContent = 'The server refused this token.';
      setStatus('no access', 'down');
    }
    return { ok: res.ok, status: res.status, body: answer };
  }

  // ---- the template's form

  function conditionNames() {
    try {
      const list = JSON.parse($('conditions-text').value || '[]');
      return Array.isArray(list) ? list.map((c) => (c && typeof c.name === 'string' ? c.name : null)).filter(Boolean) : [];
    } catch (e) {
      return (current ? current.conditions : []).map((c) => c.name);
    }
  }

  // The parameter table from `parameters`, a column per condition.
  function renderParameters(parameters) {
    const conds = conditionNames();
    $('parameter-head').replaceChildren(row(['parameter', 'default', ...conds.map((c) => `if ${c}`), ''].map((t) => el('th', t))));
    const rows = Object.entries(parameters).map(([name, p]) => {
      const input = (value, cond) => {
        const i = document.createElement('input');
        i.value = value === undefined ? '' : value;
        i.dataset.parameter = name;
        i.dataset.condition = cond || '';
        i.spellcheck = false;
        if (cond) i.placeholder = '(default)';
        const td = el('td');
        td.append(i);
        return td;
      };
      const tr = row([el('td', name), input(p.defaultValue, null), ...conds.map((c) => input((p.conditionalValues || {})[c], c)),
        el('td')]);
      tr.dataset.parameter = name;
      tr.lastChild.append(button('remove', () => { tr.remove(); }));
      return tr;
    });
    $('parameter-rows').replaceChildren(...rows);
  }

  // The template the form holds; throws with the reason when a text box is no JSON list.
  function formTemplate() {
    const parameters = {};
    for (const tr of $('parameter-rows').querySelectorAll('tr')) {
      const name = tr.dataset.parameter;
      const p = { defaultValue: '', conditionalValues: {} };
      for (const i of tr.querySelectorAll('input')) {
        if (!i.dataset.condition) p.defaultValue = i.value;
        else if (i.value !== '') p.conditionalValues[i.dataset.condition] = i.value;
      }
      parameters[name] = p;
    }
    const list = (id, what) => {
      const text = $(id).value.trim();
      if (text === '') return [];
      let v;
      try {
        v = JSON.parse(text);
      } catch (e) {
        throw new Error(`${what}: not JSON (${e.message})`);
      }
      if (!Array.isArray(v)) throw new Error(`${what}: a list [...] is needed`);
      return v;
    };
    const template = { parameters, conditions: list('conditions-text', 'Conditions') };
    const experiments = list('experiments-text', 'Experiments');
    if (experiments.length) template.experiments = experiments;
    return template;
  }

  function showTemplate(t) {
    current = t;
    $('version-in-force').textContent = t.version;
    $('conditions-text').value = JSON.stringify(t.conditions, null, 1);
    $('experiments-text').value = t.experiments ? JSON.stringify(t.experiments, null, 1) : '';
    renderParameters(t.parameters);
    $('diff-box').hidden = true;
    $('confirm-box').hidden = true;
    $('editor-error').textContent = '';
  }

  $('conditions-text').addEventListener('change', () => {
    try { renderParameters(formTemplate().parameters); } catch (e) { $('editor-error').textContent = e.message; }
  });

  $('add-parameter').addEventListener('submit', (e) => {
    e.preventDefault();
    const name = $('new-parameter').value.trim();
    if (!name) return;
    let t;
    try { t = formTemplate(); } catch (err) { $('editor-error').textContent = err.message; return; }
    if (!t.parameters[name]) t.parameters[name] = { defaultValue: '', conditionalValues: {} };
    renderParameters(t.parameters);
    $('new-parameter').value = '';
  });

  $('reload').addEventListener('click', () => loadTemplate());

  function ask(text, action) {
    pending = action;
    $('confirm-text').textContent = text;
    $('confirm-box').hidden = false;
    $('confirm-yes').focus();
  }

  $('confirm-no').addEventListener('click', () => {
    pending = null;
    $('confirm-box').hidden = true;
  });

  $('confirm-yes').addEventListener('click', async () => {
    const action = pending;
    pending = null;
    $('confirm-box').hidden = true;
    if (action) await action();
  });

  const meta = () => ({ author: $('author').value.trim() || null, note: $('note').value.trim() || null });

  // Review: the server's checks and the diff; a template it refuses says why and cannot be published.
  $('review').addEventListener('click', async () => {
    $('editor-error').textContent = '';
    $('diff-box').hidden = true;
    $('confirm-box').hidden = true;
    let template;
    try {
      template = formTemplate();
    } catch (e) {
      $('editor-error').textContent = e.message;
      return;
    }
    const checked = await call('POST', 'remote-config/validate', template);
    if (!checked.ok) {
      const reasons = checked.body.errors || [checked.body.error];
      $('editor-error').textContent = `Refused: ${reasons.join('; ')}`;
      return;
    }
    $('diff-base').textContent = current.version;
    const rows = checked.body.diff.map((d) => row([el('td', d.path), el('td', d.from === null ? '(none)' : d.from, 'from'), el('td', d.to === null ? '(none)' : d.to, 'to')]));
    $('diff-rows').replaceChildren(...(rows.length ? rows : [row([el('td', 'no changes', 'note')])]));
    $('diff-box').hidden = false;
    if (!rows.length) return;
    ask(`Publish these ${rows.length} changes as version ${current.version + 1}?`, async () => {
      const out = await call('PUT', 'remote-config', { ...template, ...meta() });
      if (!out.ok) {
        $('editor-error').textContent = `Refused: ${(out.body.errors || [out.body.error]).join('; ')}`;
        return;
      }
      $('editor-status').textContent = `Published version ${out.body.version}.`;
      await loadAll();
    });
  });

  // ---- history

  async function loadHistory() {
    const h = await call('GET', 'remote-config/history');
    if (!h.ok) return;
    const newest = h.body.versions.length ? h.body.versions[h.body.versions.length - 1].version : 0;
    const rows = h.body.versions.slice().reverse().map((v) => {
      const what = v.action === 'rollback' ? `rollback to ${v.from}` : v.action;
      const changes = el('td', v.diff.length);
      changes.title = v.diff.map((d) => `${d.path}: ${d.from} → ${d.to}`).join('\n');
      const tr = row([el('td', v.version), el('td', v.at), el('td', v.author), el('td', v.note ? `${what}: ${v.note}` : what), changes, el('td')]);
      tr.dataset.version = v.version;
      if (v.version !== newest) {
        tr.lastChild.append(button('Roll back to this', () => ask(`Publish version ${v.version}'s values again as version ${newest + 1}?`, async () => {
          const out = await call('POST', 'remote-config/rollback', { version: v.version, ...meta() });
          $('editor-status').textContent = out.ok ? `Rolled back to version ${v.version} as version ${out.body.version}.` : `Refused: ${out.body.error}`;
          await loadAll();
        })));
      }
      return tr;
    });
    $('history-rows').replaceChildren(...rows);
  }

  // ---- experiments

  const fmt = (x) => (x === null || x === undefined ? '–' : (Math.abs(x) >= 100 ? x.toFixed(0) : x.toFixed(2)));
  function cellOf(m, isControl) {
    if (!m) return el('td', '–');
    const interval = m.low === null ? '' : ` [${fmt(m.low)}, ${fmt(m.high)}]`;
    const td = el('td', `${fmt(m.value)}${interval}`);
    if (!isControl && m.diff) {
      td.append(el('span', ` (${m.diff.value >= 0 ? '+' : ''}${fmt(m.diff.value)}${m.diff.low === null ? '' : ` [${fmt(m.diff.low)}, ${fmt(m.diff.high)}]`})`, 'note'));
      if (m.diff.low !== null && m.diff.low > 0) td.className = 'better';
      if (m.diff.high !== null && m.diff.high < 0) td.className = 'worse';
    }
    return td;
  }

  async function loadExperiments() {
    const x = await call('GET', `remote-config/experiments?x=1${qa()}`);
    if (!x.ok) return;
    const boxes = x.body.experiments.map((e) => {
      const box = el('div', null, 'experiment');
      box.dataset.experiment = e.name;
      const state = e.status === 'running' ? `running since ${e.startedAt}` : `stopped ${e.stoppedAt || ''}${e.winner ? `, ${e.winner} rolled out` : ''}`;
      box.append(el('h3', `${e.name} · ${state}`));
      if (e.sessionsFrom && e.sessionsFrom !== e.startedAt) {
        box.append(el('p', `Sessions counted from ${e.sessionsFrom}: the server keeps idle sessions that long (--session-idle).`, 'note'));
      }
      const table = el('table');
      table.append(row([el('th', ''), ...e.variants.map((v, i) => el('th', `${v.name}${i === 0 ? ' (control)' : ''} · weight ${v.weight}`))]));
      table.append(row([el('td', 'players'), ...e.variants.map((v) => el('td', v.players))]));
      for (const [key, label] of METRICS) table.append(row([el('td', label), ...e.variants.map((v, i) => cellOf(v.metrics[key], i === 0))]));
      box.append(table);
      if (e.status === 'running') {
        const tools = el('div', null, 'publish-row');
        tools.append(button('Stop', () => ask(`Stop ${e.name} (every player back to the template's values)?`, () => stop(e.name, null))));
        for (const v of e.variants) tools.append(button(`Roll out ${v.name}`, () => ask(`Stop ${e.name} and make ${v.name}'s values the defaults?`, () => stop(e.name, v.name))));
        box.append(tools);
      }
      return box;
    });
    $('experiment-tables').replaceChildren(...(boxes.length ? boxes : [el('p', 'No experiments in the version in force.', 'note')]));
  }

  async function stop(name, winner) {
    const out = await call('POST', 'remote-config/experiments/stop', { name, winner, ...meta() });
    $('editor-status').textContent = out.ok ? `${name} stopped: version ${out.body.version}.` : `Refused: ${out.body.error}`;
    await loadAll();
  }

  // ---- funnel

  function chart(id, type, labels, data, label, scale, color) {
    if (typeof Chart === 'undefined') return;
    if (charts[id]) charts[id].destroy();
    charts[id] = new Chart($(id), {
      type,
      data: { labels, datasets: [{ label, data, backgroundColor: color, borderColor: color }] },
      options: {
        animation: false, responsive: true, maintainAspectRatio: false,
        plugins: { legend: { display: false } },
        scales: { y: scale === 'logarithmic' ? { type: 'logarithmic', min: 1 } : { beginAtZero: true, ticks: { precision: 0 } } },
      },
    });
  }

  async function loadFunnel() {
    const f = await call('GET', `funnel?x=1${qa()}`);
    if (!f.ok) return;
    const b = f.body;
    $('funnel-note').textContent = `${b.players} players · ${b.events.sell} sells, ${b.events.item_bought} items bought, ${b.events.upgrade} upgrades · each item with the median play time to it`;
    chart('chart-funnel', 'bar', b.items.map((r) => `item ${r.item} (${r.medianPlaySeconds === null ? '–' : `${Math.round(r.medianPlaySeconds)} s`})`), b.items.map((r) => r.players), 'players', b.scale, COLORS[0]);
    chart('chart-stops', 'bar', b.stops.map((r) => (r.item === 0 ? 'none' : `item ${r.item}`)), b.stops.map((r) => r.players), 'players', 'linear', COLORS[1]);
    chart('chart-playtime', 'bar', b.playTime.labels, b.playTime.counts, 'players', 'linear', COLORS[2]);
  }

  // ---- reach

  async function loadReach() {
    if (!token || !current) return;
    const r = await call('GET', `remote-config/reach?x=1${qa()}`);
    if (!r.ok) return;
    const others = Object.entries(r.body.byVersion).filter(([v]) => Number(v) !== r.body.version)
      .map(([v, n]) => `${n} on ${Number(v) === 0 ? 'none yet' : `version ${v}`}`);
    $('reach').textContent = `· ${r.body.current} of ${r.body.online} players online hold version ${r.body.version}${others.length ? ` (${others.join(', ')})` : ''}`;
  }
  setInterval(() => { loadReach().catch(() => {}); }, REACH_MS);

  // ---- loading

  async function loadTemplate() {
    const t = await call('GET', 'remote-config');
    if (!t.ok) {
      if (t.status !== 401) $('editor-error').textContent = t.body.error;
      return false;
    }
    showTemplate(t.body);
    return true;
  }

  async function loadAll() {
    if (!(await loadTemplate())) return;
    await Promise.all([loadHistory(), loadExperiments(), loadFunnel(), loadReach()]);
    $('token-form').hidden = true;
    setStatus(`version ${current.version}`, 'live');
  }

  $('token-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const given = $('token-input').value.trim();
    if (!given) return;
    token = given;
    sessionStorage.setItem(TOKEN_KEY, given);
    loadAll();
  });
  $('app-id').addEventListener('change', () => loadAll());
  $('show-qa').addEventListener('change', () => Promise.all([loadExperiments(), loadFunnel()]));

  token = takeToken();
  if (token) loadAll();
  else {
    $('token-form').hidden = false;
    setStatus('no token', 'down');
  }
})();
