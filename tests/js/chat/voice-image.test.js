// Voice and image input in jsdom, on the real chat page: the voice modes and
// their texts, the system recogniser and its errors, the recorder through the
// speech service, the camera dialog, the image file rules, the thumbnails, the
// web-search switches and the suggestion pills.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openChat, modelAnswers } = require('./support/chat-page.js');
const { jsonResponse } = require('./support/streams.js');

// ---- fakes of the platform's capture ---------------------------------------------------------

function fakeTrack() {
  const track = {
    stopped: false,
    stop() {
      track.stopped = true;
    },
  };
  return track;
}

// A microphone and camera: `refuse` names the error getUserMedia throws.
function fakeMediaDevices({ refuse } = {}) {
  const requests = [];
  const streams = [];
  return {
    requests,
    streams,
    getUserMedia: async (constraints) => {
      requests.push(JSON.parse(JSON.stringify(constraints)));
      if (refuse) throw Object.assign(new Error('device refused'), { name: refuse });
      const stream = {
        tracks: [fakeTrack()],
        getTracks() {
          return this.tracks;
        },
      };
      streams.push(stream);
      return stream;
    },
  };
}

// A recorder that hands over `chunks` when stopped.
function fakeRecorderClass(window, chunks) {
  return class FakeRecorder extends window.EventTarget {
    constructor(stream) {
      super();
      this.stream = stream;
      FakeRecorder.instances.push(this);
    }
    start() {
      this.state = 'recording';
    }
    stop() {
      for (const data of chunks) this.dispatchEvent(Object.assign(new window.Event('dataavailable'), { data }));
      this.dispatchEvent(new window.Event('stop'));
    }
    static instances = [];
  };
}

// A system recogniser the test drives: the last one made is `Recogniser.last`.
function fakeRecogniserClass() {
  return class FakeRecogniser {
    constructor() {
      FakeRecogniser.last = this;
      this.started = false;
    }
    start() {
      this.started = true;
    }
    stop() {
      if (this.onend) this.onend();
    }
    hear(results) {
      this.onresult({ results });
    }
    fail(error) {
      this.onerror({ error });
    }
  };
}

function voiceState(page) {
  const { document } = page;
  const button = document.querySelector('#initial-search-section [data-voice-toggle]');
  const banner = document.getElementById('voice-recording-banner');
  return {
    classes: ['voice-recording', 'voice-processing'].filter((name) => button.classList.contains(name)),
    label: button.querySelector('.voice-btn-label').textContent,
    title: button.title,
    enabled: !button.disabled,
    banner: banner && !banner.hidden ? banner.querySelector('.voice-recording-text').textContent : null,
    processingBanner: !!(banner && banner.classList.contains('is-processing')),
  };
}

const IDLE = { classes: [], label: '', title: '点击开始录音', enabled: true, banner: null, processingBanner: false };
const RECORDING = {
  classes: ['voice-recording'],
  label: '结束',
  title: '点击结束录音',
  enabled: true,
  banner: '正在录音，再次点击麦克风结束',
  processingBanner: false,
};
const PROCESSING = {
  classes: ['voice-processing'],
  label: '识别中',
  title: '正在识别语音…',
  enabled: false,
  banner: '语音识别中，请稍候…',
  processingBanner: true,
};

function voiceButton(page) {
  return page.document.querySelector('#initial-search-section [data-voice-toggle]');
}

// ---- the recorder -------------------------------------------------------------------------------------

