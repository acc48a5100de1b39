// Accounts made through the real account service, for tests that need someone
// logged in: registerAccount(origin, fields) resolves with the answer's user
// record (token included) and throws with the service's own words when refused.
'use strict';

const TEST_PASSWORD = 'Amber-Falcon-7421';

async function registerAccount(origin, fields) {
  const response = await fetch(origin + '/api/auth/register', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: null, phone: null, nickname: null, password: TEST_PASSWORD, ...fields }),
  });
  const answer = await response.json();
  if (!answer.success) throw new Error('registration refused: ' + answer.error);
  return answer.user;
}

module.exports = { TEST_PASSWORD, registerAccount };
