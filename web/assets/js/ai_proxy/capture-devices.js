/*
 * Capture devices, for dictation and the camera (part of ai_proxy.js): why a
 * microphone or camera could not be opened, and what to do, in the page's
 * language, and releasing a stream. Published as AIProxy.captureDevices.
 *
 * Follows client.js in ai_proxy.js.
 */
(function () {
  'use strict';

  const MICROPHONE_REFUSED = '请允许 Quorvex 访问麦克风：系统设置 → 隐私与安全性 → 麦克风 → 勾选 Quorvex';

  // Why a microphone or camera could not be opened, and what to do, in the
  // page's language: the capture error's name decides, never its raw message
  // ("Invalid constraint" says nothing to a person).
  const DEVICE_TEXTS = {
    microphone: {
      missing: ['未找到可用的麦克风。请连接或在系统设置中启用麦克风后再试，也可以直接输入文字。',
        'No microphone was found. Connect or enable one in the system settings and try again, or type your question.'],
      refused: [MICROPHONE_REFUSED,
        'Quorvex may not use the microphone. Allow it in the system settings (Privacy → Microphone), then try again.'],
      busy: ['麦克风正被其他程序占用。请关闭占用它的程序后再试。',
        'The microphone is in use by another program. Close that program, then try again.'],
      other: ['无法打开麦克风。请检查麦克风连接后再试，也可以直接输入文字。',
        'The microphone could not be opened. Check it and try again, or type your question.'],
    },
    camera: {
      missing: ['未找到可用的摄像头。请连接摄像头后再试，或用相册按钮上传图片。',
        'No camera was found. Connect one and try again, or upload a picture with the album button.'],
      refused: ['请允许 Quorvex 访问摄像头：系统设置 → 隐私与安全性 → 相机 → 勾选 Quorvex',
        'Quorvex may not use the camera. Allow it in the system settings (Privacy → Camera), or upload a picture with the album button.'],
      busy: ['摄像头正被其他程序占用。请关闭占用它的程序后再试，或用相册按钮上传图片。',
        'The camera is in use by another program. Close that program and try again, or upload a picture with the album button.'],
      other: ['无法打开摄像头。请检查摄像头后再试，或用相册按钮上传图片。',
        'The camera could not be opened. Check it and try again, or upload a picture with the album button.'],
    },
  };

  function deviceProblem(device, error) {
    const name = error && error.name;
    let kind = 'other';
    if (name === 'NotAllowedError' || name === 'SecurityError') kind = 'refused';
    else if (name === 'NotFoundError' || name === 'OverconstrainedError' || name === 'DevicesNotFoundError') kind = 'missing';
    else if (name === 'NotReadableError' || name === 'TrackStartError') kind = 'busy';
    const english = (document.documentElement.getAttribute('lang') || '') === 'en';
    return DEVICE_TEXTS[device][kind][english ? 1 : 0];
  }

  function stopTracks(stream) {
    if (stream) stream.getTracks().forEach(function (track) { track.stop(); });
  }

  window.AIProxy.captureDevices = { problem: deviceProblem, stopTracks: stopTracks };
})();