test('the recorder: idle, recording, processing while the speech service works, then the text is sent', async () => {
  let answerSpeech;
  const heard = new Promise((resolve) => {
    answerSpeech = resolve;
  });
  const media = fakeMediaDevices();
  const page = await openChat({
    selectedModel: 'qwen',
    navigator: { mediaDevices: media },
    asr: () => heard,
    upstream: modelAnswers({ 'qwen-turbo': ['先查补偿柜。'] }),
    beforeParse(window) {
      window.MediaRecorder = fakeRecorderClass(window, [new window.Blob(['webm-audio'])]);
    },
  });
  assert.deepEqual(voiceState(page), IDLE);
  voiceButton(page).click();
  await page.waitFor(() => voiceState(page).banner === RECORDING.banner);
  assert.deepEqual(voiceState(page), RECORDING);
  assert.deepEqual(media.requests, [{ audio: true, video: false }]);

  voiceButton(page).click();
  await page.waitFor(() => page.asrCalls().length === 1);
  assert.deepEqual(voiceState(page), PROCESSING);
  assert.equal(media.streams[0].tracks[0].stopped, true, 'the microphone is released');
  const form = page.asrCalls()[0].init.body;
  assert.equal(form.get('audio').type, 'audio/webm');
  assert.equal(form.get('audio').name, 'recording.webm');

  answerSpeech(jsonResponse({ success: true, text: ' 功率因数偏低怎么办 ' }));
  await page.waitFor(() => page.proxyCalls().length === 1);
  await page.settled();
  assert.deepEqual(voiceState(page), IDLE);
  assert.equal(page.proxyCalls()[0].body.messages.at(-1).content, '功率因数偏低怎么办');
  assert.equal(page.onChatScreen(), true);
  page.close();
});

const RECORDER_ENDINGS = [
  { name: 'a recording stopped before any audio', chunks: [], asr: null, alerts: [] },
  {
    name: 'silence',
    chunks: ['x'],
    asr: () => jsonResponse({ success: true, text: '  ' }),
    alerts: ['未识别到语音内容，请重试'],
  },
  {
    name: 'a speech service failure',
    chunks: ['x'],
    asr: () => jsonResponse({ success: false, error: '语音识别服务繁忙' }, 502),
    alerts: ['语音识别服务繁忙'],
  },
];

for (const { name, chunks, asr, alerts } of RECORDER_ENDINGS) {
  test(`the recorder after ${name} returns to idle with ${alerts.length ? 'one alert' : 'no alert'}`, async () => {
    const page = await openChat({
      navigator: { mediaDevices: fakeMediaDevices() },
      asr: asr || undefined,
      beforeParse(window) {
        window.MediaRecorder = fakeRecorderClass(
          window,
          chunks.map((text) => new window.Blob([text])),
        );
      },
    });
    voiceButton(page).click();
    await page.waitFor(() => voiceState(page).banner === RECORDING.banner);
    voiceButton(page).click();
    await page.waitFor(() => voiceState(page).enabled && voiceState(page).banner === null);
    assert.deepEqual(voiceState(page), IDLE);
    assert.deepEqual(page.alerts, alerts);
    assert.equal(page.asrCalls().length, asr ? 1 : 0);
    assert.equal(page.proxyCalls().length, 0);
    page.close();
  });
}

const MICROPHONE_FAILURES = [
  {
    name: 'a refused microphone',
    media: () => fakeMediaDevices({ refuse: 'NotAllowedError' }),
    alert: '请允许 Quorvex 访问麦克风：系统设置 → 隐私与安全性 → 麦克风 → 勾选 Quorvex',
  },
  {
    name: 'a missing microphone',
    media: () => fakeMediaDevices({ refuse: 'NotFoundError' }),
    alert: '未找到可用的麦克风。请连接或在系统设置中启用麦克风后再试，也可以直接输入文字。',
  },
  // What WebKit says for a microphone it cannot find ("Invalid constraint").
  {
    name: 'a constraint no device meets',
    media: () => fakeMediaDevices({ refuse: 'OverconstrainedError' }),
    alert: '未找到可用的麦克风。请连接或在系统设置中启用麦克风后再试，也可以直接输入文字。',
  },
  {
    name: 'a microphone held by another program',
    media: () => fakeMediaDevices({ refuse: 'NotReadableError' }),
    alert: '麦克风正被其他程序占用。请关闭占用它的程序后再试。',
  },
  { name: 'no media capture at all', media: () => undefined, alert: '当前环境不支持录音，请改用文字输入' },
];

