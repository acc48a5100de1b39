// The home pages in Chromium against the real server: the user area logged out
// and in, the expanded menu, the floating assistant talking to the fake Qwen
// upstream, and the widgets (lightbox, certificates, founder story, both quote
// panels, counters), with and without reduced motion.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openWebsite } = require('./support.js');

test('home pages', async (t) => {
  const site = await openWebsite();
  t.after(() => site.close());
  const member = await site.newMember();

  await t.test('the user area follows the session, and log-out stays on the page', async () => {
    const page = await site.newTab();
    await page.goto(site.url('/pages/index.html'));
    await page.waitForFunction(() => window.AuthManager);
    assert.equal(await page.isVisible('#navLoginBtn'), true);
    assert.equal(await page.isVisible('#navUserInfo'), false);

    // Log-out revokes the session on the server: this test uses its own member.
    const leaving = await site.newMember();
    const signedIn = await site.newTab({ user: leaving });
    await signedIn.goto(site.url('/pages/index.html'));
    await signedIn.waitForSelector('#navUserInfo', { state: 'visible' });
    assert.equal(await signedIn.textContent('#navUserName'), leaving.nickname);
    assert.equal(await signedIn.isVisible('#navLoginBtn'), false);
    await signedIn.click('#navLogoutBtn');
    await signedIn.waitForSelector('#navLoginBtn', { state: 'visible' });
    assert.equal(new URL(signedIn.url()).pathname, '/pages/index.html');
    assert.equal(await signedIn.evaluate(() => localStorage.getItem('kavel_auth_token')), null);
  });

  await t.test('the more button shows "联系我们"; an outside click hides it again', async () => {
    const page = await site.newTab();
    await page.goto(site.url('/pages/index.html'));
    assert.equal(await page.isVisible('#navItemHidden2'), false);
    await page.click('#navMoreBtn');
    assert.equal(await page.isVisible('#navItemHidden2'), true);
    await page.click('#services h2');
    assert.equal(await page.isVisible('#navItemHidden2'), false);
    await page.click('#navMoreBtn');
    await Promise.all([page.waitForURL(/contact-forms\.html/), page.click('#navItemHidden2 a')]);
  });

  await t.test('the assistant: welcome once, Shift+Enter, a failed answer kept, then an answer', async () => {
    const page = await site.newTab({ user: member });
    await page.goto(site.url('/pages/index.html'));
    await page.click('#kavel-chat-fab');
    await page.click('#kavel-chat-close');
    await page.click('#kavel-chat-fab');
    assert.equal(await page.locator('#kavel-chat-messages .msg').count(), 1, 'one welcome bubble');

    await page.fill('#kavel-chat-input', '变压器');
    await page.press('#kavel-chat-input', 'Shift+Enter');
    assert.equal(await page.locator('#kavel-chat-messages .msg.user').count(), 0, 'Shift+Enter does not send');

    await site.qwen.setScenario('http-500');
    await page.fill('#kavel-chat-input', '第一个问题');
    await page.press('#kavel-chat-input', 'Enter');
    await page.waitForSelector('#kavel-chat-messages .msg.assistant.error', { timeout: 5000 });
    assert.match(await page.textContent('#kavel-chat-messages .msg.error'), /^发送失败：/);

    await site.qwen.setScenario('');
    await page.fill('#kavel-chat-input', '第二个问题');
    await page.press('#kavel-chat-input', 'Enter');
    await page.waitForFunction(
      () =>
        !document.getElementById('kavel-chat-send').disabled &&
        document.querySelectorAll('#kavel-chat-messages .msg.assistant:not(.error)').length === 2,
    );
    const answer = await page.locator('#kavel-chat-messages .msg.assistant').last().textContent();
    assert.ok(answer.length > 0 && !answer.startsWith('发送失败'), answer);
    const last = await (await fetch(site.qwen.baseUrl + '/__last_request')).json();
    const body = typeof last.body === 'string' ? JSON.parse(last.body) : last.body;
    const sentMessages = body.messages.map((m) => m.role);
    assert.deepEqual(sentMessages, ['system', 'user', 'user'], 'the failed question goes out again');
  });

  await t.test('English texts by path on the English home page', async () => {
    const page = await site.newTab();
    await page.goto(site.url('/pages/en/index.html?from=test'));
    await page.waitForURL(/\/pages\/en\/en_index\.html\?from=test$/);
    await page.click('#kavel-chat-fab');
    assert.equal(await page.textContent('#kavel-chat-title span'), 'Kavel Tech · Assistant');
    assert.equal(
      await page.getAttribute('#kavel-chat-input', 'placeholder'),
      'Enter your question, press Enter to send...',
    );
    assert.equal(await page.textContent('#navLoginBtn'), ' Log in');
  });

  await t.test('lightbox and viewers wrap around; the founder story toggles', async () => {
    const page = await site.newTab();
    await page.goto(site.url('/pages/index.html'));
    const shown = () => page.getAttribute('#companyPicsFullscreenImg', 'src');
    await page.click('.company-pic[data-index="8"]');
    assert.match(await shown(), /pic-9\.jpg$/);
    await page.click('#companyPicsNext');
    assert.match(await shown(), /pic-1\.jpg$/, 'next on the ninth shows the first');
    await page.click('#companyPicsPrev');
    assert.match(await shown(), /pic-9\.jpg$/, 'previous on the first shows the ninth');
    await page.keyboard.press('ArrowRight');
    assert.match(await shown(), /pic-1\.jpg$/);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#companyPicsFullscreen'), false);

    await page.click('.patent-card >> nth=1');
    assert.match(await page.getAttribute('#patentFullscreenImg', 'src'), /cert-2\.jpg$/);
    await page.click('#patentFullscreenImg');
    assert.equal(await page.isVisible('#patentFullscreen'), false);

    await page.click('#founderStoryBtn');
    assert.equal(await page.isVisible('#founderStoryExpand'), true);
    await page.click('#founderStoryCollapse');
    assert.equal(await page.isVisible('#founderStoryExpand'), false);
    await page.focus('#founderAvatar');
    await page.keyboard.press('Enter');
    assert.equal(await page.getAttribute('#founder-intro', 'class').then((c) => c.includes('founder-expanded')), true);
  });

  await t.test('quotes type out, skip on click, and a second click on the speaker empties the panel', async () => {
    const page = await site.newTab();
    await page.goto(site.url('/pages/index.html'));
    await page.click('.person[data-person="1"]');
    await page.waitForSelector('#aiViewsQuoteText .typing-cursor');
    await page.click('#aiViewsQuoteText');
    assert.equal(await page.textContent('#aiViewsQuoteAuthor'), '—— 许南星，电能质量负责人');
    assert.ok((await page.getAttribute('#aiViewsQuoteAuthor', 'class')).includes('show'));
    await page.click('.person[data-person="1"]');
    assert.equal(await page.textContent('#aiViewsQuoteText'), '');
    assert.equal(await page.locator('.person.active').count(), 0);

    await page.click('.s3-person[data-idx="0"]');
    await page.waitForSelector('#aiTeamS3Author.visible');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.getAttribute('#aiTeamS3Avatar', 'alt'), '孔佳', 'left on the first shows the fourteenth');
    await page.waitForSelector('#aiTeamS3Author.visible');
    assert.equal(await page.textContent('#aiTeamS3Author'), '—— 孔佳，小型工厂业主');
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#aiTeamS3Modal'), false);
  });

  await t.test('the counters run once, when the footer comes into view', async () => {
    const page = await site.newTab();
    await page.goto(site.url('/pages/index.html'));
    await page.waitForFunction(() => document.querySelectorAll('#brandsRow1 .brand-item').length === 24);
    assert.equal(await page.textContent('#brandsClientCount'), '10,000+');
    await page.evaluate(() => {
      window.counterWrites = 0;
      new MutationObserver(() => {
        window.counterWrites++;
      }).observe(document.getElementById('brandsClientCount'), { childList: true, characterData: true, subtree: true });
    });
    await page.locator('#contact').scrollIntoViewIfNeeded();
    await page.waitForFunction(
      () => document.getElementById('brandsClientCount').textContent === '0+' || window.counterWrites > 0,
    );
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.locator('#contact').scrollIntoViewIfNeeded();
    await page.waitForFunction(() => document.getElementById('brandsProjectCount').textContent === '5,000,000+', null, {
      timeout: 20000,
    });
    const writesAtEnd = await page.evaluate(() => window.counterWrites);
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.locator('#contact').scrollIntoViewIfNeeded();
    // Visibility callbacks arrive with the next frames.
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    assert.equal(
      await page.evaluate(() => window.counterWrites),
      writesAtEnd,
      'a second visit does not run them again',
    );
    assert.equal(await page.textContent('#brandsClientCount'), '10,000+');
  });

  await t.test('with reduced motion quotes appear whole and particles stand still', async () => {
    const page = await site.newTab();
    await page.emulateMedia({ reducedMotion: 'reduce' });
    await page.goto(site.url('/pages/en/en_index.html'));
    await page.click('.person[data-person="0"]');
    assert.equal(await page.textContent('#aiViewsQuoteAuthor'), '— Zhou Heng, CTO');
    assert.ok(!(await page.textContent('#aiViewsQuoteText')).includes('…'));
    const frames = await page.evaluate(() => Object.values(window.KavelHomeParticles).map((effect) => effect.frame));
    assert.deepEqual(frames, [null, null, null, null, null, null], 'no animation loop runs');
  });

  await t.test('a section without its canvas warns and the rest works', async () => {
    const page = await site.newTab();
    await page.route('**/pages/index.html', async (route) => {
      const response = await route.fetch();
      const html = (await response.text()).replace(
        '<canvas id="patentsParticlesCanvas" class="particles-canvas" aria-hidden="true"></canvas>',
        '',
      );
      await route.fulfill({ response, body: html });
    });
    const warnings = [];
    page.on('console', (message) => {
      if (message.type() === 'warning') warnings.push(message.text());
    });
    await page.goto(site.url('/pages/index.html'));
    await page.waitForFunction(() => window.KavelHomeParticles && window.KavelHomeParticles.patents);
    assert.ok(
      warnings.includes('ParticleEffect: Canvas (patentsParticlesCanvas) or Section (patents) not found'),
      warnings.join('\n'),
    );
    await page.click('.company-pic[data-index="0"]');
    assert.equal(await page.isVisible('#companyPicsFullscreen'), true);
    assert.deepEqual(page.pageErrors, []);
  });
});

