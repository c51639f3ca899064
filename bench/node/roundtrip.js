// The peer of the terminal's round trips: the same requests built by npm
// xbee-api, written to a serial port (xbee-sim-pty's pseudo-terminal, set to
// 9600 8N1 raw beforehand), each answer timed from the write until the parser
// hands over the frame with the request's frame ID.
//
//   node roundtrip.js PORT ROUNDS [PAUSE]   prints "node KIND MS" per round trip
//   node roundtrip.js PORT --driven         driven as the terminal is
//
// PAUSE is the time between an answer and the next request: milliseconds
// (0, as the terminal's operator script types the next word at its prompt;
// the default), or "random" for 0 to 100 ms drawn anew each time, so that
// the requests meet the adapter's latency grid at every phase.
//
// --driven reads one word a line on standard input, as xbee-bench-drive
// types them to the terminal: ++ni, ##sl and ping send their request, and
// the answer's frame, once parsed, writes a prompt the drive knows on
// standard output; any other word (#2, +) has its prompt at once. The drive
// then times it over the same two pipes as the terminal, and its own time of
// each round trip still goes to standard error as "node KIND MS".
'use strict';
const fs = require('fs');
const xbee_api = require('xbee-api');
const C = xbee_api.constants;

const port = process.argv[2];
const driven = process.argv[3] === '--driven';
const rounds = Number(process.argv[3] || 5);
const pauseArg = process.argv[4] || '0';
const nextPause = pauseArg === 'random' ? () => Math.random() * 100 : () => Number(pauseArg);
const xbee = new xbee_api.XBeeAPI({ api_mode: 1 });

// Target #2 of sim/xbee_adr.cfg, the echoing router.
const router64 = '0013a20040522baa';
const router16 = '7d84';
const kinds = [
  { word: '++ni', answer: C.FRAME_TYPE.AT_COMMAND_RESPONSE,
    frame: { type: C.FRAME_TYPE.AT_COMMAND, command: 'NI', commandParameter: [] } },
  { word: '##sl', answer: C.FRAME_TYPE.REMOTE_COMMAND_RESPONSE,
    frame: { type: C.FRAME_TYPE.REMOTE_AT_COMMAND_REQUEST, destination64: router64,
             destination16: router16, remoteCommandOptions: 0x02, command: 'SL',
             commandParameter: [] } },
  { word: 'ping', answer: C.FRAME_TYPE.ZIGBEE_TRANSMIT_STATUS,
    frame: { type: C.FRAME_TYPE.ZIGBEE_TRANSMIT_REQUEST, destination64: router64,
             destination16: router16, broadcastRadius: 0, options: 0, data: 'ping' } },
];

const fd = fs.openSync(port, fs.constants.O_RDWR | fs.constants.O_NOCTTY);
const input = fs.createReadStream(null, { fd, autoClose: false, highWaterMark: 512 });
input.on('data', (chunk) => xbee.parseRaw(chunk));
input.on('error', () => {});

let waiting = null;
xbee.on('frame_object', (frame) => {
  if (waiting && frame.type === waiting.type && frame.id === waiting.id) {
    const done = waiting.done;
    waiting = null;
    done();
  }
});
xbee.on('error', () => {});

function roundTrip(kind) {
  return new Promise((resolve) => {
    const bytes = xbee.buildFrame(Object.assign({}, kind.frame));
    const id = bytes[4];
    const sent = process.hrtime.bigint();
    const timer = setTimeout(() => { waiting = null; resolve(null); }, 6000);
    waiting = { type: kind.answer, id, done: () => {
      clearTimeout(timer);
      resolve(Number(process.hrtime.bigint() - sent) / 1e6);
    } };
    fs.writeSync(fd, bytes);
  });
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function timed(rounds) {
  for (let round = 0; round < rounds; ++round) {
    for (const kind of kinds) {
      const ms = await roundTrip(kind);
      console.log(`node ${kind.word} ${ms === null ? 'none' : ms.toFixed(3)}`);
      const ms_pause = nextPause();
      if (ms_pause > 0) {
        await pause(ms_pause);
      }
    }
  }
}

// Ends as the terminal's prompt does, so that the drive takes it for one.
const prompt = () => fs.writeSync(1, '\n[ xbee-api ] Target #2 -> ');

async function answerWords() {
  prompt();
  let pending = '';
  const lines = [];
  let wake = null;
  let ended = false;
  process.stdin.setEncoding('latin1');
  process.stdin.on('data', (chunk) => {
    pending += chunk;
    let nl;
    while ((nl = pending.indexOf('\n')) >= 0) {
      lines.push(pending.slice(0, nl).trim());
      pending = pending.slice(nl + 1);
    }
    if (wake) wake();
  });
  process.stdin.on('end', () => { ended = true; if (wake) wake(); });
  for (;;) {
    while (lines.length === 0 && !ended) {
      await new Promise((resolve) => { wake = resolve; });
      wake = null;
    }
    if (lines.length === 0) return;
    const word = lines.shift();
    const kind = kinds.find((k) => k.word === word);
    if (kind) {
      const ms = await roundTrip(kind);
      process.stderr.write(`node ${kind.word} ${ms === null ? 'none' : ms.toFixed(3)}\n`);
    }
    prompt();
  }
}

(async () => {
  // The radios power up when the port opens: their start-up frames pass first.
  await pause(500);
  await (driven ? answerWords() : timed(rounds));
  process.exit(0);
})();
