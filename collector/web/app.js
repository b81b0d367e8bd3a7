// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
// The teacher's page: asks the collector every second for results newer than those shown,
// and draws the table and the per-class summary. Values from stations are only ever put in
// as text (textContent), never as markup.
//
// Requests go to the page's origin, never to its address as typed: a browser refuses a
// script's request to an address with a password in it (http://t:secret@server/). The
// session cookie that the login left proves who asks.

const POLL_MS = 1000;
const LOGIN_RETRY_MS = 5000;
const LATEST = '9223372036854775807';
const BASE = window.location.origin + window.location.pathname.replace(/[^/]*$/, '');

const MESSAGES = {
  offline: 'Нет связи с сервером результатов, повторяем…',
  login: 'Вход не принят: пароль учителя больше не действует. Обновите страницу (F5) и войдите снова.',
  wait: 'Слишком много неверных паролей с этого компьютера: подождите и обновите страницу.',
  server: 'Сервер результатов ответил ошибкой, повторяем…',
  database: 'База данных недоступна: результаты сейчас не принимаются, повторяем…',
};

class RequestFailure extends Error {
  constructor(kind, status) {
    super(kind + (status ? ' ' + status : ''));
    this.kind = kind;
    this.status = status;
  }
}

const state = {
  date: '',
  group: '',
  collector: '',       // the rows of one collector only; '' for all of them
  followToday: true,
  lastId: 0,
  rows: [],
  generation: 0,
  timer: 0,
  initialised: false,  // the first answer since the last restart is shown
  hidden: false,       // the rows the teacher hid are shown instead, to restore them
  version: null,       // of the hides and restores the rows reflect
  rowNodes: new Map(),     // result id -> its table row, kept while the rows stay shown
  sourceNodes: new Map(),  // station address -> its row in the sources table
};

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

function pointsText(points) {
  return String(points).replace('.', ',');
}

function query(extra) {
  const params = new URLSearchParams();
  params.set('date', state.date);
  if (state.group) params.set('group', state.group);
  if (state.collector) params.set('collector', state.collector);
  if (state.hidden && extra) params.set('hidden', '1');
  for (const [key, value] of Object.entries(extra || {})) params.set(key, value);
  return params.toString();
}

function setStatus(text, offline) {
  const status = document.getElementById('status');
  status.textContent = text;
  status.classList.toggle('offline', Boolean(offline));
}

function updateExportLinks() {
  const params = query();
  for (const kind of ['csv', 'json', 'xlsx']) {
    document.getElementById(kind).href = BASE + 'results.' + kind + '?' + params;
  }
}

// The class list: all classes of the day at first, then the classes of new rows added.
function updateGroups(groups, complete) {
  const select = document.getElementById('group');
  const present = Array.from(select.options, (option) => option.value);
  if (!complete) {
    if (groups.every((group) => present.includes(group))) return;
    groups = Array.from(new Set(present.slice(1).concat(groups)))
      .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
  }
  const wanted = [''].concat(groups);
  if (state.group && !wanted.includes(state.group)) wanted.push(state.group);
  if (present.join('\u0000') === wanted.join('\u0000')) return;
  select.replaceChildren();
  for (const group of wanted) {
    const option = element('option', '', group === '' ? 'Все классы' : group);
    option.value = group;
    select.append(option);
  }
  select.value = state.group;
}

// The collectors that stored results in the shared database; the filter shows once there
// are several.
function updateCollectors(names) {
  const select = document.getElementById('collector');
  const wanted = [''].concat(names);
  if (state.collector && !wanted.includes(state.collector)) wanted.push(state.collector);
  document.getElementById('collector-filter').hidden = wanted.length < 3;
  const present = Array.from(select.options, (option) => option.value);
  if (present.join('\u0000') === wanted.join('\u0000')) return;
  select.replaceChildren();
  for (const name of wanted) {
    const option = element('option', '', name === '' ? 'Все серверы' : name);
    option.value = name;
    select.append(option);
  }
  select.value = state.collector;
}

