/*
 * Dictation (part of ai_proxy.js): the voice buttons record a question and put
 * the text into the question box. The browser's own recogniser where there is
 * one; otherwise, and always inside the desktop shell, a recording sent to the
 * speech-to-text service. Adds toggleDictation and transcribeAndApply to
 * window.AIProxy.
 *
 * Follows client.js and capture-devices.js in ai_proxy.js.
 */
(function () {
  'use strict';

  const state = window.AIProxy.state;
  const devices = window.AIProxy.captureDevices;

  const VOICE_MODES = {
    idle: { className: null, label: '', title: '点击开始录音', enabled: true, banner: null },
    recording: { className: 'voice-recording', label: '结束', title: '点击结束录音', enabled: true, banner: '正在录音，再次点击麦克风结束' },
    processing: { className: 'voice-processing', label: '识别中', title: '正在识别语音…', enabled: false, banner: '语音识别中，请稍候…' },
  };

  const VOICE_TEXTS = {
    recogniserNotAllowed: '请允许浏览器访问麦克风（系统设置 → 隐私 → 麦克风）',
    recogniserNoSpeech: '未检测到语音，请靠近麦克风后重试',
    noRecorder: '当前环境不支持录音，请改用文字输入',
    nothingHeard: '未识别到语音内容，请重试',
    speechFailed: '语音识别失败',
  };

  function recordingBanner() {
    let banner = document.getElementById('voice-recording-banner');
    if (banner) return banner;
    banner = document.createElement('div');
    banner.id = 'voice-recording-banner';
    banner.className = 'voice-recording-banner';
    banner.setAttribute('role', 'status');
    banner.hidden = true;
    const dot = document.createElement('span');
    dot.className = 'voice-recording-dot';
    dot.setAttribute('aria-hidden', 'true');
    const label = document.createElement('span');
    label.className = 'voice-recording-text';
    banner.append(dot, label);
    document.body.appendChild(banner);
    return banner;
  }

  function showVoiceMode(name) {
    const mode = VOICE_MODES[name];
    document.querySelectorAll('[data-voice-toggle]').forEach(function (/** @type {HTMLButtonElement} */ button) {
      button.classList.toggle('voice-recording', mode.className === 'voice-recording');
      button.classList.toggle('voice-processing', mode.className === 'voice-processing');
      const label = button.querySelector('.voice-btn-label');
      if (label) label.textContent = mode.label;
      button.title = mode.title;
      button.setAttribute('aria-label', mode.title);
      button.disabled = !mode.enabled;
    });
    const banner = recordingBanner();
    banner.classList.toggle('is-processing', name === 'processing');
    banner.querySelector('.voice-recording-text').textContent = mode.banner || '';
    banner.hidden = !mode.banner;
  }

  function applyDictatedText(text, target) {
    const input = target || document.getElementById('messageInput') || document.getElementById('main-search-input');
    if (!input) return;
    input.value = text;
    input.dispatchEvent(new Event('input', { bubbles: true }));
    input.focus();
    if (typeof window.searchPageSubmitFromVoice === 'function') window.searchPageSubmitFromVoice(input);
  }

  async function transcribeAndApply(blob, target) {
    showVoiceMode('processing');
    try {
      const text = await window.AIProxy.transcribeAudio(blob);
      if (text) applyDictatedText(text, target);
      else alert(VOICE_TEXTS.nothingHeard);
    } catch (error) {
      alert((error && error.message) || VOICE_TEXTS.speechFailed);
    } finally {
      showVoiceMode('idle');
    }
  }

  async function startRecorder(target) {
    if (state.mediaRecorder) {
      state.mediaRecorder.stop();
      return;
    }
    const media = navigator.mediaDevices;
    if (!media || typeof media.getUserMedia !== 'function' || typeof window.MediaRecorder !== 'function') {
      alert(VOICE_TEXTS.noRecorder);
      return;
    }
    let stream;
    try {
      stream = await media.getUserMedia({ audio: true, video: false });
    } catch (error) {
      showVoiceMode('idle');
      alert(devices.problem('microphone', error));
      return;
    }
    state.recordedChunks = [];
    const recorder = new window.MediaRecorder(stream);
    state.mediaRecorder = recorder;
    state.isRecording = true;
    recorder.addEventListener('dataavailable', function (event) {
      if (event.data && event.data.size > 0) state.recordedChunks.push(event.data);
    });
    recorder.addEventListener('stop', function () {
      state.isRecording = false;
      devices.stopTracks(stream);
      state.mediaRecorder = null;
      const chunks = state.recordedChunks;
      state.recordedChunks = [];
      if (chunks.length === 0) {
        showVoiceMode('idle');
        return;
      }
      transcribeAndApply(new Blob(chunks, { type: 'audio/webm' }), target);
    });
    showVoiceMode('recording');
    recorder.start();
  }

  function recogniserClass() {
    return window.SpeechRecognition || window.webkitSpeechRecognition || null;
  }

  function endRecognition() {
    showVoiceMode('idle');
    state.isRecording = false;
    state.speechRecognition = null;
  }

  function startRecogniser(target) {
    if (state.speechRecognition) {
      state.speechRecognition.stop();
      return;
    }
    const Recogniser = recogniserClass();
    let recognition;
    try {
      recognition = new Recogniser();
      recognition.lang = 'zh-CN';
      recognition.interimResults = false;
      recognition.continuous = false;
      recognition.onresult = function (event) {
        const results = Array.from(event.results || []);
        const finals = results.filter(function (result) { return result.isFinal; });
        const chosen = finals.length > 0 ? finals : results.slice(-1);
        const text = chosen.map(function (result) { return result[0] ? result[0].transcript : ''; }).join('').trim();
        if (!text) return;
        showVoiceMode('processing');
        applyDictatedText(text, target);
      };
      recognition.onerror = function (event) {
        endRecognition();
        const code = event && event.error;
        if (code === 'not-allowed') alert(VOICE_TEXTS.recogniserNotAllowed);
        else if (code === 'no-speech') alert(VOICE_TEXTS.recogniserNoSpeech);
        else if (code !== 'aborted') {
          console.warn('Web Speech 失败，尝试服务端识别:', code);
          startRecorder(target);
        }
      };
      recognition.onend = function () {
        if (state.speechRecognition === recognition) endRecognition();
      };
      state.speechRecognition = recognition;
      state.isRecording = true;
      showVoiceMode('recording');
      recognition.start();
    } catch (error) {
      showVoiceMode('idle');
      state.isRecording = false;
      state.speechRecognition = null;
      startRecorder(target);
    }
  }

  // Inside the desktop shell the recorder always answers: its web view has no recogniser worth trusting.
  function toggleDictation(target) {
    if (window.AIProxy.runsInDesktopShell() || !recogniserClass()) startRecorder(target);
    else startRecogniser(target);
  }

  window.AIProxy.toggleDictation = toggleDictation;
  window.AIProxy.transcribeAndApply = transcribeAndApply;
})();
