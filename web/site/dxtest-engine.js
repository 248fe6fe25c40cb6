// The program's side of the page: the WebAssembly module, its session, its frames and the picture
// it draws. Where the browser can hand a canvas to a worker (OffscreenCanvas), this script is that
// worker and draws into the canvas the page transferred to it, so that the page's thread keeps only
// the toolbar, the dialogs and the input; elsewhere the page loads it as a script and calls it on
// its own thread. Either way the page and the program speak only through the messages below, in
// order: an input given before a frame is asked for is in that frame's one snapshot.
//
// Page -> program (each a plain object with its type):
//   load {}  fetch and compile the program and fetch the glyph file now, ahead of the start (once
//     per page; a load that failed is tried again by the next start). No answer.
//   start { parameters: { seed, frames, text, sandbox }, replay }
//     replay: null, { bytes } (uncompressed, to play) or { refusal } (what the page could not
//     read). Answered by started, refused or failed.
//   input { kind, time, ... }  kind 'key' { code, down }, 'text' { text }, 'pointer' { x, y, inside },
//     'button' { button, down }, 'motion' { dx, dy }, 'wheel' { notches }, 'release' {}; time: when
//     it happened (milliseconds since the epoch), for the delay to the frame that takes it.
//   frame { turns, hurry }  turns of the program (hurry: as many as fit in 12 ms, the picture put once
//     at the end); answered by frame.
//   checkpoint {}  the next frame is hashed, and its frame answer carries the recording.
//   check { id, bytes }  whether a replay (uncompressed) can be played; answered by checked { id, refusal }.
//   picture { id }  what the canvas shows; answered by picture { id, rgba }.
//   logs { id }  the program's logs; answered by logs { id, files: [[name, bytes or null], ...] }.
// Program -> page:
//   started { state, keys, shortcuts, drawing }  keys: the KeyboardEvent.code names the program knows;
//                       shortcuts: the sandbox's Ctrl shortcuts ("Ctrl+KeyZ", "Ctrl+Shift+KeyZ", ...);
//                       drawing: 'webgl' or '2d'
//   refused { reason }  the parameters or the replay were refused before anything started
//   failed { message }  the module could not be made (its files could not be loaded, or it failed)
//   frame { state, turns, recording, ended, failed }  after each frame asked for (also when it ran
//     none); recording: the run so far when asked for or at its end; ended: { exitCode, outOfStep }
//     once the program has ended; failed: why the module failed inside WebAssembly
//   error-box { title, text }, title { text }, leave-full-screen {}
// state: { frames, milliseconds, showMilliseconds, running, sandboxShown, flowPaused, colour,
//          replayFrame, replayFrames, inputDelay }: frames and milliseconds are the program's frames
//   and the time spent in them since its start, showMilliseconds the part of it spent showing the
//   pictures (the draw, with what the browser does for it there); colour the sandbox's (0 random,
//   k the palette's k); inputDelay the longest time from an input to the start of the frame that
//   took it, over the frames of this answer.
'use strict';

// ---- The picture. The program hands over the bands of rows that changed since the last frame;
// the canvas keeps the rest. Each screen below takes a view of the picture in the module's memory
// (keep; holding() says whether that view is still whole: it goes when the memory grows), puts a
// band of it (put), shows what was put once the frame's turns are done (show), reads back what
// the canvas shows (read, RGBA rows from the top) and calls back once the browser has given back
// a canvas it cleared (whenRestored).
const kWidth = 640;
const kHeight = 480;

