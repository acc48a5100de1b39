// A scripted account service for the script-level tests: each path answers
// what the test says (a JSON answer with a status, a non-JSON body, or a
// failure to send), and every request is recorded.
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { ROOT } = require('../helpers/load-page.js');

// The production origin the page set was built with (the session client carries it inline).
function builtProductionOrigin() {
  const script = fs.readFileSync(path.join(ROOT, 'app-dist', 'assets', 'js', 'authing-auth.js'), 'utf8');
  return /var PRODUCTION_ORIGIN = '([^']+)'/.exec(script)[1];
}

// answers: { "/login": { status: 200, json: {...} } | { status, text } | { unsent: true } | (request) => answer }
function accountService(answers = {}) {
  const requests = [];
  async function fetch(url, init = {}) {
    const address = new URL(url, 'http://page.invalid/');
    const route = address.pathname.replace(/^.*\/api\/auth/, '');
    const request = {
      url: String(url),
      route,
      method: init.method || 'GET',
      headers: init.headers || {},
      cache: init.cache,
      body: init.body === undefined ? undefined : JSON.parse(init.body),
    };
    requests.push(request);
    let answer = answers[route];
    if (typeof answer === 'function') answer = await answer(request);
    if (!answer) throw new Error(`account-service double: no answer for ${route}`);
    if (answer.unsent) throw new TypeError('Failed to fetch');
    if (answer.text !== undefined) return new Response(answer.text, { status: answer.status || 200 });
    return new Response(JSON.stringify(answer.json), {
      status: answer.status || 200,
      headers: { 'Content-Type': 'application/json' },
    });
  }
  return { fetch, requests };
}

module.exports = { accountService, builtProductionOrigin };
