// Draws the Orvi mark (a violet rounded tile holding a white orbit ring with a four-point
// star breaking out of it) as an RGBA PNG, with no dependencies beyond Node.
//   node ui/app/draw-orvi-mark.mjs [out.png] [size]
// Defaults: ui/public/orvi-mark.png at 256 px. The program icons use the same drawing.
import { writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";
import { fileURLToPath, URL } from "node:url";
import process from "node:process";
import { Buffer } from "node:buffer";

const out = process.argv[2] ?? fileURLToPath(new URL("../public/orvi-mark.png", import.meta.url));
const size = Number(process.argv[3] ?? 256);

// All geometry on a 256-unit canvas.
const tileRadius = 60;
const ring = { cx: 122, cy: 136, inner: 50, outer: 70 };
const star = { cx: 183, cy: 75, r: 40, gap: 30 };
const topColor = [0x9a, 0x8b, 0xff];
const bottomColor = [0x5b, 0x46, 0xe4];

function insideTile(x, y) {
  const r = tileRadius;
  const dx = Math.max(r - x, 0, x - (256 - r));
  const dy = Math.max(r - y, 0, y - (256 - r));
  return dx * dx + dy * dy <= r * r;
}

function insideStar(x, y) {
  const u = Math.abs(x - star.cx) / star.r;
  const v = Math.abs(y - star.cy) / star.r;
  return Math.sqrt(u) + Math.sqrt(v) <= 1;
}

function insideRing(x, y) {
  const d = Math.hypot(x - ring.cx, y - ring.cy);
  if (d < ring.inner || d > ring.outer) return false;
  return Math.hypot(x - star.cx, y - star.cy) > star.gap;
}

// One sample: [r, g, b, a] in 0..1.
function sample(x, y) {
  if (!insideTile(x, y)) return [0, 0, 0, 0];
  if (insideStar(x, y) || insideRing(x, y)) return [1, 1, 1, 1];
  const t = Math.min(1, Math.max(0, (x + y) / 512));
  const shade = 1 - 0.12 * Math.max(0, (y - 180) / 76); // a touch darker towards the bottom
  return [0, 1, 2].map((i) => ((topColor[i] + (bottomColor[i] - topColor[i]) * t) / 255) * shade).concat(1);
}

const grid = 4; // samples per pixel and axis
const scale = 256 / size;
const pixels = Buffer.alloc(size * (size * 4 + 1));
for (let py = 0; py < size; py++) {
  const row = py * (size * 4 + 1);
  pixels[row] = 0; // no filter
  for (let px = 0; px < size; px++) {
    let r = 0, g = 0, b = 0, a = 0;
    for (let sy = 0; sy < grid; sy++) {
      for (let sx = 0; sx < grid; sx++) {
        const [sr, sg, sb, sa] = sample((px + (sx + 0.5) / grid) * scale, (py + (sy + 0.5) / grid) * scale);
        r += sr * sa; g += sg * sa; b += sb * sa; a += sa;
      }
    }
    const o = row + 1 + px * 4;
    const n = grid * grid;
    pixels[o] = a ? Math.round((r / a) * 255) : 0;
    pixels[o + 1] = a ? Math.round((g / a) * 255) : 0;
    pixels[o + 2] = a ? Math.round((b / a) * 255) : 0;
    pixels[o + 3] = Math.round((a / n) * 255);
  }
}

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

const header = Buffer.alloc(13);
header.writeUInt32BE(size, 0);
header.writeUInt32BE(size, 4);
header[8] = 8; // bit depth
header[9] = 6; // RGBA
writeFileSync(
  out,
  Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(pixels, { level: 9 })),
    chunk("IEND", Buffer.alloc(0)),
  ]),
);
