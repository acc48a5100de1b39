// The diagnosis pages at three window sizes in both languages: no sideways
// overflow, the charts side by side on wide windows and stacked from 992 px
// down, the background video taking over from its poster on wide windows only;
// screenshots of the form and of a finished report for looking at
// (test-results/diagnosis/).
'use strict';

const test = require('node:test');
const assert = require('node:assert/strict');
const { openDiagnosisSite, pageReady, screenshot } = require('./support.js');

const SIZES = [
  [1280, 800],
  [900, 800],
  [390, 844],
];

let site;
let member;
test.before(async () => {
  site = await openDiagnosisSite();
  member = await site.newMember();
});
test.after(async () => {
  await site.close();
});

function layout() {
  const left = (id) => Math.round(document.getElementById(id).getBoundingClientRect().left);
  const video = document.getElementById('background-video');
  return {
    overflow: document.documentElement.scrollWidth > window.innerWidth,
    chartLefts: ['water-chart', 'bar-chart', 'pie-chart'].map(left),
    videoShown: getComputedStyle(video).display !== 'none',
  };
}

async function chartsAtRest(page) {
  await page.waitForFunction(() =>
    ['waterChart', 'barChart', 'pieChart'].every(
      (name) => !window.Chart.animator.running(window.KavelApp.charts[name]),
    ),
  );
}

for (const lang of ['zh', 'en']) {
  for (const [width, height] of SIZES) {
    test(`${lang} at ${width} x ${height}: layout and screenshots`, async () => {
      const page = await site.open(lang, member, { width, height });
      await pageReady(page);
      if (width > 991) {
        // The video plays at half speed and takes over from the poster.
        await page.waitForFunction(() => {
          const video = document.getElementById('background-video');
          return (
            video.classList.contains('visible') &&
            document.querySelector('.video-poster').classList.contains('hidden') &&
            video.playbackRate === 0.5 &&
            video.currentSrc.endsWith('/assets/videos/Eco_A.mp4')
          );
        });
      } else {
        const background = await page.evaluate(() => ({
          source: document.getElementById('background-video').getAttribute('src'),
          poster: getComputedStyle(document.querySelector('.video-poster')).opacity,
        }));
        assert.deepEqual(background, { source: null, poster: '1' }, 'narrow windows load no video and keep the poster');
      }
      await screenshot(page, `page-${lang}-${width}x${height}-form`, { fullPage: false });
      await page.click('#analyze-btn');
      await page.waitForSelector('#result-content .analysis-report');
      await chartsAtRest(page);
      const shape = await page.evaluate(layout);
      assert.equal(shape.overflow, false, 'nothing sticks out sideways');
      const [a, b, c] = shape.chartLefts;
      if (width > 992) assert.ok(a < b && b < c, `side by side: ${shape.chartLefts}`);
      else assert.ok(a === b && b === c, `stacked: ${shape.chartLefts}`);
      assert.equal(shape.videoShown, width > 991);
      await page.evaluate(() => document.getElementById('result').scrollIntoView({ block: 'start' }));
      await screenshot(page, `page-${lang}-${width}x${height}-report`, { fullPage: false });
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    });
  }
}

test('the Chinese page in app mode (as the launcher opens it)', async () => {
  const page = await site.open('zh', member, { appMode: true });
  await pageReady(page);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('app-client')), true);
  await screenshot(page, 'page-zh-app-1280x800-form', { fullPage: false });
  await page.click('#analyze-btn');
  await page.waitForSelector('#result-content .analysis-report');
  await chartsAtRest(page);
  await page.evaluate(() => document.getElementById('result').scrollIntoView({ block: 'start' }));
  await screenshot(page, 'page-zh-app-1280x800-report', { fullPage: false });
  await page.close();
});
