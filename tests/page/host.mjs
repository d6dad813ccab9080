// What the browser tests share: the host with its page, plain requests to its
// API, and Debian's chromium driven headless.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const here = path.dirname(new URL(import.meta.url).pathname);
export const repo = path.resolve(here, '../..');
export const artifacts = process.env.PAGE_ARTIFACTS || path.join(repo, 'build/page-artifacts');

// chromium from $CHROMIUM or the PATH; null when it is not installed.
export function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    const p = path.join(dir || '.', 'chromium');
    try {
      fs.accessSync(p, fs.constants.X_OK);
      return p;
    } catch {}
  }
  return null;
}
export const chromiumPath = findChromium();
export const noChromium = chromiumPath ? false : 'chromium not found (install it with scripts/setup): browser tests skipped';

// Starts `fsuite --page --port 0 -e pelmora -i </dev/null` and reads the page's
// address from its first line.
export async function startHost() {
  const exe = process.env.FSUITE || path.join(repo, 'build/bin/fsuite');
  const proc = spawn(exe, ['--page', '--port', '0', '-e', 'pelmora', '-i'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '';
  proc.stdout.setEncoding('utf8');
  proc.stderr.setEncoding('utf8');
  proc.stderr.on('data', d => (err += d));
  const exited = new Promise(resolve => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const first = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no address from the host in 30 s:\n${out}${err}`)), 30000);
    proc.stdout.on('data', d => {
      out += d;
      const nl = out.indexOf('\n');
      if (nl >= 0) {
        clearTimeout(timer);
        resolve(out.slice(0, nl));
      }
    });
    exited.then(e => reject(new Error(`the host ended (${e.code ?? e.signal}) before its address:\n${out}${err}`)));
  });
  const m = /^page: (http:\/\/127\.0\.0\.1:(\d+)\/)\?token=([0-9a-f]{32})$/.exec(first);
  if (!m) throw new Error(`the host's first line is not the page's address: ${JSON.stringify(first)}`);
  const host = {
    url: `${m[1]}?token=${m[3]}`,
    base: m[1].slice(0, -1),
    port: Number(m[2]),
    token: m[3],
    proc,
    exited,
    output: () => out,
    errors: () => err,
    async state() {
      const r = await fetch(`${host.base}/api/state?token=${host.token}`);
      if (!r.ok) throw new Error(`GET /api/state: ${r.status}`);
      return r.json();
    },
    async act(action) {
      const r = await fetch(`${host.base}/api/action?token=${host.token}`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(action),
      });
      return { status: r.status, body: await r.json().catch(() => null) };
    },
    // Ends the host (SIGTERM) unless it has ended; fails on a sanitizer's report
    // or an exit that is not clean.
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill('SIGTERM');
        const t = setTimeout(() => proc.kill('SIGKILL'), 10000);
        await exited;
        clearTimeout(t);
      }
      const { code, signal } = await exited;
      if (/runtime error|Sanitizer/.test(err)) throw new Error(`the host's sanitizer report:\n${err}`);
      if (code !== 0 && signal !== 'SIGTERM') throw new Error(`the host ended with ${code ?? signal}:\n${err}`);
    },
  };
  return host;
}

// Debian's chromium, headless, with a fresh profile; null when it is missing.
export async function launchBrowser() {
  let chromium;
  try {
    ({ chromium } = await import('playwright-core'));
  } catch (e) {
    throw new Error(`playwright-core is not installed in tests/page (scripts/setup runs npm ci there): ${e.message}`);
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'fsuite-page-'));
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args,
    viewport: { width: 1400, height: 900 },
  });
  const close = context.close.bind(context);
  context.close = async () => {
    await close();
    fs.rmSync(profile, { recursive: true, force: true });
  };
  return context;
}

// Polls fn until it returns something truthy; fails naming what was awaited.
export async function until(fn, what, ms = 60000) {
  const end = Date.now() + ms;
  let last;
  for (;;) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what} (last: ${last instanceof Error ? last.message : JSON.stringify(last)})`);
    await new Promise(r => setTimeout(r, 50));
  }
}

// What the host printed for one statement of an end-to-end transcript: the
// lines after ">> STATEMENT" up to the next prompt.
export function printedAfter(transcriptCase, statement) {
  const text = fs.readFileSync(path.join(repo, 'tests/e2e/cases', `${transcriptCase}.out`), 'utf8');
  const start = text.indexOf(`>> ${statement}\n`);
  if (start < 0) throw new Error(`${transcriptCase}.out has no ">> ${statement}"`);
  const from = start + statement.length + 4;
  const end = text.indexOf('\n>> ', from);
  return text.slice(from, end < 0 ? undefined : end + 1);
}

export function saveMeasure(name, text) {
  fs.mkdirSync(artifacts, { recursive: true });
  fs.writeFileSync(path.join(artifacts, `${name}.txt`), `${text}\n`);
}

export const median = xs => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
