// The demonstrations driven from the page as a person would: by the texts
// they see.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import fs from 'node:fs';
import { startHost, launchBrowser, until, printedAfter, noChromium, artifacts, saveMeasure, median } from './host.mjs';

const LAUNCHER = 'Identification and adaptive control: demonstrations';
const IDENT_MENU = 'Identification demonstrations';
const ADAPT_MENU = 'Adaptive control demonstrations';
const BRANTIL = 'Finite-frequency identification of a plant';
const CORDANE = 'Tuned finite-frequency identification of a plant';
const FENWOLD = 'Adaptive control of a plant under a disturbance';

let host, browser, page;
const win = title => page.getByRole('region', { name: title, exact: true });
const click = (title, button) => win(title).getByRole('button', { name: button, exact: true }).click();
const printed = () => page.getByLabel('Printed output').textContent();
const shot = (locator, name) => locator.screenshot({ path: path.join(artifacts, `${name}.png`) });
const windowNames = async () => (await host.state()).windows.map(w => w.name);

async function shows(title) {
  await win(title).waitFor({ state: 'visible', timeout: 60000 });
}
// Clicks a button of one window and waits for another to show.
async function go(from, button, to) {
  await click(from, button);
  await shows(to);
}
async function gone(title) {
  await win(title).waitFor({ state: 'detached', timeout: 60000 });
}
async function printedSoon(text, what) {
  await until(async () => (await printed()).includes(text), what);
}
// Run on the window's initial texts prints what its end-to-end transcript
// shows, and a fresh window opens.
async function runOnInitialTexts(title, name, transcript) {
  await click(title, 'Run');
  await printedSoon(printedAfter(transcript, `press ${name} pushbutton1`), `the ${transcript} transcript`);
  await shows(title);
}
async function runStatement(text) {
  const line = page.getByLabel('Statement');
  await line.fill(text);
  await line.press('Enter');
}

