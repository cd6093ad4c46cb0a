'use strict';
// The dashboard page: one socket on the server's /dashboard namespace; a
// snapshot of everything on connect and, a moment after the server reports
// a game event, again; "log" events go into the stream as they arrive.
// Every text from the server is set as text, never as markup.
// QA runs of the game are left out until the "Show QA runs" switch is on:
// the page then asks for snapshots with them ({ qa: true }) and shows each
// of their rows with a "QA" tag. The switch is the page's own (off at every
// load); a pushed event of a QA run is dropped while it is off, and a
// snapshot asked for before the switch moved is not shown.
// Several games: the page shows one application at a time, the one its
// "Game" list picks (the default one at load, or ?app=N in the address),
// and titles itself with its name; pushed events of the others are
// dropped, and a snapshot asked for before the pick changed is not shown.

(() => {
  const TOKEN_KEY = 'tarvel-dashboard-token';
  const STREAM_ROWS = 200;
  const REFRESH_MS = 100;
  const SEARCH_MS = 10000;
  const COLORS = ['#2f6fde', '#e8833a', '#1f9d55', '#c8382e', '#8e5bd0', '#0f9fb0', '#b8860b', '#d6478f', '#7a8294'];

  const $ = (id) => document.getElementById(id);
  const el = (tag, text, className) => {
    const e = document.createElement(tag);
    if (text !== undefined && text !== null) e.textContent = String(text);
    if (className) e.className = className;
    return e;
  };
  // The "QA" tag of a row of a QA run (its mark in the tooltip), or nothing.
  const qaTag = (qa) => {
    if (!qa) return [];
    const tag = el('span', 'QA', 'qa-tag');
    tag.title = `QA run: ${qa}`;
    return [tag];
  };
  // A cell with a player's id and, for a QA run's row, its tag.
  const idCell = (id, qa) => {
    const td = el('td', id);
    td.append(...qaTag(qa));
    return td;
  };
  // A table row; one of a QA run says so (class "qa").
  const rowOf = (cells, qa) => {
    const tr = row(cells);
    if (qa) tr.classList.add('qa');
    return tr;
  };
  const row = (cells) => {
    const tr = document.createElement('tr');
    for (const c of cells) tr.append(c instanceof Node ? c : el('td', c));
    return tr;
  };
  // A table body's rows, or one line saying there are none.
  const fill = (body, rows, none) => {
    if (rows.length) return body.replaceChildren(...rows);
    const td = el('td', none, 'note');
    td.colSpan = body.parentElement.querySelectorAll('th').length;
    return body.replaceChildren(row([td]));
  };
  const clock = (ms) => (ms ? new Date(ms).toLocaleTimeString([], { hour12: false }) : '–');
  const length = (s) => {
    const n = Math.max(0, Math.round(Number(s) || 0));
    return n >= 3600 ? `${Math.floor(n / 3600)}h ${String(Math.floor(n / 60) % 60).padStart(2, '0')}m`
      : `${Math.floor(n / 60)}:${String(n % 60).padStart(2, '0')}`;
  };

  let socket = null;
  let events = [];
  let refreshTimer = null;
  let lastSnapshot = null;
  let showQa = false;
  const appInAddress = Number(new URLSearchParams(location.search).get('app'));
  let app = Number.isInteger(appInAddress) && appInAddress >= 1 ? appInAddress : 1;
  const charts = {};

  function setStatus(text, kind) {
    const s = $('status');
    s.textContent = text;
    s.className = `status ${kind || ''}`;
  }

  // ---- token ---------------------------------------------------------------

  function takeTokenFromAddress() {
    const fromHash = new URLSearchParams(location.hash.slice(1)).get('token');
    if (fromHash) {
      sessionStorage.setItem(TOKEN_KEY, fromHash);
      history.replaceState(null, '', location.pathname + location.search);
    }
    return sessionStorage.getItem(TOKEN_KEY);
  }

  function askForToken(message) {
    $('token-form').hidden = false;
    $('token-error').textContent = message || '';
    $('token-input').focus();
  }

  $('token-form').addEventListener('submit', (e) => {
    e.preventDefault();
    const token = $('token-input').value.trim();
    if (!token) return;
    sessionStorage.setItem(TOKEN_KEY, token);
    connect(token);
  });

  // ---- connection ----------------------------------------------------------

  function connect(token) {
    if (socket) socket.close();
    const path = document.querySelector('meta[name="tarvel-socket-path"]').content;
    // WebSocket only: behind a balancer each long-polling request could reach
    // another server process, which knows nothing of the session.
    socket = io('/dashboard', { path, auth: { token }, transports: ['websocket'] });
    setStatus('connecting…');
    socket.on('connect', () => {
      $('token-form').hidden = true;
      setStatus('live', 'live');
      refresh();
      sendSearch();
    });
    socket.on('connect_error', (err) => {
      if (!socket.active) {
        sessionStorage.removeItem(TOKEN_KEY);
        setStatus('no access', 'down');
        askForToken(err.message === 'dashboard token refused' ? 'The server refused this token.' : err.message);
      } else {
        setStatus('reconnecting…', 'down');
      }
    });
    socket.on('disconnect', () => {
      setStatus('reconnecting…', 'down');
      if (search) searchNote(`not connected: the search for ${search.id} is sent once the dashboard is back`);
    });
    // The events a server process took, a batch every 100 ms or so.
    socket.on('game_events', (batch) => {
      let shown = false;
      for (const e of Array.isArray(batch) ? batch : []) {
        if ((e.app || 1) !== app) continue;
        if (e.name === 'log' && e.pairs && (showQa || !e.qa)) {
          events.unshift({ ...e.pairs, playerId: e.playerId, at: e.at, qa: e.qa || null, pushed: true });
          shown = true;
        }
      }
      if (shown) {
        events.length = Math.min(events.length, STREAM_ROWS);
        renderEvents();
      }
      scheduleRefresh();
    });
    socket.on('changed', scheduleRefresh);
  }

  // At most one snapshot asked every REFRESH_MS and one at a time; a change
  // reported meanwhile asks for one more once the current one is in.
  let lastAsked = 0;
  let inFlight = false;
  let again = false;

  function scheduleRefresh() {
    if (inFlight) {
      again = true;
      return;
    }
    if (refreshTimer) return;
    refreshTimer = setTimeout(() => {
      refreshTimer = null;
      refresh();
    }, Math.max(0, lastAsked + REFRESH_MS - Date.now()));
  }

  function refresh() {
    inFlight = true;
    lastAsked = Date.now();
    const withQa = showQa;
    const askedApp = app;
    socket.timeout(10000).emit('snapshot', { qa: withQa, app: askedApp }, (err, snap) => {
      inFlight = false;
      if (err || !snap || snap.error) {
        if (socket.connected) setStatus(snap ? snap.error : 'no answer', 'down');
      } else if (withQa !== showQa || askedApp !== app) {
        // Asked for before the switch or the game moved; the one asked since counts.
        again = true;
      } else {
        if (socket.connected) setStatus('live', 'live');
        lastSnapshot = snap;
        render(snap);
      }
      if (again) {
        again = false;
        scheduleRefresh();
      }
    });
  }

  // ---- the QA switch --------------------------------------------------------

  $('show-qa').checked = false;
  $('show-qa').addEventListener('change', () => {
    showQa = $('show-qa').checked;
    // What is on the page now goes at once; the snapshot asked for brings the rest.
    if (!showQa) {
      events = events.filter((e) => !e.qa);
      renderEvents();
    }
    if (socket && socket.connected) scheduleRefresh();
  });

  // ---- the game ---------------------------------------------------------------

  $('app-select').addEventListener('change', () => {
    app = Number($('app-select').value);
    // What is on the page is the other game's: gone at once.
    events = [];
    renderEvents();
    $('player-result').hidden = true;
    if (socket && socket.connected) scheduleRefresh();
  });

  function renderApp(current, apps) {
    $('app-name').textContent = current.name;
    document.title = `${current.name} · studio dashboard`;
    const select = $('app-select');
    const listed = apps.some((a) => a.id === current.id) ? apps : [...apps, current];
    select.replaceChildren(...listed.map((a) => {
      const o = el('option', `${a.name} (${a.id})`);
      o.value = String(a.id);
      return o;
    }));
    select.value = String(current.id);
  }

  // ---- panels --------------------------------------------------------------

  function render(snap) {
    if (snap.app) renderApp(snap.app, snap.apps || []);
    renderPlayers(snap.players);
    renderSessions(snap.sessions);
    // A pushed event is stored before it is pushed, so the snapshot holds
    // every one pushed before it was taken.
    const freshOnes = events.filter((e) => e.pushed && e.at > snap.now);
    events = [...freshOnes, ...snap.events].slice(0, STREAM_ROWS);
    renderEvents();
    renderBoards(snap.boards);
    renderConfig(snap.remoteConfig);
    renderCharts(snap.charts);
    document.body.dataset.snapshotAt = String(snap.now);
  }

  function renderPlayers(p) {
    $('online-count').textContent = p.onlineCount;
    $('today-count').textContent = p.todayCount;
    const shown = p.online.length ? p.online : p.today;
    $('online-note').textContent = p.online.length ? '' : 'nobody online; players seen today:';
    fill($('online-rows'), shown.map((pl) => {
      const tr = rowOf([idCell(pl.id, pl.qa), pl.country, pl.launchCount, (pl.properties && pl.properties.bestHeightFt) || '–', clock(pl.lastSeenAt)], pl.qa);
      tr.dataset.player = pl.id;
      return tr;
    }), 'nobody yet');
  }

  function renderSessions(sessions) {
    fill($('session-rows'), sessions.map((s) => rowOf([idCell(s.playerId, s.qa), length(s.sessionTime), s.launchCount, clock(s.updatedAt)], s.qa)),
      'no session reported yet (the game reports one when it is paused or loses focus)');
  }

  function renderEvents() {
    const filter = $('event-filter');
    const chosen = filter.value;
    const names = [...new Set(events.map((e) => e.event))].sort();
    if (chosen && !names.includes(chosen)) names.push(chosen);
    filter.replaceChildren(el('option', 'all events'), ...names.map((n) => el('option', n)));
    filter.options[0].value = '';
    filter.value = chosen;
    const shown = events.filter((e) => !chosen || e.event === chosen);
    $('event-rows').replaceChildren(...shown.map((e) => {
      const li = el('li', null, Date.now() - e.at < 3000 ? 'fresh' : '');
      li.dataset.event = e.event;
      if (e.qa) li.classList.add('qa');
      li.append(el('span', clock(e.at), 'time'), el('span', e.playerId || '(no player)', 'who'), ...qaTag(e.qa), el('span', e.event, 'name'));
      for (const [k, v] of Object.entries(e)) {
        if (['event', 'playerId', 'at', 'qa', 'pushed'].includes(k)) continue;
        const pair = el('span', null, 'pair');
        pair.append(el('b', `${k}=`), document.createTextNode(v));
        li.append(pair);
      }
      return li;
    }));
    if (!shown.length) $('event-rows').append(el('li', chosen ? `no "${chosen}" events` : 'no events yet', 'note'));
  }
  $('event-filter').addEventListener('change', renderEvents);

  function renderBoards(boards) {
    const select = $('board-select');
    const chosen = select.value;
    select.replaceChildren(...boards.map((b) => {
      const o = el('option', `#${b.id} ${b.property}`);
      o.value = String(b.id);
      return o;
    }));
    if (boards.some((b) => String(b.id) === chosen)) select.value = chosen;
    const board = boards.find((b) => String(b.id) === select.value) || boards[0];
    if (!board) return;
    $('board-total').textContent = `${board.total} player${board.total === 1 ? '' : 's'}`;
    fill($('board-rows'), board.rows.map((r) => {
      const tr = rowOf([r.rank, idCell(r.id, r.qa), r.score, r.country || '–'], r.qa);
      tr.dataset.player = r.id;
      return tr;
    }), `nobody has a ${board.property} yet`);
  }
  $('board-select').addEventListener('change', () => lastSnapshot && renderBoards(lastSnapshot.boards));

  // The player search. A search made while the socket is down is kept and
  // sent once it is back (the note under the form says so); one whose answer
  // was lost to a disconnect is sent again on reconnect. Only the newest
  // search counts: an older answer arriving late is dropped.
  let search = null; // { id, attempts } of the search waiting for its answer

  function searchNote(text) {
    $('player-search-note').textContent = text;
  }

  function sendSearch() {
    if (!search) return;
    if (!socket || !socket.connected) {
      searchNote(`not connected: the search for ${search.id} is sent once the dashboard is back`);
      return;
    }
    const sent = search;
    const attempt = ++sent.attempts;
    searchNote(`looking up ${sent.id}…`);
    socket.timeout(SEARCH_MS).emit('player', { id: sent.id, app }, (err, answer) => {
      // Only the answer to the newest sending of the newest search counts.
      if (search !== sent || sent.attempts !== attempt) return;
      // Lost with the connection: the reconnect sends it again.
      if (err && !socket.connected) return;
      search = null;
      searchNote('');
      showPlayer(err ? { error: `no answer from the server for ${sent.id}` } : answer);
    });
  }

  $('player-search').addEventListener('submit', (e) => {
    e.preventDefault();
    const id = $('player-search-input').value.trim();
    if (!id) return;
    search = { id, attempts: 0 };
    sendSearch();
  });

  function showPlayer(answer) {
    const box = $('player-result');
    box.hidden = false;
    if (!answer || answer.error) {
      box.replaceChildren(el('span', answer ? answer.error : 'no answer', 'error'));
      return;
    }
    const p = answer.player;
    const dl = document.createElement('dl');
    const add = (k, v) => dl.append(el('dt', k), el('dd', v === undefined || v === null ? '–' : v));
    add('player', `${p.id}${answer.online ? ' (online)' : ''}`);
    if (p.qa) add('QA run', p.qa);
    add('country', p.country);
    add('launches', p.launchCount);
    add('version', p.version);
    add('first seen', p.createdAt ? new Date(p.createdAt).toLocaleString() : null);
    add('last seen', p.lastSeenAt ? new Date(p.lastSeenAt).toLocaleString() : null);
    for (const r of answer.ranks) add(`rank on #${r.id}`, r.rank ? `${r.rank} (${r.property})` : 'not on the board');
    for (const [k, v] of Object.entries(p.properties)) add(k, v);
    box.replaceChildren(dl);
  }

  function renderConfig(rc) {
    $('config-error').textContent = rc.error || '';
    // The defaults of the version in force (the editor shows its conditions and experiments).
    $('config-version').textContent = rc.version ? `version ${rc.version} · ${rc.at}` : '';
    const values = rc.values || {};
    fill($('config-rows'), Object.keys(values).sort().map((k) => row([k, values[k]])), rc.error ? '' : 'no remote values');
  }

  // ---- charts --------------------------------------------------------------

  function chart(id, config) {
    if (!charts[id]) charts[id] = new Chart($(id), config);
    return charts[id];
  }

  const baseOptions = (stacked) => ({
    responsive: true,
    maintainAspectRatio: false,
    animation: false,
    plugins: { legend: { display: stacked, position: 'bottom' } },
    scales: { x: { stacked }, y: { stacked, beginAtZero: true, ticks: { precision: 0 } } },
  });

  function renderCharts(c) {
    const first = c.eventsPerMinute.firstMinute;
    const from = c.eventsPerMinute.countedFrom;
    $('chart-events-note').textContent = from > first ? `(the newest events only: counted from ${clock(from)})` : '';
    const minutes = Array.from({ length: 60 }, (_, i) => new Date(first + i * 60000).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit', hour12: false }));
    // One series far above the others (a bot's spike) would flatten them on
    // a linear scale: then each series is a line on a logarithmic one.
    const all = c.eventsPerMinute.series.flatMap((s) => s.counts).filter((n) => n > 0);
    const logarithmic = all.length > 0 && Math.max(...all) / Math.min(...all) > 20;
    if (charts['chart-events'] && charts['chart-events'].tarvelLog !== logarithmic) {
      charts['chart-events'].destroy();
      delete charts['chart-events'];
    }
    const options = baseOptions(!logarithmic);
    if (logarithmic) options.scales.y = { type: 'logarithmic', min: 1 };
    const perMinute = chart('chart-events', { type: logarithmic ? 'line' : 'bar', data: { labels: [], datasets: [] }, options });
    perMinute.tarvelLog = logarithmic;
    perMinute.data.labels = minutes;
    perMinute.data.datasets = c.eventsPerMinute.series.map((s, i) => ({
      label: s.name, data: logarithmic ? s.counts.map((n) => n || null) : s.counts, backgroundColor: COLORS[i % COLORS.length], borderColor: COLORS[i % COLORS.length], spanGaps: false,
    }));
    perMinute.update();

    const sessions = chart('chart-sessions', { type: 'bar', data: { labels: [], datasets: [{ label: 'sessions', data: [], backgroundColor: COLORS[1] }] }, options: baseOptions(false) });
    sessions.data.labels = c.sessionLengths.labels;
    sessions.data.datasets[0].data = c.sessionLengths.counts;
    sessions.update();

    $('chart-heights-title').textContent = (c.heights.property === 'bestHeightFt' || !c.heights.property ? 'Players by best height (ft)' : `Players by ${c.heights.property}`) +
      (c.heights.scale === 'log' ? ', bins on a logarithmic scale' : '');
    const heights = chart('chart-heights', { type: 'bar', data: { labels: [], datasets: [{ label: 'players', data: [], backgroundColor: COLORS[2] }] }, options: baseOptions(false) });
    heights.data.labels = c.heights.labels;
    heights.data.datasets[0].data = c.heights.counts;
    heights.update();
  }

  // ---- start ---------------------------------------------------------------

  const token = takeTokenFromAddress();
  if (token) connect(token);
  else {
    setStatus('no token', 'down');
    askForToken();
  }
})();
