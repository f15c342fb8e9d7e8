// SPDX-License-Identifier: GPL-2.0-or-later
// What the browser keeps for the page, shared by its tabs: one Web Lock an issue, under which a
// tab claims a save's name and keeps the file, so that two tabs saving at once take two names;
// and the request that the browser keep the page's storage rather than clear it when short of
// space.

// The issue's lock, held from hold() until release(); without Web Locks (an old browser, a
// page not served over https or from localhost) holding does nothing.
export class IssueLock {
  constructor(issueKey) {
    this.name = `klv5 ${issueKey}`;
    this.release_ = null;
    this.holding_ = null;
  }

  get held() {
    return this.release_ !== null;
  }

  // Resolves once this tab holds the lock (at once when it does already).
  hold() {
    if (!navigator.locks) return Promise.resolve();
    this.holding_ ??= new Promise((held) => {
      navigator.locks.request(this.name, () => new Promise((release) => {
        this.release_ = release;
        held();
      }));
    });
    return this.holding_;
  }

  release() {
    const release = this.release_;
    this.release_ = null;
    this.holding_ = null;
    if (release) release();
  }

  // work() under the lock: at once when this tab holds it, else once it is its turn.
  run(work) {
    if (!navigator.locks || this.held) return Promise.resolve().then(work);
    return navigator.locks.request(this.name, work);
  }
}

// Asks the browser to keep the page's storage; resolves true when it will (or did already),
// false when it refused, null when it offers no such promise.
export async function askToKeepStorage() {
  if (!navigator.storage || !navigator.storage.persist) return null;
  try {
    if (await navigator.storage.persisted()) return true;
    return await navigator.storage.persist();
  } catch {
    return false;
  }
}
