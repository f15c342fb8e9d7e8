// SPDX-License-Identifier: GPL-2.0-or-later
// Writes the web edition's service worker, klv5-sw.js, into the site folder with Workbox's
// build step:
//   node make-service-worker.mjs SITE_DIR
// It keeps every file of the site (the page, the reader, the music's worklet, the icons) from
// the first visit on, and the files of each issue read (klv5.dat, klv5.s3m, an ?issue=
// folder's klv5.cfg, and the loading screen, which an export may give an issue of its own)
// once they were fetched: the network first, the kept copy when there is none. A new worker
// waits for the tabs of the old one to close: an update takes effect at the next visit.
import { createRequire } from 'node:module';
import path from 'node:path';

const require = createRequire(import.meta.url);
const { generateSW } = require('workbox-build');

const site = process.argv[2];
if (!site) {
  console.error('usage: node make-service-worker.mjs SITE_DIR');
  process.exit(2);
}

const { count, size, warnings } = await generateSW({
  globDirectory: site,
  globPatterns: ['*.{html,js,css,wasm,png,webmanifest}'],
  globIgnores: ['klv5-sw.js'],
  swDest: path.join(site, 'klv5-sw.js'),
  // The music's worklet is the largest file, near 2 MB.
  maximumFileSizeToCacheInBytes: 8 * 1024 * 1024,
  // index.html?issue=...&script=... is the page all the same.
  ignoreURLParametersMatching: [/.*/],
  directoryIndex: 'index.html',
  inlineWorkboxRuntime: true,
  sourcemap: false,
  mode: 'production',
  cacheId: 'klv5',
  runtimeCaching: [
    {
      urlPattern: ({ url, sameOrigin }) => sameOrigin && /\/(klv5\.(dat|s3m|cfg)|klv5-loading\.bin)$/i.test(url.pathname),
      handler: 'NetworkFirst',
      options: { cacheName: 'klv5-issues' },
    },
  ],
});
for (const warning of warnings) console.warn(`make-service-worker: ${warning}`);
console.log(`make-service-worker: ${count} files kept for offline (${size} bytes)`);