// WebGL 2: the picture goes up as its own 16-bit words, and a shader colours each through the
// program's palette (a 256 x 128 texture of RGBA). No conversion on this thread, and no 2D canvas,
// whose bands cost the browser four times the texture's upload while the display shows it. Null
// where the browser has no WebGL 2.
function webglScreen(canvas) {
  const gl = canvas.getContext('webgl2', { alpha: false, antialias: false, depth: false, stencil: false,
                                           preserveDrawingBuffer: false });
  if (gl === null)
    return null;
  const kVertexShader = `#version 300 es
    void main() { // one triangle over the whole canvas
      gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
    }`;
  const kFragmentShader = `#version 300 es
    precision highp float;
    precision highp int;
    uniform highp usampler2D picture;
    uniform highp sampler2D palette;
    out vec4 colour;
    void main() {
      ivec2 at = ivec2(gl_FragCoord.xy);
      int word = int(texelFetch(picture, ivec2(at.x, ${kHeight - 1} - at.y), 0).r) & 0x7FFF;
      colour = texelFetch(palette, ivec2(word & 255, word >> 8), 0);
    }`;
  let palette = null;  // the palette's bytes
  let words = null;    // Uint16Array over the module's memory
  let address = 0;     // where the picture's words start in it
  let drawn = true;    // the canvas shows all that was put

  function compile(type, source) {
    const shader = gl.createShader(type);
    gl.shaderSource(shader, source);
    gl.compileShader(shader);
    return shader;
  }
  function texture(unit, format, width, height) {
    const made = gl.createTexture();
    gl.activeTexture(gl.TEXTURE0 + unit);
    gl.bindTexture(gl.TEXTURE_2D, made);
    gl.texStorage2D(gl.TEXTURE_2D, 1, format, width, height);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.NEAREST);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.NEAREST);
  }
  // The shader and the two textures, anew after a lost context: the picture on unit 0, the palette on 1.
  function build() {
    const program = gl.createProgram();
    gl.attachShader(program, compile(gl.VERTEX_SHADER, kVertexShader));
    gl.attachShader(program, compile(gl.FRAGMENT_SHADER, kFragmentShader));
    gl.linkProgram(program);
    if (!gl.getProgramParameter(program, gl.LINK_STATUS) && !gl.isContextLost())
      throw new Error(`The picture's shader could not be built: ${gl.getProgramInfoLog(program)}`);
    gl.useProgram(program);
    gl.uniform1i(gl.getUniformLocation(program, 'picture'), 0);
    gl.uniform1i(gl.getUniformLocation(program, 'palette'), 1);
    gl.pixelStorei(gl.UNPACK_ALIGNMENT, 2);
    texture(1, gl.RGBA8, 256, 128);
    if (palette !== null)
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 128, gl.RGBA, gl.UNSIGNED_BYTE, palette);
    texture(0, gl.R16UI, kWidth, kHeight);
  }
  build();

  const screen = {
    takesPictureWords: true,
    setPalette(bytes) {
      if (palette !== null)
        return; // every module has the same
      palette = bytes.slice();
      gl.activeTexture(gl.TEXTURE1);
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, 256, 128, gl.RGBA, gl.UNSIGNED_BYTE, palette);
      gl.activeTexture(gl.TEXTURE0);
    },
    keep(heap, at) {
      if (words === null || words.buffer !== heap.buffer)
        words = new Uint16Array(heap.buffer);
      address = at;
    },
    holding: () => words !== null && words.length > 0,
    put(firstRow, rows) {
      gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, firstRow, kWidth, rows, gl.RED_INTEGER, gl.UNSIGNED_SHORT, words,
                       address / 2 + firstRow * kWidth);
      drawn = false;
    },
    show() {
      if (!drawn) {
        gl.drawArrays(gl.TRIANGLES, 0, 3);
        drawn = true;
      }
    },
    // The drawing buffer is not kept once shown: drawn again here, in the task that reads it.
    read() {
      gl.drawArrays(gl.TRIANGLES, 0, 3);
      const rows = new Uint8Array(kWidth * kHeight * 4);
      gl.readPixels(0, 0, kWidth, kHeight, gl.RGBA, gl.UNSIGNED_BYTE, rows);
      const rgba = new Uint8ClampedArray(rows.length);
      const rowBytes = kWidth * 4;
      for (let y = 0; y < kHeight; ++y) // the drawing buffer's rows go from the bottom up
        rgba.set(rows.subarray((kHeight - 1 - y) * rowBytes, (kHeight - y) * rowBytes), y * rowBytes);
      return rgba;
    },
    // A lost context takes the shader and the textures with it: they are made again first.
    whenRestored(restored) {
      canvas.addEventListener('webglcontextrestored', () => {
        build();
        restored();
      });
    },
  };
  canvas.addEventListener('webglcontextlost', event => event.preventDefault()); // it may come back
  return screen;
}

