// A thousand rapid clicks and typed texts from the page, some while a run is
// working: the page, /api/state and `show` agree afterwards and the host goes on.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, launchBrowser, until, noChromium } from './host.mjs';

let host, browser, page;

before(async () => {
  if (noChromium) return;
  host = await startHost();
  browser = await launchBrowser();
  page = await browser.newPage();
  await page.goto(host.url);
  await page.getByRole('region', { name: 'Identification and adaptive control: demonstrations' }).waitFor();
});

after(async () => {
  await browser?.close();
  await host?.stop();
});

const printed = () => page.getByLabel('Printed output').textContent();

async function runAndWait(statement, mark) {
  const line = page.getByLabel('Statement');
  await line.fill(`${statement}; disp('${mark}')`);
  await line.press('Enter');
  await until(async () => (await printed()).includes(`\n${mark}\n`), mark, 240000);
}

// `show`'s listing read back: window name, title, front, and each field's text.
function parseShow(text) {
  const windows = [];
  for (const line of text.split('\n')) {
    let m = /^Window (\S+) "(.*)"( \(front\))?$/.exec(line);
    if (m) windows.push({ name: m[1], title: m[2], front: !!m[3], fields: {} });
    else if ((m = /^ {2}(edit\d+) {2}.*?\[(.*)\]$/.exec(line))) windows.at(-1).fields[m[1]] = m[2];
  }
  return windows;
}

test('a thousand rapid clicks and typed texts leave the model consistent', { skip: noChromium, timeout: 600000 }, async t => {
  // From the launcher to the identification window, by clicks.
  await page.getByRole('button', { name: 'Identification of a plant...' }).click();
  await page.getByRole('button', { name: 'Identification with given test frequencies' }).click();
  const brantil = page.getByRole('region', { name: 'Finite-frequency identification of a plant' });
  await brantil.waitFor();
  // The menu beside it, and a run of a second or less working while the storm begins.
  await page.getByLabel('Statement').fill('virtane');
  await page.getByLabel('Statement').press('Enter');
  await page.getByRole('region', { name: 'Identification demonstrations' }).waitFor();
  await brantil.getByLabel('Sampling time', { exact: true }).fill('0.0001');
  await brantil.getByLabel('Identification time, periods of the lowest frequency', { exact: true }).fill('20');
  await brantil.getByRole('button', { name: 'Run' }).click();
  await page.getByRole('button', { name: 'Stop' }).waitFor();

  // Each step clicks or types into whatever the page shows at that moment.
  const steps = await page.evaluate(async () => {
    let seed = 12345;
    const rand = n => ((seed = (Math.imul(seed, 1103515245) + 12345) >>> 0) >>> 16) % n;
    // None of them makes a run long (a tiny frequency or step would).
    const texts = ['h', '', '2Y(2)+Y=U', "it's; 1 2", 'Идентификация', '-1', '[1 2', '0.5;1.5', '2'];
    const buttons = ['Run', 'Clear fields', 'Back to the menu', 'Identification with given test frequencies'];
    let clicks = 0, typed = 0, whileBusy = 0, reopening = false;
    for (let k = 0; clicks + typed < 1000 && k < 20000; k++) {
      await new Promise(r => setTimeout(r, 3));
      const busy = document.getElementById('status').dataset.state === 'busy';
      // A run that fails after closing its window leaves none: open one again.
      if (!document.querySelector('section.window')) {
        if (!reopening) {
          document.getElementById('console-line').value = 'brantil';
          document.getElementById('console-form').requestSubmit();
        }
        reopening = true;
        continue;
      }
      reopening = false;
      const fields = [...document.querySelectorAll('section.window .field')];
      if (rand(10) < 6 && fields.length) {
        const f = fields[rand(fields.length)];
        f.value = texts[rand(texts.length)];
        f.dispatchEvent(new Event('change'));
        typed++;
      } else {
        const name = buttons[rand(buttons.length)];
        const b = [...document.querySelectorAll('section.window button.push')].find(e => e.textContent === name);
        if (!b) continue;
        b.click();
        clicks++;
      }
      if (busy) whileBusy++;
    }
    return { clicks, typed, whileBusy };
  });
  t.diagnostic(`storm: ${JSON.stringify(steps)}`);
  assert.ok(steps.clicks > 0 && steps.typed > 0 && steps.whileBusy > 0, JSON.stringify(steps));

  // Everything sent is done once a statement sent after it has printed.
  await runAndWait('show', 'storm over');
  const text = await printed();
  const listing = text.slice(text.lastIndexOf('>> show'));
  const state = await host.state();
  assert.equal(state.busy, false);

  const fromShow = parseShow(listing);
  const fromState = [...state.windows].reverse().map((w, i) => ({
    name: w.name,
    title: w.title,
    front: i === 0,
    fields: Object.fromEntries(w.controls.filter(c => c.kind === 'edit').map(c => [c.tag, c.string])),
  }));
  assert.deepEqual(fromState, fromShow);
  assert.equal(state.front, state.windows.at(-1)?.handle ?? 0);

  // The page shows what the model holds.
  await until(async () => {
    const shown = await page.evaluate(() => [...document.querySelectorAll('section.window')].map(w => ({
      handle: Number(w.dataset.handle),
      front: w.getAttribute('aria-current') === 'true',
      fields: Object.fromEntries([...w.querySelectorAll('.field')].map(f => [f.dataset.tag, f.value])),
      dialogs: document.querySelectorAll(`[role=alertdialog][data-window="${w.dataset.handle}"]`).length,
    })));
    const expected = [...state.windows].sort((a, b) => a.handle - b.handle).map(w => ({
      handle: w.handle,
      front: w.handle === state.front,
      fields: Object.fromEntries(w.controls.filter(c => c.kind === 'edit').map(c => [c.tag, c.string])),
      dialogs: state.dialogs.filter(d => d.window === w.handle).length,
    }));
    assert.deepEqual(shown, expected);
    const allDialogs = await page.getByRole('alertdialog').count();
    assert.equal(allDialogs, state.dialogs.length);
    return true;
  }, 'the page to match the model', 10000);

  // The host goes on.
  await runAndWait('1+1', 'still here');
  assert.equal(host.proc.exitCode, null);
});
