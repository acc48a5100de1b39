/*
 * Log-in page (login.html and en/en_login.html): the two tabs, log-in and
 * registration through AuthManager, the password-reset dialog, and the
 * return to the page that sent the visitor here.
 *
 * Loaded after authing-auth.js, at the end of the body.
 */
(function () {
  'use strict';

  var TEXTS = {
    zh: {
      missingCredentials: '请输入用户名/邮箱和密码',
      loginDone: '登录成功！正在跳转...',
      emailRequired: '请输入邮箱',
      passwordRequired: '请输入密码',
      passwordMismatch: '两次输入的密码不一致',
      passwordTooShort: '密码长度至少8位',
      registerDone: '注册成功！请登录',
      resetTitle: '重置密码',
      resetLabel: '请输入您的邮箱或手机号',
      resetPlaceholder: '邮箱或手机号',
      resetCancel: '取消',
      resetSubmit: '发送重置链接',
      resetSending: '发送中...',
      resetEmpty: '请输入邮箱或手机号',
      resetSent: '重置链接已发送到您的邮箱/手机，请查收',
      resetUnsent: '发送重置请求失败，请检查网络连接或稍后重试',
      resetFailed: '发送重置请求失败，请稍后重试',
      afterLogin: 'user_web.html',
      alreadyLoggedIn: 'index.html',
      appHome: 'app.html',
    },
    en: {
      missingCredentials: 'Please enter username/email and password',
      loginDone: 'Login successful! Redirecting...',
      emailRequired: 'Please enter email',
      passwordRequired: 'Please enter password',
      passwordMismatch: 'Passwords do not match',
      passwordTooShort: 'Password must be at least 8 characters',
      registerDone: 'Registration successful! Please log in',
      resetTitle: 'Reset password',
      resetLabel: 'Enter your email or phone number',
      resetPlaceholder: 'Email or phone',
      resetCancel: 'Cancel',
      resetSubmit: 'Send reset link',
      resetSending: 'Sending...',
      resetEmpty: 'Please enter email or phone number',
      resetSent: 'Reset link sent. Please check your email/phone.',
      resetUnsent: 'Failed to send reset request. Check your connection or try again later.',
      resetFailed: 'Failed to send reset request. Please try again later.',
      afterLogin: 'en_user_web.html',
      alreadyLoggedIn: 'en_index.html',
      appHome: '../app.html',
    },
  };

  // The account service's own rule, counted as it counts: in characters
  // (code points), not UTF-16 units.
  var MIN_PASSWORD_CHARACTERS = 8;
  var MESSAGE_VISIBLE_MS = 5000;
  var REDIRECT_DELAY_MS = 1500;
  var RESET_DIALOG_CLOSE_MS = 3000;

  var T = document.documentElement.getAttribute('lang') === 'en' ? TEXTS.en : TEXTS.zh;

  function byId(id) {
    return document.getElementById(id);
  }

  // A form control by id (input, select or textarea: all carry value).
  /** @returns {HTMLInputElement} */
  function field(id) {
    return /** @type {HTMLInputElement} */ (byId(id));
  }

  // Where to go once logged in: the "redirect" target when it lies inside
  // this origin, otherwise the page's default for the situation.
  function returnTarget(justLoggedIn) {
    var requested = new URLSearchParams(location.search).get('redirect');
    var safe = window.AuthManager.safeRedirectTarget(requested);
    if (safe) return safe;
    if (document.documentElement.classList.contains('app-client')) return T.appHome;
    return justLoggedIn ? T.afterLogin : T.alreadyLoggedIn;
  }

  function isUnsentRequest(error) {
    return !!error && (error.name === 'TypeError' || error.message === 'Failed to fetch' || error.message === 'Load failed');
  }

  // --- message area ---------------------------------------------------------

  var messageTimer = null;

  function hideMessage() {
    clearTimeout(messageTimer);
    byId('message').className = 'message';
  }

  function showMessage(text, kind) {
    var message = byId('message');
    clearTimeout(messageTimer);
    message.textContent = text;
    message.className = 'message ' + (kind || 'error') + ' show';
    // An error stays until the next try: were it to vanish on its own, the
    // form would jump up under the pointer on its way to the field to fix.
    if (kind === 'success') messageTimer = setTimeout(hideMessage, MESSAGE_VISIBLE_MS);
  }

  // --- busy buttons ---------------------------------------------------------

  function setBusy(buttonId, busy) {
    /** @type {HTMLButtonElement} */ (byId(buttonId)).disabled = busy;
    byId(buttonId + 'Text').hidden = busy;
    byId(buttonId + 'Spinner').hidden = !busy;
  }

  // --- tabs -----------------------------------------------------------------

  function showTab(name) {
    var login = name === 'login';
    byId('loginTab').classList.toggle('active', login);
    byId('registerTab').classList.toggle('active', !login);
    byId('loginTab').setAttribute('aria-selected', String(login));
    byId('registerTab').setAttribute('aria-selected', String(!login));
    byId('loginForm').hidden = !login;
    byId('registerForm').hidden = login;
    hideMessage();
  }

  // --- log-in and registration ----------------------------------------------

  function onLoginSubmit(event) {
    event.preventDefault();
    var identifier = field('loginIdentifier').value;
    var password = field('loginPassword').value;
    hideMessage();
    if (!identifier || !password) {
      showMessage(T.missingCredentials);
      return;
    }
    setBusy('loginBtn', true);
    window.AuthManager.login(identifier, password).then(function (result) {
      setBusy('loginBtn', false);
      if (!result.success) {
        showMessage(result.error);
        return;
      }
      showMessage(T.loginDone, 'success');
      setTimeout(function () {
        location.href = returnTarget(true);
      }, REDIRECT_DELAY_MS);
    });
  }

  // The first failing check, or null when the form may be sent.
  function registrationProblem(email, password, confirmation) {
    if (!email) return T.emailRequired;
    if (!password) return T.passwordRequired;
    if (password !== confirmation) return T.passwordMismatch;
    if (Array.from(password).length < MIN_PASSWORD_CHARACTERS) return T.passwordTooShort;
    return null;
  }

  function onRegisterSubmit(event) {
    event.preventDefault();
    var username = field('registerUsername').value.trim();
    var email = field('registerEmail').value.trim();
    var phone = field('registerPhone').value.trim();
    var password = field('registerPassword').value;
    var confirmation = field('registerPasswordConfirm').value;
    hideMessage();
    var problem = registrationProblem(email, password, confirmation);
    if (problem) {
      showMessage(problem);
      return;
    }
    setBusy('registerBtn', true);
    window.AuthManager.register(username, password, email, phone).then(function (result) {
      setBusy('registerBtn', false);
      if (!result.success) {
        showMessage(result.error);
        return;
      }
      showMessage(T.registerDone, 'success');
      setTimeout(function () {
        showTab('login');
        field('loginIdentifier').value = email;
      }, REDIRECT_DELAY_MS);
    });
  }

  // --- password-reset dialog ------------------------------------------------

  function element(tag, attributes, text) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) {
      node.setAttribute(name, attributes[name]);
    });
    if (text) node.textContent = text;
    return node;
  }

  function openResetDialog(event) {
    event.preventDefault();
    if (byId('forgotPasswordModal')) return;

    var modal = element('div', { id: 'forgotPasswordModal', class: 'reset-modal' });
    var card = element('div', { class: 'reset-card', role: 'dialog', 'aria-modal': 'true', 'aria-labelledby': 'resetTitle' });
    var input = element('input', { id: 'resetIdentifier', type: 'text', placeholder: T.resetPlaceholder, autocomplete: 'email' });
    var resetMessage = element('div', { id: 'resetMessage', class: 'reset-message' });
    var cancel = element('button', { id: 'cancelReset', type: 'button', class: 'reset-button reset-button--cancel' }, T.resetCancel);
    var submit = element('button', { id: 'submitReset', type: 'button', class: 'reset-button reset-button--submit' }, T.resetSubmit);
    var actions = element('div', { class: 'reset-actions' });

    resetMessage.hidden = true;
    actions.append(cancel, submit);
    card.append(
      element('h2', { id: 'resetTitle' }, T.resetTitle),
      element('label', { for: 'resetIdentifier' }, T.resetLabel),
      input,
      resetMessage,
      actions
    );
    modal.appendChild(card);
    document.body.appendChild(modal);
    input.focus();

    function close() {
      modal.remove();
    }

    function say(text, kind) {
      resetMessage.textContent = text;
      resetMessage.className = 'reset-message ' + kind;
      resetMessage.hidden = false;
    }

    function restoreSubmit() {
      submit.disabled = false;
      submit.textContent = T.resetSubmit;
    }

    function send() {
      var identifier = input.value.trim();
      if (!identifier) {
        say(T.resetEmpty, 'error');
        return;
      }
      submit.disabled = true;
      submit.textContent = T.resetSending;
      fetch(window.AuthManager.apiBaseUrl + '/forgot-password', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ identifier: identifier }),
      })
        .then(function (response) {
          // The answer's own text explains a refusal; the status is only logged.
          if (!response.ok) console.warn('重置密码请求返回状态 ' + response.status);
          return response.json();
        })
        .then(function (data) {
          if (data && data.success === true) {
            say(T.resetSent, 'success');
            setTimeout(close, RESET_DIALOG_CLOSE_MS);
            return;
          }
          say((data && data.error) || T.resetFailed, 'error');
          restoreSubmit();
        })
        .catch(function (error) {
          console.error('重置密码请求失败：', error);
          say(isUnsentRequest(error) ? T.resetUnsent : T.resetFailed, 'error');
          restoreSubmit();
        });
    }

    cancel.addEventListener('click', close);
    submit.addEventListener('click', send);
    input.addEventListener('keydown', function (keyEvent) {
      if (keyEvent.key === 'Enter') {
        keyEvent.preventDefault();
        submit.click();
      }
    });
  }

  // --- start ----------------------------------------------------------------

  function start() {
    // authing-auth.js restores the session on DOMContentLoaded before this
    // runs (its listener was added first).
    if (window.AuthManager.isAuthenticated()) {
      location.replace(returnTarget(false));
      return;
    }
    byId('loginTab').addEventListener('click', function () {
      showTab('login');
    });
    byId('registerTab').addEventListener('click', function () {
      showTab('register');
    });
    byId('loginForm').addEventListener('submit', onLoginSubmit);
    byId('registerForm').addEventListener('submit', onRegisterSubmit);
    byId('forgotPasswordLink').addEventListener('click', openResetDialog);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