function markBadge(mark) {
  return element('span', 'mark m' + mark, mark);
}

// A cell that cuts a long text with an ellipsis and shows all of it as a tooltip.
function cutCell(text, className) {
  const td = element('td', 'cut' + (className ? ' ' + className : ''), text);
  td.title = String(text);
  return td;
}

function actionButton(text, title, action) {
  const button = element('button', 'action', text);
  button.type = 'button';
  button.title = title;
  button.addEventListener('click', action);
  return button;
}

function resultRow(row, fresh) {
  const tr = element('tr', (fresh ? 'fresh' : '') + (row.known ? '' : ' unknown'));
  // A result that reached the page only through a station's journal says so.
  const fromJournal = row.source === 'report.log';
  const station = cutCell(fromJournal ? row.station + ' (из журнала)' : row.station, 'station');
  if (!row.known) {
    station.title = row.station + ' — адрес не известен как станция класса';
    station.prepend(element('span', 'stranger', '?'));
  }
  tr.append(
    element('td', '', row.received.slice(11, 19)),
    station,
    cutCell(row.group),
    cutCell(row.user),
    element('td', 'number', pointsText(row.points)));
  const mark = element('td', 'number');
  mark.append(markBadge(row.mark));
  const actions = element('td', 'actions');
  const who = '«' + row.user + '» (' + row.group + ', ' + row.received.slice(11, 19) + ')';
  actions.append(state.hidden
    ? actionButton('Вернуть', 'Показать результат снова', () =>
      changeRows('restore', { id: row.id }, 'Вернуть результат ' + who + '?'))
    : actionButton('Скрыть', 'Убрать результат со страницы и из выгрузок', () =>
      changeRows('hide', { id: row.id }, 'Скрыть результат ' + who +
        '? Он останется в базе, его можно будет вернуть.')));
  tr.append(mark, actions);
  return tr;
}

function rowsFrom(address) {
  return state.rows.filter((row) => row.station === address).length;
}

function sourceRow(address, rows) {
  const tr = element('tr', rows[0].known ? '' : 'unknown');
  const cell = cutCell(address);
  if (!rows[0].known) cell.prepend(element('span', 'stranger', '?'));
  const actions = element('td', 'actions');
  const day = state.date;
  actions.append(state.hidden
    ? actionButton('Вернуть все', 'Показать снова все результаты с адреса за день', () =>
      changeRows('restore', { station: address, date: day },
        'Вернуть все результаты с адреса ' + address + ' за ' + day + '?'))
    : actionButton('Скрыть все', 'Убрать все результаты с адреса за день', () =>
      changeRows('hide', { station: address, date: day }, 'Скрыть все ' + rowsFrom(address) +
        ' результатов с адреса ' + address + ' за ' + day +
        '? Они останутся в базе, их можно будет вернуть.')));
  tr.append(cell, element('td', '', rows[0].known ? 'станция класса' : 'неизвестный адрес'),
    element('td', 'number source-count', rows.length), actions);
  return tr;
}

// Puts exactly `nodes` into `body` in their order, moving only the rows that must move. Rows
// already shown are kept, not rebuilt: a button replaced between the press and the release of
// a click would swallow the click, and new results come in every second during a lesson.
function placeRows(body, nodes) {
  let cursor = body.firstElementChild;
  for (const node of nodes) {
    if (node === cursor) cursor = cursor.nextElementSibling;
    else body.insertBefore(node, cursor);
  }
  while (cursor) {
    const next = cursor.nextElementSibling;
    cursor.remove();
    cursor = next;
  }
}

function keptNode(nodes, key, build) {
  let node = nodes.get(key);
  if (!node) {
    node = build();
    nodes.set(key, node);
  }
  return node;
}

