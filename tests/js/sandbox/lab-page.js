// The sandbox page loaded into jsdom as served, for tests that read its model
// through the page's own functions and state. jsdom draws nothing, so the
// canvas hands out no 2D context (the page then skips drawing); the frame
// loop still runs. Date.now can be pinned for the goal board's cool-down.
//
//   const lab = await openLab({ manualTimers: true });
//   lab.run("setVoltage(380)");  lab.window.lastDailyCost;  lab.text("lblNetLoad");
'use strict';

const { loadPage, plain } = require('../helpers/load-page');

const LAB_URL = 'http://127.0.0.1:8001/pages/kavel_power_lab.html';

async function openLab({ url = LAB_URL, manualTimers = false, now = null, ...rest } = {}) {
  const clock = { now };
  const page = await loadPage({
    url,
    manualTimers,
    ...rest,
    beforeParse(window) {
      window.HTMLCanvasElement.prototype.getContext = () => null;
      const realNow = window.Date.now.bind(window.Date);
      window.Date.now = () => (clock.now === null ? realNow() : clock.now);
      if (rest.beforeParse) rest.beforeParse(window);
    },
  });
  const { window, document } = page;
  return {
    page,
    window,
    document,
    clock,
    // Runs page code in the page's global scope and returns its result as a plain value.
    run: (code) => plain(window.eval(code)),
    text: (id) => document.getElementById(id).textContent,
    close: () => page.close(),
  };
}

// The default scene without its storage/PV/loads: keeps only the devices of the given kinds.
function keepOnly(lab, ...kinds) {
  lab.run(
    `devices = devices.filter((d) => ${JSON.stringify(kinds)}.includes(d.type)); selectedDevice = null; syncViews({ rebuildCalc: true });`,
  );
}

module.exports = { openLab, keepOnly, LAB_URL };
