// The page's worker: tq's library (TqCore, compiled from the project's C++)
// reads the picked File through synchronous slices, so the archive is never
// held whole; zips are made here with fflate, and TQ files laid out here as
// Blobs of the dropped files' own slices.
'use strict';

const reader = new FileReaderSync();
// Pieces as large as tq check reads, so a check costs what a plain read of
// the same bytes costs.
const kPiece = 1024 * 1024;
let core = null;
let archive = null;  // the File opened last
let dropped = [];    // the Files to make a TQ file of

// A read that fails is a short read to the library (which then finds the
// file cut short); the caller keeps the failure and says it instead.
let unreadable = null;
function readInto(file, position, into, length) {
  if (position >= file.size || length <= 0) {
    return 0;
  }
  try {
    const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(position, position + length)));
    core.HEAPU8.set(bytes, into);
    return bytes.length;
  } catch (error) {
    unreadable = unreadable || error;
    return 0;
  }
}

function withText(text, use) {
  const length = core.lengthBytesUTF8(text) + 1;
  const at = core._malloc(length);
  core.stringToUTF8(text, at, length);
  try {
    return use(at);
  } finally {
    core._free(at);
  }
}

function answer(at) {
  const text = core.UTF8ToString(at);
  core._free(at);
  return JSON.parse(text);
}

// Reads the bytes from start to end through streams of slices of 64 MiB:
// their chunks are let go as they are read, where a synchronous read a
// piece left each buffer to the collector (a 3 GiB check held a gigabyte).
// A reader into one buffer of its own (byob) stalled in Chromium.
const kStreamed = 64 * 1024 * 1024;
async function readThrough(file, start, end, progress, stillWanted = () => true) {
  let at = start;
  while (at < end && stillWanted()) {
    const reader = file.slice(at, Math.min(end, at + kStreamed)).stream().getReader();
    const before = at;
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch (error) {
        return at;
      }
      if (chunk.done) {
        break;
      }
      at += chunk.value.length;
      progress(chunk.value.length);
    }
    if (at === before) {
      return at;
    }
  }
  return at;
}

// Reads every member's bytes once, in runs of members lying side by side,
// as tq check does: a member the file cannot give is a failed check.
async function readEveryMember(file, members, progress, stillWanted) {
  const order = members.map((m, k) => ({start: m.start, end: m.start + m.size, k}));
  order.sort((a, b) => a.start - b.start);
  const total = order.reduce((sum, m) => sum + (m.end - m.start), 0);
  let read = 0;
  let done = 0;
  let told = 0;
  const count = (bytes) => {
    done += bytes;
    if (done - told >= 64 * 1024 * 1024) {
      told = done;
      progress(done, total);
    }
  };
  for (let i = 0; i < order.length; ++i) {
    const at = Math.max(read, order[i].start);
    let end = order[i].end;
    while (i + 1 < order.length && order[i + 1].start <= end + 512) {
      end = Math.max(end, order[i + 1].end);
      ++i;
    }
    if (at < end) {
      const reached = await readThrough(file, at, end, count, stillWanted);
      if (!stillWanted()) {
        return {failed: -1};
      }
      if (reached !== end) {
        return {failed: reached};
      }
    }
    read = Math.max(read, end);
  }
  return {failed: -1};
}

// Which opening is the latest: a check of an archive opened before stops.
let opening = 0;

function open(message) {
  archive = message.file;
  const mine = ++opening;
  const started = performance.now();
  unreadable = null;
  const result = withText(archive.name,
                          (name) => answer(core._tq_page_open(name, archive.size, message.layout, message.page)));
  result.readMs = performance.now() - started;
  if (unreadable) {
    postMessage({type: 'failed', problem: 'tq: cannot read ' + result.archive + ': ' + unreadable.message});
    return;
  }
  postMessage({type: 'opened', result});
  if (result.kind !== 'tq' || result.damage !== '' || !message.check) {
    return;
  }
  // The check goes on beside what is asked next.
  checkBytes(archive, result, () => mine === opening);
}

async function checkBytes(file, result, stillWanted) {
  const checkStarted = performance.now();
  const outcome = await readEveryMember(file, result.members,
                                        (done, total) => postMessage({type: 'checking', done, total}), stillWanted);
  if (!stillWanted()) {
    return;
  }
  let problem = '';
  if (outcome.failed >= 0) {
    const holding = result.members.find((m) => m.start <= outcome.failed && outcome.failed < m.start + m.size);
    problem = 'tq: cannot read ' + result.archive + ' in member ' + (holding ? holding.shown : '?') +
              ': the file could not be read';
  }
  postMessage({type: 'checked', problem, ms: performance.now() - checkStarted});
}

// The floor the check is measured against: the whole file, read as the
// check reads it.
async function readAll(message) {
  const started = performance.now();
  await readThrough(message.file, 0, message.file.size, () => {});
  postMessage({type: 'readAll', ms: performance.now() - started});
}

