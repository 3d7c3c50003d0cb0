// Drives headless Chromium through the client pages: serves the viewers, the
// pages and a test's files on 127.0.0.1, opens each page at the view asked
// for and saves what it shows as a PNG.
//
//   node clients.mjs JOBS.json
//
// JOBS.json: {"data": DIR, "width": W, "height": H, "shots": [{"page":
// "pannellum.html", a file under DIR as "/data/NAME.html" or a file:// URL, "yaw": Y,
// "pitch": P, "hfov": F, "out": PATH.png, "base": where the page finds its
// files (default "/data", DIR itself)}]}. Exit status 0 when every shot
// was saved; otherwise one line on standard error for the first failure.
// A shot may add "query": {more parameters for the page} and "result":
// PATH.json, to save what the page leaves in window.result instead of a
// picture.
import http from 'node:http';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const jobs = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const roots = { '/modules/': path.join(here, 'node_modules'), '/pages/': path.join(here, 'pages'), '/data/': jobs.data };
const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.css': 'text/css',
  '.json': 'application/json', '.jpg': 'image/jpeg', '.png': 'image/png' };

const server = http.createServer((request, response) => {
  const url = decodeURIComponent(new URL(request.url, 'http://x').pathname);
  for (const [prefix, root] of Object.entries(roots)) {
    if (!url.startsWith(prefix)) continue;
    const file = path.join(root, url.slice(prefix.length));
    if (!file.startsWith(root)) break;
    fs.readFile(file, (error, body) => {
      if (error) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(body);
    });
    return;
  }
  response.writeHead(404);
  response.end();
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const port = server.address().port;

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'omniremap-chromium-'));
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
  // WebGL without a GPU: the software renderer behind ANGLE.
  '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
  `--window-size=${jobs.width},${jobs.height}`];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
let status = 0;
const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', args,
  headless: true, defaultViewport: { width: jobs.width, height: jobs.height, deviceScaleFactor: 1 } });
try {
  for (const shot of jobs.shots) {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(String(e)));
    if (process.env.CLIENTS_DEBUG) page.on('console', (m) => process.stderr.write('console: ' + m.text() + '\n'));
    page.on('requestfailed', (r) => problems.push('cannot load ' + r.url()));
    page.on('response', (r) => { if (r.status() >= 400 && !r.url().endsWith('/favicon.ico')) problems.push(`${r.status()} for ${r.url()}`); });
    const where = shot.page.startsWith('/') ? shot.page : '/pages/' + shot.page;
    const query = new URLSearchParams({ data: shot.base || '/data', yaw: shot.yaw, pitch: shot.pitch, hfov: shot.hfov,
      ...(shot.query || {}) });
    // A page opened as a file, as a reader double-clicks it, or served.
    await page.goto(shot.page.startsWith('file://') ? `${shot.page}?${query}` : `http://127.0.0.1:${port}${where}?${query}`);
    await page.waitForFunction('window.loaded || window.failure', { timeout: 20000 }).catch((e) => { throw new Error(e.message + ' ' + problems.join('; ')); });
    const failure = await page.evaluate('window.failure');
    if (failure) throw new Error(`${shot.page}: ${failure}`);
    // The tiles of the finest level come in after the first frame.
    await page.waitForNetworkIdle({ idleTime: 1500, timeout: 60000 });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    if (problems.length) throw new Error(`${shot.page}: ${problems[0]}`);
    if (shot.result) fs.writeFileSync(shot.result, JSON.stringify(await page.evaluate('window.result')));
    else await page.screenshot({ path: shot.out, type: 'png' });
    await page.close();
  }
} catch (error) {
  process.stderr.write(`clients.mjs: ${error.message.split('\n')[0]}\n`);
  status = 1;
} finally {
  await browser.close();
  server.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
process.exit(status);