for (const { name, media, alert } of MICROPHONE_FAILURES) {
  test(`the recorder with ${name} alerts once and stays idle`, async () => {
    const mediaDevices = media();
    const page = await openChat({
      navigator: mediaDevices ? { mediaDevices } : {},
      beforeParse(window) {
        window.MediaRecorder = fakeRecorderClass(window, []);
      },
    });
    voiceButton(page).click();
    await page.waitFor(() => page.alerts.length === 1);
    assert.deepEqual(page.alerts, [alert]);
    assert.deepEqual(voiceState(page), IDLE);
    page.close();
  });
}

// ---- the system recogniser ----------------------------------------------------------------------

async function withRecogniser(options = {}) {
  const media = fakeMediaDevices();
  const page = await openChat({
    selectedModel: 'qwen',
    navigator: { mediaDevices: media },
    upstream: modelAnswers({ 'qwen-turbo': ['好'] }),
    ...options,
    beforeParse(window) {
      window.webkitSpeechRecognition = fakeRecogniserClass();
      window.MediaRecorder = fakeRecorderClass(window, []);
      if (options.beforeParse) options.beforeParse(window);
    },
  });
  return { page, media, recogniser: () => page.window.webkitSpeechRecognition.last };
}

test('the system recogniser: a spoken question on the initial screen fills the input and is sent at once', async () => {
  const { page, recogniser } = await withRecogniser();
  voiceButton(page).click();
  const recognition = recogniser();
  assert.deepEqual(
    [recognition.lang, recognition.interimResults, recognition.continuous, recognition.started],
    ['zh-CN', false, false, true],
  );
  assert.deepEqual(voiceState(page), RECORDING);
  recognition.hear([
    Object.assign([{ transcript: '谐波超标' }], { isFinal: true }),
    Object.assign([{ transcript: '怎么处理' }], { isFinal: true }),
  ]);
  recognition.stop();
  await page.waitFor(() => page.proxyCalls().length === 1);
  await page.settled();
  assert.equal(page.proxyCalls()[0].body.messages.at(-1).content, '谐波超标怎么处理');
  assert.deepEqual(voiceState(page), IDLE);
  page.close();
});

const RECOGNISER_ERRORS = [
  { error: 'not-allowed', alerts: ['请允许浏览器访问麦克风（系统设置 → 隐私 → 麦克风）'], recorder: false },
  { error: 'no-speech', alerts: ['未检测到语音，请靠近麦克风后重试'], recorder: false },
  { error: 'aborted', alerts: [], recorder: false },
  { error: 'network', alerts: [], recorder: true },
  { error: 'audio-capture', alerts: [], recorder: true },
];

for (const { error, alerts, recorder } of RECOGNISER_ERRORS) {
  test(`a recogniser error "${error}": ${recorder ? 'the recorder takes over at once' : alerts.length ? 'one alert' : 'nothing'}`, async () => {
    const { page, media, recogniser } = await withRecogniser();
    voiceButton(page).click();
    recogniser().fail(error);
    if (recorder) await page.waitFor(() => voiceState(page).banner === RECORDING.banner);
    assert.deepEqual(page.alerts, alerts);
    assert.deepEqual(voiceState(page), recorder ? RECORDING : IDLE);
    assert.equal(media.requests.length, recorder ? 1 : 0);
    page.close();
  });
}

test('inside the desktop shell the voice button records even where a recogniser exists', async () => {
  const { page, media, recogniser } = await withRecogniser({ globals: { __QUORVEX__: {} } });
  voiceButton(page).click();
  await page.waitFor(() => voiceState(page).banner === RECORDING.banner);
  assert.equal(media.requests.length, 1);
  assert.equal(recogniser(), undefined, 'no recogniser was made');
  assert.deepEqual(voiceState(page), RECORDING);
  page.close();
});

// ---- the camera -----------------------------------------------------------------------------------

function cameraButton(page) {
  return page.document.querySelector('#initial-search-section [data-camera-capture]');
}

