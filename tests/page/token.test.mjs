// The page's token stays with the page: it works from its tokened address
// (reloaded too) with no cookie, and another server on the loopback, visited
// in the same browser after it, receives the token in no header.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startHost, launchBrowser, noChromium } from './host.mjs';

const LAUNCHER = 'Identification and adaptive control: demonstrations';
let host, browser, other;
const seen = [];

before(async () => {
  if (noChromium) return;
  host = await startHost();
  browser = await launchBrowser();
  other = http.createServer((req, res) => {
    seen.push(req.headers);
    res.setHeader('Content-Type', 'text/html');
    res.end('<!doctype html><img src="/pixel.png"><script>fetch("/data", { credentials: "include" })</script>');
  });
  await new Promise(resolve => other.listen(0, '127.0.0.1', resolve));
});

after(async () => {
  await browser?.close();
  await host?.stop();
  other?.close();
});

test('another loopback server visited after the page receives no token', { skip: noChromium }, async () => {
  const page = await browser.newPage();
  const launcher = page.getByRole('region', { name: LAUNCHER, exact: true });
  await page.goto(host.url);
  await launcher.waitFor({ state: 'visible', timeout: 30000 });
  await page.reload();
  await launcher.waitFor({ state: 'visible', timeout: 30000 });
  assert.deepEqual(await browser.cookies(host.base), []);
  const there = `http://127.0.0.1:${other.address().port}/`;
  await page.evaluate(to => (location.href = to), there);
  await page.waitForURL(there);
  const later = await browser.newPage();
  await later.goto(there);
  for (let k = 0; k < 100 && seen.length < 6; k++) await new Promise(r => setTimeout(r, 50));
  assert.ok(seen.length >= 2, `the other server saw ${seen.length} requests`);
  for (const headers of seen) assert.ok(!JSON.stringify(headers).includes(host.token), JSON.stringify(headers));
});
