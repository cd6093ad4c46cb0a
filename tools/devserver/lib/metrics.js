'use strict';
// GET /metrics: the server's counters in the Prometheus text format
// (prom-client), each process its own (scrape every process on its port).
//   tarvel_devserver_connections{namespace}           gauge: sockets open now
//   tarvel_devserver_connections_total{namespace}     sockets opened
//   tarvel_devserver_connections_refused_total{reason} handshakes refused
//                                                     (not ready, draining)
//   tarvel_devserver_events_received_total{event}     game events received
//   tarvel_devserver_acks_total{event,outcome}        acknowledgements sent
//                                                     (outcome ok or error)
//   tarvel_devserver_ack_latency_seconds{event}       histogram: from an event's
//                                                     arrival to its ack
//   tarvel_devserver_store_errors_total{event}        events the store failed
//   tarvel_devserver_duplicate_reports_total{event}   reports it already had
//   tarvel_devserver_pushes_total{event}              pushes to a player's room
//   tarvel_devserver_redis_reconnects_total           the connection to Redis came back
//   tarvel_devserver_ready, tarvel_devserver_draining gauges, 0 or 1 (ready:
//                                                     /ready's answer at the scrape)
// and prom-client's process and Node.js metrics (CPU, memory, event loop
// lag, handles). An event name no handler knows is counted as "other", so a
// client cannot grow the label set.

const client = require('prom-client');

const ACK_BUCKETS = [0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10];

class Metrics {
  // knownEvents: the event names counted under their own label.
  constructor({ knownEvents = [] } = {}) {
    const registry = new client.Registry();
    this.registry = registry;
    this.known = new Set(knownEvents);
    client.collectDefaultMetrics({ register: registry });
    const registers = [registry];
    const counter = (name, help, labelNames = []) => new client.Counter({ name, help, labelNames, registers });
    const gauge = (name, help, labelNames = []) => new client.Gauge({ name, help, labelNames, registers });
    this.connections = gauge('tarvel_devserver_connections', 'Sockets open now', ['namespace']);
    this.connectionsTotal = counter('tarvel_devserver_connections_total', 'Sockets opened', ['namespace']);
    this.refused = counter('tarvel_devserver_connections_refused_total', 'Connections refused while not ready or draining', ['reason']);
    this.events = counter('tarvel_devserver_events_received_total', 'Game events received', ['event']);
    this.acks = counter('tarvel_devserver_acks_total', 'Acknowledgements sent', ['event', 'outcome']);
    this.ackLatency = new client.Histogram({
      name: 'tarvel_devserver_ack_latency_seconds', help: "From an event's arrival to its acknowledgement", labelNames: ['event'], buckets: ACK_BUCKETS, registers,
    });
    this.storeErrors = counter('tarvel_devserver_store_errors_total', 'Events whose store work failed', ['event']);
    this.duplicates = counter('tarvel_devserver_duplicate_reports_total', 'Reports the store already had', ['event']);
    this.pushes = counter('tarvel_devserver_pushes_total', "Pushes to a player's room", ['event']);
    this.redisReconnects = counter('tarvel_devserver_redis_reconnects_total', "Times the store's Redis connection came back");
    this.readiness = null;
    const metricsOf = this;
    this.ready = new client.Gauge({
      name: 'tarvel_devserver_ready',
      help: '1 while the store answers and the server is not draining (GET /ready)',
      registers,
      async collect() {
        if (metricsOf.readiness) this.set((await metricsOf.readiness()).ready ? 1 : 0);
      },
    });
    this.draining = gauge('tarvel_devserver_draining', '1 while the server drains');
    this.reconnectSource = null;
    this.reconnectsSeen = 0;
    this.children = new Map();
  }

  label(event) {
    return this.known.has(event) ? event : 'other';
  }

  connected(namespace) {
    this.connections.inc({ namespace });
    this.connectionsTotal.inc({ namespace });
  }

  disconnected(namespace) {
    this.connections.dec({ namespace });
  }

  // The labelled child of `metric` for these label values, made once: a
  // child counts or observes without hashing its labels at every event
  // (with one report after another that was a third of an ack's cost).
  child(metric, ...values) {
    let children = this.children.get(metric);
    if (!children) this.children.set(metric, (children = new Map()));
    const key = values.join('\u0000');
    let made = children.get(key);
    if (!made) children.set(key, (made = metric.labels(...values)));
    return made;
  }

  received(event) {
    this.child(this.events, this.label(event)).inc();
  }

  // An event's ack, `seconds` after its arrival; `reply` is what it said.
  acked(event, seconds, reply) {
    const name = this.label(event);
    const failed = reply !== null && typeof reply === 'object' && typeof reply.error === 'string';
    this.child(this.acks, name, failed ? 'error' : 'ok').inc();
    this.child(this.ackLatency, name).observe(seconds);
  }

  // How a game event ended (lib/game_events.js's outcomes).
  outcome(event, outcome) {
    if (outcome === 'failed') this.storeErrors.inc({ event: this.label(event) });
    else if (outcome === 'duplicate') this.duplicates.inc({ event: this.label(event) });
  }

  // A push's name is the server's own, so it is its label as it is.
  pushed(event) {
    this.pushes.inc({ event });
  }

  // A function answering how many times Redis came back, read at each scrape.
  countReconnects(source) {
    this.reconnectSource = source;
  }

  // check(): GET /ready's answer, asked at each scrape.
  watchReadiness(check) {
    this.readiness = check;
  }

  setDraining(draining) {
    this.draining.set(draining ? 1 : 0);
  }

  async text() {
    if (this.reconnectSource) {
      const now = this.reconnectSource();
      if (now > this.reconnectsSeen) this.redisReconnects.inc(now - this.reconnectsSeen);
      this.reconnectsSeen = now;
    }
    return this.registry.metrics();
  }

  contentType() {
    return this.registry.contentType;
  }
}

module.exports = { Metrics };
