/*
 * The search page's controls (part of ai_proxy.js): the image pickers, the
 * voice and camera buttons, the web-search switches, the suggestion pills and
 * the pending image's preview, each bound once, found by id or data attribute.
 * Adds toggleWebSearch, setPendingImage, clearPendingImage, readFileAsDataUrl
 * and initSearchEnhancements to window.AIProxy, and binds the controls once the
 * document is parsed.
 *
 * The last part of ai_proxy.js.
 */
(function () {
  'use strict';

  const state = window.AIProxy.state;

  function refreshWebSearchSwitches() {
    const on = state.useWebSearch;
    document.querySelectorAll('[data-web-search-toggle]').forEach(function (toggle) {
      toggle.classList.toggle('web-search-active', on);
      toggle.setAttribute('aria-pressed', on ? 'true' : 'false');
      if (toggle.classList.contains('suggestion-web-switch')) toggle.textContent = on ? '开启' : '关闭';
    });
  }

  function imagePreviewBars() {
    return document.querySelectorAll('#ai-image-preview-bar, #ai-image-preview-bar-chat, .ai-image-preview-bar');
  }

  function refreshImagePreviews() {
    imagePreviewBars().forEach(function (/** @type {HTMLElement} */ bar) {
      bar.textContent = '';
      if (!state.pendingImage) {
        bar.hidden = true;
        return;
      }
      const image = document.createElement('img');
      image.src = state.pendingImage;
      image.alt = '待发送图片';
      const clear = document.createElement('button');
      clear.type = 'button';
      clear.className = 'ai-image-preview-clear';
      clear.setAttribute('aria-label', '移除图片');
      clear.textContent = '×';
      bar.append(image, clear);
      bar.hidden = false;
    });
  }

  function readFileAsDataUrl(file) {
    return new Promise(function (resolve, reject) {
      if (!file) {
        reject(new Error('未选择文件'));
        return;
      }
      const reader = new FileReader();
      reader.onload = function () {
        resolve(reader.result);
      };
      reader.onerror = function () {
        reject(reader.error || new Error('读取文件失败'));
      };
      reader.readAsDataURL(file);
    });
  }

  async function usePickedImage(file) {
    if (!file || String(file.type || '').indexOf('image/') !== 0) {
      alert('请选择图片文件');
      return;
    }
    try {
      window.AIProxy.setPendingImage(await window.AIProxy.readFileAsDataUrl(file));
    } catch (error) {
      alert('读取图片失败：' + (error && error.message));
    }
  }

  function dictationTarget() {
    const container = document.getElementById('chat-container');
    const chatShown = container && container.classList.contains('active');
    return document.getElementById(chatShown ? 'messageInput' : 'main-search-input');
  }

  // ---- Binding ---------------------------------------------------------------------------

  // The image pickers: both screens of the main page, and the older English
  // layout's album and camera pickers.
  const IMAGE_INPUTS = ['image-input', 'image-input-chat', 'chat-image-input', 'chat-camera-input'];

  function bindOnce(node, bind) {
    if (!node || node.dataset.aiBound === '1') return;
    node.dataset.aiBound = '1';
    bind(node);
  }

  function refreshSuggestionPills() {
    [['toggle-suggestions', 'suggest-btn-initial'], ['toggle-suggestions-chat', 'suggest-btn-chat']].forEach(function (pair) {
      const checkbox = /** @type {HTMLInputElement | null} */ (document.getElementById(pair[0]));
      const pill = document.getElementById(pair[1]);
      if (!checkbox || !pill) return;
      pill.classList.toggle('suggest-open', checkbox.checked);
      pill.setAttribute('aria-expanded', checkbox.checked ? 'true' : 'false');
    });
  }

  // Binds the controls the page carries (found by id or data attribute) once.
  function initSearchEnhancements() {
    // A picker button opens the hidden file input it names.
    document.querySelectorAll('[data-pick-file]').forEach(function (button) {
      bindOnce(button, function () {
        button.addEventListener('click', function () {
          const input = document.getElementById(button.getAttribute('data-pick-file') || '');
          if (input) input.click();
        });
      });
    });
    IMAGE_INPUTS.forEach(function (id) {
      bindOnce(document.getElementById(id), function (input) {
        input.addEventListener('change', function () {
          const file = input.files && input.files[0];
          usePickedImage(file);
          input.value = '';
        });
      });
    });
    // The older English layout records through the system's own audio picker.
    bindOnce(document.getElementById('chat-voice-input'), function (input) {
      input.addEventListener('change', function () {
        const file = input.files && input.files[0];
        input.value = '';
        if (file) window.AIProxy.transcribeAndApply(file, document.getElementById('messageInput'));
      });
    });
    document.querySelectorAll('[data-camera-capture]').forEach(function (button) {
      bindOnce(button, function () {
        button.addEventListener('click', function (event) {
          event.preventDefault();
          event.stopPropagation();
          window.AIProxy.openCamera();
        });
      });
    });
    document.querySelectorAll('[data-voice-toggle]').forEach(function (button) {
      bindOnce(button, function () {
        button.addEventListener('click', function (event) {
          event.preventDefault();
          event.stopPropagation();
          window.AIProxy.toggleDictation(dictationTarget());
        });
      });
    });
    document.querySelectorAll('[data-web-search-toggle]').forEach(function (toggle) {
      bindOnce(toggle, function () {
        toggle.addEventListener('click', function (event) {
          event.preventDefault();
          event.stopPropagation();
          window.AIProxy.toggleWebSearch();
        });
      });
    });
    ['toggle-suggestions', 'toggle-suggestions-chat'].forEach(function (id) {
      bindOnce(document.getElementById(id), function (checkbox) {
        checkbox.addEventListener('change', refreshSuggestionPills);
      });
    });
    imagePreviewBars().forEach(function (bar) {
      bindOnce(bar, function () {
        bar.addEventListener('click', function (event) {
          if (/** @type {Element} */ (event.target).closest('.ai-image-preview-clear')) window.AIProxy.clearPendingImage();
        });
      });
    });
    refreshWebSearchSwitches();
    refreshImagePreviews();
    refreshSuggestionPills();
  }

  Object.assign(window.AIProxy, {
    toggleWebSearch: function () {
      state.useWebSearch = !state.useWebSearch;
      refreshWebSearchSwitches();
      return state.useWebSearch;
    },
    setPendingImage: function (dataUrl) {
      state.pendingImage = dataUrl || null;
      refreshImagePreviews();
    },
    clearPendingImage: function () {
      state.pendingImage = null;
      refreshImagePreviews();
    },
    readFileAsDataUrl: readFileAsDataUrl,
    initSearchEnhancements: initSearchEnhancements,
  });

  function startUp() {
    console.log('Quorvex AI 代理客户端已加载');
    console.log('调用模式:', window.AIProxy.config.proxyEnabled ? '代理模式（通过网站API）' : '直接调用模式（直接调用DeepSeek）');
    if (window.AIProxy.config.proxyEnabled) console.log('API代理地址:', window.AIProxy.config.proxyUrl);
    window.AIProxy.initSearchEnhancements();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', startUp);
  } else {
    startUp();
  }
})();
