// Soak: mixed traffic against the real server and the fake provider for a
// while (30 minutes by default) — log-ins, /api/auth/me, streamed chats (some
// abandoned half-way), form posts and slowloris clients — sampling the
// server's resident memory and open descriptors every 10 s. Both must stay
// flat: the last third of the run may not sit above the middle third by more
// than 20 % (memory) or 50 descriptors.
//
//   node bench/soak/soak.js [--minutes 30] [--server PATH] [--fake PATH]
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const OUT = path.join(ROOT, 'bench', 'out');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? process.argv[at + 1] : fallback;
}

const MINUTES = Number(option('minutes', '30'));
const SERVER = option('server', path.join(ROOT, 'build', 'server', 'quorvex-server'));
const FAKE = option('fake', path.join(ROOT, 'build', 'tests', 'fake_upstream', 'fake-openai-upstream'));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function start(program, args, env) {
  const child = spawn(program, args, { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  child.stderr.on('data', () => {});
  return new Promise((resolve, reject) => {
    let seen = '';
    child.stdout.on('data', (data) => {
      seen += data;
      const match = /http:\/\/127\.0\.0\.1:(\d+)/.exec(seen);
      if (match) resolve({ child, origin: match[0], port: Number(match[1]) });
    });
    child.on('exit', (code) => reject(new Error(`${program} exited (${code}): ${seen}`)));
  });
}

function sample(pid) {
  const status = fs.readFileSync(`/proc/${pid}/status`, 'utf8');
  const rss = Number(/VmRSS:\s+(\d+)/.exec(status)[1]);
  const fds = fs.readdirSync(`/proc/${pid}/fd`).length;
  return { rss, fds };
}

const counts = {};
const count = (what) => {
  counts[what] = (counts[what] || 0) + 1;
};

async function call(origin, pathname, { method = 'POST', body, token, signal } = {}) {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const response = await fetch(origin + pathname, { method, headers, body: body && JSON.stringify(body), signal });
  return response;
}

async function loop(until, work) {
  while (Date.now() < until) {
    try {
      await work();
    } catch (error) {
      count(`error: ${error.name}`);
    }
  }
}

function chat(scenario) {
  return {
    type: 'alibaba',
    model: 'qwen-turbo',
    stream: true,
    image: null,
    web_search: false,
    messages: [{ role: 'user', content: `[[scenario:${scenario}]] 你好` }],
  };
}

// A client that sends its request head one byte a second, reconnecting when cut off.
function slowloris(port, until) {
  return new Promise((resolve) => {
    const head = 'GET /healthz HTTP/1.1\r\nHost: x\r\nX-Slow: ' + 'a'.repeat(4000);
    const open = () => {
      if (Date.now() >= until) return resolve();
      const socket = net.connect(port, '127.0.0.1');
      let at = 0;
      const timer = setInterval(() => socket.write(head[at++ % head.length]), 1000);
      socket.on('error', () => {});
      socket.on('close', () => {
        clearInterval(timer);
        count('slowloris cut off');
        setTimeout(open, 100);
      });
      setTimeout(() => socket.destroy(), Math.max(0, until - Date.now()));
    };
    open();
  });
}

async function main() {
  fs.mkdirSync(OUT, { recursive: true });
  const data = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvex-soak-'));
  const fake = await start(FAKE, ['--listen', '127.0.0.1:0']);
  // No per-user AI budget here: the streams are the load, not the thing tested.
  const config = path.join(data, 'soak-config.json');
  fs.writeFileSync(config, JSON.stringify({ proxy_requests_per_minute: 1000000, proxy_request_burst: 1000000 }));
  const server = await start(SERVER, ['serve', '--listen', '127.0.0.1:0', '--data', data, '--config', config], {
    QUORVEX_DASHSCOPE_BASE_URL: `${fake.origin}/v1`,
    QUORVEX_DASHSCOPE_API_KEY: 'sk-soak',
    QUORVEX_TRIAL_MEMBERSHIP: '1',
  });
  const origin = server.origin;
  const users = [];
  for (let i = 0; i < 8; i++) {
    const email = `soak${i}@example.com`;
    const registered = await (
      await call(origin, '/api/auth/register', { body: { email, password: 'soak account pass 1' } })
    ).json();
    users.push({ email, token: registered.user.token });
  }
  const until = Date.now() + MINUTES * 60_000;
  const csv = path.join(OUT, 'soak.csv');
  fs.writeFileSync(csv, 'seconds,server_rss_kib,server_fds,fake_rss_kib,fake_fds\n');
  const samples = [];
  const started = Date.now();
  const sampler = setInterval(() => {
    const s = sample(server.child.pid),
      f = sample(fake.child.pid);
    const seconds = Math.round((Date.now() - started) / 1000);
    samples.push({ seconds, ...s });
    fs.appendFileSync(csv, `${seconds},${s.rss},${s.fds},${f.rss},${f.fds}\n`);
    console.log(
      `${seconds}s server rss ${s.rss} KiB, fds ${s.fds}; fake rss ${f.rss} KiB, fds ${f.fds}; ${JSON.stringify(counts)}`,
    );
  }, 10_000);

  const work = [];
  users.forEach((user, i) => {
    work.push(
      loop(until, async () => {
        // log-ins
        const answer = await call(origin, '/api/auth/login', {
          body: { identifier: user.email, password: 'soak account pass 1' },
        });
        count(`login ${answer.status}`);
        await answer.arrayBuffer();
        await sleep(1000);
      }),
    );
    work.push(
      loop(until, async () => {
        // /me
        const answer = await call(origin, '/api/auth/me', { method: 'GET', token: user.token });
        count(`me ${answer.status}`);
        await answer.arrayBuffer();
        await sleep(20);
      }),
    );
    for (let s = 0; s < 2; s++) {
      work.push(
        loop(until, async () => {
          // streams, every fourth abandoned half-way
          const abandon = Math.random() < 0.25;
          const controller = new AbortController();
          const answer = await call(origin, '/api/proxy', {
            body: chat('slow:50:40'),
            token: user.token,
            signal: controller.signal,
          });
          count(`stream ${answer.status}`);
          if (abandon) {
            setTimeout(() => controller.abort(), 500);
            await answer.text().catch(() => count('stream abandoned'));
          } else {
            await answer.text();
          }
        }),
      );
    }
    if (i < 2) {
      work.push(
        loop(until, async () => {
          // form posts
          const answer = await call(origin, '/api/open-day/submit', {
            body: {
              schoolName: '东方理工学院',
              contactName: '李雷',
              position: '讲师',
              phone: '13912345678',
              email: 'lilei@example.com',
              visitType: '参观',
              participantCount: '20',
              learningObjectives: '了解配电巡检中的 AI 工具。',
            },
          });
          count(`form ${answer.status}`);
          await answer.arrayBuffer();
          await sleep(2000);
        }),
      );
    }
  });
  for (let i = 0; i < 40; i++) work.push(slowloris(server.port, until));
  await Promise.all(work);
  clearInterval(sampler);
  server.child.kill('SIGTERM');
  fake.child.kill('SIGTERM');
  fs.rmSync(data, { recursive: true, force: true });

  const third = Math.floor(samples.length / 3);
  if (third < 2) {
    console.log('too short to judge: run for at least a minute');
    process.exit(1);
  }
  const middle = samples.slice(third, 2 * third),
    last = samples.slice(2 * third);
  const mean = (list, key) => list.reduce((sum, s) => sum + s[key], 0) / Math.max(1, list.length);
  const rssGrowth = mean(last, 'rss') / mean(middle, 'rss') - 1;
  const fdGrowth = mean(last, 'fds') - mean(middle, 'fds');
  console.log(`\nmiddle third: rss ${mean(middle, 'rss').toFixed(0)} KiB, fds ${mean(middle, 'fds').toFixed(1)}`);
  console.log(`last third:   rss ${mean(last, 'rss').toFixed(0)} KiB, fds ${mean(last, 'fds').toFixed(1)}`);
  console.log(
    `growth: rss ${(rssGrowth * 100).toFixed(1)} %, fds ${fdGrowth.toFixed(1)}; requests ${JSON.stringify(counts)}`,
  );
  const flat = rssGrowth < 0.2 && fdGrowth < 50;
  console.log(flat ? 'flat: yes' : 'flat: NO');
  process.exit(flat ? 0 : 1);
}

main().catch((error) => {
  console.error(`soak: ${error.stack || error}`);
  process.exit(1);
});
