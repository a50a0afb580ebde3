// The page: what the user picks and drops goes to the worker, which runs
// tq's library; what it answers is shown here. A member goes out as a slice
// of the picked File itself.
'use strict';

const $ = (id) => document.getElementById(id);
const worker = new Worker(URL.createObjectURL(new Blob([$('tq-worker').textContent], {type: 'text/javascript'})));

// What the tests and the bench read: the last answers and when the rows were
// painted after the input's change event.
const page = {opened: null, checked: null, made: null, timings: {}, zipped: null, saved: null, handed: {}};
window.tqPage = page;

let archiveFile = null;
let shownMembers = [];  // the members the list shows: index in the reading, entry
let makeFiles = [];     // {file, path, group, folder}

function say(id, text) {
  $(id).textContent = text;
}

function mebibytes(bytes) {
  return (bytes / (1024 * 1024)).toFixed(1) + ' MiB';
}

function counted(count, noun) {
  return count + ' ' + noun + (count === 1 ? '' : 's');
}

function fillList(id, lines) {
  const list = $(id);
  list.replaceChildren(...lines.map((line) => {
    const item = document.createElement('li');
    item.textContent = line;
    return item;
  }));
  const box = $(id + '-box');
  if (box) {
    box.hidden = lines.length === 0;
  }
}

function download(blob, name) {
  // The last blob handed out under each name, for the test to read: a
  // download the worker's work starts has no gesture of its own, and the
  // browser may hold it back to ask the user.
  page.handed[name] = blob;
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

function lastPart(path) {
  return path.split('/').pop();
}

// --- Opening ---------------------------------------------------------------

function openArchive(file, changedAt) {
  archiveFile = file;
  page.timings = {changed: changedAt};
  page.opened = null;
  page.checked = null;
  say('unpack-status', '');
  $('zip-box').hidden = true;
  say('open-status', 'Reading the directory of ' + file.name + '…');
  worker.postMessage({type: 'open', file, layout: Number($('open-layout').value),
                      page: Number($('open-page').value), check: true});
}

$('open-file').addEventListener('change', (event) => {
  const at = performance.now();
  if (event.target.files.length > 0) {
    openArchive(event.target.files[0], at);
  }
});
for (const id of ['open-layout', 'open-page']) {
  $(id).addEventListener('change', () => {
    if (archiveFile) {
      openArchive(archiveFile, performance.now());
    }
  });
}

function dropZone(id, chooser, take) {
  const zone = $(id);
  zone.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      $(chooser).click();
    }
  });
  zone.addEventListener('click', () => $(chooser).click());
  zone.addEventListener('dragover', (event) => {
    event.preventDefault();
    zone.classList.add('over');
  });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (event) => {
    event.preventDefault();
    zone.classList.remove('over');
    take(event.dataTransfer, performance.now());
  });
}
dropZone('open-drop', 'open-file', (transfer, at) => {
  if (transfer.files.length > 0) {
    openArchive(transfer.files[0], at);
  }
});

