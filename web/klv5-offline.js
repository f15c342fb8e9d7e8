// SPDX-License-Identifier: GPL-2.0-or-later
// The web edition offline: the service worker that Workbox's build step made (klv5-sw.js)
// keeps the site from the first visit on; the files of the issue read are handed to it as
// soon as it runs, so that the next visit reads them without the network as well.

let registration = null;

// Registers the worker beside this file; resolves with its registration, or null where the
// browser has none (a page not served over https or from localhost).
export function startOffline() {
  if (!('serviceWorker' in navigator)) return Promise.resolve(null);
  registration ??= navigator.serviceWorker.register(new URL('klv5-sw.js', import.meta.url)).catch((e) => {
    console.warn('klv5: no offline copy: ' + e);
    return null;
  });
  return registration;
}

// The worker's own fetch of each URL keeps it, as its routes say (Workbox's CACHE_URLS
// message); what this tab fetched before the worker ran went past it.
export async function keepForOffline(urls) {
  if (!registration || urls.length === 0) return;
  if (!(await registration)) return;
  const ready = await navigator.serviceWorker.ready;
  ready.active?.postMessage({ type: 'CACHE_URLS', payload: { urlsToCache: urls.map(String) } });
}
