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

function fromBase64Url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text) || text.length % 4 === 1)
    throw new Refusal('the address\'s replay is not base64url');
  const binary = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let at = 0; at < binary.length; ++at)
    bytes[at] = binary.charCodeAt(at);
  return bytes;
}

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
