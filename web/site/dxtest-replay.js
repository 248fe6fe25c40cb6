// Replays in the page. Every run is recorded in the program's memory; the toolbar's Share puts
// the recording into the page's address (#replay= and the zlib stream's bytes in base64url) and
// copies that address, Download saves it as a .dxreplay file, and an address with #replay=, a
// file dropped on the page or one chosen with Open plays: the program refuses what it cannot
// play before the first frame, and after the replay's last frame the user takes over. The
// browser's own CompressionStream deflates, and DecompressionStream inflates in a worker
// (dxtest-inflate.js); the program gets and gives the replay's uncompressed bytes. Save clip makes
// a clip of the run so far, or of the whole replay while one plays, in a worker of its own
// (dxtest-clip.js): a WebM video where the browser can encode one, else (or with ?clip=gif in the
// page's address) an animated GIF; a bar shows how far it is, and Cancel stops it.
// document.documentElement.dataset.dxtestClip tells tests and scripts of the last clip saved (JSON:
// name, kind 'webm' or 'gif', pictures, milliseconds).
//
// It hooks into the page (dxtest-page.js) through window.dxtestPage, and is loaded after it.
'use strict';

(() => {
  const kAddressKey = '#replay=';
  // The largest file the page reads, as the desktop programs.
  const kMaxFileBytes = 64 * 1024 * 1024;
  // An address longer than this is not a replay the page made (Chromium's own limit is 2 MB).
  const kMaxAddressCharacters = 2 * 1024 * 1024;
  const page = window.dxtestPage;
  let program = false;   // a run is going on
  let recording = null;  // the last run's recording once it has ended, uncompressed
  let pending = null;    // a replay to play at the next start: { source, bytes } or { source, refusal }
  let announced = '';
  let lastFrames = 0;    // the replay's length as the frame before said
  let watched = null;    // the bytes of the replay that plays, while it plays (Save clip takes all of it)

  // ---- The file form: one zlib stream.
  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Inflating (and decoding an address) happens in a worker, so that even a long address leaves
  // the page's thread free: it answers with the bytes or a refusal.
  let inflater = null;
  // The build's mark on the page's own scripts (?v=...), for the worker's too.
  const buildMark = document.currentScript ? new URL(document.currentScript.src).search : '';
  const inflations = new Map();
  let inflationId = 0;
  function inflaterWorker() {
    if (inflater === null) {
      inflater = new Worker(`dxtest-inflate.js${buildMark}`);
      inflater.addEventListener('message', ({ data }) => {
        inflations.get(data.id)(data);
        inflations.delete(data.id);
      });
    }
    return inflater;
  }
  function inflateInWorker(message, transfer = []) {
    const id = ++inflationId;
    return new Promise(resolve => {
      const worker = inflaterWorker(); // may throw: then nothing waits for an answer
      inflations.set(id, resolve);
      worker.postMessage({ id, ...message }, transfer);
    });
  }
  // The worker is made ahead, once the page has loaded: an address pasted into the open page then
  // waits for no worker to start, which took a good part of a second on a busy machine.
  window.addEventListener('load', () => setTimeout(() => {
    try {
      inflaterWorker();
    } catch {
      // No worker can be made here (a page opened from the file system): a replay that needs one
      // says so when it comes.
    }
  }), { once: true });

  // ---- The address form: base64url without padding.
  function toBase64Url(bytes) {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000)
      binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function addressOf(compressed) {
    return `${location.origin}${location.pathname}${kAddressKey}${toBase64Url(compressed)}`;
  }

  // ---- What to play next: { source, bytes } or { source, refusal }. A refusal at the page's first
  // start is kept, so that the run refuses it in the program's way (exit code 2, before any frame).
  async function prepare(source, message) {
    try {
      const answer = await message();
      return answer.refusal !== undefined ? { source, refusal: answer.refusal } : { source, bytes: answer.bytes };
    } catch (error) {
      return { source, refusal: error.message };
    }
  }

  function replayInAddress() {
    return location.hash.startsWith(kAddressKey) ? location.hash.slice(kAddressKey.length) : null;
  }

  // What can be told of an address's replay without reading it all, on the page's thread: its
  // length, and whether its first characters are base64url and open a zlib stream (a header that
  // names deflate and checks out). Everything else is read in the worker.
  function addressShapeRefusal(text) {
    if (text.length > kMaxAddressCharacters)
      return `the address's replay is longer than ${kMaxAddressCharacters} characters`;
    const head = text.slice(0, 4);
    if (!/^[A-Za-z0-9_-]*$/.test(head) || text.length % 4 === 1)
      return 'the address\'s replay is not base64url';
    if (text.length < 4)
      return null; // too short to hold a header: the worker says what is wrong with it
    const header = atob(head.replace(/-/g, '+').replace(/_/g, '/'));
    const method = header.charCodeAt(0);
    const flags = header.charCodeAt(1);
    if ((method & 0x0F) !== 8 || (method >> 4) > 7 || (method * 256 + flags) % 31 !== 0)
      return 'it is not a whole zlib stream (damaged or cut short)';
    return null;
  }

  function fromAddress(text) {
    return prepare('the address', async () => {
      const refusal = addressShapeRefusal(text);
      if (refusal !== null)
        throw new Error(refusal);
      return inflateInWorker({ text });
    });
  }

  function fromFile(file) {
    return prepare(`the file ${page.quoted(file.name, 60)}`, async () => {
      if (file.size > kMaxFileBytes)
        throw new Error(`it is larger than ${kMaxFileBytes} bytes`);
      const compressed = await file.arrayBuffer();
      return inflateInWorker({ compressed }, [compressed]);
    });
  }

  // Plays what came next, once it is known to play and the user agrees to lose unsaved sandbox
  // work: a running program ends first, as Esc ends it (its end starts the replay); an ended one
  // starts again at once. What cannot be played is refused with its own message, and the run on
  // view goes on untouched.
  async function playNext(prepared, what) {
    const next = await prepared;
    // The program says whether it can play the bytes, without starting anything.
    const refusal = next.refusal ?? (await page.checkReplay(next.bytes));
    if (refusal !== null) {
      page.showError('Replay', `The replay cannot be played: ${next.source}: ${refusal}. What was on view goes on.`);
      return false;
    }
    if (!(await page.mayDiscard(what)))
      return false;
    pending = next;
    if (program)
      page.pressKey('Escape');
    else
      page.restart();
    return true;
  }

  // ---- The recording: the running program's, else the last run's. A running program hashes the
  // frame after the asking, and its recording then ends there.
  let frameDone = null; // resolves after the program's next frame
  let nextFrame = null;

  async function currentRecording() {
    if (program) {
      page.askForRecording();
      nextFrame ??= new Promise(resolve => { frameDone = resolve; });
      await nextFrame;
    }
    return recording;
  }

  async function recordedFile() {
    const bytes = await currentRecording();
    if (bytes === null || bytes.length === 0) {
      page.showStatus('Nothing has been recorded yet.');
      return null;
    }
    return deflate(bytes);
  }

  async function share() {
    const compressed = await recordedFile();
    if (compressed === null)
      return;
    const address = addressOf(compressed);
    history.replaceState(null, '', address);
    page.saved();
    const shown = document.getElementById('replay-address');
    shown.value = address;
    try {
      await navigator.clipboard.writeText(address);
      shown.hidden = true;
      page.showStatus(`The replay's address is copied (${address.length} characters).`);
    } catch {
      // The browser keeps the clipboard to itself: the address stays in view, selected, to copy.
      shown.hidden = false;
      shown.select();
      page.showStatus('Copy the replay\'s address by hand:');
    }
  }

  // A file for the user to keep, named dxtest-DATE-TIME.EXTENSION (UTC, as the address's time).
  function offer(bytes, type, extension) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type }));
    const stamp = new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
    link.download = `dxtest-${stamp}.${extension}`;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    return link.download;
  }

  async function download() {
    const compressed = await recordedFile();
    if (compressed === null)
      return;
    offer(compressed, 'application/octet-stream', 'dxreplay');
    page.saved();
  }

  // ---- Save clip: the recording played again in the clip worker, which reports its progress and
  // gives the finished clip; Cancel ends the worker, and nothing is saved.
  const clipButton = document.getElementById('clip-save');
  const clipBar = document.getElementById('clip-bar');
  const clipProgress = document.getElementById('clip-progress');
  const clipCancel = document.getElementById('clip-cancel');
  const clipFormat = new URLSearchParams(location.search).get('clip') === 'gif' ? 'gif' : 'auto';
  let clipWorker = null;

  function clipDone() {
    clipWorker?.terminate();
    clipWorker = null;
    clipBar.hidden = true;
    clipButton.disabled = false;
  }

  async function saveClip() {
    if (clipWorker !== null)
      return;
    clipButton.disabled = true;
    let bytes;
    try {
      bytes = replayPlays && watched !== null ? watched : await currentRecording();
    } catch (error) {
      clipButton.disabled = false;
      throw error;
    }
    if (bytes === null || bytes.length === 0) {
      clipButton.disabled = false;
      page.showStatus('Nothing has been recorded yet.');
      return;
    }
    clipProgress.value = 0;
    clipBar.hidden = false;
    page.showStatus('Making the clip…');
    const started = performance.now();
    const worker = clipWorker = new Worker(`dxtest-clip.js${buildMark}`);
    worker.addEventListener('message', ({ data }) => {
      if (worker !== clipWorker)
        return; // cancelled
      if (data.type === 'progress') {
        clipProgress.value = data.frames > 0 ? data.played / data.frames : 1;
      } else if (data.type === 'done') {
        clipDone();
        const name = offer(data.bytes, data.kind === 'webm' ? 'video/webm' : 'image/gif', data.kind);
        const seconds = (data.milliseconds / 1000).toFixed(1);
        page.showStatus(`The clip is saved as ${name}: ${seconds} s, ${Math.ceil(data.bytes.length / 1024)} KB, ` +
                        `made in ${((performance.now() - started) / 1000).toFixed(1)} s.`);
        document.documentElement.dataset.dxtestClip = JSON.stringify({ name, kind: data.kind, pictures: data.pictures,
                                                                         milliseconds: data.milliseconds });
      } else if (data.type === 'failed') {
        clipDone();
        page.showStatus('No clip was saved.');
        page.showError('Clip', `The clip could not be made: ${data.message}.`);
      }
    });
    worker.addEventListener('error', event => {
      if (worker !== clipWorker)
        return;
      clipDone();
      page.showStatus('No clip was saved.');
      page.showError('Clip', `The clip could not be made: ${event.message || 'its worker could not be loaded'}.`);
    });
    // The bytes are copied: the recording stays for Share and Download.
    worker.postMessage({ bytes, mark: buildMark, format: clipFormat });
  }

  clipButton.addEventListener('click', () => saveClip().catch(reportFailure));
  clipCancel.addEventListener('click', () => {
    if (clipWorker === null)
      return;
    clipDone();
    page.showStatus('The clip was cancelled; nothing was saved.');
    clipButton.focus();
  });

  // ---- The toolbar's part: Share, Download and Open; and the replay bar while a replay plays:
  // where it is, 1x or 4x, and "To the end", which plays the rest at once (every frame run and its
  // hashes checked, the picture put once a display frame).
  const replayBar = document.getElementById('replay-bar');
  const speedButton = document.getElementById('replay-speed');
  const toEndButton = document.getElementById('replay-to-end');
  let replayPlays = false;

  function wireTools() {
    const chooser = document.getElementById('replay-file');
    document.getElementById('replay-share').addEventListener('click', () => share().catch(reportFailure));
    document.getElementById('replay-download').addEventListener('click', () => download().catch(reportFailure));
    document.getElementById('replay-open').addEventListener('click', () => chooser.click());
    chooser.addEventListener('change', () => {
      if (chooser.files.length > 0)
        playNext(fromFile(chooser.files[0]), 'open the file');
      chooser.value = '';
    });
    speedButton.addEventListener('click', () => {
      const faster = speedButton.getAttribute('aria-pressed') !== 'true';
      speedButton.setAttribute('aria-pressed', String(faster));
      page.setTurnsPerFrame(faster ? 4 : 1);
    });
    toEndButton.addEventListener('click', () => {
      toEndButton.disabled = true;
      page.setHurry(() => replayPlays);
      page.showStatus('Playing the rest of the replay at once…');
    });
  }

  // The bar shows while a replay plays; the program takes the user's input again after it.
  function replayPlaying(plays, frames = 0) {
    if (plays === replayPlays)
      return;
    replayPlays = plays;
    replayBar.hidden = !plays;
    page.takeInput(!plays);
    if (plays) {
      speedButton.setAttribute('aria-pressed', 'false');
      toEndButton.disabled = false;
      return;
    }
    watched = null;
    page.setHurry(null);
    page.setTurnsPerFrame(1);
    if (frames > 0)
      page.showStatus(`The replay has ended after its ${frames} frames: the sandbox and the keys are yours now.`);
  }

  function reportFailure(error) {
    page.showError('Error', `The replay could not be made: ${error.message || error}`);
  }

  function showWhere(text) {
    if (text === announced)
      return;
    document.getElementById('replay-status').textContent = announced = text;
  }

  // The run that plays the pending replay, if there is one (a refused replay gives a run that never
  // starts, and says why); null leaves the page to start its usual run.
  async function startReplay() {
    if (pending === null)
      return null;
    const next = await pending;
    pending = null;
    watched = next.bytes ?? null;
    return { replay: next.refusal !== undefined ? { refusal: `${next.source}: ${next.refusal}` } : { bytes: next.bytes },
             refused: reason => `The replay cannot be played: ${reason}.` };
  }

  wireTools();
  page.startRunsWith(startReplay);
  page.on('start', ({ state }) => {
    program = true;
    recording = null;
    showWhere('');
    replayPlaying(state.replayFrames > 0);
  });
  // After each frame: where the replay is while it plays, and the recording asked for; once the
  // run has ended, its recording is kept for Share and Download, and a replay that went out of step
  // is reported.
  page.on('frame', ({ state, recording: recorded, ended }) => {
    const frames = state.replayFrames;
    showWhere(frames > 0 ? `Replay: frame ${state.replayFrame} of ${frames}` : '');
    if (replayPlays && frames === 0)
      replayPlaying(false, state.replayFrame || lastFrames);
    lastFrames = frames;
    if (recorded !== null) {
      recording = recorded;
      frameDone?.();
      frameDone = nextFrame = null;
    }
    if (ended === null)
      return;
    program = false;
    if (ended.outOfStep !== '')
      page.showError('Replay', ended.outOfStep);
  });
  // A replay waiting to play starts once the run before it has ended.
  page.on('end', () => {
    program = false;
    replayPlaying(false);
    frameDone?.(); // a run the page ended itself leaves its last recording
    frameDone = nextFrame = null;
    if (pending !== null)
      setTimeout(page.restart);
  });
  document.addEventListener('dragover', event => {
    if (event.dataTransfer.types.includes('Files'))
      event.preventDefault();
  });
  document.addEventListener('drop', event => {
    if (event.dataTransfer.files.length === 0)
      return;
    event.preventDefault();
    playNext(fromFile(event.dataTransfer.files[0]), 'play the dropped file');
  });
  // An address pasted into the same tab changes only its hash. One that is not played leaves the
  // address as it was before, so that a reload does not meet it again: where it came as a new
  // entry of the tab's history, by going back to the one before (replacing a long address holds
  // the page's thread for a good part of a second, going back does not); else by replacing it.
  let lastNavigation = null; // how the newest navigation came: 'push', 'traverse', ... (where the browser says)
  window.navigation?.addEventListener('navigate', event => { lastNavigation = event.navigationType; });
  let returningTo = null; // the address going back leads to: its hashchange is no new link
  window.addEventListener('hashchange', async event => {
    // Every reading of the address (the event's, location's) copies it: a long one is read once.
    const address = event.newURL;
    if (address === returningTo) {
      returningTo = null;
      return;
    }
    const at = address.indexOf('#');
    if (!address.startsWith(kAddressKey, at))
      return;
    const cameBy = lastNavigation;
    if (await playNext(fromAddress(address.slice(at + kAddressKey.length)), 'open the link'))
      return;
    const restore = () => {
      if (cameBy === 'push') {
        returningTo = event.oldURL;
        history.back();
      } else {
        history.replaceState(null, '', new URL(event.oldURL).hash.startsWith(kAddressKey) ? location.pathname + location.search
                                                                                            : event.oldURL);
      }
    };
    // Even going back holds the page's thread a while for a long address: that is done once the
    // refusal has been read and its dialog closed.
    const refusalBox = document.getElementById('error-box');
    if (refusalBox.open)
      refusalBox.addEventListener('close', restore, { once: true });
    else
      restore();
  });
  // The page's first run plays the address's replay.
  if (replayInAddress() !== null)
    pending = fromAddress(replayInAddress());
})();