test('the camera: the dialog shows the front camera, the shutter makes the pending image and releases the camera', async () => {
  const media = fakeMediaDevices();
  const page = await openChat({
    navigator: { mediaDevices: media },
    beforeParse(window) {
      window.HTMLCanvasElement.prototype.getContext = function () {
        return { drawImage() {} };
      };
      window.HTMLCanvasElement.prototype.toDataURL = function (type, quality) {
        return `data:${type};q=${quality};${this.width}x${this.height}`;
      };
    },
  });
  cameraButton(page).click();
  await page.waitFor(
    () => page.document.getElementById('ai-camera-modal') && !page.document.getElementById('ai-camera-modal').hidden,
  );
  assert.deepEqual(media.requests, [
    { video: { facingMode: 'user', width: { ideal: 1280 }, height: { ideal: 720 } }, audio: false },
  ]);
  const dialog = page.document.querySelector('#ai-camera-modal .ai-camera-dialog');
  assert.deepEqual([dialog.getAttribute('role'), dialog.getAttribute('aria-label')], ['dialog', '拍照']);
  page.document.getElementById('ai-camera-shutter').click();
  assert.equal(page.window.AIProxy.state.pendingImage, 'data:image/jpeg;q=0.92;640x480');
  assert.equal(page.document.getElementById('ai-camera-modal').hidden, true);
  assert.equal(media.streams[0].tracks[0].stopped, true);
  assert.equal(page.window.AIProxy.state.cameraStream, null);
  for (const id of ['ai-image-preview-bar', 'ai-image-preview-bar-chat']) {
    const bar = page.document.getElementById(id);
    assert.equal(bar.hidden, false);
    assert.equal(bar.querySelector('img').alt, '待发送图片');
  }
  page.close();
});

test('the camera dialog closes on "取消" and on its backdrop, releasing the camera each time', async () => {
  const media = fakeMediaDevices();
  const page = await openChat({ navigator: { mediaDevices: media } });
  const modal = () => page.document.getElementById('ai-camera-modal');
  for (const close of [() => page.document.getElementById('ai-camera-cancel').click(), () => modal().click()]) {
    cameraButton(page).click();
    await page.waitFor(() => modal() && !modal().hidden);
    page.document.querySelector('.ai-camera-dialog').click();
    assert.equal(modal().hidden, false, 'a click on the panel keeps it');
    close();
    assert.equal(modal().hidden, true);
  }
  assert.ok(media.streams.every((stream) => stream.tracks[0].stopped));
  assert.equal(page.window.AIProxy.state.pendingImage, null);
  page.close();
});

test('a refused camera alerts the privacy message; a missing one says so and points to the album button', async () => {
  const refused = await openChat({ navigator: { mediaDevices: fakeMediaDevices({ refuse: 'NotAllowedError' }) } });
  cameraButton(refused).click();
  await refused.waitFor(() => refused.alerts.length === 1);
  assert.deepEqual(refused.alerts, ['请允许 Quorvex 访问摄像头：系统设置 → 隐私与安全性 → 相机 → 勾选 Quorvex']);
  refused.close();

  const missing = await openChat({ navigator: { mediaDevices: fakeMediaDevices({ refuse: 'NotFoundError' }) } });
  cameraButton(missing).click();
  await missing.waitFor(() => missing.alerts.length === 1);
  assert.deepEqual(missing.alerts, ['未找到可用的摄像头。请连接摄像头后再试，或用相册按钮上传图片。']);
  missing.close();
});

// ---- image files, thumbnails, web search, pills ---------------------------------------------------------

function pick(page, inputId, file) {
  const input = page.document.getElementById(inputId);
  Object.defineProperty(input, 'files', { configurable: true, value: [file] });
  input.dispatchEvent(new page.window.Event('change', { bubbles: true }));
}