before(async () => {
  if (noChromium) return;
  fs.mkdirSync(artifacts, { recursive: true });
  host = await startHost();
  browser = await launchBrowser();
  page = await browser.newPage();
  page.on('pageerror', e => console.error(`page error: ${e.message}`));
  await page.goto(host.url);
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

test('the demonstrations from the page', { skip: noChromium }, async t => {
  await t.test('the launcher appears, marked as the front window', async () => {
    await shows(LAUNCHER);
    assert.equal(await win(LAUNCHER).getAttribute('aria-current'), 'true');
    assert.deepEqual(await windowNames(), ['pelmora']);
  });

  await t.test('a click changes the window within a few frames', async () => {
    // Launcher -> menu -> launcher, timed in the page from the click to the new window.
    const times = [];
    for (let k = 0; k < 10; k++) {
      for (const [from, button, to] of [[LAUNCHER, 'Identification of a plant...', IDENT_MENU],
        [IDENT_MENU, 'Back to the launcher', LAUNCHER]]) {
        times.push(await page.evaluate(([from, button, to]) => new Promise(resolve => {
          const byTitle = t => document.querySelector(`section.window[aria-label="${t}"]`);
          const b = [...byTitle(from).querySelectorAll('button')].find(e => e.textContent === button);
          const t0 = performance.now();
          new MutationObserver((_, obs) => {
            if (byTitle(to)) { obs.disconnect(); resolve(performance.now() - t0); }
          }).observe(document.getElementById('desktop'), { childList: true });
          b.click();
        }), [from, button, to]));
        await shows(to);
        await gone(from);
      }
    }
    const m = median(times);
    saveMeasure('click-latency', `click to the window's change: median ${m.toFixed(1)} ms, max ${Math.max(...times).toFixed(1)} ms over ${times.length} clicks`);
    t.diagnostic(`click to window change: median ${m.toFixed(1)} ms`);
    assert.ok(m < 500, `median click latency ${m} ms`);
  });

  await t.test('the identification menu and the identification window', async () => {
    await go(LAUNCHER, 'Identification of a plant...', IDENT_MENU);
    await gone(LAUNCHER);
    await go(IDENT_MENU, 'Identification with given test frequencies', BRANTIL);
    await gone(IDENT_MENU);
    assert.equal(await win(BRANTIL).getByLabel('Sampling time', { exact: true }).inputValue(), '0.001');
    await shot(win(BRANTIL), 'brantil');
  });

  await t.test('Run on the initial texts prints the identified equation and opens a fresh window', async () => {
    const before = (await host.state()).windows[0].handle;
    await runOnInitialTexts(BRANTIL, 'brantil', 'identification');
    const s = await host.state();
    assert.deepEqual(s.windows.map(w => w.name), ['brantil']);
    assert.notEqual(s.windows[0].handle, before);
    await shot(page.locator('main'), 'brantil-result');
  });

  await t.test('a bad sampling time gives its dialog, and OK closes it', async () => {
    const field = win(BRANTIL).getByLabel('Sampling time', { exact: true });
    await field.fill('h');
    await click(BRANTIL, 'Run');
    const dialog = page.getByRole('alertdialog', { name: 'Error' });
    await dialog.waitFor();
    assert.equal(await dialog.locator('p').textContent(), 'Sampling time not correct');
    await shot(win(BRANTIL), 'dialog');
    const s = await host.state();
    assert.equal(s.windows[0].controls.find(c => c.tag === 'edit2').string, 'h');
    assert.equal(s.dialogs.length, 1);
    await dialog.getByRole('button', { name: 'OK' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.deepEqual((await host.state()).dialogs, []);
    await field.fill('0.001');
    await field.press('Enter');
    await until(async () => (await host.state()).windows[0].controls.find(c => c.tag === 'edit2').string === '0.001',
      'the typed sampling time in the model');
  });

  await t.test('Back returns to the menu; the tuned window runs', async () => {
    await go(BRANTIL, 'Back to the menu', IDENT_MENU);
    await gone(BRANTIL);
    await go(IDENT_MENU, 'Identification with tuned test signal', CORDANE);
    await runOnInitialTexts(CORDANE, 'cordane', 'tuned');
    await go(CORDANE, 'Back to the menu', IDENT_MENU);
  });

  await t.test('the adaptive window runs', async () => {
    await click(IDENT_MENU, 'Back to the launcher');
    await click(LAUNCHER, 'Adaptive control of a plant...');
    await go(ADAPT_MENU, 'Adaptive control of a plant under a disturbance', FENWOLD);
    await runOnInitialTexts(FENWOLD, 'fenwold', 'adaptive');
    await go(FENWOLD, 'Back to the menu', ADAPT_MENU);
  });

  await t.test('a typed statement runs, and the history brings it back', async () => {
    await runStatement("x = vektor('2;4;8')");
    await printedSoon(`>> x = vektor('2;4;8')\n${printedAfter('calls', "x = vektor('2;4;8')")}`, 'the statement and its result');
    await runStatement("disp('Идентификация')");
    await printedSoon('Идентификация\n', 'Cyrillic as printed');
    const line = page.getByLabel('Statement');
    await line.press('ArrowUp');
    await line.press('ArrowUp');
    assert.equal(await line.inputValue(), "x = vektor('2;4;8')");
    await line.press('ArrowDown');
    assert.equal(await line.inputValue(), "disp('Идентификация')");
    await line.press('ArrowDown');
    assert.equal(await line.inputValue(), '');
  });

  await t.test('semilogx draws an SVG with its title and a logarithmic axis', async () => {
    await runStatement("w = 10 .^ ((-20:20)/10); semilogx(w, 20*log10(1 ./ abs(1 + 1i*w))); title('Amplitude')");
    const figure = page.getByRole('img', { name: 'Amplitude' });
    await figure.waitFor();
    assert.equal(await figure.locator('polyline').count(), 1);
    assert.equal(await figure.locator('text.plot-title').textContent(), 'Amplitude');
    const ticks = await figure.locator('g.ticks text').allTextContents();
    for (const decade of ['10-2', '10-1', '100', '101', '102']) assert.ok(ticks.includes(decade), `tick ${decade} in ${ticks}`);
    await shot(page.locator('figure', { has: figure }), 'figure');
  });

  await t.test('a plot of a million samples is drawn reduced', async () => {
    // Timed in the page, from the statement's Enter to the drawn line.
    const times = [];
    for (const k of [1, 2, 3]) {
      times.push(await page.evaluate(name => new Promise(resolve => {
        const line = document.getElementById('console-line');
        const t0 = performance.now();
        new MutationObserver((_, obs) => {
          if (document.querySelector(`svg[aria-label="${name}"] polyline`)) { obs.disconnect(); resolve(performance.now() - t0); }
        }).observe(document.getElementById('figures'), { childList: true, subtree: true });
        line.value = `plot(1:1e6, sin((1:1e6)/1e4)); title('${name}')`;
        document.getElementById('console-form').requestSubmit();
      }), `A million samples ${k}`));
    }
    const figure = page.getByRole('img', { name: 'A million samples 3' });
    const n = (await figure.locator('polyline').getAttribute('points')).split(' ').length;
    assert.ok(n > 100 && n <= 4000, `${n} points drawn`);
    const m = median(times);
    saveMeasure('figure-draw', `plot of 10^6 samples, from Enter to the drawn SVG: median ${m.toFixed(0)} ms of ${times.map(x => x.toFixed(0)).join(', ')} (${n} points drawn)`);
    t.diagnostic(`10^6-sample plot drawn in ${m.toFixed(0)} ms (${n} points)`);
  });

  await t.test('pause shows Continue; Stop interrupts a working statement', async () => {
    await runStatement("pause; disp('went on')");
    const cont = page.getByRole('button', { name: 'Continue' });
    await cont.waitFor();
    await cont.click();
    await printedSoon('went on\n', 'the statement after pause');
    await cont.waitFor({ state: 'hidden' });

    await runStatement('while 1, end');
    const stop = page.getByRole('button', { name: 'Stop' });
    await stop.waitFor();
    await stop.click();
    await printedSoon('Interrupted.', 'the interrupt');
    await stop.waitFor({ state: 'hidden' });
    await runStatement('1+1');
    await printedSoon('ans =\n\n     2\n', 'the host going on');
  });

  await t.test('Exit closes every window', async () => {
    await click(ADAPT_MENU, 'Back to the launcher');
    await click(LAUNCHER, 'Exit');
    await page.getByText('No window is open.').waitFor();
    assert.deepEqual(await windowNames(), []);
  });

  await t.test('a reloaded page rebuilds the whole state', async () => {
    await runStatement('brantil');
    await shows(BRANTIL);
    await printedSoon('>> brantil\n[open brantil]\n', 'the statement and its window');
    const before = await printed();
    await page.reload();
    await shows(BRANTIL);
    assert.equal(await printed(), before);
    assert.equal(await page.getByRole('img', { name: 'A million samples 3' }).count(), 1);
  });

  await t.test('the window close button closes the window, and exit ends the host', async () => {
    await win(BRANTIL).getByRole('button', { name: 'Close window' }).click();
    await gone(BRANTIL);
    assert.deepEqual(await windowNames(), []);
    await runStatement('exit');
    const { code } = await host.exited;
    assert.equal(code, 0);
    await page.getByText('Not connected to the host').waitFor();
  });
});
