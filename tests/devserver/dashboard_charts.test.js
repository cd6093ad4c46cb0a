'use strict';
// The dashboard's chart data, made from store rows: per-minute counts over
// the last hour, session length bins and score bins.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const { eventsPerMinute, sessionLengths, scoreHistogram } =
  require(path.resolve(__dirname, '..', '..', 'tools', 'devserver', 'lib', 'dashboard.js'));

test('events per minute: the hour before now in 60 slots, most frequent names first, the ninth name on as "other"', () => {
  const now = Date.UTC(2026, 0, 1, 12, 30, 40);
  const minute = (m) => Date.UTC(2026, 0, 1, 12, 30) - m * 60000; // start of the minute m minutes ago
  const events = [
    { event: 'a', at: now }, { event: 'a', at: minute(0) }, // the current minute: slot 59
    { event: 'a', at: minute(59) }, // the oldest minute kept: slot 0
    { event: 'a', at: minute(59) - 1 }, // just before the hour: left out
    { event: 'b', at: minute(3) + 59999 },
    ...'cdefghij'.split('').map((name) => ({ event: name, at: minute(1) })),
  ];
  const chart = eventsPerMinute(events, now);
  assert.equal(chart.firstMinute, minute(59));
  assert.deepEqual(chart.series.map((s) => s.name), ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'other']);
  const a = chart.series[0].counts;
  assert.equal(a.length, 60);
  assert.deepEqual([a[0], a[59], a.reduce((x, y) => x + y)], [1, 2, 3]);
  assert.equal(chart.series[1].counts[56], 1);
  assert.equal(chart.series[8].counts[58], 2); // i and j
  assert.equal(chart.countedFrom, chart.firstMinute);

  // Cut to the newest few by the store: the counts hold from the oldest of them on.
  const newest = [{ event: 'a', at: now }, { event: 'a', at: minute(10) }];
  assert.equal(eventsPerMinute(newest, now, 2).countedFrom, minute(10));
  assert.equal(eventsPerMinute(newest, now, 3).countedFrom, minute(59));
});

test('session lengths fall in bins closed below, open above; unusable lengths are left out', () => {
  const sessions = [0, 9.99, 10, 59, 60, 299, 1800, 86400, -1, NaN].map((sessionTime) => ({ sessionTime }));
  const { labels, counts } = sessionLengths(sessions);
  assert.deepEqual(labels, ['0s–10s', '10s–30s', '30s–1m', '1m–2m', '2m–5m', '5m–10m', '10m–30m', '30m+']);
  assert.deepEqual(counts, [2, 1, 1, 1, 1, 0, 0, 2]);
});

test('score bins are round and go from the lowest score to the best, on a logarithmic scale when far apart', () => {
  const cases = [
    { scores: [], labels: [], counts: [] },
    { scores: [7, 7, 9, 15], labels: ['7', '8', '9', '10', '11', '12', '13', '14', '15'], counts: [2, 0, 1, 0, 0, 0, 0, 0, 1] },
    { scores: [120, 180, 390], labels: ['100–149', '150–199', '200–249', '250–299', '300–349', '350–399'], counts: [1, 1, 0, 0, 0, 1] },
    { scores: [0, 3, 3, 7], labels: ['0', '1', '2', '3', '4', '5', '6', '7'], counts: [1, 0, 0, 2, 0, 0, 0, 1] },
    { scores: [12, 77, 140], labels: ['0–19', '20–39', '40–59', '60–79', '80–99', '100–119', '120–139', '140–159'], counts: [1, 0, 0, 1, 0, 0, 0, 1] },
    { scores: [4999, 5000, 50000], width: 5000, bins: 11, last: 1 },
    // Over two powers of ten apart: bins on a logarithmic scale, so the far score leaves the others apart.
    { scores: [1, 2, 3, 250], labels: ['1', '2–4', '5–9', '10–19', '20–49', '50–99', '100–199', '200–499'], counts: [1, 2, 0, 0, 0, 0, 0, 1] },
    { scores: [33, 40, 999999], labels: ['20–49', '50–99', '100–199', '200–499', '500–999', '1000–1999', '2000–4999', '5000–9999',
      '10000–19999', '20000–49999', '50000–99999', '100000–199999', '200000–499999', '500000–999999'], counts: [2, ...new Array(12).fill(0), 1] },
  ];
  for (const c of cases) {
    const { labels, counts } = scoreHistogram(c.scores.map((score) => ({ score })));
    if (c.labels) {
      assert.deepEqual(labels, c.labels, `scores ${c.scores}`);
      assert.deepEqual(counts, c.counts, `scores ${c.scores}`);
    } else {
      assert.equal(counts.length, c.bins);
      assert.equal(labels[1], `${c.width}–${2 * c.width - 1}`);
      assert.deepEqual([counts[0], counts[1], counts[counts.length - 1]], [1, 1, c.last]);
    }
  }
});
