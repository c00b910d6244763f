// Reading the native recorder's files for the page's tests: its PNG frames (indexed colour of
// 1 to 8 bits, or 8-bit RGB or RGBA; not interlaced; any of PNG's five row filters) and its WAV file (16-bit mono PCM).
import {readFileSync} from 'node:fs';
import {inflateSync} from 'node:zlib';

// {width, height, rgb: Uint8Array of width * height * 3}
export function readPng(path) {
  const bytes = readFileSync(path);
  if (bytes.readUInt32BE(0) !== 0x89504e47) throw new Error(path + ': not a PNG file');
  let at = 8;
  let width = 0, height = 0, depth = 0, colorType = 0;
  let palette = null;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      let interlace = 0;
      [depth, colorType, , , interlace] = body.subarray(8, 13);
      const known = (colorType === 2 || colorType === 6) ? depth === 8
                    : colorType === 3 && [1, 2, 4, 8].includes(depth);
      if (!known || interlace !== 0) {
        throw new Error(path + ': only 8-bit RGB or RGBA or indexed colour without interlacing is read');
      }
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  if (colorType === 3 && !palette) throw new Error(path + ': an indexed PNG without a palette');
  // Bytes per pixel for the filters (at least 1), and bytes per row.
  const bitsPerPixel = colorType === 3 ? depth : {2: 24, 6: 32}[colorType];
  const filterStep = Math.max(1, bitsPerPixel >> 3);
  const stride = Math.ceil(width * bitsPerPixel / 8);
  const raw = inflateSync(Buffer.concat(data));
  const rows = new Uint8Array(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const left = x >= filterStep ? rows[y * stride + x - filterStep] : 0;
      const up = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const corner = x >= filterStep && y > 0 ? rows[(y - 1) * stride + x - filterStep] : 0;
      let predicted = 0;
      if (filter === 1) predicted = left;
      else if (filter === 2) predicted = up;
      else if (filter === 3) predicted = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - corner);
        predicted = pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      rows[y * stride + x] = (line[x] + predicted) & 0xff;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let y = 0, j = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x, j += 3) {
      if (colorType === 3) {
        const bit = x * depth;
        const index = (rows[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
        rgb[j] = palette[index * 3]; rgb[j + 1] = palette[index * 3 + 1]; rgb[j + 2] = palette[index * 3 + 2];
      } else {
        const i = y * stride + x * (bitsPerPixel >> 3);
        rgb[j] = rows[i]; rgb[j + 1] = rows[i + 1]; rgb[j + 2] = rows[i + 2];
      }
    }
  }
  return {width, height, rgb};
}

// The samples of a 16-bit mono PCM WAV file, as an Int16Array.
export function readWav(path) {
  const bytes = readFileSync(path);
  if (bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') {
    throw new Error(path + ': not a WAV file');
  }
  let at = 12;
  while (at < bytes.length) {
    const id = bytes.toString('latin1', at, at + 4);
    const length = bytes.readUInt32LE(at + 4);
    if (id === 'data') {
      const body = bytes.subarray(at + 8, at + 8 + length);
      return new Int16Array(body.buffer.slice(body.byteOffset, body.byteOffset + body.length));
    }
    at += 8 + length + (length & 1);
  }
  throw new Error(path + ': no data chunk');
}

// The RGB bytes of an RGBA picture.
export function rgbOfRgba(rgba) {
  const rgb = new Uint8Array(rgba.length / 4 * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
  }
  return rgb;
}

// How many pixels of two RGB pictures of the same size differ.
export function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  }
  return count;
}