// A 2D canvas: the program converts the changed rows into RGBA bytes, and the band is put as it is.
function canvasScreen(canvas) {
  const context = canvas.getContext('2d', { alpha: false });
  let picture = null; // ImageData over the program's picture in the module's memory
  return {
    takesPictureWords: false,
    keep(heap, address) {
      if (picture === null || picture.data.buffer !== heap.buffer || picture.data.byteOffset !== address)
        picture = new ImageData(new Uint8ClampedArray(heap.buffer, address, kWidth * kHeight * 4), kWidth, kHeight);
    },
    holding: () => picture !== null && picture.data.length > 0,
    put(firstRow, rows) {
      context.putImageData(picture, 0, 0, 0, firstRow, kWidth, rows);
    },
    show() {},
    read: () => context.getImageData(0, 0, kWidth, kHeight).data,
    whenRestored(restored) {
      canvas.addEventListener('contextrestored', restored);
    },
  };
}

// The page's first message (or, on the page's thread, the call) brings the canvas, the build's
// mark (?v=...), under which the program's files are asked for, and how to draw: '2d' for a 2D
// canvas, else WebGL 2 where the browser has it.
function dxtestEngine(send, canvas, mark, asked) {
  const kLogDirectory = '/logs'; // where the program writes fehler.txt and dxerror.txt
  const kLogFiles = ['fehler.txt', 'dxerror.txt'];
  const kHurryMilliseconds = 12;
  const kColours = 32768; // the picture's colours: the low 15 bits of its words
  const inWorker = typeof document === 'undefined';

  const screen = (asked !== '2d' && webglScreen(canvas)) || canvasScreen(canvas);
  const drawing = screen.takesPictureWords ? 'webgl' : '2d';
  let instance = null; // the module of the last start; kept after its end for its logs
  let session = 0;     // the program's handle inside it; 0 once ended
  let presentsSkipped = false;
  let frames = 0;
  let milliseconds = 0;
  let showMilliseconds = 0;
  let recordingAsked = false;
  let oldestInput = null; // when the oldest input not yet taken by a frame happened
  let inputDelay = 0;
  let knownKeys = null;
  let shortcuts = null; // the sandbox's Ctrl shortcuts, from its key table

  let wholeWanted = false; // the next picture is put whole

  function present(heap, address, firstRow, rows) {
    screen.keep(heap, address);
    if (presentsSkipped)
      return;
    if (wholeWanted)
      [firstRow, rows] = [0, kHeight];
    wholeWanted = false;
    screen.put(firstRow, rows);
  }

  // The whole picture stays in the module's memory: a canvas the browser cleared gets all of it
  // back at once, or with the next frame where the memory has grown since the last one.
  function putWhole() {
    if (screen.holding())
      screen.put(0, kHeight);
    else
      wholeWanted = true;
  }
  screen.whenRestored(() => {
    putWhole();
    screen.show();
  });

  // ---- The program's files, fetched (and the WebAssembly compiled) here, where the program runs,
  // once per page: a restart compiles nothing again. In a worker none of it holds the page's thread.
  let compiling = null; // resolves to the compiled WebAssembly.Module
  function compileProgram() {
    compiling ??= (async () => {
      let response;
      try {
        response = await fetch(`dxtest.wasm${mark}`, { cache: 'no-cache' });
      } catch {
        throw new Error('The program\'s file dxtest.wasm could not be loaded: the server did not answer. ' +
                        'Check the connection and start again.');
      }
      if (!response.ok)
        throw new Error(`The program's file dxtest.wasm could not be loaded: the server answered ` +
                        `${[response.status, response.statusText].join(' ').trim()}. Check that the site is complete ` +
                        `and start again.`);
      // Compiled while it streams in where the server names its type; else from its bytes.
      if (typeof WebAssembly.compileStreaming === 'function' &&
          (response.headers.get('Content-Type') ?? '').startsWith('application/wasm'))
        return WebAssembly.compileStreaming(response);
      return WebAssembly.compile(await response.arrayBuffer());
    })();
    compiling.catch(() => { compiling = null; }); // the next start tries again
    return compiling;
  }

  // The glyph file, which travels compressed and is inflated here (any host can serve it so);
  // null when it cannot be had, and the program then ends with its own run-time error.
  let glyphsLoading = null;
  function loadGlyphs() {
    glyphsLoading ??= (async () => {
      try {
        const response = await fetch(`font.mtx.gz${mark}`, { cache: 'no-cache' });
        if (!response.ok)
          return null;
        return new Uint8Array(await new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer());
      } catch {
        return null;
      }
    })();
    return glyphsLoading;
  }

  // The program's code: dxtest.js, loaded once (a worker imports it, the page's thread adds it
  // as a script).
  let glueLoaded = null;
  function loadGlue() {
    if (typeof createDxtest === 'function')
      return Promise.resolve();
    const failed = new Error('The program\'s file dxtest.js could not be loaded. Check that the site is complete ' +
                             'and load the page again.');
    if (inWorker) {
      try {
        importScripts(`dxtest.js${mark}`);
      } catch {
        return Promise.reject(failed);
      }
      return typeof createDxtest === 'function' ? Promise.resolve() : Promise.reject(failed);
    }
    glueLoaded ??= new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = `dxtest.js${mark}`;
      script.onload = () => (typeof createDxtest === 'function' ? resolve() : reject(failed));
      script.onerror = () => {
        glueLoaded = null;
        script.remove();
        reject(failed);
      };
      document.head.append(script);
    });
    return glueLoaded;
  }

  function readLogs() {
    return kLogFiles.map(name => {
      const path = `${kLogDirectory}/${name}`;
      return [name, instance !== null && instance.FS.analyzePath(path).exists ? instance.FS.readFile(path) : null];
    });
  }

  function state() {
    const running = session !== 0 && instance._dxweb_is_running(session) !== 0;
    return {
      frames, milliseconds, showMilliseconds, running, inputDelay,
      sandboxShown: running && instance._dxweb_sandbox_shown(session) !== 0,
      flowPaused: running && instance._dxweb_flow_paused(session) !== 0,
      colour: running ? instance._dxweb_colour(session) : 0,
      replayFrame: session !== 0 ? instance._dxweb_replay_frame(session) : 0,
      replayFrames: session !== 0 ? instance._dxweb_replay_frames(session) : 0,
    };
  }

  function recording() {
    const address = instance._dxweb_recording(session);
    return instance.HEAPU8.slice(address, address + instance._dxweb_recording_size(session));
  }

  // The end of the run: its recording, why a replay went out of step, its exit code; the session
  // goes, the module stays for its logs.
  function endOfRun() {
    const ended = { exitCode: instance._dxweb_exit_code(session),
                    outOfStep: instance.UTF8ToString(instance._dxweb_replay_out_of_step(session)) };
    const bytes = recording();
    const last = state();
    instance._dxweb_destroy(session);
    session = 0;
    return { state: { ...last, running: false }, recording: bytes, ended };
  }

  function load() {
    compileProgram().catch(() => {}); // the start that waits for it says why
    loadGlyphs();
    loadGlue().catch(() => {});
  }

  async function start({ parameters, replay }) {
    frames = 0;
    milliseconds = 0;
    showMilliseconds = 0;
    recordingAsked = false;
    oldestInput = null;
    if (session !== 0) { // a run the page left behind (it starts again only once one has ended)
      instance._dxweb_destroy(session);
      session = 0;
    }
    const logs = readLogs();
    try {
      // Without the glyph file the program ends with its own run-time error, as on the desktop.
      const [program, glyphs] = await Promise.all([compileProgram(), loadGlyphs(), loadGlue()]);
      let instantiationFailed;
      const instantiation = new Promise((_, reject) => { instantiationFailed = reject; });
      instance = await Promise.race([instantiation, createDxtest({
        // Each start instantiates the one compiled program: a restart compiles nothing again.
        instantiateWasm: (imports, receive) => {
          WebAssembly.instantiate(program, imports).then(made => receive(made, program), instantiationFailed);
          return {};
        },
        dxtestPage: {
          present,
          showError: (title, text) => send({ type: 'error-box', title, text }),
          setTitle: text => send({ type: 'title', text }),
          leaveFullScreen: () => send({ type: 'leave-full-screen' }),
        },
        preRun: [module => {
          module.FS.mkdir(kLogDirectory);
          for (const [name, bytes] of logs)
            if (bytes !== null)
              module.FS.writeFile(`${kLogDirectory}/${name}`, bytes);
          if (glyphs !== null)
            module.FS.writeFile('font.mtx', glyphs);
        }],
      })]);
    } catch (error) {
      instance = null;
      send({ type: 'failed', message: error.message.startsWith('The program') ? error.message
                                                                           : `The program could not be started: ${error.message || error}` });
      return;
    }
    const pictureWords = screen.takesPictureWords ? 1 : 0;
    if (screen.takesPictureWords) {
      const address = instance._dxweb_palette();
      screen.setPalette(instance.HEAPU8.subarray(address, address + 4 * kColours));
    }
    knownKeys ??= instance.UTF8ToString(instance._dxweb_key_codes()).split(' ');
    shortcuts ??= instance.UTF8ToString(instance._dxweb_shortcuts()).split(' ');
    if (replay?.bytes) {
      const address = instance._malloc(Math.max(1, replay.bytes.length));
      instance.HEAPU8.set(replay.bytes, address);
      session = instance._dxweb_start_replay(pictureWords, address, replay.bytes.length, parameters.frames ?? 0);
      instance._free(address);
    } else if (replay?.refusal) {
      session = instance.ccall('dxweb_start_refused', 'number', ['number', 'string'], [pictureWords, replay.refusal]);
    } else {
      session = instance.ccall('dxweb_start', 'number', ['number', 'number', 'number', 'number', 'string', 'number'],
                               [pictureWords, parameters.seed !== null ? 1 : 0, (parameters.seed ?? 0) >>> 0, parameters.frames ?? 0,
                                parameters.text, parameters.sandbox ? 1 : 0]);
    }
    const refusal = instance.UTF8ToString(instance._dxweb_refusal(session));
    if (refusal !== '') {
      instance._dxweb_destroy(session);
      session = 0;
      send({ type: 'refused', reason: refusal });
      return;
    }
    if (instance._dxweb_is_running(session) === 0) {
      send({ type: 'started', keys: knownKeys, shortcuts, drawing, ...endOfRun() });
      return;
    }
    send({ type: 'started', keys: knownKeys, shortcuts, drawing, state: state() });
  }

  // turns turns of the program, or while hurry as many as fit in kHurryMilliseconds.
  function frame({ turns, hurry }) {
    if (session === 0) {
      send({ type: 'frame', turns: 0, state: state() });
      return;
    }
    const started = performance.now();
    inputDelay = oldestInput !== null ? Math.max(0, performance.timeOrigin + started - oldestInput) : 0;
    oldestInput = null;
    let running = true;
    let done = 0;
    while (running) {
      const turnStarted = performance.now();
      presentsSkipped ||= hurry;
      try {
        running = instance._dxweb_frame(session) !== 0;
      } catch (error) {
        // Only a fault of the module itself gets here (the program catches its own errors); the
        // module is not asked anything any more.
        session = 0;
        frames += 1;
        milliseconds += performance.now() - turnStarted;
        send({ type: 'frame', turns: done + 1, state: state(),
               failed: `The program failed inside WebAssembly: ${error.message || error}` });
        return;
      }
      milliseconds += performance.now() - turnStarted;
      frames += 1;
      done += 1;
      if (hurry ? performance.now() - started >= kHurryMilliseconds || instance._dxweb_replay_frames(session) === 0
                : done >= turns)
        break;
    }
    // A hurried burst puts its last picture once, whole. Showing the picture is the frames' work too.
    const showing = performance.now();
    if (presentsSkipped) {
      presentsSkipped = false;
      putWhole();
    }
    screen.show();
    const shown = performance.now() - showing;
    milliseconds += shown;
    showMilliseconds += shown;
    if (!running) {
      send({ type: 'frame', turns: done, ...endOfRun() });
      return;
    }
    const answer = { type: 'frame', turns: done, state: state() };
    if (recordingAsked) {
      recordingAsked = false;
      answer.recording = recording();
    }
    send(answer, answer.recording ? [answer.recording.buffer] : []);
  }

  function input({ kind, time, ...event }) {
    if (session === 0)
      return;
    oldestInput ??= time;
    switch (kind) {
    case 'key':
      instance.ccall('dxweb_key', 'number', ['number', 'string', 'number'], [session, event.code, event.down ? 1 : 0]);
      break;
    case 'text':
      instance.ccall('dxweb_typed_text', null, ['number', 'string'], [session, event.text]);
      break;
    case 'pointer':
      instance._dxweb_pointer(session, event.x, event.y, event.inside ? 1 : 0);
      break;
    case 'button':
      instance._dxweb_mouse_button(session, event.button, event.down ? 1 : 0);
      break;
    case 'motion':
      instance._dxweb_mouse_motion(session, event.dx, event.dy);
      break;
    case 'wheel':
      instance._dxweb_wheel(session, event.notches);
      break;
    case 'release':
      instance._dxweb_release_all(session);
      break;
    default:
      throw new Error(`dxtest-engine: no input ${kind}`);
    }
  }

  // Why the program cannot play a replay's bytes, asked without starting anything; null when it
  // can (or when no program is loaded to ask: the run that plays it then says).
  function check({ id, bytes }) {
    let refusal = null;
    if (instance !== null) {
      const kReasonBytes = 512;
      const replayAt = instance._malloc(Math.max(1, bytes.length));
      const reasonAt = instance._malloc(kReasonBytes);
      try {
        instance.HEAPU8.set(bytes, replayAt);
        if (!instance._dxweb_check_replay(replayAt, bytes.length, reasonAt, kReasonBytes))
          refusal = instance.UTF8ToString(reasonAt);
      } finally {
        instance._free(reasonAt);
        instance._free(replayAt);
      }
    }
    send({ type: 'checked', id, refusal });
  }

  const handlers = {
    load,
    start,
    frame,
    input,
    check,
    checkpoint: () => {
      if (session !== 0) {
        instance._dxweb_request_checkpoint(session);
        recordingAsked = true;
      }
    },
    picture: ({ id }) => {
      const rgba = screen.read();
      send({ type: 'picture', id, rgba }, [rgba.buffer]);
    },
    logs: ({ id }) => send({ type: 'logs', id, files: readLogs() }),
  };

  return message => {
    const handler = handlers[message.type];
    if (handler === undefined)
      throw new Error(`dxtest-engine: no message ${message.type}`);
    return handler(message);
  };
}

// As the worker: the page's first message brings the canvas, every message after it is one of the above.
if (typeof WorkerGlobalScope === 'function' && self instanceof WorkerGlobalScope) {
  let receive = null;
  self.addEventListener('message', ({ data }) => {
    if (receive === null)
      receive = dxtestEngine((message, transfer = []) => self.postMessage(message, transfer), data.canvas, data.mark,
                             data.drawing);
    else
      receive(data);
  });
}
