/*
 * The camera dialog (part of ai_proxy.js): a preview with a shutter; the
 * photo becomes the pending image of the next question. Adds openCamera and
 * closeCamera to window.AIProxy.
 *
 * Follows client.js and capture-devices.js in ai_proxy.js.
 */
(function () {
  'use strict';

  const state = window.AIProxy.state;
  const devices = window.AIProxy.captureDevices;

  const CAMERA_TEXTS = {
    unsupported: '当前浏览器不支持摄像头，请改用相册上传图片',
  };
  const FALLBACK_FRAME = { width: 640, height: 480 };
  let cameraListeners = null;

  function cameraModal() {
    let modal = document.getElementById('ai-camera-modal');
    if (modal) return modal;
    modal = document.createElement('div');
    modal.id = 'ai-camera-modal';
    modal.className = 'ai-camera-modal';
    modal.hidden = true;
    const dialog = document.createElement('div');
    dialog.className = 'ai-camera-dialog';
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    dialog.setAttribute('aria-label', '拍照');
    const video = document.createElement('video');
    video.id = 'ai-camera-video';
    video.autoplay = true;
    video.muted = true;
    video.setAttribute('playsinline', '');
    const actions = document.createElement('div');
    actions.className = 'ai-camera-actions';
    const cancel = document.createElement('button');
    cancel.type = 'button';
    cancel.id = 'ai-camera-cancel';
    cancel.className = 'ai-camera-cancel';
    cancel.textContent = '取消';
    const shutter = document.createElement('button');
    shutter.type = 'button';
    shutter.id = 'ai-camera-shutter';
    shutter.className = 'ai-camera-shutter';
    shutter.textContent = '拍照';
    actions.append(cancel, shutter);
    dialog.append(video, actions);
    modal.appendChild(dialog);
    document.body.appendChild(modal);
    return modal;
  }

  function closeCamera() {
    const modal = document.getElementById('ai-camera-modal');
    if (cameraListeners && modal) {
      modal.querySelector('#ai-camera-shutter').removeEventListener('click', cameraListeners.shutter);
      modal.querySelector('#ai-camera-cancel').removeEventListener('click', cameraListeners.cancel);
      modal.removeEventListener('click', cameraListeners.backdrop);
      document.removeEventListener('keydown', cameraListeners.escape);
    }
    cameraListeners = null;
    devices.stopTracks(state.cameraStream);
    state.cameraStream = null;
    if (modal) {
      modal.querySelector('video').srcObject = null;
      modal.hidden = true;
    }
  }

  function takePhoto(video) {
    const canvas = document.createElement('canvas');
    canvas.width = video.videoWidth || FALLBACK_FRAME.width;
    canvas.height = video.videoHeight || FALLBACK_FRAME.height;
    canvas.getContext('2d').drawImage(video, 0, 0, canvas.width, canvas.height);
    window.AIProxy.setPendingImage(canvas.toDataURL('image/jpeg', 0.92));
    closeCamera();
  }

  async function openCamera() {
    const media = navigator.mediaDevices;
    if (!media || typeof media.getUserMedia !== 'function') {
      alert(CAMERA_TEXTS.unsupported);
      return;
    }
    const modal = cameraModal();
    if (state.cameraStream) closeCamera();
    let stream;
    try {
      stream = await media.getUserMedia({
        video: { facingMode: 'user', width: { ideal: 1280 }, height: { ideal: 720 } },
        audio: false,
      });
    } catch (error) {
      closeCamera();
      // (Opening the file picker from here would be refused: the click that
      // asked for the camera is no longer a user's gesture after the wait.)
      alert(devices.problem('camera', error));
      return;
    }
    state.cameraStream = stream;
    const video = modal.querySelector('video');
    video.srcObject = stream;
    cameraListeners = {
      shutter: function () { takePhoto(video); },
      cancel: closeCamera,
      backdrop: function (event) { if (event.target === modal) closeCamera(); },
      escape: function (event) {
        if (event.key !== 'Escape') return;
        event.preventDefault();
        closeCamera();
      },
    };
    modal.querySelector('#ai-camera-shutter').addEventListener('click', cameraListeners.shutter);
    modal.querySelector('#ai-camera-cancel').addEventListener('click', cameraListeners.cancel);
    modal.addEventListener('click', cameraListeners.backdrop);
    document.addEventListener('keydown', cameraListeners.escape);
    modal.hidden = false;
    const shutter = /** @type {HTMLElement | null} */ (modal.querySelector('#ai-camera-shutter'));
    if (shutter) shutter.focus();
  }

  window.AIProxy.openCamera = openCamera;
  window.AIProxy.closeCamera = closeCamera;
})();