function summaryRow(group, rows) {
  const counts = [0, 0, 0, 0, 0];
  let sum = 0;
  for (const row of rows) {
    counts[row.mark - 1] += 1;
    sum += row.mark;
  }
  const most = Math.max(...counts);
  const bars = element('div', 'bars');
  counts.forEach((count, index) => {
    const bar = element('div', 'bar');
    bar.title = 'Оценка ' + (index + 1) + ': ' + count;
    const fill = element('div', 'fill m' + (index + 1));
    fill.style.height = (most ? Math.round((count / most) * 26) : 0) + 'px';
    bar.append(element('span', '', count || ''), fill, element('span', 'label', index + 1));
    bars.append(bar);
  });
  const tr = element('tr');
  const chart = element('td');
  chart.append(bars);
  tr.append(element('td', '', group === '' ? '(без класса)' : group),
    element('td', 'number', rows.length),
    element('td', 'number', (sum / rows.length).toFixed(2).replace('.', ',')),
    chart);
  return tr;
}

function render(freshIds) {
  const body = document.querySelector('#results tbody');
  const sorted = state.rows.slice().sort((a, b) =>
    b.received.localeCompare(a.received) || b.id - a.id);
  placeRows(body, sorted.map((row) => keptNode(state.rowNodes, row.id,
    () => resultRow(row, freshIds.has(row.id)))));
  document.getElementById('empty').hidden = state.rows.length > 0;
  document.getElementById('empty').textContent = state.hidden
    ? 'За этот день скрытых результатов нет.' : 'За этот день результатов пока нет.';
  document.getElementById('count').textContent = state.rows.length ? '(' + state.rows.length + ')' : '';

  const byGroup = new Map();
  for (const row of state.rows) {
    if (!byGroup.has(row.group)) byGroup.set(row.group, []);
    byGroup.get(row.group).push(row);
  }
  const summary = document.querySelector('#summary tbody');
  const groups = Array.from(byGroup.keys()).sort((a, b) => a.localeCompare(b, 'ru'));
  summary.replaceChildren(...groups.map((group) => summaryRow(group, byGroup.get(group))));

  const byAddress = new Map();
  for (const row of state.rows) {
    if (!byAddress.has(row.station)) byAddress.set(row.station, []);
    byAddress.get(row.station).push(row);
  }
  const addresses = Array.from(byAddress.keys()).sort();
  placeRows(document.querySelector('#sources tbody'), addresses.map((address) => {
    const rows = byAddress.get(address);
    const node = keptNode(state.sourceNodes, address, () => sourceRow(address, rows));
    node.querySelector('.source-count').textContent = String(rows.length);
    return node;
  }));
}

const REFUSAL_TEXT = {
  'not-a-station': 'не из сети станций',
  'too-many': 'слишком часто',
};

// Refused results and wrong passwords since the collector started.
function renderProtection(update) {
  const lines = [];
  for (const refusal of update.refused || []) {
    lines.push('отклонено: ' + refusal.count + ' с адреса ' + refusal.address + ' (' +
      (REFUSAL_TEXT[refusal.reason] || refusal.reason) + ')');
  }
  for (const login of update.logins || []) {
    lines.push('неверный пароль: ' + login.wrong + ' раз с адреса ' + login.address);
  }
  const list = document.getElementById('protection');
  list.replaceChildren(...lines.map((line) => element('li', '', line)));
  document.getElementById('protection-section').hidden = lines.length === 0;
}

const ACTION_TEXT = { hide: 'скрыл(а)', restore: 'вернул(а)' };

function renderLog(log) {
  const list = document.getElementById('log');
  list.replaceChildren(...log.map((record) => element('li', '',
    record.at.slice(0, 10) + ' ' + record.at.slice(11, 19) + ' — ' + record.who + ' ' +
    (ACTION_TEXT[record.action] || record.action) + ': ' + record.target + ' (строк: ' +
    record.rows + ')')));
  document.getElementById('log-section').hidden = log.length === 0;
}

