// A static file server for the site, on the loopback address only: `make serve-web` and the
// browser test use it. Serves GET and HEAD of files under one folder, nothing else; a file the
// build also compressed (FILE.gz beside it) goes compressed to a browser that takes gzip.
//   node web/serve.mjs FOLDER [PORT]      (PORT 0 takes any free port)
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

// The page's own policy (the meta element in index.html) and frame-ancestors, which only a header
// can carry: no other site shows the page in a frame.
export const kContentSecurityPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; img-src 'self' blob: data:; " +
    "connect-src 'self'; worker-src 'self'; manifest-src 'self'; object-src 'none'; base-uri 'none'; " +
    "form-action 'self'; frame-ancestors 'none'";

const kTypes = {
  '.css': 'text/css; charset=utf-8',
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.webmanifest': 'application/manifest+json',
  '.txt': 'text/plain; charset=utf-8',
};

// The file a request path names, or null when it would leave the folder.
function fileFor(root, urlPath) {
  let path;
  try {
    path = decodeURIComponent(urlPath.split('?')[0]);
  } catch {
    return null;
  }
  if (path.includes('\0'))
    return null;
  const file = resolve(root, '.' + (path.endsWith('/') ? path + 'index.html' : path));
  return file === root || file.startsWith(root + sep) ? file : null;
}

export function serve(folder, port = 0) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const send = (status, text) => {
      response.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(request.method === 'HEAD' ? undefined : text);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD')
      return send(405, 'Method not allowed\n');
    const file = fileFor(root, request.url);
    const info = file && (await stat(file).catch(() => null));
    if (!info || !info.isFile())
      return send(404, 'Not found\n');
    // The build's compressed form, FILE.gz, where the browser takes gzip.
    const takesGzip = /(^|[\s,])gzip(\s*;\s*q=(0?\.0*[1-9]|1))?\s*(,|$)/i.test(request.headers['accept-encoding'] ?? '');
    const compressed = takesGzip && (await stat(`${file}.gz`).catch(() => null));
    const sent = compressed?.isFile() ? { path: `${file}.gz`, size: compressed.size, encoding: { 'Content-Encoding': 'gzip' } }
                                      : { path: file, size: info.size, encoding: {} };
    response.writeHead(200, {
      'Content-Type': kTypes[extname(file)] ?? 'application/octet-stream',
      'Content-Length': sent.size,
      ...sent.encoding,
      'Vary': 'Accept-Encoding',
      'Cache-Control': 'no-cache',
      'Content-Security-Policy': kContentSecurityPolicy,
      'X-Content-Type-Options': 'nosniff',
    });
    if (request.method === 'HEAD')
      return response.end();
    createReadStream(sent.path).pipe(response);
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => done({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port = '8080'] = process.argv.slice(2);
  if (!folder || !/^[0-9]{1,5}$/.test(port)) {
    console.error('usage: node web/serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const { url } = await serve(folder, Number(port));
  console.log(`Serving ${resolve(folder)} at ${url} (Ctrl+C ends)`);
}
