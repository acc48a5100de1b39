// The SCADA wall in the real shell window on a live source: the product
// server polls the meter simulator every second, and the wall (WebKit, its
// stream read with fetch from the production origin) shows the meter's
// values, takes a changed value with the first sample polled after the
// change, greys its cards with the stale note and raises "通信中断" when the
// meter refuses connections, and recovers by itself once it answers again.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell, START_URL } = require('../helpers/webkit');
const { startRoomMeter } = require('../helpers/meter-simulator');
const { startProductionServer } = require('./production-server');
const { PAGES, registerMember, waitInPage, signInAndOpenLauncher, framesDrawn } = require('./session-support');

const SCADA_PAGE = PAGES + 'real_time_electricity_scada/real_time_electricity_SCADA.html?from=app';
const CARD_IDS = ['temp', 'ammonia', 'salinity', 'alkalinity', 'oxygen', 'ph'];

let meter;
let site;

before(async () => {
  let serverArgs;
  ({ meter, serverArgs } = await startRoomMeter('park'));
  site = await startProductionServer({ args: serverArgs });
});

after(async () => {
  if (site) await site.stop();
  if (meter) await meter.stop();
});

// The wall as shown: the cards' values and stale notes, the source picker,
// the badge, the footer, the open alarms and the telemetry indicator.
function liveScreen(ids) {
  const text = (node) => (node ? node.textContent.trim() : null);
  return {
    live: !!(window.SCADALive && window.SCADALive.current),
    source: text(document.getElementById('live-source') && document.getElementById('live-source').selectedOptions[0]),
    simulatedBadge: !!document.querySelector('.scada-sim-badge'),
    footer: text(document.getElementById('data-source')),
    values: ids.map((id) => text(document.getElementById(id + '-value'))),
    staleNotes: ids.map((id) => text(document.querySelector('#' + id + '-card.is-stale .stale-note'))),
    alarms: [...document.querySelectorAll('#alert-list .alert-message')].map(text),
    indicator: text(document.querySelector('.telemetry-indicator')),
  };
}

// Keeps every sample the wall's stream hands to the cards, with the voltage
// card's text once the sample is shown.
function recordSamples() {
  const live = window.SCADALive.current;
  const show = live.showSample.bind(live);
  window.seenSamples = [];
  live.showSample = () => {
    show();
    window.seenSamples.push({
      at: Date.parse(live.latest.at),
      voltage: live.latest.values.voltage,
      card: document.getElementById('temp-value').textContent,
    });
  };
}

test('the wall in the window follows a live meter, greys when it refuses, and recovers', async (t) => {
  const member = await registerMember(site, 'live');
  const shell = await openShell();
  t.after(() => shell.close());
  await signInAndOpenLauncher(shell, member, START_URL);

  const alerts = [];
  const screen = (what, condition) =>
    waitInPage(
      shell,
      what,
      `if (location.href !== "${SCADA_PAGE}" || document.readyState !== "complete") return null;
      const screen = (${liveScreen})(arguments[0]);
      return (${condition})(screen) && screen;`,
      alerts,
      CARD_IDS,
    );

  await shell.navigate(SCADA_PAGE);
  const first = await screen('the meter on the cards', (s) => s.live && s.values[0] === '220.0');
  assert.deepEqual(alerts, [], 'a member meets no log-in gate');
  assert.equal(first.source, '1号配电室');
  assert.equal(first.simulatedBadge, false);
  assert.equal(first.footer, '数据来源: 1号配电室 / Modbus TCP 遥测 | 采样周期: 每1秒');
  assert.deepEqual(first.values.slice(1, 3), ['50.00', '0.95']);
  assert.ok(
    first.values.every((value) => /^\d+\.\d+$/.test(value)),
    first.values.join(' '),
  );
  assert.match(first.indicator, /遥测数据正常/);
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('scada-live-1280x800');

  // A changed value: the first sample polled after the meter took the change
  // carries it (one poll already under way may still bring the old value),
  // and the card shows it as the sample arrives.
  await shell.execute(`(${recordSamples})();`);
  await meter.command('set voltage 245');
  const taken = Date.now();
  await screen('245 V on the voltage card', (s) => s.values[0] === '245.0');
  const seen = await shell.execute('return window.seenSamples;');
  const after = seen.filter((sample) => sample.at > taken);
  const firstNew = seen.findIndex((sample) => sample.voltage === 245);
  assert.ok(firstNew >= 0, JSON.stringify(seen));
  assert.ok(
    after.slice(1).every((sample) => sample.voltage === 245),
    `only a poll under way at the change brings the old value: ${JSON.stringify(seen)}`,
  );
  assert.equal(seen[firstNew].card, '245.0', 'the card shows the sample that brought the change');
  t.diagnostic(`245 V stamped ${seen[firstNew].at - taken} ms after the meter took it`);
  await screen('the alarm for 245 V', (s) => s.alarms.some((alarm) => alarm.includes('245')));

  // A meter that refuses connections: every card greys with the stale note
  // and the age of its last sample; the wall raises "通信中断".
  await meter.command('refuse');
  const lost = await screen(
    'the cards greyed',
    (s) => s.staleNotes.every((note) => note !== null) && s.alarms.some((alarm) => alarm.startsWith('通信中断')),
  );
  for (const note of lost.staleNotes) assert.match(note, /^数据已过期 · \d+ 秒前$/);
  assert.ok(
    lost.alarms.some((alarm) => alarm.startsWith('通信中断: 1号配电室')),
    lost.alarms.join(' | '),
  );
  assert.match(lost.indicator, /通信中断|数据已过期/);
  assert.equal(lost.values[0], '245.0', 'the last sample stays on the greyed cards');
  await framesDrawn(shell, 20);
  await shell.windowScreenshot('scada-live-lost-1280x800');

  // It answers again: the wall recovers by itself.
  await meter.command('behave');
  const back = await screen(
    'the wall recovered',
    (s) =>
      s.staleNotes.every((note) => note === null) &&
      !s.alarms.some((alarm) => alarm.startsWith('通信中断')) &&
      /遥测数据正常/.test(s.indicator),
  );
  assert.equal(back.values[0], '245.0');
  assert.deepEqual(alerts, []);
});
