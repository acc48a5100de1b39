/*
 * What the user does on the sandbox's topology canvas: pressing a card
 * selects it (its switch band toggles it), dragging moves it (over the bin,
 * a drop removes it), a double click toggles it, a click on the cabinet opens
 * or closes the breaker; and the deployment and canvas buttons: a new device,
 * the grid, the layout reset, and a window resize.
 *
 * Plain script; publishes PowerLab.canvasInput. Needs PowerLab.model,
 * PowerLab.scene and PowerLab.placement. Its create(page) takes the running
 * page (page.js).
 */
(function () {
  'use strict';

  var lab = window.PowerLab;
  var model = lab.model;
  var CARD_W = model.CARD_W;
  var CARD_H = model.CARD_H;

  var CABINET_BOX = { left: 45, right: 155, top: 110, bottom: 240 };
  var TOGGLE_BAND_OFFSET = 68;
  var LAYOUT_SLOTS = [[280, 100], [280, 250], [450, 170], [450, 320], [620, 200]];

  function cardContains(device, p) {
    return p.x >= device.x && p.x <= device.x + device.w && p.y >= device.y && p.y <= device.y + device.h;
  }

  function inCabinet(p) {
    return p.x >= CABINET_BOX.left && p.x <= CABINET_BOX.right && p.y >= CABINET_BOX.top && p.y <= CABINET_BOX.bottom;
  }

  function create(page) {
    var plant = page.plant;
    var view = page.view;
    var scene = page.scene;

    function pointerPosition(event) {
      var rect = document.getElementById('sandboxCanvas').getBoundingClientRect();
      var source = event;
      if (event.touches || event.changedTouches) {
        source = (event.touches && event.touches[0]) || (event.changedTouches && event.changedTouches[0]) || event;
      }
      return { x: source.clientX - rect.left, y: source.clientY - rect.top };
    }

    function openBreakerByHand() {
      plant.breakerState = 'off';
      page.controls.updateBreakerBanner();
      page.refresh();
      page.toast('🔌 已主动关闸（非跳闸）');
    }

    function onPointerDown(event) {
      var p = pointerPosition(event);
      if (inCabinet(p)) {
        if (model.isPowerCut(plant)) page.resetBreaker();
        else openBreakerByHand();
        return;
      }
      var devices = plant.devices;
      plant.selectedDevice = null;
      for (var i = devices.length - 1; i >= 0; i--) {
        var device = devices[i];
        if (!cardContains(device, p)) continue;
        plant.selectedDevice = device;
        if (p.y >= device.y + TOGGLE_BAND_OFFSET) {
          device.isOn = !device.isOn;
          page.controls.showSelectedPanel();
          page.refresh();
          return;
        }
        view.isDragging = true;
        view.dragOffset = { x: p.x - device.x, y: p.y - device.y };
        devices.splice(i, 1);
        devices.push(device);
        page.controls.showSelectedPanel();
        return;
      }
      page.controls.hideSelectedPanel();
    }

    function onPointerMove(event) {
      var device = plant.selectedDevice;
      if (!view.isDragging || !device) return;
      var p = pointerPosition(event);
      device.x = Math.min(Math.max(p.x - view.dragOffset.x, 8), view.viewW - CARD_W - 8);
      device.y = Math.min(Math.max(p.y - view.dragOffset.y, 8), view.viewH - CARD_H - 8);
    }

    function onPointerUp() {
      var device = plant.selectedDevice;
      var dropped = view.isDragging && device && scene.distanceToBin(device) < lab.scene.BIN_DROP_DISTANCE ? device : null;
      view.isDragging = false;
      if (dropped) {
        page.removeDevice(dropped);
        page.toast('🗑 设备已拔除并回收');
        page.refresh({ rebuildCalc: true });
        return;
      }
      page.refresh();
    }

    function onDblClick(event) {
      var p = pointerPosition(event);
      for (var i = 0; i < plant.devices.length; i++) {
        var device = plant.devices[i];
        if (!cardContains(device, p)) continue;
        device.isOn = !device.isOn;
        plant.selectedDevice = device;
        page.controls.showSelectedPanel();
        page.refresh();
        page.toast(device.name + ' 开关已切换');
        return;
      }
    }

    function attachPointerHandlers() {
      var canvas = document.getElementById('sandboxCanvas');
      canvas.addEventListener('mousedown', onPointerDown);
      canvas.addEventListener('mousemove', onPointerMove);
      canvas.addEventListener('mouseup', onPointerUp);
      canvas.addEventListener('mouseleave', function () { if (view.isDragging) onPointerUp(); });
      canvas.addEventListener('dblclick', onDblClick);
      canvas.addEventListener('touchstart', function (e) { e.preventDefault(); onPointerDown(e); }, { passive: false });
      canvas.addEventListener('touchmove', function (e) { e.preventDefault(); onPointerMove(e); }, { passive: false });
      canvas.addEventListener('touchend', function (e) { e.preventDefault(); onPointerUp(); }, { passive: false });
    }

    // Where a device put in by a button lands.
    function spawnPosition() {
      return lab.placement.spawnPosition(plant.devices, view, scene.binCentre());
    }

    function spawn(type) {
      var at = spawnPosition();
      var device = model.createDevice(plant, type, at.x, at.y);
      plant.devices.push(device);
      plant.selectedDevice = device;
      page.controls.showSelectedPanel();
      page.refresh({ rebuildCalc: true });
      page.toast('📦 已投放：' + device.name);
    }

    function writeGridButton() {
      var button = document.getElementById('btnToggleGrid');
      button.classList.toggle('active', view.showGrid);
      button.textContent = view.showGrid ? '▦ 网格 ' + view.gridStep + 'px' : '▦ 网格关闭';
    }

    function toggleGrid() {
      if (view.showGrid && view.gridStep === 30) view.gridStep = 45;
      else if (view.showGrid) view.showGrid = false;
      else { view.showGrid = true; view.gridStep = 30; }
      writeGridButton();
      page.toast(view.showGrid ? '网格间距：' + view.gridStep + 'px' : '教学网格已关闭');
    }

    function resetViewport() {
      scene.resizeCanvas();
      plant.devices.forEach(function (device, i) {
        var slot = LAYOUT_SLOTS[i % LAYOUT_SLOTS.length];
        var round = Math.floor(i / LAYOUT_SLOTS.length);
        device.x = Math.min(slot[0] + 40 * round, view.viewW - CARD_W - 20);
        device.y = Math.min(slot[1] + 30 * round, view.viewH - CARD_H - 20);
      });
      view.showGrid = true;
      view.gridStep = 30;
      writeGridButton();
      page.toast('◎ 视口已复位');
    }

    // After a resize the layout settles over a frame or two: measure on both.
    function onWindowResize() {
      if (!view.vizInitialised) return;
      requestAnimationFrame(function () {
        scene.resizeCanvas();
        requestAnimationFrame(scene.resizeCanvas);
      });
    }

    return {
      attachPointerHandlers: attachPointerHandlers,
      openBreakerByHand: openBreakerByHand,
      spawnPosition: spawnPosition,
      spawn: spawn,
      toggleGrid: toggleGrid,
      resetViewport: resetViewport,
      onWindowResize: onWindowResize
    };
  }

  lab.canvasInput = { create: create };
})();
