// The sandbox canvas in a fixed state, as a PNG: the default four devices with
// the flow dashes at a given phase, optionally another device selected and one
// switched off, drawn twice (the second frame is the one a running page shows
// once nothing but the phase moved). The pixel test compares these with
// references taken the same way from the page before its canvas kept layers.
'use strict';

const STATES = {
  default: { offset: -37.3 },
  changed: { offset: -81.7, select: 2, off: 0 },
};

function captureScene(page, name) {
  return page.evaluate((state) => {
    if (state.select !== undefined) selectedDevice = devices[state.select];
    if (state.off !== undefined) {
      devices[state.off].isOn = false;
      syncViews();
    }
    devices.forEach((device) => {
      device.rotAngle = 1;
    });
    particleOffset = state.offset;
    drawScene(canvasContext);
    particleOffset = state.offset;
    drawScene(canvasContext);
    return document.getElementById('sandboxCanvas').toDataURL('image/png');
  }, STATES[name]);
}

module.exports = { captureScene, STATES };
