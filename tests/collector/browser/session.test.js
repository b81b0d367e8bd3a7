// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
// The teacher's page in headless Chromium opened as a bookmark with the password in the
// address: it shows the results, keeps a long surname from pushing the points and marks off
// a 1024-pixel screen, hides and restores a row with a record of it, and tells a lost
// connection from a refused login. The browser may reach nothing but 127.0.0.1.
//
// node session.test.js COLLECTOR_EXECUTABLE OUTPUT_FOLDER [chromium|firefox]
//
// Firefox is Debian's Firefox ESR, driven over WebDriver BiDi; everything not on 127.0.0.1
// goes to a closed port on 127.0.0.1 through its proxy settings.

const { chromium, firefox } = require('playwright-core');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { startCollector, stopCollector, sendResult, clickAcrossRedraw,
  CHROMIUM_ARGS } = require('./collector');

const TIME_LIMIT_MS = 60000;
const CHROMIUM = '/usr/bin/chromium';
const PASSWORD = 'учитель-9Б';
const LONG_SURNAME = 'Константинопольский-'.repeat(10);  // 200 characters

const [collectorPath, outputDir, engine = 'chromium'] = process.argv.slice(2);

async function openBrowser(workDir) {
  const options = { viewport: { width: 1024, height: 700 }, locale: 'ru-RU' };
  if (engine === 'firefox') {
    const browser = await firefox.launch({
      executablePath: '/usr/bin/firefox-esr', channel: 'moz-firefox-esr', headless: true,
      firefoxUserPrefs: {
        'network.proxy.type': 1, 'network.proxy.http': '127.0.0.1', 'network.proxy.http_port': 9,
        'network.proxy.ssl': '127.0.0.1', 'network.proxy.ssl_port': 9,
        'network.proxy.no_proxies_on': '127.0.0.1', 'network.auth.confirmAuth.enabled': false,
        'app.update.disabledForTesting': true, 'network.captive-portal-service.enabled': false,
      },
    });
    cleanups.unshift(() => browser.close());
    return browser.newContext(options);
  }
  const context = await chromium.launchPersistentContext(path.join(workDir, 'profile'),
    Object.assign({ executablePath: CHROMIUM, headless: true, args: CHROMIUM_ARGS }, options));
  cleanups.unshift(() => context.close());
  return context;
}
const cleanups = [];

function check(condition, message) {
  if (!condition) throw new Error(message);
}

async function statusOf(page, failure) {
  await page.waitForFunction((kind) => document.body.dataset.failure === kind, failure,
    { timeout: 8000 });
  return page.textContent('#status');
}

