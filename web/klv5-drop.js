// SPDX-License-Identifier: GPL-2.0-or-later
// What the visitor dropped on the page, as files: the files themselves, and the files at the
// top of each dropped folder (an issue's folder holds its files side by side; subfolders are
// not looked into).

// Every entry of a folder: readEntries() hands them out in batches until one is empty.
function folderEntries(folder) {
  const reader = folder.createReader();
  const entries = [];
  return new Promise((resolve, reject) => {
    const more = () => reader.readEntries((batch) => {
      if (batch.length === 0) return resolve(entries);
      entries.push(...batch);
      more();
    }, reject);
    more();
  });
}

const fileOf = (entry) => new Promise((resolve, reject) => entry.file(resolve, reject));

// {files, note}: the files to read and, when something dropped could not be read, a sentence
// that says so (empty otherwise). The entries are taken at once: the drop's data is gone once
// its event has been handled.
export async function droppedFiles(dataTransfer) {
  const items = [...(dataTransfer.items || [])].filter((item) => item.kind === 'file');
  const entries = items.map((item) => (item.webkitGetAsEntry ? item.webkitGetAsEntry() : null));
  if (entries.every((entry) => !entry || entry.isFile)) return { files: [...dataTransfer.files], note: '' };
  const files = [];
  let unread = 0;
  for (const [i, entry] of entries.entries()) {
    try {
      if (!entry) {
        const file = items[i].getAsFile();
        if (file) files.push(file);
      } else if (entry.isFile) {
        files.push(await fileOf(entry));
      } else {
        for (const inner of await folderEntries(entry)) {
          if (inner.isFile) files.push(await fileOf(inner));
        }
      }
    } catch {
      ++unread;
    }
  }
  const note = unread ? `The browser did not let the page read ${unread === 1 ? 'a folder' : `${unread} folders`} dropped here. ` : '';
  return { files, note };
}
