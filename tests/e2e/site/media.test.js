// The brochure viewer and the brand video in Chromium: pages turned by button,
// key and wheel (one turn per 300 ms), the alert without the renderer, the
// in-window video's playing state, and the full-background mode.
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openWebsite, alertsReach } = require('./support.js');

test('brochure and video', async (t) => {
  const site = await openWebsite();
  t.after(() => site.close());
  const member = await site.newMember();

  async function contactPage(path = '/pages/contact-forms.html') {
    const page = await site.newTab({ user: member });
    await page.goto(site.url(path));
    await page.waitForFunction(() => typeof window.openPDFViewer === 'function');
    return page;
  }
  const pageLabel = (page) => page.textContent('#current-page');

  await t.test('buttons and keys turn pages; nothing turns past either end', async () => {
    const page = await contactPage();
    await page.click('#brochureBtn');
    await page.waitForFunction(() => document.getElementById('total-pages').textContent === '4');
    assert.equal(await page.textContent('.pdf-viewer-header h3'), 'Kavel Tech - 公司介绍');
    assert.equal(await pageLabel(page), '1');
    assert.equal(await page.isDisabled('#pdf-prev'), true);
    await page.click('#pdf-next');
    await page.waitForFunction(() => document.getElementById('current-page').textContent === '2');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.getElementById('current-page').textContent === '4');
    assert.equal(await page.isDisabled('#pdf-next'), true);
    await page.keyboard.press('ArrowRight');
    assert.equal(await pageLabel(page), '4', 'right arrow on the last page changes nothing');
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => document.getElementById('current-page').textContent === '3');
    // Page 3's green header band is drawn into the top of the canvas.
    await page.waitForFunction(() => {
      const canvas = document.getElementById('pdf-canvas');
      const pixels = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height / 8).data;
      let green = 0;
      for (let i = 0; i < pixels.length; i += 4) if (pixels[i + 3] > 0 && pixels[i] < 60 && pixels[i + 1] > 90) green++;
      return canvas.width > 100 && green > 1000;
    });
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#pdf-viewer-overlay').count(), 0);
    assert.equal(await page.evaluate(() => document.body.style.overflow), '');
  });

  await t.test('three wheel turns within 300 ms turn one page', async () => {
    const page = await contactPage('/pages/en/en_contact-forms.html');
    await page.click('#brochureBtn');
    await page.waitForFunction(() => document.getElementById('total-pages').textContent === '4');
    assert.equal(await page.textContent('#pdf-next'), 'Next');
    const turned = await page.evaluate(() => {
      const overlay = document.getElementById('pdf-viewer-overlay');
      const results = [];
      for (let i = 0; i < 3; i++) {
        const event = new WheelEvent('wheel', { deltaY: 120, bubbles: true, cancelable: true });
        overlay.dispatchEvent(event);
        results.push(event.defaultPrevented);
      }
      return results;
    });
    assert.deepEqual(turned, [true, true, true], 'the page itself never scrolls');
    await page.waitForFunction(() => document.getElementById('current-page').textContent === '2');
    // Past the 300 ms the next turn counts again.
    await page.evaluate(
      () =>
        new Promise((done) =>
          setTimeout(() => {
            document
              .getElementById('pdf-viewer-overlay')
              .dispatchEvent(new WheelEvent('wheel', { deltaY: -120, cancelable: true }));
            done();
          }, 320),
        ),
    );
    await page.waitForFunction(() => document.getElementById('current-page').textContent === '1');
    await page.click('#pdf-viewer-overlay', { position: { x: 3, y: 3 } });
    assert.equal(await page.locator('#pdf-viewer-overlay').count(), 0, 'a click beside the box closes');
  });

  await t.test('without the renderer the button alerts', async () => {
    const page = await site.newTab({ user: member });
    await page.route('**/vendor/pdfjs/pdf.min.js*', (route) => route.abort());
    await page.goto(site.url('/pages/contact-forms.html'));
    await page.waitForSelector('.cards-container');
    await page.click('#brochureBtn');
    await alertsReach(page, 1);
    assert.deepEqual(page.alerts, ['PDF查看器加载失败，请刷新页面重试']);
  });

  await t.test('a missing brochure shows the failure with its path and a close button', async () => {
    const page = await contactPage();
    await page.route('**/assets/files/**', (route) => route.fulfill({ status: 404, body: 'gone' }));
    await page.click('#brochureBtn');
    await page.waitForSelector('.pdf-error');
    const text = await page.textContent('.pdf-error');
    assert.match(text, /❌ PDF加载失败/);
    assert.match(text, /路径: \.\.\/assets\/files\/%E6%BE%84%E5%B2%B3_AI\.pdf/);
    await page.click('.pdf-error-close');
    assert.equal(await page.locator('#pdf-viewer-overlay').count(), 0);
  });

  await t.test('the in-window brand video plays at 0.7 with sound and takes the section', async () => {
    const page = await site.newTab();
    await page.goto(site.url('/pages/index.html'));
    await page.waitForFunction(() => window.__kavelVideoPlayerInited);
    const state = await page.evaluate(async () => {
      const video = document.getElementById('hero-video');
      video.muted = false;
      await video.play().catch(() => {
        video.muted = true;
        return video.play();
      });
      return {
        rate: video.playbackRate,
        controls: video.controls,
        playing: document.getElementById('brand-video').classList.contains('brand-video-playing'),
      };
    });
    assert.deepEqual(state, { rate: 0.7, controls: true, playing: true });
    assert.equal(await page.isVisible('.brand-video-text'), false, 'the text column is hidden while playing');
    await page.evaluate(() => document.getElementById('hero-video').pause());
    await page.waitForFunction(() => !document.getElementById('brand-video').classList.contains('brand-video-playing'));
    assert.equal(await page.isVisible('.brand-video-text'), true);
  });

  await t.test('full-background mode: a click on the background plays the video over it', async () => {
    const page = await site.newTab();
    await page.route('**/pages/index.html', async (route) => {
      const response = await route.fetch();
      const html = (await response.text())
        .replace('class="hero-video-in-window"', 'class="hero-video-full"')
        .replace(
          '<div class="hero-overlay"></div>',
          '<div class="hero-overlay"></div><button id="hero-play-icon" type="button" style="position:absolute;z-index:5;left:20px;top:120px">▶</button>' +
            '<div id="video-loading-overlay"><div id="video-loading-progress-bar"></div></div>',
        );
      await route.fulfill({ response, body: html });
    });
    await page.goto(site.url('/pages/index.html'));
    await page.waitForFunction(() => window.__kavelVideoPlayerInited);
    await page.evaluate(() => {
      document.getElementById('hero-video').muted = true;
    });
    await page.click('#hero-play-icon');
    await page.waitForFunction(() => {
      const video = document.getElementById('hero-video');
      return !video.paused && document.querySelector('.hero-bg-image').style.display === 'none';
    });
    assert.equal(await page.isVisible('#hero-play-icon'), false);
    assert.equal(await page.isVisible('#video-loading-overlay'), false);
    await page.evaluate(() => {
      const video = document.getElementById('hero-video');
      video.currentTime = video.duration - 0.05;
    });
    await page.waitForFunction(
      () =>
        document.querySelector('.hero-bg-image').style.display === '' &&
        document.getElementById('hero-video').style.display === 'none',
    );
    assert.equal(await page.isVisible('#hero-play-icon'), true, 'the end brings the background and the icon back');
  });
});
