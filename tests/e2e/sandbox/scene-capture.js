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
    const { plant, view, scene, refresh } = window.PowerLab.page;
    if (state.select !== undefined) plant.selectedDevice = plant.devices[state.select];
    if (state.off !== undefined) {
      plant.devices[state.off].isOn = false;
      refresh();
    }
    plant.devices.forEach((device) => {
      device.rotAngle = 1;
    });
    view.particleOffset = state.offset;
    scene.drawScene(view.context);
    view.particleOffset = state.offset;
    scene.drawScene(view.context);
    return document.getElementById('sandboxCanvas').toDataURL('image/png');
  }, STATES[name]);
}

module.exports = { captureScene, STATES };
