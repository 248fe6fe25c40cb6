// The page around the program: starts it, runs one frame per animation frame, shows its picture
// scaled by whole multiples, forwards keyboard and mouse, shows its error boxes, offers its logs
// for download, and says when it has ended. State for tests and scripts:
// document.documentElement.dataset.dxtest is "loading", "running" or "ended", and window.dxtest
// counts the frames and the milliseconds spent in them.
'use strict';

(() => {
  const kWidth = 640;
  const kHeight = 480;
  const kLogDirectory = '/logs'; // where the program writes fehler.txt and dxerror.txt
  const kLogFiles = ['fehler.txt', 'dxerror.txt'];

  const root = document.documentElement;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const statusText = document.getElementById('status');
  const endedPanel = document.getElementById('ended');
  const errorBox = document.getElementById('error-box');

  const stats = { frames: 0, frameMilliseconds: 0, exitCode: null };
  window.dxtest = stats;

  let instance = null; // the running module; kept after the end for its logs
  let program = 0;     // the program's handle inside it; 0 once ended
  let picture = null;  // ImageData over the program's picture in the module's memory

  // ---- URL parameters: ?seed=S (0..4294967295), ?frames=N (1..1000000000), ?text=... (the text
  // the title spells; the program itself says whether it can) and ?sandbox (start in the sandbox).
  function readParameters() {
    const query = new URLSearchParams(location.search);
    const number = (name, min, max) => {
      const text = query.get(name);
      if (text === null)
        return null;
      if (!/^[0-9]{1,10}$/.test(text) || Number(text) < min || Number(text) > max)
        throw new Error(`The URL parameter ${name}=${text} is not a whole number from ${min} to ${max}.`);
      return Number(text);
    };
    const sandbox = query.get('sandbox');
    if (sandbox !== null && sandbox !== '' && sandbox !== '1')
      throw new Error(`The URL parameter sandbox=${sandbox} is not understood: give ?sandbox alone.`);
    return {
      seed: number('seed', 0, 4294967295),
      frames: number('frames', 1, 1000000000),
      text: query.get('text'),
      sandbox: sandbox !== null,
    };
  }

  // ---- The picture: the backing store stays 640 x 480; the element grows by whole multiples of
  // device pixels, so every program pixel becomes an equal square.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const scale = Math.max(1, Math.floor(Math.min(stage.clientWidth * ratio / kWidth,
                                                  stage.clientHeight * ratio / kHeight)));
    canvas.style.width = `${kWidth * scale / ratio}px`;
    canvas.style.height = `${kHeight * scale / ratio}px`;
  }

  function present(heap, address) {
    if (picture === null || picture.data.buffer !== heap.buffer || picture.data.byteOffset !== address)
      picture = new ImageData(new Uint8ClampedArray(heap.buffer, address, kWidth * kHeight * 4), kWidth, kHeight);
    context.putImageData(picture, 0, 0);
  }

  function toggleFullScreen() {
    if (document.fullscreenElement)
      document.exitFullscreen();
    else
      stage.requestFullscreen().catch(error => showStatus(`Full screen refused: ${error.message}`));
  }

  // ---- Error boxes: the desktop's message box becomes a dialog; it does not stop the page.
  function showError(title, text) {
    document.getElementById('error-title').textContent = title;
    document.getElementById('error-text').textContent = text;
    if (!errorBox.open)
      errorBox.showModal();
  }

  function showStatus(text) {
    statusText.textContent = text;
  }

  // ---- Input: keys by KeyboardEvent.code (the program maps them to scan codes), the mouse while
  // the pointer is locked to the canvas.
  const kButtonSlots = { 0: 0, 2: 1, 1: 2, 3: 3 }; // DOM button -> left, right, middle, side

  function forwardKey(event, down) {
    if (event.altKey && event.code === 'Enter' && down && !event.repeat)
      toggleFullScreen();
    if (!program || errorBox.open)
      return;
    const known = instance.ccall('dxweb_key', 'number', ['number', 'string', 'number'],
                                 [program, event.code, down ? 1 : 0]);
    // What the key typed, for the sandbox's letters: one character, not a key's name such as
    // "Enter", and not a browser shortcut.
    if (down && [...event.key].length === 1 && !event.ctrlKey && !event.metaKey)
      instance.ccall('dxweb_typed_text', null, ['number', 'string'], [program, event.key]);
    // Keys the program knows stay with it (no scrolling by Space or the arrows), but the browser
    // keeps its own shortcuts with Ctrl or Meta.
    if (known && !event.ctrlKey && !event.metaKey)
      event.preventDefault();
  }

  function pointerLocked() {
    return document.pointerLockElement === canvas;
  }

  window.addEventListener('keydown', event => forwardKey(event, true));
  window.addEventListener('keyup', event => forwardKey(event, false));
  window.addEventListener('blur', () => {
    if (program)
      instance._dxweb_release_all(program);
  });
  canvas.addEventListener('mousedown', event => {
    if (!pointerLocked()) {
      canvas.requestPointerLock();
      return;
    }
    if (program && event.button in kButtonSlots)
      instance._dxweb_mouse_button(program, kButtonSlots[event.button], 1);
  });
  window.addEventListener('mouseup', event => {
    if (program && event.button in kButtonSlots)
      instance._dxweb_mouse_button(program, kButtonSlots[event.button], 0);
  });
  document.addEventListener('mousemove', event => {
    if (program && pointerLocked())
      instance._dxweb_mouse_motion(program, event.movementX, event.movementY);
  });
  canvas.addEventListener('contextmenu', event => event.preventDefault());

  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
  document.addEventListener('fullscreenchange', fitCanvas);
  window.addEventListener('resize', fitCanvas);
  new ResizeObserver(fitCanvas).observe(stage);

  // ---- The logs live in the module's file system and are carried over to the next start.
  function readLog(name) {
    const path = `${kLogDirectory}/${name}`;
    if (instance === null || !instance.FS.analyzePath(path).exists)
      return null;
    return instance.FS.readFile(path);
  }

  for (const button of document.querySelectorAll('button.download')) {
    button.addEventListener('click', () => {
      const name = button.dataset.file;
      const bytes = readLog(name);
      if (bytes === null) {
        showStatus(`${name} has not been written yet.`);
        return;
      }
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
      link.download = name;
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 1000);
    });
  }

  // ---- One run of the program.
  function finish() {
    stats.exitCode = instance._dxweb_exit_code(program);
    dxtestReplay.finish(instance, program); // replays: keeps the run's recording
    instance._dxweb_destroy(program);
    program = 0;
    if (document.pointerLockElement)
      document.exitPointerLock();
    document.getElementById('ended-text').textContent =
        `The program has ended (exit code ${stats.exitCode}).`;
    endedPanel.hidden = false;
    showStatus(`Ended after ${stats.frames} frames.`);
    root.dataset.dxtest = 'ended';
  }

  function frame() {
    if (!program)
      return;
    const started = performance.now();
    let running;
    try {
      running = instance._dxweb_frame(program);
    } catch (error) {
      // Only a fault of the module itself gets here; the program catches its own errors.
      console.error(error);
      showError('Error', String(error));
      running = 0;
    }
    stats.frameMilliseconds += performance.now() - started;
    stats.frames += 1;
    dxtestReplay.frame(instance, program); // replays: "Replay: frame N of M"
    if (running)
      requestAnimationFrame(frame);
    else
      finish();
  }

  async function start() {
    endedPanel.hidden = true;
    root.dataset.dxtest = 'loading';
    showStatus('Loading…');
    stats.frames = 0;
    stats.frameMilliseconds = 0;
    stats.exitCode = null;

    let parameters;
    try {
      parameters = readParameters();
    } catch (error) {
      showError('Error', error.message);
      root.dataset.dxtest = 'ended';
      return;
    }

    // Without the glyph file the program ends with its own run-time error, as on the desktop.
    const glyphs = await fetch('font.mtx').then(r => (r.ok ? r.arrayBuffer() : null), () => null);
    const logs = kLogFiles.map(name => [name, readLog(name)]);

    instance = await createDxtest({
      dxtestPage: { present, showError },
      preRun: [module => {
        module.FS.mkdir(kLogDirectory);
        for (const [name, bytes] of logs)
          if (bytes !== null)
            module.FS.writeFile(`${kLogDirectory}/${name}`, bytes);
        if (glyphs !== null)
          module.FS.writeFile('font.mtx', new Uint8Array(glyphs));
      }],
    });
    // Replays (dxtest-replay.js): a replay waiting to play starts the run instead of the parameters.
    const run = await dxtestReplay.start(instance, parameters.frames ?? 0, () =>
      instance.ccall('dxweb_start', 'number', ['number', 'number', 'number', 'string', 'number'],
                     [parameters.seed !== null ? 1 : 0, (parameters.seed ?? 0) >>> 0,
                      parameters.frames ?? 0, parameters.text, parameters.sandbox ? 1 : 0]));
    program = run.handle;
    const refusal = instance.UTF8ToString(instance._dxweb_refusal(program));
    if (refusal !== '')
      showError('Error', run.replay ? `The replay cannot be played: ${refusal}.`
                                    : `The title cannot spell the URL parameter text: ${refusal}.`);
    if (!instance._dxweb_is_running(program)) {
      finish();
      return;
    }
    root.dataset.dxtest = 'running';
    showStatus(parameters.seed !== null ? `Seed ${parameters.seed}` : 'Running');
    canvas.focus();
    requestAnimationFrame(frame);
  }

  document.getElementById('restart').addEventListener('click', () => start());
  dxtestReplay.attach({ showError, showStatus, restart: () => start() }); // replays: the toolbar's part
  fitCanvas();
  start().catch(error => {
    console.error(error);
    showError('Error', `The program could not be loaded: ${error.message || error}`);
    root.dataset.dxtest = 'ended';
  });
})();