test('a text file is refused and leaves the pending image; the same image picked twice works both times', async () => {
  const page = await openChat();
  const { window } = page;
  const photo = new window.File([new Uint8Array([0xff, 0xd8, 0xff])], 'meter.jpg', { type: 'image/jpeg' });
  pick(page, 'image-input', photo);
  await page.waitFor(() => window.AIProxy.state.pendingImage);
  const first = window.AIProxy.state.pendingImage;
  assert.match(first, /^data:image\/jpeg;base64,/);

  pick(page, 'image-input-chat', new window.File(['readings'], 'notes.txt', { type: 'text/plain' }));
  assert.deepEqual(page.alerts, ['请选择图片文件']);
  assert.equal(window.AIProxy.state.pendingImage, first);

  page.document.querySelector('#ai-image-preview-bar .ai-image-preview-clear').click();
  assert.equal(window.AIProxy.state.pendingImage, null);
  assert.equal(page.document.getElementById('ai-image-preview-bar-chat').hidden, true);
  assert.equal(
    page.document.getElementById('image-input').value,
    '',
    'the picker is emptied so the same file can come again',
  );
  pick(page, 'image-input', photo);
  await page.waitFor(() => window.AIProxy.state.pendingImage === first);
  page.close();
});

test('the web-search switch in one panel switches every switch, and the flag rides on the request', async () => {
  const page = await openChat({ selectedModel: 'qwen', upstream: modelAnswers({ 'qwen-turbo': ['查到了'] }) });
  const switches = () =>
    [...page.document.querySelectorAll('.suggestion-web-switch')].map((node) => [
      node.textContent,
      node.getAttribute('aria-pressed'),
      node.classList.contains('web-search-active'),
    ]);
  assert.deepEqual(switches(), [
    ['关闭', 'false', false],
    ['关闭', 'false', false],
  ]);
  page.document.querySelector('#suggestion-panel-initial .suggestion-web-switch').click();
  assert.deepEqual(switches(), [
    ['开启', 'true', true],
    ['开启', 'true', true],
  ]);
  await page.ask('最新的电价政策', { from: 'initial' });
  await page.settled();
  assert.equal(page.proxyCalls()[0].body.web_search, true);
  page.document.querySelector('#suggestion-panel-chat .suggestion-web-switch').click();
  assert.deepEqual(switches(), [
    ['关闭', 'false', false],
    ['关闭', 'false', false],
  ]);
  page.close();
});

test('a suggestion pill is a button that opens and closes its own panel', async () => {
  const page = await openChat();
  const { document } = page;
  const pill = document.getElementById('suggest-btn-initial');
  const checkbox = document.getElementById('toggle-suggestions');
  assert.equal(pill.tagName, 'BUTTON');
  pill.click();
  assert.deepEqual(
    [checkbox.checked, pill.getAttribute('aria-expanded'), pill.classList.contains('suggest-open')],
    [true, 'true', true],
  );
  assert.equal(
    document.getElementById('toggle-suggestions-chat').checked,
    false,
    "the other screen's panel stays shut",
  );
  pill.click();
  assert.deepEqual(
    [checkbox.checked, pill.getAttribute('aria-expanded'), pill.classList.contains('suggest-open')],
    [false, 'false', false],
  );
  page.close();
});

test("an image button opens its own screen's hidden file picker", async () => {
  const page = await openChat();
  const { document } = page;
  const opened = [];
  for (const id of ['image-input', 'image-input-chat']) {
    document.getElementById(id).addEventListener('click', () => opened.push(id));
  }
  document.querySelector('[data-pick-file="image-input-chat"]').click();
  document.querySelector('[data-pick-file="image-input"]').click();
  assert.deepEqual(opened, ['image-input-chat', 'image-input']);
  page.close();
});

test("a suggestion pill shows its panel's open state", async () => {
  const page = await openChat();
  const { document } = page;
  const checkbox = document.getElementById('toggle-suggestions-chat');
  checkbox.checked = true;
  checkbox.dispatchEvent(new page.window.Event('change', { bubbles: true }));
  assert.equal(document.getElementById('suggest-btn-chat').classList.contains('suggest-open'), true);
  assert.equal(document.getElementById('suggest-btn-initial').classList.contains('suggest-open'), false);
  checkbox.checked = false;
  checkbox.dispatchEvent(new page.window.Event('change', { bubbles: true }));
  assert.equal(document.getElementById('suggest-btn-chat').classList.contains('suggest-open'), false);
  page.close();
});