async function request(path, options) {
  let response;
  try {
    response = await fetch(BASE + path, Object.assign({ cache: 'no-store' }, options));
  } catch (error) {
    throw new RequestFailure('offline');
  }
  if (response.status === 401) throw new RequestFailure('login', 401);
  if (response.status === 429) throw new RequestFailure('wait', 429);
  if (response.status === 503) throw new RequestFailure('database', 503);
  if (!response.ok) throw new RequestFailure('server', response.status);
  return response.json();
}

function fetchJson(params) {
  return request('api/results?' + params);
}

// Shows why a request failed; the time until the next try.
function reportFailure(error) {
  const kind = error instanceof RequestFailure ? error.kind : 'server';
  let text = MESSAGES[kind];
  if (kind === 'server' && error.status) text += ' (HTTP ' + error.status + ')';
  setStatus(text, true);
  document.body.dataset.failure = kind;
  return kind === 'login' || kind === 'wait' ? LOGIN_RETRY_MS : POLL_MS;
}

async function changeRows(action, selection, question) {
  if (!window.confirm(question)) return;
  const params = new URLSearchParams(selection);
  try {
    await request('api/' + action + '?' + params.toString(), { method: 'POST' });
  } catch (error) {
    reportFailure(error);
    return;
  }
  restart();
}

async function poll() {
  const generation = state.generation;
  try {
    const update = await fetchJson(query({ after: String(state.lastId) }));
    if (generation !== state.generation) return;
    if (state.followToday && update.today !== state.date) {
      // Midnight passed: the page moves on to the new day.
      setDate(update.today, true);
      return;
    }
    if (state.version !== null && update.version !== state.version) {
      // Rows were hidden or restored (here or on another page): read them again.
      state.version = update.version;
      restart();
      return;
    }
    state.version = update.version;
    if (update.groups) updateGroups(update.groups, true);
    if (update.collectors) updateCollectors(update.collectors);
    if (update.newGroups && update.newGroups.length) updateGroups(update.newGroups, false);
    if (!state.initialised) renderLog(update.log || []);
    renderProtection(update);
    const first = !state.initialised;
    const fresh = new Set();
    for (const row of update.rows) {
      state.rows.push(row);
      state.lastId = Math.max(state.lastId, row.id);
      if (!first) fresh.add(row.id);
    }
    if (update.rows.length || first) render(fresh);
    state.initialised = true;
    setStatus('Обновлено в ' + new Date().toLocaleTimeString('ru-RU'));
    delete document.body.dataset.failure;
    schedule(update.more ? 0 : POLL_MS);
  } catch (error) {
    if (generation !== state.generation) return;
    schedule(reportFailure(error));
  }
}

function schedule(delay) {
  clearTimeout(state.timer);
  state.timer = setTimeout(poll, delay);
}

function restart() {
  state.generation += 1;
  state.version = null;
  state.lastId = 0;
  state.rows = [];
  state.rowNodes.clear();
  state.sourceNodes.clear();
  state.initialised = false;
  updateExportLinks();
  schedule(0);
}

function setDate(date, following) {
  state.date = date;
  state.followToday = following;
  document.getElementById('date').value = date;
  restart();
}

async function loadToday() {
  try {
    const first = await fetchJson('after=' + LATEST);
    setDate(first.today, true);
  } catch (error) {
    setTimeout(loadToday, reportFailure(error));
  }
}

function start() {
  document.getElementById('date').addEventListener('change', (event) => {
    if (!event.target.value) return;
    setDate(event.target.value, false);
  });
  document.getElementById('group').addEventListener('change', (event) => {
    state.group = event.target.value;
    restart();
  });
  document.getElementById('collector').addEventListener('change', (event) => {
    state.collector = event.target.value;
    restart();
  });
  document.getElementById('show-hidden').addEventListener('change', (event) => {
    state.hidden = event.target.checked;
    document.body.classList.toggle('showing-hidden', state.hidden);
    restart();
  });
  document.getElementById('filters').addEventListener('submit', (event) => event.preventDefault());
  loadToday();
}

document.addEventListener('DOMContentLoaded', start);
