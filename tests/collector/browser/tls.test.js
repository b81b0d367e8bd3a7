// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
// The teacher's page over TLS on its own address, with a certificate the test makes, while
// a station sends its result over plain HTTP to the stations' port, which serves no page.
//
// node tls.test.js COLLECTOR_EXECUTABLE OUTPUT_FOLDER

const { chromium } = require('playwright-core');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startCollector, sendResult, CHROMIUM_ARGS } = require('./collector');

const TIME_LIMIT_MS = 60000;
const PASSWORD = 'учитель-9Б';
const [collectorPath] = process.argv.slice(2);
const cleanups = [];

function check(condition, message) {
  if (!condition) throw new Error(message);
}

async function run() {
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tezra-tls-'));
  cleanups.push(() => fs.rmSync(workDir, { recursive: true, force: true }));
  const cert = path.join(workDir, 'cert.pem');
  const key = path.join(workDir, 'key.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', key,
    '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1', '-addext', 'subjectAltName=IP:127.0.0.1'],
  { stdio: 'ignore' });
  const started = await startCollector(collectorPath, workDir, PASSWORD,
    ['--listen', '127.0.0.1:0', '--teacher-listen', '127.0.0.1:0', '--tls-cert', cert,
      '--tls-key', key], cleanups);
  const teacher = /Teacher's page on https:\/\/127\.0\.0\.1:(\d+)\//.exec(started.output);
  check(teacher, 'no teacher address printed: ' + started.output);
  const teacherPort = Number(teacher[1]);

  const context = await chromium.launchPersistentContext(path.join(workDir, 'profile'), {
    executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS,
    ignoreHTTPSErrors: true, viewport: { width: 1024, height: 700 }, locale: 'ru-RU',
  });
  cleanups.unshift(() => context.close());
  const page = context.pages()[0] || await context.newPage();
  const plain = await page.goto(`http://teacher:${encodeURIComponent(PASSWORD)}@127.0.0.1:${started.port}/`);
  check(plain.status() === 404, 'the stations\' port served the page: ' + plain.status());

  const response = await page.goto(
    `https://teacher:${encodeURIComponent(PASSWORD)}@127.0.0.1:${teacherPort}/`);
  check(response.status() === 200, 'page over TLS answered ' + response.status());
  check(await sendResult(started.port, '10Б', 'Сидоров', 40000, 5) === 200,
    'the station\'s plain HTTP result was refused');
  await page.waitForFunction(() => document.querySelector('#results tbody').textContent
    .includes('Сидоров'), null, { timeout: 5000 });
  const session = (await context.cookies()).find((cookie) => cookie.name === 'tezra_session');
  check(session && session.secure && session.httpOnly, 'session cookie not Secure: ' +
    JSON.stringify(session));
}

const timer = setTimeout(() => {
  console.error(`FAILED: no end after ${TIME_LIMIT_MS} ms`);
  for (const cleanup of cleanups) { try { cleanup(); } catch (error) { /* ending anyway */ } }
  process.exit(1);
}, TIME_LIMIT_MS);

run()
  .then(() => console.log('1 passed, 0 failed'))
  .catch((error) => {
    console.error('FAILED: ' + error.message);
    process.exitCode = 1;
    console.log('0 passed, 1 failed');
  })
  .finally(async () => {
    for (const cleanup of cleanups) {
      try { await cleanup(); } catch (error) { /* already gone */ }
    }
    clearTimeout(timer);
  });
