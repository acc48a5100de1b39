(function () {
  var gate = document.currentScript.getAttribute('data-kavel-gate');
  document.addEventListener('DOMContentLoaded', function () {
    var path = location.pathname;
    var returnQuery = '?redirect=' + encodeURIComponent(location.href);
    var inScadaFolder = path.indexOf('/real_time_electricity_scada/') !== -1;
    var inEnglishFolder = path.indexOf('/en/') !== -1;
    var loginPage = inEnglishFolder ? 'en_login.html' : inScadaFolder ? '../login.html' : 'login.html';
    var memberPage = inEnglishFolder || inScadaFolder ? '../member.html' : 'member.html';
    var english = (document.documentElement.getAttribute('lang') || '').indexOf('en') === 0;
    var triesLeft = 50;

    function goToLogin() {
      location.href = loginPage + returnQuery;
    }

    // A session the account service refuses (revoked, expired) ends here and
    // the visitor logs in again; a newer session another tab began meanwhile
    // stays as it is.
    function endRefusedSession(token) {
      var stored = null;
      try {
        stored = localStorage.getItem('kavel_auth_token');
      } catch (e) {
        stored = null;
      }
      if (stored === token) {
        window.AuthManager.clearAuth();
        window.AuthManager.updateUI();
      }
      alert(english ? 'Your session has ended. Please log in again.' : '您的登录已过期，请重新登录。');
      goToLogin();
    }

    function checkSession() {
      var token = window.AuthManager.getToken();
      if (!token) return;
      var base = String(window.AuthManager.apiBaseUrl || '').replace(/\/$/, '');
      fetch(base + '/me?_=' + Date.now(), {
        headers: { Authorization: 'Bearer ' + token },
        cache: 'no-store',
      })
        .then(function (response) {
          if (response.status === 401) {
            endRefusedSession(token);
            return null;
          }
          return response.json();
        })
        .then(function (data) {
          if (gate === 'member' && data && data.success === true && data.user && data.user.is_member === false) {
            location.href = memberPage + returnQuery;
          }
        })
        .catch(function () {
          // Without an answer the visitor stays: the service judges again on every request.
        });
    }

    function check() {
      if (!window.AuthManager.isAuthenticated()) {
        alert(english ? 'You need to log in to access this feature.' : '您需要登录才能访问此功能。');
        goToLogin();
        return;
      }
      checkSession();
    }

    (function waitForAuthManager() {
      if (window.AuthManager) return check();
      if (triesLeft-- <= 0) return goToLogin();
      setTimeout(waitForAuthManager, 100);
    })();
  });
})();
