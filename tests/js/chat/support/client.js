// Loads the AI proxy client into a jsdom page, optionally with the real
// session client and a stored session, and reads the production origin the
// page set was built with.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { loadPage, PAGE_SET } = require('../../helpers/load-page.js');

const SESSION = {
  kavel_auth_token: 'token-7f3a',
  kavel_auth_user: JSON.stringify({ email: 'member@plant.example', nickname: '值班员', is_member: true }),
};

function builtProductionOrigin() {
  const script = fs.readFileSync(path.join(PAGE_SET, 'assets', 'js', 'ai_proxy.js'), 'utf8');
  const found = /const PRODUCTION_ORIGIN = '([^']+)'/.exec(script);
  if (!found)
    throw new Error('app-dist/assets/js/ai_proxy.js carries no production origin: run scripts/build-app-dist');
  return found[1];
}

// The client at `url` (a public host by default, so the proxy is "/api/proxy").
async function loadClient({
  url = 'https://tools.example.com/pages/search.html',
  fetch,
  loggedIn = true,
  proxyEnabled = true,
  deepseekKey = '',
  body = '',
  scriptsBefore = [],
  extraScripts = [],
  ...rest
} = {}) {
  const config = `window.APP_CONFIG = ${JSON.stringify({
    deepseek: {
      baseURL: 'https://provider.example/v1',
      endpoint: '/chat/completions',
      model: 'deepseek-chat',
      apiKey: deepseekKey,
    },
    alibaba: {
      baseURL: 'https://dashscope.example/compatible-mode/v1',
      endpoint: '/chat/completions',
      model: 'qwen-turbo',
    },
    apiProxy: { enabled: proxyEnabled, baseURL: '/api/proxy' },
  })};`;
  return loadPage({
    url,
    head: `<script>${config}</script>`,
    body,
    scripts: [...scriptsBefore, 'assets/js/authing-auth.js', 'assets/js/ai_proxy.js', ...extraScripts],
    localStorage: loggedIn ? SESSION : {},
    fetch,
    ...rest,
  });
}

// Plain copies of values made in the page, so they compare with values made here.
function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

module.exports = { loadClient, builtProductionOrigin, plain, SESSION };
