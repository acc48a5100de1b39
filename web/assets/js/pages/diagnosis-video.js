/*
 * The diagnosis page's background: a poster layer and a muted video at half
 * speed that fades in once it can play and stays on its last frame. Narrow
 * windows (991 px and less) never load the video; a video that fails keeps
 * the poster. Load after the page markup (deferred is fine).
 * Publishes DiagnosisVideo.ensurePlaying().
 */
(function () {
  'use strict';

  const VIDEO_PATH = 'assets/videos/Eco_A.mp4';
  const PLAYBACK_RATE = 0.5;
  const NARROW_QUERY = '(max-width: 991px)';

  /** @returns {HTMLVideoElement | null} */
  function video() {
    return /** @type {HTMLVideoElement | null} */ (document.getElementById('background-video'));
  }

  function poster() {
    return document.querySelector('.video-poster');
  }

  function videoAddress() {
    const base = document.body.getAttribute('data-asset-base') || '../';
    return new URL(base + VIDEO_PATH, location.href).href;
  }

  function isNarrow() {
    return typeof window.matchMedia === 'function' && window.matchMedia(NARROW_QUERY).matches;
  }

  function setRate(element) {
    element.defaultPlaybackRate = PLAYBACK_RATE;
    element.playbackRate = PLAYBACK_RATE;
  }

  function play(element) {
    const started = element.play && element.play();
    if (started && typeof started.catch === 'function') started.catch(function () { /* the poster stays */ });
  }

  function watch(element) {
    if (element.dataset.watched === '1') return;
    element.dataset.watched = '1';
    element.addEventListener('loadedmetadata', function () { setRate(element); });
    element.addEventListener('canplay', function () {
      setRate(element);
      if (isNarrow()) return;
      play(element);
      const layer = poster();
      if (layer) layer.classList.add('hidden');
      element.classList.add('visible');
    });
    element.addEventListener('error', function () {
      element.classList.remove('visible');
      const layer = poster();
      if (layer) layer.classList.remove('hidden');
    });
  }

  // Plays the background video (unless the window is narrow); only the rate
  // is set again when it already plays the right file.
  function ensurePlaying() {
    const element = video();
    if (!element || isNarrow()) return;
    watch(element);
    const address = videoAddress();
    if (element.currentSrc === address || element.src === address) {
      setRate(element);
      return;
    }
    element.src = address;
    setRate(element);
    if (typeof element.load === 'function') {
      try { element.load(); } catch (error) { /* jsdom and friends */ }
    }
    play(element);
  }

  window.DiagnosisVideo = { ensurePlaying: ensurePlaying };

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ensurePlaying);
  else ensurePlaying();
})();