test('in app mode the home page leaves for the launcher and the assistant never shows', async (t) => {
  const site = await openWebsite();
  t.after(() => site.close());

  const page = await site.newTab();
  await page.evaluate(() => sessionStorage.setItem('kavel_app_tool', '1'));
  // Answer the launcher with "204 No Content": the browser then stays on the home page to be looked at.
  await page.route('**/pages/app.html', (route) => route.fulfill({ status: 204 }));
  const launcher = page.waitForRequest('**/pages/app.html');
  await page.goto(site.url('/pages/index.html'), { waitUntil: 'commit' });
  await launcher;
  await page.waitForFunction(() => document.readyState !== 'loading');
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('app-client')), true);
  assert.equal(await page.isVisible('#kavel-chat-fab'), false, 'the assistant stays hidden');

  // The English home page has no app client: it stays, and the assistant hides itself.
  const english = await site.newTab();
  await english.evaluate(() => sessionStorage.setItem('kavel_app_tool', '1'));
  await english.goto(site.url('/pages/en/en_index.html'));
  await english.waitForSelector('#kavel-chat-fab', { state: 'attached' });
  assert.equal(await english.isVisible('#kavel-chat-fab'), false);
  assert.equal(await english.isVisible('#kavel-chat-drawer'), false);
  assert.equal(new URL(english.url()).pathname, '/pages/en/en_index.html');
});
