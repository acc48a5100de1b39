// The company home pages in the real shell window (WebKitGTK through
// WebKitWebDriver): the desktop client steps around the website, so the home
// page leads straight back to the launcher and the assistant never shows.
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { openShell, START_URL } = require('../helpers/webkit');

let shell;

before(async () => {
  shell = await openShell();
});

after(async () => {
  if (shell) await shell.close();
});

for (const home of ['quorvex://localhost/pages/index.html']) {
  test(`${home} goes back to the launcher`, async () => {
    await shell.navigate(START_URL);
    await shell.waitFor('the launcher', () =>
      shell.probe(`return document.readyState === "complete" && sessionStorage.getItem("kavel_app_tool") === "1";`),
    );
    await shell.navigate(home);
    const state = await shell.waitFor('the launcher again', () =>
      shell.probe(`
      return document.readyState === "complete" && location.pathname === "/pages/app.html"
        ? { url: location.href, cards: document.querySelectorAll(".app-launcher-card").length }
        : null;`),
    );
    assert.equal(new URL(state.url).pathname, '/pages/app.html');
    assert.equal(state.cards, 4, 'the launcher shows its cards');
  });
}

// The English home page carries no app client (the English user centre's
// log-out lands there); the assistant hides itself in the window all the same.
for (const english of ['quorvex://localhost/pages/en/en_index.html', 'quorvex://localhost/pages/en/index.html']) {
  test(`${english} shows no assistant in the window`, async () => {
    await shell.navigate(START_URL);
    await shell.navigate(english);
    const state = await shell.waitFor('the English home page', () =>
      shell.probe(`
      const fab = document.getElementById("kavel-chat-fab");
      return document.readyState === "complete" && location.pathname === "/pages/en/en_index.html" && fab
        ? { fab: getComputedStyle(fab).display, widget: getComputedStyle(document.getElementById("kavel-chat-widget")).display,
            rect: fab.getBoundingClientRect().width }
        : null;`),
    );
    assert.deepEqual(state, { fab: 'block', widget: 'none', rect: 0 });
  });
}
