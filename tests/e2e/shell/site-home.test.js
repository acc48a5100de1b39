// The company home pages in the real shell window (WebKitGTK through
// WebKitWebDriver): the desktop client steps around the website, so both home
// pages lead straight back to the launcher.
"use strict";

const { test, before, after } = require("node:test");
const assert = require("node:assert/strict");
const { openShell, START_URL } = require("../helpers/webkit");

let shell;

before(async () => {
  shell = await openShell();
});

after(async () => {
  if (shell) await shell.close();
});

for (const home of ["quorvex://localhost/pages/index.html", "quorvex://localhost/pages/en/en_index.html", "quorvex://localhost/pages/en/index.html"]) {
  test(`${home} goes back to the launcher`, async () => {
    await shell.navigate(START_URL);
    await shell.waitFor("the launcher", () => shell.execute(
      `return document.readyState === "complete" && sessionStorage.getItem("kavel_app_tool") === "1";`));
    await shell.navigate(home);
    const state = await shell.waitFor("the launcher again", () => shell.execute(`
      return document.readyState === "complete" && location.pathname === "/pages/app.html"
        ? { url: location.href, cards: document.querySelectorAll(".app-launcher-card").length,
            widget: document.getElementById("kavel-chat-fab") !== null }
        : null;`));
    assert.equal(new URL(state.url).pathname, "/pages/app.html");
    assert.equal(state.cards, 4, "the launcher shows its cards");
    assert.equal(state.widget, false, "no assistant on the launcher");
  });
}
