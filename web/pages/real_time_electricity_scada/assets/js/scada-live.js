/*
 * SCADALive: the wall's live mode. When the server lists telemetry sources
 * (GET /api/telemetry/sources, for members), the wall offers a source picker
 * and runs on the real meter: the cards, statuses, alarms and linkage hints
 * use the newest sample (followed over /api/telemetry/stream), the trend
 * starts from the stored history, the device panel and the device registry
 * show the sources, their states and communication logs, and the footer names
 * the source and its interval. A stale or offline source greys the cards with
 * the sample's age and raises "Communication lost" until it recovers. The
 * exports ask it for the source and the time of the sample on the cards
 * (exportFacts) and for the stored history (storedHistory). With no source
 * (or no answer) the built-in simulator runs as before and the title carries
 * a "Simulated data" badge.
 *
 * Load after scada-monitor.js and before scada-init.js, which calls
 * SCADALive.attach(monitor) once the monitor exists.
 */
(function () {
  'use strict';

  const utils = window.SCADAUtils;
  const T = (zh, en) => utils.text(zh, en);

  // The wall's telemetry fields for the server's quantities, with the
  // decimals the simulator prints.
  /** @type {Array<[string, string, number]>} */
  const WALL_FIELDS = [
    ['voltage', 'temperature', 1],
    ['frequency', 'ammonia', 2],
    ['power_factor', 'salinity', 2],
    ['thd', 'alkalinity', 1],
    ['unbalance', 'oxygen', 1],
    ['temperature', 'ph', 1],
  ];
  const CARD_IDS = ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];
  const HISTORY_POINTS = 24;
  const HISTORY_BUCKET_SECONDS = 30;
  // The device panel's log and states are read again this often; a stream
  // that ends is opened again after the wait.
  const SOURCES_REFRESH_MS = 10000;
  const STREAM_RETRY_MS = 5000;
  const SOURCE_KEY = 'scada_live_source';

  const STATE_TEXTS = {
    online: { icon: '🟢', text: T('在线', 'Online') },
    stale: { icon: '🟡', text: T('数据已过期', 'Data stale') },
    offline: { icon: '🔴', text: T('通信中断', 'Communication lost') },
  };

  function telemetryUrl(path) {
    const root = window.AIProxy && typeof window.AIProxy.getProxyRoot === 'function' ? window.AIProxy.getProxyRoot() : '';
    return root + '/api/telemetry' + path;
  }

  function token() {
    const auth = window.AuthManager;
    const fromAuth = auth && typeof auth.getToken === 'function' ? auth.getToken() : null;
    if (fromAuth) return fromAuth;
    try {
      return localStorage.getItem('kavel_auth_token');
    } catch (e) {
      return null;
    }
  }

  function request(path, signal) {
    /** @type {Record<string, string>} */
    const headers = {};
    const bearer = token();
    if (bearer) headers.Authorization = 'Bearer ' + bearer;
    return fetch(telemetryUrl(path), { headers: headers, cache: 'no-store', signal: signal });
  }

  async function getJson(path) {
    const response = await request(path);
    if (!response.ok) throw new Error('HTTP ' + response.status);
    return response.json();
  }

  // A server sample as the wall's cards read it (strings with the simulator's decimals).
  function toWallSample(sample) {
    const wall = { timestamp: sample ? sample.at : null };
    WALL_FIELDS.forEach(function (field) {
      const value = sample && sample.values ? sample.values[field[0]] : undefined;
      wall[field[1]] = typeof value === 'number' ? value.toFixed(field[2]) : null;
    });
    return wall;
  }

  function ageText(seconds) {
    if (seconds < 90) return T(Math.round(seconds) + ' 秒前', Math.round(seconds) + ' s ago');
    if (seconds < 5400) return T(Math.round(seconds / 60) + ' 分钟前', Math.round(seconds / 60) + ' min ago');
    return T(Math.round(seconds / 3600) + ' 小时前', Math.round(seconds / 3600) + ' h ago');
  }

  function protocolText(protocol) {
    return protocol === 'mqtt' ? 'MQTT' : 'Modbus TCP';
  }

  // "数据来源: 1号配电室 / Modbus TCP 遥测 | 采样周期: 每2秒": the footer's line, and the exports'.
  function sourceLine(source) {
    return T(
      '数据来源: ' + source.name + ' / ' + protocolText(source.protocol) + ' 遥测 | 采样周期: 每' + source.poll_seconds + '秒',
      'Data source: ' + source.name + ' / ' + protocolText(source.protocol) + ' telemetry | Sampling: every ' + source.poll_seconds + ' s');
  }

  class LiveWall {
    constructor(monitor, sources) {
      this.monitor = monitor;
      this.sources = sources;
      this.source = null;
      this.state = null;
      this.latest = null;
      this.abort = null;
      this.retryTimer = null;
      const simulate = monitor.fetchData.bind(monitor);
      // The wall's own refresh (every 30 s, and the refresh button) reads the
      // newest live sample, then this adds the link's state on top.
      monitor.sampleSource = () => toWallSample(this.latest);
      monitor.fetchData = () => {
        simulate();
        this.showLinkState();
      };
      this.buildPicker();
      this.sourcesTimer = setInterval(() => this.refreshSources(), SOURCES_REFRESH_MS);
      let saved = null;
      try {
        saved = localStorage.getItem(SOURCE_KEY);
      } catch (e) {
        saved = null;
      }
      const first = sources.find((s) => s.id === saved) || sources[0];
      this.choose(first.id);
    }

    buildPicker() {
      const row = document.querySelector('.scene-row');
      if (!row) return;
      const wrap = document.createElement('label');
      wrap.className = 'live-source-picker';
      const label = document.createElement('span');
      label.className = 'scene-label';
      label.textContent = T('遥测数据源', 'Telemetry source');
      const select = document.createElement('select');
      select.id = 'live-source';
      this.sources.forEach((source) => {
        const option = document.createElement('option');
        option.value = source.id;
        option.textContent = source.name;
        select.appendChild(option);
      });
      select.addEventListener('change', () => this.choose(select.value));
      wrap.append(label, select);
      row.appendChild(wrap);
      this.picker = select;
    }

    async choose(id) {
      const source = this.sources.find((s) => s.id === id);
      if (!source) return;
      try {
        localStorage.setItem(SOURCE_KEY, id);
      } catch (e) {
        // The choice is only not remembered.
      }
      this.source = source;
      this.state = source;
      this.latest = null;
      if (this.picker) this.picker.value = id;
      this.showScene(source.site_type);
      this.showFooter();
      this.showDevices();
      this.openStream();
      await this.loadHistory();
      this.monitor.fetchData();
    }

    // The site type is the source's own; the scene links show it.
    showScene(siteType) {
      this.monitor.currentScene = siteType;
      document.querySelectorAll('.scene-link').forEach(function (link) {
        link.classList.toggle('active', link.getAttribute('data-scene') === siteType);
      });
    }

    showFooter() {
      const footer = document.getElementById('data-source');
      if (footer) footer.textContent = sourceLine(this.source);
    }

    showDevices() {
      const panel = document.querySelector('.device-panel');
      if (panel) {
        panel.querySelectorAll('.device-status').forEach((item) => item.remove());
        const button = panel.querySelector('.device-registry-btn');
        this.sources.forEach((source) => {
          const state = STATE_TEXTS[source.state] || STATE_TEXTS.offline;
          const item = document.createElement('span');
          item.className = 'device-status';
          item.setAttribute('data-source', source.id);
          const icon = document.createElement('span');
          icon.className = 'device-icon';
          icon.textContent = state.icon;
          item.append(icon, document.createTextNode(' ' + source.name + ' ' + state.text));
          panel.insertBefore(item, button);
        });
      }
      const indicator = document.querySelector('.telemetry-indicator');
      if (indicator && this.state) {
        const online = this.state.state === 'online';
        indicator.classList.toggle('is-lost', !online);
        indicator.replaceChildren();
        const dot = document.createElement('span');
        dot.className = 'pulse-dot';
        indicator.append(dot, document.createTextNode(' ' + (online ? T('遥测数据正常', 'Telemetry Data Normal') : (STATE_TEXTS[this.state.state] || STATE_TEXTS.offline).text)));
      }
    }

    async refreshSources() {
      try {
        const answer = await getJson('/sources');
        this.sources = answer.sources || this.sources;
        const current = this.sources.find((s) => s.id === this.source.id);
        if (current) {
          this.source = current;
          this.state = Object.assign({}, this.state, { state: current.state, last_sample_at: current.last_sample_at });
        }
        this.showDevices();
        this.showLinkState();
      } catch (e) {
        // The next refresh tries again; the stream keeps the state meanwhile.
      }
    }

    async loadHistory() {
      const charts = window.SCADACharts;
      if (!charts) return;
      try {
        const periods = await this.storedHistory(HISTORY_POINTS * HISTORY_BUCKET_SECONDS, HISTORY_POINTS);
        const history = charts.emptyHistory();
        history.measured = true;
        this.monitor.historyData = history;
        periods.forEach(function (period) { charts.appendHistory({ historyData: history }, period.means); });
      } catch (e) {
        console.warn('遥测历史读取失败:', e);
      }
    }

    openStream() {
      if (this.abort) this.abort.abort();
      clearTimeout(this.retryTimer);
      const controller = new AbortController();
      this.abort = controller;
      const id = this.source.id;
      const retry = () => {
        if (controller.signal.aborted) return;
        this.retryTimer = setTimeout(() => { if (this.source && this.source.id === id) this.openStream(); }, STREAM_RETRY_MS);
      };
      request('/stream?source=' + encodeURIComponent(id), controller.signal)
        .then((response) => {
          if (!response.ok || !response.body) throw new Error('HTTP ' + response.status);
          return this.readEvents(response.body.getReader(), controller.signal);
        })
        .then(retry, retry);
    }

    async readEvents(reader, signal) {
      const decoder = new TextDecoder();
      let buffer = '';
      while (!signal.aborted) {
        const chunk = await reader.read();
        if (chunk.done) return;
        buffer += decoder.decode(chunk.value, { stream: true });
        let end = buffer.indexOf('\n\n');
        while (end !== -1) {
          this.handleEvent(buffer.slice(0, end));
          buffer = buffer.slice(end + 2);
          end = buffer.indexOf('\n\n');
        }
      }
    }

    handleEvent(block) {
      let name = 'message';
      let data = '';
      block.split('\n').forEach(function (line) {
        if (line.indexOf('event: ') === 0) name = line.slice(7);
        else if (line.indexOf('data: ') === 0) data += line.slice(6);
      });
      if (!data) return;
      let payload;
      try {
        payload = JSON.parse(data);
      } catch (e) {
        return;
      }
      if (name === 'sample') {
        this.latest = payload;
        this.state = Object.assign({}, this.state, { state: 'online', last_sample_at: payload.at });
        this.showSample();
      } else if (name === 'state') {
        this.state = Object.assign({}, this.state, payload);
        const listed = this.sources.find((s) => s.id === payload.source);
        if (listed) listed.state = payload.state;
        this.showDevices();
        this.showLinkState();
      }
    }

    // A new sample on the cards, statuses, alarms and hints at once; the trend
    // and the bars follow at the wall's own refresh.
    showSample() {
      const monitor = this.monitor;
      const sample = toWallSample(this.latest);
      monitor.updateDisplay(sample);
      monitor.alerts = [];
      window.SCADAAlerts.checkAlerts(monitor, sample);
      monitor.checkLinkage(sample);
      this.showLinkState();
      this.showDevices();
    }

    sampleAgeSeconds() {
      const at = this.state && this.state.last_sample_at ? Date.parse(this.state.last_sample_at) : NaN;
      return Number.isFinite(at) ? Math.max(0, (Date.now() - at) / 1000) : null;
    }

    showLinkState() {
      const lost = !this.state || this.state.state !== 'online';
      const age = this.sampleAgeSeconds();
      const note = T('数据已过期', 'Data stale') + (age === null ? '' : ' · ' + ageText(age));
      CARD_IDS.forEach(function (id) {
        const card = document.getElementById(id + '-card');
        if (!card) return;
        card.classList.toggle('is-stale', lost);
        let badge = card.querySelector('.stale-note');
        if (lost) {
          if (!badge) {
            badge = document.createElement('div');
            badge.className = 'stale-note';
            card.appendChild(badge);
          }
          badge.textContent = note;
        } else if (badge) {
          badge.remove();
        }
      });
      const monitor = this.monitor;
      const message = T('通信中断', 'Communication lost');
      monitor.alerts = monitor.alerts.filter((alert) => !alert.link);
      if (lost) {
        window.SCADAAlerts.addAlert(monitor, 'critical', message + ': ' + this.source.name + (age === null ? '' : ' (' + ageText(age) + ')'),
          T('检查表计与网关通信', 'Check the meter and gateway link'));
        monitor.alerts[0].link = true;
      }
      window.SCADAAlerts.updateAlertPanel(monitor);
    }

    // What the exports say of the numbers on the cards: the source, the time
    // of the sample they come from, and whether the link holds.
    exportFacts() {
      const at = this.latest ? Date.parse(this.latest.at) : NaN;
      return {
        sourceName: this.source.name,
        sourceLine: sourceLine(this.source),
        sampleAt: Number.isFinite(at) ? new Date(at) : null,
        online: !!this.state && this.state.state === 'online',
        age: Number.isFinite(at) ? ageText(Math.max(0, (Date.now() - at) / 1000)) : null,
      };
    }

    // The stored history of the last `seconds` in `points` equal periods,
    // oldest first: [{ at: Date, samples, means }], the means as the cards
    // read a sample. The periods start on the clock's own marks (5-minute
    // periods at :00, :05, …), the last one running past now. A period in
    // which no sample was stored is a gap, not a reading of zero: it is left
    // out. Rejects when the server does not answer.
    async storedHistory(seconds, points) {
      const period = (seconds * 1000) / points;
      const to = new Date(Math.ceil(Date.now() / period) * period);
      const from = new Date(to.getTime() - seconds * 1000);
      const answer = await getJson('/history?source=' + encodeURIComponent(this.source.id) + '&from=' +
        encodeURIComponent(from.toISOString()) + '&to=' + encodeURIComponent(to.toISOString()) + '&points=' + points);
      return (answer.buckets || []).filter(function (bucket) { return bucket.samples > 0; }).map(function (bucket) {
        const values = {};
        Object.keys(bucket.values || {}).forEach(function (key) { values[key] = bucket.values[key].mean; });
        return { at: new Date(bucket.at), samples: bucket.samples, means: toWallSample({ at: bucket.at, values: values }) };
      });
    }

    registryHtml() {
      const esc = utils.escapeHtml;
      const blocks = this.sources.map(function (source) {
        const state = STATE_TEXTS[source.state] || STATE_TEXTS.offline;
        const lines = (source.log || []).slice(-10).reverse().map(function (event) {
          return '<li>' + esc(utils.formatDateTime ? utils.formatDateTime(new Date(event.at)) : event.at) + ' · ' +
            esc(event.kind) + (event.detail ? ': ' + esc(event.detail) : '') + '</li>';
        });
        return '<div class="live-registry-source"><div class="live-registry-head">' + state.icon + ' ' + esc(source.name) +
          ' (' + esc(source.id) + ') · ' + esc(protocolText(source.protocol)) + ' · ' + esc(state.text) + '</div>' +
          '<div>' + esc(T('最后采样: ', 'Last sample: ') + (source.last_sample_at ? utils.formatDateTime(new Date(source.last_sample_at)) : '--') +
          (source.last_error ? T(' | 最近错误: ', ' | Last error: ') + source.last_error : '')) + '</div>' +
          '<div class="live-registry-log-title">' + esc(T('通信日志', 'Comm log')) + '</div><ul>' + lines.join('') + '</ul></div>';
      });
      return '<div class="live-registry">' + blocks.join('') + '</div>';
    }
  }

  function showSimulatedBadge() {
    const title = document.querySelector('.status-title h1');
    if (!title || title.querySelector('.scada-sim-badge')) return;
    const badge = document.createElement('span');
    badge.className = 'scada-sim-badge';
    badge.textContent = T('模拟数据', 'Simulated data');
    title.appendChild(badge);
  }

  async function attach(monitor) {
    let sources = [];
    try {
      const answer = await getJson('/sources');
      sources = Array.isArray(answer.sources) ? answer.sources : [];
    } catch (e) {
      sources = [];
    }
    if (!sources.length) {
      showSimulatedBadge();
      return null;
    }
    const live = new LiveWall(monitor, sources);
    // The registry shows the states and logs as the server has them now.
    window.showDeviceDetails = function () {
      return live.refreshSources().then(function () {
        utils.showModal(T('设备台账', 'Device registry'), live.registryHtml());
      });
    };
    window.SCADALive.current = live;
    return live;
  }

  window.SCADALive = { attach: attach, toWallSample: toWallSample, current: null };
})();
