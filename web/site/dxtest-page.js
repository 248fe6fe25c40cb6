// The page around the program: starts it, asks for one frame per animation frame, shows its
// picture scaled to the room it has, forwards keyboard, mouse and touch, drives it from the
// toolbar, shows its error boxes, offers its logs for download, and says when it has ended. The
// program itself (web/site/dxtest-engine.js) runs in a worker drawing into the canvas handed to it
// where the browser can (OffscreenCanvas), else on this thread; the two speak only through that
// script's messages. State for tests and scripts: document.documentElement.dataset.dxtest is
// "loading", "running" or "ended", and window.dxtest counts the frames and the milliseconds spent
// in them.
//
// Other scripts of the page (loaded after this one) hook in through window.dxtestPage:
//   on('start', ({ state }) => ...)  the program has started (its first frame is next)
//   on('frame', ({ frames, state, recording, ended }) => ...)  after every frame asked for (the
//     engine's frame answer: state, the recording when asked for or at the end, how it ended)
//   on('end', ({ exitCode, frames }) => ...)  it has ended, refused or failed to load
//   pressKey(code, modifiers), typeText(text)  input as the toolbar gives it, taken at the next frame
//   startRunsWith(starter)  starter(frameLimit) may start the next run itself: it gives
//     { replay: { bytes } or { refusal }, refused(reason) } (refused: the message for a refusal),
//     or null for the usual run
//   askForRecording()  the next frame's answer carries the recording so far
//   checkReplay(bytes)  resolves to why the program cannot play the replay, or null
//   picture()  resolves to the canvas's pixels (RGBA), as the program drew them
//   inWorker  whether the program runs in a worker
//   drawing  how it draws, once it has started: 'webgl' or '2d'
//   restart(), showError(title, text), showStatus(text)
//   mayDiscard(what)  resolves true when nothing unsaved would be lost by what (a sentence's end,
//     "open the file"), or the user agreed to lose it; saved() marks the run's work as kept
'use strict';

