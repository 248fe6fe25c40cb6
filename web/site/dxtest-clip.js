// The page's clip worker: a clip of a recorded run, made off the page's thread so that the page and
// the program keep their pace. The replay is played again without a display by a small module of
// its own (dxclip.js and dxclip.wasm), which hands out the clip's pictures one by one with the time
// each ends (30 a second of the run's recorded time). Where the browser can encode video
// (WebCodecs' VideoEncoder with VP8) they become a WebM video (muxed by webm-muxer.js, served with
// the site); elsewhere, or when the page asks for one, the module makes an animated GIF itself.
//
// Page -> worker, once: make { bytes, mark, format }
//   bytes: the replay (uncompressed); mark: the build's mark (?v=...) for the files loaded here;
//   format: 'gif' for a GIF whatever the browser can do, else 'auto'.
// Worker -> page:
//   progress { played, frames }  the replay's frames played so far, of its frames
//   done { bytes, kind, pictures, milliseconds }  the clip: kind 'webm' or 'gif', its pictures and
//     its length
//   failed { message }
// The page cancels a clip by ending the worker.
'use strict';

const kWidth = 640;
const kHeight = 480;
const kProgressMilliseconds = 100;   // how often the page hears how far the clip is
const kVideoBitsPerSecond = 1_000_000;
const kKeyFrameEvery = 150;          // pictures: a key frame each 5 seconds of the clip
const kMostFramesQueued = 8;         // pictures handed to the encoder and not yet encoded
const kVideoConfig = { codec: 'vp8', width: kWidth, height: kHeight, bitrate: kVideoBitsPerSecond,
                       framerate: 30, latencyMode: 'realtime' };

// The browser's video encoder, where it can encode our video; null where it cannot.
async function videoEncoding() {
  if (typeof VideoEncoder !== 'function' || typeof VideoFrame !== 'function')
    return null;
  try {
    const { supported } = await VideoEncoder.isConfigSupported(kVideoConfig);
    return supported ? kVideoConfig : null;
  } catch {
    return null;
  }
}

async function loadGlyphs(mark) {
  const response = await fetch(`font.mtx.gz${mark}`, { cache: 'no-cache' });
  if (!response.ok)
    throw new Error(`the glyph file could not be loaded (the server answered ${response.status})`);
  return new Uint8Array(await new Response(response.body.pipeThrough(new DecompressionStream('gzip'))).arrayBuffer());
}

async function loadModule(mark) {
  try {
    importScripts(`dxclip.js${mark}`);
  } catch {
    throw new Error('the clip\'s program dxclip.js could not be loaded');
  }
  const glyphs = await loadGlyphs(mark);
  return createDxclip({
    locateFile: name => `${name}${mark}`,
    preRun: [module => module.FS.writeFile('font.mtx', glyphs)],
  });
}

// The muxer gives a WebM the time of its last picture's start as its length (its blocks carry no
// durations): the clip lasts to that picture's end, which the Segment's Info says here instead. The
// Duration is a float of 8 bytes in the timestamp scale's unit (webm-muxer's: milliseconds).
function setDuration(webm, milliseconds) {
  const kSegment = 0x18538067;
  const kInfo = 0x1549A966;
  const kDuration = 0x4489;
  const view = new DataView(webm.buffer, webm.byteOffset, webm.byteLength);
  const vint = (at, keepMarker) => {
    let length = 1;
    while (length < 8 && !(webm[at] & (0x80 >> (length - 1))))
      ++length;
    let value = keepMarker ? webm[at] : webm[at] & (0xFF >> length);
    for (let i = 1; i < length; ++i)
      value = value * 256 + webm[at + i];
    return { value, length };
  };
  const find = (from, to, wanted) => {
    for (let at = from; at < to;) {
      const id = vint(at, true);
      const size = vint(at + id.length, false);
      const body = at + id.length + size.length;
      if (id.value === wanted)
        return { body, size: size.value };
      at = body + size.value;
    }
    throw new Error('the muxer\'s WebM has no Duration where it should be');
  };
  const segment = find(0, webm.length, kSegment);
  const info = find(segment.body, webm.length, kInfo);
  const duration = find(info.body, info.body + info.size, kDuration);
  if (duration.size !== 8)
    throw new Error('the muxer\'s WebM has a Duration of another size');
  view.setFloat64(duration.body, milliseconds);
}

