// The peer of the terminal's decode rate: npm xbee-api's parser on the same
// frames (one frame a line in hex), fed one frame at a time for the given seconds.
//
//   node parse_rate.js FRAMES SECONDS    prints "node-parse FPS"
'use strict';
const fs = require('fs');
const xbee_api = require('xbee-api');

const frames = fs.readFileSync(process.argv[2], 'utf8').split('\n')
  .filter((line) => line.trim() !== '' && !line.startsWith('#'))
  .map((line) => Buffer.from(line.trim().split(/\s+/).map((h) => parseInt(h, 16))));
const seconds = Number(process.argv[3] || 1);

const xbee = new xbee_api.XBeeAPI({ api_mode: 1 });
let parsed = 0;
xbee.on('frame_object', () => ++parsed);
xbee.on('frame_raw', () => ++parsed);

let fed = 0;
const start = process.hrtime.bigint();
let passed = 0;
do {
  for (let round = 0; round < 100; ++round) {
    for (const frame of frames) {
      xbee.parseRaw(frame);
    }
    fed += frames.length;
  }
  passed = Number(process.hrtime.bigint() - start) / 1e9;
} while (passed < seconds);
if (parsed !== fed) {
  console.error(`parse_rate: ${fed} frames fed, ${parsed} parsed`);
  process.exit(1);
}
console.log(`node-parse ${(parsed / passed).toFixed(0)}`);
