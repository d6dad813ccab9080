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

  await t.test('a double-click on Run or a menu button acts once, with no error for the second click', async () => {
    const runs = async () => (await printed()).split('Выполнение brantil:').length;
    const before = await runs();
    await win(BRANTIL).getByRole('button', { name: 'Run', exact: true }).dblclick();
    await until(async () => (await runs()) === before + 1 && !(await host.state()).busy && (await windowNames()).includes('brantil'),
      'the run and its fresh window');
    await win(BRANTIL).getByRole('button', { name: 'Back to the menu', exact: true }).dblclick();
    await shows(IDENT_MENU);
    await until(async () => !(await host.state()).busy, 'the host idle');
    assert.equal(await runs(), before + 1);
    assert.ok(!(await printed()).includes('There is no open window with this handle.'), await printed());
    assert.deepEqual(await windowNames(), ['virtane']);
    await go(IDENT_MENU, 'Identification with given test frequencies', BRANTIL);
    await gone(IDENT_MENU);
  });

  await t.test('a bad sampling time gives its dialog in view, and OK or Escape closes it', async () => {
    // At 800x600 the window is taller than the view: its Run is reached by scrolling.
    await page.setViewportSize({ width: 800, height: 600 });
    const field = win(BRANTIL).getByLabel('Sampling time', { exact: true });
    const run = win(BRANTIL).getByRole('button', { name: 'Run', exact: true });
    const surface = page.locator('.surface');
    const dialog = page.getByRole('alertdialog', { name: 'Error' });
    const inView = async () => {
      const [d, v] = [await dialog.boundingBox(), await surface.boundingBox()];
      return d.y >= v.y && d.y + d.height <= v.y + v.height && d.x >= v.x && d.x + d.width <= v.x + v.width;
    };
    for (const close of [() => dialog.getByRole('button', { name: 'OK' }).click(), () => page.keyboard.press('Escape')]) {
      await field.fill('h');
      await run.scrollIntoViewIfNeeded();
      await run.click();
      await dialog.waitFor();
      assert.ok(await inView(), `the dialog at ${JSON.stringify(await dialog.boundingBox())} outside the view`);
      await surface.evaluate(e => (e.scrollTop = 0));
      assert.ok(await inView(), 'the dialog scrolled out of the view');
      assert.equal(await dialog.locator('p').textContent(), 'Sampling time not correct');
      const s = await host.state();
      assert.equal(s.windows[0].controls.find(c => c.tag === 'edit2').string, 'h');
      assert.equal(s.dialogs.length, 1);
      await shot(page, 'dialog-800x600');
      await close();
      await dialog.waitFor({ state: 'detached' });
      assert.deepEqual((await host.state()).dialogs, []);
    }
    // A long line wraps in the console.
    const long = 'abcdefghi '.repeat(30).trim();
    await runStatement(`error('${long}')`);
    await printedSoon(`Error: ${long}\n`, 'the long error');
    const consoleText = page.getByLabel('Printed output');
    const [scrollWidth, clientWidth] = await consoleText.evaluate(e => [e.scrollWidth, e.clientWidth]);
    assert.ok(scrollWidth <= clientWidth, `the console ${scrollWidth} wide in ${clientWidth}`);
    await shot(page, 'console-800x600');
    // At 600x400 the window is wider than its area, which scrolls sideways to its right edge.
    await page.setViewportSize({ width: 600, height: 400 });
    await surface.evaluate(e => (e.scrollLeft = e.scrollWidth));
    const right = await win(BRANTIL).evaluate(w => {
      const edge = e => e.getBoundingClientRect().right;
      const button = [...w.querySelectorAll('button.push')].find(b => b.textContent === 'Close');
      return { button: edge(button), window: edge(w), view: edge(document.querySelector('.surface')) };
    });
    assert.ok(right.button <= right.window && right.window <= right.view, `the window's right edge cut off: ${JSON.stringify(right)}`);
    await shot(page, 'window-600x400');
    await surface.evaluate(e => (e.scrollLeft = 0));
    await page.setViewportSize({ width: 1400, height: 900 });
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

  await t.test('a new plot has no title of the earlier one, and a NaN splits its line', async () => {
    await runStatement('y = 1:10; y(5) = NaN; plot(y)');
    const figure = page.getByRole('img', { name: 'Figure 1', exact: true });
    await figure.waitFor();
    assert.equal(await figure.locator('text.plot-title').count(), 0);
    assert.equal(await page.getByText('Amplitude', { exact: true }).count(), 0);
    const pieces = await figure.locator('polyline').evaluateAll(ls => ls.map(l => l.getAttribute('points').split(' ').length));
    assert.deepEqual(pieces, [4, 5]);
  });

  await t.test('every x-y pair is drawn', async () => {
    await runStatement("t = 0:0.1:6; plot(t, sin(t), t, cos(t)); title('Two pairs')");
    const figure = page.getByRole('img', { name: 'Two pairs' });
    await figure.waitFor();
    const strokes = await figure.locator('polyline').evaluateAll(ls => ls.map(l => l.getAttribute('stroke')));
    assert.equal(strokes.length, 2);
    assert.notEqual(strokes[0], strokes[1]);
    await printedSoon('[figure 1: plot of 2 series, 61 points]\n', 'the two series');
  });

  await t.test('axes span their data; one point is a marker; the figure takes the width it is given', async () => {
    // The x axis's labels, and where the first and last points lie across the plot (0 to 1).
    const drawn = async statement => {
      await runStatement(`${statement}; title('${statement}')`);
      const figure = page.getByRole('img', { name: statement });
      await figure.waitFor();
      return figure.evaluate(svg => {
        const area = svg.querySelector('rect.plot-area').getBBox();
        const points = [...svg.querySelectorAll('polyline')].flatMap(l => l.getAttribute('points').split(' ').map(p => Number(p.split(',')[0])));
        return {
          ticks: [...svg.querySelectorAll('g.ticks text[text-anchor="middle"]')].map(t => t.textContent),
          ends: points.length ? [points[0], points[points.length - 1]].map(x => +((x - area.x) / area.width).toFixed(2)) : [],
          markers: svg.querySelectorAll('circle.marker').length,
        };
      });
    };
    const five = await drawn('plot(5)');
    assert.equal(five.markers, 1);
    const ten = await drawn('plot(1:10)');
    assert.deepEqual(ten.ends, [0, 1]);
    assert.deepEqual(ten.ticks, ['2', '4', '6', '8', '10']);
    const log = await drawn('semilogx([2 3 4 5], [1 2 3 4])');
    assert.deepEqual(log.ends, [0, 1]);
    assert.ok(['2', '3', '5'].every(t => log.ticks.includes(t)), `ticks ${log.ticks}`);
    await page.setViewportSize({ width: 1920, height: 1080 });
    const figure = page.getByRole('img', { name: 'semilogx([2 3 4 5], [1 2 3 4])' });
    // Drawn anew for the wider view at its size there (its text not scaled), within its area.
    const { f, area } = await until(() => figure.evaluate(svg => {
      const f = svg.getBoundingClientRect(), area = document.querySelector('.surface').getBoundingClientRect();
      return f.width > 900 && Math.round(f.width) === svg.viewBox.baseVal.width && { f: { x: f.x, width: f.width }, area: { x: area.x, width: area.width } };
    }), 'the figure drawn as wide as its area', 5000);
    assert.ok(f.x + f.width <= area.x + area.width, `the figure ${JSON.stringify(f)} past its area ${JSON.stringify(area)}`);
    await shot(page, 'figure-1920x1080');
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  await t.test('tick labels of very small and very large values fit the figure', async () => {
    for (const [statement, exps] of [
      ['plot([1 2 3], [2e-7 5e-7 3e-7])', ['×10-7']],
      ['plot([1 2 3] * 1e9, [123456.7 123456.9 123457.2])', ['×109', '×105']],
      ['plot([-1 1] * 1e-5, [-3e12 4e12])', ['×10-5', '×1012']],
      ['plot([0.001 0.002], [99999 100001])', ['×105']],
    ]) {
      await runStatement(`${statement}; title('${statement}')`);
      const figure = page.getByRole('img', { name: statement });
      await figure.waitFor();
      const { width, height, plot, labels } = await figure.evaluate(svg => {
        const area = svg.querySelector('rect.plot-area').getBBox();
        return {
          width: svg.viewBox.baseVal.width,
          height: svg.viewBox.baseVal.height,
          plot: { x: area.x, y: area.y, w: area.width, h: area.height },
          labels: [...svg.querySelectorAll('g.ticks text')].map(t => {
            const b = t.getBBox();
            return { text: t.textContent, axis: t.getAttribute('text-anchor'), x: b.x, y: b.y, w: b.width, h: b.height };
          }),
        };
      });
      for (const l of labels) {
        assert.ok(l.x >= 0 && l.x + l.w <= width && l.y >= 0 && l.y + l.h <= height, `${statement}: ${JSON.stringify(l)} outside the figure`);
        assert.ok(l.x + l.w <= plot.x || l.y >= plot.y + plot.h || l.y + l.h <= plot.y, `${statement}: ${JSON.stringify(l)} over the plot`);
      }
      const texts = labels.map(l => l.text);
      for (const e of exps) assert.ok(texts.includes(e), `${statement}: ${e} in ${texts}`);
      for (const axis of ['middle', 'end']) {  // the x axis's labels, the y axis's
        const ticks = labels.filter(l => l.axis === axis).map(l => l.text);
        assert.equal(new Set(ticks).size, ticks.length, `${statement}: labels ${ticks} repeat`);
      }
    }
    await shot(page.locator('figure').first(), 'figure-exponents');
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

  await t.test('pause shows Continue, and Enter in the empty line goes on too; Stop interrupts a working statement', async () => {
    const cont = page.getByRole('button', { name: 'Continue' });
    for (const [word, goOn] of [['went on', () => cont.click()], ['on by Enter', () => page.getByLabel('Statement').press('Enter')]]) {
      await runStatement(`pause; disp('${word}')`);
      await cont.waitFor();
      assert.match(await page.getByRole('status').textContent(), /press Continue/);
      await printedSoon(`>> pause; disp('${word}')\n[paused: press Continue to go on]\n`, 'the pause said in the console');
      await goOn();
      await printedSoon(`${word}\n`, 'the statement after pause');
      await cont.waitFor({ state: 'hidden' });
    }

    await runStatement('while 1, end');
    const stop = page.getByRole('button', { name: 'Stop' });
    await stop.waitFor();
    await stop.click();
    await printedSoon('Interrupted.', 'the interrupt');
    await stop.waitFor({ state: 'hidden' });
    await runStatement('1+1');
    await printedSoon('ans =\n\n     2\n', 'the host going on');
  });

  await t.test('Stop drops a click that waited behind the work', async () => {
    await runStatement('while 1, end');
    const stop = page.getByRole('button', { name: 'Stop' });
    await stop.waitFor();
    const queued = page.waitForResponse(r =>
      r.url().includes('/api/action') && r.request().postData().includes('"press"'));
    await click(ADAPT_MENU, 'Back to the launcher');
    await queued;
    await stop.click();
    await printedSoon('Stop: 1 queued action dropped.', 'the dropped click');
    await stop.waitFor({ state: 'hidden' });
    await runStatement("disp('after stop')");
    await printedSoon('after stop\n', 'the host going on');
    assert.deepEqual(await windowNames(), ['sorbelle']);
  });

  await t.test('work under way: no "No window is open.", the bar counts what waits, the windows show busy', async () => {
    const status = page.getByRole('status'), bar = page.locator('header');
    const idleHeight = (await bar.boundingBox()).height;
    await runStatement('close all; pause(1.5); sorbelle; pause(3)');
    await until(async () => !(await page.locator('section.window').count()), 'the windows closed by the work');
    assert.equal(await page.getByText('No window is open.').isVisible(), false);
    assert.match(await status.textContent(), /^Working…$/);
    assert.equal((await bar.boundingBox()).height, idleHeight);
    await shows(ADAPT_MENU);
    const back = win(ADAPT_MENU).getByRole('button', { name: 'Back to the launcher', exact: true });
    assert.equal(await back.evaluate(e => getComputedStyle(e).cursor), 'progress');
    await back.click();
    await page.getByRole('status').filter({ hasText: /^Working… 1 waiting$/ }).waitFor();
    await shot(page, 'waiting');
    await shows(LAUNCHER);
    await page.getByRole('status').filter({ hasText: /^Ready$/ }).waitFor();
    const exit = win(LAUNCHER).getByRole('button', { name: 'Exit', exact: true });
    assert.notEqual(await exit.evaluate(e => getComputedStyle(e).cursor), 'progress');
    await go(LAUNCHER, 'Adaptive control of a plant...', ADAPT_MENU);
  });

  await t.test('Exit closes every window', async () => {
    await click(ADAPT_MENU, 'Back to the launcher');
    await click(LAUNCHER, 'Exit');
    await page.getByText('No window is open.').waitFor();
    assert.deepEqual(await windowNames(), []);
  });

  await t.test('a failed run leaves a way back to the launcher', async () => {
    const back = page.getByRole('button', { name: 'Open the launcher' });
    await back.waitFor();
    await runStatement('brantil');
    await shows(BRANTIL);
    await back.waitFor({ state: 'hidden' });
    for (const [label, value] of [['Disturbance: amplitude of the square wave', '20'],
      ['Identification time, periods of the lowest frequency', '3'], ['Start of filtering, periods of the lowest frequency', '1']])
      await win(BRANTIL).getByLabel(label, { exact: true }).fill(value);
    await click(BRANTIL, 'Run');
    await printedSoon('Error: Объект не устойчив.', 'the failed run');
    await page.getByText('No window is open.').waitFor();
    await shot(page.locator('main'), 'no-window');
    await back.click();
    await shows(LAUNCHER);
    await printedSoon('>> pelmora\n[open pelmora]\n', 'the launcher opened as typing its name does');
    await click(LAUNCHER, 'Exit');
    await gone(LAUNCHER);
  });

  await t.test('a new window or figure outside the view is scrolled into it', async () => {
    await page.setViewportSize({ width: 1400, height: 500 });
    const surface = page.locator('.surface');
    const inView = async locator => {
      const [b, s] = [await locator.boundingBox(), await surface.boundingBox()];
      return b.y >= s.y - 1 && b.y + Math.min(b.height, s.height) <= s.y + s.height + 1;
    };
    await runStatement('virtane');
    await shows(IDENT_MENU);
    await surface.evaluate(e => (e.scrollTop = 0));
    await runStatement("plot(1:3); title('Below the fold')");
    const figure = page.locator('figure', { has: page.getByRole('img', { name: 'Below the fold' }) });
    await figure.waitFor();
    await until(() => inView(figure), 'the figure in view', 5000);
    await surface.evaluate(e => (e.scrollTop = e.scrollHeight));
    await runStatement('sorbelle');
    await shows(ADAPT_MENU);
    await until(() => inView(win(ADAPT_MENU)), 'the window in view', 5000);
    await runStatement('close all');
    await printedSoon('>> close all\n[close sorbelle]\n[close virtane]\n[close figure 1]\n', 'the windows and the figure closed');
    await figure.waitFor({ state: 'detached' });
    await page.setViewportSize({ width: 1400, height: 900 });
  });

  await t.test('a reloaded page rebuilds the whole state', async () => {
    await runStatement("plot(1:3); title('Below the fold')");
    await runStatement('brantil');
    await shows(BRANTIL);
    await until(async () => (await printed()).endsWith('>> brantil\n[open brantil]\n'), 'the statement and its window');
    const before = await printed();
    await page.reload();
    await shows(BRANTIL);
    assert.equal(await printed(), before);
    assert.equal(await page.getByRole('img', { name: 'Below the fold' }).count(), 1);
  });

  await t.test("the figure's close button closes it", async () => {
    await page.getByRole('button', { name: 'Close figure' }).click();
    await page.locator('figure').waitFor({ state: 'detached' });
    await printedSoon('[close figure 1]\n', 'the figure closed');
    assert.deepEqual((await host.state()).figures, []);
  });

  await t.test('the window close button closes the window, and exit ends the host', async () => {
    await win(BRANTIL).getByRole('button', { name: 'Close window' }).click();
    await gone(BRANTIL);
    assert.deepEqual(await windowNames(), []);
    const asked = [];
    page.on('request', r => asked.push(r.url()));
    await runStatement('exit');
    const { code } = await host.exited;
    assert.equal(code, 0);
    await page.getByText('The host has ended').waitFor();
    const after = asked.length;
    await new Promise(r => setTimeout(r, 2000));
    assert.deepEqual(asked.slice(after), [], 'no retries after the host ended');
  });
});

test('a host that ends without a word is shown as ended', { skip: noChromium }, async () => {
  const lone = await startHost();
  const p = await browser.newPage();
  await p.goto(lone.url);
  await p.getByRole('region', { name: LAUNCHER, exact: true }).waitFor();
  lone.proc.kill('SIGKILL');
  await lone.exited;
  await p.getByText('The host has ended').waitFor();
  await p.close();
});
