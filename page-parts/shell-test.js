// The markers the desktop shell presents; first hit wins.
function runsInDesktopShell() {
  if (typeof window.__QUORVEX__ !== 'undefined' || typeof window.__QUORVEX_INTERNALS__ !== 'undefined') return true;
  if (String(navigator.userAgent || '').indexOf('Quorvex') !== -1) return true;
  if (location.protocol === 'quorvex:') return true;
  return location.hostname === 'quorvex.localhost';
}