async function run() {
  const workDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tezra-session-'));
  cleanups.push(() => fs.rmSync(workDir, { recursive: true, force: true }));
  const first = await startCollector(collectorPath, workDir, PASSWORD,
    ['--listen', '127.0.0.1:0', '--max-results-per-minute', '2'], cleanups);
  const port = first.port;
  check(await sendResult(port, '10Б', LONG_SURNAME, 35000, 4) === 200, 'long surname refused');
  check(await sendResult(port, '10Б', 'Петров', 50000, 5) === 200, 'second result refused');

  const context = await openBrowser(workDir);
  const elsewhere = [];
  if (engine === 'chromium') {
    await context.route('**/*', (route) => {
      const url = new URL(route.request().url());
      if (url.hostname === '127.0.0.1') return route.continue();
      elsewhere.push(url.href);
      return route.abort();
    });
  }
  const page = context.pages()[0] || await context.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('dialog', (dialog) => dialog.accept());

  // The bookmark: the password in the address.
  const response = await page.goto(
    `http://teacher:${encodeURIComponent(PASSWORD)}@127.0.0.1:${port}/`);
  check(response.status() === 200, 'page answered ' + response.status());
  await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 2,
    null, { timeout: 5000 });
  check(!(await page.getAttribute('#status', 'class')).includes('offline'),
    'the page says it is offline: ' + await page.textContent('#status'));
  const cookies = await context.cookies();
  const session = cookies.find((cookie) => cookie.name === 'tezra_session');
  check(session && session.httpOnly && session.sameSite === 'Strict',
    'no HttpOnly SameSite=Strict session cookie: ' + JSON.stringify(cookies));
  check(await page.evaluate(() => document.cookie) === '', 'the page script sees the cookie');

  // A flood beyond the limit is refused and shown.
  check(await sendResult(port, '10Б', 'Лишний', 10000, 2) === 429, 'third result taken');
  await page.waitForFunction(() => document.getElementById('protection').textContent ===
    'отклонено: 1 с адреса 127.0.0.1 (слишком часто)', null, { timeout: 5000 });

  // The long surname is cut; class, surname, points and mark stay on the screen.
  const layout = await page.evaluate(() => {
    const row = Array.from(document.querySelectorAll('#results tbody tr'))
      .find((tr) => tr.children[3].title.length > 100);
    const cells = Array.from(row.children, (cell) => cell.getBoundingClientRect().right);
    const surname = row.children[3];
    return { rights: cells, width: window.innerWidth, cut: surname.scrollWidth > surname.clientWidth,
      title: surname.title, pageWidth: document.documentElement.scrollWidth };
  });
  check(layout.title === LONG_SURNAME, 'tooltip lacks the whole surname');
  check(layout.cut, 'long surname not cut');
  check(layout.rights.slice(2, 6).every((right) => right <= layout.width),
    'a key column is off the screen: ' + layout.rights + ' of ' + layout.width);
  check(layout.pageWidth <= layout.width, 'page scrolls sideways: ' + layout.pageWidth);
  if (outputDir) {
    fs.mkdirSync(outputDir, { recursive: true });
    const before = problems.length;
    await page.screenshot({ path: path.join(outputDir, `collector-1024-${engine}.png`),
      fullPage: true, caret: 'initial' });
    // Under WebDriver BiDi the screenshot itself adds a style element, which the page's
    // CSP rightly refuses: that report is the harness's, not the page's.
    if (engine === 'firefox') problems.splice(before);
  }

  // Hide the second result, see it among the hidden ones with the record, restore it. The
  // table is drawn again between the press and the release of the click, as when a new result
  // comes in meanwhile: the click must still reach the button.
  await clickAcrossRedraw(page, '#results tbody tr:has-text("Петров") button',
    () => render(new Set()));
  await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 1,
    null, { timeout: 5000 });
  await page.waitForFunction(() => !document.getElementById('log-section').hidden, null,
    { timeout: 5000 });
  check(/teacher@127\.0\.0\.1 скрыл\(а\): row \d+/.test(await page.textContent('#log')),
    'no record of the hide: ' + await page.textContent('#log'));
  const exported = await page.evaluate(async () =>
    (await fetch(document.getElementById('json').href)).json());
  check(exported.length === 1 && exported[0].user === LONG_SURNAME, 'hidden row exported');
  await page.check('#show-hidden');
  await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 1 &&
    document.querySelector('#results tbody').textContent.includes('Петров'), null,
  { timeout: 5000 });
  await page.click('#results tbody tr button');
  await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 0 &&
    /вернул/.test(document.getElementById('log').textContent), null, { timeout: 5000 });
  await page.uncheck('#show-hidden');
  await page.waitForFunction(() => document.querySelectorAll('#results tbody tr').length === 2,
    null, { timeout: 5000 });

  // The collector goes away: a lost connection. It comes back with another password: a
  // refused login, not a lost connection.
  await stopCollector(first.child);
  const offline = await statusOf(page, 'offline');
  check(offline.startsWith('Нет связи'), 'lost connection shown as: ' + offline);
  const second = await startCollector(collectorPath, workDir, PASSWORD + '-new',
    ['--listen', '127.0.0.1:' + port], cleanups);
  check(second.port === port, 'collector came back on another port');
  const refused = await statusOf(page, 'login');
  check(refused.startsWith('Вход не принят'), 'refused login shown as: ' + refused);
  check(elsewhere.length === 0, 'the page asked for ' + elsewhere.join(', '));
  check(problems.length === 0, 'page errors: ' + problems.join(' | '));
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