(() => {
  const kWidth = 640;
  const kHeight = 480;
  // A longer ?text= is refused here: the title spells at most 95 letters, and a string handed to
  // the program travels on its stack.
  const kLongestText = 1000;
  // Exit codes of what the page refuses or fails at itself: a parameter as a bad command line,
  // a program that cannot be loaded as a failure at start-up.
  const kRefusedExitCode = 2;
  const kLoadFailedExitCode = 1;

  const root = document.documentElement;
  const stage = document.getElementById('stage');
  const canvas = document.getElementById('screen');
  const statusText = document.getElementById('status');
  const endedPanel = document.getElementById('ended');
  const endedText = document.getElementById('ended-text');
  const restartButton = document.getElementById('restart');
  const errorBox = document.getElementById('error-box');
  const sceneButton = document.getElementById('scene');
  const typing = document.getElementById('typing');

  // inputDelay: the longest time from an input to the start of the frame that took it, over the
  // last frame's answer.
  // framesWaited: the display's frames that passed while the program was still on the frames
  // asked for before (a worker slower than the display).
  // showMilliseconds: the part of frameMilliseconds spent showing the pictures.
  const stats = { frames: 0, frameMilliseconds: 0, showMilliseconds: 0, exitCode: null, inputDelay: 0, framesWaited: 0 };
  window.dxtest = stats;

  const hooks = { start: [], frame: [], end: [] };
  let runStarter = null; // a script's own start of the next run (dxtest-replay.js: a replay)

  let program = false;      // a run is going on
  let sandboxShown = false; // which scene the last frame showed
  let flowPaused = false;   // the sandbox's flow stands, as of the last frame
  let sandboxColour = 0;    // the sandbox's colour as of the last frame: 0 random, k the palette's k
  let restartWithoutParameters = false;
  // The user has changed the sandbox since the run started or was last saved (Share, Download):
  // ending the run would throw that away, so the page asks first.
  let unsavedWork = false;

  function notify(name, detail) {
    for (const listener of hooks[name]) {
      try {
        listener(detail);
      } catch (error) {
        console.error(error);
      }
    }
  }

  // Text from outside (an address's parameter, a file's name) in a message: quoted, its control
  // characters made spaces and cut, so that it can never pass for the page's own words.
  function quoted(text, longest = 40) {
    const characters = [...text.replace(/[\p{Cc}\p{Cf}\p{Zl}\p{Zp}]/gu, ' ')];
    return `“${characters.length > longest ? characters.slice(0, longest - 1).join('') + '…' : characters.join('')}”`;
  }

  // ---- URL parameters: ?seed=S (0..4294967295), ?frames=N (1..1000000000), ?text=... (the text
  // the title spells; the program itself says whether it can) and ?sandbox (start in the sandbox).
  function readParameters() {
    const query = new URLSearchParams(location.search);
    const number = (name, min, max) => {
      const text = query.get(name);
      if (text === null)
        return null;
      if (!/^[0-9]{1,10}$/.test(text) || Number(text) < min || Number(text) > max)
        throw new Error(`The URL parameter ${name}=${quoted(text)} is not a whole number from ${min} to ${max}.`);
      return Number(text);
    };
    const sandbox = query.get('sandbox');
    if (sandbox !== null && sandbox !== '' && sandbox !== '1')
      throw new Error(`The URL parameter sandbox=${quoted(sandbox)} is not understood: give ?sandbox alone.`);
    const text = query.get('text');
    if (text !== null && text.length > kLongestText)
      throw new Error(`The URL parameter text is ${text.length} characters long; the title spells at most ` +
                      `95 letters in 5 rows.`);
    return {
      seed: number('seed', 0, 4294967295),
      frames: number('frames', 1, 1000000000),
      text,
      sandbox: sandbox !== null,
    };
  }

  // ---- The picture: the backing store stays 640 x 480, the element takes the room the stage
  // gives with the picture's aspect kept. Whole multiples of device pixels make every program pixel
  // an equal square; where the largest one would leave more than an eighth of the room unused (a
  // phone's narrow screen), the picture takes the whole room, and a room smaller than the picture
  // shrinks it rather than cutting it off.
  function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const room = Math.min(stage.clientWidth * ratio / kWidth, stage.clientHeight * ratio / kHeight);
    const whole = Math.floor(room);
    const scale = whole >= 1 && whole >= room * 7 / 8 ? whole : room;
    canvas.style.width = `${kWidth * scale / ratio}px`;
    canvas.style.height = `${kHeight * scale / ratio}px`;
  }

  // ---- The program's side (dxtest-engine.js): a worker that the canvas is handed to, where the
  // browser can; else a script on this thread drawing into the canvas itself. Either way one
  // message interface: post(message) sends, receive(message) takes the answers. That side fetches
  // and compiles the program's files itself, so in a worker none of it holds this thread.
  const inWorker = typeof OffscreenCanvas === 'function' && typeof canvas.transferControlToOffscreen === 'function' &&
                   typeof Worker === 'function';
  // The build's mark on the page's own scripts (?v=...): the program's files are asked for under it.
  const buildMark = document.currentScript ? new URL(document.currentScript.src).search : '';
  // How the program draws: WebGL 2 where the browser has it, else (or with ?canvas=2d) a 2D canvas.
  const drawing = new URLSearchParams(location.search).get('canvas') === '2d' ? '2d' : 'auto';
  let post = null;
  let engineConnected = null;
  let engineHeard = false;   // the worker has answered once: it loaded
  let engineFailure = null;  // why the worker could not be loaded
  const kEngineMissing = 'The program\'s file dxtest-engine.js could not be loaded. Check that the site is complete ' +
                         'and load the page again.';

  function connectEngine() {
    if (engineConnected !== null)
      return engineConnected;
    if (inWorker) {
      const worker = new Worker(`dxtest-engine.js${buildMark}`);
      worker.addEventListener('message', ({ data }) => {
        engineHeard = true;
        receive(data);
      });
      // A worker whose script cannot be loaded says so only by this event, before its first answer
      // (which may come before the start is asked for).
      worker.addEventListener('error', event => {
        if (engineHeard && startAnswered === null)
          return;
        event.preventDefault();
        engineFailure ??= event.message ? `The program could not be started: ${event.message}` : kEngineMissing;
        engineFailed(engineFailure);
      });
      const offscreen = canvas.transferControlToOffscreen();
      worker.postMessage({ canvas: offscreen, mark: buildMark, drawing }, [offscreen]);
      post = (message, transfer = []) => worker.postMessage(message, transfer);
      engineConnected = Promise.resolve();
    } else {
      engineConnected = new Promise((resolve, reject) => {
        const script = document.createElement('script');
        script.src = `dxtest-engine.js${buildMark}`;
        script.onload = () => {
          const here = dxtestEngine(receive, canvas, buildMark, drawing);
          post = message => here(message);
          resolve();
        };
        script.onerror = () => {
          engineConnected = null;
          script.remove();
          reject(new Error(kEngineMissing));
        };
        document.head.append(script);
      });
    }
    return engineConnected;
  }

  // Questions with an answer of their own: { id, ... } answered by the same id.
  const questions = new Map();
  let questionId = 0;
  function ask(message, transfer = []) {
    const id = ++questionId;
    return new Promise(resolve => {
      questions.set(id, resolve);
      post({ ...message, id }, transfer);
    });
  }

  let startAnswered = null; // resolves with the answer to a start: started, refused or failed

  function receive(message) {
    switch (message.type) {
    case 'started':
    case 'refused':
    case 'failed':
      startAnswered?.(message);
      startAnswered = null;
      break;
    case 'frame':
      frameAnswered(message);
      break;
    case 'checked':
    case 'picture':
    case 'logs':
      questions.get(message.id)(message);
      questions.delete(message.id);
      break;
    case 'error-box':
      showError(message.title, message.text);
      break;
    case 'title':
      document.title = message.text;
      break;
    case 'leave-full-screen':
      if (document.fullscreenElement)
        document.exitFullscreen();
      break;
    default:
      console.error(`dxtest-page: no message ${message.type}`);
    }
  }

  // The worker could not be loaded at all: a start waiting for it ends as a program that cannot load.
  function engineFailed(message) {
    if (startAnswered !== null) {
      startAnswered({ type: 'failed', message });
      startAnswered = null;
    }
  }

  // When an event happened, in milliseconds since the epoch (the worker's clock starts elsewhere).
  function timeOf(event = null) {
    return performance.timeOrigin + (event !== null ? event.timeStamp : performance.now());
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

  // Asks before what would throw away unsaved sandbox work; true when nothing would be lost or
  // the user agreed. One question at a time: a second ask while one is open gets the same answer.
  const confirmBox = document.getElementById('confirm-box');
  let openQuestion = null;
  function mayDiscard(what) {
    if (!unsavedWork)
      return Promise.resolve(true);
    if (openQuestion !== null)
      return openQuestion;
    document.getElementById('confirm-text').textContent =
        `The sandbox has work that is not saved (Share or Download saves it). ${what[0].toUpperCase()}${what.slice(1)} ` +
        'and lose it?';
    openQuestion = new Promise(resolve => {
      confirmBox.returnValue = '';
      confirmBox.addEventListener('close', () => {
        openQuestion = null;
        const agreed = confirmBox.returnValue === 'discard';
        if (agreed)
          unsavedWork = false;
        resolve(agreed);
      }, { once: true });
    });
    confirmBox.showModal();
    return openQuestion;
  }
  // Leaving the page (closing it, reloading, another address) asks the browser's own question.
  window.addEventListener('beforeunload', event => {
    if (unsavedWork)
      event.preventDefault();
  });

  // ---- Input into the program. Everything goes into the backend's gathering between two polls,
  // so the program sees it in its next frame's one snapshot: the messages keep their order, and
  // every input is sent before the frame that is to take it is asked for.
  let knownKeys = new Set(); // the KeyboardEvent.code names the program knows
  // The sandbox's Ctrl shortcuts ("Ctrl+KeyZ", "Ctrl+Shift+KeyZ", ...), made from its key table.
  let programsShortcuts = new Set();

  function sendInput(kind, fields, event = null) {
    post({ type: 'input', kind, time: timeOf(event), ...fields });
  }

  function sendKey(code, down, event = null) {
    if (down && sandboxShown && code !== 'Escape' && code !== 'Tab')
      unsavedWork = true;
    sendInput('key', { code, down }, event);
    return knownKeys.has(code);
  }

  // A key pressed and let go at once (the toolbar's keys): the program counts the press even when
  // both fall into one frame, and sees the modifiers held in it.
  function pressKey(code, modifiers = []) {
    if (!program)
      return;
    for (const modifier of modifiers)
      sendKey(modifier, true);
    sendKey(code, true);
    sendKey(code, false);
    for (const modifier of [...modifiers].reverse())
      sendKey(modifier, false);
  }

  // Typed characters (the sandbox drops their letters), in pieces small enough for the stack the
  // string is handed over on.
  function typeText(text) {
    if (!program)
      return;
    if (sandboxShown)
      unsavedWork = true;
    const characters = [...text];
    for (let at = 0; at < characters.length; at += 256)
      sendInput('text', { text: characters.slice(at, at + 256).join('') });
  }

  // ---- The keyboard reaches the program only while the picture has the focus, and never with the
  // browser's own keys: function keys and the browser's media keys, Alt with another key but Enter
  // (the page's full screen), Ctrl or Meta with another key but the sandbox's own shortcuts (Ctrl+Z,
  // Ctrl+Y, ...: the list the program sends, from its key table), and Shift+Tab, which leads out of the picture to the controls (Tab alone is the
  // program's: it switches the scene). AltGr (which some systems report as Ctrl and Alt held)
  // types its character like any other key.
  const kModifierKeys = new Set(['ShiftLeft', 'ShiftRight', 'ControlLeft', 'ControlRight', 'AltLeft', 'AltRight',
                                 'MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']);

  function typedCharacter(event) {
    return [...event.key].length === 1 ? event.key : null;
  }

  function altGraph(event) {
    return event.getModifierState('AltGraph') ||
           (event.ctrlKey && event.altKey && !event.metaKey && typedCharacter(event) !== null);
  }

  function programsShortcut(event) {
    const name = `Ctrl+${event.shiftKey ? 'Shift+' : ''}${event.code}`;
    return event.ctrlKey && !event.altKey && !event.metaKey && programsShortcuts.has(name);
  }

  function browsersKey(event) {
    if (kModifierKeys.has(event.code))
      return false;
    if (/^(F[0-9]+|Browser|Launch|Media|Audio|Volume)/.test(event.code))
      return true;
    if (altGraph(event))
      return false;
    if (event.ctrlKey || event.metaKey)
      return !programsShortcut(event);
    if (event.altKey)
      return event.code !== 'Enter' && event.code !== 'NumpadEnter';
    return event.code === 'Tab' && event.shiftKey;
  }

  canvas.addEventListener('keydown', event => {
    if (event.altKey && event.code === 'Enter' && !event.repeat)
      toggleFullScreen();
    if (!program || browsersKey(event))
      return;
    // Esc ends the program: with unsaved sandbox work in it, only once the user says so.
    if (event.code === 'Escape' && unsavedWork) {
      event.preventDefault();
      if (!event.repeat)
        mayDiscard('end the program').then(agreed => agreed && pressKey('Escape'));
      return;
    }
    const known = sendKey(event.code, true, event);
    // What the key typed, for the sandbox's letters: one character, not a key's name such as
    // "Enter", and nothing that a Ctrl or Meta shortcut brought.
    const character = typedCharacter(event);
    const typed = character !== null && (altGraph(event) || (!event.ctrlKey && !event.metaKey));
    if (typed) {
      if (sandboxShown)
        unsavedWork = true;
      sendInput('text', { text: character }, event);
    }
    // Keys the program takes stay with it (no scrolling by Space or the arrows); the modifiers
    // alone keep what the browser does with them.
    if ((known || typed) && !kModifierKeys.has(event.code))
      event.preventDefault();
  });
  canvas.addEventListener('keyup', event => {
    if (program)
      sendKey(event.code, false, event);
  });
  // Leaving the picture, the keys held now get no key-up there.
  canvas.addEventListener('blur', event => {
    if (program)
      sendInput('release', {}, event);
  });

  // ---- Mouse and touch. The title reads the mouse's relative motion: a click into the picture
  // locks the pointer to it. The sandbox wants the pointer where it is over the picture: a mouse's
  // button 0 or one finger (the first down; others are ignored until it lifts) pours there.
  const kButtonSlots = { 0: 0, 2: 1, 1: 2, 3: 3 }; // DOM button -> left, right, middle, side
  let pouringPointer = null;
  let pouringSlot = 0; // the program's button the pointer holds down: 0 pours, 1 erases, 2 removes

  function pointerLocked() {
    return document.pointerLockElement === canvas;
  }

  // Where an event is over the picture, in picture coordinates; a pour dragged beyond the edge
  // stays at the edge.
  function reportPointer(event, clamp) {
    const box = canvas.getBoundingClientRect();
    let x = Math.floor((event.clientX - box.left) * kWidth / box.width);
    let y = Math.floor((event.clientY - box.top) * kHeight / box.height);
    if (clamp) {
      x = Math.min(Math.max(x, 0), kWidth - 1);
      y = Math.min(Math.max(y, 0), kHeight - 1);
    }
    const inside = x >= 0 && x < kWidth && y >= 0 && y < kHeight;
    sendInput('pointer', { x, y, inside }, event);
  }

  function stopPouring() {
    if (pouringPointer === null)
      return;
    if (canvas.hasPointerCapture(pouringPointer))
      canvas.releasePointerCapture(pouringPointer);
    pouringPointer = null;
    if (program)
      sendInput('button', { button: pouringSlot, down: false });
  }

  canvas.addEventListener('pointerdown', event => {
    if (!program)
      return;
    // A finger leaves the focus where it was: in the text field, the phone's keyboard stays up.
    if (event.pointerType !== 'touch')
      canvas.focus({ preventScroll: true });
    if (!sandboxShown) {
      if (event.pointerType === 'mouse' && !pointerLocked())
        canvas.requestPointerLock();
      return;
    }
    // No mouse events follow, so no text is selected and nothing else takes the focus.
    event.preventDefault();
    if (pouringPointer !== null || !(event.button in kButtonSlots) || event.button === 3)
      return;
    pouringPointer = event.pointerId;
    pouringSlot = event.button === 0 ? toolSlot() : kButtonSlots[event.button];
    unsavedWork = true;
    canvas.setPointerCapture(event.pointerId);
    reportPointer(event, true);
    sendInput('button', { button: pouringSlot, down: true }, event);
  });
  canvas.addEventListener('pointermove', event => {
    if (!program || !sandboxShown)
      return;
    if (pouringPointer !== null ? event.pointerId === pouringPointer : event.pointerType === 'mouse')
      reportPointer(event, pouringPointer !== null);
  });
  for (const name of ['pointerup', 'pointercancel', 'lostpointercapture']) {
    canvas.addEventListener(name, event => {
      if (event.pointerId === pouringPointer)
        stopPouring();
    });
  }
  canvas.addEventListener('pointerleave', event => {
    if (program && sandboxShown && pouringPointer === null && event.pointerType === 'mouse')
      sendInput('pointer', { x: 0, y: 0, inside: false }, event);
  });

  // The title's mouse, while the pointer is locked.
  canvas.addEventListener('mousedown', event => {
    if (program && !sandboxShown && pointerLocked() && event.button in kButtonSlots)
      sendInput('button', { button: kButtonSlots[event.button], down: true }, event);
  });
  window.addEventListener('mouseup', event => {
    if (program && !sandboxShown && event.button in kButtonSlots)
      sendInput('button', { button: kButtonSlots[event.button], down: false }, event);
  });
  document.addEventListener('mousemove', event => {
    if (program && pointerLocked())
      sendInput('motion', { dx: event.movementX, dy: event.movementY }, event);
  });
  canvas.addEventListener('contextmenu', event => event.preventDefault());

  // The wheel sets the sandbox's brush, a notch at a time (a touchpad's small steps add up).
  let wheelRest = 0;
  canvas.addEventListener('wheel', event => {
    if (!program || !sandboxShown)
      return;
    event.preventDefault();
    const perNotch = [100, 3, 1][event.deltaMode] ?? 100; // pixels, lines, pages
    wheelRest -= event.deltaY / perNotch; // away from the user is positive
    const notches = Math.trunc(wheelRest);
    if (notches !== 0) {
      wheelRest -= notches;
      unsavedWork = true;
      sendInput('wheel', { notches }, event);
    }
  }, { passive: false });

  // The scene the program shows decides how the mouse is read, and the switch names the other.
  function followScene(state, always = false) {
    flowPaused = state.flowPaused;
    sandboxColour = state.colour;
    const shown = state.sandboxShown;
    if (shown === sandboxShown && !always)
      return;
    sandboxShown = shown;
    sceneButton.textContent = shown ? 'Title' : 'Sandbox';
    if (shown && pageHeld)
      holdPicture(false);
    if (shown && pointerLocked())
      document.exitPointerLock();
    if (!shown)
      stopPouring();
  }

  // ---- Which controls work in the scene on view. The sandbox's tools show only in the sandbox;
  // while a replay plays (the program takes no input then) they stand disabled; Step works while
  // the flow stands. Pause shows its state: the sandbox's flow, or the page's hold on the title.
  const toolbar = document.getElementById('toolbar');
  const pauseButton = document.getElementById('pause');
  const sandboxTools = document.getElementById('sandbox-tools');
  let inputTaken = true; // the program takes the user's input (no replay plays)
  let shownState = '';

  function showControls() {
    showColour();
    const running = program;
    const paused = running && sandboxShown && flowPaused;
    const pressed = sandboxShown ? paused : pageHeld;
    const state = [running, sandboxShown, paused, pressed, inputTaken].join();
    if (state === shownState)
      return;
    shownState = state;
    sandboxTools.hidden = !sandboxShown;
    typing.hidden = !sandboxShown;
    for (const button of sandboxTools.querySelectorAll('button'))
      button.disabled = !running || !inputTaken;
    typing.disabled = !running || !inputTaken;
    sceneButton.disabled = !running || !inputTaken;
    pauseButton.disabled = !running || (sandboxShown && !inputTaken);
    pauseButton.setAttribute('aria-pressed', String(pressed));
    document.getElementById('step').disabled = !running || !sandboxShown || !paused || !inputTaken;
    keepOneTabStop();
  }

  // The page holds the title's picture: no frame runs until it lets go.
  function holdPicture(held) {
    if (held === pageHeld)
      return;
    pageHeld = held;
    showStatus(held ? 'Paused: the picture is held until Pause is pressed again.' : 'Running.');
    showControls();
    if (!held)
      requestFrame();
  }

  // The toolbar is one Tab stop; the arrow keys, Home and End move within it. Only the hidden
  // attribute hides a button or its group (the style sheet hides nothing else), so the buttons shown
  // are found without a layout: asking for their boxes would lay the page out right after each
  // change of the controls, on the page's thread.
  function toolbarButtons() {
    return [...toolbar.querySelectorAll('button')].filter(button => !button.disabled && button.closest('[hidden]') === null);
  }

  function keepOneTabStop(focused = null) {
    const buttons = toolbarButtons();
    const current = focused ?? buttons.find(button => button.tabIndex === 0) ?? buttons[0];
    for (const button of toolbar.querySelectorAll('button'))
      button.tabIndex = button === current ? 0 : -1;
  }

  toolbar.addEventListener('focusin', event => keepOneTabStop(event.target.closest('button')));
  toolbar.addEventListener('keydown', event => {
    const buttons = toolbarButtons();
    const at = buttons.indexOf(document.activeElement);
    const next = { ArrowRight: at + 1, ArrowDown: at + 1, ArrowLeft: at - 1, ArrowUp: at - 1, Home: 0,
                   End: buttons.length - 1 }[event.key];
    if (next === undefined || at < 0 || event.altKey || event.ctrlKey || event.metaKey)
      return;
    event.preventDefault();
    buttons[(next + buttons.length) % buttons.length].focus();
  });

  document.getElementById('menu-button').addEventListener('click', () => document.getElementById('menu').showModal());

  // ---- The toolbar: each button gives the program the key or the character its title names.
  // A click with mouse or finger leaves the focus where it was (the picture or the text field);
  // from the keyboard, Enter and Space work a focused button as any button.
  for (const button of document.querySelectorAll('#controls button')) {
    button.addEventListener('mousedown', event => event.preventDefault());
  }
  pauseButton.addEventListener('click', () => {
    if (sandboxShown)
      pressKey(pauseButton.dataset.key);
    else
      holdPicture(!pageHeld);
  });
  for (const button of document.querySelectorAll('#sandbox-tools button[data-key], #sandbox-tools button[data-text], #step')) {
    button.addEventListener('click', () => {
      if (button.dataset.key)
        pressKey(button.dataset.key, button.dataset.modifiers ? button.dataset.modifiers.split(' ') : []);
      else
        typeText(button.dataset.text);
    });
  }
  // ---- The sandbox's tools. Erase and Remove this (toggles, one at a time) say what a press in
  // the picture, button 0 or a finger, gives the program while one is on: its right button (the
  // cells under the drag are rubbed out) or its middle button (the mass under it goes); with
  // neither on, it pours. A mouse's own right and middle buttons do the same at any time. The
  // colour list moves the sandbox's colour on by F2 presses, from the colour the program had in
  // the last frame, and shows the program's colour after each frame.
  const eraseButton = document.getElementById('tool-erase');
  const pickButton = document.getElementById('tool-pick');
  const colourList = document.getElementById('colour');
  let tool = 0; // the program's button a press gives: 0 pours, 1 erases, 2 removes a mass

  function toolSlot() {
    return tool;
  }

  function chooseTool(slot) {
    tool = tool === slot ? 0 : slot;
    eraseButton.setAttribute('aria-pressed', String(tool === 1));
    pickButton.setAttribute('aria-pressed', String(tool === 2));
  }
  eraseButton.addEventListener('click', () => chooseTool(1));
  pickButton.addEventListener('click', () => chooseTool(2));

  colourList.addEventListener('change', () => {
    if (!program)
      return;
    const choices = colourList.options.length;
    const presses = (Number(colourList.value) - sandboxColour + choices) % choices;
    for (let press = 0; press < presses; ++press)
      pressKey('F2');
  });

  // Offered in the sandbox as its other tools are; the value not while it is being chosen from.
  // Runs every frame: it writes only what changed, as even a write of the same value makes the
  // browser work out the page's styles again.
  function showColour() {
    if (colourList.hidden !== !sandboxShown)
      colourList.hidden = !sandboxShown;
    if (colourList.disabled !== (!program || !inputTaken))
      colourList.disabled = !program || !inputTaken;
    if (program && sandboxShown && document.activeElement !== colourList && colourList.value !== String(sandboxColour))
      colourList.value = String(sandboxColour);
  }

  sceneButton.addEventListener('click', () => {
    pressKey('Tab');
    if (pageHeld)
      holdPicture(false);
  });
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);

  // The text field is a typewriter: what is typed into it drops as letters at the typing position
  // (it stays empty), Enter starts a new row and Backspace takes the newest mass away. On a phone
  // it brings the on-screen keyboard.
  function typeFromField() {
    const text = typing.value;
    typing.value = '';
    typeText(text);
  }
  typing.addEventListener('input', event => {
    if (!event.isComposing)
      typeFromField();
  });
  typing.addEventListener('compositionend', typeFromField);
  typing.addEventListener('keydown', event => {
    if (event.isComposing)
      return;
    if (event.key === 'Enter' || (event.key === 'Backspace' && typing.value === '')) {
      event.preventDefault();
      pressKey(event.key);
    }
  });

  document.addEventListener('fullscreenchange', fitCanvas);
  window.addEventListener('resize', fitCanvas);
  new ResizeObserver(fitCanvas).observe(stage);

  // ---- The logs live in the module's file system and are carried over to the next start.
  async function readLog(name) {
    if (post === null)
      return null;
    const { files } = await ask({ type: 'logs' });
    return files.find(([fileName]) => fileName === name)[1];
  }

  for (const button of document.querySelectorAll('button.download')) {
    button.addEventListener('click', async () => {
      const name = button.dataset.file;
      const bytes = await readLog(name);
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

  // ---- The end of a run, the program's or the page's own: the exit code in the status and the
  // panel, and "Start again" where starting again can help.
  function frameCount(frames) {
    return frames === 1 ? '1 frame' : `${frames} frames`;
  }

  function ended(exitCode, status, note, canRestart) {
    stats.exitCode = exitCode;
    pouringPointer = null;
    if (document.pointerLockElement)
      document.exitPointerLock();
    endedText.textContent = `${note} (exit code ${exitCode}).`;
    restartButton.hidden = !canRestart;
    endedPanel.hidden = false;
    showControls();
    showStatus(`${status} Exit code ${exitCode}.`);
    root.dataset.dxtest = 'ended';
    notify('end', { exitCode, frames: stats.frames });
  }

  // A refusal of the page's parameters, by the page or by the program: starting again starts
  // without them.
  function refuse(message) {
    showError('Error', message);
    restartWithoutParameters = true;
    ended(kRefusedExitCode, 'Refused the URL parameters.', 'The URL parameters were refused; Start again starts without them',
          true);
  }

  function failToLoad(message, canRestart) {
    showError('Error', message);
    ended(kLoadFailedExitCode, 'Not started.', 'The program could not be loaded', canRestart);
  }

  function finish(exitCode) {
    program = false;
    ended(exitCode, `Ended after ${frameCount(stats.frames)}.`, 'The program has ended', true);
  }

  // One animation frame asks for turnsPerFrame turns of the program (a replay watched faster), or,
  // while hurry() says so, as many as fit in 12 ms with the picture put only once at the end; none
  // while the page holds the picture (Pause on the title). The frame's answer comes back as a
  // message; at most kMostFramesInFlight are asked for and not yet answered, so that a worker
  // slower than the display is never flooded (a display frame then passes without one).
  const kMostFramesInFlight = 2;
  let frameRequested = false;
  let pageHeld = false;
  let turnsPerFrame = 1;
  let hurry = null;
  const turnsInFlight = []; // the turns of each frame asked for and not yet answered (0: hurried)

  function requestFrame() {
    if (!frameRequested) {
      frameRequested = true;
      requestAnimationFrame(frame);
    }
  }

  function frame() {
    frameRequested = false;
    if (!program || pageHeld)
      return;
    if (turnsInFlight.length < kMostFramesInFlight) {
      const hurried = hurry !== null && hurry();
      turnsInFlight.push(hurried ? 0 : turnsPerFrame);
      // Counted as it is asked for (an answer counts again, from the program's own figure), so
      // that the count is right between any two tasks, whenever the answers come.
      stats.frames += hurried ? 0 : turnsPerFrame;
      post({ type: 'frame', turns: turnsPerFrame, hurry: hurried });
    } else {
      ++stats.framesWaited;
    }
    if (program)
      requestFrame();
  }

  // The program's answer to a frame: its state after it, and its end. The frames shown count
  // those asked for and not yet answered, so that each display frame counts its program frame.
  function frameAnswered(answer) {
    turnsInFlight.shift();
    if (!program)
      return; // asked for before the run ended
    const { state } = answer;
    stats.frameMilliseconds = state.milliseconds;
    stats.showMilliseconds = state.showMilliseconds;
    stats.frames = state.frames + (answer.ended || answer.failed ? 0 : turnsInFlight.reduce((sum, turns) => sum + turns, 0));
    stats.inputDelay = state.inputDelay;
    if (answer.failed) {
      program = false;
      failToLoad(answer.failed, true);
      return;
    }
    followScene(state);
    notify('frame', { frames: stats.frames, state, recording: answer.recording ?? null, ended: answer.ended ?? null });
    showControls();
    if (answer.ended)
      finish(answer.ended.exitCode);
  }

  // What keeps the program from loading at all, in a plain sentence; null when it can load.
  function loadObstacle() {
    if (location.protocol === 'file:')
      return 'This page was opened from the file system, where the browser does not let it load its program. ' +
             'Serve the folder with a web server (make serve-web does) and open it from there.';
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function')
      return 'This browser cannot run WebAssembly, which the program is made of. Open the page in a current ' +
             'browser, or switch WebAssembly on in this one.';
    return null;
  }

  async function start() {
    endedPanel.hidden = true;
    root.dataset.dxtest = 'loading';
    showStatus('Loading…');
    stats.frames = 0;
    stats.frameMilliseconds = 0;
    stats.showMilliseconds = 0;
    stats.exitCode = null;
    pouringPointer = null;
    unsavedWork = false;
    pageHeld = false;
    hurry = null;
    turnsPerFrame = 1;
    if (restartWithoutParameters) {
      restartWithoutParameters = false;
      history.replaceState(null, '', location.pathname);
    }

    let parameters;
    try {
      parameters = readParameters();
    } catch (error) {
      refuse(error.message);
      return;
    }
    const obstacle = loadObstacle();
    if (obstacle !== null) {
      failToLoad(obstacle, false);
      return;
    }

    try {
      await connectEngine();
    } catch (error) {
      failToLoad(error.message, true);
      return;
    }
    // The program's files load while a replay of the address (if any) is read.
    post({ type: 'load' });
    // The page's other scripts (dxtest-replay.js, after this one) hook in as they run: the first
    // start waits for them, since nothing here waits for the network any more.
    if (document.readyState === 'loading')
      await new Promise(resolve => document.addEventListener('DOMContentLoaded', resolve, { once: true }));
    const own = runStarter === null ? null : await runStarter(parameters.frames ?? 0);
    const answer = await new Promise(resolve => {
      if (engineFailure !== null) {
        resolve({ type: 'failed', message: engineFailure });
        return;
      }
      startAnswered = resolve;
      post({ type: 'start', parameters, replay: own?.replay ?? null });
    });
    if (answer.type === 'failed') {
      failToLoad(answer.message, true);
      return;
    }
    if (answer.type === 'refused') {
      refuse(own ? own.refused(answer.reason) : `The title cannot spell the URL parameter text: ${answer.reason}.`);
      return;
    }
    knownKeys = new Set(answer.keys);
    window.dxtestPage.drawing = answer.drawing;
    programsShortcuts = new Set(answer.shortcuts);
    program = true;
    stats.frames = answer.state.frames;
    followScene(answer.state, true);
    if (answer.ended) {
      notify('frame', { frames: stats.frames, state: answer.state, recording: answer.recording, ended: answer.ended });
      finish(answer.ended.exitCode);
      return;
    }
    root.dataset.dxtest = 'running';
    showStatus(parameters.seed !== null ? `Running, seed ${parameters.seed}.` : 'Running.');
    if (!errorBox.open)
      canvas.focus({ preventScroll: true });
    showControls();
    notify('start', { state: answer.state });
    requestFrame();
  }

  window.dxtestPage = {
    on(name, listener) {
      if (!(name in hooks))
        throw new Error(`dxtestPage.on: no event ${name}`);
      hooks[name].push(listener);
    },
    pressKey,
    typeText,
    startRunsWith: starter => { runStarter = starter; },
    restart: () => start(),
    showError,
    showStatus,
    askForRecording: () => {
      if (program)
        post({ type: 'checkpoint' });
    },
    checkReplay: async bytes => (post === null ? null : (await ask({ type: 'check', bytes })).refusal),
    picture: async () => (await ask({ type: 'picture' })).rgba,
    inWorker,
    drawing: null,
    quoted,
    // How the replay script plays: turns a frame, as many as fit while hurry() (null: not), and
    // whether the user's input reaches the program.
    setTurnsPerFrame: turns => { turnsPerFrame = turns; },
    setHurry: whileTrue => { hurry = whileTrue; },
    takeInput: taken => {
      inputTaken = taken;
      showControls();
    },
    mayDiscard,
    saved: () => { unsavedWork = false; },
  };

  // The site works offline once visited, and a phone can add it to its home screen.
  if ('serviceWorker' in navigator && location.protocol !== 'file:') {
    // Every load asks whether the site has changed, so that the offline copy follows the newest build.
    navigator.serviceWorker.register('dxtest-sw.js', { updateViaCache: 'none' })
      .then(registration => registration.update().catch(() => {})) // offline: the copy there stays
      .catch(error => console.warn('No offline copy:', error.message));
  }

  // The scene the page starts in shows its controls before the first picture, so that nothing
  // moves once the program runs.
  sandboxShown = new URLSearchParams(location.search).has('sandbox');
  showControls();
  restartButton.addEventListener('click', () => mayDiscard('start again').then(agreed => agreed && start()));
  fitCanvas();
  start().catch(error => {
    console.error(error);
    failToLoad(`The program could not be loaded: ${error.message || error}`, true);
  });
})();
