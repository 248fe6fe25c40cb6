// Replays in the page. Every run is recorded in the program's memory; the toolbar's Share puts
// the recording into the page's address (#replay= and the zlib stream's bytes in base64url) and
// copies that address, Download saves it as a .dxreplay file, and an address with #replay=, a
// file dropped on the page or one chosen with Open plays: the program refuses what it cannot
// play before the first frame, and after the replay's last frame the user takes over. The
// browser's own CompressionStream and DecompressionStream do the deflating; the program gets and
// gives the replay's uncompressed bytes.
//
// It hooks into the page (dxtest-page.js) through window.dxtestPage, and is loaded after it.
'use strict';

(() => {
  const kAddressKey = '#replay=';
  // The largest file the page reads, as the desktop programs.
  const kMaxFileBytes = 64 * 1024 * 1024;
  // An address longer than this is not a replay the page made (Chromium's own limit is 2 MB).
  const kMaxAddressCharacters = 2 * 1024 * 1024;
  // However far a stream claims to inflate, the page reads no more than this multiple of its
  // size (plus room for a short file's header and first frames): a recorded replay inflates to a
  // few times its size, as every 60th frame carries 16 bytes of hashes that do not compress. And
  // never more than 64 MiB, over a week of frames.
  const kMaxInflateRatio = 64;
  const kInflateAllowance = 64 * 1024;
  const kMaxInflatedBytes = 64 * 1024 * 1024;

  const page = window.dxtestPage;
  let program = null;    // { instance, handle } of the run, while it runs
  let recording = null;  // the last run's recording once it has ended, uncompressed
  let pending = null;    // a replay to play at the next start: { source, bytes } or { source, refusal }
  let announced = '';    // the last text of the replay's status, to touch the page only on change

  // ---- The file form: one zlib stream.
  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // Inflates compressed bytes, refusing (with a message) what is not one whole zlib stream or
  // would inflate past the limit; reading stops there, so nothing larger is ever held.
  async function inflate(compressed) {
    const limit = Math.min(compressed.length * kMaxInflateRatio + kInflateAllowance, kMaxInflatedBytes);
    const reader = new Blob([compressed]).stream().pipeThrough(new DecompressionStream('deflate')).getReader();
    const parts = [];
    let total = 0;
    try {
      for (;;) {
        const { done, value } = await reader.read();
        if (done)
          break;
        total += value.length;
        if (total > limit) {
          reader.cancel().catch(() => {});
          throw new RangeError(`it inflates to more than ${limit} bytes`);
        }
        parts.push(value);
      }
    } catch (error) {
      if (error instanceof RangeError)
        throw error;
      throw new Error('it is not a whole zlib stream (damaged or cut short)');
    }
    const bytes = new Uint8Array(total);
    let at = 0;
    for (const part of parts) {
      bytes.set(part, at);
      at += part.length;
    }
    return bytes;
  }

  // ---- The address form: base64url without padding.
  function toBase64Url(bytes) {
    let binary = '';
    for (let at = 0; at < bytes.length; at += 0x8000)
      binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64Url(text) {
    if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
      throw new Error('the address\'s replay is not base64url');
    const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(binary, character => character.charCodeAt(0));
  }

  function addressOf(compressed) {
    return `${location.origin}${location.pathname}${kAddressKey}${toBase64Url(compressed)}`;
  }

  // ---- What to play next. The bytes are inflated here; a refusal is kept, so that the run
  // refuses it in the program's way (exit code 2, before any frame).
  async function prepare(source, readCompressed) {
    try {
      return { source, bytes: await inflate(await readCompressed()) };
    } catch (error) {
      return { source, refusal: error.message };
    }
  }

  function replayInAddress() {
    return location.hash.startsWith(kAddressKey) ? location.hash.slice(kAddressKey.length) : null;
  }

  function fromAddress(text) {
    return prepare('the address', async () => {
      if (text.length > kMaxAddressCharacters)
        throw new Error(`the address's replay is longer than ${kMaxAddressCharacters} characters`);
      return fromBase64Url(text);
    });
  }

  // Text from outside (a file's name) in a message: quoted, and cut, so that it cannot pass for the
  // page's own words however it is made.
  function quoted(text, longest = 60) {
    const characters = [...text.replace(/[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu, ' ')];
    return `“${characters.length > longest ? characters.slice(0, longest - 1).join('') + '…' : characters.join('')}”`;
  }

  function fromFile(file) {
    return prepare(`the file ${quoted(file.name)}`, async () => {
      if (file.size > kMaxFileBytes)
        throw new Error(`it is larger than ${kMaxFileBytes} bytes`);
      return new Uint8Array(await file.arrayBuffer());
    });
  }

  // Why the program of the page cannot play the replay's bytes, asked without starting anything;
  // null when it can (or when no program is loaded to ask: the run that plays it then says).
  function programsRefusal(bytes) {
    const module = page.module();
    if (module === null)
      return null;
    const kReasonBytes = 512;
    const replayAt = module._malloc(Math.max(1, bytes.length));
    const reasonAt = module._malloc(kReasonBytes);
    try {
      module.HEAPU8.set(bytes, replayAt);
      return module._dxweb_check_replay(replayAt, bytes.length, reasonAt, kReasonBytes) ? null
                                                                                       : module.UTF8ToString(reasonAt);
    } finally {
      module._free(reasonAt);
      module._free(replayAt);
    }
  }

  // Plays what came next, once it is known to play and the user agrees to lose unsaved sandbox
  // work: a running program ends first, as Esc ends it (its end starts the replay); an ended one
  // starts again at once. What cannot be played is refused with its own message, and the run on
  // view goes on untouched.
  async function playNext(prepared, what) {
    const next = await prepared;
    const refusal = next.refusal ?? programsRefusal(next.bytes);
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

  function recordingOf(instance, handle) {
    const address = instance._dxweb_recording(handle);
    return instance.HEAPU8.slice(address, address + instance._dxweb_recording_size(handle));
  }

  async function currentRecording() {
    if (program) {
      program.instance._dxweb_request_checkpoint(program.handle);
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

  async function download() {
    const compressed = await recordedFile();
    if (compressed === null)
      return;
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([compressed], { type: 'application/octet-stream' }));
    const stamp = new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
    link.download = `dxtest-${stamp}.dxreplay`;
    link.click();
    page.saved();
    setTimeout(() => URL.revokeObjectURL(link.href), 1000);
  }

  // ---- The toolbar's part: Share, Download, Open and where a replay plays.
  function buildTools() {
    document.getElementById('replay-tools').innerHTML = `
      <span id="replay-status" hidden></span>
      <button id="replay-share" type="button" title="Put the run into the address and copy it">Share</button>
      <button id="replay-download" type="button" title="Save the run as a .dxreplay file">Download</button>
      <button id="replay-open" type="button" title="Play a .dxreplay file (or drop one on the page)">Open…</button>
      <input id="replay-file" type="file" accept=".dxreplay" hidden>
      <input id="replay-address" type="text" readonly hidden aria-label="The replay's address">`;
    const chooser = document.getElementById('replay-file');
    document.getElementById('replay-share').addEventListener('click', () => share().catch(reportFailure));
    document.getElementById('replay-download').addEventListener('click', () => download().catch(reportFailure));
    document.getElementById('replay-open').addEventListener('click', () => chooser.click());
    chooser.addEventListener('change', () => {
      if (chooser.files.length > 0)
        playNext(fromFile(chooser.files[0]), 'open the file');
      chooser.value = '';
    });
  }

  function reportFailure(error) {
    page.showError('Error', `The replay could not be made: ${error.message || error}`);
  }

  function showWhere(text) {
    if (text === announced)
      return;
    const where = document.getElementById('replay-status');
    where.textContent = announced = text;
    where.hidden = text === '';
  }

  // Starts the run that plays the pending replay, if there is one (a refused replay gives a run
  // that never starts; dxweb_refusal says why); null leaves the page to start its usual run.
  async function startReplay(instance, frameLimit) {
    if (pending === null)
      return null;
    const next = await pending;
    pending = null;
    let session;
    if (next.refusal !== undefined) {
      session = instance.ccall('dxweb_start_refused', 'number', ['string'], [`${next.source}: ${next.refusal}`]);
    } else {
      const address = instance._malloc(Math.max(1, next.bytes.length));
      instance.HEAPU8.set(next.bytes, address);
      session = instance._dxweb_start_replay(address, next.bytes.length, frameLimit);
      instance._free(address);
    }
    return { session, refused: reason => `The replay cannot be played: ${reason}.` };
  }

  buildTools();
  page.startRunsWith(startReplay);
  page.on('start', ({ module, session }) => {
    program = { instance: module, handle: session };
    recording = null;
    showWhere('');
  });
  // After each frame: where the replay is while it plays, and the recording asked for; once the
  // run has ended (the session still there), its recording is kept for Share and Download, and a
  // replay that went out of step is reported.
  page.on('frame', ({ module, session }) => {
    const frames = module._dxweb_replay_frames(session);
    showWhere(frames > 0 ? `Replay: frame ${module._dxweb_replay_frame(session)} of ${frames}` : '');
    const running = module._dxweb_is_running(session) !== 0;
    if (frameDone !== null || !running) {
      recording = recordingOf(module, session);
      frameDone?.();
      frameDone = nextFrame = null;
    }
    if (running)
      return;
    program = null;
    const outOfStep = module.UTF8ToString(module._dxweb_replay_out_of_step(session));
    if (outOfStep !== '')
      page.showError('Replay', outOfStep);
  });
  // A replay waiting to play starts once the run before it has ended.
  page.on('end', () => {
    program = null;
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
  // address as it was before, so that a reload does not meet it again.
  window.addEventListener('hashchange', async event => {
    const text = replayInAddress();
    if (text !== null && !(await playNext(fromAddress(text), 'open the link')))
      history.replaceState(null, '', new URL(event.oldURL).hash.startsWith(kAddressKey) ? location.pathname + location.search
                                                                                          : event.oldURL);
  });
  // The page's first run plays the address's replay.
  if (replayInAddress() !== null)
    pending = fromAddress(replayInAddress());
})();
