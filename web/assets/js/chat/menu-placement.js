/*
 * Where an open toolbar menu goes. The toolbars sit in blurred cards, which
 * would make a fixed menu relative to the card, so an open menu lives at the
 * end of the body and is placed against the window: above its button when
 * there is room, else below, else towards the larger space.
 *
 * placeMenu(button, menu, viewport) is pure arithmetic on boxes, so it can be
 * checked without a layout engine.
 */
(function () {
  'use strict';

  const GAP_PX = 8;
  const MARGIN_PX = 12;
  const MIN_WIDTH_PX = 240;
  const MAX_HEIGHT_PX = 320;
  const MIN_HEIGHT_PX = 120;
  const UNKNOWN_HEIGHT_PX = 280;
  const VIEWPORT_SHARE = 0.45;

  // button: {top, bottom, left, width}; menu: {height, width} (0 when unknown);
  // viewport: {width, height}. Returns the side, the maximum height, the width
  // to reserve, the left edge and either `top` or `bottom`.
  function placeMenu(button, menu, viewport) {
    const height = menu.height > 0 ? menu.height : UNKNOWN_HEIGHT_PX;
    const minWidth = Math.max(button.width, MIN_WIDTH_PX);
    const width = Math.max(menu.width || 0, minWidth);
    const above = Math.max(0, button.top - MARGIN_PX);
    const below = Math.max(0, viewport.height - button.bottom - MARGIN_PX);
    const need = Math.min(height, MAX_HEIGHT_PX) + GAP_PX;

    let opensUp;
    if (above >= need) opensUp = true;
    else if (below >= need) opensUp = false;
    else opensUp = above >= below;

    const space = opensUp ? above : below;
    const maxHeight = Math.max(MIN_HEIGHT_PX, Math.min(MAX_HEIGHT_PX, space - GAP_PX, viewport.height * VIEWPORT_SHARE));
    const centre = button.left + button.width / 2;
    const left = Math.max(MARGIN_PX, Math.min(centre - width / 2, viewport.width - width - MARGIN_PX));

    const place = { opensUp: opensUp, maxHeight: maxHeight, minWidth: minWidth, left: left };
    if (opensUp) place.bottom = viewport.height - button.top + GAP_PX;
    else place.top = button.bottom + GAP_PX;
    return place;
  }

  const PLACEMENT_STYLES = ['position', 'zIndex', 'transform', 'minWidth', 'maxHeight', 'left', 'top', 'bottom', 'right'];

  function applyPlacement(menuElement, buttonElement) {
    const box = buttonElement.getBoundingClientRect();
    menuElement.style.maxHeight = '';
    const place = placeMenu(
      { top: box.top, bottom: box.bottom, left: box.left, width: box.width },
      { height: menuElement.scrollHeight, width: menuElement.offsetWidth },
      { width: window.innerWidth, height: window.innerHeight }
    );
    menuElement.classList.add('is-toolbar-fixed');
    menuElement.classList.toggle('opens-up', place.opensUp);
    menuElement.classList.toggle('opens-down', !place.opensUp);
    const style = menuElement.style;
    style.position = 'fixed';
    style.zIndex = '100060';
    style.transform = 'none';
    style.right = 'auto';
    style.minWidth = place.minWidth + 'px';
    style.maxHeight = place.maxHeight + 'px';
    style.left = place.left + 'px';
    style.top = place.opensUp ? 'auto' : place.top + 'px';
    style.bottom = place.opensUp ? place.bottom + 'px' : 'auto';
  }

  function clearPlacement(menuElement) {
    menuElement.classList.remove('is-toolbar-fixed', 'opens-up', 'opens-down');
    PLACEMENT_STYLES.forEach(function (name) {
      menuElement.style[name] = '';
    });
  }

  window.KavelApp = window.KavelApp || {};
  window.KavelApp.menuPlacement = {
    placeMenu: placeMenu,
    applyPlacement: applyPlacement,
    clearPlacement: clearPlacement,
  };
})();
