// Puts the page together as one file: the style, the worker (tq's library
// with its WebAssembly inlined, fflate, the worker's own script) and the
// page's script, with a Content-Security-Policy that lets in only these
// inline pieces, by their hashes, and no request of any kind.
'use strict';
const fs = require('fs');
const path = require('path');
const crypto = require('crypto');

const [core, out] = process.argv.slice(2);
const web = __dirname;
const read = (name) => fs.readFileSync(path.join(web, name), 'utf8');
const fflate = fs.readFileSync(path.join(web, 'node_modules', 'fflate', 'umd', 'index.js'), 'utf8');

const css = read('page.css');
const script = read('page.js');
const workerSource = [fs.readFileSync(core, 'utf8'), fflate, read('worker.js')].join('\n;\n');
// Inside a script element nothing may end it or open a comment.
for (const [name, text] of [['the worker', workerSource], ['the script', script], ['the style', css]]) {
  if (/<\/(script|style)|<!--/i.test(text)) {
    throw new Error(name + ' holds text that would end its element');
  }
}
const hash = (text) => "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";
const csp = [
  "default-src 'none'",
  "script-src " + hash(script) + " 'wasm-unsafe-eval'",
  "worker-src blob:",
  "style-src " + hash(css),
  "img-src 'none'",
  "connect-src 'none'",
  "form-action 'none'",
  "base-uri 'none'",
].join('; ');
const html = read('page.html')
  .replace('@CSP@', () => csp)
  .replace('@CSS@', () => css)
  .replace('@WORKER@', () => workerSource)
  .replace('@SCRIPT@', () => script);
fs.writeFileSync(out, html);
