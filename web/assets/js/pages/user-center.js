/*
 * User centre (user_web.html, en/en_user_web.html): shows the signed-in
 * user's profile and membership from AuthManager, edits nickname and phone,
 * logs out, and keeps the navigation bar's user area in step.
 *
 * Everything that comes from the account service reaches the page as text or
 * as an image element's source, never as markup.
 */
(function () {
  'use strict';

  var TEXTS = {
    zh: {
      pleaseLogIn: '请先登录',
      sessionExpired: '登录已过期，请重新登录',
      loadFailed: '加载用户信息失败，请刷新页面重试',
      user: '用户',
      noEmail: '未设置邮箱',
      unknown: '未知',
      registered: '注册时间：',
      notSet: '未设置',
      avatar: '头像',
      membershipStatusError: '状态加载异常，请刷新',
      memberActive: '已开通',
      memberInactive: '未开通',
      nicknameRequired: '请输入昵称',
      phoneInvalid: '请输入正确的 11 位手机号',
      saving: '保存中...',
      saved: '保存成功',
      saveFailed: '保存失败',
      changePassword: '修改密码功能开发中，敬请期待。',
      accountSettings: '账户设置功能开发中，敬请期待。',
      authTimeout: 'AuthManager 加载超时',
      loginPage: 'login.html',
      homePage: 'index.html',
      dateLocale: 'zh-CN',
    },
    en: {
      pleaseLogIn: 'Please log in first',
      sessionExpired: 'Session expired. Please log in again.',
      loadFailed: 'Failed to load user info. Please refresh and try again.',
      user: 'User',
      noEmail: 'No email set',
      unknown: 'Unknown',
      registered: 'Registered: ',
      notSet: 'Not set',
      avatar: 'Avatar',
      membershipStatusError: 'Status load error, please refresh',
      memberActive: 'Active',
      memberInactive: 'Not active',
      nicknameRequired: 'Please enter a nickname',
      phoneInvalid: 'Please enter a valid 11-digit phone number',
      saving: 'Saving...',
      saved: 'Saved',
      saveFailed: 'Save failed',
      changePassword: 'Change password is coming soon.',
      accountSettings: 'Account settings is coming soon.',
      authTimeout: 'AuthManager load timeout',
      loginPage: 'en_login.html',
      homePage: 'en_index.html',
      dateLocale: undefined, // the browser's own locale
    },
  };

  var AUTH_WAIT_TRIES = 50;
  var AUTH_WAIT_INTERVAL_MS = 100;
  var CLOSE_AFTER_SAVE_MS = 800;
  var BUTTON_DIP_MS = 150;

  var T = (document.documentElement.getAttribute('lang') || '').indexOf('en') === 0 ? TEXTS.en : TEXTS.zh;

  function byId(id) {
    return document.getElementById(id);
  }

  // A form control by id (input, select or textarea: all carry value).
  /** @returns {HTMLInputElement} */
  function field(id) {
    return /** @type {HTMLInputElement} */ (byId(id));
  }

  function setText(id, text) {
    var node = byId(id);
    if (node) node.textContent = text;
  }

  function loginAddress() {
    return T.loginPage + '?redirect=' + encodeURIComponent(location.href);
  }

  function goToLogin() {
    location.href = loginAddress();
  }

  // --- formatting -------------------------------------------------------------

  function displayName(user) {
    return (user && (user.nickname || user.username || user.email)) || T.user;
  }

  // "138****5678": the first run of eleven digits keeps its first three and
  // last four digits.
  function maskPhone(phone) {
    return String(phone).replace(/(\d{3})\d{4}(\d{4})/, '$1****$2');
  }

  // Accepts ISO text and the "YYYY-MM-DD HH:MM:SS" form databases write, which
  // some engines refuse to parse with a space in it.
  function parseDate(text) {
    if (!text) return null;
    var normalised = String(text).replace(/^(\d{4}-\d{2}-\d{2}) (\d)/, '$1T$2');
    var date = new Date(normalised);
    return isNaN(date.getTime()) ? null : date;
  }

  function formatDate(text) {
    var date = parseDate(text);
    return date ? date.toLocaleDateString(T.dateLocale) : String(text);
  }

  function formatDateTime(text) {
    var date = parseDate(text);
    return date ? date.toLocaleString(T.dateLocale) : String(text);
  }

  function registeredAt(user) {
    return user.created_at || user.createdAt || null;
  }

  function lastLoginAt(user) {
    return user.last_login_at || user.lastLoginAt || null;
  }

  function expiresAt(user) {
    return user.subscription_expires_at || user.subscriptionExpiresAt || null;
  }

  // The photo address becomes an image element's source, never markup.
  function showAvatar(box, photo) {
    if (!box) return;
    var image = document.createElement('img');
    image.src = photo;
    image.alt = T.avatar;
    image.className = 'avatar-image';
    box.replaceChildren(image);
  }

  // --- page content -----------------------------------------------------------

  function renderMembership(user) {
    var status = byId('memberStatus');
    var expiresRow = byId('memberExpiresRow');
    var actionRow = byId('memberActionRow');
    status.classList.remove('member-status--active', 'member-status--inactive', 'member-status--error');

    // An old cached record without the flag: say so rather than guess.
    if (!('is_member' in user)) {
      status.textContent = T.membershipStatusError;
      status.classList.add('member-status--error');
      expiresRow.hidden = true;
      actionRow.hidden = true;
      return;
    }
    if (user.is_member === true) {
      var expiry = expiresAt(user);
      status.textContent = T.memberActive;
      status.classList.add('member-status--active');
      expiresRow.hidden = !expiry;
      if (expiry) setText('memberExpires', formatDate(expiry));
      actionRow.hidden = true;
      return;
    }
    status.textContent = T.memberInactive;
    status.classList.add('member-status--inactive');
    expiresRow.hidden = true;
    actionRow.hidden = false;
  }

  function copyCounter(fromId, toId) {
    var digits = ((byId(fromId) || {}).textContent || '').replace(/\D/g, '');
    setText(toId, digits || '0');
  }

  function renderUser(user) {
    var name = displayName(user);
    var registered = registeredAt(user);
    var lastLogin = lastLoginAt(user);

    setText('userDisplayName', name);
    setText('userDisplayEmail', (user.email || T.noEmail) + ' | ' + T.registered + (registered ? formatDate(registered) : T.unknown));
    setText('userName', user.username || name);
    setText('userEmail', user.email || T.notSet);
    setText('userPhone', user.phone ? maskPhone(user.phone) : T.notSet);
    setText('userId', user.id !== undefined && user.id !== null && user.id !== '' ? String(user.id) : '-');
    setText('userNickname', user.nickname || T.notSet);
    if (registered) setText('registerTime', formatDate(registered));
    if (lastLogin) setText('lastLogin', formatDateTime(lastLogin));
    if (user.photo) showAvatar(document.querySelector('.user-avatar'), user.photo);

    renderMembership(user);
    copyCounter('analysisCount', 'statAnalysisCount');
    copyCounter('chatCount', 'statChatCount');
  }

  function loadUserData() {
    return window.AuthManager.getCurrentUser().then(function (user) {
      if (!user) {
        alert(T.sessionExpired);
        goToLogin();
        return;
      }
      try {
        renderUser(user);
      } catch (error) {
        console.error('显示用户信息失败：', error);
        alert(T.loadFailed);
      }
    });
  }

  // --- navigation bar ---------------------------------------------------------

  function updateNavigation() {
    var loggedIn = window.AuthManager.isAuthenticated();
    var user = window.AuthManager.user;
    ['navLoginBtn', 'mobileLoginBtn'].forEach(function (id) {
      var link = /** @type {HTMLAnchorElement} */ (byId(id));
      if (!link) return;
      link.hidden = loggedIn;
      link.href = loginAddress();
    });
    ['navUserInfo', 'mobileUserInfo'].forEach(function (id) {
      if (byId(id)) byId(id).hidden = !loggedIn;
    });
    if (!loggedIn) return;
    setText('navUserName', displayName(user));
    setText('mobileUserName', displayName(user));
    if (user.photo) {
      showAvatar(byId('navUserAvatar'), user.photo);
      showAvatar(byId('mobileUserAvatar'), user.photo);
    }
  }

  function onLogoutClick(event) {
    event.preventDefault();
    window.AuthManager.logout().then(function () {
      location.href = T.homePage;
    });
  }

  function closeMobileMenu() {
    byId('mobile-menu-toggle').classList.remove('active');
    byId('mobile-menu').classList.remove('active');
  }

  function wireMobileMenu() {
    var toggle = byId('mobile-menu-toggle');
    var menu = byId('mobile-menu');
    if (!toggle || !menu) return;
    toggle.addEventListener('click', function () {
      var open = !menu.classList.contains('active');
      toggle.classList.toggle('active', open);
      menu.classList.toggle('active', open);
      toggle.setAttribute('aria-expanded', String(open));
    });
    menu.querySelectorAll('.mobile-nav-link').forEach(function (link) {
      link.addEventListener('click', closeMobileMenu);
    });
    var avatar = byId('mobileUserAvatar');
    if (avatar) avatar.addEventListener('click', closeMobileMenu);
  }

  // --- edit profile -----------------------------------------------------------

  function showEditMessage(text, kind) {
    var message = byId('editProfileMessage');
    message.textContent = text;
    message.className = 'form-message' + (kind ? ' form-message--' + kind : '');
  }

  function openEditDialog() {
    var user = window.AuthManager.user;
    if (!user) return;
    field('editNickname').value = user.nickname || user.username || '';
    field('editPhone').value = user.phone || '';
    showEditMessage('', null);
    byId('editProfileModal').hidden = false;
    byId('editNickname').focus();
  }

  function closeEditDialog() {
    byId('editProfileModal').hidden = true;
  }

  // The first failing check, or null when the values may be saved.
  function profileProblem(nickname, phone) {
    if (!nickname) return T.nicknameRequired;
    if (phone && !/^\d{11}$/.test(phone)) return T.phoneInvalid;
    return null;
  }

  function onEditSubmit(event) {
    event.preventDefault();
    var nickname = field('editNickname').value.trim();
    var phone = field('editPhone').value.trim();
    var problem = profileProblem(nickname, phone);
    if (problem) {
      showEditMessage(problem, 'error');
      return;
    }
    showEditMessage(T.saving, 'saving');
    window.AuthManager.updateProfile({ nickname: nickname, phone: phone || null }).then(function (result) {
      if (!result.success) {
        showEditMessage(result.error || T.saveFailed, 'error');
        return;
      }
      showEditMessage(T.saved, 'success');
      loadUserData();
      updateNavigation();
      setTimeout(closeEditDialog, CLOSE_AFTER_SAVE_MS);
    });
  }

  function wireEditDialog() {
    var modal = byId('editProfileModal');
    byId('btnEditProfile').addEventListener('click', openEditDialog);
    byId('editProfileCancel').addEventListener('click', closeEditDialog);
    byId('editProfileForm').addEventListener('submit', onEditSubmit);
    modal.addEventListener('click', function (event) {
      if (event.target === modal) closeEditDialog();
    });
  }

  // --- start ------------------------------------------------------------------

  function wirePage() {
    wireMobileMenu();
    wireEditDialog();
    ['navUserLogout', 'mobileUserLogout'].forEach(function (id) {
      if (byId(id)) byId(id).addEventListener('click', onLogoutClick);
    });
    byId('btnChangePassword').addEventListener('click', function () {
      alert(T.changePassword);
    });
    byId('btnAccountSettings').addEventListener('click', function () {
      alert(T.accountSettings);
    });
    // A short dip gives every button a felt click.
    document.addEventListener('click', function (event) {
      var target = /** @type {Element} */ (event.target);
    var button = target.closest && target.closest('.btn');
      if (!button) return;
      button.classList.add('btn--pressed');
      setTimeout(function () {
        button.classList.remove('btn--pressed');
      }, BUTTON_DIP_MS);
    });
    document.addEventListener('authStateChanged', function () {
      updateNavigation();
      if (window.AuthManager.isAuthenticated()) loadUserData();
    });
  }

  function startWithAuthManager() {
    wirePage();
    if (!window.AuthManager.isAuthenticated()) {
      updateNavigation();
      alert(T.pleaseLogIn);
      goToLogin();
      return;
    }
    loadUserData();
    updateNavigation();
  }

  function start() {
    var triesLeft = AUTH_WAIT_TRIES;
    (function waitForAuthManager() {
      if (window.AuthManager) return startWithAuthManager();
      if (triesLeft-- <= 0) {
        console.error(T.authTimeout);
        goToLogin();
        return;
      }
      setTimeout(waitForAuthManager, AUTH_WAIT_INTERVAL_MS);
    })();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
