// Reads a PNG file into RGBA bytes, exactly as stored: no gamma or colour conversion. Enough for
// the pictures dxtest-render writes: 8 bits a sample, grey or RGB with or without alpha, not
// interlaced.
import { inflateSync } from 'node:zlib';

const kSignature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
const kChannels = { 0: 1, 2: 3, 4: 2, 6: 4 };

function paeth(left, up, upLeft) {
  const estimate = left + up - upLeft;
  const toLeft = Math.abs(estimate - left);
  const toUp = Math.abs(estimate - up);
  const toUpLeft = Math.abs(estimate - upLeft);
  if (toLeft <= toUp && toLeft <= toUpLeft)
    return left;
  return toUp <= toUpLeft ? up : upLeft;
}

export function decodePng(bytes) {
  if (bytes.length < 8 || !bytes.subarray(0, 8).equals(kSignature))
    throw new Error('not a PNG file');
  let header = null;
  const data = [];
  for (let at = 8; at + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR')
      header = { width: body.readUInt32BE(0), height: body.readUInt32BE(4), depth: body[8], colour: body[9],
                 interlace: body[12] };
    else if (type === 'IDAT')
      data.push(body);
    else if (type === 'IEND')
      break;
    at += 12 + length;
  }
  if (header === null || header.depth !== 8 || !(header.colour in kChannels) || header.interlace !== 0)
    throw new Error('unsupported PNG layout');

  const { width, height } = header;
  const channels = kChannels[header.colour];
  const stride = width * channels;
  const raw = inflateSync(Buffer.concat(data));
  if (raw.length !== height * (stride + 1))
    throw new Error('PNG image data has the wrong size');

  const samples = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const source = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = samples.subarray(y * stride, (y + 1) * stride);
    const previous = y > 0 ? samples.subarray((y - 1) * stride, y * stride) : Buffer.alloc(stride);
    for (let i = 0; i < stride; ++i) {
      const left = i >= channels ? row[i - channels] : 0;
      const upLeft = i >= channels ? previous[i - channels] : 0;
      const predicted = [0, left, previous[i], (left + previous[i]) >> 1, paeth(left, previous[i], upLeft)][filter];
      if (predicted === undefined)
        throw new Error(`unknown PNG filter ${filter}`);
      row[i] = (source[i] + predicted) & 0xff;
    }
  }

  const rgba = Buffer.alloc(width * height * 4);
  for (let pixel = 0; pixel < width * height; ++pixel) {
    const sample = samples.subarray(pixel * channels, (pixel + 1) * channels);
    const grey = channels <= 2;
    rgba[pixel * 4] = sample[0];
    rgba[pixel * 4 + 1] = grey ? sample[0] : sample[1];
    rgba[pixel * 4 + 2] = grey ? sample[0] : sample[2];
    rgba[pixel * 4 + 3] = channels === 2 ? sample[1] : channels === 4 ? sample[3] : 255;
  }
  return { width, height, rgba };
}
