/*
 * The launcher's account entry: who is logged in, and the way to the user
 * centre, the membership page and log-out (or to log-in when nobody is).
 * Log-out is the page's own (AuthManager.logout: the session is revoked and
 * cleared) and takes the stored conversation with it. The shell's Account menu
 * opens the launcher at "#account" (the panel open) or "#logout" (log out).
 *
 * Loaded after authing-auth.js, at the end of the launcher's body.
 */
(function () {
  'use strict';

  var CONVERSATION_KEYS = ['chatHistory', 'chatHistoryOwner'];
  var TEXTS = {
    nobody: '未登录',
    signedInAs: '已登录：',
    logIn: '登录 / 注册',
    loggedOut: '已退出登录',
  };

  function byId(id) {
    return document.getElementById(id);
  }

  function displayName(user) {
    return (user && (user.nickname || user.username || user.email)) || '';
  }

  function setOpen(open) {
    var button = byId('app-account-button');
    var panel = byId('app-account-panel');
    button.setAttribute('aria-expanded', open ? 'true' : 'false');
    panel.hidden = !open;
  }

  function render() {
    var auth = window.AuthManager;
    var signedIn = !!(auth && auth.isAuthenticated());
    var name = signedIn ? displayName(auth.user) : '';
    byId('app-account-name').textContent = signedIn ? name : TEXTS.nobody;
    byId('app-account-who').textContent = signedIn ? TEXTS.signedInAs + name : TEXTS.nobody;
    byId('app-account-member-links').hidden = !signedIn;
    byId('app-account-login').hidden = signedIn;
  }

  function forgetConversation() {
    CONVERSATION_KEYS.forEach(function (key) {
      try {
        localStorage.removeItem(key);
      } catch (e) {
        // nothing stored to forget
      }
    });
  }

  function logOut() {
    var auth = window.AuthManager;
    // A session stored since this page loaded (another page logged in) is the one to end.
    if (auth && !auth.isAuthenticated()) auth.init();
    var done = auth ? auth.logout() : Promise.resolve();
    return done.then(function () {
      forgetConversation();
      render();
      byId('app-account-status').textContent = TEXTS.loggedOut;
    });
  }

  // What the shell's Account menu asked for, once.
  function followAddress() {
    var wish = location.hash;
    if (wish !== '#account' && wish !== '#logout') return;
    history.replaceState(null, '', location.pathname + location.search);
    if (wish === '#logout') logOut().then(function () { setOpen(true); });
    else setOpen(true);
  }

  function bind() {
    var button = byId('app-account-button');
    if (!button) return;
    button.addEventListener('click', function () {
      setOpen(button.getAttribute('aria-expanded') !== 'true');
    });
    byId('app-account-logout').addEventListener('click', function () {
      logOut();
    });
    document.addEventListener('keydown', function (event) {
      if (event.key === 'Escape' && button.getAttribute('aria-expanded') === 'true') {
        setOpen(false);
        button.focus();
      }
    });
    document.addEventListener('authStateChanged', render);
    window.addEventListener('hashchange', followAddress);
    render();
    followAddress();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', bind);
  else bind();
})();
