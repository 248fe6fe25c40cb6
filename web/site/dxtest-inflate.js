// The replay's bytes out of their transport form, off the page's thread: an address's base64url
// text or a file's bytes, inflated as one zlib stream. What is not one whole stream, or would
// inflate past the limit, is refused with a message; reading stops there, so nothing larger is
// ever held. A message { id, text } or { id, compressed } is answered by { id, bytes } or
// { id, refusal }.
'use strict';

// However far a stream claims to inflate, no more than this multiple of its size is read (plus
// room for a short file's header and first frames): a recorded replay inflates to a few times
// its size, as every 60th frame carries 16 bytes of hashes that do not compress. And never more
// than 64 MiB, over a week of frames.
const kMaxInflateRatio = 64;
const kInflateAllowance = 64 * 1024;
const kMaxInflatedBytes = 64 * 1024 * 1024;

class Refusal extends Error {}

// The value of each base64url character's code, 64 for a byte that is none.
const kBase64UrlValue = new Uint8Array(256).fill(64);
[...'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_'].forEach((character, value) => {
  kBase64UrlValue[character.charCodeAt(0)] = value;
});

// base64url without padding.
function fromBase64Url(text) {
  const notBase64Url = new Refusal('the address\'s replay is not base64url');
  if (text.length % 4 === 1)
    throw notBase64Url;
  const bytes = new Uint8Array(Math.floor(text.length * 3 / 4));
  let bits = 0;
  let bitCount = 0;
  let out = 0;
  for (let at = 0; at < text.length; ++at) {
    const code = text.charCodeAt(at);
    const value = code < 256 ? kBase64UrlValue[code] : 64;
    if (value === 64)
      throw notBase64Url;
    bits = ((bits << 6) | value) & 0xFFFFFF;
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes[out++] = (bits >> bitCount) & 0xFF;
    }
  }
  return bytes;
}

// The stream is fed in slices of this size, each taken once the one before is inflated: a slice
// inflates to at most about a thousand times its size, so however far a stream claims to inflate,
// no more than that is ever waiting to be read past the limit. (A Blob's stream would feed it
// too, but it reads its pieces through the browser, six to ten times slower.)
const kSliceBytes = 16 * 1024;

async function inflate(compressed) {
  const limit = Math.min(compressed.length * kMaxInflateRatio + kInflateAllowance, kMaxInflatedBytes);
  const stream = new DecompressionStream('deflate');
  const writer = stream.writable.getWriter();
  (async () => {
    for (let at = 0; at < compressed.length; at += kSliceBytes)
      await writer.write(compressed.subarray(at, at + kSliceBytes));
    await writer.close();
  })().catch(() => {}); // a stream cut short or damaged fails its reading below too
  const reader = stream.readable.getReader();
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
        throw new Refusal(`it inflates to more than ${limit} bytes`);
      }
      parts.push(value);
    }
  } catch (error) {
    if (error instanceof Refusal)
      throw error;
    throw new Refusal('it is not a whole zlib stream (damaged or cut short)');
  }
  const bytes = new Uint8Array(total);
  let at = 0;
  for (const part of parts) {
    bytes.set(part, at);
    at += part.length;
  }
  return bytes;
}

self.addEventListener('message', async ({ data: { id, text, compressed } }) => {
  try {
    const bytes = await inflate(text !== undefined ? fromBase64Url(text) : new Uint8Array(compressed));
    self.postMessage({ id, bytes }, [bytes.buffer]);
  } catch (error) {
    self.postMessage({ id, refusal: error instanceof Refusal ? error.message : `it cannot be read: ${error.message}` });
  }
});