const escapes = {'&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;'};
function escaped(text) {
  return String(text).replace(/[&<>"']/g, (c) => escapes[c]);
}

// One member's line, as markup: a list of 1926 is made in one parse. Its
// name is the link that downloads it, the lightest control to lay out.
function memberRow(entry, k, refusal, whole) {
  const name = escaped(entry.shown);
  const facts = ' <span>offset ' + entry.offset + ', ' + counted(entry.size, 'byte') + '</span>';
  const head = '<li class="member' + (refusal || !whole ? ' refused' : '') + '" data-k="' + k + '" data-offset="' +
               entry.offset + '" data-size="' + entry.size + '">';
  if (refusal || !whole) {
    return head + '<span class="name">' + name + '</span>' + facts + ' <span>' +
           escaped(refusal || 'not whole in the file') + '</span></li>';
  }
  return head + '<input type="checkbox" class="pick" id="member-' + k + '-pick" aria-label="Pick ' + name + '"> ' +
         '<a href="#" class="name get" data-k="' + k + '" title="Download ' + name + '">' + name + '</a>' + facts +
         '</li>';
}

// The members as a tree of their folders, in archive order within each.
function memberTree(entries, leftOut, whole) {
  const root = {folders: new Map(), rows: []};
  entries.forEach((entry, k) => {
    const parts = entry.path.split('/');
    let folder = root;
    for (const part of parts.slice(0, -1)) {
      if (!folder.folders.has(part)) {
        const inner = {folders: new Map(), rows: []};
        folder.rows.push(() => '<li><details open><summary>' + escaped(part) + '</summary><ul>' +
                               inner.rows.map((row) => row()).join('') + '</ul></details></li>');
        folder.folders.set(part, inner);
      }
      folder = folder.folders.get(part);
    }
    const row = memberRow(entry, k, leftOut[k], whole(k));
    folder.rows.push(() => row);
  });
  const list = document.createElement('ul');
  list.innerHTML = root.rows.map((row) => row()).join('');
  return list;
}

// A member's download: a slice of the File, never read here.
$('members').addEventListener('click', (event) => {
  const link = event.target.closest('.get');
  if (!link) {
    return;
  }
  event.preventDefault();
  const entry = shownMembers[Number(link.dataset.k)].entry;
  download(archiveFile.slice(entry.start, entry.start + entry.size), lastPart(entry.path));
  say('unpack-status', 'Downloading ' + entry.shown + ' (' + counted(entry.size, 'byte') + ').');
});

function showOpened(result) {
  page.timings.received = performance.now();
  page.timings.read = result.readMs;
  page.opened = result;
  $('report').hidden = false;
  fillList('problems', result.problems);
  fillList('notes', result.notes);
  fillList('salvage', result.salvage_lines || []);
  say('verdict', result.problems.length > 0 ? counted(result.problems.length, 'problem') + ' found.'
                                            : 'Reading every member’s bytes…');
  let entries = result.members || [];
  let whole = () => true;
  let heading = 'Members';
  if (result.kind === 'tq' && result.damage !== '' && result.salvaged) {
    entries = result.salvaged;
    const taken = new Set(result.salvaged_whole);
    whole = (k) => taken.has(k);
    heading = 'Members, as salvage reads them';
  } else if (result.kind === 'tq' && result.damage !== '') {
    entries = [];
  }
  say('members-heading', heading);
  const leftOut = result.damage === '' ? (result.left_out || {}) : {};
  fillList('left-out', Object.values(leftOut));
  shownMembers = entries.map((entry, k) => ({entry, k, usable: !leftOut[k] && whole(k)}));
  say('layout-line', result.kind === 'tq' ? 'Layout: ' + result.layout + ', ' + counted(result.members.length, 'member') +
                                                ', ' + counted(result.size, 'byte') + ', code page ' + result.code_page + '.'
                                          : '');
  $('members').replaceChildren(memberTree(entries, leftOut, whole));
  page.timings.built = performance.now();
  $('member-actions').hidden = shownMembers.length === 0;
  // The rows are painted in the frame this callback runs before; a task
  // queued from it runs once that frame's rendering is done.
  requestAnimationFrame(() => setTimeout(() => {
    page.timings.painted = performance.now();
  }, 0));
  if (result.kind !== 'tq') {
    say('open-status', 'Done: ' + (result.kind === 'other' ? 'another format.' : 'not a TQ file.'));
  } else if (result.damage !== '') {
    say('open-status', 'Done: the archive is damaged' + (result.salvaged ? '; what salvage finds whole is listed.' : '.'));
  } else {
    say('open-status', 'Listed ' + counted(entries.length, 'member') + '; checking every member’s bytes…');
  }
}

function showChecked(message) {
  page.checked = message;
  const result = page.opened;
  if (message.problem) {
    fillList('problems', [message.problem]);
    say('verdict', '1 problem found.');
  } else if (result.verdict) {
    say('verdict', result.verdict);
  }
  say('open-status', 'Done: checked ' + counted(result.members.length, 'member') + '.');
}

// --- Unpacking -------------------------------------------------------------

function picked(all) {
  return shownMembers.filter((m) => m.usable && (all || $('member-' + m.k + '-pick').checked));
}

function zipName() {
  return archiveFile.name.replace(/\.[^.]*$/, '') + '.zip';
}

function startZip(all) {
  const members = picked(all);
  if (members.length === 0) {
    say('unpack-status', 'No member is picked.');
    return;
  }
  page.zipped = null;
  $('zip-box').hidden = false;
  $('zip-progress').value = 0;
  say('unpack-status', 'Making a zip of ' + counted(members.length, 'member') + '…');
  worker.postMessage({type: 'zip', name: zipName(),
                      entries: members.map((m) => ({path: m.entry.path, start: m.entry.start, size: m.entry.size}))});
}

$('zip-picked').addEventListener('click', () => startZip(false));
$('zip-all').addEventListener('click', () => startZip(true));
$('pick-all').addEventListener('click', () => document.querySelectorAll('.pick').forEach((p) => { p.checked = true; }));
$('pick-none').addEventListener('click', () => document.querySelectorAll('.pick').forEach((p) => { p.checked = false; }));

// Into a folder the user picks, where the browser offers one: each member
// written from its slice of the File.
if (typeof window.showDirectoryPicker === 'function') {
  $('folder-picked').hidden = false;
}
$('folder-picked').addEventListener('click', async () => {
  const members = picked(false);
  if (members.length === 0) {
    say('unpack-status', 'No member is picked.');
    return;
  }
  page.saved = null;
  let folder;
  try {
    folder = await window.showDirectoryPicker({mode: 'readwrite'});
  } catch (error) {
    say('unpack-status', 'No folder was picked.');
    return;
  }
  try {
    let done = 0;
    for (const m of members) {
      const parts = m.entry.path.split('/');
      let into = folder;
      for (const part of parts.slice(0, -1)) {
        into = await into.getDirectoryHandle(part, {create: true});
      }
      const handle = await into.getFileHandle(parts[parts.length - 1], {create: true});
      const writable = await handle.createWritable();
      await writable.write(archiveFile.slice(m.entry.start, m.entry.start + m.entry.size));
      await writable.close();
      done += 1;
      say('unpack-status', 'Saved ' + done + ' of ' + counted(members.length, 'member') + '.');
    }
    page.saved = {members: members.length};
    say('unpack-status', 'Saved ' + counted(members.length, 'member') + ' into the folder.');
  } catch (error) {
    page.saved = {problem: String(error)};
    say('unpack-status', 'tq: cannot save into the folder: ' + error.message);
  }
});

// --- Making ----------------------------------------------------------------

function showMakeList() {
  const list = $('make-list');
  list.replaceChildren(...makeFiles.map((f) => {
    const item = document.createElement('li');
    item.textContent = f.path + ' (' + counted(f.file.size, 'byte') + ')';
    return item;
  }));
  say('make-status', makeFiles.length === 0 ? 'No files yet.' : counted(makeFiles.length, 'file') + ' to store.');
  fillList('make-problems', []);
}

function nextGroup() {
  return makeFiles.length === 0 ? 0 : makeFiles[makeFiles.length - 1].group + 1;
}

$('make-files').addEventListener('change', (event) => {
  for (const file of event.target.files) {
    makeFiles.push({file, path: file.name, group: nextGroup(), folder: false});
  }
  event.target.value = '';
  showMakeList();
});
$('make-folder').addEventListener('change', (event) => {
  const group = nextGroup();
  for (const file of event.target.files) {
    makeFiles.push({file, path: file.webkitRelativePath || file.name, group, folder: true});
  }
  event.target.value = '';
  showMakeList();
});

// A dropped folder is walked whole, each of its files with its path below it.
function walkEntry(entry, group, found) {
  return new Promise((resolve) => {
    if (entry.isFile) {
      entry.file((file) => {
        found.push({file, path: entry.fullPath.replace(/^\/+/, ''), group, folder: true});
        resolve();
      }, () => resolve());
      return;
    }
    const reader = entry.createReader();
    const all = [];
    const more = () => reader.readEntries(async (entries) => {
      if (entries.length === 0) {
        for (const child of all) {
          await walkEntry(child, group, found);
        }
        resolve();
        return;
      }
      all.push(...entries);
      more();
    }, () => resolve());
    more();
  });
}

dropZone('make-drop', 'make-files', async (transfer) => {
  const items = [...transfer.items].map((item) => item.webkitGetAsEntry && item.webkitGetAsEntry());
  const files = [...transfer.files];
  for (let i = 0; i < files.length; ++i) {
    const entry = items[i];
    const group = nextGroup();
    if (entry && entry.isDirectory) {
      const found = [];
      await walkEntry(entry, group, found);
      makeFiles.push(...found);
    } else {
      makeFiles.push({file: files[i], path: files[i].name, group, folder: false});
    }
  }
  showMakeList();
});

$('make-clear').addEventListener('click', () => {
  makeFiles = [];
  showMakeList();
});

$('make-go').addEventListener('click', () => {
  page.made = null;
  if (makeFiles.length === 0) {
    say('make-status', 'No files yet.');
    return;
  }
  say('make-status', 'Checking ' + counted(makeFiles.length, 'file') + '…');
  worker.postMessage({type: 'make', framed: $('make-framed').checked, shortNames: $('make-short').checked,
                      files: makeFiles.map((f) => ({file: f.file, path: f.path, group: f.group, folder: f.folder}))});
});

// --- The worker's answers --------------------------------------------------

worker.onmessage = (event) => {
  const message = event.data;
  switch (message.type) {
    case 'ready': {
      $('open-page').replaceChildren(...message.codePages.map((number) => new Option(String(number), String(number))));
      page.ready = true;
      say('open-status', 'Ready: choose or drop a TQ file.');
      break;
    }
    case 'opened':
      showOpened(message.result);
      break;
    case 'checking':
      say('open-status', 'Checking every member’s bytes: ' + mebibytes(message.done) + ' of ' +
                             mebibytes(message.total) + '.');
      break;
    case 'checked':
      showChecked(message);
      break;
    case 'zipping':
      $('zip-progress').value = message.total === 0 ? 100 : Math.floor(message.done * 100 / message.total);
      say('unpack-status', 'Zipping member ' + Math.min(message.member + 1, message.members) + ' of ' +
                               message.members + ': ' + mebibytes(message.done) + ' of ' + mebibytes(message.total) + '.');
      break;
    case 'zipped':
      page.zipped = {size: message.blob.size};
      $('zip-progress').value = 100;
      say('unpack-status', 'The zip is ready: ' + message.name + ', ' + counted(message.blob.size, 'byte') + '.');
      download(message.blob, message.name);
      break;
    case 'zipRefused':
      page.zipped = {problem: message.problem};
      $('zip-box').hidden = true;
      say('unpack-status', message.problem);
      break;
    case 'made':
      page.made = {problems: message.problems, size: message.blob ? message.blob.size : 0, ms: message.ms};
      fillList('make-problems', message.problems.length > 0 ? message.problems : (message.renamed || []));
      if (message.problems.length > 0) {
        say('make-status', 'Not made: ' + counted(message.problems.length, 'problem') + '.');
      } else {
        say('make-status', 'Made ' + $('make-name').value + ': ' + counted(message.names.length, 'member') + ', ' +
                               counted(message.blob.size, 'byte') + '.');
        download(message.blob, $('make-name').value || 'NEW.TQ');
      }
      break;
    case 'failed':
      say('open-status', message.problem);
      break;
    default:
      break;
  }
  for (const waiter of page.waiters.splice(0)) {
    waiter(message);
  }
};
// The bench's hooks: a message of the worker's, awaited.
page.waiters = [];
page.ask = (message) => worker.postMessage(message);
page.makeFiles = () => makeFiles.map((f) => f.file);