// The pictures into a WebM video, as the encoder gives them out.
function videoWriter(config, mark) {
  importScripts(`webm-muxer.js${mark}`);
  const target = new WebMMuxer.ArrayBufferTarget();
  const muxer = new WebMMuxer.Muxer({ target, video: { codec: 'V_VP8', width: kWidth, height: kHeight, frameRate: 30 } });
  let failure = null;
  let wakeUp = null; // a wait for the encoder's queue to shrink, which a failure ends too
  const encoder = new VideoEncoder({
    output: (chunk, metadata) => muxer.addVideoChunk(chunk, metadata),
    error: error => {
      failure = error;
      wakeUp?.();
    },
  });
  encoder.configure(config);
  let pictures = 0;
  return {
    async add(rgba, startMs, endMs) {
      if (failure !== null)
        throw failure;
      const frame = new VideoFrame(rgba, { format: 'RGBA', codedWidth: kWidth, codedHeight: kHeight,
                                          timestamp: startMs * 1000, duration: (endMs - startMs) * 1000 });
      encoder.encode(frame, { keyFrame: pictures % kKeyFrameEvery === 0 });
      frame.close();
      ++pictures;
      while (encoder.encodeQueueSize > kMostFramesQueued && failure === null) {
        await new Promise(resolve => {
          wakeUp = resolve;
          encoder.addEventListener('dequeue', resolve, { once: true });
        });
      }
    },
    async finish(endMs) {
      await encoder.flush();
      if (failure !== null)
        throw failure;
      encoder.close();
      muxer.finalize();
      const webm = new Uint8Array(target.buffer);
      setDuration(webm, endMs);
      return webm;
    },
  };
}

async function make({ bytes, mark, format }) {
  const config = format === 'gif' ? null : await videoEncoding();
  const dxclip = await loadModule(mark);
  const replayAt = dxclip._malloc(Math.max(1, bytes.length));
  dxclip.HEAPU8.set(bytes, replayAt);
  const job = dxclip._dxclip_open(replayAt, bytes.length, config === null ? 1 : 0);
  dxclip._free(replayAt);
  const error = () => dxclip.UTF8ToString(dxclip._dxclip_error(job));
  if (!dxclip._dxclip_ready(job))
    throw new Error(error());
  const frames = dxclip._dxclip_frames(job);
  const video = config !== null ? videoWriter(config, mark) : null;
  let pictures = 0;
  let startMs = 0;
  let reported = performance.now();
  for (;;) {
    const step = dxclip._dxclip_next(job);
    if (step < 0)
      throw new Error(error());
    if (step === 0)
      break;
    const endMs = dxclip._dxclip_end_ms(job);
    if (video !== null)
      await video.add(new Uint8Array(dxclip.HEAPU8.buffer, dxclip._dxclip_rgba(job), kWidth * kHeight * 4), startMs, endMs);
    startMs = endMs;
    ++pictures;
    if (performance.now() - reported >= kProgressMilliseconds) {
      reported = performance.now();
      self.postMessage({ type: 'progress', played: dxclip._dxclip_played(job), frames });
    }
  }
  self.postMessage({ type: 'progress', played: frames, frames });
  let clip;
  if (video !== null) {
    clip = await video.finish(startMs);
  } else {
    const gifAt = dxclip._dxclip_finish_gif(job);
    if (gifAt === 0)
      throw new Error(error());
    clip = dxclip.HEAPU8.slice(gifAt, gifAt + dxclip._dxclip_gif_size(job));
  }
  dxclip._dxclip_destroy(job);
  self.postMessage({ type: 'done', bytes: clip, kind: video !== null ? 'webm' : 'gif', pictures, milliseconds: startMs },
                   [clip.buffer]);
}

self.addEventListener('message', ({ data }) => {
  make(data).catch(error => self.postMessage({ type: 'failed', message: error.message || String(error) }));
}, { once: true });