// The zip fflate writes has no ZIP64 records: past 4 GiB its offsets would
// wrap, so such a zip is refused before it is begun.
const kZipLimit = 0xFFFFFFFF;
function zipSize(entries) {
  let size = 22;
  for (const e of entries) {
    const name = new TextEncoder().encode(e.path).length;
    size += 30 + name + e.size + 16 + 46 + name;
  }
  return size;
}

function zip(message) {
  const entries = message.entries;
  const total = entries.reduce((sum, e) => sum + e.size, 0);
  if (zipSize(entries) > kZipLimit || entries.length > 0xFFFF) {
    postMessage({type: 'zipRefused',
                 problem: 'tq: will not zip ' + entries.length + (entries.length === 1 ? ' member' : ' members') +
                          ' of ' + total + ' bytes: the zip would pass 4 GiB, which this zip writer cannot ' +
                          'mark (no ZIP64); save them into a folder, or one at a time'});
    return;
  }
  const parts = [];
  let failure = null;
  const writer = new fflate.Zip((error, chunk, final) => {
    if (error) {
      failure = error;
      return;
    }
    parts.push(chunk);
    if (final) {
      postMessage({type: 'zipped', blob: new Blob(parts, {type: 'application/zip'}), name: message.name});
    }
  });
  let done = 0;
  let told = -1;
  const tell = (index) => {
    const now = Math.floor(done * 100 / Math.max(total, 1));
    if (now !== told || index === entries.length) {
      told = now;
      postMessage({type: 'zipping', done, total, member: index, members: entries.length});
    }
  };
  tell(0);
  entries.forEach((e, index) => {
    const member = new fflate.ZipPassThrough(e.path);
    writer.add(member);
    if (e.size === 0) {
      member.push(new Uint8Array(0), true);
    }
    for (let at = 0; at < e.size; at += kPiece) {
      const want = Math.min(kPiece, e.size - at);
      const bytes = new Uint8Array(reader.readAsArrayBuffer(archive.slice(e.start + at, e.start + at + want)));
      done += bytes.length;
      member.push(bytes, at + want >= e.size);
      tell(index);
    }
    tell(index + 1);
  });
  writer.end();
  if (failure) {
    postMessage({type: 'zipRefused', problem: 'tq: cannot zip: ' + failure.message});
  }
}

function bytesOf(hex) {
  const bytes = new Uint8Array(hex.length / 2);
  for (let i = 0; i < bytes.length; ++i) {
    bytes[i] = parseInt(hex.substr(2 * i, 2), 16);
  }
  return bytes;
}

function make(message) {
  const started = performance.now();
  unreadable = null;
  dropped = message.files.map((f) => f.file);
  const given = message.files.map((f) => ({path: f.path, size: f.file.size, group: f.group, folder: f.folder}));
  const laid = withText(JSON.stringify(given), (files) => answer(core._tq_page_make(files, message.framed ? 1 : 0, message.shortNames ? 1 : 0)));
  if (unreadable) {
    laid.problems = ['tq: cannot read the files: ' + unreadable.message];
  }
  if (laid.problems.length > 0) {
    postMessage({type: 'made', problems: laid.problems});
    return;
  }
  // The library's head and frames, each member's own bytes between them as
  // a slice of its File: nothing of the members is copied.
  const parts = [bytesOf(laid.head)];
  laid.order.forEach((k, member) => {
    if (laid.frames[member] !== '') {
      parts.push(bytesOf(laid.frames[member]));
    }
    parts.push(dropped[k]);
  });
  const blob = new Blob(parts, {type: 'application/octet-stream'});
  postMessage({type: 'made', problems: [], blob, names: laid.names, renamed: laid.renamed, size: laid.size,
               ms: performance.now() - started});
}

// The floor making is measured against: every dropped file, read.
function readFiles(message) {
  const started = performance.now();
  for (const file of message.files) {
    for (let at = 0; at < file.size; at += kPiece) {
      reader.readAsArrayBuffer(file.slice(at, at + kPiece));
    }
  }
  postMessage({type: 'readFiles', ms: performance.now() - started});
}

const handlers = {open, readAll, zip, make, readFiles};

// Compiled at once, from the bytes inlined: nothing is fetched, not even a
// data: URL.
const made = TqCore({
  readArchive: (position, into, length) => readInto(archive, position, into, length),
  readMember: (k, offset, into, length) => readInto(dropped[k], offset, into, length),
});
(typeof made.then === 'function' ? made : Promise.resolve(made)).then((module) => {
  core = module;
  postMessage({type: 'ready', codePages: answer(core._tq_page_code_pages())});
  waiting.splice(0).forEach(handle);
});

// One at a time: a check still reading holds the archive's File.
let queue = Promise.resolve();
function handle(data) {
  queue = queue.then(() => handlers[data.type](data)).catch((error) => {
    postMessage({type: 'failed', problem: 'tq: ' + String(error && error.message ? error.message : error)});
  });
}

// What arrives before the library is ready waits for it.
const waiting = [];
onmessage = (event) => {
  if (core === null) {
    waiting.push(event.data);
  } else {
    handle(event.data);
  }
};
