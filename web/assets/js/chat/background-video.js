/*
 * The page background: once the window has loaded, the background video (if
 * it has something to play) plays once; the poster gives way when it starts
 * and stays whenever the video cannot play. The page ships the video without
 * a source, so the poster is what normally shows.
 */
(function () {
  'use strict';

  function playBackgroundOnce() {
    const video = /** @type {HTMLVideoElement | null} */ (document.getElementById('background-video'));
    if (!video || typeof video.play !== 'function') return;
    const poster = document.querySelector('.video-background .video-poster');
    const hasSource = !!(video.currentSrc || video.getAttribute('src') || video.querySelector('source[src]'));
    if (!hasSource) return;
    video.loop = false;
    video.playbackRate = 1;
    video.addEventListener('playing', function () {
      if (poster) poster.classList.add('hidden');
      video.classList.add('visible');
    }, { once: true });
    video.addEventListener('ended', function () {
      video.pause();
    }, { once: true });
    const started = video.play();
    if (started && typeof started.catch === 'function') started.catch(function () {});
  }

  if (document.readyState === 'complete') playBackgroundOnce();
  else window.addEventListener('load', playBackgroundOnce);
})();
